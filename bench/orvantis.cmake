# Pass events with 200 KB pictures from ten terminals through the library, against the same frames
# over ten plain loopback connections with a bare reader; the simulator's terminals for information.
orv_bench(NAME bench_orvantis SOURCES orvantis_events.cpp DEPS platform_orvantis terminal_sim_core)
