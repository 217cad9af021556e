"""Checks that .xls workbooks read through the workbook component (sstool xls sheets / dump,
and xlsx dump of an xls file under another name) hold what xlrd reads from the same files:
every cell's type and value (numbers exactly), the sheet names and order, and with
formatting_info the fonts and number formats of the cells. Files come from xlwt, LibreOffice
(BIFF8 and BIFF5, from openpyxl workbooks with shared and array formulas) and gnumeric (BIFF8
and BIFF5); hand-made streams cover split shared strings, font indexes, sheet names, charts,
BIFF2-4 worksheets, code pages and damaged records. The built-in empty workbook (xls template)
is read by olefile, xlrd and LibreOffice."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import gi
import olefile
import openpyxl
import xlrd
import xlwt
from openpyxl.workbook.defined_name import DefinedName

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"  # e2e tests import it (xls_biff5)
TIME_LIMIT = 120


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def dump(path, *options, command="xls"):
    return json.loads(run(command, "dump", *options, path).stdout)


def cells_of(sheet):
    return {cell["ref"]: cell for cell in sheet["cells"]}


def ref(row, col):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return f"{letters}{row + 1}"


# --- Against xlrd ------------------------------------------------------------------------------

KINDS = {xlrd.XL_CELL_TEXT: "string", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "number",
         xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}


def expected_value(cell):
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code[cell.value]
    if cell.ctype == xlrd.XL_CELL_BLANK:
        return None
    return cell.value


def compare_with_xlrd(path, label, styles=True, encoding=None, names=None):
    """Every cell xlrd sees has our type and value; we have no cell xlrd lacks. With styles,
    the font (name, size, bold, italic) and custom number format of each cell agree."""
    book = xlrd.open_workbook(path, formatting_info=styles, logfile=open(os.devnull, "w"),
                              encoding_override=encoding)
    ours = dump(path, "--styles")["sheets"]
    names = names or book.sheet_names()
    assert [s["name"] for s in ours] == names, (label, book.sheet_names())
    listed = run("xls", "sheets", path).stdout.decode().splitlines()
    assert [line.split("\t")[0] for line in listed] == names, (label, listed)
    for sheet, mine in zip(book.sheets(), ours):
        got = cells_of(mine)
        seen = set()
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                where = (label, sheet.name, ref(row, col))
                seen.add(ref(row, col))
                assert ref(row, col) in got, where
                cell_ours = got[ref(row, col)]
                assert cell_ours["type"] == KINDS[cell.ctype], (where, cell_ours, cell)
                value = expected_value(cell)
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    assert float(cell_ours["value"]) == value, (where, cell_ours, value)
                else:
                    assert cell_ours["value"] == value, (where, cell_ours, value)
                if styles:
                    xf = book.xf_list[cell.xf_index]
                    font = book.font_list[xf.font_index]
                    assert cell_ours["font"] == {"name": font.name, "size": font.height / 20,
                                                 "bold": bool(font.bold),
                                                 "italic": bool(font.italic)}, (where, cell_ours)
                    if xf.format_key >= 50:
                        assert cell_ours["numfmt"] == book.format_map[xf.format_key].format_str, (
                            where, cell_ours)
        extra = set(got) - seen
        # Without formatting_info xlrd leaves blank cells out.
        assert not extra or not styles and all(got[r]["type"] == "blank" for r in extra), (
            label, sheet.name, extra)
    return ours


def formulas_of(sheet):
    return {cell["ref"]: cell["formula"] for cell in sheet["cells"] if cell["formula"]}


# --- Fixtures from other programs --------------------------------------------------------------

def xlwt_workbook(path):
    """Numbers of every RK form, texts beyond one record, booleans, errors, formulas (xlwt writes
    a text result without STRING record), fonts beyond the fifth, custom formats, a hidden sheet,
    and sheet names equal to other sheets' default names."""
    book = xlwt.Workbook(encoding="utf-8")
    first = book.add_sheet("Sheet2")
    second = book.add_sheet("Sheet1")
    third = book.add_sheet("Sheet3")
    styles = [xlwt.easyxf(f"font: name Font{i}, height {160 + 20 * i}, bold {i % 2}, "
                          f"italic {i // 3 % 2}", num_format_str=f"0.{'0' * i}\" u{i}\"")
              for i in range(7)]
    numbers = [0, 1, -1, 100, 0.01, -0.25, 123456789, 536870911, 536870912, -536870912,
               1.5e-300, 1e300, 2 ** 53, 0.1 + 0.2, 12345.67, -9999999.99]
    for row, number in enumerate(numbers):
        first.write(row, 0, number, styles[row % 7])
        first.write(row, 1, f"text {row} é € \u4e2d", styles[(row + 3) % 7])
    first.write(0, 2, True)
    first.write(1, 2, False)
    first.write(2, 2, xlwt.Formula("1/0"))
    first.write(3, 2, xlwt.Formula("SUM(A1:A3)*2"))
    first.write(4, 2, xlwt.Formula('"ab"&"cd"'))
    first.write(5, 2, xlwt.Formula("Sheet1!A1+1"))
    first.write(6, 2, "x" * 9000)  # one shared string over two records
    first.write(7, 2, "".join(chr(0x400 + i % 200) for i in range(5000)))
    first.write_merge(20, 21, 0, 1, "merged")
    second.write(0, 0, 42)
    third.write(3, 3, "hidden")
    third.visibility = 1
    book.save(path)


