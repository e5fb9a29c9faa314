# Pass events with 200 KB pictures from simulated terminals through the library, against the same
# bytes over a plain loopback socket.
orv_bench(NAME bench_orvantis SOURCES orvantis_events.cpp DEPS platform_orvantis terminal_sim_core)
