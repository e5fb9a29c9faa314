# The person import: rows converted or refused, workbooks of our writer, of the staff export and of
# another program (tests/personnel/data, made by python3-xlwt), picture folders, the terminals'
# capacity and transfer through scripted terminal calls, the list template; the import dialog.
orv_test(NAME personnel_import_test LABEL personnel TIMEOUT 240
  SOURCES ImportTest.cpp ImportDialogTest.cpp
  DEPS personnel app attendance_db terminal_sim_core platform_excel PkgConfig::FREEXL Qt6::Test)
add_dependencies(personnel_import_test language_files)
