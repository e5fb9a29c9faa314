# The report page filling its lists from a large report run, against the same fetches into slots
# that only count; the event loop's longest hold and the lists' memory.
orv_bench(NAME bench_att_report SOURCES att-report/AttReportFillBench.cpp DEPS attendance)
