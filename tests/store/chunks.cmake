# A record search read in chunks after a cursor (the exports read whole searches this way).
orv_test(NAME store_record_chunks_test LABEL store
  SOURCES RecordChunksTest.cpp
  DEPS store)
