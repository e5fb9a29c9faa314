# The terminal link: main controller, centre-link controller, alarm playback, and the controller
# against simulated terminals on the test process's own loopback block.
orv_test(NAME device_controller_test LABEL device TIMEOUT 240
  SOURCES ControllerTest.cpp CenterLinkTest.cpp LinkTest.cpp EventGroupsTest.cpp
  DEPS device attendance_db terminal_sim_core)
orv_test(NAME device_audio_test LABEL device
  SOURCES AudioTest.cpp
  DEPS platform_audio)
add_dependencies(device_audio_test alarm_sound)
orv_test(NAME device_program_test LABEL device TIMEOUT 180
  SOURCES ProgramTest.cpp
  DEPS store platform_base Qt6::Core)
add_dependencies(device_program_test OrvantisMngPlatform terminal-sim platform-data att-compute picgen language_files
  alarm_sound)
