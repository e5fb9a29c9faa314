orv_test(NAME att_db_test LABEL attendance
  SOURCES db/AttDateTest.cpp db/AttOpenTest.cpp db/AttSchemaTest.cpp db/AttStatementsTest.cpp db/AttPinyinTest.cpp db/AttDepartmentMngTest.cpp
          db/AttListsTest.cpp db/AttUserGuardTest.cpp
  DEPS attendance_db)
