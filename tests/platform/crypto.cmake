orv_test(NAME platform_crypto_test LABEL platform
  SOURCES CryptoTest.cpp
  DEPS platform_crypto)
