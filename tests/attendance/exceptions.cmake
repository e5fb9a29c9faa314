# The report page's exception handling (a punch or leave added for a row, its note) and the export of
# its lists to .xls workbooks, read back with FreeXL and python3-xlrd; one workbook of each report kind
# is left in build/samples/, the pop-ups' screenshots in build/shots/attendance-report-*.png.
orv_test(NAME att_report_actions_test LABEL attendance
  SOURCES report/ReportActionsTest.cpp
  DEPS attendance Qt6::Test PkgConfig::FREEXL
  ENV "ORV_SAMPLES_DIR=${CMAKE_BINARY_DIR}/samples")
add_dependencies(att_report_actions_test language_files)
