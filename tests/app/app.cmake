orv_test(NAME app_main_window_test LABEL app
  SOURCES MainWindowTest.cpp StartUpTest.cpp
  DEPS app Qt6::Test)
add_dependencies(app_main_window_test language_files)

# Screenshots of the main window and the panel, in a process of their own: nothing clicked before.
orv_test(NAME app_shots_test LABEL app
  SOURCES ScreenshotTest.cpp
  DEPS app Qt6::Test)
add_dependencies(app_shots_test language_files)

# A centre address the link cannot listen on, told in the window: in a process of its own, where the link
# starts with the first main window.
orv_test(NAME app_centre_listen_test LABEL app
  SOURCES CentreListenTest.cpp
  DEPS app Qt6::Test)
add_dependencies(app_centre_listen_test language_files)

orv_test(NAME app_process_test LABEL app
  SOURCES ProcessTest.cpp
  DEPS platform_win store Qt6::Core)
add_dependencies(app_process_test OrvantisMngPlatform ui-gallery platform-data att-compute language_files)

# ... and the program's code read for static objects an exit() would destroy under its threads.
orv_test(NAME app_close_path_test LABEL app
  SOURCES ClosePathTest.cpp
  DEPS platform_win platform_orvantis)
add_dependencies(app_close_path_test OrvantisMngPlatform)

# The program on an X server of the test's own (Xvfb): the display ended under it, many times over.
# ... or a library it loads calls exit() on a thread of its own (exit_on_signal, preloaded).
add_library(exit_on_signal SHARED ${CMAKE_CURRENT_LIST_DIR}/ExitOnSignal.cpp)
orv_defaults(exit_on_signal)
target_link_libraries(exit_on_signal PRIVATE Threads::Threads)
set_target_properties(exit_on_signal PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ORV_TEST_BIN_DIR})
orv_test(NAME app_display_test LABEL app
  SOURCES DisplayTest.cpp
  DEPS Qt6::Core PkgConfig::SQLITE3
  TIMEOUT 1500)
target_compile_definitions(app_display_test PRIVATE ORV_EXIT_ON_SIGNAL="$<TARGET_FILE:exit_on_signal>")
add_dependencies(app_display_test OrvantisMngPlatform terminal-sim exit_on_signal language_files)

# The build's programs from a terminal without a display: --help, refusals, the galleries' shots, and what
# each does with an input (or output) that is no readable file of its kind, and what they say on a full disk.
orv_test(NAME app_tools_test LABEL app
  SOURCES ToolsTest.cpp ToolInputsTest.cpp ToolsFullDiskTest.cpp ToolOutputTest.cpp
  DEPS store Qt6::Core)
add_dependencies(app_tools_test OrvantisMngPlatform terminal-sim platform-data att-compute ui-gallery
  att_widget_gallery picgen xlsdump inimerge language_files)

# The program's close in the middle of an import and after an exit() on a thread of the terminal link
# or of a controller, each case in a process of its own that runs the program (large pictures:
# tests/common/CraftedPictures.h, written with libjpeg and zlib).
find_package(ZLIB REQUIRED)
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
orv_test(NAME app_close_test LABEL app TIMEOUT 600
  SOURCES CloseTest.cpp
  DEPS app terminal_sim_core platform_excel PkgConfig::SQLITE3 ZLIB::ZLIB PkgConfig::TEST_JPEG Qt6::Test)
add_dependencies(app_close_test language_files)

# Every editor of the program in one table: the headers read for the classes on the editor and form
# frames, each an editor of a stored record with its row in a table test of the one rule, or named with
# why it stores none.
orv_test(NAME app_editors_table_test LABEL app SOURCES EditorsTableTest.cpp)
