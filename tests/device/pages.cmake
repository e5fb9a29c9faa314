# The terminal pages (LAN terminals with discovery and centre push, centre link, entrance and exit)
# and their pop-ups, against simulated terminals on the test process's own loopback block; the
# centre-link page's editor of the stored centre address against another writer.
orv_test(NAME device_pages_test LABEL device TIMEOUT 300
  SOURCES DialogsTest.cpp PagesTest.cpp StoredCentreTest.cpp
  DEPS device device_pages attendance_db terminal_sim_core Qt6::Test)
add_dependencies(device_pages_test language_files)
