# Terminal library and simulator tests (label device): the codec against hand-written bytes, the
# library against the simulator over loopback, a malformed-frame table, peers that are not
# well-behaved terminals, and a table of hostile traffic with the memory and threads it may cost.
# The same tests run a second time built with AddressSanitizer and UndefinedBehaviorSanitizer,
# library and simulator included. Each test process takes its own loopback block and ports
# (tests/common/TestNet.h).
set(orv_orvantis_test_sources Harness.cpp CodecTest.cpp LinkTest.cpp SimulatorTest.cpp LinkEndsTest.cpp BusyTerminalTest.cpp MalformedTest.cpp PeerTest.cpp PeerProofTest.cpp FuzzTest.cpp PersonFileTest.cpp
  FramesTest.cpp OptionsTest.cpp)
orv_test(NAME orvantis_test LABEL device TIMEOUT 240
  SOURCES ${orv_orvantis_test_sources}
  DEPS platform_orvantis terminal_sim_core)

# A sanitizer build (ORV_SANITIZE) runs the tests above so already: no second copy there.
if(ORV_SANITIZE)
  return()
endif()
set(orv_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
file(GLOB orv_orvantis_lib_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/orvantis/*.cpp)
add_library(platform_orvantis_asan STATIC ${orv_orvantis_lib_sources})
file(GLOB orv_terminal_sim_asan_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/terminal-sim/*.cpp)
list(REMOVE_ITEM orv_terminal_sim_asan_sources ${CMAKE_SOURCE_DIR}/tools/terminal-sim/main.cpp)
# The simulator's live stream server speaks the live-video library's protocol.
list(APPEND orv_terminal_sim_asan_sources ${CMAKE_SOURCE_DIR}/platform/video/LiveProtocol.cpp)
add_library(terminal_sim_core_asan STATIC ${orv_terminal_sim_asan_sources})
target_link_libraries(terminal_sim_core_asan PUBLIC platform_orvantis_asan PRIVATE orv_opencv platform_text)
foreach(t platform_orvantis_asan terminal_sim_core_asan)
  target_include_directories(${t} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${t} PRIVATE ${orv_sanitize})
  target_link_libraries(${t} PUBLIC Threads::Threads platform_crypto)
  orv_defaults(${t})
endforeach()
orv_test(NAME orvantis_asan_test LABEL device TIMEOUT 300
  SOURCES ${orv_orvantis_test_sources}
  DEPS terminal_sim_core_asan platform_orvantis_asan
  ENV "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0" "UBSAN_OPTIONS=print_stacktrace=1")
target_compile_options(orvantis_asan_test PRIVATE ${orv_sanitize})
target_link_options(orvantis_asan_test PRIVATE -fsanitize=address,undefined)
