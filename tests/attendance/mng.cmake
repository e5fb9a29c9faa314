# The attendance managers: caches, changes, notices and workers against a real attendance database.
orv_test(NAME att_mng_test LABEL attendance
  SOURCES mng/AttSchePeriodMngTest.cpp mng/AttHolidayMngTest.cpp mng/AttSchedulingMngTest.cpp mng/AttCalendarTest.cpp mng/AttPersonSchedulingTest.cpp mng/AttRecordMngTest.cpp mng/AttReportMngTest.cpp
  DEPS attendance_mng)
