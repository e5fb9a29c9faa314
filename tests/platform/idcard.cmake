# ID-card reader stand-ins and their loader (label platform). The stand-ins are copied into each
# test's program folder; a second build of the termb stand-in lacks CVR_Authenticate.
set(orv_idcard_noauth_dir ${ORV_TEST_BIN_DIR}/idcard-noauth)
orv_idcard_standin(NAME idcard_termb_noauth OUTPUT termb DIR ${orv_idcard_noauth_dir}
  SOURCES ${CMAKE_SOURCE_DIR}/platform/idcard/sim/Termb.cpp
  DEFINITIONS ORV_TERMB_WITHOUT_AUTHENTICATE)
orv_test(NAME platform_idcard_test LABEL platform
  SOURCES IdCardTest.cpp
  DEPS platform_idcard
  ENV "ORV_IDCARD_NOAUTH_DIR=${orv_idcard_noauth_dir}")
add_dependencies(platform_idcard_test idcard_standins idcard_termb_noauth)
