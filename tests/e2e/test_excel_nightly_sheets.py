"""Excel sessions (`brannoch session=...` against the test database) that refresh a reporting
workbook night after night, in both formats, on workbooks openpyxl, xlsxwriter, xlwt and
LibreOffice made here: the user's copy of the data sheet (Data_2, the item's header, after a
Data that is not full) is left as it is by a Replace and by an Append, where a Replace once
removed it and an Append wrote under it; nights of 12, 4 and 12 rows, six to a sheet, keep a
Report formula over Data_2 and Data_3 naming them and equal to the database, where it once
became #REF! for good; a data sheet the user hid (or hid deeply) stays so after a Replace,
where it was shown. Read back by openpyxl, xlrd, LibreOffice (the formulas as it reads them)
and gnumeric's ssconvert (which calculates them itself). Without the database the tests skip,
and fail under CI=true."""
import os
import subprocess
import unittest

import openpyxl
import xlrd
import xlsxwriter
import xlwt

import e2e_support
from e2e_support import BRANNOCH, LOGON, ProgramRunCase

SCHEMA = f"NIGHTS_{os.getpid()}"
HEADER = ["ID", "NAME", "AMOUNT"]
LEFT_COPY = ("Sheet Data_2 is not one of the sheets of table SALES and was left as it was: the "
             "sheet before it is not full")
TOTAL = "SUM(Data!C2:C1000)+SUM(Data_2!C2:C1000)+SUM(Data_3!C2:C1000)"
# xlrd's visibility numbers and openpyxl's states.
STATES = {0: "visible", 1: "hidden", 2: "veryHidden"}


def psql(sql):
    return e2e_support.psql(sql, separator="\t")


def setUpModule():
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        return
    psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";'
         f'CREATE TABLE "{SCHEMA}"."SALES" ("ID" integer, "NAME" text, '
         f'"AMOUNT" double precision);')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def night(rows):
    """The table holds rows 1 .. rows, AMOUNT 1.5 times the ID; their total as the server sums."""
    psql(f'TRUNCATE "{SCHEMA}"."SALES"; INSERT INTO "{SCHEMA}"."SALES" '
         f"SELECT g, 'n' || g, g * 1.5 FROM generate_series(1, {rows}) g;")
    return float(psql(f'SELECT SUM("AMOUNT") FROM "{SCHEMA}"."SALES"').strip())


def rows_of(first, last, amount=None):
    return [[i, f"old {i}", amount if amount is not None else i * 10.0]
            for i in range(first, last + 1)]


NUMBERED = ("Data", "Data_2", "Data_3")


def sheets_after(rows):
    """Column A of Data, Data_2 and Data_3 after a night of rows, five under each header."""
    return {name: ["ID"] + list(range(5 * n + 1, min(rows, 5 * n + 5) + 1))
            for n, name in enumerate(NUMBERED)}


def is_xls(path):
    with open(path, "rb") as f:
        return f.read(8) == bytes.fromhex("D0CF11E0A1B11AE1")


def ids(path, sheet):
    """Column A of the sheet as xlrd or openpyxl reads it, numbers as integers."""
    if is_xls(path):
        rows = xlrd.open_workbook(path, logfile=open(os.devnull, "w")).sheet_by_name(sheet)
        values = [rows.cell_value(row, 0) for row in range(rows.nrows)]
    else:
        values = [row[0] for row in openpyxl.load_workbook(path)[sheet].iter_rows(values_only=True)]
    return [int(v) if isinstance(v, float) else v for v in values]


def states(path):
    """{sheet: visibility} as xlrd or openpyxl reads it."""
    if is_xls(path):
        book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
        return {sheet.name: STATES[sheet.visibility] for sheet in book.sheets()}
    return {sheet.title: sheet.sheet_state for sheet in openpyxl.load_workbook(path).worksheets}


