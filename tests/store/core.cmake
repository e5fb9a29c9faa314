orv_test(NAME store_core_test LABEL store
  SOURCES DbTest.cpp SchemaTest.cpp TablesTest.cpp LogTest.cpp RedundanceDateTest.cpp
  DEPS store)
