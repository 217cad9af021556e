"""End-to-end Excel sessions (`brannoch session=...` against the test database) into .xls
workbooks with embedded charts (openpyxl bar, line and pie charts converted by LibreOffice) and
a chart sheet between two worksheets: "Replace" and append keep every chart with its series
references and types as LibreOffice reads them, the fonts its records name, and the chart
sheet's place; gnumeric reads the same charts per sheet. In an Excel 5.0/95 (BIFF5) workbook
the defined names and chart series name the sheets they named before the sessions moved them."""
import os
import shutil
import sys
import unittest

from test_excel_export import SCHEMA, ExcelTableCase, psql

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import xls_biff5  # noqa: E402
import xls_charts  # noqa: E402  (the fixtures and the readers of the sstool checks)


class XlsChartSessions(ExcelTableCase):
    def test_sessions_keep_charts_and_chart_sheets(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        embedded, with_sheet = xls_charts.fixtures(self.dir)
        for label, path in (("embedded", embedded), ("chart sheet", with_sheet)):
            expected = dict(xls_charts.xlsx_charts(xls_charts.soffice(self.dir, path, "xlsx")))
            gnumeric = dict(xls_charts.gnumeric_reads(path, self.dir))
            fonts = xls_charts.chart_fonts(path)
            kinds = xls_charts.sheet_kinds(path)
            dest = os.path.join(self.dir, label.replace(" ", "-") + "-dest.xls")
            shutil.copy(path, dest)
            self.run_excel(dest, ["SheetName=Last", "SaveType=Replace"])
            self.run_excel(dest, ["SheetName=Other", "SaveType=Append"])
            self.run_excel(dest, ["SheetName=Added", "SaveType=Append"])

            # A replaced sheet comes back before the last sheet; a chart sheet stays right after
            # the sheet it followed.
            after = xls_charts.sheet_kinds(dest)
            self.assertEqual(sorted(after), sorted(kinds + [("Added", 0)]), label)
            for at, (name, kind) in enumerate(kinds):
                if kind == 2:
                    self.assertEqual(after[after.index(kinds[at - 1]) + 1], (name, kind), after)
            actual = dict(xls_charts.xlsx_charts(xls_charts.soffice(self.dir, dest, "xlsx")))
            self.assertEqual(actual, {**expected, "Added": []}, label)
            self.assertEqual(xls_charts.chart_fonts(dest), fonts, label)
            self.assertEqual(dict(xls_charts.gnumeric_reads(dest, self.dir)),
                             {**gnumeric, "Added": 0}, label)

    def test_biff5_names_and_series_follow_their_sheets(self):
        """A BIFF5 workbook with names and charts (two embedded in its second sheet, one chart
        sheet) takes a session replacing its first sheet, which comes back before the last
        one, and one appending to its second sheet whose rows overflow onto "Second_2", placed
        before the last sheet: every name and series still names the sheet it named, as xlrd,
        LibreOffice and gnumeric read them."""
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        dest = os.path.join(self.dir, "named.xls")
        xls_biff5.named_charts(dest)
        names = xls_biff5.names_seen(self.dir, dest)
        series = xls_biff5.series_seen(self.dir, dest)
        self.run_excel(dest, ["SheetName=First", "SaveType=Replace"])
        self.run_excel(dest, ["SheetName=Second", "SaveType=Append", "RecordLimit=7"])
        sheets = [body[7:7 + body[6]].decode("latin-1")
                  for rid, body in xls_biff5.book_records(dest) if rid == 0x0085]
        self.assertEqual(sheets, ["Second", "First", "Second_2", "Graph", "Third"])
        self.assertEqual(xls_biff5.names_seen(self.dir, dest), names)
        self.assertEqual(xls_biff5.series_seen(self.dir, dest), series)


if __name__ == "__main__":
    unittest.main()
