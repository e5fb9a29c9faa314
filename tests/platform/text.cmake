# Text encodings and language texts (platform_text: no Qt, no SQLite).
orv_test(NAME platform_text_test LABEL platform
  SOURCES TextTest.cpp LanguageTest.cpp
  DEPS platform_text)
