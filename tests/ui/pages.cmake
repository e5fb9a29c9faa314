# libjpeg writes the photo a row shows as a person's picture and refuses as a pass's (tests/common/CraftedPictures.h).
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME ui_pages_test LABEL ui
  SOURCES PageModelTest.cpp ShowInfoModelTest.cpp ListPageTest.cpp EditorTest.cpp MessageBoxTest.cpp ShowInfoTest.cpp LogonPageTest.cpp FileChooserTest.cpp
  DEPS ui app Qt6::Test ZLIB::ZLIB PkgConfig::TEST_JPEG)
add_dependencies(ui_pages_test language_files)
