veltrix_gtest(test_testbed_packmaker SOURCES test_PackageMaker.cpp
  LIBS testbed_packmaker support)
add_dependencies(test_testbed_packmaker veltrix-packmaker)
target_compile_definitions(test_testbed_packmaker PRIVATE
  PACKMAKER_TOOL="$<TARGET_FILE:veltrix-packmaker>")
