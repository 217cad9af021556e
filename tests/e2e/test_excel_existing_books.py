"""Excel sessions (`brannoch session=...` against the test database) into workbooks users keep
and refresh, in both formats, on workbooks LibreOffice, gnumeric, openpyxl and xlwt made here and
on our own. A Report sheet's formulas, defined names, validation and chart series over Data name
the new Data after two Replace runs and an append (LibreOffice's reading of them, its values
after its own calculation, openpyxl and xlrd); the totals of the other sheets are calculated
again when the workbook is opened; a Replace takes only the numbered sheets the item's rows
made (after a full sheet), and the log says why it leaves any other; an append with a RecordLimit goes on in the last
numbered sheet; an append under another header row is said in the log. Without the database the
tests skip, and fail under CI=true."""
import csv
import os
import re
import subprocess
import sys
import unittest
import zipfile

import openpyxl
import xlrd
import xlwt
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

import e2e_support
from e2e_support import BRANNOCH, LOGON, ProgramRunCase

SSTOOL = sys.argv.pop(1)
SCHEMA = f"KEPT_{os.getpid()}"
COLUMNS = ["ID", "NAME", "AMOUNT"]
AMOUNTS = [1.5, 20, 300.25]
SUM_TEXT = "SUM(Data!C2:C100)"
LEFT_DATA_2 = ("Sheet Data_2 is not one of the sheets of table STAFF and was left as it was: its "
               "first row differs from the item's columns")


def psql(sql):
    return e2e_support.psql(sql, separator="\t")


def setUpModule():
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        return
    psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";'
         f'CREATE TABLE "{SCHEMA}"."STAFF" ("ID" integer, "NAME" text, "AMOUNT" double precision);'
         f'INSERT INTO "{SCHEMA}"."STAFF" VALUES (1, \'a\', 1.5), (2, \'b\', 20), (3, \'c\', 300.25);'
         f'CREATE TABLE "{SCHEMA}"."OTHER" ("ID" integer, "NAME" text, "AMOUNT" double precision);'
         f'INSERT INTO "{SCHEMA}"."OTHER" VALUES (4, \'d\', 10), (5, \'e\', 72.5);'
         f'CREATE TABLE "{SCHEMA}"."N" ("N" integer);'
         f'INSERT INTO "{SCHEMA}"."N" SELECT generate_series(1, 40);')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def is_xls(path):
    with open(path, "rb") as f:
        return f.read(8) == bytes.fromhex("D0CF11E0A1B11AE1")


def sheet_names(path):
    if is_xls(path):
        return xlrd.open_workbook(path, logfile=open(os.devnull, "w")).sheet_names()
    return openpyxl.load_workbook(path).sheetnames


def first_column(path, sheet):
    """The values of the sheet's column A as xlrd or openpyxl reads them."""
    if is_xls(path):
        rows = xlrd.open_workbook(path, logfile=open(os.devnull, "w")).sheet_by_name(sheet)
        return [rows.cell_value(row, 0) for row in range(rows.nrows)]
    return [row[0] for row in openpyxl.load_workbook(path)[sheet].iter_rows(values_only=True)]