def formula_workbook(path):
    """Filled-down formulas (LibreOffice writes them as shared formulas), an array formula, a
    text result and references to another sheet."""
    wb = openpyxl.Workbook()
    sheet = wb.active
    sheet.title = "Calc"
    for row in range(1, 31):
        sheet.cell(row, 1, row)
        sheet.cell(row, 2, row * 0.5)
        sheet.cell(row, 3, f"=A{row}*2+B{row}")
        sheet.cell(row, 4, f'=IF(A{row}>15,"big","small")')
        sheet.cell(row, 5, f"=Other!A{row}+A{row}")
    sheet["G1"] = "=A1:A3*10"
    sheet.formula_attributes["G1"] = {"t": "array", "ref": "G1:G3"}
    sheet["H1"] = "=SUM(A1:A30)"
    sheet["H2"] = "=1/0"
    sheet["H3"] = "=A1=1"
    sheet["H4"] = "=SUM(Total)"
    wb.defined_names.append(DefinedName("Total", attr_text="Calc!$A$1:$A$30"))
    other = wb.create_sheet("Other")
    for row in range(1, 31):
        other.cell(row, 1, row * 100)
    wb.save(path)
    expected = {}
    for row in range(1, 31):
        expected[f"C{row}"] = f"A{row}*2+B{row}"
        expected[f"D{row}"] = f'IF(A{row}>15,"big","small")'
        expected[f"E{row}"] = f"Other!A{row}+A{row}"
    expected.update({"H1": "SUM(A1:A30)", "H2": "1/0", "H3": "A1=1", "G1": "A1:A3*10",
                     "H4": "SUM(Total)"})
    return expected


def soffice(folder, source, filter_name, out_name):
    out = os.path.join(folder, "lo-" + out_name)
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", filter_name, "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    name = os.path.splitext(os.path.basename(source))[0] + "." + filter_name.split(":")[0]
    target = os.path.join(folder, out_name)
    shutil.move(os.path.join(out, name), target)
    return target


def check_program_files(folder):
    made = os.path.join(folder, "xlwt.xls")
    xlwt_workbook(made)
    ours = compare_with_xlrd(made, "xlwt")
    cells = cells_of(ours[0])
    assert cells["C5"] == {**cells["C5"], "type": "string", "value": "",
                           "formula": '"ab"&"cd"'}, cells["C5"]
    assert formulas_of(ours[0])["C4"] == "SUM(A1:A3)*2"
    assert formulas_of(ours[0])["C6"] == "Sheet1!A1+1"
    assert cells["A2"]["font"]["name"] == "Font1" and cells["A6"]["font"]["name"] == "Font5"

    source = os.path.join(folder, "formulas.xlsx")
    expected = formula_workbook(source)
    lo8 = soffice(folder, source, "xls", "lo8.xls")
    gnumeric8 = os.path.join(folder, "gnumeric8.xls")
    gnumeric5 = os.path.join(folder, "gnumeric5.xls")
    subprocess.run(["ssconvert", source, gnumeric8], check=True, capture_output=True, timeout=240)
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, gnumeric5],
                   check=True, capture_output=True, timeout=240)
    shared = False
    for label, path in (("lo8", lo8), ("gnumeric8", gnumeric8), ("gnumeric5", gnumeric5)):
        version = run("xls", "version", path).stdout.decode().strip()
        ours = compare_with_xlrd(path, label)
        got = formulas_of(ours[0])
        for where, text in expected.items():
            assert got.get(where) == text, (label, where, got.get(where), text)
        # G2:G3 hold the array formula's values only.
        assert cells_of(ours[0])["G3"]["value"] == 30 and "G3" not in got, label
        shared |= 0x04BC in record_ids(path) or 0x00BC in record_ids(path)
        assert version in ("xvExcel97", "xvExcel50"), version
    assert shared, "no fixture holds a shared formula"

    # An xls file under an xlsx name reads the same through xlsx dump.
    renamed = os.path.join(folder, "renamed.xlsx")
    shutil.copy(lo8, renamed)
    assert dump(renamed, command="xlsx") == dump(lo8)


def record_ids(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    ole.close()
    ids, pos = set(), 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        ids.add(record_id)
        pos += 4 + length
    return ids


# --- Hand-made streams -------------------------------------------------------------------------

def rec(record_id, data=b""):
    return struct.pack("<HH", record_id, len(data)) + data


def bof(kind, version=0x0600):
    return rec(0x0809, struct.pack("<HHHHII", version, kind, 0x0DBB, 1996, 0, 6))


def font(name="Arial", height=200):
    return rec(0x0031, struct.pack("<HHHHHBBBBBB", height, 0, 0x7FFF, 400, 0, 0, 0, 0, 0,
                                   len(name), 1) + name.encode("utf-16-le"))


def xf(font_index=0, style=False):
    return rec(0x00E0, struct.pack("<HHHBBBBHHIH", font_index, 0, 0xFFF5 if style else 1,
                                   0x20, 0, 0, 0, 0, 0, 0, 0x20C0))


def label_sst(row, col, index, xf_index=15):
    return rec(0x00FD, struct.pack("<HHHI", row, col, xf_index, index))


def number(row, col, value, xf_index=15):
    return rec(0x0203, struct.pack("<HHHd", row, col, xf_index, value))


def biff8(sheets, globals_extra=b"", fonts=None, tail=b""):
    """sheets: (name, type byte, body records); a chart (type 2) gets a chart substream."""
    fonts = fonts if fonts is not None else [font() for _ in range(4)]
    head = bof(0x0005) + rec(0x0042, struct.pack("<H", 1200)) + b"".join(fonts)
    head += b"".join(xf(style=True) for _ in range(15)) + xf() + globals_extra
    entries = [struct.pack("<BBBB", 0, kind, len(name), 0) + name.encode("latin-1")
               for name, kind, _ in sheets]
    size = len(head) + sum(8 + len(e) for e in entries) + 4
    body, stream_sheets = b"", []
    for (name, kind, records), entry in zip(sheets, entries):
        stream_sheets.append(struct.pack("<I", size + len(body)) + entry)
        body += (bof(0x0020 if kind == 2 else 0x0010) + records + rec(0x000A))
    data = head + b"".join(rec(0x0085, e) for e in stream_sheets) + rec(0x000A) + body + tail
    return data


def biff5(sheets, codepage):
    """A BIFF5 workbook stream: sheets are (8-bit name, body records)."""
    head = bof(0x0005, 0x0500) + rec(0x0042, struct.pack("<H", codepage))
    head += b"".join(rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0,
                                             5) + b"Arial") for _ in range(5))
    head += b"".join(rec(0x00E0, struct.pack("<HHHBBHHHH", 0, 0, 0xFFF5 if n < 15 else 1, 0x20,
                                             0, 0, 0, 0, 0)) for n in range(16))
    size = len(head) + sum(4 + 7 + len(name) for name, _ in sheets) + 4
    boundsheets, bodies = b"", b""
    for name, body in sheets:
        boundsheets += rec(0x0085, struct.pack("<IBBB", size + len(bodies), 0, 0, len(name)) + name)
        bodies += bof(0x0010, 0x0500) + body + rec(0x000A)
    return head + boundsheets + rec(0x000A) + bodies


