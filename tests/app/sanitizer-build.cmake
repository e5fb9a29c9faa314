# The sanitizer builds as configured (label app): the compile commands of sanitized objects and the
# test commands of thread-sanitized programs, as this build folder holds them.
orv_test(NAME sanitizer_build_test LABEL app
  SOURCES SanitizerBuildTest.cpp
  DEPS Qt6::Core
  ENV "ORV_BUILD_DIR=${CMAKE_BINARY_DIR}" "ORV_CTEST=${CMAKE_CTEST_COMMAND}" "ORV_SANITIZE=${ORV_SANITIZE}"
      "ORV_BUILD_TYPE=${CMAKE_BUILD_TYPE}")
