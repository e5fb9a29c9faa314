orv_test(NAME app_main_window_test LABEL app
  SOURCES MainWindowTest.cpp
  DEPS app Qt6::Test)
add_dependencies(app_main_window_test language_files)

# Screenshots of the main window and the panel, in a process of their own: nothing clicked before.
orv_test(NAME app_shots_test LABEL app
  SOURCES ScreenshotTest.cpp
  DEPS app Qt6::Test)
add_dependencies(app_shots_test language_files)

orv_test(NAME app_process_test LABEL app
  SOURCES ProcessTest.cpp
  DEPS platform_win store Qt6::Core)
add_dependencies(app_process_test OrvantisMngPlatform language_files)

orv_test(NAME app_close_path_test LABEL app
  SOURCES ClosePathTest.cpp
  DEPS platform_win)

# The program on an X server of the test's own (Xvfb): the display ended under it, many times over.
orv_test(NAME app_display_test LABEL app
  SOURCES DisplayTest.cpp
  DEPS Qt6::Core
  TIMEOUT 1500)
add_dependencies(app_display_test OrvantisMngPlatform terminal-sim language_files)

# The build's programs from a terminal without a display: --help, refusals, the galleries' shots.
orv_test(NAME app_tools_test LABEL app
  SOURCES ToolsTest.cpp
  DEPS store Qt6::Core)
add_dependencies(app_tools_test OrvantisMngPlatform terminal-sim platform-data att-compute ui-gallery
  att_widget_gallery picgen xlsdump inimerge language_files)
