# The pass-record controller's searches over 100 000 and 1 000 000 records (kinds 32, 33, 36, 37),
# against loading the whole matching result for every count and page; the snapshot page's 24 tiles
# against reading their pictures alone.
orv_bench(NAME bench_record_pages SOURCES records/RecordPagesBench.cpp AgedStore.cpp
  DEPS records records_core PkgConfig::SQLITE3 Qt6::Widgets)
