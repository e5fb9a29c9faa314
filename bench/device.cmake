orv_bench(NAME bench_device
  SOURCES DeviceBench.cpp
  DEPS device attendance_db terminal_sim_core)
# Discovery of 100 simulated terminals by the LAN terminal page's controller, against the library's
# search alone.
orv_bench(NAME bench_discovery SOURCES DiscoveryBench.cpp DEPS device terminal_sim_core)
