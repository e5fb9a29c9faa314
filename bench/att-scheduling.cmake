# Personnel scheduling: the staff overview, the calendar grid's painting and the temporary-schedule
# jobs against plain baselines in the same run.
orv_bench(NAME bench_att_scheduling SOURCES att-scheduling/SchedulingBench.cpp DEPS attendance PkgConfig::SQLITE3)
