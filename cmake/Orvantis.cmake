# Shared build settings of the platform's own targets.

# Warnings on for our own code only (system and third-party headers are SYSTEM). Warnings become
# errors only with ORV_WERROR, which the project's scripts and CI turn on: anyone who configures the
# project by hand, with another compiler or build type, still gets a build.
option(ORV_WERROR "Treat compiler warnings in the project's own code as errors" OFF)
function(orv_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(ORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # The sanitizers' instrumentation makes GCC's flow analysis report values that are set as used
  # uninitialized (in std::function and std::regex, for one); the normal builds keep the warning.
  if(ORV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  # GCC 12 at -O3 (the Release type) reports -Wrestrict inside libstdc++'s std::string wherever a
  # short literal is put before a string ("[" + s) or assigned to one: a known false positive of
  # that compiler (GCC bug 105329, gone in GCC 13), seen at a dozen places here. It is switched off
  # for exactly that compiler and build type; every other build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
endfunction()

# orv_library(NAME <target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose headers are included from the project root ("store/Db.h"). Every library
# exports the root, so a link rule cannot catch a header-only include of a folder above: the layering
# test (tests/app/LayeringTest.cpp) checks the include directions instead.
function(orv_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  orv_defaults(${A_NAME})
endfunction()

# orv_test(NAME <test> LABEL <label> SOURCES ... [DEPS ...] [ENV ...] [TIMEOUT s])
# Sources are relative to the calling tests/<subsystem>/*.cmake file.
# One GoogleTest executable, registered with CTest as one test carrying the subsystem label.
# Tests run with the offscreen Qt platform and with their own temporary program folder; the
# terminal library's discovery probes only loopback in every test.
function(orv_test)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_TEST_BIN_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  orv_defaults(${A_NAME})
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${A_NAME} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANTIS_OPTIONS=discovery_targets=127.0.0.1;ORV_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORV_BIN_DIR=${ORV_BIN_DIR};ORV_SHOTS_DIR=${CMAKE_BINARY_DIR}/shots;${A_ENV}")
endfunction()

# orv_bench(NAME <bench> SOURCES ... [DEPS ...])
# A benchmark program in build/bench-bin; it prints its figures as ratios against a baseline it
# measures in the same run. Not a test: run it by hand.
function(orv_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} Threads::Threads)
  orv_defaults(${A_NAME})
endfunction()
