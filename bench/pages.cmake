orv_bench(NAME bench_pages SOURCES pages/PagesBench.cpp DEPS ui)
