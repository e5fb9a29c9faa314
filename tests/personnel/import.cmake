# The person import: rows converted or refused, workbooks of our writer, of the staff export and of
# another program (tests/personnel/data, made by python3-xlwt), picture folders, the terminals'
# capacity and transfer through scripted terminal calls, the list template; the import dialog.
# Large pictures (tests/common/CraftedPictures.h: libjpeg and zlib write them) for the import's memory.
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME personnel_import_test LABEL personnel TIMEOUT 240
  SOURCES ImportTest.cpp ImportRowsTest.cpp ImportIdsTest.cpp ImportDialogTest.cpp
  DEPS personnel app attendance_db terminal_sim_core platform_excel PkgConfig::FREEXL ZLIB::ZLIB PkgConfig::TEST_JPEG Qt6::Test)
add_dependencies(personnel_import_test language_files)
