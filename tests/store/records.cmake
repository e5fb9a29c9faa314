orv_test(NAME store_records_test LABEL store
  SOURCES BlobStoreTest.cpp SearchBuilderTest.cpp
  DEPS store)
