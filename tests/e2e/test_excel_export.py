"""End-to-end Excel sessions of `brannoch session=...` against the test database
(scripts/services/postgres.sh): workbooks read back by openpyxl and zipfile. Number fields
become number cells equal to Python's float of the server's text (texts with the exact digits
where a double can not hold them), NULL gives no cell, texts stay texts exactly; full sheets,
sheet names, the ".bak" rules, the xlsx family of extensions, and the destinations that are
refused. Without the database the tests skip, and fail under CI=true."""
import decimal
import os
import subprocess
import unittest
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
import xlrd

import e2e_support
from e2e_support import BRANNOCH, LOGON, ProgramRunCase

SCHEMA = f"EXCEL_{os.getpid()}"
LONG_TEXT = "0123456789" * 7000
TABLE_DDL = f"""
    CREATE TABLE "{SCHEMA}"."T" ("ID" integer, "NAME" varchar(80), "AMT" decimal(31,6),
      "F" double precision, "D" date, "BIG" bigint, "MEMO" text);
    INSERT INTO "{SCHEMA}"."T" VALUES
      (1, NULL, 1.5, 0.1, DATE '2024-01-02', 9007199254740993, NULL),
      (2, '', NULL, 1e20, NULL, NULL, ''),
      (3, ' x ', 123456789012.123456, 1e-5, NULL, -1, '{LONG_TEXT}'),
      (4, '=1+1', -0.5, NULL, NULL, 0, E'two\\nlines'),
      (5, 'caf\u00e9', 0, 0.30000000000000004, NULL, 7, 'e');
    """
NAMES = ["ID", "NAME", "AMT", "F", "D", "BIG", "MEMO"]


def psql(sql):
    return e2e_support.psql(sql, separator="\t")


def workbook_rows(path):
    book = openpyxl.load_workbook(path)
    return {sheet.title: [list(row) for row in sheet.iter_rows(values_only=True)]
            for sheet in book}


def unused_strings(path):
    """Texts of the shared-string table that no cell of the workbook shows."""
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read("xl/sharedStrings.xml"))
    table = {"".join(t.text or "" for t in si.iter(main + "t")) for si in root}
    shown = {value for rows in workbook_rows(path).values() for row in rows for value in row
             if isinstance(value, str)}
    return table - shown - {""}  # a freed slot stays as an empty entry: indexes do not move


class ExcelTableCase(ProgramRunCase):
    """Table T of a schema of its own, exported by Excel sessions run through the program."""

    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";' + TABLE_DDL)

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def run_excel(self, dest, extra=(), expect=0, name="x.uld"):
        lines = ["ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
                 f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}",
                 "Encoding=UTF-8", "ErrorsToAllow=0", *extra]
        session = self.write_session(name, lines)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        if expect is not None:
            self.assertEqual(result.returncode, expect, "\n".join(log) + result.stderr.decode())
        return result.stderr.decode()


