orv_bench(NAME bench_app
  SOURCES app/StartupBench.cpp
  DEPS app)
# The baseline program bench_app starts beside the platform.
add_executable(empty_qt_window ${CMAKE_CURRENT_LIST_DIR}/app/EmptyWindow.cpp)
set_target_properties(empty_qt_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
target_link_libraries(empty_qt_window PRIVATE Qt6::Widgets)
orv_defaults(empty_qt_window)
add_dependencies(bench_app empty_qt_window OrvantisMngPlatform)
