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

# Record synchronisation against simulated terminals, its page and the page parser.
orv_test(NAME system_sync_test LABEL system TIMEOUT 180
  SOURCES SyncTest.cpp
  DEPS system device records records_core attendance_db terminal_sim_core Qt6::Test)
add_dependencies(system_sync_test language_files)

# A pull killed (SIGKILL) halfway: what it reported stored survives, whole (the pull runs in a child).
orv_test(NAME system_sync_kill_test LABEL system TIMEOUT 180
  SOURCES SyncKillTest.cpp
  DEPS system device records_core attendance_db terminal_sim_core)

# Data clearance: its files, rules, failures and page.
orv_test(NAME system_clearance_test LABEL system
  SOURCES ClearanceTest.cpp
  DEPS system Qt6::Test)
add_dependencies(system_clearance_test language_files)

# The editors and forms of a stored settings record (the settings pages, the attendance rules page,
# the account editor) against another writer: one row per editor.
orv_test(NAME system_stored_settings_test LABEL system
  SOURCES StoredSettingsTest.cpp
  DEPS system attendance Qt6::Test)
add_dependencies(system_stored_settings_test language_files)