class ExistingBooks(ProgramRunCase):
    def soffice(self, source, kind):
        """The workbook converted by LibreOffice (which calculates an .xls workbook's formulas
        when it loads it) into kind; the converted file's path."""
        out = os.path.join(self.dir, "lo-" + kind)
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", kind, "--outdir", out, source],
                       check=True, capture_output=True, timeout=240)
        return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)

    def run_excel(self, dest, extra, table="STAFF", expect=0):
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
            "Encoding=UTF-8", "ErrorsToAllow=0", *extra])
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, expect, "\n".join(log) + result.stderr.decode())
        return result.stderr.decode()

    def warnings(self):
        return [line[len("[warn]\t"):] for line in self.log_lines() if line.startswith("[warn]")]

    # --- Workbooks of other programs and our own -----------------------------------------------

    def openpyxl_book(self):
        """Data, the user's notes in Data_2, Report over Data (formulas, a name, a validation,
        a conditional format, a chart), Log and Other."""
        path = os.path.join(self.dir, "openpyxl.xlsx")
        book = openpyxl.Workbook()
        data = book.active
        data.title = "Data"
        data.append(COLUMNS)
        for row, amount in enumerate(AMOUNTS, start=1):
            data.append([row, f"old {row}", amount])
        book.create_sheet("Data_2")["A1"] = "my notes"
        report = book.create_sheet("Report")
        report["A1"] = "=" + SUM_TEXT
        report["A2"] = "=Data!B2"
        report["A3"] = "=SUM(DataBlock)"
        report["A4"] = '=Log!A1&"|"&Data!A1'
        book.defined_names.append(DefinedName("DataBlock", attr_text="Data!$C$2:$C$100"))
        validation = DataValidation(type="list", formula1="Data!$B$2:$B$10")
        report.add_data_validation(validation)
        validation.add("B1")
        report.conditional_formatting.add("A1", FormulaRule(
            formula=["A1>SUM(Data!$C$2:$C$4)"], fill=PatternFill("solid", fgColor="FFFF00")))
        chart = BarChart()
        chart.add_data(Reference(data, min_col=3, min_row=2, max_row=10))
        report.add_chart(chart, "D2")
        book.create_sheet("Log")["A1"] = "log"
        book.create_sheet("Other")["A1"] = "other"
        book.save(path)
        return path

    def made_books(self):
        """{maker: path}: the openpyxl workbook, LibreOffice's and gnumeric's forms of it in both
        formats (they carry the formulas' results), xlwt's .xls (formulas only), and our own .xls
        and .xlsx made by sessions (without the user's Data_2; the formulas, and the name, put in
        by sstool where it can)."""
        source = self.openpyxl_book()
        books = {"openpyxl": source}
        for kind in ("xls", "xlsx"):
            books[f"libreoffice-{kind}"] = os.path.join(self.dir, f"libreoffice.{kind}")
            os.rename(self.soffice(source, kind), books[f"libreoffice-{kind}"])
            books[f"gnumeric-{kind}"] = os.path.join(self.dir, f"gnumeric.{kind}")
            subprocess.run(["ssconvert", source, books[f"gnumeric-{kind}"]], check=True,
                           capture_output=True, timeout=240)
        path = os.path.join(self.dir, "xlwt.xls")
        book = xlwt.Workbook()
        data = book.add_sheet("Data")
        for col, name in enumerate(COLUMNS):
            data.write(0, col, name)
        book.add_sheet("Data_2").write(0, 0, "my notes")
        report = book.add_sheet("Report")
        book.add_sheet("Log").write(0, 0, "log")
        book.add_sheet("Other").write(0, 0, "other")
        report.write(0, 0, xlwt.Formula(SUM_TEXT))
        report.write(1, 0, xlwt.Formula("Data!B2"))
        report.write(3, 0, xlwt.Formula('Log!A1&"|"&Data!A1'))
        book.save(path)
        books["xlwt"] = path
        for kind in ("xls", "xlsx"):
            path = os.path.join(self.dir, f"ours.{kind}")
            for sheet in ("Data", "Report", "Other"):
                self.run_excel(path, [f"SheetName={sheet}", "SaveType=Append"])
            books[f"ours-{kind}"] = path
        subprocess.run([SSTOOL, "xls", "setformula", books["ours-xls"], books["ours-xls"],
                        "Report!A1=" + SUM_TEXT, "Report!A2=Data!B2"], check=True,
                       capture_output=True, timeout=120)
        subprocess.run([SSTOOL, "xlsx", "edit", books["ours-xlsx"], books["ours-xlsx"],
                        "add-name", "DataBlock", "Data!$C$2:$C$100"], check=True,
                       capture_output=True, timeout=120)
        return books

    def features(self, path):
        """What LibreOffice finds of the workbook's references to Data: the Report sheet's
        formulas, the defined names, the validations' lists, the conditional formats' formulas
        and the charts' series."""
        converted = self.soffice(path, "xlsx")
        book = openpyxl.load_workbook(converted)
        report = book["Report"]
        with zipfile.ZipFile(converted) as package:
            series = sorted(ref for name in package.namelist()
                            if re.fullmatch(r"xl/charts/chart\d+\.xml", name)
                            for ref in re.findall(r"<c:f>([^<]*)</c:f>",
                                                  package.read(name).decode()))
        return {
            "formulas": {c.coordinate: c.value for row in report.iter_rows() for c in row
                         if c.data_type == "f"},
            # The built-in names (print area, titles) are settings of their sheet: a replaced
            # sheet's go with it.
            "names": sorted((n.name, n.attr_text) for n in book.defined_names.definedName
                            if not n.name.startswith(("_xlnm", "Excel_BuiltIn"))),
            "validations": sorted(v.formula1 for v in report.data_validations.dataValidation),
            "conditions": sorted(formula for area in report.conditional_formatting
                                 for rule in area.rules for formula in rule.formula),
            "series": series,
        }, converted

    def test_references_to_data_survive_two_replaces_and_an_append(self):
        # The workbooks that carry the formulas' results (those of LibreOffice and gnumeric):
        # LibreOffice shows a formula's cached result of an .xlsx as it stands.
        carried = {"libreoffice-xlsx", "gnumeric-xlsx"}
        for maker, path in self.made_books().items():
            with self.subTest(maker):
                notes = "Data_2" in sheet_names(path)
                before, _ = self.features(path)
                self.assertTrue(before["formulas"] or before["names"], before)
                for save in ("Replace", "Replace", "Append"):
                    self.run_excel(path, ["SheetName=Data", f"SaveType={save}"])
                    if save == "Replace" and notes:
                        self.assertIn(LEFT_DATA_2, self.warnings())
                after, converted = self.features(path)
                self.assertEqual(after, before)
                self.assertNotIn("#REF!", str(after))
                if notes:
                    self.assertEqual(first_column(path, "Data_2"), ["my notes"])
                self.assertEqual(first_column(path, "Data"), ["ID", 1, 2, 3, 1, 2, 3])
                values = openpyxl.load_workbook(converted, data_only=True)["Report"]
                if maker in carried:
                    # They ask for the results to be calculated again when they are opened.
                    with zipfile.ZipFile(path) as package:
                        self.assertRegex(package.read("xl/workbook.xml").decode(),
                                         r'<calcPr[^>]* fullCalcOnLoad="1"')
                if "A1" in after["formulas"]:
                    # The totals of the rows written, and the cell looked up in the new Data
                    # (those that carried results carry none of the rows that were there).
                    self.assertEqual(values["A1"].value, 2 * sum(AMOUNTS))
                    self.assertEqual(values["A2"].value, "a")

    def shown_report(self, path):
        """Report's column A as LibreOffice (a profile of its own, default settings) and
        gnumeric (without --recalc) show it: both show the results they find and calculate
        only what has none or asks to be."""
        shown = {}
        out = os.path.join(self.dir, "lo-csv")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,"
                        "true,false,false,false,-1", "--outdir", out, path],
                       check=True, capture_output=True, timeout=240)
        stem = os.path.splitext(os.path.basename(path))[0]
        with open(os.path.join(out, stem + "-Report.csv"), encoding="utf-8", newline="") as f:
            shown["libreoffice"] = [row[0] for row in csv.reader(f)]
        report = os.path.join(self.dir, "report.csv")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", "-O", "sheet=Report",
                        path, report], check=True, capture_output=True, timeout=240)
        with open(report, encoding="utf-8", newline="") as f:
            shown["gnumeric"] = [row[0] for row in csv.reader(f)]
        return shown

    def test_totals_are_calculated_again_when_opened(self):
        source = self.openpyxl_book()
        # What a Replace with the rows of OTHER and an append of STAFF's make of Report's A1
        # (the total of Data's amounts) and A2 (Data's first name); LibreOffice saved the
        # workbook with 321.75 and "old 1".
        expected = {"Replace": ("OTHER", 82.5, "d"),
                    "Append": ("STAFF", 2 * sum(AMOUNTS), "old 1")}
        for kind in ("xls", "xlsx"):
            for save, (table, total, name) in expected.items():
                with self.subTest(kind=kind, save=save):
                    path = os.path.join(self.dir, f"totals-{save}.{kind}")
                    os.rename(self.soffice(source, kind), path)
                    self.run_excel(path, ["SheetName=Data", f"SaveType={save}"], table=table)
                    # Every formula record of an .xls asks to be calculated on opening, and an
                    # .xlsx holds its formulas without the results of the rows that were there:
                    # programs that show the results they find show the new ones.
                    for reader, column in self.shown_report(path).items():
                        self.assertEqual((float(column[0]), column[1]), (total, name), reader)
                    if kind == "xls":
                        continue
                    with zipfile.ZipFile(path) as package:
                        self.assertRegex(package.read("xl/workbook.xml").decode(),
                                         r'<calcPr[^>]* fullCalcOnLoad="1"')
                    # The formulas stay; a reader that does not calculate finds no result.
                    report = openpyxl.load_workbook(path)["Report"]
                    self.assertEqual(report["A1"].value, "=" + SUM_TEXT)
                    self.assertEqual(report["A4"].value, '=Log!A1&"|"&Data!A1')
                    cached = openpyxl.load_workbook(path, data_only=True)["Report"]
                    self.assertEqual([cached[f"A{row}"].value for row in range(1, 5)],
                                     [None] * 4)

    def numbered_book(self, kind):
        """Data; the user's notes in Data_2; data_3 as an earlier run left it; Data_4 as an
        earlier run left it but for a cell the user added beside its columns; Other."""
        path = os.path.join(self.dir, f"numbered.{kind}")
        sheets = [("Data", [COLUMNS, [9, "x", 1]]), ("Data_2", [["my notes"]]),
                  ("data_3", [COLUMNS, [7, "y", 2]]), ("Data_4", [COLUMNS, [8, "z", 3, "", "mine"]]),
                  ("Other", [["other"]])]
        if kind == "xls":
            book = xlwt.Workbook()
            for name, rows in sheets:
                sheet = book.add_sheet(name)
                for row, values in enumerate(rows):
                    for col, value in enumerate(values):
                        if value != "":
                            sheet.write(row, col, value)
        else:
            book = openpyxl.Workbook()
            book.remove(book.active)
            for name, rows in sheets:
                sheet = book.create_sheet(name)
                for values in rows:
                    sheet.append([None if v == "" else v for v in values])
        book.save(path)
        return path

    def test_a_replace_takes_only_the_items_own_numbered_sheets(self):
        left_4 = ("Sheet Data_4 is not one of the sheets of table STAFF and was left as it was: "
                  "it holds cells beyond the item's columns")
        # Data is not full: data_3 after it is not a sheet the item's rows went on in.
        left_3 = ("Sheet data_3 is not one of the sheets of table STAFF and was left as it was: "
                  "the sheet before it is not full")
        for kind in ("xls", "xlsx"):
            with self.subTest(kind):
                path = self.numbered_book(kind)
                self.run_excel(path, ["SheetName=Data", "SaveType=Replace"])
                self.assertEqual(self.warnings(), [LEFT_DATA_2, left_3, left_4])
                self.assertEqual(sheet_names(path), ["Data_2", "data_3", "Data_4", "Data", "Other"])
                self.assertEqual(first_column(path, "Data_2"), ["my notes"])
                self.assertEqual(first_column(path, "data_3"), ["ID", 7])
                self.assertEqual(first_column(path, "Data_4"), ["ID", 8])
                # Two rows to a sheet: Data is full, and data_3 after it takes the item's rows.
                # Rows that fill sheets pass the user's sheets over; an append goes on in the
                # last sheet of the item's, then in new ones.
                self.run_excel(path, ["SheetName=Data", "SaveType=Replace", "RecordLimit=2"])
                self.assertEqual(self.warnings(), [LEFT_DATA_2, left_4])
                self.assertEqual(sheet_names(path),
                                 ["Data_2", "Data_4", "Data", "Data_3", "Data_5", "Other"])
                self.run_excel(path, ["SheetName=Data", "SaveType=Append", "RecordLimit=2"])
                self.assertEqual(sheet_names(path), ["Data_2", "Data_4", "Data", "Data_3",
                                                     "Data_5", "Data_6", "Data_7", "Data_8",
                                                     "Other"])
                self.assertEqual(
                    [first_column(path, f"Data{n}") for n in ("", "_3", "_5", "_6", "_7", "_8")],
                    [["ID", 1], ["ID", 2], ["ID", 3], ["ID", 1], ["ID", 2], ["ID", 3]])
                self.assertEqual(first_column(path, "Data_2"), ["my notes"])
                self.assertEqual(first_column(path, "Data_4"), ["ID", 8])

    def test_appends_with_a_record_limit_go_on_in_the_last_numbered_sheet(self):
        for kind in ("xls", "xlsx"):
            with self.subTest(kind):
                path = os.path.join(self.dir, f"limit.{kind}")
                for _ in range(2):
                    self.run_excel(path, ["SheetName=A", "SaveType=Append", "RecordLimit=15"],
                                   table="N")
                names = sheet_names(path)
                self.assertEqual(sorted(names), ["A", "A_2", "A_3", "A_4", "A_5", "A_6"])
                rows = [value for name in ["A", "A_2", "A_3", "A_4", "A_5", "A_6"]
                        for value in first_column(path, name)]
                self.assertEqual([v for v in rows if v != "N"],
                                 list(range(1, 41)) + list(range(1, 41)))
                self.assertEqual(rows.count("N"), 6)  # each sheet 15 rows at most, header too
                self.assertEqual([len(first_column(path, name)) for name in ["A", "A_6"]],
                                 [15, 11])
                # A sheet of the header alone is refused, the workbook left as it was.
                before = self.read_bytes(path)
                stderr = self.run_excel(path, ["SheetName=A", "SaveType=Append", "RecordLimit=1"],
                                        table="N", expect=1)
                self.assertEqual(len(stderr.splitlines()), 1, stderr)
                self.assertIn("RecordLimit 1 leaves no room for a row under the header: set 2 or "
                              "more rows per sheet (the header counts), or 0 for as many as a "
                              "sheet holds", stderr)
                self.assertEqual(self.read_bytes(path), before)

    def test_an_append_under_another_header_is_said(self):
        for kind in ("xls", "xlsx"):
            with self.subTest(kind):
                path = os.path.join(self.dir, f"header.{kind}")
                if kind == "xls":
                    book = xlwt.Workbook()
                    sheet = book.add_sheet("Staff")
                    for col, name in enumerate(["Who", "When", "Why"]):
                        sheet.write(0, col, name)
                else:
                    book = openpyxl.Workbook()
                    book.active.title = "Staff"
                    book.active.append(["Who", "When", "Why"])
                book.save(path)
                self.run_excel(path, ["SheetName=Staff", "SaveType=Append"])
                self.assertEqual(self.warnings(),
                                 ["Sheet Staff: its first row differs from the item's columns"])
                self.assertEqual(first_column(path, "Staff"), ["Who", 1, 2, 3])
                # Under its own header row an append says nothing.
                self.run_excel(path, ["SheetName=Data", "SaveType=Append"])
                self.run_excel(path, ["SheetName=Data", "SaveType=Append"])
                self.assertEqual(self.warnings(), [])

if __name__ == "__main__":
    unittest.main()
