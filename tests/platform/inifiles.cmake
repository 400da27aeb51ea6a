veltrix_gtest(test_platform_inifiles SOURCES test_IniFiles.cpp LIBS platform)
