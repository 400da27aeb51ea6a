veltrix_gtest(test_checker_database SOURCES test_IBComponents.cpp FirebirdFixture.cpp
  TestEnvironment.cpp LIBS checker_core)
