#!/usr/bin/python3
"""Reads .xls workbooks with xlrd and prints one JSON line per file: sheet names, size, the cell
types met, the first and last rows and a SHA-256 over every cell (rows joined by 0x1e, cells by
0x1f, UTF-8), so a test can compare whole tables without dumping them."""
import hashlib
import json
import sys

import xlrd

for path in sys.argv[1:]:
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    rows = [[sheet.cell(r, c).value for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    types = sorted({sheet.cell(r, c).ctype for r in range(sheet.nrows) for c in range(sheet.ncols)})
    digest = hashlib.sha256("\x1e".join("\x1f".join(row) for row in rows).encode("utf-8")).hexdigest()
    print(json.dumps({
        "sheets": book.sheet_names(),
        "nrows": sheet.nrows,
        "ncols": sheet.ncols,
        "types": types,
        "first": rows[0] if rows else [],
        "last": rows[-1] if rows else [],
        "sha256": digest,
    }))
