orv_test(NAME ui_pages_test LABEL ui
  SOURCES PageModelTest.cpp ShowInfoModelTest.cpp ListPageTest.cpp EditorTest.cpp MessageBoxTest.cpp ShowInfoTest.cpp LogonPageTest.cpp FileChooserTest.cpp
  DEPS ui app Qt6::Test)
add_dependencies(ui_pages_test language_files)
