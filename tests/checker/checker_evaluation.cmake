veltrix_gtest(test_checker_evaluation SOURCES test_ManifestEvaluation.cpp FirebirdFixture.cpp
  TestSettings.cpp TestEnvironment.cpp LIBS checker_core)
