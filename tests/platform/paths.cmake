veltrix_gtest(test_platform_paths SOURCES test_Paths.cpp LIBS platform)
