# The platform's and the attendance database after a change that ended between its two commits: the
# mend's rules over databases of their own, and processes of the test's own killed between the commits
# (against simulated terminals on the test's own loopback block), then the program's next start.
orv_test(NAME personnel_agree_test LABEL personnel TIMEOUT 400
  SOURCES AgreeTest.cpp AgreeKilledTest.cpp
  DEPS personnel app attendance_db terminal_sim_core platform_excel Qt6::Test)
add_dependencies(personnel_agree_test OrvantisMngPlatform language_files)
