# The installer's tests: real folders in a drive-mapped workstation, real client processes (the
# stand-in veltrixcli.exe), real installer processes.
set(installer_fixture InstallationFixture.cpp)

veltrix_gtest(test_installer_packages SOURCES test_packages.cpp ${installer_fixture}
  LIBS installer_core testbed_packmaker ENVIRONMENT ${veltrix_bounded_memory})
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

# The windows, on the offscreen Qt platform.
if(TARGET installer_forms)
  veltrix_gtest(test_installer_forms QT SOURCES test_forms.cpp ${installer_fixture}
    LIBS installer_forms testbed_packmaker)
  target_compile_definitions(test_installer_forms PRIVATE
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
  add_dependencies(test_installer_forms veltrixcli)
endif()

if(TARGET veltrixupdate)
  veltrix_gtest(test_installer_program SOURCES test_program.cpp ${installer_fixture}
    LIBS installer_core testbed_packmaker)
  target_compile_definitions(test_installer_program PRIVATE
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>"
    VELTRIX_INSTALLER_PROGRAM="$<TARGET_FILE:veltrixupdate>")
  add_dependencies(test_installer_program veltrixcli veltrixupdate)
endif()
