# The attendance pages' kit: the drawn date and time fields, the list and record page frames, the
# pop-up frame and the person picker, on pages and editors of the tests' own; how the lists scroll.
orv_test(NAME att_kit_test LABEL attendance
  SOURCES kit/DrawnFieldsTest.cpp kit/DrawnFieldWidgetsTest.cpp kit/FramesTest.cpp kit/EditorPickerTest.cpp kit/ListScrollTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_kit_test language_files)

# Every host of the drawn date and time fields, for a person to compare: build/shots/attendance-fields-*.png
# (the pages' and pop-ups' own screenshots are the other attendance-*.png files).
add_test(NAME att_kit_shots COMMAND ${ORV_TEST_LAUNCHER} $<TARGET_FILE:att_widget_gallery> --shots ${CMAKE_BINARY_DIR}/shots)
math(EXPR timeout "60 * ${ORV_TEST_TIMEOUT_SCALE}")
set_tests_properties(att_kit_shots PROPERTIES LABELS attendance TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
