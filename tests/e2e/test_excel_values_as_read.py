"""Excel exports as users read them (`brannoch session=...` against the test database, read
back by openpyxl, xlrd, olefile and gnumeric), in both formats: a value fetched as a double is a
number cell equal bit for bit to the server's value whatever its digits (2^57 .. 2^62,
1.2345678901234568e20), NaN and the infinities are the database's words, logged once per
column, and -0 keeps its sign, while exact decimals past a double's digits stay texts. A Replace
empties the numbered sheets an earlier run left beyond the ones it fills; a shared string never
splits a character between records; sheet names that spreadsheet programs refuse are cleaned; a
destination workbook that can not be read is named in the message and left as it was; a
workbook whose extension names the other format is written as what it is. And the program's
--help, -h and --version. Without the database the tests skip, and fail under CI=true."""
import csv
import decimal
import io
import os
import re
import struct
import subprocess
import unittest

import olefile
import openpyxl
import xlrd
import xlwt

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

SCHEMA = f"ASREAD_{os.getpid()}"
WORDS = ("NaN", "Infinity", "-Infinity")  # the server's texts of the doubles without a number
COMPOUND = bytes.fromhex("D0CF11E0A1B11AE1")


def setUpModule():
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        return
    # "T": one text column, for the shared-string test; "N": rows to fill numbered sheets.
    psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";'
         f'CREATE TABLE "{SCHEMA}"."T" ("T" text);'
         f'CREATE TABLE "{SCHEMA}"."N" ("N" integer);')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def xls_cells(path, sheet="Data"):
    """The sheet's rows as xlrd reads them: numbers as the hex of their double, texts as str."""
    book = xlrd.open_workbook(path, logfile=io.StringIO())
    rows = []
    for cells in book.sheet_by_name(sheet).get_rows():
        row = []
        for cell in cells:
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append(float(cell.value).hex())
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                row.append(cell.value)
            else:
                row.append(None)
        rows.append(row)
    return rows


def xlsx_cells(path, sheet="Data"):
    """The same through openpyxl; a file not named .xlsx is given to it as an open file."""
    with open(path, "rb") as f:
        book = openpyxl.load_workbook(io.BytesIO(f.read()))
    rows = []
    for values in book[sheet].iter_rows(values_only=True):
        rows.append([float(v).hex() if isinstance(v, (int, float)) else v for v in values])
    return rows


def sheet_names(path):
    with open(path, "rb") as f:
        head = f.read(8)
    if head == COMPOUND:
        return xlrd.open_workbook(path, logfile=io.StringIO()).sheet_names()
    with open(path, "rb") as f:
        return openpyxl.load_workbook(io.BytesIO(f.read())).sheetnames


def expected_cell(text, double):
    """What a cell holds for the server's text of a value: doubles are number cells (their
    words texts), exact decimals number cells only where a double holds them exactly."""
    if text == "":
        return None
    if double and text in WORDS:
        return text
    if double or decimal.Decimal(repr(float(text))) == decimal.Decimal(text):
        return float(text).hex()
    return text


