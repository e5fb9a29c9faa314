# The attendance managers: re-reading every schedule's days, the in-holiday test of a year's
# calendar, a leave search over many persons and a year's personnel calendar, each against a
# baseline doing the same data work in one plain pass.
orv_bench(NAME bench_att_mng SOURCES AttMngBench.cpp DEPS attendance_mng PkgConfig::SQLITE3)
