"""End-to-end Excel sessions into .xls workbooks (`brannoch session=...` against the test
database), read back by xlrd: numbers as numbers equal bit for bit to Python's float of the
server's text, NULL as no cell, texts whole; RecordLimit and full sheets; "Replace" and append
on workbooks of xlwt, LibreOffice, gnumeric and our own, with their other sheets kept; the
".bak" rule; BIFF5 workbooks appended to and replaced in their own format with their formats
and formulas, or refused and left as they were when they hold what that format cannot take
yet."""
import datetime
import decimal
import os
import shutil
import struct
import subprocess
import unittest
import warnings

import openpyxl
import xlrd
import xlwt

from test_excel_export import NAMES, SCHEMA, ExcelTableCase, psql


def sheets_of(path):
    """Every sheet's rows as xlrd reads them, numbers as the hex of their double."""
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    result = {}
    for sheet in book.sheets():
        rows = []
        for row in range(sheet.nrows):
            values = []
            for cell in sheet.row(row):
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    values.append(None)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    values.append(float(cell.value).hex())
                else:
                    values.append(cell.value)
            rows.append(values)
        result[sheet.name] = rows
    return result


def made_elsewhere(folder):
    """One workbook each of xlwt, LibreOffice and gnumeric (from one openpyxl book): sheets
    "Keep" (numbers, texts, a formula) and "Data" (to be replaced or appended to)."""
    source = os.path.join(folder, "source.xlsx")
    book = openpyxl.Workbook()
    keep = book.active
    keep.title = "Keep"
    keep["A1"] = "kept \u00e9"
    keep["B2"] = 2.5
    keep["C3"] = "=B2*2"
    data = book.create_sheet("Data")
    data.append(NAMES)
    data.append([99, "old row"])
    book.save(source)
    made = {}
    out = os.path.join(folder, "lo")
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{folder}/lo-profile",
                    "--convert-to", "xls", "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    made["libreoffice"] = os.path.join(out, "source.xls")
    made["gnumeric"] = os.path.join(folder, "gnumeric.xls")
    subprocess.run(["ssconvert", source, made["gnumeric"]], check=True, capture_output=True,
                   timeout=240)
    made["xlwt"] = os.path.join(folder, "xlwt.xls")
    wb = xlwt.Workbook(encoding="utf-8")
    sheet = wb.add_sheet("Keep")
    sheet.write(0, 0, "kept \u00e9")
    sheet.write(1, 1, 2.5)
    sheet.write(2, 2, xlwt.Formula("B2*2"), )
    sheet = wb.add_sheet("Data")
    for col, name in enumerate(NAMES):
        sheet.write(0, col, name)
    sheet.write(1, 0, 99)
    sheet.write(1, 1, "old row")
    wb.save(made["xlwt"])
    return made


