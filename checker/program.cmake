# The checker program veltrixcheck: its forms (Qt Widgets) on top of checker_core. The forms are a
# library of their own, so the window tests drive the very code the program runs.
file(GLOB veltrixcheck_form_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ufrm*.cpp)
add_library(veltrixcheck_forms STATIC ${veltrixcheck_form_sources})
target_link_libraries(veltrixcheck_forms PUBLIC checker_core gui)
set_target_properties(veltrixcheck_forms PROPERTIES AUTOMOC ON)
veltrix_target_defaults(veltrixcheck_forms)

add_executable(veltrixcheck veltrixcheck.cpp)
target_link_libraries(veltrixcheck PRIVATE veltrixcheck_forms)
veltrix_stamp_version(veltrixcheck 1 0 0 56)
veltrix_target_defaults(veltrixcheck)
