# The test network helper that every test starting terminals, the platform or its controller uses.
orv_test(NAME testnet_test LABEL platform
  SOURCES TestNetTest.cpp)
