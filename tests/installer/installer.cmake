# The installer's tests: real folders in a drive-mapped workstation, real client processes (the
# stand-in veltrixcli.exe), real installer processes.
set(installer_fixture InstallationFixture.cpp)

veltrix_gtest(test_installer_packages SOURCES test_packages.cpp ${installer_fixture}
  LIBS installer_core testbed_packmaker)
target_compile_definitions(test_installer_packages PRIVATE
  VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
add_dependencies(test_installer_packages veltrixcli)

veltrix_gtest(test_installer_run SOURCES test_run.cpp ${installer_fixture}
  LIBS installer_core testbed_packmaker)
target_compile_definitions(test_installer_run PRIVATE
  VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
add_dependencies(test_installer_run veltrixcli)

veltrix_gtest(test_installer_running SOURCES test_running.cpp ${installer_fixture}
  LIBS installer_core testbed_packmaker)
target_compile_definitions(test_installer_running PRIVATE
  VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")

# The windows, on the offscreen Qt platform; their main owns the QApplication.
if(TARGET installer_forms)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_executable(test_installer_forms ${CMAKE_CURRENT_LIST_DIR}/test_forms_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_forms.cpp ${CMAKE_CURRENT_LIST_DIR}/${installer_fixture})
  target_link_libraries(test_installer_forms PRIVATE installer_forms testbed_packmaker Qt6::Test
    GTest::gtest GTest::gmock)
  target_compile_definitions(test_installer_forms PRIVATE
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
  add_dependencies(test_installer_forms veltrixcli)
  veltrix_target_defaults(test_installer_forms)
  gtest_discover_tests(test_installer_forms DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

if(TARGET veltrixupdate)
  veltrix_gtest(test_installer_program SOURCES test_program.cpp ${installer_fixture}
    LIBS installer_core testbed_packmaker)
  target_compile_definitions(test_installer_program PRIVATE
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>"
    VELTRIX_INSTALLER_PROGRAM="$<TARGET_FILE:veltrixupdate>")
  add_dependencies(test_installer_program veltrixcli veltrixupdate)
endif()
