# The attendance pages' kit: the drawn date and time fields, the list and record page frames, the
# pop-up frame and the person picker, on pages and editors of the tests' own.
orv_test(NAME att_kit_test LABEL attendance
  SOURCES kit/DrawnFieldsTest.cpp kit/DrawnFieldWidgetsTest.cpp kit/FramesTest.cpp kit/EditorPickerTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_kit_test language_files attendance_database)
