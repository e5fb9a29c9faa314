# The terminal configuration window: the parameter pages' forms and block layouts (headless).
orv_test(NAME device_config_forms_test LABEL device
  SOURCES ConfigFormsTest.cpp
  DEPS device)
orv_test(NAME device_config_session_test LABEL device TIMEOUT 180
  SOURCES ConfigSessionTest.cpp
  DEPS device terminal_sim_core)
orv_test(NAME device_config_window_test LABEL device TIMEOUT 240
  SOURCES ConfigWindowTest.cpp
  DEPS device_pages terminal_sim_core Qt6::Test)
add_dependencies(device_config_window_test language_files)
