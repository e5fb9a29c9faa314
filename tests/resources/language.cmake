orv_test(NAME language_keys_test LABEL app
  SOURCES LanguageKeysTest.cpp
  DEPS platform_base)
add_dependencies(language_keys_test language_files)