def save_xls(path, stream, name="Workbook"):
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, 512, 64)
    child = ole.new_child(name, False)
    child.write(stream + b"\0" * max(0, 4096 - len(stream)))
    child.close()
    ole.close()


def sst(parts):
    """parts: the SST data and the data of its CONTINUE records."""
    return rec(0x00FC, parts[0]) + b"".join(rec(0x003C, part) for part in parts[1:])


def check_split_strings(folder):
    # A: 8-bit string continued in a UTF-16 part; B: UTF-16 continued 8-bit; C: rich text whose
    # runs continue in the next record, on file font 5 (the fifth FONT record, list item 6).
    a_head = struct.pack("<HB", 10, 0) + b"abcd"
    a_tail = b"\x01" + "\u20acfghij"[:6].encode("utf-16-le")
    b_head = struct.pack("<HB", 4, 1) + "\u4e2d\u6587".encode("utf-16-le")
    b_tail = b"\x00" + b"xy"
    c_head = struct.pack("<HBH", 5, 8, 2) + b"rich!" + struct.pack("<HH", 0, 5)
    c_tail = struct.pack("<HH", 2, 0)
    parts = [struct.pack("<II", 3, 3) + a_head, a_tail + b_head, b_tail + c_head, c_tail]
    fonts = [font(f"F{i}") for i in range(6)]
    sheet = label_sst(0, 0, 0) + label_sst(1, 0, 1) + label_sst(2, 0, 2)
    sheet += rec(0x0201, struct.pack("<HHH", 3, 0, 16))
    styles = xf(3) + xf(5)
    path = os.path.join(folder, "split.xls")
    save_xls(path, biff8([("Strings", 0, sheet)], globals_extra=styles + sst(parts),
                         fonts=fonts))
    ours = compare_with_xlrd(path, "split")
    cells = cells_of(ours[0])
    assert [cells[r]["value"] for r in ("A1", "A2", "A3")] == [
        "abcd\u20acfghij", "\u4e2d\u6587xy", "rich!"], cells
    # XF 16 uses file font 3, XF 17 file font 5: the fourth and the fifth FONT record.
    by_font = {16: "F3", 17: "F4"}
    for xf_index, name in by_font.items():
        data = biff8([("S", 0, number(0, 0, 1, xf_index))], globals_extra=styles, fonts=fonts)
        save_xls(path, data)
        assert cells_of(dump(path, "--styles")["sheets"][0])["A1"]["font"]["name"] == name


def check_external_references(folder):
    """Formulas naming a sheet of another workbook (SUPBOOK, EXTERNSHEET) and of their own."""
    def flagged(text):
        return struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    books = (rec(0x01AE, struct.pack("<H", 1) + flagged("\x01\x01CData\x03Book1.xls") +
                 flagged("Jan")) +
             rec(0x01AE, struct.pack("<HH", 1, 0x0401)) +
             rec(0x0017, struct.pack("<HHHHHHH", 2, 0, 0, 0, 1, 0, 0)))
    def formula(col, tokens):
        return rec(0x0006, struct.pack("<HHHdHIH", 0, col, 15, 5.0, 0, 0, len(tokens)) + tokens)
    body = (formula(0, struct.pack("<BHHH", 0x5A, 0, 0, 0xC000)) +
            formula(1, struct.pack("<BHHH", 0x5A, 1, 2, 0x0003)))
    path = os.path.join(folder, "external.xls")
    save_xls(path, biff8([("Own", 0, body)], globals_extra=books))
    ours = compare_with_xlrd(path, "external")
    assert formulas_of(ours[0]) == {"A1": "'C:\\Data\\[Book1.xls]Jan'!A1",
                                    "B1": "Own!$D$3"}, formulas_of(ours[0])


