veltrix_gtest(test_support_version_helpers SOURCES test_uVersionCompare.cpp test_uFolderChain.cpp
  LIBS support)
