"""End-to-end Excel sessions (`brannoch session=...` against the test database) into .xls
workbooks other programs made, read back by xlrd and LibreOffice: an append goes on after the
last cell read, whatever used area the file claims; array formulas keep their records in the
order readers demand (and their texts) through replaces of another sheet; a replace leaves the
replaced sheet's print area out, the names that named the others' names still name them, and
formulas keep the names they use."""
import os
import struct
import subprocess
import unittest

import olefile
import openpyxl
import xlrd
import xlsxwriter
import xlwt
from openpyxl.workbook.defined_name import DefinedName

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

    def test_array_formulas_keep_their_records_through_replaces(self):
        # gnumeric's workbook: an array formula whose results are texts and a formula with a
        # text result, beside the sheet that a session replaces twice.
        source = os.path.join(self.dir, "arrays.xlsx")
        book = xlsxwriter.Workbook(source)
        calc = book.add_worksheet("Calc")
        for row, value in enumerate((1, 5, 9)):
            calc.write_number(row, 0, value)
        calc.write_array_formula("B1:B3", '{=IF(A1:A3>2,"big","small")}')
        calc.write_formula("C1", '=CONCATENATE("n",A1)')
        book.add_worksheet("Data").write_row(0, 0, NAMES)
        book.close()
        dest = os.path.join(self.dir, "arrays.xls")
        subprocess.run(["ssconvert", "--recalc", source, dest], check=True, capture_output=True,
                       timeout=120)
        expected = sheets_of(dest)["Calc"]
        self.assertEqual([r[1] for r in expected], ["small", "big", "big"])
        for _ in range(2):
            self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
            self.assertEqual(sheets_of(dest)["Calc"], expected)
        values = openpyxl.load_workbook(soffice(self.dir, dest, "xlsx"), data_only=True)["Calc"]
        self.assertEqual([values[f"B{row}"].value for row in (1, 2, 3)], ["small", "big", "big"])
        self.assertEqual(values["C1"].value, "n1")

    def test_a_replace_keeps_names_of_other_sheets_names(self):
        # gnumeric writes the sheets' own names in sheet order: replacing Data leaves its print
        # area out (a setting of the old sheet), and the names after it move up. Delta names
        # Keep's Beta through another book's kind of name token (Keep!Beta), which must follow
        # it as a plain name token does; Epsilon names Data's own name Alpha, which stays the
        # new Data's.
        source = os.path.join(self.dir, "names.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Data"
        book.active["A1"] = 1
        book.active.print_area = "A1:B2"
        book.create_sheet("Keep")["A1"] = 5
        book.defined_names.append(DefinedName("Alpha", attr_text="Data!$A$1", localSheetId=0))
        book.defined_names.append(DefinedName("Beta", attr_text="Keep!$A$1", localSheetId=1))
        book.defined_names.append(DefinedName("Delta", attr_text="Keep!Beta*2.5"))
        book.defined_names.append(DefinedName("Epsilon", attr_text="Data!Alpha*2"))
        book.save(source)
        dest = os.path.join(self.dir, "names.xls")
        subprocess.run(["ssconvert", source, dest], check=True, capture_output=True, timeout=120)

        def names():
            return [(n.name, n.scope) for n in
                    xlrd.open_workbook(dest, logfile=open(os.devnull, "w")).name_obj_list]
        # Data's names: its print area and title (built-in settings of the sheet), and Alpha.
        self.assertEqual(sorted(name for name, scope in names() if scope == 0),
                         ["Alpha", "Print_Area", "Sheet_Title"])
        self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
        self.assertEqual(sorted(name for name, scope in names() if scope == 0), ["Alpha"])
        self.assertIn(("Beta", 1), names())
        listed = xlrd.open_workbook(dest, logfile=open(os.devnull, "w")).name_obj_list
        # Delta's token names Keep's Beta; Epsilon's, which named the replaced sheet's own
        # Alpha, names the new sheet's.
        for name, wanted in (("Delta", ("Beta", 1)), ("Epsilon", ("Alpha", 0))):
            code = next(n.raw_formula for n in listed if n.name == name)
            named = listed[struct.unpack_from("<H", code, 3)[0] - 1]
            self.assertEqual((named.name, named.scope), wanted, name)
        converted = openpyxl.load_workbook(soffice(self.dir, dest, "xlsx"))
        found = {n.name: n.attr_text for n in converted.defined_names.definedName
                 if n.name in ("Delta", "Epsilon")}
        self.assertEqual(found["Delta"], "Beta*2.5")
        # LibreOffice writes the local name with or without its sheet.
        self.assertRegex(found["Epsilon"], r"^(Data!)?Alpha\*2$")

    def test_names_after_a_replaced_sheets_own_stay_named(self):
        # LibreOffice's workbook: a name of the sheet a session replaces comes before the names
        # of "Keep", which its formulas use behind the memory tokens of an intersection and a
        # range of names; the replace deletes the first, and the others move up.
        source = os.path.join(self.dir, "names.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Data"
        book.active.append(NAMES)
        keep = book.create_sheet("Keep")
        keep["A1"], keep["A2"], keep["B2"] = 2, 3, 4
        keep["C1"] = "=SUM(Down Across)"
        keep["C2"] = "=SUM(Down:Across)"
        keep["C3"] = "=Corner*10"
        for name, area, sheet in (("Old", "Data!$A$1", 0), ("Across", "Keep!$A$2:$B$2", 1),
                                  ("Corner", "Keep!$A$1", 1), ("Down", "Keep!$A$1:$A$2", 1)):
            book.defined_names.append(DefinedName(name, attr_text=area, localSheetId=sheet))
        book.save(source)
        dest = soffice(self.dir, source, "xls")
        self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
        converted = soffice(self.dir, dest, "xlsx")
        formulas = openpyxl.load_workbook(converted)["Keep"]
        self.assertEqual([formulas[f"C{row}"].value for row in (1, 2, 3)],
                         ["=SUM(Down Across)", "=SUM(Down:Across)", "=Corner*10"])
        values = openpyxl.load_workbook(converted, data_only=True)["Keep"]
        self.assertEqual([values[f"C{row}"].value for row in (1, 2, 3)], [3, 9, 20])


if __name__ == "__main__":
    unittest.main()
