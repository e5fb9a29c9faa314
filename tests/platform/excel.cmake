# The workbook layer (label platform): the writer read back through FreeXL and through python3-xlrd,
# the reader's text rules over a workbook another program wrote, and the files both refuse. The
# round-trip test leaves build/samples/excel-sample.xls for a person to open. The same tests run a
# second time with the layer built with AddressSanitizer and UndefinedBehaviorSanitizer, since the
# reader walks bytes from files it does not trust.
set(orv_excel_test_sources ExcelWriterTest.cpp ExcelReaderTest.cpp)
orv_test(NAME platform_excel_test LABEL platform TIMEOUT 120
  SOURCES ${orv_excel_test_sources}
  DEPS platform_excel PkgConfig::FREEXL
  ENV "ORV_SAMPLES_DIR=${CMAKE_BINARY_DIR}/samples")

# A sanitizer build (ORV_SANITIZE) runs the tests above so already: no second copy there.
if(ORV_SANITIZE)
  return()
endif()
set(orv_excel_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
file(GLOB orv_excel_lib_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/excel/*.cpp)
add_library(platform_excel_asan STATIC ${orv_excel_lib_sources})
target_include_directories(platform_excel_asan PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(platform_excel_asan PRIVATE ${orv_excel_sanitize})
target_link_libraries(platform_excel_asan PRIVATE platform_base PkgConfig::FREEXL)
orv_defaults(platform_excel_asan)
orv_test(NAME platform_excel_asan_test LABEL platform TIMEOUT 180
  SOURCES ${orv_excel_test_sources}
  DEPS platform_excel_asan PkgConfig::FREEXL
  ENV "ORV_SAMPLES_DIR=${ORV_TEST_BIN_DIR}/asan-samples" "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0" "UBSAN_OPTIONS=print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
target_compile_options(platform_excel_asan_test PRIVATE ${orv_excel_sanitize})
target_link_options(platform_excel_asan_test PRIVATE -fsanitize=address,undefined)