class ExcelSessions(ExcelTableCase):
    def test_values_take_the_cell_their_field_type_asks(self):
        dest = os.path.join(self.dir, "t.xlsx")
        self.run_excel(dest, ["SheetName=Data", "RecordLimit=0", "ReplaceExistFile=-1"])
        with zipfile.ZipFile(dest) as package:
            self.assertIsNone(package.testzip())
        rows = workbook_rows(dest)
        self.assertEqual(list(rows), ["Data"])
        sheet = rows["Data"]
        self.assertEqual(sheet[0], NAMES)
        # The server's own texts of the numeric columns, as Python reads them.
        server = psql(f'SELECT "ID", "AMT", "F", "BIG" FROM "{SCHEMA}"."T" ORDER BY "ID"')
        for line, row in zip(server.splitlines(), sheet[1:]):
            for text, cell in zip(line.split("\t"), (row[0], row[2], row[3], row[5])):
                if text == "":
                    self.assertIsNone(cell)
                elif decimal.Decimal(repr(float(text))) != decimal.Decimal(text):
                    # A double can not hold it: the exact digits as a text.
                    self.assertEqual(cell, text)
                else:
                    self.assertIsInstance(cell, (int, float))
                    self.assertEqual(float(cell).hex(), float(text).hex(), text)
        texts = [(row[1], row[4], row[6]) for row in sheet[1:]]
        self.assertEqual(texts, [
            (None, "2024-01-02", None),
            ("", None, ""),
            (" x ", None, LONG_TEXT),
            ("=1+1", None, "two\nlines"),
            ("caf\u00e9", None, "e"),
        ])

    def test_full_sheets_go_before_the_last_and_names_are_cut(self):
        dest = os.path.join(self.dir, "split.xlsx")
        base = "Orders_of_the_last_quarter_2024_all"  # 35 characters: 31 are kept
        self.run_excel(dest, [f"SheetName={base}", "RecordLimit=3", "ReplaceExistFile=1"])
        # The full sheets' rows went out to a temporary file first: every part inflates to
        # the size and CRC-32 its entry gives.
        with zipfile.ZipFile(dest) as package:
            self.assertIsNone(package.testzip())
        rows = workbook_rows(dest)
        # The numbered sheets take 28 of them, so that "_N" fits.
        first, cut = base[:31], base[:28]
        self.assertEqual(list(rows), [cut + "_2", cut + "_3", first])
        self.assertEqual([r[0] for r in rows[first]], ["ID", 1, 2])
        self.assertEqual([r[0] for r in rows[cut + "_2"]], ["ID", 3, 4])
        self.assertEqual([r[0] for r in rows[cut + "_3"]], ["ID", 5])

    def test_backup_rules_and_the_xlsx_family(self):
        for name in ("upper.XLSX", "macro.xlsm"):
            dest = os.path.join(self.dir, name)
            with open(dest, "wb") as f:
                f.write(b"earlier workbook")
            # ReplaceExistFile: a new workbook, the earlier file kept as ".bak".
            self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=1"])
            self.assertEqual(self.read_bytes(dest + ".bak"), b"earlier workbook")
            self.assertEqual(list(workbook_rows(dest)), ["Data"])
            with zipfile.ZipFile(dest) as package:
                types = package.read("[Content_Types].xml").decode()
            macro = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
            self.assertEqual(macro in types, name.endswith(".xlsm"))

        # Without it the existing workbook is read and changed in place (below).

    def test_replace_and_append_into_a_workbook_made_elsewhere(self):
        dest = os.path.join(self.dir, "made.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "A"
        book["A"]["A1"] = "kept"
        book["A"]["B2"] = 2.5
        book["A"]["C3"] = "=B2*2"
        book["A"]["A1"].font = openpyxl.styles.Font(bold=True)
        book["A"].merge_cells("D1:E2")
        book["A"].column_dimensions["B"].width = 40
        book.create_sheet("Data")["A1"] = "old"
        book["Data"]["B1"] = "old as well"
        book["Data"]["B2"] = "kept"  # also on sheet A
        book.create_sheet("B")["B5"] = True
        book["A"]["D5"] = "=IF(B!B5,1,2)"
        book["A"]["D6"] = "=Data!A1&B!B5"
        book.save(dest)
        made = self.read_bytes(dest)

        def untouched(path):
            after = openpyxl.load_workbook(path)
            sheet = after["A"]
            self.assertEqual([sheet["A1"].value, sheet["B2"].value, sheet["C3"].value],
                             ["kept", 2.5, "=B2*2"])
            self.assertTrue(sheet["A1"].font.b)
            self.assertEqual([str(r) for r in sheet.merged_cells.ranges], ["D1:E2"])
            self.assertAlmostEqual(sheet.column_dimensions["B"].width, 40, delta=1)
            self.assertIs(after["B"]["B5"].value, True)
            # Formulas follow the sheets, and those that named Data name the new Data.
            self.assertEqual([sheet["D5"].value, sheet["D6"].value],
                             ["=IF(B!B5,1,2)", "=Data!A1&B!B5"])

        self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0", "SaveType=Replace"])
        rows = workbook_rows(dest)
        self.assertEqual(list(rows), ["A", "Data", "B"])
        self.assertEqual(rows["Data"][0], NAMES)
        self.assertEqual([r[0] for r in rows["Data"][1:]], [1, 2, 3, 4, 5])
        untouched(dest)
        self.assertEqual(self.read_bytes(dest + ".bak"), made)
        # The replaced sheet's texts went with it; the one sheet A shows stays.
        self.assertEqual(unused_strings(dest), set())

        # Append: no header, the rows after the last used one.
        self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0", "SaveType=Append"])
        rows = workbook_rows(dest)
        self.assertEqual(list(rows), ["A", "Data", "B"])
        self.assertEqual([r[0] for r in rows["Data"]], ["ID", 1, 2, 3, 4, 5, 1, 2, 3, 4, 5])
        untouched(dest)

        # A workbook with content that can not be written back yet is refused before a row is
        # fetched and left as it was; the message names the file, the part and the element.
        with zipfile.ZipFile(dest) as package:
            parts = {item.filename: package.read(item) for item in package.infolist()}
        first = "xl/worksheets/sheet1.xml"
        parts[first] = parts[first].replace(b"</sheetData>", b"</sheetData><customThing/>", 1)
        with zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as package:
            for name, data in parts.items():
                package.writestr(name, data)
        before = self.read_bytes(dest)
        stderr = self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0",
                                       "SaveType=Replace"], expect=1)
        self.assertIn(f"{dest}: can not append to this workbook: The workbook holds content "
                      "that can not be written back yet: \"xl/worksheets/sheet1.xml: element "
                      "'customThing'\"; the file was left as it was", stderr)
        self.assertEqual(self.read_bytes(dest), before)

    def test_replace_and_append_into_workbooks_of_every_maker_in_either_sheet_order(self):
        """Workbooks made by openpyxl and converted by LibreOffice and gnumeric, with the sheets
        A, Data, B and Data, A, B: the replaced Data goes before the last sheet, appending adds
        rows without a header, and every other sheet keeps its cells."""
        made = os.path.join(self.dir, "made")
        os.mkdir(made)
        sources = []
        for order in (("A", "Data", "B"), ("Data", "A", "B")):
            book = openpyxl.Workbook()
            book.remove(book.active)
            for title in order:
                book.create_sheet(title)
            book["A"]["A1"] = "kept"
            book["A"]["B2"] = 2.5
            book["A"]["C3"] = "=B2*2"
            book["A"]["D4"] = False
            book["Data"]["A1"] = "old header"
            book["Data"]["A2"] = "old row"
            book["B"]["B5"] = 7
            book["B"]["C6"] = "caf\u00e9"
            path = os.path.join(made, "".join(order) + ".xlsx")
            book.save(path)
            sources.append(("openpyxl", path))
        lo = os.path.join(self.dir, "lo")
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + self.dir +
                        "/lo-profile", "--convert-to", "xlsx", "--outdir", lo,
                        *[path for _, path in sources]],
                       check=True, capture_output=True, env=self.env, timeout=240)
        for _, path in list(sources):
            name = os.path.basename(path)
            sources.append(("LibreOffice", os.path.join(lo, name)))
            gnumeric = os.path.join(self.dir, "gnumeric-" + name)
            subprocess.run(["ssconvert", path, gnumeric], check=True, capture_output=True,
                           env=self.env, timeout=240)
            sources.append(("gnumeric", gnumeric))

        def cells(path):
            book = openpyxl.load_workbook(path)
            return {sheet.title: {c.coordinate: c.value for row in sheet.iter_rows()
                                  for c in row if c.value is not None} for sheet in book}

        for maker, path in sources:
            with self.subTest(maker=maker, source=os.path.basename(path)):
                dest = os.path.join(self.dir, "out.xlsx")
                with open(path, "rb") as f, open(dest, "wb") as out:
                    out.write(f.read())
                before = cells(dest)
                self.assertEqual(before["A"]["C3"], "=B2*2")
                if maker == "gnumeric":
                    # gnumeric always writes sheet protection, print-area names and border
                    # start/end: while the workbook can not write those back, the run is
                    # refused and the file stays as it was.
                    made_bytes = self.read_bytes(dest)
                    stderr = self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0",
                                                   "SaveType=Replace"], expect=None)
                    if "can not be written back yet" in stderr:
                        self.assertEqual(self.read_bytes(dest), made_bytes)
                        refused = stderr.split("yet: ", 1)[1].split("; the file was left")[0]
                        refused = refused.strip().split(", ")
                        self.assertLessEqual(set(refused), {
                            '"definedName"', '"sheetProtection"', '"start"', '"color"',
                            '"end"'}, stderr)
                        continue
                    self.assertEqual(stderr, "")
                else:
                    self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0",
                                          "SaveType=Replace"])
                rows = workbook_rows(dest)
                self.assertEqual(list(rows), ["A", "Data", "B"])
                self.assertEqual(rows["Data"][0], NAMES)
                self.assertEqual([r[0] for r in rows["Data"][1:]], [1, 2, 3, 4, 5])
                after = cells(dest)
                for title in ("A", "B"):
                    self.assertEqual(after[title], before[title], title)

                self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0",
                                      "SaveType=Append"])
                rows = workbook_rows(dest)
                self.assertEqual(list(rows), ["A", "Data", "B"])
                self.assertEqual([r[0] for r in rows["Data"]],
                                 ["ID", 1, 2, 3, 4, 5, 1, 2, 3, 4, 5])
                after = cells(dest)
                for title in ("A", "B"):
                    self.assertEqual(after[title], before[title], title)

    def test_the_sheet_takes_the_name_the_session_gives(self):
        """A new or replaced sheet is named as the session names it, also where that is the
        workbook's own first sheet name in another case ("sheet1" once came out as "Sheet1");
        an append finds the sheet in any case and leaves its name alone."""
        def sheets(path):
            if path.endswith(".xls"):
                with open(os.devnull, "w") as quiet:
                    book = xlrd.open_workbook(path, logfile=quiet)
                return [(s.name, s.nrows) for s in book.sheets()]
            return [(s.title, s.max_row) for s in openpyxl.load_workbook(path)]

        # Short enough for an xls cell.
        psql(f'UPDATE "{SCHEMA}"."T" SET "MEMO" = left("MEMO", 100) WHERE "ID" = 3')
        for extension in (".xlsx", ".xls"):
            dest = os.path.join(self.dir, "named" + extension)
            for lines, want in [
                    (["SheetName=sheet1", "ReplaceExistFile=1"], [("sheet1", 6)]),
                    (["SheetName=sheet1", "SaveType=Replace"], [("sheet1", 6)]),
                    (["SheetName=SHEET1", "SaveType=Replace"], [("SHEET1", 6)]),
                    (["SheetName=Sheet1", "SaveType=Append"], [("SHEET1", 11)])]:
                with self.subTest(extension=extension, session=lines):
                    self.run_excel(dest, lines)
                    self.assertEqual(sheets(dest), want)

    def test_excel_set_writes_one_new_workbook_per_table(self):
        psql(f'''CREATE TABLE "{SCHEMA}"."U" ("K" varchar(10), "N" integer);
                 INSERT INTO "{SCHEMA}"."U" VALUES ('a', 1), ('b', NULL), ('c', 3);''')
        out = os.path.join(self.dir, "books")
        session = self.write_session("all.ula", [
            "ConvertType=TableSetToSelectFileSet", "SourceType=TableSet", "DestType=ExcelSet",
            f"SourceSchema={SCHEMA}", "SelectedItems=T,U", f"DestFolder={out}",
            "FileType=Xlsx (Excel 2007)", "RecordLimit=3", "ErrorsToAllow=0"])

        def run():
            result = subprocess.run([BRANNOCH, f"session={session}", *LOGON,
                                     f"logfile={self.log}"],
                                    capture_output=True, env=self.env, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual(result.stderr, b"")

        run()
        self.assertEqual(sorted(os.listdir(out)), ["T.xlsx", "U.xlsx"])
        first = {name: self.read_bytes(os.path.join(out, name)) for name in os.listdir(out)}
        # RecordLimit 3 counts the header: sheets of two rows go before the last one.
        rows = workbook_rows(os.path.join(out, "T.xlsx"))
        self.assertEqual(list(rows), ["T_2", "T_3", "T"])
        self.assertEqual([r[0] for r in rows["T"]], ["ID", 1, 2])
        self.assertEqual([r[0] for r in rows["T_2"]], ["ID", 3, 4])
        self.assertEqual([r[0] for r in rows["T_3"]], ["ID", 5])
        u = workbook_rows(os.path.join(out, "U.xlsx"))
        self.assertEqual(list(u), ["U_2", "U"])
        self.assertEqual(u["U"], [["K", "N"], ["a", 1], ["b", None]])
        self.assertEqual(u["U_2"], [["K", "N"], ["c", 3]])

        # Every run makes each workbook anew; the one before is kept as ".bak".
        psql(f'''DELETE FROM "{SCHEMA}"."U" WHERE "K" <> 'a';''')
        run()
        self.assertEqual(sorted(os.listdir(out)), ["T.xlsx", "T.xlsx.bak", "U.xlsx", "U.xlsx.bak"])
        for name, data in first.items():
            self.assertEqual(self.read_bytes(os.path.join(out, name + ".bak")), data)
        self.assertEqual(workbook_rows(os.path.join(out, "U.xlsx")), {"U": [["K", "N"], ["a", 1]]})
        self.assertEqual(list(workbook_rows(os.path.join(out, "T.xlsx"))), ["T_2", "T_3", "T"])

    def test_excel_set_without_a_folder_fails_each_item(self):
        # Without "DestFolder" (or with blanks only) no workbook may land in the file-system
        # root: each item fails with the page's own message.
        root_had_it = os.path.exists("/T.xlsx")
        for folder in ([], ["DestFolder=  "]):
            with self.subTest(folder=folder):
                session = self.write_session("all.ula", [
                    "ConvertType=TableSetToSelectFileSet", "SourceType=TableSet",
                    "DestType=ExcelSet", f"SourceSchema={SCHEMA}", "SelectedItems=T",
                    "FileType=Xlsx (Excel 2007)", "ErrorsToAllow=0", *folder])
                result = subprocess.run([BRANNOCH, f"session={session}", *LOGON,
                                         f"logfile={self.log}"],
                                        capture_output=True, env=self.env, timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr.decode())
                self.assertTrue(any("Please choice data file folder." in line
                                    for line in self.log_lines()), self.log_lines())
                self.assertEqual(os.path.exists("/T.xlsx"), root_had_it)
                written = [name for _, _, names in os.walk(self.dir) for name in names
                           if name.endswith(".xlsx")]
                self.assertEqual(written, [])

    def test_xlsb_destinations_are_refused(self):
        cases = [
            ("old.xlsb", "Xlsb files can not be written, please try Xlsx (Excel 2007) format."),
        ]
        for name, message in cases:
            dest = os.path.join(self.dir, name)
            with open(dest, "wb") as f:
                f.write(b"old")
            with open(dest + ".bak", "wb") as f:
                f.write(b"older")
            stderr = self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=1"], expect=1)
            self.assertIn(message, stderr)
            self.assertEqual(self.read_bytes(dest), b"old")
            self.assertEqual(self.read_bytes(dest + ".bak"), b"older")
        leftovers = [n for n in os.listdir(self.dir) if n.startswith(".old")]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    unittest.main()