def check_sheets_and_charts(folder):
    chart_records = (rec(0x1009, b"\0" * 4) + rec(0x1002, b"\0" * 16) +
                     bof(0x0020) + rec(0x1033) + rec(0x000A) + rec(0x1034))
    embedded = bof(0x0020) + chart_records + rec(0x000A)
    sheets = [("Sheet2", 0, number(0, 0, 1) + embedded + number(1, 0, 2)),
              ("Chart", 2, chart_records),
              ("Sheet1", 0, number(0, 1, 3))]
    after = bof(0x0010) + number(5, 5, 99) + rec(0x000A)
    path = os.path.join(folder, "charts.xls")
    save_xls(path, biff8(sheets, tail=after))
    ours = dump(path)["sheets"]
    assert [s["name"] for s in ours] == ["Sheet2", "Sheet1"], ours
    assert {c["ref"]: c["value"] for c in ours[0]["cells"]} == {"A1": 1, "A2": 2}, ours[0]
    assert {c["ref"]: c["value"] for c in ours[1]["cells"]} == {"B1": 3}, ours[1]
    assert xlrd.open_workbook(path).sheet_names() == ["Sheet2", "Sheet1"]  # xlrd skips charts


def check_old_versions(folder):
    """BIFF2-4 worksheets, and a BIFF5 workbook whose texts are in its code page."""
    biff4_fonts = b"".join(rec(0x0231, struct.pack("<HHHB", 200, 1, 8, 5) + b"Times")
                           for _ in range(5))
    biff4_xfs = b"".join(rec(0x0443, struct.pack("<BBHBBHI", 0, 0, 0, 0, 0, 0, 0))
                         for _ in range(2))
    # IF(A1>30,A1,0): the IF jump skips A1 and the GOTO, the GOTO skips 0 and IF, less one.
    if34 = (b"\x44\x00\xc0\x00\x1e\x1e\x00\x0d\x19\x02\x08\x00\x44\x00\xc0\x00"
            b"\x19\x08\x06\x00\x1e\x00\x00\x42\x03\x01\x00")
    files = {
        "biff2": rec(0x0009, struct.pack("<HH", 0x0200, 0x0010)) +
        rec(0x0003, struct.pack("<HH3sd", 0, 0, b"\0\0\0", 1.5)) +
        rec(0x0002, struct.pack("<HH3sH", 1, 0, b"\0\0\0", 7)) +
        rec(0x0004, struct.pack("<HH3sB", 2, 0, b"\0\0\0", 3) + b"\x80ab"),
        "biff3": rec(0x0209, struct.pack("<HHH", 0x0300, 0x0010, 0)) +
        rec(0x0243, struct.pack("<BBHBBHI", 0, 0, 0, 0, 0, 0, 0)) +
        rec(0x0203, struct.pack("<HHHd", 0, 0, 0, 2.5)) +
        rec(0x0204, struct.pack("<HHHH", 1, 0, 0, 3) + b"abc") +
        rec(0x0206, struct.pack("<HHHdHH", 2, 0, 0, 5.0, 0, 8) + b"\x44\x00\xc0\x00\x1e\x02\x00\x05"),
        # Two names: Rate = $A$1, and the built-in Print_Area in the relative-token form
        # (ptgAreaN) that Excel 4.0 gives it.
        "biff4": rec(0x0409, struct.pack("<HHH", 0x0400, 0x0010, 0)) + biff4_fonts + biff4_xfs +
        rec(0x0218, struct.pack("<HBBH", 0, 0, 4, 4) + b"Rate" + b"\x24\x00\x00\x00") +
        rec(0x0218, struct.pack("<HBBH", 0x20, 0, 1, 7) + b"\x06" +
            b"\x2d" + struct.pack("<HHBB", 0, 2, 0, 1)) +
        rec(0x027E, struct.pack("<HHHI", 0, 0, 1, (35 << 2) | 2)) +
        rec(0x0204, struct.pack("<HHHH", 1, 0, 1, 3) + b"xyz") +
        rec(0x0406, struct.pack("<HHHdHH", 2, 0, 0, 35.0, 0, len(if34)) + if34),
    }
    for name, data in files.items():
        path = os.path.join(folder, name + ".xls")
        open(path, "wb").write(data + rec(0x000A))
        # Without a CODEPAGE record 8-bit texts are Windows-1252.
        # xlrd calls the one sheet of a worksheet file "Sheet 1".
        compare_with_xlrd(path, name, styles=False, encoding="cp1252", names=["Sheet1"])
    assert cells_of(dump(os.path.join(folder, "biff2.xls"))["sheets"][0])["A3"]["value"] == "\u20acab"
    # BIFF3/4 formulas keep their tokens; a BIFF4 file written again (as BIFF5) carries the
    # formula to LibreOffice.
    assert formulas_of(dump(os.path.join(folder, "biff3.xls"))["sheets"][0]) == {"A3": "A1*2"}
    biff4 = os.path.join(folder, "biff4.xls")
    assert formulas_of(dump(biff4)["sheets"][0]) == {"A3": "IF(A1>30,A1,0)"}
    written = os.path.join(folder, "biff4-written.xls")
    run("xls", "roundtrip", biff4, written)
    converted = soffice(folder, written, "xlsx", "biff4-written.xlsx")
    assert openpyxl.load_workbook(converted).active["A3"].value == "=IF(A1>30,A1,0)"
    assert openpyxl.load_workbook(converted, data_only=True).active["A3"].value == 35
    # Its names go along, as BIFF5 names that xlrd and LibreOffice read.
    names = {n.name: n.result.value[0].coords for n in xlrd.open_workbook(written).name_obj_list}
    assert names == {"Rate": (0, 1, 0, 1, 0, 1), "Print_Area": (0, 1, 0, 3, 0, 2)}, names
    book = openpyxl.load_workbook(converted)
    defined = {n.name: n.attr_text for n in book.defined_names.definedName}
    assert defined == {"Rate": "Sheet1!$A$1"}, defined
    assert book.active.print_area == ["$A$1:$B$3"], book.active.print_area
    # BIFF2 and BIFF3 worksheets have no form the engine writes: refused, nothing written.
    for name in ("biff2", "biff3"):
        target = os.path.join(folder, name + "-written.xls")
        stderr = run("xls", "roundtrip", os.path.join(folder, name + ".xls"), target,
                     expect=2).stderr.decode()
        assert "Can not write Excel 2.1/3.0 files" in stderr, (name, stderr)
        assert f'Can not write file "{os.path.join(folder, name + ".xls")}" back to' in stderr, \
            stderr
        assert not os.path.exists(target), name

    for codepage, raw, text in ((1252, b"\x80 caf\xe9", "\u20ac caf\u00e9"),
                                (1251, b"\xc0\xe1\xe2", "\u0410\u0431\u0432")):
        name = b"Bl\xe4tt" if codepage == 1252 else b"\xcb\xe8\xf1\xf2"
        body = rec(0x0204, struct.pack("<HHHH", 0, 0, 15, len(raw)) + raw)
        path = os.path.join(folder, f"cp{codepage}.xls")
        save_xls(path, biff5([(name, body)], codepage), name="Book")
        ours = compare_with_xlrd(path, f"cp{codepage}", styles=False)
        assert cells_of(ours[0])["A1"]["value"] == text, ours
        assert ours[0]["name"] == name.decode(f"cp{codepage}"), ours[0]["name"]

    # BIFF5 shared formulas (relative references walked by their BIFF5 sizes) and a reference
    # to another sheet of the workbook (a BIFF5 3-D reference).
    def formula(row, col, value, tokens, flags=0):
        return rec(0x0006, struct.pack("<HHHdHIH", row, col, 15, value, flags, 0, len(tokens)) +
                   tokens)
    shared = b"\x4c\x00\xc0\xff\x1e\x02\x00\x05"  # (column to the left) * 2
    calc = b"".join(number(row, 0, row + 1) for row in range(3))
    calc += formula(0, 1, 2, struct.pack("<BHH", 1, 0, 1), flags=8)
    calc += rec(0x04BC, struct.pack("<HHBBHH", 0, 2, 1, 1, 0, len(shared)) + shared)
    calc += formula(1, 1, 4, struct.pack("<BHH", 1, 0, 1), flags=8)
    calc += formula(2, 1, 6, struct.pack("<BHH", 1, 0, 1), flags=8)
    other_ref = struct.pack("<BhQhhHB", 0x5A, -1, 0, 1, 1, 0, 0)  # Other!A1
    calc += formula(0, 2, 7, other_ref + b"\x1e\x01\x00\x03")
    # Array constants after the tokens: their texts are 8-bit in BIFF5 (a count byte).
    array = b"\x60" + bytes(7) + b"\x42\x01\x04\x00"  # SUM({...})
    values = (struct.pack("<BHBd", 2, 1, 0x01, 1.5) + struct.pack("<BB", 0x02, 2) + b"\xe9\x80" +
              struct.pack("<BBBBBBBBB", 0x04, 1, 0, 0, 0, 0, 0, 0, 0) +
              struct.pack("<BBBBBBBBB", 0x10, 0x2A, 0, 0, 0, 0, 0, 0, 0) +
              struct.pack("<Bd", 0x01, -2.0) + bytes(9))
    calc += rec(0x0006, struct.pack("<HHHdHIH", 0, 3, 15, 1.5, 0, 0, len(array)) + array + values)
    path = os.path.join(folder, "shared5.xls")
    save_xls(path, biff5([(b"Calc", calc), (b"Other", number(0, 0, 6))], 1252), name="Book")
    ours = compare_with_xlrd(path, "shared5")
    assert formulas_of(ours[0]) == {"B1": "A1*2", "B2": "A2*2", "B3": "A3*2",
                                    "C1": "Other!$A$1+1",
                                    "D1": 'SUM({1.5,"\u00e9\u20ac",TRUE;#N/A,-2,})'}, \
        formulas_of(ours[0])


