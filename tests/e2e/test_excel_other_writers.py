"""End-to-end Excel sessions (`brannoch session=...` against the test database) into workbooks
as other programs write them: a sheet name of 29 to 31 characters finds the user's sheet in an
.xlsx (openpyxl) and an .xls (xlwt) workbook, where the rows once went to a new sheet of the
name cut to 28; a sheet whose formatted empty rows run to its last row takes the rows after its
last cell, where it once counted as full; a workbook whose Normal style has a localized name
keeps one Normal style, where openpyxl could no longer open it. Read back by openpyxl, xlrd and
ElementTree."""
import os
import shutil
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
import xlrd
import xlwt

from test_excel_export import SCHEMA, ExcelTableCase, psql

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
LONG_NAME = "Employees_of_the_northern_regio"  # 31 characters


def column_a(path, sheet):
    if path.endswith(".xls"):
        book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
        rows = book.sheet_by_name(sheet)
        return book.sheet_names(), [rows.cell_value(r, 0) for r in range(rows.nrows)]
    book = openpyxl.load_workbook(path)
    return book.sheetnames, [row[0] for row in book[sheet].iter_rows(values_only=True)]


class OtherWritersSessions(ExcelTableCase):
    def setUp(self):
        super().setUp()
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit an xls cell

    def append(self, dest, sheet, save_type="Append"):
        self.run_excel(dest, [f"SheetName={sheet}", "ReplaceExistFile=0",
                              f"SaveType={save_type}"])

    def test_a_long_sheet_name_finds_the_users_sheet(self):
        for length in (29, 31):
            name = LONG_NAME[:length]
            for extension in (".xlsx", ".xls"):
                with self.subTest(length=length, extension=extension):
                    dest = os.path.join(self.dir, f"long{length}{extension}")
                    if extension == ".xls":
                        book = xlwt.Workbook()
                        book.add_sheet("First").write(0, 0, "first")
                        book.add_sheet(name).write(0, 0, "kept")
                        book.save(dest)
                    else:
                        book = openpyxl.Workbook()
                        book.active.title = "First"
                        book.create_sheet(name)["A1"] = "kept"
                        book.save(dest)
                    self.append(dest, name)
                    sheets, rows = column_a(dest, name)
                    self.assertEqual(sheets, ["First", name])
                    self.assertEqual([str(v).split(".")[0] for v in rows],
                                     ["kept", "1", "2", "4", "5"])

    def test_formatted_empty_rows_to_the_last_row_do_not_fill_the_sheet(self):
        dest = os.path.join(self.dir, "rows.xlsx")
        book = openpyxl.Workbook()
        data = book.active
        data.title = "Data"
        data.append(["ID"])
        data.append([0])
        for row in (100, 500000, 1048576):
            data.row_dimensions[row].height = 20
        book.save(dest)
        self.append(dest, "Data")
        sheets, rows = column_a(dest, "Data")
        self.assertEqual(sheets, ["Data"])
        self.assertEqual(rows[:6], ["ID", 0, 1, 2, 4, 5])
        self.assertEqual(openpyxl.load_workbook(dest)["Data"].row_dimensions[1048576].height, 20)

    def test_a_localized_normal_style_stays_the_only_one(self):
        source = os.path.join(self.dir, "normal-source.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book.active["A1"] = "kept"
        book.create_sheet("Data")
        book.save(source)
        dest = os.path.join(self.dir, "normal.xlsx")
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "xl/styles.xml":
                    data = data.replace(b'name="Normal"', 'name="標準"'.encode())
                zout.writestr(item, data)
        for save_type in ("Append", "Replace"):
            self.append(dest, "Data", save_type)
            with zipfile.ZipFile(dest) as package:
                styles = ET.fromstring(package.read("xl/styles.xml"))
            self.assertEqual([s.get("name") for s in styles.iter(MAIN + "cellStyle")
                              if s.get("builtinId") == "0"], ["標準"])
            self.assertEqual(openpyxl.load_workbook(dest)["Keep"]["A1"].value, "kept")


if __name__ == "__main__":
    unittest.main()
