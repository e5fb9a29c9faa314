orv_test(NAME ui_pages_test LABEL ui
  SOURCES PageModelTest.cpp ShowInfoModelTest.cpp
  DEPS ui)
add_dependencies(ui_pages_test language_files)
