orv_test(NAME ui_pages_test LABEL ui
  SOURCES PageModelTest.cpp ShowInfoModelTest.cpp ListPageTest.cpp MessageBoxTest.cpp ShowInfoTest.cpp LogonPageTest.cpp ../../app/LogonPageDlg.cpp
  DEPS ui Qt6::Test)
add_dependencies(ui_pages_test language_files)
