veltrix_gtest(test_platform_files SOURCES test_Files.cpp LIBS platform)
