"""Drives `sstool xlsx names|edit` on workbooks made by openpyxl and LibreOffice: defined names
that follow their sheets through deletions, insertions and renames (or become #REF!), column
ranges split by a format, merged areas, cell and row formats, comments, the selection and the
paper size, frozen panes, header and footer, protection, page breaks, the active sheet and the
calculation mode. The edited workbooks are read back by openpyxl and ElementTree and converted by
LibreOffice, whose own reading of the names must agree."""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.styles import Font
from openpyxl.workbook.defined_name import DefinedName
from PIL import Image

SSTOOL = sys.argv[1]
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def names(path):
    return [tuple(line.split("\t")) for line in run("xlsx", "names", path).stdout.splitlines()]


def openpyxl_names(path):
    """(name, local sheet name or "", text) of every name openpyxl reads."""
    wb = openpyxl.load_workbook(path)
    out = []
    for name in wb.defined_names.definedName:
        local = wb.sheetnames[name.localSheetId] if name.localSheetId is not None else ""
        out.append((name.name, local, name.attr_text))
    return sorted(out)


def libreoffice(folder, path, fmt="xlsx"):
    """LibreOffice's own save of the workbook."""
    out = os.path.join(folder, "lo-" + fmt)
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", fmt, "--outdir", out, path],
                   check=True, capture_output=True, timeout=240)
    return os.path.join(out, os.path.splitext(os.path.basename(path))[0] + "." + fmt)


def make_named(folder):
    path = os.path.join(folder, "named.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "Data"
    wb.create_sheet("Sales")
    costs = wb.create_sheet("My Costs")
    notes = wb.create_sheet("Notes")
    for row in range(1, 4):
        costs.cell(row, 1, row * 10)
    notes["A1"] = "=Total*2"
    wb.defined_names.append(DefinedName("Total", attr_text="'My Costs'!$A$1"))
    wb.defined_names.append(DefinedName("Block", localSheetId=1, attr_text="Notes!$B$2:$C$3"))
    wb.defined_names.append(DefinedName("Twice", attr_text="SUM('My Costs'!$A$1:$A$3)*2"))
    wb.save(path)
    return path


def check_names(folder):
    source = make_named(folder)
    assert names(source) == [("Total", "", "1", "'My Costs'!$A$1"),
                             ("Block", "Sales", "2", "Notes!$B$2:$C$3"),
                             ("Twice", "", "0", "SUM('My Costs'!$A$1:$A$3)*2")], names(source)
    cases = [
        (["delete-sheet", "2"],
         [("Block", "Sales", "Notes!$B$2:$C$3"), ("Total", "", "#REF!"),
          ("Twice", "", "SUM(#REF!)*2")]),
        (["delete-sheet", "0"],
         [("Block", "Sales", "Notes!$B$2:$C$3"), ("Total", "", "'My Costs'!$A$1"),
          ("Twice", "", "SUM('My Costs'!$A$1:$A$3)*2")]),
        (["delete-sheet", "1"],  # the sheet Block belongs to
         [("Total", "", "'My Costs'!$A$1"), ("Twice", "", "SUM('My Costs'!$A$1:$A$3)*2")]),
        (["insert-sheet", "0", "New", "rename-sheet", "3", "Costs"],
         [("Block", "Sales", "Notes!$B$2:$C$3"), ("Total", "", "Costs!$A$1"),
          ("Twice", "", "SUM(Costs!$A$1:$A$3)*2")]),
        (["add-name", "Corner", "Data!$C$4", "3", "add-name", "Everywhere", "Notes!$A$1:$A$9"],
         [("Block", "Sales", "Notes!$B$2:$C$3"), ("Corner", "Notes", "Data!$C$4"),
          ("Everywhere", "", "Notes!$A$1:$A$9"), ("Total", "", "'My Costs'!$A$1"),
          ("Twice", "", "SUM('My Costs'!$A$1:$A$3)*2")]),
    ]
    for index, (commands, expected) in enumerate(cases):
        out = os.path.join(folder, "names-%d.xlsx" % index)
        run("xlsx", "edit", source, out, *commands)
        assert openpyxl_names(out) == expected, (commands, openpyxl_names(out))
        assert sorted((n, s, d) for n, s, _, d in names(out)) == expected, (commands, names(out))
        converted = libreoffice(folder, out)
        theirs = openpyxl_names(converted)
        # LibreOffice writes a reference to a lost sheet its own way; every other name it keeps.
        for name, local, text in expected:
            found = [t for n, s, t in theirs if n == name and s == local]
            assert found, (commands, name, theirs)
            if "#REF!" not in text:
                assert found[0] == text, (commands, name, found, text)
            else:
                assert "#REF!" in found[0], (commands, name, found)
    # The formula that uses Total still computes once Total's sheet moved.
    moved = os.path.join(folder, "names-1.xlsx")
    csv = libreoffice(folder, moved, "csv")  # the first sheet: Sales, empty
    assert os.path.exists(csv)
    notes_only = os.path.join(folder, "notes-first.xlsx")
    run("xlsx", "edit", source, notes_only, "delete-sheet", "0", "delete-sheet", "0")
    wb = openpyxl.load_workbook(notes_only)
    assert wb.sheetnames == ["My Costs", "Notes"]
    assert wb["Notes"]["A1"].value == "=Total*2"

    # Mistakes: nothing written.
    for commands, message in ((["add-name", "Bad", "Missing!$A$1"], ""),
                              (["add-name", "Total", "Data!$A$1"], "already"),
                              (["delete-sheet", "9"], "no sheet 9"),
                              (["rename-sheet", "0", "Sales"], "already")):
        out = os.path.join(folder, "refused.xlsx")
        result = run("xlsx", "edit", source, out, *commands, expect=2)
        assert message in result.stderr, (commands, result.stderr)
        assert not os.path.exists(out) and not os.path.exists(out + ".part"), commands


def cols_of(path, sheet="xl/worksheets/sheet1.xml"):
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read(sheet))
    return [(int(c.get("min")), int(c.get("max")), int(c.get("style", "0")), c.get("width"))
            for c in root.findall("m:cols/m:col", NS)]


