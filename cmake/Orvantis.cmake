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
  # uninitialized (in std::function and std::regex, for one) and formatted numbers of a known range as
  # wider than they can be; the normal builds keep both warnings.
  if(ORV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-format-truncation)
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

# orv_build_tool(<target>): a program the build runs to make its own files (pictures, language files,
# the alarm sound). It is built without the build's sanitizers (ORV_SANITIZE): the libraries it stands
# on (Qt's thread pool, for one) are not instrumented, and a report would stop the build. It links
# only what is built without them too.
function(orv_build_tool target)
  if(NOT ORV_SANITIZE)
    return()
  endif()
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(REMOVE_ITEM options ${ORV_SANITIZE_COMPILE_OPTIONS} ${ORV_SANITIZE_LINK_OPTIONS})
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()

# Tests and benchmarks are built to be run, not stepped through: in every build type but Debug their own
# code has no debug information (tests are also optimised less) and their executables carry none of the
# libraries' (the program and its libraries keep theirs). Sanitizer builds keep line tables everywhere,
# so that a report names file and line (orv_tune_sanitizers), and strip nothing.
set(ORV_LEAN "$<NOT:$<CONFIG:Debug>>")
function(orv_lean_link target)
  if(NOT ORV_SANITIZE)
    target_link_options(${target} PRIVATE "$<${ORV_LEAN}:LINKER:--strip-debug>")
  endif()
endfunction()

# ThreadSanitizer wants its fixed memory layout: its tests run with address-space randomisation off.
# orv_test puts the launcher before its command; a test declared with add_test runs its program as
# COMMAND ${ORV_TEST_LAUNCHER} $<TARGET_FILE:program> ... (tests/app/SanitizerBuildTest.cpp checks both).
set(ORV_TEST_LAUNCHER "")
if(ORV_SANITIZE MATCHES "thread")
  set(ORV_TEST_LAUNCHER setarch ${CMAKE_SYSTEM_PROCESSOR} -R)
endif()

# orv_test(NAME <test> LABEL <label> SOURCES ... [DEPS ...] [ENV ...] [TIMEOUT s])
# Sources are relative to the calling tests/<subsystem>/*.cmake file. TIMEOUT (default 300) is what the
# test may take when it runs among the others on an unloaded machine; CTest gives it ORV_TEST_TIMEOUT_SCALE
# times that (default 4), as the suite also runs at a load of 30 and more, where a test takes several
# times as long. It only ends a test that hangs.
# One CTest test carrying the subsystem label, run in a process of its own. Tests run with the offscreen
# Qt platform and with their own temporary program folder; the terminal library's discovery probes only
# loopback in every test.
# The sources compile into an object library named <test>, so the calling file adds dependencies,
# definitions and options to it as to any target. At the end of configuration the tests of one label
# link into one executable, tests-bin/<label>_tests, and each CTest test runs it with only the tests of
# its own sources (tests/common/TestMain.cpp). A test whose sources hold their own main, define a test
# suite of the same name as an earlier test of its label, or that has link options or sanitizers of its
# own, links into an executable of its own, tests-bin/<test>.
set(ORV_TEST_TIMEOUT_SCALE 4 CACHE STRING "How many times its TIMEOUT a test may take (a loaded machine)")
function(orv_test)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(${A_NAME} OBJECT ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest Threads::Threads)
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  orv_defaults(${A_NAME})
  target_compile_options(${A_NAME} PRIVATE "$<${ORV_LEAN}:-O1;-g0>")
  set(relative "")
  foreach(source ${A_SOURCES})
    file(RELATIVE_PATH r ${CMAKE_SOURCE_DIR} ${source})
    list(APPEND relative ${r})
  endforeach()
  list(JOIN relative ":" sources)
  set_target_properties(${A_NAME} PROPERTIES ORV_TEST_LABEL ${A_LABEL} ORV_TEST_SOURCES "${A_SOURCES}")
  set_property(GLOBAL APPEND PROPERTY ORV_TESTS ${A_NAME})
  add_test(NAME ${A_NAME} COMMAND ${ORV_TEST_LAUNCHER} $<TARGET_FILE:$<TARGET_PROPERTY:${A_NAME},ORV_TEST_RUNNER>>)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  math(EXPR A_TIMEOUT "${A_TIMEOUT} * ${ORV_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${A_NAME} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANTIS_OPTIONS=discovery_targets=127.0.0.1;ORV_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORV_BIN_DIR=${ORV_BIN_DIR};ORV_SHOTS_DIR=${CMAKE_BINARY_DIR}/shots;ORV_TEST_SOURCES=${sources};${A_ENV}")
