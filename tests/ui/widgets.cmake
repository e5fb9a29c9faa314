# libjpeg writes the photo a pass's window refuses and a person's shows (tests/common/CraftedPictures.h).
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME ui_widgets_test LABEL ui
  SOURCES widgets/Main.cpp widgets/LooksTest.cpp widgets/PngButtonTest.cpp widgets/MyButtonTest.cpp
          widgets/ColorEditTest.cpp widgets/SkinScrollBarTest.cpp widgets/ComboBoxTest.cpp widgets/CalendarTest.cpp widgets/ImageWndTest.cpp widgets/ListCtrlTest.cpp widgets/PicturesTest.cpp
  DEPS ui_widgets Qt6::Test ZLIB::ZLIB PkgConfig::TEST_JPEG)

# Screenshot of every gallery panel for a person to compare: build/shots/widgets-*.png.
add_test(NAME ui_widgets_shots COMMAND ${ORV_TEST_LAUNCHER} $<TARGET_FILE:ui-gallery> --shots ${CMAKE_BINARY_DIR}/shots)
math(EXPR timeout "60 * ${ORV_TEST_TIMEOUT_SCALE}")
set_tests_properties(ui_widgets_shots PROPERTIES LABELS ui TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
