# The workbook layer (label platform): the writer read back through FreeXL and through python3-xlrd,
# the reader's text rules over a workbook another program wrote, and the files both refuse. The
# round-trip test leaves build/samples/excel-sample.xls for a person to open.
orv_test(NAME platform_excel_test LABEL platform TIMEOUT 120
  SOURCES ExcelWriterTest.cpp ExcelReaderTest.cpp
  DEPS platform_excel PkgConfig::FREEXL
  ENV "ORV_SAMPLES_DIR=${CMAKE_BINARY_DIR}/samples")
