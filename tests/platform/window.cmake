orv_test(NAME platform_window_test LABEL platform
  SOURCES WindowTest.cpp
  DEPS platform_win Qt6::Test)
