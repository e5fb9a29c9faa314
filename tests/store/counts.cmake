orv_test(NAME store_counts_test LABEL store
  SOURCES ListCountsTest.cpp
  DEPS store)
