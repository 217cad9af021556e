"""End-to-end Excel sessions (`brannoch session=...` against the test database) that replace or
append to a sheet of .xls workbooks made by LibreOffice and gnumeric from one openpyxl book: the
data validations, conditional formats, autofilters (with and without criteria) and defined names
of the other sheets come back as they were. LibreOffice converts the input and our output to
xlsx (the sheet XML's dataValidation, conditionalFormatting and autoFilter, the workbook's
definedName, read with zipfile/ElementTree); gnumeric converts both to its own XML (the sheets'
Validations, Conditions and Filters); xlrd reads the names."""
import gzip
import os
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
import xlrd
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

from test_excel_export import NAMES, SCHEMA, ExcelTableCase, psql

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
GNM = "{http://www.gnumeric.org/v10.dtd}"


def validation(kind, formula1=None, formula2=None, operator=None, cells="A1"):
    rule = DataValidation(type=kind, formula1=formula1, formula2=formula2, operator=operator,
                          showErrorMessage=True, showInputMessage=True)
    rule.promptTitle, rule.prompt = "Enter " + kind, "A " + kind + " value"
    rule.errorTitle, rule.error = "Not a " + kind, "Try again: " + kind
    rule.add(cells)
    return rule


def source_book(path):
    """Sheets "Keep" (validations of every kind, one through a name, conditional formats, an autofilter without
    criteria), "Filtered" (an autofilter with a criterion) and "Data" (replaced or appended to);
    names of the workbook and of a sheet."""
    book = openpyxl.Workbook()
    keep = book.active
    keep.title = "Keep"
    for row in range(1, 8):
        keep.append([row, row * 1.5, f"t{row}"])
    for rule in (validation("list", '"red,green,blue"', cells="D1:D5"),
                 validation("whole", "1", "10", "between", cells="E1:E5"),
                 validation("decimal", "0.5", None, "greaterThan", cells="F1"),
                 validation("date", "DATE(2024,1,1)", None, "greaterThanOrEqual", cells="G1"),
                 validation("textLength", "5", None, "lessThanOrEqual", cells="H1"),
                 validation("custom", "ISNUMBER(A1)", cells="I1"),
                 # Through a name that comes after one the replace removes with its sheet.
                 validation("list", "Shades", cells="J1")):
        keep.add_data_validation(rule)
    red = PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")
    keep.conditional_formatting.add("A1:A7", CellIsRule(operator="greaterThan", formula=["3"],
                                                        fill=red))
    keep.conditional_formatting.add("B1:B7", FormulaRule(formula=["MOD(B1,2)=0"], fill=red))
    keep.auto_filter.ref = "A1:C7"
    filtered = book.create_sheet("Filtered")
    filtered.append(["Name", "Size"])
    for row in range(1, 6):
        filtered.append([f"n{row}", row])
    filtered.auto_filter.ref = "A1:B6"
    filtered.auto_filter.add_filter_column(1, ["2", "4"])
    data = book.create_sheet("Data")
    data.append(NAMES)
    data.append([99, "old row"])
    # Its filter's name is written before the others: the replace removes it.
    data.auto_filter.ref = "A1:B2"
    book.defined_names.append(DefinedName("KeepArea", attr_text="Keep!$A$1:$C$7"))
    book.defined_names.append(DefinedName("Local", attr_text="Keep!$B$2", localSheetId=0))
    book.defined_names.append(DefinedName("Shades", attr_text="Keep!$C$1:$C$3"))
    book.defined_names.append(DefinedName("Aaa", attr_text="Data!$A$1", localSheetId=2))
    book.save(path)


def lo_xlsx(folder, source):
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{folder}/lo-profile",
                    "--convert-to", "xlsx", "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".xlsx")


def canonical(element):
    return ET.tostring(element, encoding="unicode")


