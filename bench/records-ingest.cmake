orv_bench(NAME bench_records_ingest
  SOURCES RecordsIngestBench.cpp AgedStore.cpp
  DEPS records_core device attendance_db terminal_sim_core PkgConfig::SQLITE3)