class ValuesAsRead(ProgramRunCase):
    def export(self, dest, table, extra=(), schema=SCHEMA, expect=0, dest_type="Excel"):
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
            f"SourceSchema={schema}", f"SourceTable={table}", f"DestFile={dest}",
            "Encoding=UTF-8", "ErrorsToAllow=0", *extra])
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, expect, "\n".join(log) + result.stderr.decode())
        return result.stderr.decode().splitlines()

    def warnings(self):
        return [line[len("[warn]\t"):] for line in self.log_lines() if line.startswith("[warn]")]

    def test_doubles_are_number_cells_and_long_decimals_exact_texts(self):
        server = [line.split("\t") for line in psql(
            'SELECT "ID", "F", "DEC", "BIG" FROM "LAB"."READINGS" ORDER BY "ID"',
            separator="\t").splitlines()]
        expected = [["ID", "F", "DEC", "BIG"]] + [
            [expected_cell(text, column == 1) for column, text in enumerate(row)]
            for row in server]
        # The rows the fault turned into texts are number cells now.
        self.assertEqual(expected[1][1], float(2 ** 57).hex())
        self.assertEqual(expected[7][1], float(1.2345678901234568e20).hex())
        self.assertEqual(expected[12][1], "-0x0.0p+0")
        for name, read in (("lab.xlsx", xlsx_cells), ("lab.xls", xls_cells)):
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                self.export(dest, "READINGS", ["SheetName=Data"], schema="LAB")
                rows = read(dest)
                rows = [row + [None] * (4 - len(row)) for row in rows]
                self.assertEqual(rows, expected)
                self.assertEqual(self.warnings(), [
                    "Column DEC holds numbers beyond 15 digits: written as text",
                    "Column BIG holds numbers beyond 15 digits: written as text",
                    "Column F holds NaN or infinite values: written as text"])

        # Text outputs get the same shortest text that reads back as the double.
        dest = os.path.join(self.dir, "lab.csv")
        self.export(dest, "READINGS", ["FileType=Csv", "DestDelimiter=,", 'DestQuotedBy="',
                                       "DestHeader=1"], schema="LAB", dest_type="Csv")
        with open(dest, encoding="utf-8", newline="") as f:
            column = [row[1] for row in csv.reader(f)][1:]
        self.assertEqual(column[:8], [
            "1.4411518807585587e+17", "2.8823037615171174e+17", "5.764607523034235e+17",
            "1.152921504606847e+18", "2.305843009213694e+18", "4.611686018427388e+18",
            "1.2345678901234568e+20", "3.333333333333333e+17"])
        self.assertEqual(column[8:], ["NaN", "Infinity", "-Infinity", "-0", "0.1", ""])
        for text, row in zip(column[:8], server):
            self.assertEqual(float(text).hex(), float(row[1]).hex())

    def test_replace_empties_the_numbered_sheets_an_earlier_run_left(self):
        for name, read in (("stale.xlsx", xlsx_cells), ("stale.xls", xls_cells)):
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                if name.endswith(".xls"):
                    book = xlwt.Workbook()
                    book.add_sheet("Keep").write(0, 0, "kept")
                    book.save(dest)
                else:
                    book = openpyxl.Workbook()
                    book.active.title = "Keep"
                    book.active["A1"] = "kept"
                    book.save(dest)
                # Nine rows, two under each header: Data, Data_2 ... Data_5.
                psql(f'TRUNCATE "{SCHEMA}"."N"; '
                     f'INSERT INTO "{SCHEMA}"."N" SELECT generate_series(1, 9);')
                lines = ["SheetName=Data", "SaveType=Replace", "RecordLimit=3"]
                self.export(dest, "N", lines)
                self.assertEqual(sorted(sheet_names(dest)),
                                 ["Data", "Data_2", "Data_3", "Data_4", "Data_5", "Keep"])
                # Three rows now: the Replace fills Data and Data_2, and the sheets after them
                # held the earlier run's rows 5 to 9: they keep the header row alone (what the
                # workbook refers to them by stays).
                psql(f'DELETE FROM "{SCHEMA}"."N" WHERE "N" > 3;')
                self.export(dest, "N", lines)
                self.assertEqual(sorted(sheet_names(dest)),
                                 ["Data", "Data_2", "Data_3", "Data_4", "Data_5", "Keep"])
                numbers = [row[0] for sheet in ("Data", "Data_2", "Data_3", "Data_4", "Data_5")
                           for row in read(dest, sheet)]
                self.assertEqual(numbers, ["N", float(1).hex(), float(2).hex(),
                                           "N", float(3).hex(), "N", "N", "N"])
                self.assertEqual(read(dest, "Keep"), [["kept"]])
                self.assertEqual(self.warnings(), [
                    f"Sheet Data_{n} of an earlier run was emptied: the rows of table N end "
                    "in sheet Data_2; the sheet stays for what the workbook refers to it by"
                    for n in (3, 4, 5)])

    def test_a_character_is_never_split_between_shared_string_records(self):
        # The SST record holds 8,224 bytes: its counts (8), the header's "T" (4), this text's
        # header (3) and 4,104 characters of two bytes, the last the emoji's first half.
        text = "a" * 4103 + "\U0001F600" + "z"
        psql(f'TRUNCATE "{SCHEMA}"."T"; INSERT INTO "{SCHEMA}"."T" VALUES (\'{text}\');')
        dest = os.path.join(self.dir, "emoji.xls")
        self.export(dest, "T", ["SheetName=Data"])
        with olefile.OleFileIO(dest) as ole:
            stream = ole.openstream("Workbook").read()
        at, records = 0, []
        while at + 4 <= len(stream):
            kind, length = struct.unpack_from("<HH", stream, at)
            records.append((kind, stream[at + 4:at + 4 + length]))
            at += 4 + length
        sst = next(i for i, (kind, _) in enumerate(records) if kind == 0x00FC)
        # The test meets the boundary it is about: the pair goes whole into the CONTINUE.
        self.assertEqual(len(records[sst][1]), 8 + 4 + 3 + 4103 * 2)
        self.assertEqual(records[sst + 1][0], 0x003C)
        self.assertEqual(records[sst + 1][1][:5], bytes([1, 0x3D, 0xD8, 0x00, 0xDE]))
        self.assertEqual(xls_cells(dest), [["T"], [text]])
        converted = os.path.join(self.dir, "emoji.csv")
        subprocess.run(["ssconvert", dest, converted], check=True, capture_output=True,
                       timeout=240, env=self.env)
        with open(converted, encoding="utf-8", newline="") as f:
            self.assertEqual(list(csv.reader(f)), [["T"], [text]])

    def test_sheet_names_programs_refuse_are_cleaned(self):
        for name in ("names.xlsx", "names.xls"):
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                for sheet in ("'Sales", "Costs'", "History"):
                    self.export(dest, "READINGS", [f"SheetName={sheet}", "SaveType=Replace"],
                                schema="LAB")
                self.assertEqual(sorted(sheet_names(dest)), ["Costs_", "History_", "_Sales"])

    def test_an_unreadable_destination_is_named_and_left_as_it_was(self):
        # Text files, and an .xls whose shared-string record carries an id no record has (a
        # string table that promises more strings than it holds is read, as other readers do).
        # The readers' own texts (after "workbook: ") are theirs; the line names the workbook
        # first and says it was left as it was.
        damaged = os.path.join(self.dir, "damaged.xls")
        book = xlwt.Workbook()
        book.add_sheet("Data").write(0, 0, "old")
        book.save(damaged)
        with olefile.OleFileIO(damaged, write_mode=True) as ole:
            stream = bytearray(ole.openstream("Workbook").read())
            at = 0
            while struct.unpack_from("<H", stream, at)[0] != 0x00FC:
                at += 4 + struct.unpack_from("<H", stream, at + 2)[0]
            struct.pack_into("<H", stream, at, 0x80FC)
            ole.write_stream("Workbook", bytes(stream))
        left = re.escape("; the file was left as it was") + "$"
        cases = [
            ("text.xls", ": can not append to this workbook: .+" + left),
            ("text.xlsx", re.escape(" is not an Excel workbook") + left),
            ("damaged.xls", ": can not append to this workbook: .*80FC.+" + left)]
        for name, suffix in cases:
            dest = os.path.join(self.dir, name)
            if not os.path.exists(dest):
                with open(dest, "w") as f:
                    f.write("not a workbook\n")
            before = self.read_bytes(dest)
            for save_type in ("Append", "Replace"):
                with self.subTest(name=name, save_type=save_type):
                    stderr = self.export(dest, "READINGS",
                                         ["SheetName=Data", f"SaveType={save_type}"],
                                         schema="LAB", expect=1)
                    self.assertEqual(len(stderr), 1, stderr)
                    self.assertRegex(stderr[0], ": " + re.escape(dest) + suffix)
                    self.assertEqual(self.read_bytes(dest), before)
                    self.assertFalse(os.path.exists(dest + ".bak"))

    def test_a_workbook_is_written_as_what_it_is_whatever_its_extension(self):
        xls_named_xlsx = os.path.join(self.dir, "old.xlsx")
        book = xlwt.Workbook()
        book.add_sheet("Keep").write(0, 0, "kept")
        book.save(xls_named_xlsx)
        xlsx_named_xls = os.path.join(self.dir, "new.xls")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book.active["A1"] = "kept"
        book.save(xlsx_named_xls)
        for dest, kind, head, read in ((xls_named_xlsx, ".xls", COMPOUND, xls_cells),
                                       (xlsx_named_xls, ".xlsx", b"PK\x03\x04", xlsx_cells)):
            with self.subTest(dest):
                self.export(dest, "READINGS", ["SheetName=Data", "SaveType=Append"],
                            schema="LAB")
                self.assertIn(f"{dest}: the file is an {kind} workbook and its extension does "
                              f"not match: it is written as {kind}", self.warnings())
                self.assertEqual(self.read_bytes(dest)[:len(head)], head)
                self.assertEqual(read(dest, "Keep"), [["kept"]])
                rows = read(dest, "Data")
                self.assertEqual(len(rows), 15)
                self.assertEqual(rows[1][1], float(2 ** 57).hex())


class HelpAndVersion(unittest.TestCase):
    """Asked for help or the version, the program answers on stdout and exits 0, with no
    database, no display and nothing else run."""

    def run_program(self, *words):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        return subprocess.run([BRANNOCH, *words], capture_output=True, text=True, env=env,
                              timeout=60)

    def test_help_and_version(self):
        first = self.run_program("--help")
        self.assertEqual((first.returncode, first.stderr), (0, ""))
        self.assertTrue(first.stdout.startswith("usage: brannoch session=FILE"), first.stdout)
        self.assertIn("brannoch --help | -h | --version\n", first.stdout)
        short = self.run_program("-h")
        self.assertEqual((short.returncode, short.stdout, short.stderr), (0, first.stdout, ""))
        version = self.run_program("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertRegex(version.stdout, r"^Brannoch \d+\.\d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
