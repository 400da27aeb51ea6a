veltrix_gtest(test_uAdvXML
  SOURCES test_uAdvXMLIndex.cpp test_uAdvXMLTree.cpp test_uAdvXMLLoader.cpp
  LIBS support)
