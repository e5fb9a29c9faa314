# The attendance computation: interval toolkit, shift/day/overtime rules, the run on a database.
set(ATT_COMPUTE_TEST_SOURCES AttIntervalTest.cpp AttComputeTest.cpp)
if(TARGET attendance_db)
  orv_test(NAME att_compute_test LABEL attendance SOURCES ${ATT_COMPUTE_TEST_SOURCES} DEPS attendance_db store)
else()
  orv_test(NAME att_compute_test LABEL attendance
    SOURCES ${ATT_COMPUTE_TEST_SOURCES} ../../attendance/db/AttInterval.cpp ../../attendance/db/AttCompute.cpp
            ../../attendance/db/AttReport.cpp
    DEPS store)
endif()
