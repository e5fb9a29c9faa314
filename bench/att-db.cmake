orv_bench(NAME bench_att_punches
  SOURCES AttPunchBench.cpp
  DEPS attendance_db)
