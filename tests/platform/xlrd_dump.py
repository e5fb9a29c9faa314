#!/usr/bin/python3
# Dumps a workbook as python3-xlrd reads it, for the writer's tests to compare: one line per sheet
# ("sheet NAME ROWSxCOLS") and one per non-empty cell of the chosen rows ("R C TYPE VALUE", type t
# text, n number, d date). Anything xlrd warns about is printed as a "warning" line.
# Usage: xlrd_dump.py FILE [ROWS]   ROWS like "0-3,40000" (default: every row). Exit 3: no xlrd.
import io
import sys

try:
    import xlrd
except ImportError:
    print("python3-xlrd is not installed", file=sys.stderr)
    sys.exit(3)


def chosen_rows(spec, nrows):
    if not spec:
        return range(nrows)
    rows = []
    for part in spec.split(","):
        lo, _, hi = part.partition("-")
        rows.extend(range(int(lo), int(hi or lo) + 1))
    return [r for r in rows if r < nrows]


log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], logfile=log)
out = []
for sheet in book.sheets():
    out.append("sheet %s %dx%d" % (sheet.name, sheet.nrows, sheet.ncols))
    for r in chosen_rows(sys.argv[2] if len(sys.argv) > 2 else "", sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                out.append("%d %d t %s" % (r, c, cell.value))
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                v = cell.value
                out.append("%d %d n %s" % (r, c, int(v) if v == int(v) else repr(v)))
            elif cell.ctype == xlrd.XL_CELL_DATE:
                y, m, d, hh, mm, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
                out.append("%d %d d %04d-%02d-%02d" % (r, c, y, m, d))
            elif cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                out.append("%d %d ? %r" % (r, c, cell.value))
for line in log.getvalue().splitlines():
    if line.strip():
        out.append("warning " + line.strip())
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