class NightlySheets(ProgramRunCase):
    def soffice(self, source, kind):
        """The workbook converted by LibreOffice into kind; the converted file's path."""
        out = os.path.join(self.dir, "lo-" + kind)
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", kind, "--outdir", out, source],
                       check=True, capture_output=True, timeout=240)
        return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)

    def make_book(self, maker, sheets, report, hidden=None):
        """A workbook of maker ("openpyxl", "xlsxwriter", "xlwt", "libreoffice-xls" or
        "libreoffice-xlsx", the last two LibreOffice's forms of the openpyxl one): sheets is
        [(name, rows under the header)], Report's column A holds the formulas in report (Report
        goes first when a sheet is hidden, last otherwise), hidden is {sheet: state}."""
        hidden = hidden or {}
        kind = "xls" if maker.endswith("xls") or maker == "xlwt" else "xlsx"
        path = os.path.join(self.dir, f"{maker}.{kind}")
        order = [name for name, _ in sheets] + ["Report"]
        if hidden:
            order = ["Report"] + order[:-1]
        contents = dict(sheets)
        if maker.startswith("libreoffice"):
            source = self.make_book("openpyxl", sheets, report, hidden)
            os.rename(self.soffice(source, kind), path)
        elif maker == "openpyxl":
            book = openpyxl.Workbook()
            book.remove(book.active)
            for name in order:
                sheet = book.create_sheet(name)
                if name == "Report":
                    for row, formula in enumerate(report, start=1):
                        sheet.cell(row, 1, "=" + formula)
                    continue
                sheet.append(HEADER)
                for values in contents[name]:
                    sheet.append(values)
                if name in hidden:
                    sheet.sheet_state = hidden[name]
            book.active = order.index("Report")
            book.save(path)
        elif maker == "xlsxwriter":
            book = xlsxwriter.Workbook(path)
            for name in order:
                sheet = book.add_worksheet(name)
                if name == "Report":
                    for row, formula in enumerate(report):
                        sheet.write_formula(row, 0, "=" + formula)
                    sheet.activate()
                    continue
                for row, values in enumerate([HEADER] + contents[name]):
                    sheet.write_row(row, 0, values)
                if name in hidden:
                    self.assertEqual(hidden[name], "hidden")  # the only state it writes
                    sheet.hide()
            book.close()
        else:
            book = xlwt.Workbook()
            made = {name: book.add_sheet(name) for name in order}
            for name in order:
                if name == "Report":
                    for row, formula in enumerate(report):
                        made[name].write(row, 0, xlwt.Formula(formula))
                    continue
                for row, values in enumerate([HEADER] + contents[name]):
                    for col, value in enumerate(values):
                        made[name].write(row, col, value)
                if name in hidden:
                    made[name].visibility = {"hidden": 1, "veryHidden": 2}[hidden[name]]
            book.active_sheet = order.index("Report")
            book.save(path)
        return path

    def run_excel(self, dest, save, extra=()):
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=SALES", f"DestFile={dest}",
            "Encoding=UTF-8", "ErrorsToAllow=0", "SheetName=Data", f"SaveType={save}", *extra])
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())

    def warnings(self):
        return [line[len("[warn]\t"):] for line in self.log_lines() if line.startswith("[warn]")]

    def formulas(self, path):
        """Report's formulas as LibreOffice reads them (it writes them into an .xlsx)."""
        report = openpyxl.load_workbook(self.soffice(path, "xlsx"))["Report"]
        return [cell.value for row in report.iter_rows() for cell in row]

    def totals(self, path):
        """Report's column A as gnumeric calculates it."""
        shown = os.path.join(self.dir, "report.csv")
        subprocess.run(["ssconvert", "--recalc", "--export-type=Gnumeric_stf:stf_csv",
                        "-O", "sheet=Report", path, shown],
                       check=True, capture_output=True, timeout=240)
        with open(shown, encoding="utf-8") as f:
            return [float(line.split(",")[0]) for line in f.read().split()]

    def test_the_users_copy_of_the_data_sheet_is_left_alone(self):
        # Data as an earlier run left it; Data_2 the user's copy of last month's rows (ten
        # amounts of 100) under the same header; Report over both.
        sheets = [("Data", rows_of(1, 10)), ("Data_2", rows_of(101, 110, amount=100.0))]
        report = ["SUM(Data_2!C2:C1000)", "SUM(Data!C2:C1000)"]
        copy = ["ID"] + list(range(101, 111))
        for maker in ("openpyxl", "xlsxwriter", "xlwt", "libreoffice-xls", "libreoffice-xlsx"):
            with self.subTest(maker):
                path = self.make_book(maker, sheets, report)
                before = self.formulas(path)
                total = night(5)
                self.run_excel(path, "Replace")
                self.assertIn(LEFT_COPY, self.warnings())
                self.assertFalse([w for w in self.warnings() if "earlier run" in w],
                                 self.warnings())
                self.assertEqual(ids(path, "Data_2"), copy)
                self.assertEqual(ids(path, "Data"), ["ID", 1, 2, 3, 4, 5])
                self.assertEqual(self.formulas(path), before)
                self.assertEqual(self.totals(path), [1000.0, total])
                # The rows go on under Data's, not under the copy's.
                self.run_excel(path, "Append")
                self.assertIn(LEFT_COPY, self.warnings())
                self.assertEqual(ids(path, "Data"), ["ID", 1, 2, 3, 4, 5, 1, 2, 3, 4, 5])
                self.assertEqual(ids(path, "Data_2"), copy)
                self.assertEqual(self.totals(path), [1000.0, 2 * total])

    def test_three_nights_keep_the_formula_over_the_numbered_sheets(self):
        # The workbook as a night of 12 rows, six to a sheet (the header counts), left it.
        sheets = [("Data", rows_of(1, 5)), ("Data_2", rows_of(6, 10)),
                  ("Data_3", rows_of(11, 12))]
        limit = ["RecordLimit=6"]
        for maker in ("openpyxl", "xlsxwriter", "xlwt", "libreoffice-xls", "libreoffice-xlsx"):
            with self.subTest(maker):
                path = self.make_book(maker, sheets, [TOTAL])
                before = self.formulas(path)
                self.assertNotIn("#REF!", str(before))
                for rows in (12, 4, 12):
                    total = night(rows)
                    self.run_excel(path, "Replace", limit)
                    emptied = [w for w in self.warnings() if "emptied" in w]
                    if rows == 4:
                        # The short night's log names the sheets it emptied and kept.
                        self.assertEqual(emptied, [
                            f"Sheet {name} of an earlier run was emptied: the rows of table "
                            "SALES end in sheet Data; the sheet stays for what the workbook "
                            "refers to it by" for name in ("Data_2", "Data_3")])
                    else:
                        self.assertEqual(emptied, [])
                    # No earlier night's row stays; every sheet keeps its header.
                    self.assertEqual({name: ids(path, name) for name in NUMBERED},
                                     sheets_after(rows), rows)
                    self.assertEqual(self.formulas(path), before, rows)
                    self.assertEqual(self.totals(path), [total], rows)

    def test_a_hidden_data_sheet_stays_hidden(self):
        sheets = [("Data", rows_of(1, 3)), ("Other", [])]
        for maker, state in [("openpyxl", "hidden"), ("openpyxl", "veryHidden"),
                             ("xlsxwriter", "hidden"), ("xlwt", "hidden"), ("xlwt", "veryHidden"),
                             ("libreoffice-xls", "hidden"), ("libreoffice-xlsx", "hidden")]:
            with self.subTest(maker=maker, state=state):
                path = self.make_book(maker, sheets, ["SUM(Data!C2:C1000)"], {"Data": state})
                self.assertEqual(states(path)["Data"], state)
                total = night(2)
                for _ in range(2):
                    self.run_excel(path, "Replace")
                    self.assertEqual(states(path),
                                     {"Report": "visible", "Data": state, "Other": "visible"})
                    self.assertEqual(ids(path, "Data"), ["ID", 1, 2])
                    self.assertEqual(self.totals(path), [total])
                if not is_xls(path):
                    # The sheet shown on opening is one the user can see.
                    self.assertEqual(openpyxl.load_workbook(path).active.title, "Report")


if __name__ == "__main__":
    unittest.main()