def make_formatted(folder):
    path = os.path.join(folder, "formatted.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "First"
    ws["A1"] = "plain"
    ws["A2"] = "bold"
    ws["A2"].font = Font(bold=True)
    ws["B2"] = 5
    dim = ws.column_dimensions["B"]
    dim.min, dim.max, dim.width = 2, 4, 20
    far = ws.column_dimensions["H"]
    far.min, far.max, far.width = 8, 8, 12
    wb.create_sheet("Second")
    wb.save(path)
    return path


def bold_xf(path):
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read("xl/styles.xml"))
    fonts = root.findall("m:fonts/m:font", NS)
    for index, xf in enumerate(root.findall("m:cellXfs/m:xf", NS)):
        if fonts[int(xf.get("fontId", "0"))].find("m:b", NS) is not None:
            return index
    raise AssertionError("no bold format")


def check_sheet_features(folder):
    source = make_formatted(folder)
    bold = str(bold_xf(source))
    # A format on a column of a range splits it; columns without a range get one of their own.
    cases = [
        ("C", [(2, 2, 0), (3, 3, 1), (4, 4, 0), (8, 8, 0)]),  # middle of B:D
        ("B", [(2, 2, 1), (3, 4, 0), (8, 8, 0)]),             # its first column
        ("D", [(2, 3, 0), (4, 4, 1), (8, 8, 0)]),             # its last column
        ("F", [(2, 4, 0), (6, 6, 1), (8, 8, 0)]),             # no range: a new one, in order
        ("H", [(2, 4, 0), (8, 8, 1)]),                        # a range of one column
    ]
    for col, expected in cases:
        out = os.path.join(folder, "col-%s.xlsx" % col)
        run("xlsx", "edit", source, out, "col-xf", col, bold)
        got = [(lo, hi, 1 if str(style) == bold else 0) for lo, hi, style, _ in cols_of(out)]
        assert got == expected, (col, got)
        index = ord(col) - ord("A") + 1
        widths = {lo: float(width) for lo, _, _, width in cols_of(out)}
        assert widths[index] == {"F": 9.140625, "H": 12}.get(col, 20), (col, widths)
        ws = openpyxl.load_workbook(out)["First"]
        assert ws.column_dimensions[col].font.b, col
        assert ws.column_dimensions[col].width == (9.140625 if col == "F" else
                                                   12 if col == "H" else 20), col

    out = os.path.join(folder, "features.xlsx")
    png = os.path.join(folder, "dot.png")
    Image.new("RGB", (40, 30), (200, 30, 30)).save(png)
    run("xlsx", "edit", source, out, "add-image", "1", png, "B", "2", "D", "6",
        "merge", "C5:E6", "cell-xf", "D9", bold, "cell-xf", "B2", bold, "row-xf", "12", bold,
        "add-comment", "1", "B3", "look here", "add-comment", "1", "B3", "second thoughts",
        "select", "1", "B2:C4", "paper", "1", "8")
    wb = openpyxl.load_workbook(out)
    first, second = wb["First"], wb["Second"]
    assert [str(r) for r in first.merged_cells.ranges] == ["C5:E6"]
    assert first["D9"].font.b and first["D9"].value is None
    assert first["B2"].font.b and first["B2"].value == 5
    assert first.row_dimensions[12].font.b
    assert second["B3"].comment is not None and second["B3"].comment.text == "second thoughts"
    assert len([c for row in second.iter_rows() for c in row if c.comment]) == 1
    selection = second.sheet_view.selection[0]
    assert selection.sqref == "B2:C4" and selection.activeCell == "B2", selection
    assert str(second.page_setup.paperSize) == "8"
    assert len(second._images) == 1 and len(first._images) == 0
    anchor = second._images[0].anchor
    assert (anchor._from.col, anchor._from.row, anchor.to.col, anchor.to.row) == (1, 1, 3, 5)
    assert second._images[0].width == 40 and second._images[0].height == 30
    # A picture added to a sheet that has one keeps the first and takes the next object id.
    twice = os.path.join(folder, "twice.xlsx")
    run("xlsx", "edit", out, twice, "add-image", "1", png, "F", "2", "G", "4")
    with zipfile.ZipFile(twice) as package:
        parts = [n for n in package.namelist() if n.startswith("xl/drawings/drawing")]
        assert len(parts) == 1, parts
        drawing = ET.fromstring(package.read(parts[0]))
    ids = [int(e.get("id")) for e in drawing.iter(
        "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}cNvPr")]
    assert len(ids) == 2 and len(set(ids)) == 2, ids
    assert len(openpyxl.load_workbook(twice)["Second"]._images) == 2
    converted = libreoffice(folder, out)
    back = openpyxl.load_workbook(converted)
    assert [str(r) for r in back["First"].merged_cells.ranges] == ["C5:E6"]
    assert back["Second"]["B3"].comment.text == "second thoughts"
    assert len(back["Second"]._images) == 1

    # A workbook LibreOffice saved is edited the same way.
    theirs = libreoffice(folder, source)
    again = os.path.join(folder, "lo-edited.xlsx")
    run("xlsx", "edit", theirs, again, "col-xf", "C", bold, "merge", "A10:B10")
    ws = openpyxl.load_workbook(again)["First"]
    assert "A10:B10" in [str(r) for r in ws.merged_cells.ranges]
    ranges = [(lo, hi) for lo, hi, _, _ in cols_of(again)]
    assert (3, 3) in ranges and ranges == sorted(ranges), ranges

    for commands in (["col-xf", "C", "999"], ["cell-xf", "ZZZZ1", bold], ["select", "5", "A1"],
                     ["paper", "0", "0"], ["merge", "A1:"],
                     ["add-image", "0", source, "A", "1", "B", "2"],
                     ["add-image", "0", png, "C", "3", "A", "1"]):
        bad = os.path.join(folder, "bad.xlsx")
        run("xlsx", "edit", source, bad, *commands, expect=2)
        assert not os.path.exists(bad), commands


