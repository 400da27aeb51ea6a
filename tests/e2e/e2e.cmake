# The end-to-end tests: the road of one update with the real checker window, the real installer
# program and the stand-in client, and the dialog log that lets programs run as processes of their
# own end without an operator. Their main (in each test file) owns the QApplication.
if(NOT TARGET veltrixcheck_forms OR NOT TARGET installer_forms OR NOT TARGET veltrixupdate
   OR NOT TARGET testbed_workstation OR NOT TARGET veltrixcli)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

# veltrix_e2e_test(<name> SOURCES <files...> LIBS <targets...>): a test executable with its own
# main, handed the programs it starts.
function(veltrix_e2e_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELTRIX_INSTALLER_PROGRAM="$<TARGET_FILE:veltrixupdate>"
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
  add_dependencies(${name} veltrixupdate veltrixcli)
  veltrix_target_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

veltrix_e2e_test(test_e2e_road_of_one_update
  SOURCES test_road_of_one_update.cpp RunningPrograms.cpp ../common/LoopbackHttpServer.cpp
  LIBS veltrixcheck_forms testbed_workstation testbed_packmaker)

veltrix_e2e_test(test_e2e_dialog_log
  SOURCES test_dialog_log.cpp RunningPrograms.cpp ../installer/InstallationFixture.cpp
  LIBS installer_forms testbed_packmaker)
