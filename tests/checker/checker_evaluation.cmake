veltrix_gtest(test_checker_evaluation SOURCES test_ManifestEvaluation.cpp FirebirdFixture.cpp
  TestEnvironment.cpp LIBS checker_core)
