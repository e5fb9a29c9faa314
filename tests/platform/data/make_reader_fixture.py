#!/usr/bin/python3
# Makes reader-fixture.xls, a workbook written by another program (python3-xlwt), for the reader's
# tests. Run once by hand when the fixture needs changing; the tests only read the committed file.
import datetime
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
first = book.add_sheet("Persons")
first.write(0, 0, "not the sheet the import reads")

sheet = book.add_sheet("SHEET1")
date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
stamp = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
clock = xlwt.easyxf(num_format_str="hh:mm:ss")
plain = xlwt.easyxf("font: bold on")
header = ["List type", "Name  ", "Birthday", "Card", "Temperature", "Big", "Created", "Clock", "Formula", "Fraction"]
for c, text in enumerate(header):
    sheet.write(0, c, text)
row1 = ["White list", "张三", (datetime.date(1990, 5, 13), date), 42, 36.5, 4294967295,
        (datetime.datetime(2024, 5, 1, 8, 0, 0), stamp), (datetime.time(8, 30, 0), clock),
        xlwt.Formula("1+2"), 0.1 + 0.2]
row3 = ["Black list", "O'Brien", "", -3, 1e20, 9007199254740993.0, "", "", "", 2.5]
for c, value in enumerate(row1):
    if isinstance(value, tuple):
        sheet.write(1, c, value[0], value[1])
    else:
        sheet.write(1, c, value)
for c in range(len(header)):  # a row of formatted but empty cells
    sheet.write(2, c, None, plain)
for c, value in enumerate(row3):
    if value != "":
        sheet.write(3, c, value)
book.save(sys.argv[1] if len(sys.argv) > 1 else "reader-fixture.xls")