class XlsSessions(ExcelTableCase):
    def test_values_rows_and_full_sheets(self):
        dest = os.path.join(self.dir, "t.XLS")
        # Row 3's MEMO is longer than an xls cell holds: that row is a row error.
        self.run_excel(dest, ["SheetName=Data", "RecordLimit=0", "ReplaceExistFile=1",
                              "ErrorsToAllow=-1"], expect=2)
        self.assertTrue(any("more than the 32767 an xls cell holds" in line
                            for line in self.log_lines()), self.log_lines())
        sheets = sheets_of(dest)
        self.assertEqual(list(sheets), ["Data"])
        rows = sheets["Data"]
        self.assertEqual(rows[0], NAMES)
        server = psql(f'SELECT "ID", "AMT", "F", "BIG" FROM "{SCHEMA}"."T" WHERE "ID" <> 3 '
                      'ORDER BY "ID"')
        for line, row in zip(server.splitlines(), rows[1:]):
            row = row + [None] * (len(NAMES) - len(row))
            for text, cell in zip(line.split("\t"), (row[0], row[2], row[3], row[5])):
                if text == "":
                    self.assertIsNone(cell)
                elif decimal.Decimal(repr(float(text))) != decimal.Decimal(text):
                    self.assertEqual(cell, text)  # the exact digits as a text
                else:
                    self.assertEqual(cell, float(text).hex(), text)
        texts = [tuple((row + [None] * 7)[i] for i in (1, 4, 6)) for row in rows[1:]]
        self.assertEqual(texts, [
            (None, "2024-01-02", None),
            ("", None, ""),
            ("=1+1", None, "two\nlines"),
            ("caf\u00e9", None, "e"),
        ])
        psql(f'UPDATE "{SCHEMA}"."T" SET "MEMO" = left("MEMO", 32767) WHERE "ID" = 3')

        # RecordLimit: further sheets named and placed as for .xlsx.
        split = os.path.join(self.dir, "split.xls")
        self.run_excel(split, ["SheetName=Part", "RecordLimit=3", "ReplaceExistFile=1"])
        sheets = sheets_of(split)
        self.assertEqual(list(sheets), ["Part_2", "Part_3", "Part"])
        self.assertEqual([len(rows) for rows in sheets.values()], [3, 2, 3])
        ids = sorted(float.fromhex(r[0]) for rows in sheets.values() for r in rows[1:])
        self.assertEqual(ids, [1, 2, 3, 4, 5])
        # Every new sheet prints upright in LibreOffice.
        out = os.path.join(self.dir, "lo-split")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", "xlsx", "--outdir", out, split],
                       check=True, capture_output=True, timeout=240)
        converted = openpyxl.load_workbook(os.path.join(out, "split.xlsx"))
        self.assertEqual([s.page_setup.orientation for s in converted], ["portrait"] * 3)

        # A new workbook over an existing file keeps that file as ".bak".
        self.run_excel(split, ["SheetName=Part", "ReplaceExistFile=1"])
        self.assertEqual(list(sheets_of(split + ".bak")), ["Part_2", "Part_3", "Part"])
        self.assertEqual(list(sheets_of(split)), ["Part"])

    def test_replace_and_append_keep_what_other_programs_wrote(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        made = made_elsewhere(self.dir)
        ours = os.path.join(self.dir, "ours.xls")
        self.run_excel(ours, ["SheetName=Keep", "ReplaceExistFile=1"])
        made["ours"] = ours
        for maker, path in made.items():
            kept = sheets_of(path)["Keep"]
            dest = os.path.join(self.dir, f"{maker}-dest.xls")
            shutil.copy(path, dest)
            self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
            sheets = sheets_of(dest)
            self.assertEqual(sheets["Keep"], kept, maker)
            self.assertEqual(len(sheets["Data"]), 5, maker)
            self.assertEqual(sheets["Data"][1][0], float(1).hex(), maker)
            # Append goes on below the rows there; past RecordLimit a further sheet follows.
            self.run_excel(dest, ["SheetName=Data", "SaveType=Append", "RecordLimit=8"])
            sheets = sheets_of(dest)
            self.assertEqual(sheets["Keep"], kept, maker)
            self.assertEqual([r[0] for r in sheets["Data"]],
                             ["ID"] + [float(i).hex() for i in (1, 2, 4, 5, 1, 2, 4)], maker)
            self.assertEqual([r[0] for r in sheets["Data_2"]], ["ID", float(5).hex()], maker)

    def test_biff5_workbooks_take_rows_in_their_own_format(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        source = os.path.join(self.dir, "old.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book.active["A1"] = "old caf\u00e9"
        book.active["B1"] = 2.5
        data = book.create_sheet("Data")
        data.append(NAMES)
        data.append([99, "old row"])
        book.save(source)
        dest = os.path.join(self.dir, "old.xls")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, dest],
                       check=True, capture_output=True, timeout=240)
        kept = sheets_of(dest)["Keep"]
        self.run_excel(dest, ["SheetName=Data", "SaveType=Append"])
        self.assertEqual(xlrd.open_workbook(dest).biff_version, 50)
        sheets = sheets_of(dest)
        self.assertEqual(sheets["Keep"], kept)
        self.assertEqual([r[0] for r in sheets["Data"]],
                         ["ID", float(99).hex()] + [float(i).hex() for i in (1, 2, 4, 5)])
        self.assertIn(("caf\u00e9", None, "e"),
                      [tuple((row + [None] * 7)[i] for i in (1, 4, 6)) for row in sheets["Data"]])
        self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
        self.assertEqual(xlrd.open_workbook(dest).biff_version, 50)
        sheets = sheets_of(dest)
        self.assertEqual(sheets["Keep"], kept)
        self.assertEqual([r[0] for r in sheets["Data"]],
                         ["ID"] + [float(i).hex() for i in (1, 2, 4, 5)])

        # Formulas and cell formats stay: a date is still a date for xlrd, LibreOffice reads
        # the formula and its result.
        source = os.path.join(self.dir, "formula.xlsx")
        book = openpyxl.Workbook()
        book.active["A1"] = 2
        book.active["A2"] = '=IF(A1>1,A1*2,"small")'
        book.active["A3"] = datetime.date(2024, 2, 29)
        book.active["A3"].number_format = "yyyy-mm-dd"
        book.save(source)
        dest = os.path.join(self.dir, "formula.xls")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, dest],
                       check=True, capture_output=True, timeout=240)
        self.run_excel(dest, ["SheetName=Data", "SaveType=Append"])
        book = xlrd.open_workbook(dest)
        self.assertEqual(book.biff_version, 50)
        first = book.sheet_by_name("Sheet")
        self.assertEqual([c.ctype for c in first.col(0)],
                         [xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE])
        self.assertEqual(xlrd.xldate_as_tuple(first.cell_value(2, 0), book.datemode)[:3],
                         (2024, 2, 29))
        self.assertEqual(len(book.sheet_by_name("Data").col(0)), 5)
        out = os.path.join(self.dir, "lo")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile", "--convert-to",
                        "xlsx", "--outdir", out, dest], check=True, capture_output=True,
                       timeout=240)
        converted = os.path.join(out, "formula.xlsx")
        self.assertEqual(openpyxl.load_workbook(converted)["Sheet"]["A2"].value,
                         '=IF(A1>1,A1*2,"small")')
        values = openpyxl.load_workbook(converted, data_only=True)["Sheet"]
        self.assertEqual(values["A2"].value, 4)

        # A reference to another sheet goes along in that format, and still names its sheet
        # after the sheet the rows went to is placed before it.
        book = openpyxl.load_workbook(source)
        book.create_sheet("Other")["A1"] = 1
        book.active["B1"] = "=Other!A1"
        book.save(source)
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, dest],
                       check=True, capture_output=True, timeout=240)
        self.run_excel(dest, ["SheetName=Data", "SaveType=Append"])
        book = xlrd.open_workbook(dest)
        self.assertEqual(book.biff_version, 50)
        self.assertEqual(book.sheet_names(), ["Sheet", "Data", "Other"])
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile", "--convert-to",
                        "xlsx", "--outdir", out, dest], check=True, capture_output=True,
                       timeout=240)
        self.assertEqual(openpyxl.load_workbook(converted)["Sheet"]["B1"].value, "=Other!A1")
        self.assertEqual(
            openpyxl.load_workbook(converted, data_only=True)["Sheet"]["B1"].value, 1)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".formula")], [])

    def test_a_sheet_name_longer_than_31_characters_stays_whole(self):
        """gnumeric writes sheet names longer than the 31 characters a name set here has, and
        every reader takes them whole: a session configured with the whole name appends to that
        sheet and replaces it, and the name stays as it was."""
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        name = "Quarterly exposures by counterparty and agreement"
        source = os.path.join(self.dir, "long.xlsx")
        book = openpyxl.Workbook()
        book.active.title = name
        book.active.append(NAMES)
        book.active.append([99, "old row"])
        book.create_sheet("Keep")["A1"] = "kept"
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # openpyxl warns of the length
            book.save(source)
        dest = os.path.join(self.dir, "long.xls")
        subprocess.run(["ssconvert", source, dest], check=True, capture_output=True,
                       timeout=240)
        self.run_excel(dest, [f"SheetName={name}", "SaveType=Append"])
        sheets = sheets_of(dest)
        self.assertEqual(sorted(sheets), sorted([name, "Keep"]))
        self.assertEqual([r[0] for r in sheets[name]],
                         ["ID", float(99).hex()] + [float(i).hex() for i in (1, 2, 4, 5)])
        self.run_excel(dest, [f"SheetName={name}", "SaveType=Replace"])
        sheets = sheets_of(dest)
        self.assertEqual(sorted(sheets), sorted([name, "Keep"]))
        self.assertEqual([r[0] for r in sheets[name]],
                         ["ID"] + [float(i).hex() for i in (1, 2, 4, 5)])
        self.assertEqual(sheets["Keep"], [["kept"]])
        # gnumeric and LibreOffice read the rows too (LibreOffice cuts the name to its own
        # limit of 31 characters, as it does for gnumeric's file).
        gnumeric = os.path.join(self.dir, "gnumeric.xlsx")
        subprocess.run(["ssconvert", dest, gnumeric], check=True, capture_output=True,
                       timeout=240)
        out = os.path.join(self.dir, "lo")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile", "--convert-to",
                        "xlsx", "--outdir", out, dest], check=True, capture_output=True,
                       timeout=240)
        for converted, title in ((gnumeric, name), (os.path.join(out, "long.xlsx"), name[:31])):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                read = openpyxl.load_workbook(converted)
            self.assertEqual([r[0].value for r in read[title].iter_rows()],
                             ["ID", 1, 2, 4, 5], converted)

    def test_workbooks_older_than_biff4_are_refused_as_sstool_refuses_them(self):
        """A session appending to or replacing a sheet of a BIFF2 or BIFF3 worksheet file is
        refused with the text the writer gives everywhere, and the file stays as it was."""
        def rec(record_id, body=b""):
            return struct.pack("<HH", record_id, len(body)) + body
        for name, bof in (("biff2", rec(0x0009, struct.pack("<HH", 2, 0x0010))),
                          ("biff3", rec(0x0209, struct.pack("<HHH", 0x0300, 0x0010, 0)))):
            dest = os.path.join(self.dir, name + ".xls")
            number = 0x0003 if name == "biff2" else 0x0203
            body = (struct.pack("<HH", 0, 0) + b"\0\0\0" + struct.pack("<d", 7.0)
                    if name == "biff2" else struct.pack("<HHHd", 0, 0, 0, 7.0))
            data = bof + rec(number, body) + rec(0x000A)
            with open(dest, "wb") as f:
                f.write(data)
            self.assertEqual(xlrd.open_workbook(dest).sheet_by_index(0).cell_value(0, 0), 7.0)
            for mode in ("Append", "Replace"):
                self.run_excel(dest, ["SheetName=Sheet1", f"SaveType={mode}"], expect=1)
                with open(self.log, encoding="utf-8") as f:
                    log = f.read()
                self.assertIn("Can not write Excel 2.1/3.0 files", log, (name, mode))
                self.assertNotIn("Workbooks older than", log)
                with open(dest, "rb") as f:
                    self.assertEqual(f.read(), data, (name, mode))

    def test_biff5_texts_outside_the_code_page(self):
        """A value the code page of a BIFF5 workbook can not hold is a row error naming its
        field, cell, sheet and file, known before the row goes in: the other rows are written
        and every peer reads them. A field name it can not hold refuses the workbook before any
        row is fetched, and the file stays as it was."""
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3;'
             f'UPDATE "{SCHEMA}"."T" SET "NAME" = \'\u0416uk\' WHERE "ID" = 2')
        source = os.path.join(self.dir, "old.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Data"
        book.active.append(NAMES)
        book.active.append([99, "old row"])
        book.save(source)
        dest = os.path.join(self.dir, "old.xls")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, dest],
                       check=True, capture_output=True, timeout=240)
        self.run_excel(dest, ["SheetName=Data", "SaveType=Append", "ErrorsToAllow=-1"],
                       expect=2)
        # The rows come in the table's order, the updated one last: the cell is the one after
        # the rows before it.
        order = [int(i) for i in psql(f'SELECT "ID" FROM "{SCHEMA}"."T"').split()]
        cell = f"B{3 + order.index(2)}"
        with open(self.log, encoding="utf-8") as f:
            log = f.read()  # the row error's lines after its first have no time stamp
        self.assertIn(f'Field NAME (cell {cell} of sheet "Data" of {dest}) holds characters that '
                      "code page 1252 of this Excel 5.0/95 (BIFF5) workbook can not hold", log)
        book = xlrd.open_workbook(dest)
        self.assertEqual(book.biff_version, 50)
        rows = sheets_of(dest)["Data"]
        written = [i for i in order if i != 2]
        self.assertEqual([r[0] for r in rows],
                         ["ID", float(99).hex()] + [float(i).hex() for i in written])
        self.assertIn("caf\u00e9", [r[1] for r in rows])
        # LibreOffice and gnumeric read the same rows.
        out = os.path.join(self.dir, "lo")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile", "--convert-to",
                        "xlsx", "--outdir", out, dest], check=True, capture_output=True,
                       timeout=240)
        gnumeric = os.path.join(self.dir, "gnumeric.xlsx")
        subprocess.run(["ssconvert", dest, gnumeric], check=True, capture_output=True,
                       timeout=240)
        for converted in (os.path.join(out, "old.xlsx"), gnumeric):
            values = [list(r) for r in openpyxl.load_workbook(converted)["Data"]
                      .iter_rows(values_only=True)]
            self.assertEqual([r[0] for r in values], ["ID", 99] + written, converted)
            self.assertIn("caf\u00e9", [r[1] for r in values], converted)

        # A field name: the workbook is refused whole, before a row is fetched.
        before = open(dest, "rb").read()
        psql(f'ALTER TABLE "{SCHEMA}"."T" RENAME COLUMN "NAME" TO "\u0416"')
        stderr = self.run_excel(dest, ["SheetName=Named", "SaveType=Append"], expect=1)
        self.assertIn(f"{dest}: can not append to this workbook: the field name \u0416 (cell B1 "
                      'of sheet "Named") holds characters that code page 1252',
                      stderr + "\n".join(self.log_lines()))
        self.assertEqual(open(dest, "rb").read(), before)


if __name__ == "__main__":
    unittest.main()
