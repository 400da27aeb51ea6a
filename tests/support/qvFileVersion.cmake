# A program stamped by the build, read back by the tests (and restamped to other versions).
add_executable(test_support_stamped_program ${CMAKE_CURRENT_LIST_DIR}/stamped_program.cpp)
veltrix_target_defaults(test_support_stamped_program)
veltrix_stamp_version(test_support_stamped_program 3 14 159 2653)

veltrix_gtest(test_support_file_version SOURCES test_qvFileVersion.cpp
  LIBS support testbed_packmaker)
add_dependencies(test_support_file_version test_support_stamped_program)
target_compile_definitions(test_support_file_version PRIVATE
  STAMPED_PROGRAM="$<TARGET_FILE:test_support_stamped_program>")
