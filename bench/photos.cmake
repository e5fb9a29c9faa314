orv_bench(NAME bench_photo_sources SOURCES personnel/PhotoSourcesBench.cpp
  DEPS personnel orv_opencv Qt6::Widgets)
add_dependencies(bench_photo_sources idcard_standins)
