# The personnel scheduling controller's jobs with the attendance managers and database built with
# ThreadSanitizer: the controller's own tests and a run of requests that overtake running jobs must
# show no data race (any report fails the test). ThreadSanitizer wants its fixed memory layout, so
# the test runs with address-space randomisation off (setarch -R).
# A sanitizer build (ORV_SANITIZE) leaves it out: ThreadSanitizer cannot join the others.
if(ORV_SANITIZE)
  return()
endif()
file(GLOB orv_att_tsan_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/attendance/db/*.cpp ${CMAKE_SOURCE_DIR}/attendance/mng/*.cpp)
set(orv_att_schema_text ${CMAKE_BINARY_DIR}/attendance/db/AttSchemaText.cpp)
set_source_files_properties(${orv_att_schema_text} PROPERTIES GENERATED TRUE)
add_library(attendance_mng_tsan STATIC ${orv_att_tsan_sources} ${orv_att_schema_text})
add_dependencies(attendance_mng_tsan attendance_db)  # which writes the schema text
target_include_directories(attendance_mng_tsan PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(attendance_mng_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_libraries(attendance_mng_tsan PUBLIC store platform_post platform_base Qt6::Core PkgConfig::SQLITE3 Threads::Threads)
orv_defaults(attendance_mng_tsan)

add_executable(att_scheduling_tsan_test
  ${CMAKE_CURRENT_LIST_DIR}/mng/AttPersonSchedulingTest.cpp ${CMAKE_CURRENT_LIST_DIR}/scheduling/SchedulingJobsRaceTest.cpp)
set_target_properties(att_scheduling_tsan_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_TEST_BIN_DIR})
target_include_directories(att_scheduling_tsan_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(att_scheduling_tsan_test PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(att_scheduling_tsan_test PRIVATE -fsanitize=thread)
target_link_libraries(att_scheduling_tsan_test PRIVATE attendance_mng_tsan GTest::gtest GTest::gtest_main Threads::Threads)
orv_defaults(att_scheduling_tsan_test)
add_test(NAME att_scheduling_tsan_test COMMAND setarch ${CMAKE_SYSTEM_PROCESSOR} -R $<TARGET_FILE:att_scheduling_tsan_test>)
math(EXPR timeout "300 * ${ORV_TEST_TIMEOUT_SCALE}")
set_tests_properties(att_scheduling_tsan_test PROPERTIES LABELS attendance TIMEOUT ${timeout}
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
