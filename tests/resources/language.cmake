orv_test(NAME language_keys_test LABEL app
  SOURCES LanguageKeysTest.cpp
  DEPS platform_base platform_text)
add_dependencies(language_keys_test language_files)
