# The person editor's photo sources: camera capture with made-up and file-backed frame sources, the
# picture file upload (also of pictures made to cost a reader, tests/common/CraftedPictures.h), and the
# ID card read through the reader stand-ins (and the second build of the termb stand-in without
# CVR_Authenticate, declared with the stand-ins' own test) from a simulated reader folder; screenshots
# of the camera preview and of the editor filled from a card.
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME personnel_photos_test LABEL personnel TIMEOUT 240
  SOURCES PhotosTest.cpp IdCardsTest.cpp ../../tools/picgen/Portrait.cpp
  DEPS personnel app attendance_db terminal_sim_core orv_opencv ZLIB::ZLIB PkgConfig::TEST_JPEG Qt6::Test
  ENV "ORV_IDCARD_NOAUTH_DIR=${ORV_TEST_BIN_DIR}/idcard-noauth")
add_dependencies(personnel_photos_test language_files idcard_standins idcard_termb_noauth)
