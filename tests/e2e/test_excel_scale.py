"""An Excel export of 2,200,000 rows, run as a user runs it (`brannoch session=...` against the
test database, scripts/services/postgres.sh): three sheets at the sheet's row limit, every row
read back by openpyxl (read_only) and compared with the values the table was made of. Full
sheets leave memory as the export moves on, so the peak resident size (/usr/bin/time -f %M) of
the 2,200,000-row export is at most 1.2 times that of 1,100,000 rows. A table of long distinct
texts passes the bound of shared strings kept in memory: the texts past it wait in a temporary
file, so twice the rows peak at most 1.2 times as high there too. A row appended to an .xls
workbook of twice the rows peaks at most 1.2 times as high as well: the sheets read leave memory
as they are read. Without the database the tests skip, and fail under CI=true."""
import datetime
import hashlib
import os
import shutil
import subprocess
import unittest

import openpyxl
import xlrd

from e2e_support import BRANNOCH, DSN, LOGON, ProgramRunCase
from test_excel_export import psql

SCHEMA = f"SCALE_{os.getpid()}"
ROWS = 2200000
SHEET_ROWS = 1048576  # the header and 1,048,575 rows
NAMES = ["ID", "DEPT", "AMT", "HIRED", "NOTE"]
# Rows of about 1 KB of distinct text each: half of them are past 64 MB of shared strings.
TEXT_ROWS = 200000
TEXT_SHEET_ROWS = 25000
# An .xls export: seven sheets of the header and 65,535 rows, half of them for the other run.
XLS_ROWS = 400000
XLS_SHEET_ROWS = 65536


def setUpModule():
    if not DSN:
        return
    # Values of a staff table: integers, decimals, dates as text, texts that repeat, NULLs.
    psql(f'''DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";
        CREATE TABLE "{SCHEMA}"."BIG" AS SELECT n AS "ID",
          ('Dept ' || (n % 40))::varchar(20) AS "DEPT",
          ((n % 100000) * 0.25)::decimal(12,2) AS "AMT",
          to_char(DATE '2000-01-01' + n % 9000, 'YYYY-MM-DD')::varchar(10) AS "HIRED",
          CASE WHEN n % 5 = 0 THEN NULL ELSE 'note ' || (n % 500) END AS "NOTE"
          FROM generate_series(1, {ROWS}) n;
        CREATE TABLE "{SCHEMA}"."HALF" AS SELECT * FROM "{SCHEMA}"."BIG" WHERE "ID" <= {ROWS // 2};
        CREATE TABLE "{SCHEMA}"."XLS" AS SELECT * FROM "{SCHEMA}"."BIG" WHERE "ID" <= {XLS_ROWS};
        CREATE TABLE "{SCHEMA}"."XLS_HALF" AS
          SELECT * FROM "{SCHEMA}"."BIG" WHERE "ID" <= {XLS_ROWS // 2};
        CREATE TABLE "{SCHEMA}"."ONE" AS SELECT * FROM "{SCHEMA}"."BIG" WHERE "ID" = {ROWS};
        CREATE TABLE "{SCHEMA}"."TEXTS" AS SELECT n AS "ID",
          ('Dept ' || (n % 40))::varchar(20) AS "DEPT",
          (CASE WHEN n % 1000 = 7 THEN '_x0041_ éĀ ' ELSE '' END
           || repeat(md5(n::text), 30))::varchar(1100) AS "TEXT"
          FROM generate_series(1, {TEXT_ROWS}) n;
        CREATE TABLE "{SCHEMA}"."TEXTS_HALF" AS
          SELECT * FROM "{SCHEMA}"."TEXTS" WHERE "ID" <= {TEXT_ROWS // 2};
        ''')


def tearDownModule():
    if DSN:
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


# DATE '2000-01-01' + offset as the server writes it.
DATES = [(datetime.date(2000, 1, 1) + datetime.timedelta(days=day)).isoformat()
         for day in range(9000)]


def expected_row(n):
    return (n, f"Dept {n % 40}", (n % 100000) * 0.25, DATES[n % 9000],
            None if n % 5 == 0 else f"note {n % 500}")


