# The home page under 50 and 200 passes a second from a link thread: UI-thread CPU per pass and the
# longest wait of a posted call, against a view that applies every callback on its own.
orv_bench(NAME bench_home_page SOURCES records/HomePageBench.cpp DEPS records attendance_db Qt6::Widgets)
