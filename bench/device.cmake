orv_bench(NAME bench_device
  SOURCES DeviceBench.cpp
  DEPS device attendance_db terminal_sim_core)
