orv_bench(NAME bench_app
  SOURCES app/StartupBench.cpp
  DEPS app)
# The baseline program bench_app starts beside the platform.
add_executable(bench_app_empty_window ${CMAKE_CURRENT_LIST_DIR}/app/EmptyWindow.cpp)
set_target_properties(bench_app_empty_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
target_link_libraries(bench_app_empty_window PRIVATE Qt6::Widgets)
orv_defaults(bench_app_empty_window)
add_dependencies(bench_app bench_app_empty_window OrvantisMngPlatform)
