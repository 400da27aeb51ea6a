# The checker's commands: HTTP client, package download, report export, manifest self-update.
set(commands_loopback_server ../common/LoopbackHttpServer.cpp)
veltrix_gtest(test_checker_download_http SOURCES test_download_http.cpp ${commands_loopback_server}
  LIBS checker_core)
veltrix_gtest(test_checker_download_page SOURCES test_download_page.cpp LIBS checker_core)
veltrix_gtest(test_checker_report_template SOURCES test_report_template.cpp LIBS checker_core)
set(commands_workstation CommandsWorkstation.cpp)
veltrix_gtest(test_checker_download SOURCES test_download.cpp ${commands_workstation} ${commands_loopback_server}
  LIBS checker_core ENVIRONMENT ${veltrix_bounded_memory})
veltrix_gtest(test_checker_selfupdate SOURCES test_selfupdate.cpp ${commands_workstation} ${commands_loopback_server}
  LIBS checker_core)
veltrix_gtest(test_checker_report SOURCES test_report.cpp ${commands_workstation} LIBS checker_core)

# The commands in the real window, on the offscreen Qt platform.
if(TARGET veltrixcheck_forms AND TARGET testbed_workstation)
  veltrix_gtest(test_checker_download_window QT DESKTOP
    SOURCES test_download_window.cpp test_window_workstation.cpp ../common/ScreenGrab.cpp ${commands_loopback_server}
    LIBS veltrixcheck_forms testbed_workstation)
endif()
