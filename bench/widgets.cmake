orv_bench(NAME bench_widgets SOURCES widgets/WidgetsBench.cpp DEPS ui_widgets orv_opencv)