def check_shared_array_constants(folder):
    """A shared formula's array constants follow its tokens in SHRFMLA; they were cut off (the
    cells showed "{}"), and are now kept for every cell of the formula."""
    shared = b"\x60" + bytes(7) + b"\x4c\x00\x00\xff\xc0\x05"  # {2} * the cell to the left
    constant = struct.pack("<BHBd", 0, 0, 0x01, 2.0)
    body = number(0, 0, 1) + number(1, 0, 3)
    for row in (0, 1):
        body += rec(0x0006, struct.pack("<HHHdHIH", row, 1, 15, 2.0 * (2 * row + 1), 8, 0, 5) +
                    struct.pack("<BHH", 1, 0, 1))
        if row == 0:
            body += rec(0x04BC, struct.pack("<HHBBHH", 0, 1, 1, 1, 0, len(shared)) + shared +
                        constant)
    path = os.path.join(folder, "shared-array.xls")
    save_xls(path, biff8([("S", 0, body)]))
    assert formulas_of(dump(path)["sheets"][0]) == {"B1": "{2}*A1", "B2": "{2}*A2"}


def check_damaged(folder):
    """Each damaged record ends the read with the record wrapper's message and its own."""
    good = number(0, 0, 1)
    cases = {
        "sst continue": (sst([struct.pack("<II", 1, 1) + struct.pack("<HB", 9, 0) + b"abc"]),
                         good, "CONTINUE record is missing in SST"),
        "sst option": (sst([struct.pack("<II", 1, 1) + struct.pack("<HB", 1, 0x02) + b"a"]),
                       good, "STT: Unhandled string type in Read (02)"),
        "label sst": (b"", label_sst(0, 0, 4), "Shared string 4 does not exist"),
        "formula tokens": (b"", rec(0x0006, struct.pack("<HHHdHIH", 0, 0, 15, 1.0, 0, 0, 500)),
                           "Record 0006 is shorter than 522 bytes"),
        "shared formula": (b"", rec(0x0006, struct.pack("<HHHdHIH", 0, 0, 15, 1.0, 8, 0, 5) +
                                    struct.pack("<BHH", 1, 0, 0)) +
                           rec(0x04BC, struct.pack("<HHBBHH", 0, 3, 0, 0, 0, 200) + b"\x1e\1\0"),
                           "SHRFMLA tokens run past the record"),
        "shared missing": (b"", rec(0x0006, struct.pack("<HHHdHIH", 2, 1, 15, 1.0, 8, 0, 5) +
                                    struct.pack("<BHH", 1, 0, 0)),
                           "Fixup error in shared formula at C=1,R=2 ($B$3)"),
        "supbook": (rec(0x01AE, struct.pack("<HHB", 60000, 1, 0) + b"x"), good,
                    "SUPBOOK announces 60000 sheets"),
        "externsheet": (rec(0x0017, struct.pack("<H", 1000) + b"\0" * 12), good,
                        "EXTERNSHEET announces 1000 entries"),
        "label": (b"", rec(0x0204, struct.pack("<HHHHB", 0, 0, 15, 50, 0) + b"abc"),
                  "Record 0204 is shorter than 59 bytes"),
    }
    # Token streams that do not decode to their end were once read as "[ERROR]",
    # "Unknown ptg[24]", "{}" or a plausible 1 and written back.
    def tokens(data, extra=b""):
        return rec(0x0006, struct.pack("<HHHdHIH", 2, 1, 15, 1.0, 0, 0, len(data)) + data + extra)
    one = b"\x1e\x01\x00"  # tInt 1
    for label, body, message in [
            ("tStr longer than the tokens", tokens(b"\x17\x10\x00abc"),
             "FORMULA of B3: Formula token 17 at byte 0 runs past the end of the formula"),
            ("cut tRef", tokens(one + b"\x24\x00\x00"),
             "FORMULA of B3: Formula token 24 at byte 3 runs past the end of the formula"),
            ("tAttrChoose of 65535 offsets", tokens(one + b"\x19\x04\xff\xff" + one),
             "FORMULA of B3: Formula token 19 at byte 3 runs past the end of the formula"),
            ("undefined token", tokens(one + b"\x2f"),
             "FORMULA of B3: Formula token 2F at byte 3 is no token"),
            ("our own token", tokens(one + b"\x89\x01\x00\x00\x00"),
             "FORMULA of B3: Formula token 89 at byte 3 is no token"),
            ("missing array constant", tokens(b"\x60" + bytes(7)),
             "FORMULA of B3: Formula token 60 at byte 0 has no whole array constant"),
            ("cut array constant", tokens(b"\x60" + bytes(7), b"\x01\x00\x00\x01" + bytes(8)),
             "FORMULA of B3: Formula token 60 at byte 0 has no whole array constant"),
            ("defined name 0x80000000", tokens(b"\x23\x00\x00\x00\x80\x00\x00"),
             "FORMULA of B3: Formula token 23 at byte 0 names defined name 2147483648 of 0"),
            ("shared formula", rec(0x0006, struct.pack("<HHHdHIH", 2, 1, 15, 1.0, 8, 0, 5) +
                                   struct.pack("<BHH", 1, 2, 1)) +
             rec(0x04BC, struct.pack("<HHBBHH", 2, 4, 1, 1, 0, 4) + one + b"\x99"),
             "SHRFMLA of B3:B5: Formula token 99 at byte 3 is no token"),
            ("array formula", rec(0x0006, struct.pack("<HHHdHIH", 2, 1, 15, 1.0, 0, 0, 5) +
                                  struct.pack("<BHH", 1, 2, 1)) +
             rec(0x0221, struct.pack("<HHBBHIH", 2, 3, 1, 1, 0, 0, 4) + one + b"\x00"),
             "ARRAY of B3:B4: Formula token 00 at byte 3 is no token")]:
        cases[label] = (b"", body, message)
    for label, (globals_extra, body, message) in cases.items():
        data = biff8([("S", 0, body)], globals_extra=globals_extra)
        path = os.path.join(folder, "damaged.xls")
        save_xls(path, data)
        result = run("xls", "dump", path, expect=2)
        error = result.stderr.decode()
        assert "Error on reading record # " in error and message in error, (label, error)
        # The record's position and the message on lines of their own: a bare CR between them
        # let a terminal write the second over the first.
        assert "\r" not in error and "Offs: " in error.splitlines()[0], (label, error)
        assert result.stdout == b"", label
    # An encrypted workbook is no damaged record: the refusal names the file, not a record.
    path = os.path.join(folder, "encrypted.xls")
    save_xls(path, biff8([("S", 0, good)], globals_extra=rec(0x002F, b"\1\0" + b"\0" * 52)))
    result = run("xls", "dump", path, expect=2)
    error = result.stderr.decode()
    assert "File is encrypted, password missing" in error and path in error, error
    assert "Error on reading record # " not in error and result.stdout == b"", error


