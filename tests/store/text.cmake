orv_test(NAME store_text_test LABEL store
  SOURCES TextTest.cpp LanguageTest.cpp
  DEPS store)
