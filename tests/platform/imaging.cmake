# Pictures through the imaging module, and the loader's checks of the file it loads (label platform).
orv_test(NAME platform_imaging_test LABEL platform
  SOURCES ImagingTest.cpp
  DEPS platform_imaging)
