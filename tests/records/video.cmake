# Live video and recording playback: the pages and their controllers against the simulator's video
# services on this process's loopback block, the segment and speed rules, and the screenshots.
orv_test(NAME records_video_live_test LABEL records
  SOURCES VideoLiveTest.cpp
  DEPS records app terminal_sim_core Qt6::Test)
add_dependencies(records_video_live_test language_files)
orv_test(NAME records_video_playback_test LABEL records
  SOURCES VideoSegmentsTest.cpp VideoPlaybackTest.cpp
  DEPS records terminal_sim_core Qt6::Test)
add_dependencies(records_video_playback_test language_files)
