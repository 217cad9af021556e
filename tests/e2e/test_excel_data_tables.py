"""Excel sessions (`brannoch session=...` against the test database) into workbooks whose data
sheet is formatted as a table, made here by openpyxl and xlsxwriter, with a Report sheet over
the table by its name (`SUM(Sales[AMT])`, `ROWS(Sales)`). A Replace keeps the table over the
header and the new rows with its name, style and totals row, a table over other columns goes
and the log names it; an append under the table widens it; rows past RecordLimit leave the table
on its sheet. openpyxl reads the tables, LibreOffice calculates the Report and the totals row.
Without the database the tests skip, and fail under CI=true."""
import os
import subprocess
import unittest

import openpyxl
import xlsxwriter
from openpyxl.worksheet.table import Table, TableStyleInfo

import e2e_support
from e2e_support import BRANNOCH, LOGON, ProgramRunCase

SCHEMA = f"TABLES_{os.getpid()}"
COLUMNS = ["ID", "NAME", "AMT"]
OLD_ROWS = [[i, f"old {i}", i * 1.5] for i in range(1, 11)]  # sums to 82.5
NEW_AMOUNTS = [i * 2.25 for i in range(1, 31)]                # 30 rows in the database
NOTES_GONE = ("Table Notes of sheet Data was removed with the sheet: its columns are not those "
              "of table SALES")


def setUpModule():
    if not os.environ.get("BRANNOCH_TEST_DSN"):
        return
    values = ", ".join(f"({i}, 'new {i}', {amount})"
                       for i, amount in enumerate(NEW_AMOUNTS, start=1))
    e2e_support.psql(
        f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";'
        f'CREATE TABLE "{SCHEMA}"."SALES" ("ID" integer, "NAME" text, "AMT" double precision);'
        f'INSERT INTO "{SCHEMA}"."SALES" VALUES {values};')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        e2e_support.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def openpyxl_book(path):
    """Data: the header and 10 rows as the table Sales, and beside them a table Notes of the
    user's; Report over Sales by its name."""
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data.append(COLUMNS)
    for row in OLD_ROWS:
        data.append(row)
    sales = Table(displayName="Sales", ref="A1:C11")
    sales.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
    data.add_table(sales)
    for row, text in enumerate(["Remark", "mine", "too"], start=1):
        data.cell(row, 5, text)
    notes = Table(displayName="Notes", ref="E1:E3")
    notes.tableStyleInfo = TableStyleInfo(name="TableStyleLight1")
    data.add_table(notes)
    report = book.create_sheet("Report")
    report["A1"] = "=SUM(Sales[AMT])"
    report["A2"] = "=ROWS(Sales)"
    book.save(path)


def xlsxwriter_book(path):
    """Data: the header and 10 rows as the table Sales with a totals row (a label and a sum);
    Report over Sales by its name. The formulas carry no result: LibreOffice calculates them
    (and the sum names its table, which LibreOffice needs)."""
    book = xlsxwriter.Workbook(path)
    data = book.add_worksheet("Data")
    data.add_table(0, 0, len(OLD_ROWS) + 1, 2, {
        "name": "Sales", "style": "Table Style Medium 9", "data": OLD_ROWS, "total_row": True,
        "columns": [{"header": "ID", "total_string": "Total"}, {"header": "NAME"},
                    {"header": "AMT", "total_function": "sum"}]})
    data.write_formula(len(OLD_ROWS) + 1, 2, "=SUBTOTAL(109,Sales[AMT])", None, "")
    report = book.add_worksheet("Report")
    report.write_formula("A1", "=SUM(Sales[AMT])", None, "")
    report.write_formula("A2", "=ROWS(Sales)", None, "")
    book.close()


def tables(path):
    """{sheet: {table: (area, style, totals rows)}} as openpyxl reads them."""
    book = openpyxl.load_workbook(path)
    return {sheet.title: {table.displayName: (table.ref, table.tableStyleInfo.name,
                                              table.totalsRowCount or 0)
                          for table in sheet.tables.values()}
            for sheet in book.worksheets}