endfunction()

# The test executables, once every orv_test has been declared (and its file has added what it adds).
function(orv_link_tests)
  get_property(tests GLOBAL PROPERTY ORV_TESTS)
  # What every target has (a sanitized build's options) does not set a test apart.
  get_property(everyones_link_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY LINK_OPTIONS)
  get_property(everyones_compile_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  add_library(orv_test_main OBJECT ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_link_libraries(orv_test_main PRIVATE GTest::gtest)
  target_include_directories(orv_test_main PRIVATE ${CMAKE_SOURCE_DIR})
  orv_defaults(orv_test_main)
  set(labels "")
  foreach(test ${tests})
    get_target_property(label ${test} ORV_TEST_LABEL)
    get_target_property(sources ${test} ORV_TEST_SOURCES)
    get_target_property(options ${test} COMPILE_OPTIONS)
    get_target_property(link_options ${test} LINK_OPTIONS)
    if(link_options AND everyones_link_options)
      list(REMOVE_ITEM link_options ${everyones_link_options})
    endif()
    if(options AND everyones_compile_options)
      list(REMOVE_ITEM options ${everyones_compile_options})
    endif()
    # Its own main, and the test suites it defines: two tests of one executable must not share a
    # suite name (gtest takes them for one suite, whose tests must have one fixture).
    set(own_main FALSE)
    set(suites "")
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^int main\\(|^[ \t]*(TYPED_)?TEST(_F|_P)?\\([ \t]*[A-Za-z_]")
      foreach(line ${lines})
        if(line MATCHES "^int main")
          set(own_main TRUE)
        elseif(line MATCHES "TEST(_F|_P)?\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)")
          list(APPEND suites ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    set(shared_suite FALSE)
    foreach(suite ${suites})
      if(suite IN_LIST suites_${label})
        set(shared_suite TRUE)
      endif()
    endforeach()
    if(own_main OR shared_suite OR link_options OR "${options}" MATCHES "-fsanitize")
      add_executable(${test}-bin)
      set_target_properties(${test}-bin PROPERTIES OUTPUT_NAME ${test} RUNTIME_OUTPUT_DIRECTORY ${ORV_TEST_BIN_DIR})
      target_link_libraries(${test}-bin PRIVATE ${test} GTest::gtest Threads::Threads)
      if(NOT own_main)
        target_link_libraries(${test}-bin PRIVATE GTest::gtest_main)
      endif()
      if(link_options)
        target_link_options(${test}-bin PRIVATE ${link_options})
      else()
        orv_lean_link(${test}-bin)
      endif()
      set_target_properties(${test} PROPERTIES ORV_TEST_RUNNER ${test}-bin)
    else()
      list(APPEND labels ${label})
      list(APPEND members_${label} ${test})
      list(APPEND suites_${label} ${suites})
      set_target_properties(${test} PROPERTIES ORV_TEST_RUNNER orv_${label}_tests)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    add_executable(orv_${label}_tests)
    set_target_properties(orv_${label}_tests PROPERTIES OUTPUT_NAME ${label}_tests RUNTIME_OUTPUT_DIRECTORY ${ORV_TEST_BIN_DIR})
    target_link_libraries(orv_${label}_tests PRIVATE orv_test_main ${members_${label}} GTest::gtest Threads::Threads)
    orv_lean_link(orv_${label}_tests)
  endforeach()
endfunction()

# Sanitizer builds (the tests' second builds of a library with AddressSanitizer, ThreadSanitizer ...,
# and every target of a build with ORV_SANITIZE, the build tools built without them included) compile
# at -O1 with line tables: what their reports need, at half the compile time of -O2 -g. Debug builds
# keep their own flags. Run at the end of configuration, over the targets of every folder.
function(orv_tune_sanitizers)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(options ${t} COMPILE_OPTIONS)
      if(ORV_SANITIZE OR "${options}" MATCHES "-fsanitize")
        target_compile_options(${t} PRIVATE "$<${ORV_LEAN}:-O1;-g1>")
      endif()
    endforeach()
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orv_link_tests)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orv_tune_sanitizers)

# orv_bench(NAME <bench> SOURCES ... [DEPS ...])
# A benchmark program in build/bench-bin; it prints its figures as ratios against a baseline it
# measures in the same run. Not a test: run it by hand. Optimised as the program is, without debug
# information outside Debug builds.
function(orv_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} Threads::Threads)
  orv_defaults(${A_NAME})
  target_compile_options(${A_NAME} PRIVATE "$<${ORV_LEAN}:-g0>")
  orv_lean_link(${A_NAME})
endfunction()
