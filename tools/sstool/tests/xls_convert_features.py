"""An .xls workbook converted to .xlsx (`sstool xls convert`) keeps its data validations,
conditional formats and autofilters. The inputs are one openpyxl book (validations of every kind
with prompts and error texts, cell-value and formula conditional formats with fills, fonts and
borders, an autofilter without and one with criteria) converted to .xls by LibreOffice and by
gnumeric; openpyxl reads our .xlsx and compares with the book it started from (the autofilter criteria,
which the two programs store differently, with LibreOffice's own .xlsx conversion of the same
.xls). A name's function group (bits 6 to 11 of its option word, set in a copy of each .xls)
reaches the .xlsx and comes back from a round trip, as xlrd reads it."""
import os
import shutil
import subprocess
import sys
import struct
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import olefile
import openpyxl
import xlrd
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import Border, Font, PatternFill, Side
from openpyxl.styles.colors import COLOR_INDEX
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xls_drawings import soffice  # noqa: E402

SSTOOL = sys.argv[1]
TIME_LIMIT = 240


def validation(kind, formula1=None, formula2=None, operator=None, cells="A1"):
    rule = DataValidation(type=kind, formula1=formula1, formula2=formula2, operator=operator,
                          showErrorMessage=True, showInputMessage=True)
    rule.promptTitle, rule.prompt = "Enter " + kind, "A " + kind + " value"
    rule.errorTitle, rule.error = "Not a " + kind, "Try again: " + kind
    rule.add(cells)
    return rule


def source_book(path):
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
                 validation("list", "Shades", cells="J1")):
        keep.add_data_validation(rule)
    red = PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")
    keep.conditional_formatting.add("A1:A7", CellIsRule(operator="greaterThan", formula=["3"],
                                                        fill=red, font=Font(bold=True)))
    keep.conditional_formatting.add("B1:B7", FormulaRule(
        formula=["MOD(B1,2)=0"], fill=red,
        border=Border(left=Side("thin", color="FF00FF00"), bottom=Side("double",
                                                                       color="FF0000FF"))))
    keep.conditional_formatting.add("C1:C7", CellIsRule(operator="between", formula=["2", "5"],
                                                        font=Font(italic=True,
                                                                  color="FF0000FF")))
    keep.auto_filter.ref = "A1:C7"
    filtered = book.create_sheet("Filtered")
    filtered.append(["Name", "Size"])
    for row in range(1, 6):
        filtered.append([f"n{row}", row])
    filtered.auto_filter.ref = "A1:B6"
    filtered.auto_filter.add_filter_column(1, ["2", "4"])
    book.defined_names.append(DefinedName("Shades", attr_text="Keep!$C$1:$C$3"))
    book.save(path)


def rgb(color):
    """The colour as six hex digits (palette indexes resolved); None when not given."""
    if color is None or color.type not in ("rgb", "indexed"):
        return None
    value = COLOR_INDEX[color.value] if color.type == "indexed" else color.value
    return value[-6:].upper()


def validations(book):
    result = []
    for sheet in book.worksheets:
        for dv in sheet.data_validations.dataValidation:
            operator = dv.operator or "between"
            ranged = dv.type in ("whole", "decimal", "date", "time", "textLength") and \
                operator in ("between", "notBetween")
            result.append((sheet.title, str(dv.sqref), dv.type, operator if ranged or
                           dv.type not in ("list", "custom") else None, dv.formula1,
                           dv.formula2 if ranged else None, bool(dv.allow_blank),
                           dv.promptTitle, dv.prompt, dv.errorTitle, dv.error,
                           bool(dv.showInputMessage), bool(dv.showErrorMessage)))
    return sorted(result)


def borders(border):
    """(side, line style, colour) of each line a differential format draws."""
    if border is None:
        return []
    return [(name, side.style, rgb(side.color))
            for name, side in (("left", border.left), ("top", border.top),
                               ("right", border.right), ("bottom", border.bottom))
            if side is not None and side.style]


