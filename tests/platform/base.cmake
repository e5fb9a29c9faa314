orv_test(NAME platform_base_test LABEL platform
  SOURCES IniFileTest.cpp CalendarTest.cpp FilesTest.cpp
  DEPS platform_base)
