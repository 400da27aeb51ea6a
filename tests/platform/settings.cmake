veltrix_gtest(test_platform_settings SOURCES test_Settings.cpp LIBS platform)
