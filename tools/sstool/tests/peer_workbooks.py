"""Workbooks as other programs write them, for the tests that read, replace and append them:
openpyxl (formulas without cached results, data bars, icon sets, list validations, borders),
the same converted by LibreOffice (data bars with extension lists) and by gnumeric (borders
named start and end), and XlsxWriter (data bars and sparklines of a later edition, a macro
workbook with its VBA project)."""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.formatting.rule import DataBarRule, IconSetRule
from openpyxl.styles import Border, Side
from openpyxl.worksheet.datavalidation import DataValidation

# Sheet A's formula over the sheet that replace runs write: it has no cached result in the
# openpyxl file, 37.5 in the others.
SUM_FORMULA = "SUM(B1:B5)"
DATA_FORMULA = "SUM(Data!A1:A3)"


def make_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "A"
    for i in range(1, 6):
        ws.append([i, i * 2.5, f"t{i}"])
    ws["D1"] = "=" + SUM_FORMULA
    ws["D2"] = "=" + DATA_FORMULA
    ws["A1"].border = Border(left=Side(style="thin"), right=Side(style="thick"))
    ws.conditional_formatting.add(
        "A1:A5", DataBarRule(start_type="min", end_type="max", color="FF638EC6"))
    ws.conditional_formatting.add("B1:B5", IconSetRule("3Arrows", "percent", [0, 33, 67]))
    validation = DataValidation(type="list", formula1='"x,y,z"')
    ws.add_data_validation(validation)
    validation.add("C1:C5")
    data = wb.create_sheet("Data")
    data["A1"] = "old"
    wb.create_sheet("B")["A1"] = "after"
    wb.save(path)
    return path


def make_libreoffice(path):
    """The openpyxl workbook as LibreOffice writes it."""
    source = make_openpyxl(path + ".src.xlsx")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/p",
                        "--convert-to", "xlsx", "--outdir", folder, source],
                       check=True, capture_output=True, timeout=300)
        shutil.move(os.path.join(folder, os.path.basename(source)), path)
    os.remove(source)
    return path


def make_gnumeric(path):
    """The openpyxl workbook as gnumeric writes it."""
    source = make_openpyxl(path + ".src.xlsx")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["ssconvert", source, path], check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, HOME=folder))
    os.remove(source)
    return path


def make_xlsxwriter(path, vba=None):
    """Data bars and sparklines of a later edition (extension lists of the sheet and of the
    conditional format's rule); with vba (the bytes of a VBA project) a macro workbook."""
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    for row in range(5):
        ws.write_row(row, 0, [row + 1, (row + 1) * 2.5, f"t{row + 1}"])
    ws.write_formula("D1", "=" + SUM_FORMULA, None, 37.5)
    ws.write_formula("D2", "=" + DATA_FORMULA, None, 0)
    ws.conditional_format("A1:A5", {"type": "data_bar", "bar_solid": True})
    ws.add_sparkline("E1", {"range": "A!A1:A5"})
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    if vba is not None:
        with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
            f.write(vba)
        wb.add_vba_project(f.name)
    wb.close()
    if vba is not None:
        os.remove(f.name)
    return path


def make_xlsxwriter_pictures(path):
    """A header picture (a VML drawing of the sheet with its image) and a background picture."""
    import xlsxwriter
    from PIL import Image

    image = path + ".png"
    Image.new("RGB", (4, 4), (255, 0, 0)).save(image)
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    ws.write("A1", 1)
    ws.write_url("B1", "https://example.com/")
    ws.set_header("&L&G", {"image_left": image})
    ws.set_background(image)
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    wb.close()
    os.remove(image)
    return path