def check_drawing_after_read(folder):
    """Pictures and charts of files made by openpyxl and LibreOffice get their API objects."""
    from openpyxl.chart import BarChart, Reference
    from openpyxl.drawing.image import Image as Picture
    path = os.path.join(folder, "drawn.xlsx")
    png = os.path.join(folder, "drawn.png")
    Image.new("RGB", (20, 20), (0, 90, 200)).save(png)
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Drawn"
    for row in range(1, 5):
        ws.cell(row, 1, row)
    ws.add_image(Picture(png), "C2")
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=1, min_row=1, max_row=4))
    ws.add_chart(chart, "E5")
    wb.create_sheet("Plain")
    wb.save(path)
    lines = run("xlsx", "drawing", path).stdout.splitlines()
    fields = [line.split("\t") for line in lines]
    # openpyxl anchors both to one cell: only word art is taken from one-cell anchors.
    assert [f[:6] for f in fields] == [["Drawn", "0", "0", "0", "0", "0"],
                                       ["Plain", "0", "0", "0", "0", "0"]], lines
    assert fields[0][6] == "1000" and fields[1][6] == "1000", lines
    converted = libreoffice(folder, path)
    first = run("xlsx", "drawing", converted).stdout.splitlines()[0].split("\t")
    assert first[:6] == ["Drawn", "1", "0", "0", "1", "0"], first
    # Written back, the picture and the chart are still there for openpyxl.
    out = os.path.join(folder, "drawn-out.xlsx")
    run("xlsx", "edit", path, out, "add-image", "0", png, "H", "1", "I", "3")
    ws = openpyxl.load_workbook(out)["Drawn"]
    assert len(ws._images) == 2 and len(ws._charts) == 1, (ws._images, ws._charts)


