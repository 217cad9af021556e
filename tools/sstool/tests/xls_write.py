"""Checks .xls workbooks written by the engine (sstool xls new / write / export / roundtrip)
with readers of their own: xlrd (values with doubles bit for bit, types, sheet names, order
and visibility, and with formatting_info fonts, number formats, alignment, borders, fills,
column and row info, merged cells, hyperlinks, panes and page breaks against the input's),
LibreOffice (values; page setup, header, footer, margins and protection through an xlsx
conversion read by openpyxl), gnumeric (values), olefile (the streams) and a record walker
(BOUNDSHEET offsets, one PROTECT, SST with CONTINUE records and EXTSST). Inputs come from
xlwt, LibreOffice, gnumeric and the engine itself; BIFF5 workbooks are written as BIFF5."""
import csv
import datetime
import gzip
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import olefile
import openpyxl
import xlrd
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.pagebreak import Break

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_read  # noqa: E402  (the fixtures of the reading checks)

SSTOOL = sys.argv[1]
TIME_LIMIT = 240


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def bits(value):
    return struct.pack("<d", value).hex()


def snapshot(path):
    """What xlrd sees of a workbook, formatting included, in comparable form."""
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    sheets = []
    for sheet in book.sheets():
        cells = {}
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                value = bits(cell.value) if cell.ctype in (xlrd.XL_CELL_NUMBER,
                                                           xlrd.XL_CELL_DATE) else cell.value
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                align, border, fill = xf.alignment, xf.border, xf.background
                cells[(row, col)] = (
                    cell.ctype, value, font.name, font.height, font.weight, font.italic,
                    font.colour_index, font.underline_type, font.struck_out,
                    book.format_map[xf.format_key].format_str, align.hor_align, align.vert_align,
                    align.text_wrapped, align.rotation, align.indent_level,
                    border.left_line_style, border.bottom_line_style, border.left_colour_index,
                    fill.fill_pattern, fill.pattern_colour_index, fill.background_colour_index,
                    xf.protection.cell_locked)
        sheets.append({
            "name": sheet.name, "visibility": sheet.visibility, "cells": cells,
            "columns": {k: (v.width, v.hidden, v.outline_level)
                        for k, v in sheet.colinfo_map.items()},
            "rows": {k: (v.height, v.hidden, v.outline_level) for k, v in sheet.rowinfo_map.items()},
            "merged": sorted(sheet.merged_cells),
            "links": [(h.frowx, h.lrowx, h.fcolx, h.lcolx, h.type, h.url_or_path, h.desc,
                       h.textmark) for h in sheet.hyperlink_list],
            "panes": (sheet.panes_are_frozen, sheet.horz_split_pos, sheet.vert_split_pos),
            "breaks": (sheet.horizontal_page_breaks, sheet.vertical_page_breaks),
            "view": (sheet.show_grid_lines, sheet.scl_mag_factor, sheet.gridline_colour_index)})
    return sheets


def assert_same(before, after, label):
    assert [s["name"] for s in before] == [s["name"] for s in after], label
    for old, new in zip(before, after):
        for key in old:
            if key == "cells":
                for where in sorted(set(old["cells"]) | set(new["cells"])):
                    assert old["cells"].get(where) == new["cells"].get(where), (
                        label, old["name"], where, old["cells"].get(where),
                        new["cells"].get(where))
            else:
                assert old[key] == new[key], (label, old["name"], key, old[key], new[key])


def formulas(path):
    sheets = xls_read.dump(path)["sheets"]
    return [{c["ref"]: c["formula"] for c in s["cells"] if c["formula"]} for s in sheets]


def soffice(folder, source, target):
    """LibreOffice's conversion of source into the target's format (csv: the first sheet, UTF-8)."""
    out = tempfile.mkdtemp(dir=folder)
    kind = os.path.splitext(target)[1][1:]
    filter_name = "csv:Text - txt - csv (StarCalc):44,34,76" if kind == "csv" else kind
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", filter_name, "--outdir", out, source],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    produced = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)
    shutil.move(produced, target)
    return target


