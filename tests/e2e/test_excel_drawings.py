"""End-to-end Excel sessions of `brannoch session=...` against the test database into a
workbook holding pictures and charts (the fixture of tools/sstool/tests/xlsx_drawings.py: made
by openpyxl, with a shared media part, a picture hyperlink and a chart with style, colours,
user shapes and an embedded workbook). Replace and append keep every picture and chart: openpyxl
finds them again, every relationship id of a drawing or chart resolves, media and carried parts
keep their bytes, and LibreOffice converts the result."""
import os
import subprocess
import sys

import openpyxl

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "sstool", "tests"))
import xlsx_drawings as fixture  # noqa: E402

SCHEMA = f"EXCEL_DRAWINGS_{os.getpid()}"




class ExcelDrawingSessions(ProgramRunCase):
    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}"; '
             f'CREATE TABLE "{SCHEMA}"."T" ("ID" integer, "NAME" varchar(20)); '
             f'INSERT INTO "{SCHEMA}"."T" VALUES (1, \'one\'), (2, \'two\');')

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def run_excel(self, dest, save_type):
        lines = ["ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
                 f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}",
                 "Encoding=UTF-8", "ErrorsToAllow=0", "SheetName=Data", "ReplaceExistFile=0",
                 f"SaveType={save_type}"]
        session = self.write_session("x.uld", lines)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())

    def test_replace_and_append_keep_pictures_and_charts(self):
        dest = fixture.make_workbook(self.dir)
        original = os.path.join(self.dir, "original.xlsx")
        with open(original, "wb") as copy:
            copy.write(self.read_bytes(dest))
        before = fixture.pictures(dest)
        self.run_excel(dest, "Replace")
        self.assertEqual(fixture.pictures(dest), before)
        self.run_excel(dest, "Append")
        self.assertEqual(fixture.pictures(dest), before)
        rows = [list(r) for r in openpyxl.load_workbook(dest)["Data"].iter_rows(values_only=True)]
        self.assertEqual(rows, [["ID", "NAME"], [1, "one"], [2, "two"], [1, "one"], [2, "two"]])
        package = fixture.check_package(dest)
        self.assertEqual(fixture.media(package),
                         sorted([fixture.RED, fixture.BLUE, fixture.GREEN, fixture.YELLOW]))
        fixture.check_carried(package)
        self.assertEqual(fixture.libreoffice_counts(self.dir, dest, "lo"),
                         fixture.libreoffice_counts(self.dir, original, "lo-in"))


if __name__ == "__main__":
    import unittest
    unittest.main()