def save_with_summary(path, stream, summary_size=None):
    """A compound file of the workbook stream and a summary-information stream; summary_size
    patches the size its directory entry claims (a damaged property stream)."""
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, 512, 64)
    for name, data in (("Workbook", stream + b"\0" * max(0, 4096 - len(stream))),
                       ("\x05SummaryInformation", b"\xfe\xff" + b"\0" * 46)):
        child = ole.new_child(name, False)
        child.write(data)
        child.close()
    ole.close()
    if summary_size is None:
        return
    data = bytearray(open(path, "rb").read())
    entry = data.find("\x05SummaryInformation".encode("utf-16-le"))
    assert entry > 0 and (entry - 512) % 128 == 0, entry
    struct.pack_into("<I", data, entry + 0x78, summary_size)
    open(path, "wb").write(bytes(data))


def check_read_as_peers_read(folder):
    """Damage other readers pass over is passed over, said on stderr ("Warning: ..."), and a
    write keeps the rest: a summary-information stream that claims more bytes than the file
    holds is left out (a damaged workbook stream still fails the read, naming it); a shared-
    string table that promises more strings than it holds gives those it holds (a cell naming
    one of the others still fails); a BOUNDSHEET without a name, whose substream is of no kind
    of the format (the data sheet of a chart object), is read as a worksheet "Sheet1", as the npm
    reader names it. A globals record that the stream cuts off fails the read: the sheets would
    go with it, but for a cell format (XF), which has one size: one whose length word claims
    more than the stream holds is read at its size and the records behind it follow (xlrd and
    gnumeric refuse such a file, LibreOffice shows an empty sheet); the write is whole again.
    Each of these once refused the workbook, or read it empty."""
    plain = biff8([("S", 0, number(0, 0, 1.5) + label_sst(1, 0, 0))],
                  globals_extra=sst([struct.pack("<II", 1, 1) + struct.pack("<HB", 2, 0) + b"ok"]))
    path = os.path.join(folder, "summary.xls")
    save_with_summary(path, plain, summary_size=0xF2FF0000)
    result = run("xls", "sheets", path)
    assert b'stream "\x05SummaryInformation" is 4076797952 bytes long, more than the file: ' \
        b"left out" in result.stderr.replace(b"\\x05", b"\x05"), result.stderr
    written = os.path.join(folder, "summary-w.xls")
    run("xls", "roundtrip", path, written)
    ole = olefile.OleFileIO(written)
    assert ole.listdir() == [["Workbook"]], ole.listdir()
    ole.close()
    assert compare_with_xlrd(written, "summary left out", styles=False)[0]["cells"]
    broken = os.path.join(folder, "broken-workbook.xls")
    save_with_summary(broken, plain)
    data = bytearray(open(broken, "rb").read())
    entry = data.find("Workbook".encode("utf-16-le"))
    struct.pack_into("<I", data, entry + 0x78, 0xF2FF0000)
    open(broken, "wb").write(bytes(data))
    result = run("xls", "sheets", broken, expect=2)
    assert b'stream "Workbook" is 4076797952 bytes long, more than the file' in result.stderr, \
        result.stderr

    short = biff8([("S", 0, number(0, 0, 1.5) + label_sst(1, 0, 1))],
                  globals_extra=sst([struct.pack("<II", 1, 1000) + struct.pack("<HB", 2, 0) +
                                     b"ok" + struct.pack("<HB", 3, 0) + b"two"]))
    path = os.path.join(folder, "short-sst.xls")
    save_xls(path, short)
    result = run("xls", "sheets", path)
    assert b"the shared-string table (SST) promises 1000 strings and holds 2: the others are " \
        b"left out" in result.stderr, result.stderr
    assert [(c["ref"], c["value"]) for c in dump(path)["sheets"][0]["cells"]] == \
        [("A1", 1.5), ("A2", "two")]
    written = os.path.join(folder, "short-sst-w.xls")
    run("xls", "roundtrip", path, written)
    compare_with_xlrd(written, "short SST written", styles=False)
    missing = os.path.join(folder, "short-sst-missing.xls")
    save_xls(missing, short.replace(label_sst(1, 0, 1), label_sst(1, 0, 5)))
    assert b"Shared string 5 does not exist" in run("xls", "sheets", missing, expect=2).stderr

    # A BIFF5 workbook: BOUNDSHEET (7 bytes: no name) for a chart, whose substream (BOF of kind
    # 0x8000) holds cells in BIFF2 records.
    head = biff5([], 1252)[:-4]  # its globals, up to their EOF
    datasheet = (rec(0x0809, struct.pack("<HHHH", 0x0500, 0x8000, 0x0DBB, 1996)) +
                 rec(0x0004, struct.pack("<HH3sB", 0, 1, b"\0\0\0", 4) + b"Dawn") +
                 rec(0x0003, struct.pack("<HH3sd", 1, 1, b"\0\0\0", 0.5)) + rec(0x000A))
    offset = len(head) + 4 + 7 + 4
    stream = head + rec(0x0085, struct.pack("<IBBB", offset, 0, 2, 0)) + rec(0x000A) + datasheet
    path = os.path.join(folder, "datasheet.xls")
    save_xls(path, stream, name="Book")
    result = run("xls", "dump", path)
    assert b'sheet 1 has no name: read as "Sheet1"' in result.stderr, result.stderr
    read = json.loads(result.stdout)["sheets"]
    assert [(s["name"], [(c["ref"], c["value"]) for c in s["cells"]]) for s in read] == \
        [("Sheet1", [("B1", "Dawn"), ("B2", 0.5)])], read
    written = os.path.join(folder, "datasheet-w.xls")
    run("xls", "roundtrip", path, written)
    book = xlrd.open_workbook(written)
    assert book.sheet_names() == ["Sheet1"] and book.sheet_by_index(0).row_values(1) == ["", 0.5]
    csv = soffice(folder, written, "csv", "datasheet.csv")
    assert open(csv, encoding="utf-8").read().split() == [",Dawn", ",0.5"], open(csv).read()

    # The length word of the last XF damaged (0x0014 read as 0x9814): the sheets come after it.
    cells = number(0, 0, 1.5) + number(1, 2, -7.25)
    for label, stream, size, name in (
            ("BIFF8", biff8([("S", 0, cells)]), 20, "Workbook"),
            ("BIFF5", biff5([(b"S", cells)], 1252), 16, "Book")):
        at = stream.rindex(struct.pack("<HH", 0x00E0, size))
        path = os.path.join(folder, "xf-length-" + label + ".xls")
        save_xls(path, stream[:at + 2] + struct.pack("<H", 0x9800 | size) + stream[at + 4:],
                 name=name)
        result = run("xls", "dump", path)
        note = f"a cell format (XF record) claims {0x9800 | size} bytes: read as its {size} bytes"
        assert note.encode() in result.stderr, (label, result.stderr)
        read = json.loads(result.stdout)["sheets"]
        assert [(s["name"], [(c["ref"], c["value"]) for c in s["cells"]]) for s in read] == \
            [("S", [("A1", 1.5), ("C2", -7.25)])], (label, read)
        written, appended = (os.path.join(folder, f"xf-length-{label}-{n}.xls") for n in "wa")
        run("xls", "roundtrip", path, written)
        csv = soffice(folder, written, "csv", "xf-length-" + label + ".csv")
        assert open(csv, encoding="utf-8").read().split() == ["1.5,,", ",,-7.25"], label
        shutil.copy(path, appended)
        rows = os.path.join(folder, "xf-length-rows.csv")
        with open(rows, "w", encoding="utf-8") as f:
            f.write("ID\n4\n")
        run("xls", "export", "--file", appended, "--sheet", "S", "--mode", "append", "--csv",
            rows, "--numeric", "1")
        for out, last in ((written, []), (appended, [[4.0, "", ""]])):
            sheet = xlrd.open_workbook(out).sheet_by_name("S")
            assert [sheet.row_values(r) for r in range(sheet.nrows)] == \
                [[1.5, "", ""], ["", "", -7.25]] + last, (label, out)

    globals_ = biff8([("S", 0, number(0, 0, 1.5))])
    globals_ = globals_[:globals_.index(struct.pack("<H", 0x0085))]
    for label, stream, message in (
            ("cut", globals_ + struct.pack("<HH", 0x041E, 5000) + b"\0" * 20,
             b"Record 041E claims 5000 bytes, the workbook stream holds "),
            ("no end", globals_, b"The workbook stream ends before the end of its globals")):
        path = os.path.join(folder, "globals-" + label.replace(" ", "-") + ".xls")
        save_xls(path, stream)  # filled up with zeros to 4,096 bytes
        error = run("xls", "sheets", path, expect=2).stderr
        assert message in error, (label, error)


