"""End-to-end Excel sessions of `brannoch session=...` against the test database into a workbook
made by openpyxl whose other sheets hold comments, tables and a chartsheet: replace and append
keep them (openpyxl compares comments with their authors and tables with their areas and
styles), every relationship id resolves, the chart parts come back byte for byte, and
LibreOffice converts the result."""
import os
import subprocess
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.worksheet.table import Table, TableStyleInfo

from e2e_support import BRANNOCH, LOGON, ProgramRunCase
from test_excel_export import NAMES, TABLE_DDL, SCHEMA, psql

PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def make_workbook(path):
    book = openpyxl.Workbook()
    notes = book.active
    notes.title = "Notes"
    notes["A1"] = "kept"
    notes["A1"].comment = Comment("a note", "Alice")
    notes["B4"].comment = Comment("second\nline", "Bob")
    book.create_sheet("Data")["A1"] = "old"
    tables = book.create_sheet("Tables")
    for row in (["Name", "Qty"], ["a", 1], ["b", 2]):
        tables.append(row)
    table = Table(displayName="Stock", ref="A1:B3")
    table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium2", showRowStripes=True)
    tables.add_table(table)
    chart = book.create_chartsheet("Chart")
    bars = BarChart()
    bars.add_data(Reference(tables, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    chart.add_chart(bars)
    book.save(path)


def sub_parts(path):
    book = openpyxl.load_workbook(path)
    comments = {ws.title: {c.coordinate: (c.comment.text, c.comment.author)
                           for row in ws.iter_rows() for c in row if c.comment}
                for ws in book.worksheets if ws.title != "Data"}
    tables = {(ws.title, t.displayName): (t.ref, t.tableStyleInfo.name)
              for ws in book.worksheets for t in ws.tables.values()}
    # Where the session puts Data is the exporter's rule; the other sheets keep their order.
    return [n for n in book.sheetnames if n != "Data"], comments, tables


def check_package(test, path):
    """Every relationship target exists and every r:id of a part names one of its relationships;
    returns the parts by name."""
    with zipfile.ZipFile(path) as package:
        parts = {name: package.read(name) for name in package.namelist()}
    for name, data in parts.items():
        if not name.endswith(".rels"):
            continue
        folder, rels = name.split("_rels/")
        source = folder + rels[:-len(".rels")]
        ids = set()
        for rel in ET.fromstring(data).iter(PKG + "Relationship"):
            ids.add(rel.get("Id"))
            target = rel.get("Target")
            target = (target[1:] if target.startswith("/")
                      else os.path.normpath(os.path.join(folder, target)))
            test.assertTrue(target in parts, (name, rel.attrib))
        if source.endswith(".xml") and source in parts:
            for element in ET.fromstring(parts[source]).iter():
                for key, value in element.attrib.items():
                    if key.startswith(REL):
                        test.assertTrue(value in ids, (source, key, value))
    return parts


class ExcelSubPartSessions(ProgramRunCase):
    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";' + TABLE_DDL)

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def run_excel(self, dest, extra):
        lines = ["ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
                 f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}",
                 "Encoding=UTF-8", "ErrorsToAllow=0", *extra]
        session = self.write_session("x.uld", lines)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())

    def test_comments_tables_and_chartsheets_survive_replace_and_append(self):
        dest = os.path.join(self.dir, "made.xlsx")
        make_workbook(dest)
        before = sub_parts(dest)
        with zipfile.ZipFile(dest) as package:
            charts = {n: package.read(n) for n in package.namelist()
                      if n.startswith(("xl/charts/", "xl/drawings/drawing"))}
        for mode, ids in (("Replace", [1, 2, 3, 4, 5]), ("Append", [1, 2, 3, 4, 5] * 2)):
            self.run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0", f"SaveType={mode}"])
            self.assertEqual(sub_parts(dest), before, mode)
            book = openpyxl.load_workbook(dest)
            rows = [list(r) for r in book["Data"].iter_rows(values_only=True)]
            self.assertEqual(rows[0], NAMES)
            self.assertEqual([r[0] for r in rows[1:]], ids)
            self.assertEqual([c.title for c in book.chartsheets], ["Chart"])
            parts = check_package(self, dest)
            for name, data in charts.items():
                self.assertEqual(parts[name], data, name)
        out = os.path.join(self.dir, "lo")
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + self.dir +
                        "/lo-profile", "--convert-to", "ods", "--outdir", out, dest],
                       check=True, capture_output=True, timeout=240)
        self.assertTrue(os.path.getsize(os.path.join(out, "made.ods")) > 0)


if __name__ == "__main__":
    unittest.main()
