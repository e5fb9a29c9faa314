# Pictures through the imaging module (whole, cut, corrupt and oversized ones made with OpenCV, and ones
# written byte by byte to cost a reader, tests/common/CraftedPictures.h), and the loader's checks of the
# file it loads (label platform).
# libjpeg writes the honest JPEGs the crafted ones are judged beside.
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME platform_imaging_test LABEL platform
  SOURCES ImagingTest.cpp
  DEPS platform_imaging orv_opencv ZLIB::ZLIB PkgConfig::TEST_JPEG)
# The libraries a tile's decode loads, in a process of its own that links no OpenCV (its own main).
orv_test(NAME platform_imaging_libraries_test LABEL platform
  SOURCES ImagingLibrariesTest.cpp
  DEPS platform_imaging ZLIB::ZLIB PkgConfig::TEST_JPEG)
