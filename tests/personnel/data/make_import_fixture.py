#!/usr/bin/python3
# Makes import-fixture.xls, a staff list written by another program (python3-xlwt), for the import's
# tests. Run once by hand when the fixture needs changing; the tests only read the committed file.
import datetime
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
header = ["List type", "Name", "Gender", "Nationality", "Type of certificate", "ID card number", "Birthday",
          "Telephone number", "Native place", "Address", "Department", "Access card number generation method",
          "Access card number", "Customize ID", "Image path"]
for c, text in enumerate(header):
    sheet.write(0, c, text)
rows = [
    ["White list", "Lee", "Male", "Han", "ID card", "110101199207040011", (datetime.date(1992, 7, 4), date),
     "13800000002", "", "", "", 1, 123456, 301, "lee.jpg"],
    ["Black list", "Kim", "Female", "", "", "", "", "", "", "", "", 2.0, xlwt.Formula("1+2"), "302", "kim.jpg"],
]
for r, row in enumerate(rows, start=1):
    for c, value in enumerate(row):
        if isinstance(value, tuple):
            sheet.write(r, c, value[0], value[1])
        elif value != "":
            sheet.write(r, c, value)
book.save(sys.argv[1] if len(sys.argv) > 1 else "import-fixture.xls")