def conditional_formats(book, bold):
    result = []
    for sheet in book.worksheets:
        for cf in sheet.conditional_formatting:
            for rule in cf.rules:
                dxf = rule.dxf
                fill = dxf.fill if dxf is not None else None
                font = dxf.font if dxf is not None else None
                # A solid fill of a differential format shows its background colour.
                shown = fill is not None and fill.fill_type == "solid" and rgb(fill.bgColor)
                result.append((sheet.title, str(cf.sqref), rule.type, rule.operator,
                               list(rule.formula), shown or None,
                               bool(font.b) if font is not None and bold else None,
                               bool(font.i) if font is not None else False,
                               rgb(font.color) if font is not None else None,
                               borders(dxf.border if dxf is not None else None)))
    return sorted(result, key=repr)


def filters(book):
    return {sheet.title: (sheet.auto_filter.ref,
                          [(c.colId, c.filters.filter if c.filters else None,
                            [(f.operator, f.val) for f in c.customFilters.customFilter]
                            if c.customFilters else None)
                           for c in sheet.auto_filter.filterColumn])
            for sheet in book.worksheets}


def with_function_group(path, name, group):
    """A copy of the .xls whose NAME record `name` has the function group `group`."""
    with olefile.OleFileIO(path) as ole:
        stream = bytearray(ole.openstream("Workbook").read())
    pos, found = 0, False
    while pos + 4 <= len(stream):
        kind, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        if kind == 0x0018 and (name.encode() in body or name.encode("utf-16-le") in body):
            options = struct.unpack_from("<H", body)[0] & ~0x0FC0
            struct.pack_into("<H", stream, pos + 4, options | group << 6)
            found = True
        pos += 4 + size
    assert found, (path, name)
    copy = path + f".group{group}.xls"
    shutil.copyfile(path, copy)
    with olefile.OleFileIO(copy, write_mode=True) as ole:
        ole.write_stream("Workbook", bytes(stream))
    return copy


def function_groups(path):
    return {n.name: n.funcgroup for n in xlrd.open_workbook(path).name_obj_list}


def check_function_group(path):
    grouped = with_function_group(path, "Shades", 14)
    assert function_groups(grouped)["Shades"] == 14, function_groups(grouped)
    out = grouped + ".xlsx"
    result = subprocess.run([SSTOOL, "xls", "convert", grouped, out], capture_output=True,
                            text=True, timeout=TIME_LIMIT)
    assert result.returncode == 0, result.stderr
    with zipfile.ZipFile(out) as package:
        root = ET.fromstring(package.read("xl/workbook.xml"))
    main_ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    groups = {n.get("name"): n.get("functionGroupId") for n in root.iter(main_ns + "definedName")}
    assert groups["Shades"] == "14", groups
    back = grouped + ".back.xls"
    result = subprocess.run([SSTOOL, "xls", "roundtrip", grouped, back], capture_output=True,
                            text=True, timeout=TIME_LIMIT)
    assert result.returncode == 0, result.stderr
    assert function_groups(back)["Shades"] == 14, function_groups(back)


def main():
    folder = tempfile.mkdtemp(prefix="xls-convert-features-")
    try:
        source = os.path.join(folder, "source.xlsx")
        source_book(source)
        made = {"libreoffice": soffice(folder, source, "xls"),
                "gnumeric": os.path.join(folder, "gnumeric.xls")}
        subprocess.run(["ssconvert", source, made["gnumeric"]], check=True, capture_output=True,
                       timeout=TIME_LIMIT)
        expected = openpyxl.load_workbook(source)
        for maker, path in made.items():
            out = path + ".converted.xlsx"
            result = subprocess.run([SSTOOL, "xls", "convert", path, out], capture_output=True,
                                    text=True, timeout=TIME_LIMIT)
            assert result.returncode == 0, (maker, result.stderr)
            ours = openpyxl.load_workbook(out)
            assert validations(ours) == validations(expected), \
                (maker, validations(ours), validations(expected))
            # gnumeric drops the bold of a conditional font when it writes .xls.
            bold = maker == "libreoffice"
            assert conditional_formats(ours, bold) == conditional_formats(expected, bold), \
                (maker, conditional_formats(ours, bold), conditional_formats(expected, bold))
            lo = openpyxl.load_workbook(soffice(folder, path, "xlsx"))
            assert filters(ours) == filters(lo), (maker, filters(ours), filters(lo))
            assert filters(ours)["Keep"] == ("A1:C7", []), filters(ours)
            assert filters(ours)["Filtered"][0] == "A1:B6", filters(ours)
            check_function_group(path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