def check_macro_sheet(folder):
    """A macro sheet is no damage: the worksheet beside it is read as xlrd reads it, and a
    write keeps the macro sheet in its place with its records."""
    data = biff8([("Macro1", 1, number(0, 0, 5.0)), ("S", 0, number(1, 1, 7.0))])
    data = data.replace(bof(0x0010), bof(0x0040), 1)
    path, written = os.path.join(folder, "macro.xls"), os.path.join(folder, "macro-w.xls")
    save_xls(path, data)
    compare_with_xlrd(path, "macro sheet", styles=False)
    run("xls", "roundtrip", path, written)
    compare_with_xlrd(written, "macro sheet written", styles=False)
    book = xlrd.open_workbook(written)
    assert book.sheet_by_name("S").cell_value(1, 1) == 7.0
    ole = olefile.OleFileIO(written)
    stream = ole.openstream("Workbook").read()
    ole.close()
    sheets, pos = [], 0
    while pos + 4 <= len(stream):
        record_id, length = struct.unpack_from("<HH", stream, pos)
        if record_id == 0x0085:  # BOUNDSHEET: its sheet type and name
            sheets.append((stream[pos + 9], stream[pos + 12:pos + 4 + length]))
        pos += 4 + length
    assert sheets == [(1, b"Macro1"), (0, b"S")], sheets


