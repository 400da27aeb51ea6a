# The checker window and the installation search. The window tests drive the real forms on the
# offscreen Qt platform.
if(NOT TARGET veltrixcheck_forms OR NOT TARGET testbed_workstation)
  return()
endif()
veltrix_gtest(test_checker_window QT DESKTOP
  SOURCES test_window.cpp test_window_workstation.cpp ../common/ScreenGrab.cpp
  LIBS veltrixcheck_forms testbed_workstation Qt6::Test)
veltrix_gtest(test_checker_search
  SOURCES test_search.cpp test_window_workstation.cpp
  LIBS checker_core testbed_workstation)
