# The settings-page frame (ui/FormPage): field filters and ceilings, bound values, keys.
orv_test(NAME ui_formpage_test LABEL ui
  SOURCES FormPageTest.cpp
  DEPS ui Qt6::Test)
add_dependencies(ui_formpage_test language_files)
