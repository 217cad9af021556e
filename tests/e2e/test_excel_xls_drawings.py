"""End-to-end Excel sessions (`brannoch session=...` against the test database) into .xls
workbooks that hold pictures, notes and shapes, made by LibreOffice (from an openpyxl workbook
with PNG and JPEG pictures and comments, one longer than a record) and gnumeric: "Replace" and
append keep every picture, note (text, author, shown) and shape of the other sheets, and
replacing a sheet with a drawing takes its shapes and its cluster away; a note shape without
its NOTE record stays without one. Read back by xlrd, LibreOffice (pictures and comments through
an xlsx conversion), gnumeric and an Office Drawing walker of our own."""
import hashlib
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

import openpyxl

from test_excel_export import SCHEMA, ExcelTableCase, psql

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import xls_drawings  # noqa: E402  (the fixtures and the record walker of the sstool checks)


def media(folder, path):
    converted = xls_drawings.soffice(folder, path, "xlsx")
    with zipfile.ZipFile(converted) as package:
        return sorted(hashlib.sha256(package.read(n)).hexdigest() for n in package.namelist()
                      if "/media/" in n)


def lo_comments(folder, path):
    book = openpyxl.load_workbook(xls_drawings.soffice(folder, path, "xlsx"))
    return {sheet.title: sorted(c.comment.text for row in sheet.iter_rows() for c in row
                                if c.comment) for sheet in book.worksheets}


class XlsDrawingSessions(ExcelTableCase):
    def test_sessions_keep_the_drawings_of_other_sheets(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        made, _ = xls_drawings.fixtures(self.dir)
        xls_drawings.show_first_note(made["lo"])
        for maker, path in made.items():
            strict = maker != "gnumeric"  # gnumeric gives every drawing the same ids
            notes = xls_drawings.notes(path)
            dest = os.path.join(self.dir, f"{maker}-dest.xls")
            shutil.copy(path, dest)
            self.run_excel(dest, ["SheetName=Three", "SaveType=Replace"])
            self.run_excel(dest, ["SheetName=Three", "SaveType=Append"])
            after = xls_drawings.notes(dest)
            for name in ("One", "Two"):
                self.assertEqual(after[name], notes[name], maker)
            refs, uses = xls_drawings.check_drawing_records(dest, strict)
            if strict:
                self.assertEqual(refs, uses, maker)
                self.assertEqual(media(self.dir, dest), media(self.dir, path), maker)
                comments = lo_comments(self.dir, dest)
                self.assertIn(xls_drawings.LONG_NOTE, comments["One"])
                self.assertEqual(comments["Two"], ["second sheet"])
            subprocess.run(["ssconvert", dest, dest + ".csv"], check=True, capture_output=True,
                           timeout=240)

            # Replacing the sheet with the long note: its notes and shapes go, the others stay.
            self.run_excel(dest, ["SheetName=One", "SaveType=Replace"])
            after = xls_drawings.notes(dest)
            self.assertEqual(after["One"], [], maker)
            self.assertEqual(after["Two"], notes["Two"], maker)
            xls_drawings.check_drawing_records(dest, strict)
            if strict:
                self.assertEqual(len(media(self.dir, dest)), 2, maker)

    def test_a_note_without_its_record_stays_without_one(self):
        # A note shape whose NOTE record is missing, as in files found in the wild, has no
        # cell: an append to another sheet writes it back as it was, not as a comment on A1.
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        # The fixture's compound file is put together by sstool's compound-file writer.
        xls_drawings.SSTOOL = os.path.join(os.environ["BRANNOCH_BINARY_DIR"], "bin", "sstool")
        made, _ = xls_drawings.fixtures(self.dir)
        dest = xls_drawings.without_notes_of(self.dir, made["lo"], 1)
        before = xls_drawings.notes(dest)
        self.assertEqual(before["Two"], [])
        self.run_excel(dest, ["SheetName=Three", "SaveType=Append"])
        self.assertEqual(xls_drawings.notes(dest), before)
        self.assertEqual(xls_drawings.note_objects(dest)[1], [1, 0])
        self.assertEqual(lo_comments(self.dir, dest)["Two"], [])


if __name__ == "__main__":
    unittest.main()
