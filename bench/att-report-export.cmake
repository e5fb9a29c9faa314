# The report page's export of its daily list (44,000 rows x 58 columns) to an .xls workbook, against
# writing the same cells as a CSV file in the same run.
orv_bench(NAME bench_att_report_export SOURCES att-report/AttReportExportBench.cpp DEPS attendance)
