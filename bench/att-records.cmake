# The leave page's search over 5,000 persons (20,000 rows) counted and its first rows shown, against
# one plain read of them; the replenishment page over 10,000 persons (50,000 rows), against one plain read.
orv_bench(NAME bench_att_records SOURCES att-records/RecordPagesBench.cpp DEPS attendance)
# The leave page's search of 2.25 million rows: the count on its worker, the memory it adds, a block
# read on the UI thread far down the list; after the start and after a person was added.
orv_bench(NAME bench_att_search SOURCES att-records/SearchSizeBench.cpp DEPS attendance)
