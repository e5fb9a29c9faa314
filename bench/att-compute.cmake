# The attendance computation: time per person-day, linear scaling in persons and days, and punch
# inserts from another thread during a run.
orv_bench(NAME bench_att_compute SOURCES AttComputeBench.cpp DEPS attendance_db store)
