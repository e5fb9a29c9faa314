# Personnel scheduling: how periods land on the calendar's hours, the page and its three pop-ups
# over an attendance database of the test's own with the controller's jobs running for real, and
# their screenshots (build/shots/attendance-personnel-scheduling*.png); and the questions of every
# attendance page that deletes or clears.
orv_test(NAME att_scheduling_test LABEL attendance
  SOURCES scheduling/HourBandTest.cpp scheduling/PageTipsTest.cpp scheduling/SchedulingPageTest.cpp scheduling/SchedulingDialogsTest.cpp
          scheduling/ConfirmationsTest.cpp scheduling/SchedulingChangesTest.cpp scheduling/StoredPersonTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_scheduling_test language_files)
