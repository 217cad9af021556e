"""End-to-end Excel sessions of `brannoch session=...` against the test database that replace and
append the sheet "Data" of workbooks LibreOffice, gnumeric and XlsxWriter made (data bars with
extension lists, sparklines, borders named start and end, a formula over the replaced sheet), a
hand-made one with what a recent edition adds (revision ids, knownFonts, a shape's effect type)
and a formula's text result with blanks at its edges, one with extension lists inside sheet
views, filters, custom views and a chart sheet, one whose kept attributes and elements use
prefixes declared below the document element, one with a dialog sheet and a macro sheet, and
charts, pictures and a text box from XlsxWriter, openpyxl, LibreOffice and gnumeric: none is
refused, every part, element and attribute of the other sheets comes back (zipfile and
ElementTree), openpyxl reads the result and LibreOffice shows the same texts on the first sheet
(blanks included) and as many charts, pictures and shapes. Without the database the tests skip,
and fail under CI=true."""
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


def font_schemes(path):
    """The scheme of each font of the style sheet, None where a font names none."""
    with zipfile.ZipFile(path) as z:
        fonts = ET.fromstring(z.read("xl/styles.xml")).find(MAIN + "fonts")
    return [None if font.find(MAIN + "scheme") is None else font.find(MAIN + "scheme").get("val")
            for font in fonts]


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
                      "hand_extension_lists", "hand_kept_sheets", "xlsxwriter_drawings",
                      "openpyxl_drawings", "libreoffice_drawings", "gnumeric_drawings",
                      "hand_scoped_prefixes"):
            with self.subTest(maker=maker):
                source = getattr(peer_workbooks, "make_" + maker)(
                    os.path.join(self.dir, maker + ".xlsx"))
                dest = os.path.join(self.dir, maker + "-book.xlsx")
                shutil.copy(source, dest)
                sheets = openpyxl.load_workbook(source).sheetnames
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
                    # A font that names no scheme shows its own face, not the theme's (fonts
                    # no cell uses may go from the end of the list).
                    schemes = list(zip(font_schemes(before), font_schemes(dest)))
                    self.assertEqual([b for b, _ in schemes], [a for _, a in schemes], save_type)
                    book = openpyxl.load_workbook(dest)
                    self.assertEqual(book.sheetnames, sheets)
                    self.assertEqual([r[0] for r in book["Data"].iter_rows(values_only=True)],
                                     ["ID", *ids])
                sheet_features.check_package(dest)
                with tempfile.TemporaryDirectory() as folder:
                    rows = sheet_features.libreoffice_converts(dest, folder)
                    # As many charts, pictures and shapes as LibreOffice found in the source.
                    self.assertEqual(sheet_features.libreoffice_objects(dest, folder), objects)
                # The formula over the replaced sheet is calculated again: only its cell differs.
                self.assertEqual([r[:3] for r in rows], [r[:3] for r in first])

    def test_a_new_sheet_before_a_chart_sheet_leaves_it_its_chart(self):
        """The new sheet goes in before the last sheet, a chart sheet: its chart, background
        picture and extension lists stay with it, LibreOffice finds as many charts."""
        source = peer_workbooks.make_hand_extension_lists(os.path.join(self.dir, "ext.xlsx"),
                                                          chart_sheet_last=True)
        dest = os.path.join(self.dir, "ext-book.xlsx")
        shutil.copy(source, dest)
        ExcelTableCase.run_excel(self, dest, ["SheetName=Fresh", "ReplaceExistFile=0",
                                              "SaveType=Replace"])
        book = openpyxl.load_workbook(dest)
        self.assertEqual(book.sheetnames, ["A", "Data", "B", "Fresh", "C"])
        self.assertEqual(len(book["C"]._charts), 1)
        self.assertEqual([r[0] for r in book["Fresh"].iter_rows(values_only=True)],
                         ["ID", 1, 2, 3, 4, 5])
        with zipfile.ZipFile(dest) as z:
            self.assertFalse([n for n in z.namelist() if "worksheets/_rels/sheet4" in n])
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(sheet_features.libreoffice_objects(dest, folder),
                             sheet_features.libreoffice_objects(source, folder))

    def test_dialog_and_macro_sheets_take_no_rows(self):
        """Appending to a dialog or macro sheet is refused, the workbook left as it was."""
        dest = peer_workbooks.make_hand_kept_sheets(os.path.join(self.dir, "kept.xlsx"))
        for sheet, kind in (("Dialog1", "dialog"), ("Macro1", "macro")):
            before = self.read_bytes(dest)
            stderr = ExcelTableCase.run_excel(self, dest, [f"SheetName={sheet}",
                                                           "ReplaceExistFile=0",
                                                           "SaveType=Append"], expect=None)
            self.assertIn(f'The {kind} sheet "{sheet}" can not hold cells',
                          stderr + "\n".join(self.log_lines()))
            self.assertEqual(self.read_bytes(dest), before)


if __name__ == "__main__":
    import unittest
    unittest.main()
