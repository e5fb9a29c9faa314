# The list pages at every position against a full read, read from the list's far end in its back half.
orv_test(NAME store_pages_test LABEL store
  SOURCES ListPagesTest.cpp
  DEPS store PkgConfig::SQLITE3)
