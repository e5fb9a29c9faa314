orv_test(NAME store_core_test LABEL store
  SOURCES DbTest.cpp SchemaTest.cpp
  DEPS store)