def lo_features(folder, path):
    """The features of every sheet but Data and the names, as LibreOffice writes them."""
    with zipfile.ZipFile(lo_xlsx(folder, path)) as package:
        workbook = ET.fromstring(package.read("xl/workbook.xml"))
        rels = ET.fromstring(package.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        result = {}
        for sheet in workbook.iter(MAIN + "sheet"):
            name = sheet.get("name")
            if name.startswith("Data"):
                continue
            rid = sheet.get("{http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships}id")
            root = ET.fromstring(package.read("xl/" + targets[rid]))
            result[name] = [canonical(e) for tag in ("dataValidations", "conditionalFormatting",
                                                     "autoFilter")
                            for e in root.iter(MAIN + tag)]
        # A replaced sheet moves to the place new sheets take: local names go by sheet name.
        sheets = [sheet.get("name") for sheet in workbook.iter(MAIN + "sheet")]
        # The replaced sheet's own names go with it.
        names = sorted(name for name in ((n.get("name"), n.get("localSheetId") and
                                          sheets[int(n.get("localSheetId"))], n.text)
                                         for n in workbook.iter(MAIN + "definedName"))
                       if name[1] != "Data")
    return result, names


def gnumeric_features(path):
    target = path + ".gnumeric"
    subprocess.run(["ssconvert", path, target], check=True, capture_output=True, timeout=240)
    with gzip.open(target) as f:
        root = ET.parse(f).getroot()
    result = {}
    for sheet in root.iter(GNM + "Sheet"):
        name = sheet.find(GNM + "Name").text
        if name.startswith("Data"):
            continue
        parts = []
        for tag in ("Validation", "Condition", "Filter"):
            parts += [canonical(e) for e in sheet.iter(GNM + tag)]
        result[name] = parts
    return result


def xlrd_names(path):
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    sheets = book.sheet_names()
    return sorted((n.name, sheets[n.scope] if n.scope >= 0 else None, n.hidden,
                   n.result.text if n.result else None)
                  for n in book.name_obj_list if n.scope < 0 or sheets[n.scope] != "Data")


class XlsSheetFeatures(ExcelTableCase):
    maxDiff = None

    def test_replace_and_append_keep_the_other_sheets_features(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        source = os.path.join(self.dir, "source.xlsx")
        source_book(source)
        made = {"libreoffice": os.path.join(self.dir, "libreoffice.xls"),
                "gnumeric": os.path.join(self.dir, "gnumeric.xls")}
        out = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", "xls", "--outdir", out, source],
                       check=True, capture_output=True, timeout=240)
        os.rename(os.path.join(out, "source.xls"), made["libreoffice"])
        subprocess.run(["ssconvert", source, made["gnumeric"]], check=True, capture_output=True,
                       timeout=240)
        for maker, path in made.items():
            lo_before = lo_features(self.dir, path)
            gnumeric_before = gnumeric_features(path)
            names_before = xlrd_names(path)
            # The fixture holds what it is meant to: six validations, two formats, two filters.
            self.assertEqual(len(lo_before[0]["Keep"]), 4, (maker, lo_before))
            self.assertEqual(len(lo_before[0]["Filtered"]), 1, (maker, lo_before))
            self.assertIn("KeepArea", [n[0] for n in names_before], maker)
            for extra in (["SaveType=Replace"], ["SaveType=Append"]):
                self.run_excel(path, ["SheetName=Data", *extra])
                self.assertEqual(lo_features(self.dir, path), lo_before, (maker, extra))
                self.assertEqual(gnumeric_features(path), gnumeric_before, (maker, extra))
                self.assertEqual(xlrd_names(path), names_before, (maker, extra))

    def test_names_whose_sheet_a_replace_took_stay_writable(self):
        """Names of the workbook that point at the replaced sheet (a cell, a union of two
        cells) name the new sheet of its name, as the formulas pointing there do, also after a
        second replace; a name of another sheet keeps its cell."""
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        source = os.path.join(self.dir, "names.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book.active["A1"] = 1
        book.create_sheet("Data")["A1"] = 5
        book.defined_names.append(DefinedName("DataCell", attr_text="Data!$A$1"))
        book.defined_names.append(DefinedName("DataPair", attr_text="Data!$A$1,Data!$B$2"))
        book.defined_names.append(DefinedName("KeepCell", attr_text="Keep!$A$1"))
        book.save(source)
        out = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["soffice", "--headless",
                        f"-env:UserInstallation=file://{self.dir}/lo-profile",
                        "--convert-to", "xls", "--outdir", out, source],
                       check=True, capture_output=True, timeout=240)
        path = os.path.join(out, "names.xls")
        for _ in range(2):
            self.run_excel(path, ["SheetName=Data", "SaveType=Replace"])
            book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
            self.assertEqual(book.sheet_by_name("Data").cell_value(0, 0), NAMES[0])
            texts = {n.name: n.result.text if n.result else None for n in book.name_obj_list}
            self.assertEqual(sorted(texts), ["DataCell", "DataPair", "KeepCell"], texts)
            self.assertEqual(texts["KeepCell"], "Keep!$A$1")
            self.assertEqual(texts["DataCell"], "Data!$A$1")
            self.assertEqual(texts["DataPair"], "Data!$A$1,Data!$B$2")
        names = {n.get("name"): n.text for n in ET.fromstring(zipfile.ZipFile(
            lo_xlsx(self.dir, path)).read("xl/workbook.xml")).iter(MAIN + "definedName")}
        self.assertEqual(names["KeepCell"], "Keep!$A$1")
        self.assertEqual(names["DataCell"], "Data!$A$1")


if __name__ == "__main__":
    unittest.main()
