"""End-to-end Excel sessions (`brannoch session=...` against the test database) into .xls
workbooks with form controls: a gnumeric workbook with check boxes, radio buttons, scroll bars,
a spin button, a list box, a drop-down and a button, and a LibreOffice workbook with an
autofilter. "Replace" and append of another sheet keep every control with its object id,
options, linked cell and source range (an OBJ parser of our own), gnumeric reads the same
widgets with their links and captions, and LibreOffice keeps the autofilter."""
import os
import shutil
import sys
import unittest

import openpyxl

from test_excel_export import SCHEMA, ExcelTableCase, psql

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import xls_controls  # noqa: E402  (the fixtures and the OBJ parser of the sstool checks)
import xls_drawings  # noqa: E402


class XlsControlSessions(ExcelTableCase):
    def test_sessions_keep_the_controls_of_other_sheets(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        made = {"gnumeric": (xls_controls.gnumeric_fixture(self.dir), "Plain"),
                "lo": (xls_controls.autofilter_fixture(self.dir), "Other")}
        for maker, (path, other) in made.items():
            objs = xls_controls.controls_of_records(path)
            self.assertTrue(objs, maker)
            widgets = xls_controls.gnumeric_widgets(self.dir, path)
            dest = os.path.join(self.dir, f"{maker}-dest.xls")
            shutil.copy(path, dest)
            self.run_excel(dest, [f"SheetName={other}", "SaveType=Replace"])
            self.run_excel(dest, [f"SheetName={other}", "SaveType=Append"])
            self.assertEqual(xls_controls.controls_of_records(dest), objs, maker)
            self.assertEqual(xls_controls.gnumeric_widgets(self.dir, dest), widgets, maker)
            xls_drawings.check_drawing_records(dest, strict=maker != "gnumeric")
            book = openpyxl.load_workbook(xls_drawings.soffice(self.dir, dest, "xlsx"))
            self.assertGreater(book[other].max_row, 1, maker)
            if maker == "lo":
                self.assertEqual(book["Filtered"].auto_filter.ref, "A1:C4")


if __name__ == "__main__":
    unittest.main()
