# The leave page's search over 5,000 persons (20,000 rows) counted and its first rows shown, against
# one plain read of them; the replenishment page over 10,000 persons (50,000 rows), against one plain read.
orv_bench(NAME bench_att_records SOURCES att-records/RecordPagesBench.cpp DEPS attendance)