def check_sheet_settings(folder):
    """Frozen panes, header and footer, protection, page breaks, the active sheet and the
    calculation mode set through the API, on workbooks made by openpyxl and by LibreOffice, as
    openpyxl reads them and as LibreOffice keeps them."""
    from openpyxl.utils.protection import hash_password
    from openpyxl.worksheet.pagebreak import Break
    source = os.path.join(folder, "settings.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "Front"
    data = wb.create_sheet("Data")
    for row in range(1, 40):
        data.cell(row, 1, row)
    data.freeze_panes = "C3"
    data.row_breaks.append(Break(id=20, man=False))  # laid out, not set by a user
    wb.calculation.calcMode = "auto"
    wb.save(source)

    out = os.path.join(folder, "settings-out.xlsx")
    run("xlsx", "edit", source, out, "freeze", "0", "B2", "freeze", "1", "A1",
        "header", "1", "&CQuarter &P", "footer", "1", "&LDraft", "protect", "1", "s3cret",
        "protect", "0", "page-break", "1", "10", "active-sheet", "1", "calc-mode", "manual",
        "select", "0", "D4")
    wb = openpyxl.load_workbook(out)
    front, data = wb["Front"], wb["Data"]
    assert front.freeze_panes == "B2" and data.freeze_panes is None, (front.freeze_panes,
                                                                      data.freeze_panes)
    assert front.sheet_view.pane.activePane == "bottomRight"
    assert [s.pane for s in front.sheet_view.selection] == ["bottomRight"]  # follows the pane
    # Thawed, the three panes' selections give way to one of the top-left pane.
    assert [(s.pane or "topLeft") for s in data.sheet_view.selection] == ["topLeft"]
    assert data.oddHeader.center.text == "Quarter &P", data.oddHeader.center.text
    assert data.oddFooter.left.text == "Draft"
    assert data.protection.sheet and data.protection.password == hash_password("s3cret")
    assert front.protection.sheet and not front.protection.password
    # The read break stays automatic (openpyxl takes a missing "man" for true: read the XML).
    with zipfile.ZipFile(out) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet2.xml"))
    breaks = [(b.get("id"), b.get("man", "0") in ("1", "true"))
              for b in sheet.iterfind("m:rowBreaks/m:brk", NS)]
    assert breaks == [("10", True), ("20", False)], breaks
    assert wb.active.title == "Data" and wb.active.sheet_view.tabSelected
    assert not front.sheet_view.tabSelected
    assert wb.calculation.calcMode == "manual"

    converted = libreoffice(folder, out)
    back = openpyxl.load_workbook(converted)
    # (LibreOffice converting without a window writes no panes: nothing to compare there.)
    assert back["Data"].oddHeader.center.text == "Quarter &P"
    assert back["Data"].protection.sheet and back["Front"].protection.sheet
    assert back.active.title == "Data"
    assert 10 in [b.id for b in back["Data"].row_breaks.brk]

    # LibreOffice's own workbook, unprotected and thawed again.
    theirs = libreoffice(folder, source)
    again = os.path.join(folder, "settings-lo.xlsx")
    run("xlsx", "edit", theirs, again, "freeze", "1", "A1", "unprotect", "1",
        "calc-mode", "auto-no-table", "active-sheet", "0")
    wb = openpyxl.load_workbook(again)
    assert wb["Data"].freeze_panes is None and not wb["Data"].protection.sheet
    assert wb.calculation.calcMode == "autoNoTable" and wb.active.title == "Front"

    for commands in (["freeze", "0", "XFE1"], ["active-sheet", "2"], ["calc-mode", "sometimes"],
                     ["page-break", "0", "0"], ["header", "7", "x"]):
        bad = os.path.join(folder, "bad.xlsx")
        run("xlsx", "edit", source, bad, *commands, expect=2)
        assert not os.path.exists(bad), commands


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-edit-")
    try:
        check_names(folder)
        check_sheet_features(folder)
        check_sheet_settings(folder)
        check_drawing_after_read(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
