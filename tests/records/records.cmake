# The records subsystem's controllers: storing pass records and snapshots, the home-page statistics,
# and live events from simulated terminals (127.0.86.x) stored in groups and confirmed after commit.
orv_test(NAME records_store_test LABEL records
  SOURCES StoreTest.cpp HomeTest.cpp
  DEPS records_core attendance_db)
add_dependencies(records_store_test language_files)
orv_test(NAME records_ingest_test LABEL records TIMEOUT 240
  SOURCES IngestTest.cpp
  DEPS records_core device attendance_db terminal_sim_core)
add_dependencies(records_ingest_test language_files)
orv_test(NAME records_pages_test LABEL records
  SOURCES StoreFailureTipTest.cpp
  DEPS records ui Qt6::Test)
add_dependencies(records_pages_test language_files)
orv_test(NAME records_home_page_test LABEL records
  SOURCES HomePageTest.cpp
  DEPS records ui attendance_db Qt6::Test)
add_dependencies(records_home_page_test language_files)