# --- The built-in empty workbook ---------------------------------------------------------------

def check_template(folder):
    path = os.path.join(folder, "template.xls")
    run("xls", "template", path)
    ole = olefile.OleFileIO(path)
    assert sorted("/".join(entry) for entry in ole.listdir()) == [
        "\x05DocumentSummaryInformation", "\x05SummaryInformation", "Workbook"]
    assert len(ole.openstream("Workbook").read()) == 4096
    meta = ole.get_metadata()
    assert meta.creating_application == b"Brannoch" and meta.author == b" " * 12, meta.author
    assert meta.company == b"Brannoch" and meta.codepage == 1252
    ole.close()
    book = xlrd.open_workbook(path, formatting_info=True)
    assert book.sheet_names() == ["Sheet1"] and book.sheet_by_index(0).nrows == 0
    assert [(f.name, f.height) for f in book.font_list[:4]] == [("Arial", 200)] * 4
    assert len(book.xf_list) == 21 and book.format_map[42].format_str.endswith('_-@_-')
    assert dump(path)["sheets"] == [{"name": "Sheet1", "dimension": None, "cells": [],
                                     "merged": [], "hyperlinks": [], "comments": [],
                                     "tables": []}]
    csv = soffice(folder, path, "csv", "template.csv")
    assert open(csv, "rb").read().strip() == b""


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_template(folder)
        check_split_strings(folder)
        check_sheets_and_charts(folder)
        check_external_references(folder)
        check_old_versions(folder)
        check_shared_array_constants(folder)
        check_damaged(folder)
        check_read_as_peers_read(folder)
        check_macro_sheet(folder)
        check_program_files(folder)
    print("ok")


if __name__ == "__main__":
    main()