def gnumeric_csv(source, target):
    subprocess.run(["ssconvert", source, target], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    with open(target, encoding="utf-8") as f:
        return list(csv.reader(f))


def lo_csv(folder, source):
    with open(soffice(folder, source, source + ".csv"), encoding="utf-8") as f:
        return list(csv.reader(f))


# --- Records -----------------------------------------------------------------------------------

def records(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook").read()
    ole.close()
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append((pos, record_id, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    assert pos == len(data), (path, pos, len(data))
    return out


def check_layout(path, strings=None):
    """BOUNDSHEET offsets are the BOF positions of their sheets, the globals hold one PROTECT
    and CODEPAGE 1200, and the shared strings are counted (strings when given), continued and
    indexed. Returns the number of CONTINUE records of the SST."""
    recs = records(path)
    end_of_globals = next(i for i, r in enumerate(recs) if r[1] == 0x000A)
    globals_ = recs[:end_of_globals + 1]
    ids = [r[1] for r in globals_]
    assert ids[0] == 0x0809 and ids.count(0x0012) == 1 and 0x01C1 not in ids, ids
    assert next(r[2] for r in globals_ if r[1] == 0x0042) == struct.pack("<H", 1200)
    offsets = [struct.unpack_from("<I", r[2])[0] for r in globals_ if r[1] == 0x0085]
    bofs = {r[0] for r in recs[end_of_globals + 1:] if r[1] == 0x0809}
    assert offsets and all(offset in bofs for offset in offsets), (offsets, bofs)
    at = ids.index(0x00FC)
    total, unique = struct.unpack_from("<II", globals_[at][2])
    assert total == unique and strings in (None, unique), (total, unique, strings)
    strings = unique
    continues = 0
    while ids[at + 1 + continues] == 0x003C:
        continues += 1
    extsst = globals_[at + 1 + continues]
    assert extsst[1] == 0x00FF, hex(extsst[1])
    bucket = struct.unpack_from("<H", extsst[2])[0]
    assert bucket == max(strings // 1027 + 1, 8), bucket
    assert (len(extsst[2]) - 2) // 8 == math.ceil(strings / bucket), len(extsst[2])
    return continues


# --- Fixtures ----------------------------------------------------------------------------------

def feature_workbook(path):
    """Fonts, fills, borders, alignment, formats, column widths, hidden and outlined rows and
    columns, merged cells, hyperlinks, frozen panes, page breaks, page setup, header and footer,
    protection, a hidden sheet and a tab colour."""
    wb = openpyxl.Workbook()
    sheet = wb.active
    sheet.title = "Feat"
    for row in range(1, 41):
        for col in range(1, 6):
            sheet.cell(row, col, row * col + 0.25 if col % 2 else f"t{row}-{col}")
    sheet["A1"].font = Font(name="Courier New", size=14, bold=True, italic=True,
                            underline="double", color="FF0000")
    sheet["B1"].fill = PatternFill("solid", fgColor="00FF00")
    sheet["C1"].border = Border(left=Side("thin", color="0000FF"), bottom=Side("double"))
    sheet["D1"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True,
                                      text_rotation=45)
    sheet["E1"].number_format = "0.000%"
    sheet.column_dimensions["B"].width = 30
    sheet.column_dimensions["D"].hidden = True
    sheet.row_dimensions[3].height = 40
    sheet.row_dimensions[5].hidden = True
    sheet.row_dimensions[6].outline_level = 1
    sheet.merge_cells("A45:C46")
    sheet["A45"] = "merged"
    sheet["A50"] = "link"
    sheet["A50"].hyperlink = "https://example.com/x?y=1"
    sheet["B50"] = "inside"
    sheet["B50"].hyperlink = "#Other!A1"
    sheet.freeze_panes = "B3"
    sheet.row_breaks.append(Break(id=20))
    sheet.col_breaks.append(Break(id=3))
    sheet.page_setup.orientation = "landscape"
    sheet.page_setup.paperSize = 9
    sheet.oddHeader.center.text = "Head &P"
    sheet.oddFooter.right.text = "Foot"
    sheet.page_margins.left = 1.1
    sheet.print_options.gridLines = True
    sheet.protection.sheet = True
    sheet.protection.password = "secret"
    other = wb.create_sheet("Other")
    other["A1"] = 1
    other.sheet_properties.tabColor = "1072BA"
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "h"
    hidden.sheet_state = "hidden"
    wb.save(path)


def page_settings(folder, path):
    """Page setup, header, footer, margins, protection and tab colour of the first two sheets,
    as LibreOffice converts them to xlsx."""
    book = openpyxl.load_workbook(soffice(folder, path, path + ".xlsx"))
    feat, other = book.worksheets[0], book.worksheets[1]
    return (feat.page_setup.orientation, feat.page_setup.paperSize, feat.oddHeader.center.text,
            feat.oddFooter.right.text, round(feat.page_margins.left, 3),
            feat.print_options.gridLines, feat.protection.sheet, feat.protection.password,
            [b.id for b in feat.row_breaks.brk], other.sheet_properties.tabColor is not None)


def program_files(folder):
    """Workbooks of xlwt, LibreOffice and gnumeric: (label, path)."""
    made = []
    xlwt_path = os.path.join(folder, "xlwt.xls")
    xls_read.xlwt_workbook(xlwt_path)
    made.append(("xlwt", xlwt_path))
    formulas_source = os.path.join(folder, "formulas.xlsx")
    xls_read.formula_workbook(formulas_source)
    features_source = os.path.join(folder, "features.xlsx")
    feature_workbook(features_source)
    for label, source in (("formulas", formulas_source), ("features", features_source)):
        made.append(("lo-" + label, soffice(folder, source,
                                            os.path.join(folder, "lo-" + label + ".xls"))))
        target = os.path.join(folder, "gnumeric-" + label + ".xls")
        subprocess.run(["ssconvert", source, target], check=True, capture_output=True,
                       timeout=TIME_LIMIT)
        made.append(("gnumeric-" + label, target))
    return made


# --- Checks ------------------------------------------------------------------------------------

def check_roundtrips(folder, made):
    for label, path in made:
        out = path + ".rt.xls"
        run("xls", "roundtrip", path, out)
        assert_same(snapshot(path), snapshot(out), label)
        assert formulas(out) == formulas(path), label
        assert lo_csv(folder, out) == lo_csv(folder, path), label
        assert gnumeric_csv(out, out + ".gnumeric.csv") == gnumeric_csv(path, path + ".gn.csv")
        ole = olefile.OleFileIO(out)
        kept = olefile.OleFileIO(path)
        assert ole.listdir() == kept.listdir(), (label, ole.listdir(), kept.listdir())
        ole.close()
        kept.close()
        check_layout(out)
        if label.endswith("features"):
            assert page_settings(folder, out) == page_settings(folder, path), label
    # A text beyond one record goes on in CONTINUE records.
    xlwt_out = dict(made)["xlwt"] + ".rt.xls"
    assert check_layout(xlwt_out) >= 2


def check_new_and_write(folder):
    new = os.path.join(folder, "new.xls")
    run("xls", "new", new)
    template = os.path.join(folder, "template.xls")
    run("xls", "template", template)
    ole = olefile.OleFileIO(new)
    assert ole.listdir() == [["\x05DocumentSummaryInformation"], ["\x05SummaryInformation"],
                             ["Workbook"]], ole.listdir()
    assert ole.openstream("\x05SummaryInformation").read() == olefile.OleFileIO(
        template).openstream("\x05SummaryInformation").read()
    ole.close()
    book = xlrd.open_workbook(new)
    assert book.sheet_names() == ["Sheet1"] and book.sheet_by_index(0).nrows == 0
    check_layout(new, 0)

    # Numbers as numbers (the double of their text), texts whole, the header first.
    source = os.path.join(folder, "in.csv")
    numbers = ["0.1", "-1825.1200000000001", "123456789", "1e10", "-0.5", "2.5e-300", "7",
               "0.30000000000000004", "1.23", "536870912"]
    with open(source, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["n", "text", "m"])
        for row, number in enumerate(numbers):
            writer.writerow([number, f"t{row} \u00e9\u20ac\u65e5 \"q\"\nline", -row])
        writer.writerow(["", "x" * 9000, ""])
    out = os.path.join(folder, "written.xls")
    run("xls", "write", out, "--sheet", "Data", "--csv", source, "--numeric", "1,3")
    sheet = xlrd.open_workbook(out).sheet_by_index(0)
    assert sheet.name == "Data" and sheet.row_values(0) == ["n", "text", "m"]
    for row, number in enumerate(numbers, start=1):
        assert sheet.cell_type(row, 0) == xlrd.XL_CELL_NUMBER, (row, sheet.cell(row, 0))
        assert bits(sheet.cell_value(row, 0)) == bits(float(number)), (number, sheet.cell(row, 0))
        assert sheet.cell_value(row, 1) == f"t{row - 1} \u00e9\u20ac\u65e5 \"q\"\nline"
        assert sheet.cell_value(row, 2) == -(row - 1)
    assert sheet.cell_value(len(numbers) + 1, 1) == "x" * 9000
    with open(source, encoding="utf-8") as f:
        expected = list(csv.reader(f))
    # The other readers show numbers under the General format: close to the double.
    for rows in (lo_csv(folder, out), gnumeric_csv(out, out + ".gn.csv")):
        assert len(rows) == len(expected) and rows[0] == expected[0], rows
        for got, want in zip(rows[1:], expected[1:]):
            assert got[1] == want[1], (got, want)
            for shown, source_text in ((got[0], want[0]), (got[2], want[2])):
                assert (shown == source_text == "" or
                        math.isclose(float(shown), float(source_text), rel_tol=1e-9)), (got, want)


def check_export_modes(folder, made):
    """Replace and append on workbooks of other programs keep their other sheets; a sheet that
    is full goes on in numbered sheets; a BIFF5 file whose formulas name other sheets takes
    them along in its own format."""
    source = os.path.join(folder, "rows.csv")
    with open(source, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["K", "V"])
        for row in range(5):
            writer.writerow([f"k{row}", row + 0.5])
    for label, path in made + [("ours", os.path.join(folder, "written.xls"))]:
        before = snapshot(path)
        target = os.path.join(folder, "export-" + label + ".xls")
        shutil.copy(path, target)
        run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "replace",
            "--csv", source, "--numeric", "2")
        run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "append",
            "--csv", source, "--numeric", "2", "--limit", "8")
        after = snapshot(target)
        others = [s for s in after if not s["name"].startswith("Data")]
        assert_same([s for s in before if s["name"] != "Data"], others, label)
        book = xlrd.open_workbook(target)
        data = book.sheet_by_name("Data")
        assert data.nrows == 8 and data.row_values(0) == ["K", "V"], (label, data.nrows)
        assert data.row_values(7) == ["k1", 1.5], (label, data.row_values(7))
        further = book.sheet_by_name("Data_2")
        assert further.row_values(0) == ["K", "V"] and further.nrows == 4, label
        assert further.row_values(3) == ["k4", 4.5], label

    biff5 = os.path.join(folder, "biff5.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7",
                    os.path.join(folder, "formulas.xlsx"), biff5], check=True,
                   capture_output=True, timeout=TIME_LIMIT)
    before = snapshot(biff5)
    run("xls", "export", "--file", biff5, "--sheet", "Data", "--mode", "append", "--csv", source)
    assert xlrd.open_workbook(biff5).biff_version == 50
    after = snapshot(biff5)
    assert_same(before, [s for s in after if s["name"] != "Data"], "biff5")
    assert xlrd.open_workbook(biff5).sheet_by_name("Data").nrows == 6
    assert not [n for n in os.listdir(folder) if n.startswith(".biff5")]


def check_names_follow_sheets(folder, made):
    """A replaced sheet goes before the last one: the defined name still points at the sheet it
    named, now in another place, and formulas that pointed at the replaced sheet do not point
    at its successor."""
    source = os.path.join(folder, "two.csv")
    with open(source, "w", encoding="utf-8") as f:
        f.write("A,B\n1,2\n")
    for label, path in made:
        if not label.endswith("formulas"):
            continue
        target = os.path.join(folder, "names-" + label + ".xls")
        shutil.copy(path, target)
        run("xls", "export", "--file", target, "--sheet", "Other", "--mode", "replace",
            "--csv", source, "--numeric", "1")
        book = xlrd.open_workbook(target)
        assert book.sheet_names() == ["Other", "Calc"], (label, book.sheet_names())
        area = book.name_map["total"][0].result.value[0].coords
        assert area == (1, 2, 0, 30, 0, 1), (label, area)
        # The formulas pointed at the sheet that went: they do not take the new one.
        assert not formulas(target)[1]["E3"].startswith("Other!"), label


def check_replaced_sheet_starts_anew(folder, made):
    """A replaced sheet keeps nothing of the sheet it replaces (merged cells, hyperlinks, panes
    kept as read go with it); the other sheets stay as they were."""
    source = os.path.join(folder, "two.csv")
    for label, path in made:
        if not label.endswith("features"):
            continue
        before = snapshot(path)
        target = os.path.join(folder, "anew-" + label + ".xls")
        shutil.copy(path, target)
        run("xls", "export", "--file", target, "--sheet", "Feat", "--mode", "replace",
            "--csv", source, "--numeric", "1")
        after = {s["name"]: s for s in snapshot(target)}
        feat = after.pop("Feat")
        assert feat["merged"] == [] and feat["links"] == [] and not feat["panes"][0], feat
        assert sorted(feat["cells"]) == [(0, 0), (0, 1), (1, 0), (1, 1)], feat["cells"]
        assert_same([s for s in before if s["name"] != "Feat"], list(after.values()), label)


def xlsx_settings(path, index=0):
    """A sheet's view, page and link settings as openpyxl reads them from an xlsx."""
    sheet = openpyxl.load_workbook(path).worksheets[index]
    view = sheet.sheet_view
    links = sorted((c.coordinate, c.hyperlink.target, c.hyperlink.location)
                   for row in sheet.iter_rows() for c in row if c.hyperlink is not None)
    return {
        "freeze": sheet.freeze_panes, "active": view.selection[-1].activeCell,
        "row_breaks": [b.id for b in sheet.row_breaks.brk],
        "col_breaks": [b.id for b in sheet.col_breaks.brk],
        "orientation": sheet.page_setup.orientation, "paper": str(sheet.page_setup.paperSize),
        "header": sheet.oddHeader.center.text, "footer": sheet.oddFooter.right.text,
        "left": round(sheet.page_margins.left, 3), "grid": bool(sheet.print_options.gridLines),
        "merged": sorted(str(r) for r in sheet.merged_cells.ranges), "links": links}


def check_settings_reach_xlsx(folder, made):
    """Panes, selection, page breaks, page setup, header, footer, margins, print options,
    merged cells and hyperlinks of an xls file go into the model: written as xlsx through it
    they are what LibreOffice's own xlsx conversion of the file shows, and the page breaks
    are where the source workbook had them."""
    for label, path in made:
        if not label.endswith("features"):
            continue
        out = path + ".model.xlsx"
        run("xlsx", "roundtrip", path, out)
        got = xlsx_settings(out)
        lo = xlsx_settings(soffice(folder, path, path + ".lo.xlsx"))
        for key in got:
            if key != "links":
                assert got[key] == lo[key], (label, key, got[key], lo[key])
        # LibreOffice rewrites file targets; the cells and the web targets agree.
        assert [l[0] for l in got["links"]] == [l[0] for l in lo["links"]], (label, got, lo)
        web = [l for l in lo["links"] if l[1] and l[1].startswith("https:")]
        assert all(l in got["links"] for l in web), (label, got["links"], web)
        if label.startswith("lo-"):
            assert (got["row_breaks"], got["col_breaks"]) == ([20], [3]), (label, got)
            assert ("A50", "https://example.com/x?y=1", None) in got["links"], (label, got)
            assert got["merged"] == ["A45:C46"] and got["grid"] and got["left"] == 1.1, got


def check_settings_changed_through_api(folder, made):
    """Settings changed through the workbook API on a read xls file reach its records, and the
    sheet list follows renames, inserts and deletes: xlrd and LibreOffice see the changes, the
    cells stay."""
    path = dict(made)["lo-features"]
    out = os.path.join(folder, "edited.xls")
    run("xlsx", "edit", path, out, "freeze", "0", "C4", "page-break", "0", "30", "paper", "0",
        "8", "header", "0", "&CNeu", "footer", "0", "&RFuss", "merge", "A60:B61",
        "rename-sheet", "1", "Umbenannt", "insert-sheet", "0", "Vorne", "delete-sheet", "3")
    before, after = snapshot(path), snapshot(out)
    assert [s["name"] for s in after] == ["Vorne", "Feat", "Umbenannt"], after
    feat = after[1]
    assert feat["cells"] == before[0]["cells"]
    assert feat["panes"] == (1, 3, 2), feat["panes"]
    assert 30 in [b[0] for b in feat["breaks"][0]], feat["breaks"]
    assert (59, 61, 0, 2) in feat["merged"], feat["merged"]
    assert after[2]["cells"] == before[1]["cells"]
    settings = xlsx_settings(soffice(folder, out, out + ".xlsx"), 1)
    assert settings["paper"] == "8" and settings["header"] == "Neu", settings
    assert settings["footer"] == "Fuss" and settings["freeze"] == "C4", settings


def protection(folder, path):
    """Each sheet's protection as LibreOffice reads the file (through its xlsx conversion): on,
    the password hash, and what a protected sheet allows."""
    book = openpyxl.load_workbook(soffice(folder, path, path + ".protection.xlsx"))
    return {sheet.title: (bool(sheet.protection.sheet), (sheet.protection.password or "").upper(),
                          bool(sheet.protection.selectLockedCells),
                          bool(sheet.protection.formatCells))
            for sheet in book.worksheets}


def check_sheet_protection(folder, made):
    """Protection set and taken away through the workbook API reaches the xls file (PROTECT,
    PASSWORD and SHEETPROTECTION, BIFF5 without the last): LibreOffice finds each sheet protected
    or not, with the hash of the password given, and a round trip keeps what the file had. (The
    writer used to write only the protection read, so the API's changes were lost.)"""
    from openpyxl.utils.protection import hash_password
    path = dict(made)["lo-features"]
    before = protection(folder, path)
    assert before["Feat"][:2] == (True, hash_password("secret")), before
    assert not before["Other"][0], before
    out = os.path.join(folder, "protection.xls")
    run("xlsx", "edit", path, out, "unprotect", "0", "protect", "1", "s3cret")
    after = protection(folder, out)
    assert after["Feat"][:2] == (False, ""), after
    assert after["Other"][:2] == (True, hash_password("s3cret")), after
    assert after["Hidden"] == before["Hidden"], after
    rt = os.path.join(folder, "protection-rt.xls")
    run("xls", "roundtrip", path, rt)
    assert protection(folder, rt) == before, (protection(folder, rt), before)
    # A BIFF5 workbook: the records of that edition (no SHEETPROTECTION), which gnumeric reads
    # (LibreOffice takes no protection from a BIFF5 file, gnumeric's own either).
    source = os.path.join(folder, "biff5-protection.xlsx")
    book = openpyxl.Workbook()
    book.active.title = "One"
    book.active["A1"] = 1
    book.create_sheet("Two")["A1"] = 2
    book.save(source)
    made5 = os.path.join(folder, "biff5-protection.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, made5],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    out5 = os.path.join(folder, "biff5-protected.xls")
    run("xlsx", "edit", made5, out5, "protect", "1", "pw")
    saved = out5 + ".gnumeric"
    subprocess.run(["ssconvert", out5, saved], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    with gzip.open(saved) as f:
        root = ET.parse(f).getroot()
    gnm = "{http://www.gnumeric.org/v10.dtd}"
    found = {sheet.findtext(gnm + "Name"): sheet.get("Protected", "0")
             for sheet in root.iter(gnm + "Sheet")}
    assert found == {"One": "0", "Two": "1"}, found
    ids = xls_read.record_ids(out5)
    assert 0x0013 in ids and 0x0867 not in ids, sorted(hex(i) for i in ids)


def check_limits(folder):
    """65,536 rows a sheet (the header included): the rest go on in the next sheet; more than
    255 columns keep their message."""
    source = os.path.join(folder, "many.csv")
    with open(source, "w", encoding="utf-8") as f:
        f.write("N\n" + "".join(f"{row}\n" for row in range(65540)))
    out = os.path.join(folder, "many.xls")
    run("xls", "write", out, "--sheet", "Big", "--csv", source, "--numeric", "1")
    book = xlrd.open_workbook(out, on_demand=True)
    # Placed as for .xlsx: each further sheet before the last one.
    assert book.sheet_names() == ["Big_2", "Big"], book.sheet_names()
    first, second = book.sheet_by_name("Big"), book.sheet_by_name("Big_2")
    assert first.nrows == 65536 and first.cell_value(65535, 0) == 65534
    assert second.col_values(0) == ["N", 65535, 65536, 65537, 65538, 65539]

    wide = os.path.join(folder, "wide.csv")
    with open(wide, "w", encoding="utf-8") as f:
        f.write(",".join(f"c{i}" for i in range(256)) + "\n" + ",".join("1" * 256) + "\n")
    result = run("xls", "write", os.path.join(folder, "wide.xls"), "--sheet", "W", "--csv",
                 wide, expect=2)
    assert b"Field count is more then Xls file max column count 255" in result.stderr
    assert not os.path.exists(os.path.join(folder, "wide.xls"))


EXTERNAL_CACHE_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Main"><table:table-row>
<table:table-cell table:formula="of:=['file:///data/src.xlsx'#$Data.A1]" office:value-type="float"
 office:value="42.5"/>
<table:table-cell table:formula="of:=['file:///data/src.xlsx'#$Data.B1]" office:value-type="string">
<text:p>hello</text:p></table:table-cell>
<table:table-cell table:formula="of:=SUM(['file:///data/src.xlsx'#$Other.A1:.A3])"
 office:value-type="float" office:value="6"/>
</table:table-row></table:table>
<table:table table:name="'file:///data/src.xlsx'#Data"><table:table-source xlink:type="simple"
 xlink:href="file:///data/src.xlsx" table:table-name="Data" table:mode="copy-results-only"/>
<table:table-row><table:table-cell office:value-type="float" office:value="42.5"/>
<table:table-cell office:value-type="string"><text:p>hello</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="'file:///data/src.xlsx'#Other"><table:table-source xlink:type="simple"
 xlink:href="file:///data/src.xlsx" table:table-name="Other" table:mode="copy-results-only"/>
<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="2"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="3"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>"""


def external_cache(folder, path):
    """The cached cells of the external book as LibreOffice reads them (its xlsx conversion)."""
    import zipfile
    from xml.etree import ElementTree
    converted = soffice(folder, path, path + ".ext.xlsx")
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(converted) as package:
        links = sorted(n for n in package.namelist() if n.startswith("xl/externalLinks/extern"))
        assert links, (path, package.namelist())
        root = ElementTree.fromstring(package.read(links[0]))
    names = [n.get("val") for n in root.iterfind(".//m:sheetName", ns)]
    cells = {(data.get("sheetId"), cell.get("r")): (cell.get("t"), cell.findtext("m:v", "", ns))
             for data in root.iterfind(".//m:sheetData", ns)
             for cell in data.iterfind(".//m:cell", ns)}
    return names, cells


def check_external_cache(folder):
    """Cached cells of another workbook (XCT and CRN records, one XCT per sheet) come back as
    read, so the references show their values without that workbook."""
    source = os.path.join(folder, "external.fods")
    with open(source, "w", encoding="utf-8") as f:
        f.write(EXTERNAL_CACHE_FODS)
    made = soffice(folder, source, os.path.join(folder, "external.xls"))
    cached = [(rid, body) for _, rid, body in records(made) if rid in (0x59, 0x5A)]
    assert [r for r in cached if r[0] == 0x59] and len(cached) >= 3, cached
    names, cells = external_cache(folder, made)
    assert names == ["Data", "Other"] and len(cells) >= 2, (names, cells)
    for command in (["xls", "roundtrip", made], ["xlsx", "edit", made]):
        out = made + "." + command[1] + ".xls"
        run(*command, out, *(["insert-sheet", "0", "First"] if command[1] == "edit" else []))
        assert [(rid, body) for _, rid, body in records(out) if rid in (0x59, 0x5A)] == cached
        assert external_cache(folder, out) == (names, cells), command
        assert formulas(out)[-1] == formulas(made)[0], (command, formulas(out), formulas(made))


def check_built_in_names(folder):
    """Built-in names added through the API get their file codes (_FilterDatabase is 13, not
    Database's 4), as the NAME records and xlrd show."""
    new = os.path.join(folder, "names-new.xls")
    run("xls", "new", new)
    codes = {"Consolidate_Area": 0, "Extract": 3, "Database": 4, "Criteria": 5,
             "Print_Area": 6, "Sheet_Title": 12, "_FilterDatabase": 13}
    commands = []
    for row, name in enumerate(codes, 1):
        commands += ["add-name", "_xlnm." + name, f"Sheet1!$A${row}:$B${row}", "0"]
    out = os.path.join(folder, "names-built-in.xls")
    run("xlsx", "edit", new, out, *commands)
    written = {}
    for _, rid, body in records(out):
        if rid == 0x18:
            assert struct.unpack_from("<H", body)[0] & 0x20, body.hex()
            written[body[15]] = struct.unpack_from("<H", body, 8)[0]
    assert written == {code: 1 for code in codes.values()}, written
    book = xlrd.open_workbook(out)
    names = {n.name: (n.scope, n.result.value[0].coords) for n in book.name_obj_list}
    assert names == {name: (0, (0, 1, row - 1, row, 0, 2))
                     for row, name in enumerate(codes, 1)}, names


def check_biff5_output(folder):
    """A workbook read as Excel 5.0/95 is written in that format: the "Book" stream, BIFF5 BOFs
    and the short WINDOW2 on every sheet (added ones too), LABEL cells in the workbook's code
    page and no shared strings; its names stay. xlrd, LibreOffice and gnumeric read the values.
    A text the code page cannot hold fails the write naming the cell, and the file stays."""
    source = os.path.join(folder, "biff5-values.xlsx")
    book = openpyxl.Workbook()
    book.active.title = "Keep"
    book.active["A1"] = "kept caf\u00e9 \u20ac"
    book.active["B2"] = -1825.125
    book.active["C3"] = 12345678901
    data = book.create_sheet("Data")
    data.append(["K", "V"])
    data.append(["old", 1])
    book.save(source)
    made = os.path.join(folder, "biff5-values.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, made],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    before = xlrd.open_workbook(made)
    names_before = sorted((n.name, before.sheet_names()[n.scope], n.raw_formula)
                          for n in before.name_obj_list)
    keep_before = [before.sheet_by_name("Keep").row_values(r) for r in range(3)]
    assert names_before, "gnumeric writes Print_Area and Sheet_Title names"
    rows = os.path.join(folder, "biff5-rows.csv")
    with open(rows, "w", encoding="utf-8", newline="") as f:
        f.write("K,V\nk0,0.5\nna\u00efve \u20ac,0.1\n")
    target = os.path.join(folder, "biff5-target.xls")
    shutil.copy(made, target)
    run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "append", "--csv", rows,
        "--numeric", "2")
    run("xls", "export", "--file", target, "--sheet", "Added", "--mode", "replace", "--csv",
        rows, "--numeric", "2")
    book = xlrd.open_workbook(target)
    assert book.biff_version == 50 and book.codepage == 1252, (book.biff_version, book.codepage)
    values = {s.name: [s.row_values(r) for r in range(s.nrows)] for s in book.sheets()}
    added = [["K", "V"], ["k0", 0.5], ["na\u00efve \u20ac", 0.1]]
    assert values == {"Keep": keep_before, "Data": [["K", "V"], ["old", 1.0]] + added[1:],
                      "Added": added}, values
    assert keep_before[0][0] == "kept caf\u00e9 \u20ac"
    assert bits(values["Keep"][1][1]) == bits(keep_before[1][1])
    # Each name stays with its sheet, which has moved.
    names = sorted((n.name, book.sheet_names()[n.scope], n.raw_formula)
                   for n in book.name_obj_list)
    assert names == names_before, (names, names_before)
    assert book.sheet_names() == ["Keep", "Added", "Data"], book.sheet_names()
    ole = olefile.OleFileIO(target)
    assert ["Book"] in ole.listdir() and ["Workbook"] not in ole.listdir(), ole.listdir()
    ole.close()
    walked = []
    stream = olefile.OleFileIO(target).openstream("Book").read()
    pos = 0
    while pos + 4 <= len(stream):
        record_id, length = struct.unpack_from("<HH", stream, pos)
        walked.append((record_id, stream[pos + 4:pos + 4 + length]))
        pos += 4 + length
    bofs = [body for rid, body in walked if rid == 0x0809]
    assert len(bofs) == 4 and all(len(b) == 8 and b[:2] == b"\x00\x05" for b in bofs), bofs
    assert all(len(body) == 10 for rid, body in walked if rid == 0x023E)
    ids = {rid for rid, _ in walked}
    assert 0x0204 in ids and not ids & {0x00FC, 0x00FD, 0x00FF}, sorted(hex(i) for i in ids)
    converted = soffice(folder, target, target + ".lo.xlsx")
    lo = {s.title: [[c.value for c in r] for r in s.iter_rows()]
          for s in openpyxl.load_workbook(converted)}
    assert lo["Added"] == added and lo["Data"][-1] == added[-1], lo
    subprocess.run(["ssconvert", "-S", target, target + ".%s.csv"], check=True,
                   capture_output=True, timeout=TIME_LIMIT)
    for sheet, first in (("Keep", "kept caf\u00e9 \u20ac"), ("Added", "K"), ("Data", "K")):
        with open(target + "." + sheet + ".csv", encoding="utf-8") as f:
            assert next(csv.reader(f))[0] == first, sheet

    kept = open(target, "rb").read()
    cyrillic = os.path.join(folder, "biff5-cyrillic.csv")
    with open(cyrillic, "w", encoding="utf-8") as f:
        f.write("K\n\u0416\n")
    result = run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "append",
                 "--csv", cyrillic, expect=2)
    assert f'cell A5 of sheet "Data" of {target})'.encode() in result.stderr and \
        b"code page 1252" in result.stderr, result.stderr
    assert open(target, "rb").read() == kept


def check_biff5_formats_and_formulas(folder):
    """A BIFF5 workbook written again keeps its cell formats (a date stays a date, fonts, fills
    and borders as xlrd sees them) and its formulas, IF and CHOOSE with their jumps (LibreOffice
    reads the same formulas and results). A reference to another sheet is written as a BIFF5
    3-D reference through the sheet's own EXTERNSHEET table: it follows its sheet when sheets
    move, and reads as #REF! when its sheet is replaced, as in .xlsx."""
    source = os.path.join(folder, "biff5-formats.xlsx")
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "F"
    sheet["A1"] = datetime.datetime(2024, 2, 29)
    sheet["A1"].number_format = "yyyy-mm-dd"
    sheet["A2"] = 0.25
    sheet["A2"].number_format = "0.00%"
    sheet["A3"] = "bold"
    sheet["A3"].font = Font(name="Courier New", bold=True, italic=True, size=14)
    sheet["A3"].fill = PatternFill("solid", fgColor="FFFF00")
    sheet["A3"].border = Border(bottom=Side(style="thin"), left=Side(style="double"))
    sheet["A3"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
    sheet["B1"] = "=A2*4"
    sheet["B2"] = '=IF(A2>0.1,"big","small")'
    sheet["B3"] = '=CHOOSE(2,A2,"x")'
    sheet["B4"] = "=SUM(A1:A2)"
    sheet["C1"] = '="caf\u00e9"&"!"'
    book.save(source)
    made = os.path.join(folder, "biff5-formats.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, made],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    out = os.path.join(folder, "biff5-formats-out.xls")
    run("xls", "roundtrip", made, out)
    before, after = snapshot(made), snapshot(out)
    assert before[0]["cells"][(0, 0)][0] == xlrd.XL_CELL_DATE, before[0]["cells"][(0, 0)]
    assert_same([{"name": s["name"], "cells": s["cells"]} for s in before],
                [{"name": s["name"], "cells": s["cells"]} for s in after], "biff5 formats")
    assert xlrd.open_workbook(out).biff_version == 50

    def lo_formulas(path):
        converted = soffice(folder, path, path + ".lo.xlsx")
        cells = openpyxl.load_workbook(converted)["F"]
        values = openpyxl.load_workbook(converted, data_only=True)["F"]
        return {c.coordinate: (c.value, values[c.coordinate].value)
                for row in cells.iter_rows() for c in row if c.data_type == "f"}

    expected = lo_formulas(made)
    assert set(expected) == {"B1", "B2", "B3", "B4", "C1"}, expected
    assert lo_formulas(out) == expected

    # References to other sheets: a cell and an area, the sheet after the one appended to.
    sheet["D1"] = "=Other!A1"
    sheet["D2"] = "=SUM(Other!A1:B2)"
    book.create_sheet("Mid")["A1"] = 1
    other = book.create_sheet("Other")
    other["A1"], other["B2"] = 7, 5
    book.save(source)
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, made],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    rows = os.path.join(folder, "biff5-formula-rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("K\nk\n")
    appended = os.path.join(folder, "biff5-appended.xls")
    shutil.copy(made, appended)
    run("xls", "export", "--file", appended, "--sheet", "New", "--mode", "append", "--csv", rows)
    replaced = os.path.join(folder, "biff5-replaced.xls")
    shutil.copy(made, replaced)
    run("xls", "export", "--file", replaced, "--sheet", "Other", "--mode", "replace", "--csv",
        rows)
    for path, d1, d2 in ((appended, ("=Other!A1", 7), ("=SUM(Other!A1:B2)", 12)),
                         (replaced, ("=#REF!", None), ("=SUM(#REF!)", None))):
        assert xlrd.open_workbook(path).biff_version == 50
        found = lo_formulas(path)
        assert found["D1"][0] == d1[0] and found["D2"][0] == d2[0], found
        if d1[1] is not None:
            assert (found["D1"][1], found["D2"][1]) == (d1[1], d2[1]), found
        gnumeric = path + ".gnumeric.xlsx"
        subprocess.run(["ssconvert", path, gnumeric], check=True, capture_output=True,
                       timeout=TIME_LIMIT)
        read = openpyxl.load_workbook(gnumeric)["F"]
        assert (read["D1"].value, read["D2"].value) == (d1[0], d2[0]), path


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_biff5_output(folder)
        check_biff5_formats_and_formulas(folder)
        check_built_in_names(folder)
        check_external_cache(folder)
        made = program_files(folder)
        check_new_and_write(folder)
        check_limits(folder)
        check_roundtrips(folder, made)
        check_settings_reach_xlsx(folder, made)
        check_settings_changed_through_api(folder, made)
        check_sheet_protection(folder, made)
        check_export_modes(folder, made)
        check_names_follow_sheets(folder, made)
        check_replaced_sheet_starts_anew(folder, made)
    print("ok")


if __name__ == "__main__":
    main()
