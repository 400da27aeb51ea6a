# The end-to-end tests: the road of one update with the real checker window, the real installer
# program and the stand-in client, and the dialog log that lets programs run as processes of their
# own end without an operator.
if(NOT TARGET veltrixcheck_forms OR NOT TARGET installer_forms OR NOT TARGET veltrixupdate
   OR NOT TARGET testbed_workstation OR NOT TARGET veltrixcli)
  return()
endif()
# veltrix_e2e_test(<name> SOURCES <files...> LIBS <targets...>): a window test handed the
# programs it starts.
function(veltrix_e2e_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  veltrix_gtest(${name} QT SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} TIMEOUT 120)
  target_compile_definitions(${name} PRIVATE
    VELTRIX_INSTALLER_PROGRAM="$<TARGET_FILE:veltrixupdate>"
    VELTRIX_STANDIN_CLIENT="$<TARGET_FILE:veltrixcli>")
  add_dependencies(${name} veltrixupdate veltrixcli)
endfunction()

veltrix_e2e_test(test_e2e_road_of_one_update
  SOURCES test_road_of_one_update.cpp RunningPrograms.cpp ../common/LoopbackHttpServer.cpp
  LIBS veltrixcheck_forms testbed_workstation testbed_packmaker)

veltrix_e2e_test(test_e2e_dialog_log
  SOURCES test_dialog_log.cpp RunningPrograms.cpp ../installer/InstallationFixture.cpp
  LIBS installer_forms testbed_packmaker)

# The installation hosted under Wine: the Windows stand-in client run by the real wine. Its cases
# share one Wine prefix, made once per run of the program, so the program is one ctest test; a
# machine without wine (or without mingw-w64 at build time) reports it skipped, with the reason.
veltrix_gtest(test_e2e_wine_installation QT ONE_PROCESS TIMEOUT 900
  SOURCES test_wine_installation.cpp RunningPrograms.cpp
  LIBS veltrixcheck_forms testbed_workstation testbed_packmaker)
target_compile_definitions(test_e2e_wine_installation PRIVATE
  VELTRIX_INSTALLER_PROGRAM="$<TARGET_FILE:veltrixupdate>"
  VELTRIX_WINDOWS_CLIENT="${VELTRIX_WINDOWS_CLIENT}")
add_dependencies(test_e2e_wine_installation veltrixupdate)
if(TARGET veltrixcli_windows)
  add_dependencies(test_e2e_wine_installation veltrixcli_windows)
endif()
