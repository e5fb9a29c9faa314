orv_bench(NAME bench_store_records
  SOURCES StoreRecordsBench.cpp AgedStore.cpp
  DEPS store PkgConfig::SQLITE3)
