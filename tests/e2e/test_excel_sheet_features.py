"""End-to-end Excel sessions of `brannoch session=...` against the test database that replace
and append the sheet "Data" of a workbook whose other sheets carry hyperlinks, frozen panes,
an auto filter with its sort state, data validations, conditional formats, protection and print
settings: openpyxl compares the untouched sheets' features with the input's, zipfile checks that
every r:id resolves, LibreOffice converts the result. Without the database the tests skip, and
fail under CI=true."""
import os
import sys
import tempfile

import openpyxl

from test_excel_export import ExcelTableCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import sheet_features  # noqa: E402


class SheetFeatureSessions(ExcelTableCase):
    def run_excel(self, dest, extra):
        super().run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0", *extra])

    def test_replace_and_append_keep_the_other_sheets_features(self):
        made = os.path.join(self.dir, "made.xlsx")
        sheet_features.make_features(made)
        source = os.path.join(self.dir, "features.xlsx")
        sheet_features.with_filter(made, source)
        dest = os.path.join(self.dir, "book.xlsx")
        with open(source, "rb") as f, open(dest, "wb") as out:
            out.write(f.read())

        self.run_excel(dest, ["SaveType=Replace"])
        sheet_features.check_package(dest)
        sheet_features.assert_same_features(source, dest, ["A", "B"])
        book = openpyxl.load_workbook(dest)
        self.assertEqual(book.sheetnames, ["A", "Data", "B"])
        self.assertEqual([r[0] for r in book["Data"].iter_rows(values_only=True)],
                         ["ID", 1, 2, 3, 4, 5])

        self.run_excel(dest, ["SaveType=Append"])
        sheet_features.check_package(dest)
        sheet_features.assert_same_features(source, dest, ["A", "B"])
        book = openpyxl.load_workbook(dest)
        self.assertEqual([r[0] for r in book["Data"].iter_rows(values_only=True)],
                         ["ID", 1, 2, 3, 4, 5, 1, 2, 3, 4, 5])
        with tempfile.TemporaryDirectory() as folder:
            rows = sheet_features.libreoffice_converts(dest, folder)
        self.assertEqual(rows[0][0], "link")


if __name__ == "__main__":
    import unittest
    unittest.main()
