# The export: its controller over the platform's store (cells, sheets, pictures, failures), the
# workbooks read back through FreeXL and python3-xlrd; the export dialog from the staff and visitor
# pages and from the record pages' entry, with screenshots of its four kinds. Leaves a staff list, a
# visitor list and a pass-record workbook under build/samples/personnel-export-*/.
orv_test(NAME personnel_export_test LABEL personnel TIMEOUT 240
  SOURCES ExportTest.cpp ExportWholeTest.cpp ExportDialogTest.cpp
  DEPS personnel app attendance_db terminal_sim_core platform_excel PkgConfig::FREEXL Qt6::Test
  ENV "ORV_SAMPLES_DIR=${CMAKE_BINARY_DIR}/samples")
add_dependencies(personnel_export_test language_files)
