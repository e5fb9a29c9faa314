orv_bench(NAME bench_video
  SOURCES VideoBench.cpp
  DEPS platform_video ui_widgets terminal_sim_core Qt6::Widgets)
