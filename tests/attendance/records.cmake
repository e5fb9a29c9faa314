# The leave, replenishment and overtime pages with their editors and batch dialogs, over an
# attendance database of their own and the real managers; their screenshots; their searches and
# jobs for everybody at a site's size; every attendance editor of a stored record over a record another
# writer changes or deletes.
orv_test(NAME att_records_test LABEL attendance
  SOURCES records/LeaveTest.cpp records/SupplementTest.cpp records/OvertimeTest.cpp records/SiteSizeTest.cpp
    records/BoundListTest.cpp
    records/HeldRowTest.cpp
    records/RowIdentityTest.cpp
    records/StoredEditorsTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_records_test language_files)
