veltrix_gtest(test_checker_dirsini SOURCES test_DirsIni.cpp FirebirdFixture.cpp
  TestEnvironment.cpp LIBS checker_core)
