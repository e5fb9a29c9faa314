orv_test(NAME att_db_test LABEL attendance
  SOURCES db/AttDateTest.cpp db/AttOpenTest.cpp
  DEPS attendance_db)
