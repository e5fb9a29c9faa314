# The terminal configuration window: the parameter pages' forms and block layouts (headless).
orv_test(NAME device_config_forms_test LABEL device
  SOURCES ConfigFormsTest.cpp
  DEPS device)
