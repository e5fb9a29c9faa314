orv_bench(NAME bench_app
  SOURCES app/StartupBench.cpp
  DEPS app)
