# The headless half of the page framework, linked without Qt Widgets or Qt GUI.
orv_test(NAME ui_core_test LABEL ui
  SOURCES core/ListControlTest.cpp core/BulkTaskTest.cpp core/RowWindowTest.cpp core/JobLineTest.cpp
  DEPS ui_core)
add_dependencies(ui_core_test language_files)
