# System management: the account page, its editor and controller; the system-log page and its
# controller; over platform databases of their own.
orv_test(NAME system_accounts_test LABEL system
  SOURCES AccountsTest.cpp
  DEPS system Qt6::Test)
add_dependencies(system_accounts_test language_files)

orv_test(NAME system_log_test LABEL system
  SOURCES LogPageTest.cpp
  DEPS system Qt6::Test)
add_dependencies(system_log_test language_files)

orv_test(NAME system_settings_test LABEL system
  SOURCES SettingsTest.cpp
  DEPS system Qt6::Test)
add_dependencies(system_settings_test language_files)
