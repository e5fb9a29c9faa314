# Personnel: the department page, its editor and controller, with the attendance mirror the program
# installs (app/), over databases of their own.
orv_test(NAME personnel_departments_test LABEL personnel
  SOURCES DepartmentsTest.cpp
  DEPS personnel app attendance_db Qt6::Test)
add_dependencies(personnel_departments_test language_files)

# The person save against simulated terminals on the test's own loopback block.
orv_test(NAME personnel_save_test LABEL personnel TIMEOUT 240
  SOURCES PersonSaveTest.cpp
  DEPS personnel app attendance_db terminal_sim_core Qt6::Test)
add_dependencies(personnel_save_test language_files)

# The person editor, its controller and its date and time entry, run modally against the platform's
# databases and simulated terminals; screenshots of the staff and the visitor editor.
orv_test(NAME personnel_editor_test LABEL personnel TIMEOUT 240
  SOURCES PersonEditorTest.cpp
  DEPS personnel app attendance_db terminal_sim_core Qt6::Test)
add_dependencies(personnel_editor_test language_files platform-data)

# The staff and visitor pages and their controllers: searches, cards, ticks, the editor and save,
# the delete against simulated terminals on the test's own loopback block; screenshots of both pages.
orv_test(NAME personnel_lists_test LABEL personnel TIMEOUT 240
  SOURCES PersonListsTest.cpp
  DEPS personnel app attendance_db terminal_sim_core Qt6::Test)
add_dependencies(personnel_lists_test language_files)

# The person editor of the staff and the visitor page (a row each) acts on the person as stored now,
# with another connection writing: changed or deleted elsewhere before the double-click or while the
# editor is open, an OK without an edit over bytes the program would not write, a photo-only edit;
# shots of the staff page with each message.
orv_test(NAME personnel_stored_editors_test LABEL personnel TIMEOUT 240
  SOURCES StoredPersonEditorsTest.cpp
  DEPS personnel app attendance_db terminal_sim_core Qt6::Test)
add_dependencies(personnel_stored_editors_test language_files)

# The bulk-transfer batcher against scripted terminals (headless).
orv_test(NAME personnel_bulk_batcher_test LABEL personnel
  SOURCES BulkBatcherTest.cpp
  DEPS personnel_core)

# The distribution to terminals against simulated terminals on the test's own loopback block.
orv_test(NAME personnel_distribute_test LABEL personnel TIMEOUT 240
  SOURCES DistributeTest.cpp
  DEPS personnel app attendance_db terminal_sim_core Qt6::Test)
add_dependencies(personnel_distribute_test language_files)
