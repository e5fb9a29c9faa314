orv_bench(NAME bench_list_frame SOURCES pages/ListFrameBench.cpp DEPS ui store PkgConfig::SQLITE3)
