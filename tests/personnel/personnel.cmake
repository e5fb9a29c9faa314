# Personnel: the department page, its editor and controller, with the attendance mirror the program
# installs (app/), over databases of their own.
orv_test(NAME personnel_departments_test LABEL personnel
  SOURCES DepartmentsTest.cpp
  DEPS personnel app attendance_db Qt6::Test)
add_dependencies(personnel_departments_test language_files)
