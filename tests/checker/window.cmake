# The checker window and the installation search. The window tests drive the real forms on the
# offscreen Qt platform; their main (test_window_main.cpp) owns the QApplication, so they link
# GoogleTest without its main.
if(NOT TARGET veltrixcheck_forms OR NOT TARGET testbed_workstation)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

function(veltrix_qt_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELTRIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELTRIX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  veltrix_target_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELTRIX_BUILD_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

veltrix_qt_gtest(test_checker_window
  SOURCES test_window_main.cpp test_window.cpp test_window_workstation.cpp
  LIBS veltrixcheck_forms testbed_workstation Qt6::Test)
veltrix_gtest(test_checker_search
  SOURCES test_search.cpp test_window_workstation.cpp
  LIBS checker_core testbed_workstation)
