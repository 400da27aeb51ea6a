veltrix_gtest(test_support_dirsini SOURCES test_uDirsIni.cpp LIBS support)
