veltrix_gtest(test_platform_convert SOURCES test_Convert.cpp LIBS platform)
