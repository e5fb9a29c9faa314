# Punches stored while the real computation runs, against the same punches with none running.
orv_bench(NAME bench_att_punches
  SOURCES AttPunchBench.cpp
  DEPS attendance_db store)
