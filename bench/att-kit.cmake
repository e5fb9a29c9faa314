orv_bench(NAME bench_att_fields SOURCES att-kit/AttFieldsBench.cpp DEPS attendance Qt6::Test)
