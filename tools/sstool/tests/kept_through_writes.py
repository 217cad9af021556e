"""What a workbook of another program holds comes back through sstool's round trip, append and
replace: diagonal borders (both flags, the line's style and colour, beside a side's style) of an
openpyxl .xlsx and of the .xls LibreOffice makes of it, read back by openpyxl, xlrd and
LibreOffice; the slicer and slicer cache of an .xlsx (an openpyxl workbook with a table, given
the parts the desktop program writes for a table slicer), whose r:id each still names its part,
as read."""
import os
import posixpath
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
import xlrd
from openpyxl.styles import Border, Side
from openpyxl.worksheet.table import Table

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
TIME_LIMIT = 240
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
X15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"

# (cell, diagonal up, diagonal down, the diagonal's style, its colour, the left side's style)
DIAGONALS = [("B2", True, True, "dashDot", "FFFF0000", "thin"),
             ("C3", False, True, "medium", "FF000000", None)]
# As xlrd gives them: up, down, line style, colour index, left line style.
XLS_DIAGONALS = [(1, 1, 9, 10, 1), (0, 1, 2, 8, 0)]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stderr)
    return result


def soffice(folder, paths, target="xlsx"):
    """LibreOffice's conversion of each path; the converted files in the order given."""
    out = os.path.join(folder, "lo-" + target)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo",
                    "--convert-to", target, "--outdir", out, *paths],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    converted = [os.path.join(out, os.path.splitext(os.path.basename(p))[0] + "." + target)
                 for p in paths]
    for path in converted:
        assert os.path.exists(path), path
    return converted


def writes(folder, source, kind):
    """The round trip, an append to Data and a replace of Other, each of a copy of source."""
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID\n7\n")
    stem = os.path.splitext(source)[0]
    out = {"roundtrip": stem + "-roundtrip." + kind}
    run(kind, "roundtrip", source, out["roundtrip"])
    for mode, sheet in (("append", "Data"), ("replace", "Other")):
        out[mode] = stem + "-" + mode + "." + kind
        shutil.copy(source, out[mode])
        run(kind, "export", "--file", out[mode], "--sheet", sheet, "--mode", mode, "--csv", rows,
            "--numeric", "1")
    return out


def xlsx_diagonals(path):
    sheet = openpyxl.load_workbook(path)["Data"]
    found = []
    for cell, *_ in DIAGONALS:
        border = sheet[cell].border
        diagonal = border.diagonal
        found.append((cell, bool(border.diagonalUp), bool(border.diagonalDown),
                      diagonal.style if diagonal is not None else None,
                      diagonal.color.rgb if diagonal is not None and diagonal.color is not None
                      else None,
                      border.left.style if border.left is not None else None))
    return found


