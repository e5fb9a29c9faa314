orv_bench(NAME bench_excel
  SOURCES ExcelBench.cpp
  DEPS platform_excel)
