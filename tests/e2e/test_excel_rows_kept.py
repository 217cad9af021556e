"""Excel exports that must not mislay a row, run as a user runs them (`brannoch session=...` and
`workspace=...` against the test database, scripts/services/postgres.sh) and read back with
openpyxl: tables whose names meet on one sheet or one file name, a workbook the user may not
write, sheets numbered past 99, sheets that are full, and numbers a double can not hold.
Without the database the tests skip, and fail under CI=true."""
import decimal
import os
import stat
import subprocess
import unittest

import openpyxl

from e2e_support import BRANNOCH, LOGON, ProgramRunCase
from test_excel_export import psql

SCHEMA = f"KEPT_{os.getpid()}"
NORTH = "Orders_of_the_last_quarter_2024_north"  # the same first 31 characters as SOUTH
SOUTH = "Orders_of_the_last_quarter_2024_south"
MAX_ROWS = 1048576


def setUpModule():
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        return
    tables = "".join(
        f'CREATE TABLE "{SCHEMA}"."{name}" ("N" integer); '
        f'INSERT INTO "{SCHEMA}"."{name}" SELECT generate_series(1, {rows}) * {factor};'
        for name, rows, factor in [("Ab", 1, 1), ("AB", 2, 10), ("A/B", 3, 100), ("A:B", 1, 1000),
                                   ("A_B", 2, 10000), (NORTH, 1, 7), (SOUTH, 2, 70),
                                   ("MANY", 120, 1)])
    psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";' + tables + f'''
        CREATE TABLE "{SCHEMA}"."NUM" ("ID" integer, "BIG" bigint, "DEC" decimal(31,10),
                                       "F" double precision);
        INSERT INTO "{SCHEMA}"."NUM" VALUES
          (1, 9223372036854775807, 123456789012345678901.0123456789, 0.1),
          (2, 9007199254740993, 1.5, 1e300),
          (3, 9007199254740992, 0.1, -0.5),
          (4, -9223372036854775808, 1234567890123456.0000000000, NULL),
          (5, 1, 99999999999999999999.9999999999, 5e-324);''')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def column_a(sheet):
    return [row[0] for row in sheet.iter_rows(values_only=True)]


class ExcelRowsKept(ProgramRunCase):
    def run_brannoch(self, word, expect=0):
        result = subprocess.run([BRANNOCH, word, *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=600)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, expect, "\n".join(log) + result.stderr.decode())
        return result.stderr.decode()

    def table_session(self, name, table, dest, lines=(), dest_type="Excel"):
        return self.write_session(name, [
            "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
            f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
            "Encoding=UTF-8", "ErrorsToAllow=0", *lines])

    def warnings(self):
        return [line[len("[warn]\t"):] for line in self.log_lines() if line.startswith("[warn]")]

    def test_tables_of_one_workspace_get_a_sheet_each_and_find_it_again(self):
        """Names that differ in case, in characters a sheet name can not hold or after the 31st
        character: one workbook, sheets named after the tables, Replace and Append."""
        book = os.path.join(self.dir, "book.xlsx")
        items = [("Ab", "Replace"), ("AB", "Replace"), ("A/B", ""), ("A:B", "Replace"),
                 ("A_B", "Replace"), (NORTH, "Replace"), (SOUTH, "Append")]
        sessions = [self.table_session(f"s{i}.uld", table, book,
                                       [f"SheetName={table}", f"SaveType={save}"])
                    for i, (table, save) in enumerate(items)]
        workspace = os.path.join(self.dir, "all.txt")
        with open(workspace, "w", encoding="utf-8") as f:
            f.write("\n".join(sessions) + "\n")

        self.run_brannoch(f"workspace={workspace}")
        cut = NORTH[:31]
        variant = NORTH[:27] + " (2)"
        expected = {
            "Ab": ["N", 1], "AB (2)": ["N", 10, 20], "A_B": ["N", 100, 200, 300],
            "A_B (2)": ["N", 1000], "A_B (3)": ["N", 10000, 20000], cut: ["N", 7],
            variant: ["N", 70, 140],
        }
        book_rows = {sheet.title: column_a(sheet) for sheet in openpyxl.load_workbook(book)}
        self.assertEqual(book_rows, expected)
        self.assertEqual(self.warnings(), [
            "Sheet name AB (2) is used for table AB",
            "Sheet name A_B (2) is used for table A:B",
            "Sheet name A_B (3) is used for table A_B",
            f"Sheet name {variant} is used for table {SOUTH}",
        ])

        # The next run finds the same sheets: those replaced hold their rows once, those appended
        # to twice.
        os.remove(self.log)
        self.run_brannoch(f"workspace={workspace}")
        expected["A_B"] += [100, 200, 300]
        expected[variant] += [70, 140]
        book_rows = {sheet.title: column_a(sheet) for sheet in openpyxl.load_workbook(book)}
        self.assertEqual(book_rows, expected)

    def test_excel_set_gives_tables_of_one_file_name_a_workbook_each(self):
        out = os.path.join(self.dir, "books")
        session = self.write_session("all.ula", [
            "ConvertType=TableSetToSelectFileSet", "SourceType=TableSet", "DestType=ExcelSet",
            f"SourceSchema={SCHEMA}", "SelectedItems=A/B,A_B,Ab,AB", f"DestFolder={out}",
            "FileType=Xlsx (Excel 2007)", "RecordLimit=0", "ErrorsToAllow=0"])
        self.run_brannoch(f"session={session}")
        self.assertEqual(sorted(os.listdir(out)), ["AB.xlsx", "A_B (2).xlsx", "A_B.xlsx", "Ab.xlsx"])
        books = {name: {s.title: column_a(s) for s in openpyxl.load_workbook(os.path.join(out, name))}
                 for name in os.listdir(out)}
        self.assertEqual(books, {
            "A_B.xlsx": {"A_B": ["N", 100, 200, 300]},
            "A_B (2).xlsx": {"A_B": ["N", 10000, 20000]},
            "Ab.xlsx": {"Ab": ["N", 1]},
            "AB.xlsx": {"AB": ["N", 10, 20]},
        })
        log = self.log_lines()
        self.assertIn("Succeeded 4 tables", log)
        self.assertEqual(self.warnings(), ["File name A_B (2).xlsx is used for table A_B"])

        # Every run makes the same workbooks again, each keeping its own ".bak".
        first = {name: self.read_bytes(os.path.join(out, name)) for name in os.listdir(out)}
        self.run_brannoch(f"session={session}")
        self.assertEqual(len(os.listdir(out)), 8)
        for name, data in first.items():
            self.assertEqual(self.read_bytes(os.path.join(out, name + ".bak")), data, name)

    def test_a_destination_the_user_may_not_write_is_refused_untouched(self):
        for dest_type, name, lines in [
                ("Excel", "book.xlsx", ["SheetName=Data", "ReplaceExistFile=1"]),
                ("Excel", "kept.xlsx", ["SheetName=Data", "SaveType=Append"]),
                ("Csv", "rows.csv", ["FileType=Csv", "DestDelimiter=,"])]:
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                if dest_type == "Excel":
                    book = openpyxl.Workbook()
                    book.active.title = "Data"
                    book.active["A1"] = "earlier"
                    book.save(dest)
                else:
                    with open(dest, "wb") as f:
                        f.write(b"earlier\r\n")
                os.chmod(dest, 0o444)
                before = self.read_bytes(dest)
                session = self.table_session(name + ".uld", "Ab", dest, lines, dest_type)
                stderr = self.run_brannoch(f"session={session}", expect=1)
                self.assertIn(f"Can not write {dest}: permission denied", stderr)
                self.assertEqual(len(stderr.splitlines()), 1, stderr)
                self.assertEqual(self.read_bytes(dest), before)
                self.assertEqual(stat.S_IMODE(os.stat(dest).st_mode), 0o444)
                self.assertFalse(os.path.exists(dest + ".bak"))
        # Neither a temporary nor a lock file is left beside them.
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith((".book", ".kept", ".rows"))],
                         [])

    def test_sheets_numbered_past_99_are_found_again_by_the_next_run(self):
        book = os.path.join(self.dir, "many.xlsx")
        base = "Orders_of_the_last_quarter_2"  # 28 characters
        session = self.table_session("many.uld", "MANY", book,
                                     [f"SheetName={base}", "SaveType=Replace", "RecordLimit=2"])
        for run in range(2):
            self.run_brannoch(f"session={session}")
            sheets = {s.title: column_a(s) for s in openpyxl.load_workbook(book)}
            self.assertEqual(len(sheets), 120, run)
            self.assertTrue(all(len(title) <= 31 for title in sheets))
            self.assertEqual(sheets[base], ["N", 1])
            self.assertEqual(sheets[base + "_99"], ["N", 99])
            self.assertEqual(sheets[base[:27] + "_100"], ["N", 100])
            self.assertEqual(sheets[base[:27] + "_120"], ["N", 120])
            self.assertEqual(sorted(rows[1] for rows in sheets.values()), list(range(1, 121)))

    def test_rows_past_a_full_sheet_go_on_in_the_next_sheet(self):
        book = os.path.join(self.dir, "full.xlsx")
        made = openpyxl.Workbook()
        made.active.title = "Data"
        made.active["A1"] = "N"
        made.active.cell(row=MAX_ROWS - 1, column=1, value="one row left")
        made.save(book)
        # A RecordLimit past what a sheet holds counts as the sheet's rows.
        session = self.table_session("full.uld", "A/B", book,
                                     ["SheetName=Data", "SaveType=Append", "RecordLimit=2000000"])
        self.run_brannoch(f"session={session}")
        result = openpyxl.load_workbook(book, read_only=True)
        self.assertEqual(result.sheetnames, ["Data_2", "Data"])
        data = result["Data"]
        self.assertEqual([c.value for c in next(data.iter_rows(min_row=MAX_ROWS - 1))],
                         ["one row left"])
        self.assertEqual([c.value for c in next(data.iter_rows(min_row=MAX_ROWS))], [100])
        self.assertEqual(column_a(result["Data_2"]), ["N", 200, 300])
        self.assertIn("Total Convert Records: 3", self.log_lines())
        documents = os.path.join(self.dir, "Documents")
        self.assertFalse(os.path.exists(documents) and os.listdir(documents))

        # The next append meets a full sheet and goes on after the rows of Data_2.
        self.run_brannoch(f"session={session}")
        result = openpyxl.load_workbook(book, read_only=True)
        self.assertEqual(column_a(result["Data_2"]), ["N", 200, 300, 100, 200, 300])

    def test_numbers_a_double_can_not_hold_stay_exact_texts(self):
        book = os.path.join(self.dir, "num.xlsx")
        session = self.table_session("num.uld", "NUM", book, ["SheetName=Data"])
        self.run_brannoch(f"session={session}")
        sheet = openpyxl.load_workbook(book)["Data"]
        rows = list(sheet.iter_rows(values_only=True))
        self.assertEqual(rows[0], ("ID", "BIG", "DEC", "F"))
        server = psql(f'SELECT "ID", "BIG", "DEC", "F" FROM "{SCHEMA}"."NUM" ORDER BY "ID"')
        for line, row in zip(server.splitlines(), rows[1:]):
            for text, cell in zip(line.split("\t"), row):
                with self.subTest(text=text):
                    if text == "":
                        self.assertIsNone(cell)
                    elif decimal.Decimal(repr(float(text))) == decimal.Decimal(text):
                        self.assertIsInstance(cell, (int, float))
                        self.assertEqual(float(cell), float(text))
                    else:
                        self.assertEqual(cell, text)
        self.assertEqual([row[1] for row in rows[1:]], [
            "9223372036854775807", "9007199254740993", 9007199254740992, "-9223372036854775808",
            1])
        self.assertEqual(rows[1][2], "123456789012345678901.0123456789")
        self.assertEqual(self.warnings(), [
            "Column BIG holds numbers beyond 15 digits: written as text",
            "Column DEC holds numbers beyond 15 digits: written as text"])


if __name__ == "__main__":
    unittest.main()
