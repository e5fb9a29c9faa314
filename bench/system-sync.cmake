# Record synchronisation from simulated terminals (pages of types 18, 19 and 20, a whole pull with
# pictures, one transaction a page against autocommit) against the store's batched insert, and the
# data clearance over a large blob folder against a bare recursive delete.
orv_bench(NAME bench_sync SOURCES system/SyncBench.cpp
  DEPS system device records_core attendance_db terminal_sim_core Qt6::Gui)
