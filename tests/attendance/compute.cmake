# The attendance computation: interval toolkit, shift/day/overtime rules, the run on a database.
orv_test(NAME att_compute_test LABEL attendance
  SOURCES AttIntervalTest.cpp AttComputeTest.cpp AttComputeRunTest.cpp
  DEPS attendance_db store)
add_dependencies(att_compute_test att-compute)  # a run of the program itself
