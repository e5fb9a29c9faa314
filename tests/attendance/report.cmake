# The attendance report page over a database of its own: its lists from real report runs, the busy
# look, interrupt, one worker at a time, the person choice, layout; its screenshots
# build/shots/attendance-report-*.png.
orv_test(NAME att_report_test LABEL attendance
  SOURCES report/ReportPageTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_report_test language_files)
