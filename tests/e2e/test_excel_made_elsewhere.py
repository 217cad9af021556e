"""End-to-end Excel sessions of `brannoch session=...` against the test database that replace and
append the sheet "Data" of workbooks LibreOffice, gnumeric and XlsxWriter made (data bars with
extension lists, sparklines, borders named start and end, a formula over the replaced sheet), a
hand-made one with what a recent edition adds (revision ids, knownFonts, a shape's effect type)
and charts, pictures and a text box from XlsxWriter, openpyxl and LibreOffice: none is refused,
every part, element and attribute of the other sheets comes back (zipfile and ElementTree),
openpyxl reads the result and LibreOffice shows the same texts on the first sheet and as many
charts, pictures and shapes. Without the database the tests skip, and fail under CI=true."""
import os
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

from test_excel_export import ExcelTableCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import package_compare  # noqa: E402
import peer_workbooks  # noqa: E402
import sheet_features  # noqa: E402

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def data_part(path):
    """The part name of the sheet called Data."""
    with zipfile.ZipFile(path) as z:
        names = [s.get("name") for s in ET.fromstring(z.read("xl/workbook.xml")).iter(
            MAIN + "sheet")]
    return f"xl/worksheets/sheet{names.index('Data') + 1}.xml"


class MadeElsewhereSessions(ExcelTableCase):
    def run_excel(self, dest, extra):
        super().run_excel(dest, ["SheetName=Data", "ReplaceExistFile=0", *extra])

    def test_replace_and_append_keep_what_other_programs_wrote(self):
        for maker in ("libreoffice", "gnumeric", "xlsxwriter", "hand_later_editions",
                      "xlsxwriter_drawings", "openpyxl_drawings", "libreoffice_drawings"):
            with self.subTest(maker=maker):
                source = getattr(peer_workbooks, "make_" + maker)(
                    os.path.join(self.dir, maker + ".xlsx"))
                dest = os.path.join(self.dir, maker + "-book.xlsx")
                shutil.copy(source, dest)
                with tempfile.TemporaryDirectory() as folder:
                    first = sheet_features.libreoffice_converts(source, folder)
                    objects = sheet_features.libreoffice_objects(source, folder)
                for save_type, ids in (("Replace", [1, 2, 3, 4, 5]),
                                       ("Append", [1, 2, 3, 4, 5] * 2)):
                    before = dest + "." + save_type
                    shutil.copy(dest, before)
                    self.run_excel(dest, [f"SaveType={save_type}"])
                    written = data_part(before)
                    lines = [line for line in package_compare.lost(package_compare.differences(
                        before, dest, rewritten="all",
                        dropped=("xl/calcChain.xml", "docProps/app.xml")))
                        if not line.startswith(written + ":")]
                    self.assertEqual(lines, [], save_type)
                    book = openpyxl.load_workbook(dest)
                    self.assertEqual(book.sheetnames, ["A", "Data", "B"])
                    self.assertEqual([r[0] for r in book["Data"].iter_rows(values_only=True)],
                                     ["ID", *ids])
                sheet_features.check_package(dest)
                with tempfile.TemporaryDirectory() as folder:
                    rows = sheet_features.libreoffice_converts(dest, folder)
                    # As many charts, pictures and shapes as LibreOffice found in the source.
                    self.assertEqual(sheet_features.libreoffice_objects(dest, folder), objects)
                # The formula over the replaced sheet is calculated again: only its cell differs.
                self.assertEqual([r[:3] for r in rows], [r[:3] for r in first])


if __name__ == "__main__":
    import unittest
    unittest.main()
