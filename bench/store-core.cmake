orv_bench(NAME bench_store_core
  SOURCES StoreCoreBench.cpp
  DEPS store)