class ExcelScale(ProgramRunCase):
    def export(self, table, dest, record_limit=0, append=False):
        """Runs the export of the table (into a new workbook, or appended to the one there);
        its peak resident size in KiB."""
        session = self.write_session(f"{table}.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
            "Encoding=UTF-8", "SheetName=Data", f"RecordLimit={record_limit}",
            *(["SaveType=Append", "ReplaceExistFile=0"] if append else ["ReplaceExistFile=1"]),
            "ErrorsToAllow=0"])
        peak = os.path.join(self.dir, f"{table}.peak")
        env = dict(self.env)
        # Freed memory waits in the address sanitizer's quarantine (256 MB by default) before
        # it is used again: a small one, so that the peak shows what the program keeps.
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=8"]))
        result = subprocess.run(
            ["/usr/bin/time", "-f", "%M", "-o", peak, BRANNOCH, f"session={session}", *LOGON,
             f"logfile={self.log}"], capture_output=True, env=env, timeout=3600)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())
        os.remove(self.log)
        with open(peak, encoding="ascii") as f:
            return int(f.read().split()[-1])

    def test_three_full_sheets_in_the_memory_of_one(self):
        half_peak = self.export("HALF", os.path.join(self.dir, "half.xlsx"))
        dest = os.path.join(self.dir, "big.xlsx")
        peak = self.export("BIG", dest)

        book = openpyxl.load_workbook(dest, read_only=True)
        self.assertEqual(sorted(book.sheetnames), ["Data", "Data_2", "Data_3"])
        n = 0
        for name in ["Data", "Data_2", "Data_3"]:
            rows = book[name].iter_rows(values_only=True)
            self.assertEqual(list(next(rows)), NAMES)
            count = 0
            for row in rows:
                n += 1
                count += 1
                if tuple(row) != expected_row(n):
                    self.fail(f"sheet {name}, row {count + 1}: {row} != {expected_row(n)}")
            self.assertEqual(count, min(SHEET_ROWS - 1, ROWS - (n - count)), name)
        book.close()
        self.assertEqual(n, ROWS)
        self.assertLessEqual(peak, 1.2 * half_peak, f"{peak} KiB against {half_peak} KiB")

    def test_distinct_texts_past_the_bound_wait_on_disk(self):
        half_peak = self.export("TEXTS_HALF", os.path.join(self.dir, "texts_half.xlsx"),
                                TEXT_SHEET_ROWS)
        dest = os.path.join(self.dir, "texts.xlsx")
        peak = self.export("TEXTS", dest, TEXT_SHEET_ROWS)

        book = openpyxl.load_workbook(dest, read_only=True)
        # The header counts as a row of a sheet.
        sheets = -(-TEXT_ROWS // (TEXT_SHEET_ROWS - 1))
        names = ["Data"] + [f"Data_{k}" for k in range(2, sheets + 1)]
        self.assertEqual(sorted(book.sheetnames), sorted(names))
        n = 0
        for name in names:
            rows = book[name].iter_rows(values_only=True)
            self.assertEqual(list(next(rows)), ["ID", "DEPT", "TEXT"])
            for row in rows:
                n += 1
                text = ("_x0041_ \u00e9\u0100 " if n % 1000 == 7 else "") + \
                    hashlib.md5(str(n).encode()).hexdigest() * 30
                if tuple(row) != (n, f"Dept {n % 40}", text):
                    self.fail(f"sheet {name}: {row[:2]} ... != {n}")
        book.close()
        self.assertEqual(n, TEXT_ROWS)
        self.assertLessEqual(peak, 1.2 * half_peak, f"{peak} KiB against {half_peak} KiB")

    def test_xls_sheets_leave_memory_as_they_fill(self):
        """An .xls export of 400,000 rows: full sheets go out of memory as the rows go on, and
        the workbook stream waits on disk until it goes into the file, so twice the rows peak
        at most 1.2 times as high. Every row is read back by xlrd."""
        half_peak = self.export("XLS_HALF", os.path.join(self.dir, "half.xls"))
        dest = os.path.join(self.dir, "big.xls")
        peak = self.export("XLS", dest)

        book = xlrd.open_workbook(dest, on_demand=True, logfile=open(os.devnull, "w"))
        sheets = -(-XLS_ROWS // (XLS_SHEET_ROWS - 1))
        names = ["Data"] + [f"Data_{k}" for k in range(2, sheets + 1)]
        self.assertEqual(sorted(book.sheet_names()), sorted(names))
        n = 0
        for name in names:
            sheet = book.sheet_by_name(name)
            self.assertEqual(sheet.row_values(0), NAMES)
            for index in range(1, sheet.nrows):
                n += 1
                ident, dept, amount, hired, note = expected_row(n)
                row = sheet.row_values(index)
                if row != [float(ident), dept, amount, hired, note or ""]:
                    self.fail(f"sheet {name}, row {index + 1}: {row} != {expected_row(n)}")
            self.assertEqual(sheet.nrows, min(XLS_SHEET_ROWS, XLS_ROWS - (n - sheet.nrows + 1) + 1))
            book.unload_sheet(name)
        self.assertEqual(n, XLS_ROWS)
        self.assertLessEqual(peak, 1.2 * half_peak, f"{peak} KiB against {half_peak} KiB")

    def test_xls_appends_hold_one_sheet_in_memory(self):
        """One row appended to .xls workbooks of 200,000 and 400,000 rows (four and seven
        sheets): the larger append peaks at most 1.2 times as high, every cell read by xlrd
        keeps its value, and the row goes after the last row of the last numbered sheet."""
        peaks = {}
        for table, rows in (("XLS_HALF", XLS_ROWS // 2), ("XLS", XLS_ROWS)):
            dest = os.path.join(self.dir, f"append_{table}.xls")
            self.export(table, dest)
            before = os.path.join(self.dir, f"before_{table}.xls")
            shutil.copyfile(dest, before)
            peaks[table] = self.export("ONE", dest, append=True)
            old, new = (xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w"))
                        for path in (before, dest))
            names = old.sheet_names()
            self.assertEqual(new.sheet_names(), names)
            last = f"Data_{-(-rows // (XLS_SHEET_ROWS - 1))}"
            for name in names:
                old_sheet, new_sheet = old.sheet_by_name(name), new.sheet_by_name(name)
                self.assertEqual(new_sheet.nrows, old_sheet.nrows + (name == last), name)
                for index in range(old_sheet.nrows):
                    if new_sheet.row_values(index) != old_sheet.row_values(index):
                        self.fail(f"{table} sheet {name}, row {index + 1}: "
                                  f"{new_sheet.row_values(index)} != {old_sheet.row_values(index)}")
                if name == last:
                    ident, dept, amount, hired, note = expected_row(ROWS)
                    self.assertEqual(new_sheet.row_values(new_sheet.nrows - 1),
                                     [float(ident), dept, amount, hired, note or ""])
                old.unload_sheet(name)
                new.unload_sheet(name)
        self.assertLessEqual(peaks["XLS"], 1.2 * peaks["XLS_HALF"], peaks)


if __name__ == "__main__":
    unittest.main()
