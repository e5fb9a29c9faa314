orv_test(NAME store_records_test LABEL store
  SOURCES BlobStoreTest.cpp SearchBuilderTest.cpp SearchKindsTest.cpp PersonRecordsTest.cpp GroupCommitTest.cpp
  DEPS store PkgConfig::SQLITE3)
