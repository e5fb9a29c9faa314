# The attendance rules, time-period, holiday and schedule pages with their pop-ups, over an attendance
# database of their own; their screenshots go to build/shots/attendance-*.png.
orv_test(NAME att_rules_test LABEL attendance
  SOURCES rules/RulesPageTest.cpp rules/PeriodPagesTest.cpp rules/HolidayPagesTest.cpp rules/SchedulePagesTest.cpp rules/EditedElsewhereTest.cpp rules/StoredListEditorsTest.cpp
  DEPS attendance Qt6::Test)
add_dependencies(att_rules_test language_files)
