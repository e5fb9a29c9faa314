# Pass events with 200 KB pictures from ten terminals through the library, against the same frames
# over ten plain loopback connections with a bare reader; the simulator's terminals for information.
orv_bench(NAME bench_orvantis SOURCES orvantis_events.cpp DEPS platform_orvantis terminal_sim_core)
# A terminal that serves one request at a time, busy with earlier work while later requests wait on its
# link: calls told 500 and links cut (bench/probes/run BUILD busy).
orv_bench(NAME bench_busy SOURCES orvantis_busy.cpp DEPS platform_orvantis terminal_sim_core)
