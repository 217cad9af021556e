"""End-to-end Excel sessions (`brannoch session=...` against the test database) into .xls
workbooks other programs made, read back by xlrd and LibreOffice: an append goes on after the
last cell read, whatever used area the file claims."""
import os
import struct
import subprocess
import unittest

import olefile
import openpyxl
import xlwt

from test_excel_export import NAMES, SCHEMA, ExcelTableCase, psql
from test_excel_xls_export import sheets_of


def set_dimensions(path, sheet_index, last_row):
    """Rewrites the DIMENSIONS record of the sheet's substream to claim rows 0..last_row."""
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream("Workbook").read())
    pos, sheet = 0, -1
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        if record_id == 0x0809 and struct.unpack_from("<H", data, pos + 6)[0] == 0x0010:
            sheet += 1
        if record_id == 0x0200 and sheet == sheet_index:
            struct.pack_into("<II", data, pos + 4, 0, last_row + 1)
            break
        pos += 4 + length
    ole.write_stream("Workbook", bytes(data))
    ole.close()


def soffice(folder, source, kind):
    out = os.path.join(folder, "lo-" + kind)
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{folder}/lo-profile",
                    "--convert-to", kind, "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)


class XlsMadeElsewhere(ExcelTableCase):
    def setUp(self):
        super().setUp()
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell

    def test_append_goes_on_after_the_last_cell(self):
        # DIMENSIONS as other writers leave it: two rows short of the cells, and the whole
        # height of a sheet over a few rows of cells.
        for label, claimed in (("short", 1), ("whole", 65535)):
            dest = os.path.join(self.dir, f"{label}.xls")
            book = xlwt.Workbook()
            sheet = book.add_sheet("Data")
            for col, name in enumerate(NAMES):
                sheet.write(0, col, name)
            for row in (1, 2, 3):
                sheet.write(row, 0, 100 + row)
                sheet.write(row, 1, f"old {row}")
            book.save(dest)
            set_dimensions(dest, 0, claimed)
            self.run_excel(dest, ["SheetName=Data", "SaveType=Append"])
            sheets = sheets_of(dest)
            self.assertEqual(list(sheets), ["Data"], label)
            rows = sheets["Data"]
            self.assertEqual([r[0] for r in rows],
                             ["ID"] + [float(i).hex() for i in (101, 102, 103, 1, 2, 4, 5)], label)
            self.assertEqual([r[1] for r in rows[1:4]], ["old 1", "old 2", "old 3"], label)
            values = openpyxl.load_workbook(soffice(self.dir, dest, "xlsx"))["Data"]
            self.assertEqual([values.cell(row, 1).value for row in range(1, 9)],
                             ["ID", 101, 102, 103, 1, 2, 4, 5], label)
            self.assertEqual(values["B4"].value, "old 3", label)


if __name__ == "__main__":
    unittest.main()