def xls_diagonals(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_name("Data")
    found = []
    for row, col in ((1, 1), (2, 2)):
        border = book.xf_list[sheet.cell_xf_index(row, col)].border
        found.append((border.diag_up, border.diag_down, border.diag_line_style,
                      border.diag_colour_index, border.left_line_style))
    return found


def check_diagonal_borders(folder):
    """The .xls writer wrote no diagonal (flags, style and colour lost; the .xlsx kept them)."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Data"
    for cell, up, down, style, color, left in DIAGONALS:
        sheet[cell] = 1
        sheet[cell].border = Border(left=Side(left) if left else Side(),
                                    diagonal=Side(style, color=color),
                                    diagonalUp=up, diagonalDown=down)
    book.create_sheet("Other")["A1"] = 1
    xlsx = os.path.join(folder, "diagonal.xlsx")
    book.save(xlsx)
    xls = soffice(folder, [xlsx], "xls")[0]
    assert xlsx_diagonals(xlsx) == DIAGONALS, xlsx_diagonals(xlsx)
    assert xls_diagonals(xls) == XLS_DIAGONALS, xls_diagonals(xls)

    written = {kind: writes(folder, source, kind) for kind, source in (("xlsx", xlsx),
                                                                     ("xls", xls))}
    for mode, path in written["xlsx"].items():
        assert xlsx_diagonals(path) == DIAGONALS, (mode, xlsx_diagonals(path))
    for mode, path in written["xls"].items():
        assert xls_diagonals(path) == XLS_DIAGONALS, (mode, xls_diagonals(path))
    # LibreOffice reads the diagonals of every write (its colours are its own palette's).
    copies = []
    for kind, paths in written.items():
        for mode, path in paths.items():
            copies.append(os.path.join(folder, f"lo-{kind}-{mode}.{kind}"))
            shutil.copy(path, copies[-1])
    for path, converted in zip(copies, soffice(folder, copies)):
        flags = [found[:4] for found in xlsx_diagonals(converted)]
        assert flags == [d[:4] for d in DIAGONALS], (path, flags)


def slicer_workbook(folder):
    """An openpyxl workbook with a table on Data, given a table slicer: the sheet's slicer list
    and the workbook's slicer caches name their parts by r:id."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Data"
    for row in (("Region", "Sales"), ("North", 1), ("South", 2)):
        sheet.append(row)
    sheet.add_table(Table(displayName="Sales", ref="A1:B3"))
    book.create_sheet("Other")["A1"] = 1
    base = os.path.join(folder, "table.xlsx")
    book.save(base)
    parts = {
        "xl/slicers/slicer1.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<slicers xmlns="{X14}">'
            '<slicer name="Region" cache="Slicer_Region" caption="Region" rowHeight="241300"/>'
            "</slicers>",
        "xl/slicerCaches/slicerCache1.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<slicerCacheDefinition '
            f'xmlns="{X14}" name="Slicer_Region" sourceName="Region"><extLst><x:ext '
            'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            f'xmlns:x15="{X15}" uri="{{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}}">'
            '<x15:tableSlicerCache tableId="1" column="1"/></x:ext></extLst>'
            "</slicerCacheDefinition>",
    }
    edits = {
        "xl/worksheets/sheet1.xml": ("</worksheet>",
                                     f'<extLst><ext uri="{{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}}" '
                                     f'xmlns:x14="{X14}" xmlns:r="{REL}"><x14:slicerList>'
                                     '<x14:slicer r:id="rIdSlicer"/></x14:slicerList></ext>'
                                     "</extLst></worksheet>"),
        "xl/workbook.xml": ("</workbook>",
                            f'<extLst><ext uri="{{46BE6895-7355-4a93-B00E-2C351335B9C9}}" '
                            f'xmlns:x15="{X15}" xmlns:x14="{X14}" xmlns:r="{REL}">'
                            '<x15:slicerCaches><x14:slicerCache r:id="rIdCache"/>'
                            "</x15:slicerCaches></ext></extLst></workbook>"),
        "xl/worksheets/_rels/sheet1.xml.rels": (
            "</Relationships>",
            '<Relationship Id="rIdSlicer" Type="http://schemas.microsoft.com/office/2007/'
            'relationships/slicer" Target="../slicers/slicer1.xml"/></Relationships>'),
        "xl/_rels/workbook.xml.rels": (
            "</Relationships>",
            '<Relationship Id="rIdCache" Type="http://schemas.microsoft.com/office/2007/'
            'relationships/slicerCache" Target="slicerCaches/slicerCache1.xml"/>'
            "</Relationships>"),
        "[Content_Types].xml": (
            "</Types>",
            '<Override PartName="/xl/slicers/slicer1.xml" '
            'ContentType="application/vnd.ms-excel.slicer+xml"/>'
            '<Override PartName="/xl/slicerCaches/slicerCache1.xml" '
            'ContentType="application/vnd.ms-excel.slicerCache+xml"/></Types>'),
    }
    path = os.path.join(folder, "slicer.xlsx")
    with zipfile.ZipFile(base) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for name in source.namelist():
            data = source.read(name).decode("utf-8")
            if name in edits:
                old, new = edits.pop(name)
                assert old in data, name
                data = data.replace(old, new)
            out.writestr(name, data)
        assert not edits, edits
        for name, data in parts.items():
            out.writestr(name, data)
    return path, parts


def slicer_links(path):
    """{part: [(r:id, relationship type, target part, its bytes)]} for every slicer and slicer
    cache an XML part names; a target that is not in the package has None for its bytes."""
    found = {}
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        for rels in (n for n in names if n.endswith(".rels")):
            part = rels.replace("_rels/", "")[:-len(".rels")]
            if part not in names:
                continue
            links = {r.get("Id"): (r.get("Type").rsplit("/", 1)[-1], r.get("Target"))
                     for r in ET.fromstring(package.read(rels)).iter(PACKAGE_REL)}
            for rid in re.findall(r'<x14:slicer(?:Cache)? r:id="([^"]+)"',
                                  package.read(part).decode("utf-8")):
                kind, target = links.get(rid, (None, None))
                target = posixpath.normpath(posixpath.join(posixpath.dirname(part), target)) \
                    if target else None
                found.setdefault(part, []).append(
                    (rid, kind, target, package.read(target) if target in names else None))
    return found


def check_slicers(folder):
    """Each slicer r:id names, after every write, the slicer or cache part it named, with its
    bytes; openpyxl and LibreOffice open every write."""
    source, parts = slicer_workbook(folder)
    read = slicer_links(source)
    assert sorted((kind, target) for links in read.values() for _, kind, target, _ in links) == \
        [("slicer", "xl/slicers/slicer1.xml"), ("slicerCache", "xl/slicerCaches/slicerCache1.xml")]
    written = writes(folder, source, "xlsx")
    for mode, path in written.items():
        links = slicer_links(path)
        kept = sorted((kind, target, data) for found in links.values()
                      for _, kind, target, data in found)
        assert kept == sorted((kind, target, parts[target].encode("utf-8"))
                              for found in read.values() for _, kind, target, _ in found), \
            (mode, links)
        sheets = openpyxl.load_workbook(path).sheetnames
        assert sorted(sheets) == ["Data", "Other"], (mode, sheets)
    for mode, converted in zip(written, soffice(folder, list(written.values()), "ods")):
        assert os.path.getsize(converted) > 0, mode


def main():
    folder = tempfile.mkdtemp(prefix="kept-through-writes-")
    try:
        check_diagonal_borders(folder)
        check_slicers(folder)
        print("kept through writes: ok")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
