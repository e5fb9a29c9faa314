# The leave page listing a search over 5,000 persons (20,000 rows), against the same rows appended
# directly.
orv_bench(NAME bench_att_records SOURCES att-records/LeaveListBench.cpp DEPS attendance)
