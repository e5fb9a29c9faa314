# The video stand-ins: the live-video library against the simulator's live stream server over
# loopback (this process's own block and ports), and the player's checks, newest-frame slot and
# port generations.
orv_test(NAME platform_video_test LABEL platform
  SOURCES VideoLiveTest.cpp VideoPlayerTest.cpp VideoLibraryTest.cpp
  DEPS platform_video terminal_sim_core orv_opencv Qt6::Widgets)
