veltrix_gtest(test_checker_registration SOURCES test_RegistrationRecord.cpp
  TestEnvironment.cpp FirebirdFixture.cpp LIBS checker_core testbed_packmaker
  ENVIRONMENT ${veltrix_bounded_memory})