class DataTables(ProgramRunCase):
    def run_excel(self, dest, extra):
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=SALES", f"DestFile={dest}",
            "Encoding=UTF-8", "ErrorsToAllow=0", "SheetName=Data", *extra])
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines()
        os.remove(self.log)
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())
        return [line[len("[warn]\t"):] for line in log if line.startswith("[warn]")]

    def calculated(self, path):
        """The workbook as LibreOffice calculates it on loading (formulas without a result),
        read back by openpyxl: the values, and the formulas as LibreOffice keeps them."""
        out = os.path.join(self.dir, "calculated")
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", "xlsx", "--outdir", out, path],
                       check=True, capture_output=True, timeout=240)
        converted = os.path.join(out, os.path.basename(path))
        return (openpyxl.load_workbook(converted, data_only=True),
                openpyxl.load_workbook(converted))

    def test_a_replace_keeps_the_table_over_the_new_rows(self):
        path = os.path.join(self.dir, "openpyxl.xlsx")
        openpyxl_book(path)
        before, _ = self.calculated(path)
        self.assertEqual(before["Report"]["A1"].value, 82.5)
        # LibreOffice counts the header row in a bare table name: what follows the rows is its
        # count less the 10 rows there were.
        header_rows = before["Report"]["A2"].value - len(OLD_ROWS)

        self.assertEqual(self.run_excel(path, ["SaveType=Replace"]), [NOTES_GONE])
        self.assertEqual(tables(path), {
            "Data": {"Sales": ("A1:C31", "TableStyleMedium9", 0)}, "Report": {}})
        formulas = openpyxl.load_workbook(path)["Report"]
        self.assertEqual([formulas["A1"].value, formulas["A2"].value],
                         ["=SUM(Sales[AMT])", "=ROWS(Sales)"])
        values, kept = self.calculated(path)
        self.assertEqual(values["Report"]["A1"].value, sum(NEW_AMOUNTS))
        self.assertEqual(values["Report"]["A2"].value, len(NEW_AMOUNTS) + header_rows)
        self.assertEqual(kept["Report"]["A1"].value, "=SUM(Sales[AMT])")

    def test_a_replace_keeps_the_totals_row_under_the_new_rows(self):
        path = os.path.join(self.dir, "xlsxwriter.xlsx")
        xlsxwriter_book(path)
        self.assertEqual(self.run_excel(path, ["SaveType=Replace"]), [])
        self.assertEqual(tables(path), {
            "Data": {"Sales": ("A1:C32", "TableStyleMedium9", 1)}, "Report": {}})
        data = openpyxl.load_workbook(path)["Data"]
        self.assertEqual([data["A32"].value, data["C32"].value],
                         ["Total", "=SUBTOTAL(109,Sales[AMT])"])
        self.assertIsNone(data["A33"].value)
        values, _ = self.calculated(path)
        self.assertEqual(values["Data"]["C32"].value, sum(NEW_AMOUNTS))
        self.assertEqual(values["Data"]["C31"].value, NEW_AMOUNTS[-1])
        self.assertEqual(values["Report"]["A1"].value, sum(NEW_AMOUNTS))

    def test_an_append_under_the_table_widens_it(self):
        path = os.path.join(self.dir, "openpyxl.xlsx")
        openpyxl_book(path)
        before, _ = self.calculated(path)
        self.assertEqual(self.run_excel(path, ["SaveType=Append"]), [])
        self.assertEqual(tables(path), {
            "Data": {"Sales": ("A1:C41", "TableStyleMedium9", 0),
                     "Notes": ("E1:E3", "TableStyleLight1", 0)},
            "Report": {}})
        values, _ = self.calculated(path)
        self.assertEqual(values["Report"]["A1"].value, 82.5 + sum(NEW_AMOUNTS))
        self.assertEqual(values["Report"]["A2"].value,
                         before["Report"]["A2"].value + len(NEW_AMOUNTS))

    def test_rows_past_the_record_limit_leave_the_table_on_its_sheet(self):
        path = os.path.join(self.dir, "xlsxwriter.xlsx")
        xlsxwriter_book(path)
        self.run_excel(path, ["SaveType=Replace", "RecordLimit=12"])
        # Data holds the header and 11 rows, Data_2 and Data_3 the rest under their headers.
        self.assertEqual(tables(path), {
            "Data": {"Sales": ("A1:C13", "TableStyleMedium9", 1)},
            "Data_2": {}, "Data_3": {}, "Report": {}})
        values, _ = self.calculated(path)
        self.assertEqual(values["Data"]["C13"].value, sum(NEW_AMOUNTS[:11]))
        self.assertEqual([row[0] for row in values["Data_3"].iter_rows(values_only=True)],
                         ["ID", *range(23, 31)])


if __name__ == "__main__":
    unittest.main()
