"""Formulas that span more than their cell, read and written back through `sstool xlsx`:
shared formulas (a LibreOffice-saved workbook whose filled-down columns are rewritten into a
master and its members, as spreadsheet programs write them), array formulas made by openpyxl
and re-saved by LibreOffice, and hand-edited packages (a data table, a date-typed formula, a shared
formula with a huge index, members without a master, text results with blanks at their edges).
openpyxl compares the formulas after each round trip and append; LibreOffice recomputes the
written workbook; ElementTree checks what the sheet part says. Also: rows the writer gives no
height of their own carry no `ht`."""
import csv
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

SSTOOL = sys.argv[1]
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def dump_cells(path, sheet=0):
    data = json.loads(run("xlsx", "dump", path).stdout)
    return {c["ref"]: c for c in data["sheets"][sheet]["cells"]}


def sheet_cells(path, part="xl/worksheets/sheet1.xml"):
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read(part))
    return {c.get("r"): c for c in root.iter("{%s}c" % NS["m"])}, root


def formulas(path, name):
    """Every formula openpyxl sees on the sheet (it gives shared members their own text)."""
    ws = openpyxl.load_workbook(path)[name]
    return {c.coordinate: c.value for row in ws.iter_rows() for c in row
            if isinstance(c.value, str) and c.value.startswith("=")}


def soffice(folder, source, kind):
    out = os.path.join(folder, "lo-" + kind)
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", kind, "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)


def rewrite_sheet(src, dest, change, part="xl/worksheets/sheet1.xml"):
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)


