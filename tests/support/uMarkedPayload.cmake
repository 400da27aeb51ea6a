veltrix_gtest(test_support_marked_payload
  SOURCES test_uMarkedPayload.cpp test_uEncipheredMember.cpp test_uLargeBuffer.cpp
  LIBS support testbed_packmaker)
