"""Reads workbooks with one Python peer, for the corpus test:

    /usr/bin/python3 peer_worker.py openpyxl|xlrd

Each line of standard input is a workbook's path; for each, one JSON line goes to standard
output, after "@answer ": {"sheets": [{"name": N, "cells": [[ROW, COL, KIND, VALUE], ...]}, ...]} with rows and
columns from 0, or {"error": TEXT} when the peer can not read it. KIND is "n" (a number, VALUE a
float), "s" (a text), "b" (a truth value), "e" (an error, VALUE its text or code) or "d" (a date
or time as openpyxl gives it, VALUE its ISO text). Empty cells and empty texts are left out.
openpyxl reads the cached results of formulas (data_only), so a formula cell holds its value."""
import datetime
import json
import os
import sys
import warnings

CELL_LIMIT = 5_000_000  # cells of one workbook; the answer for more would not fit the test


def openpyxl_sheets(path):
    import openpyxl

    book = openpyxl.load_workbook(path, data_only=True)
    sheets = []
    for sheet in book.worksheets:
        cells = []
        # The cells the file holds, not the rectangle its dimension claims.
        for (row, col), cell in sheet._cells.items():
            value = cell.value
            if value is None or value == "":
                continue
            if isinstance(value, bool):
                cells.append([row - 1, col - 1, "b", value])
            elif isinstance(value, (int, float)):
                cells.append([row - 1, col - 1, "n", float(value)])
            elif isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                cells.append([row - 1, col - 1, "d", value.isoformat()])
            elif isinstance(value, datetime.timedelta):
                cells.append([row - 1, col - 1, "d", str(value)])
            elif cell.data_type == "e":
                cells.append([row - 1, col - 1, "e", str(value)])
            else:
                cells.append([row - 1, col - 1, "s", str(value)])
        sheets.append({"name": sheet.title, "cells": cells})
    book.close()
    return sheets


def xlrd_sheets(path):
    import xlrd

    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, on_demand=False, logfile=quiet)
    kinds = {xlrd.XL_CELL_NUMBER: "n", xlrd.XL_CELL_DATE: "n", xlrd.XL_CELL_TEXT: "s",
             xlrd.XL_CELL_BOOLEAN: "b", xlrd.XL_CELL_ERROR: "e"}
    sheets = []
    for sheet in book.sheets():
        cells = []
        for row in range(sheet.nrows):
            for col, (ctype, value) in enumerate(zip(sheet.row_types(row), sheet.row_values(row))):
                kind = kinds.get(ctype)
                if kind is None or value == "":
                    continue
                if kind == "n":
                    value = float(value)
                elif kind == "b":
                    value = bool(value)
                elif kind == "e":
                    value = xlrd.error_text_from_code.get(value, str(value))
                cells.append([row, col, kind, value])
        sheets.append({"name": sheet.name, "cells": cells})
    book.release_resources()
    return sheets


def checked(sheets):
    count = sum(len(sheet["cells"]) for sheet in sheets)
    if count > CELL_LIMIT:
        raise MemoryError(f"{count} cells, more than the corpus test compares ({CELL_LIMIT})")
    return sheets


def main():
    read = {"openpyxl": openpyxl_sheets, "xlrd": xlrd_sheets}[sys.argv[1]]
    warnings.simplefilter("ignore")
    for line in sys.stdin:
        path = line.rstrip("\n")
        try:
            answer = {"sheets": checked(read(path))}
        except Exception as error:  # the peer's verdict, whatever it raises
            answer = {"error": f"{type(error).__name__}: {error}"[:300]}
        sys.stdout.write("@answer " + json.dumps(answer, ensure_ascii=True) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