def make_source(folder):
    """A formula filled down in three shapes and an array formula, saved by openpyxl."""
    path = os.path.join(folder, "filled.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Calc"
    for row in range(1, 9):
        ws.cell(row, 1, row * 1.5)
        ws.cell(row, 2, "=A%d*2" % row)
        ws.cell(row, 3, "=SUM($A$1:A%d)" % row)
        ws.cell(row, 4, '=IF(A%d>6,"big",B%d)' % (row, row))
    ws["F1"] = "=A1:A3*10"
    ws.formula_attributes["F1"] = {"t": "array", "ref": "F1:F3"}
    wb.create_sheet("Other")["A1"] = "kept"
    wb.save(path)
    return path


def shared_form(saved, dest):
    """The LibreOffice-saved workbook with each filled-down column written the way spreadsheet
    programs share a formula: the first cell holds the text and the area, the others only the
    index."""
    def share(xml):
        def cell(match):
            head, col, row, text = match.group(1), match.group(2), int(match.group(3)), match.group(4)
            si = "BCD".index(col)
            if row == 1:
                return '%s<f t="shared" ref="%s1:%s8" si="%d">%s</f>' % (head, col, col, si, text)
            return '%s<f t="shared" si="%d"/>' % (head, si)
        return re.sub(r'(<c r="([BCD])(\d+)"[^>]*>)<f aca="false">([^<]*)</f>', cell, xml)
    rewrite_sheet(saved, dest, share)
    return dest


def check_shared_formulas(folder, source):
    saved = soffice(folder, source, "xlsx")
    cells, _ = sheet_cells(saved)
    array = cells["F1"].find("m:f", NS)
    assert array.get("t") == "array" and array.get("ref") == "F1:F3", ET.tostring(array)
    assert cells["F2"].find("m:f", NS) is None and cells["F2"].find("m:v", NS) is not None
    want = formulas(saved, "Calc")
    saved = shared_form(saved, os.path.join(folder, "shared.xlsx"))
    cells, _ = sheet_cells(saved)
    shared = [c for c in cells.values() if c.find("m:f", NS) is not None
              and c.find("m:f", NS).get("t") == "shared"]
    assert len(shared) == 24 and sum(c.find("m:f", NS).text is None for c in shared) == 21
    assert formulas(saved, "Calc") == want  # openpyxl gives the members their own text

    want = formulas(saved, "Calc")
    dumped = dump_cells(saved)
    for ref, text in want.items():
        assert dumped[ref]["formula"] == text[1:], (ref, dumped[ref], text)
    assert dumped["F2"]["formula"] is None and dumped["F2"]["value"] == 30, dumped["F2"]

    # Round trip: every formula whole, the array formula with its area, its other cells with
    # their values only; LibreOffice computes the same values from what we wrote.
    out = os.path.join(folder, "shared-out.xlsx")
    run("xlsx", "roundtrip", saved, out)
    assert formulas(out, "Calc") == want
    ws = openpyxl.load_workbook(out)["Calc"]
    assert ws.formula_attributes.get("F1", {}).get("ref") == "F1:F3", ws.formula_attributes
    cells, _ = sheet_cells(out)
    assert all(c.find("m:f", NS) is None or c.find("m:f", NS).get("t") in (None, "array")
               for c in cells.values())
    assert cells["F3"].find("m:f", NS) is None and cells["F3"].find("m:v", NS).text == "45"
    before = {ref: (c["type"], c["value"]) for ref, c in dumped.items()}
    after = {ref: (c["type"], c["value"]) for ref, c in dump_cells(out).items()}
    assert after == before, (after, before)
    with open(soffice(folder, out, "csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    assert rows[3][:4] == ["6", "12", "15", "12"], rows[3]
    assert rows[7][:4] == ["12", "24", "54", "big"], rows[7]
    assert [r[5] for r in rows[:3]] == ["15", "30", "45"], rows

    # Append into it: the other sheet keeps every formula, the new rows go to their sheet.
    data = os.path.join(folder, "rows.csv")
    with open(data, "w", encoding="utf-8") as f:
        f.write("n,t\n1,a\n2,b\n")
    run("xlsx", "export", "--file", saved, "--sheet", "Data", "--mode", "append", "--csv", data,
        "--numeric", "1")
    book = openpyxl.load_workbook(saved)
    assert formulas(saved, "Calc") == want
    rows = [[c.value for c in r] for r in book["Data"].iter_rows()]
    assert rows[-2:] == [[1, "a"], [2, "b"]], rows


def check_openpyxl_array(folder, source):
    """openpyxl writes the array formula's first cell only."""
    out = os.path.join(folder, "array-out.xlsx")
    run("xlsx", "roundtrip", source, out)
    ws = openpyxl.load_workbook(out)["Calc"]
    assert ws["F1"].value == "=A1:A3*10"
    assert ws.formula_attributes["F1"] == {"t": "array", "ref": "F1:F3"}, ws.formula_attributes
    assert formulas(out, "Calc") == formulas(source, "Calc")


def hand_sheet(cells):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>%s</sheetData></worksheet>" % cells)


def check_hand_edited(folder, source):
    def edited(name, cells):
        path = os.path.join(folder, name + ".xlsx")
        rewrite_sheet(source, path, lambda _: hand_sheet(cells))
        return path

    # A data table with its other cells; a date-typed formula does not end the read; a shared
    # formula under an index far beyond any list; a row with neither height nor style.
    path = edited("table", (
        '<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c>'
        '<c r="C1" t="d"><f>DATE(2024,2,29)</f><v>2024-02-29</v></c><c r="D1"><v>5</v></c></row>'
        '<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="dataTable" ref="B3:B4" dt2D="0" '
        'dtr="0" r1="A1"/><v>9</v></c></row>'
        '<row r="4"><c r="A4"><v>4</v></c><c r="B4"><v>12</v></c></row>'
        '<row r="6" hidden="1"><c r="A6"><f t="shared" ref="A6:B7" si="2000000000">$A$1+A3</f>'
        '<v>5</v></c><c r="B6"><f t="shared" si="2000000000"/><v>11</v></c></row>'
        '<row r="7"><c r="A7"><f t="shared" si="2000000000"/><v>6</v></c>'
        '<c r="B7"><f t="shared" si="2000000000"/><v>14</v></c></row>'))
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    cells = dump_cells(path)
    assert resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss < max(before, 300000)
    got = {ref: (c["type"], c["value"], c["formula"]) for ref, c in cells.items()}
    assert got == {
        "A1": ("number", 2, None), "B1": ("number", 6, "A1*3"),
        "C1": ("number", 45351, "DATE(2024,2,29)"), "D1": ("number", 5, None),
        "A3": ("number", 3, None), "B3": ("number", 9, ""), "A4": ("number", 4, None),
        "B4": ("number", 12, None),
        "A6": ("number", 5, "$A$1+A3"), "B6": ("number", 11, "$A$1+B3"),
        "A7": ("number", 6, "$A$1+A4"), "B7": ("number", 14, "$A$1+B4"),
    }, got
    out = os.path.join(folder, "table-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    written, root = sheet_cells(out)
    table = written["B3"].find("m:f", NS)
    assert table is not None and {k: table.get(k) for k in ("t", "ref", "r1")} == \
        {"t": "dataTable", "ref": "B3:B4", "r1": "A1"}, ET.tostring(table)
    assert written["B4"].find("m:f", NS) is None and written["B4"].find("m:v", NS).text == "12"
    assert written["B7"].find("m:f", NS).text == "$A$1+B4"
    assert written["B7"].find("m:f", NS).get("t") is None
    rows = {r.get("r"): r for r in root.iter("{%s}row" % NS["m"])}
    assert rows["6"].get("hidden") == "1" and rows["6"].get("ht") is None, rows["6"].attrib
    assert formulas(out, "Calc")["B6"] == "=$A$1+B3"

    # A formula's text result with blanks at its edges keeps them: LibreOffice takes the stored
    # result of a workbook it did not save, and without xml:space it dropped the blanks.
    path = edited("blanks", (
        '<row r="1"><c r="A1" t="str"><f>" lead"&amp;""</f><v xml:space="preserve"> lead</v></c>'
        '<c r="B1" t="str"><f>"trail "&amp;""</f><v xml:space="preserve">trail </v></c>'
        '<c r="C1" t="str"><f>"in side"&amp;""</f><v>in side</v></c>'
        '<c r="D1" t="str"><f>CHAR(9)&amp;"tab"</f><v xml:space="preserve">\ttab</v></c></row>'))
    out = os.path.join(folder, "blanks-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    written, _ = sheet_cells(out)
    space = "{http://www.w3.org/XML/1998/namespace}space"
    values = {ref: c.find("m:v", NS) for ref, c in written.items()}
    got = {ref: (v.text, v.get(space)) for ref, v in values.items()}
    assert got == {"A1": (" lead", "preserve"), "B1": ("trail ", "preserve"),
                   "C1": ("in side", None), "D1": ("\ttab", "preserve")}, got
    with open(soffice(folder, out, "csv"), newline="", encoding="utf-8") as f:
        assert next(csv.reader(f))[:4] == [" lead", "trail ", "in side", "\ttab"]

    # A shared formula's members are the master's text with its relative references moved, and
    # nothing else changed: line breaks and blanks stay where the master has them, references
    # with a sheet prefix and whole columns move like the others. (A round through compiled
    # tokens dropped the line breaks, moved a blank before ")" to the front of the text and left
    # Other!A1 in every member.)
    path = edited("layout", (
        '<row r="1"><c r="A1"><v>1</v></c>'
        '<c r="B1"><f t="shared" ref="B1:B3" si="0">A1\n+ Other!A1</f><v>1</v></c>'
        '<c r="C1"><f t="shared" ref="C1:D1" si="1">CELL("width",A:A )</f><v>9</v></c>'
        '<c r="D1"><f t="shared" si="1"/><v>9</v></c>'
        '<c r="E1"><f t="shared" ref="E1:E2" si="2">TEXT(A1, CONCATENATE(";;;", $A$1))</f>'
        '<v>1</v></c></row>'
        '<row r="2"><c r="B2"><f t="shared" si="0"/><v>2</v></c>'
        '<c r="E2"><f t="shared" si="2"/><v>2</v></c></row>'
        '<row r="3"><c r="B3"><f t="shared" si="0"/><v>3</v></c></row>'))
    want = {"B1": "A1\n+ Other!A1", "B2": "A2\n+ Other!A2", "B3": "A3\n+ Other!A3",
            "C1": 'CELL("width",A:A )', "D1": 'CELL("width",B:B )',
            "E1": 'TEXT(A1, CONCATENATE(";;;", $A$1))', "E2": 'TEXT(A2, CONCATENATE(";;;", $A$1))'}
    got = {ref: c["formula"] for ref, c in dump_cells(path).items() if c["formula"]}
    assert got == want, got
    out = os.path.join(folder, "layout-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    written, _ = sheet_cells(out)
    got = {ref: c.find("m:f", NS).text for ref, c in written.items() if c.find("m:f", NS) is not None}
    assert got == want, got
    assert formulas(out, "Calc") == {ref: "=" + text for ref, text in want.items()}

    # Members the reader cannot give a text keep their values, and the workbook is not written
    # back without their formulas.
    for name, cells in (
            ("nomaster", '<row r="1"><c r="A1"><f t="shared" si="4"/><v>1</v></c></row>'),
            ("outside", '<row r="1"><c r="A1"><f t="shared" ref="A1:A2" si="0">B1</f><v>1</v>'
                        '</c></row><row r="5"><c r="A5"><f t="shared" si="0"/><v>2</v></c></row>'),
            ("badtext", '<row r="1"><c r="A1"><f t="shared" ref="A1:A2" si="0">SUM(</f><v>1</v>'
                        '</c></row><row r="2"><c r="A2"><f t="shared" si="0"/><v>2</v></c></row>')):
        path = edited(name, cells)
        values = {ref: c["value"] for ref, c in dump_cells(path).items()}
        assert values and all(v in (1, 2) for v in values.values()), (name, values)
        out = os.path.join(folder, name + "-out.xlsx")
        result = run("xlsx", "roundtrip", path, out, expect=2)
        assert "shared formula" in result.stderr, result.stderr
        assert not os.path.exists(out)


def check_rows_without_height(folder):
    """A new workbook's rows keep the sheet's default height: no ht, no customHeight."""
    data = os.path.join(folder, "plain.csv")
    with open(data, "w", encoding="utf-8") as f:
        f.write("a,b\n1,x\n2,y\n")
    out = os.path.join(folder, "plain.xlsx")
    run("xlsx", "write", out, "--sheet", "S", "--csv", data, "--numeric", "1")
    _, root = sheet_cells(out)
    rows = list(root.iter("{%s}row" % NS["m"]))
    assert len(rows) == 3 and all(r.get("ht") is None for r in rows), [r.attrib for r in rows]
    ws = openpyxl.load_workbook(out)["S"]
    assert all(ws.row_dimensions[r].height is None for r in (1, 2, 3))


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-formulas-")
    try:
        source = make_source(folder)
        check_openpyxl_array(folder, source)
        check_hand_edited(folder, source)
        check_rows_without_height(folder)
        check_shared_formulas(folder, source)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
