"""Workbooks of Excel 5.0/95 (BIFF5) written back as BIFF5 keep what they hold beside their
cells: an embedded chart and a chart sheet (hand-made streams, their chart BOFs of BIFF5 and of
BIFF8) come back record for record through a round trip, an append and a replace, and the write
opens in our reader, xlrd, LibreOffice (which shows both charts) and gnumeric; formulas the
model can not hold (add-in functions of a gnumeric workbook) come back as formulas, follow their
sheets, and are refused, naming the cell, where they could not stay right."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import olefile
import openpyxl
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_read  # noqa: E402  (the hand-made streams)
from xls_read import number, rec, save_xls  # noqa: E402

SSTOOL = sys.argv[1]
xls_read.SSTOOL = SSTOOL
TIME_LIMIT = 240


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def soffice(folder, source, kind):
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", kind, "--outdir", out, source],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)


def book_records(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Book").read()
    ole.close()
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append((record_id, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def chart_substreams(path):
    """Each chart substream of the file (its BOF of kind 0x20 to its EOF), as records."""
    charts, current, depth = [], None, 0
    for record_id, body in book_records(path):
        if record_id == 0x0809:
            depth += 1
            if current is None and struct.unpack_from("<H", body, 2)[0] == 0x20:
                current, start = [], depth
        if current is not None:
            current.append((record_id, body))
        if record_id == 0x000A:
            if current is not None and depth == start:
                charts.append(current)
                current = None
            depth -= 1
    return charts


# --- A BIFF5 workbook with charts -------------------------------------------------------------

def bof5(kind, version=0x0500):
    return rec(0x0809, struct.pack("<HHHH", version, kind, 0x0DBB, 1996))


def chart(version):
    """A column chart of Data!B1:B5 (a BIFF5 3-D reference: EXTERNSHEET -1, sheet 0)."""
    values = struct.pack("<BhQhhHHBB", 0x3B, -1, 0, 0, 0, 0, 4, 1, 1)
    body = rec(0x1001, b"\0\0") + rec(0x1002, struct.pack("<IIII", 0, 0, 0x01A9 << 16,
                                                          0xD5 << 16))
    body += rec(0x1033)
    body += rec(0x1003, struct.pack("<HHHHHH", 1, 1, 5, 5, 1, 0)) + rec(0x1033)
    body += rec(0x1051, struct.pack("<BBHHH", 0, 1, 0, 0, 0))
    body += rec(0x1051, struct.pack("<BBHHH", 1, 2, 0, 0, len(values)) + values)
    body += rec(0x1051, struct.pack("<BBHHH", 2, 1, 0, 0, 0))
    body += rec(0x1051, struct.pack("<BBHHH", 3, 1, 0, 0, 0))
    body += rec(0x1045, b"\0\0") + rec(0x1034)
    body += rec(0x1044, b"\x0a\x00") + rec(0x1046, b"\x01\x00")
    body += rec(0x1041, struct.pack("<HIIII", 0, 0x9E, 0x38, 0xC12, 0xDF5)) + rec(0x1033)
    body += rec(0x101D, bytes(18)) + rec(0x1033) + rec(0x1020, struct.pack("<HHHH", 1, 1, 1, 1))
    body += rec(0x1034) + rec(0x101D, b"\x01\x00" + bytes(16)) + rec(0x1033)
    body += rec(0x101F, bytes(40) + b"\x1f\x01") + rec(0x1034)
    body += rec(0x1014, bytes(20)) + rec(0x1033) + rec(0x1017, b"\0\0\x96\0\0\0") + rec(0x1034)
    body += rec(0x1034) + rec(0x1034)
    return bof5(0x0020, version) + body + rec(0x000A)


def chart_workbook(path, version):
    """Data (five rows, an embedded chart after its OBJ), the chart sheet Chart1, Tail."""
    head = bof5(0x0005) + rec(0x0042, struct.pack("<H", 1252))
    head += b"".join(rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0,
                                             5) + b"Arial") for _ in range(5))
    head += b"".join(rec(0x00E0, struct.pack("<HHHBBHHHH", 0, 0, 0xFFF5 if n < 15 else 1, 0x20,
                                             0, 0, 0, 0, 0)) for n in range(16))
    cells = b"".join(number(r, 0, r + 1) + number(r, 1, (r + 1) ** 2) for r in range(5))
    # OBJ of BIFF5: count, kind 5 (a chart), id, flags, the anchor (columns D to J, rows 2 to
    # 16), no macro, then the chart's frame.
    obj = rec(0x005D, struct.pack("<IHHH", 1, 5, 1, 0x0614) +
              struct.pack("<HHHHHHHH", 3, 0, 1, 0, 9, 0, 15, 0) + struct.pack("<H", 0) +
              bytes(6) + struct.pack("<BBBBBBBBHH", 9, 8, 1, 1, 8, 0, 0, 1, 0, 0) + bytes(10))
    window = rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 0))
    sheets = [(b"Data", 0, rec(0x0200, struct.pack("<HHHHH", 0, 7, 0, 2, 0)) + cells +
               number(6, 0, 7) + obj + chart(version) + window),
              (b"Chart1", 2, None),
              (b"Tail", 0, rec(0x0200, struct.pack("<HHHHH", 0, 1, 0, 1, 0)) + number(0, 0, 42) +
               window)]
    size = len(head) + sum(4 + 7 + len(name) for name, _, _ in sheets) + 4
    entries, bodies = b"", b""
    for name, kind, body in sheets:
        entries += rec(0x0085, struct.pack("<IBBB", size + len(bodies), 0, kind, len(name)) +
                       name)
        bodies += chart(version) if kind == 2 else bof5(0x0010) + body + rec(0x000A)
    save_xls(path, head + entries + rec(0x000A) + bodies, name="Book")


def lo_charts(folder, path):
    """The chart parts of LibreOffice's xlsx conversion, and the values of its sheets."""
    converted = soffice(folder, path, "xlsx")
    with zipfile.ZipFile(converted) as package:
        charts = sorted(n for n in package.namelist() if n.startswith("xl/charts/chart"))
    book = openpyxl.load_workbook(converted)
    values = {s.title: [[c.value for c in r] for r in s.iter_rows()] for s in book.worksheets}
    return len(charts), values


def gnumeric_graphs(path):
    saved = path + ".gnumeric.xml"
    subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax:0", path, saved],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    with open(saved, encoding="utf-8") as f:
        return f.read().count("<gnm:SheetObjectGraph")


def check_charts(folder):
    """An embedded chart and a chart sheet of a BIFF5 workbook are written back whole: our
    reader, xlrd, LibreOffice and gnumeric open every write, LibreOffice and gnumeric find both
    charts, and the chart substreams are those of the file, record for record. (A chart BOF of
    BIFF8, as some writers put into such a workbook, was rewritten as a worksheet's: the write
    was then refused by our reader and xlrd, and the charts lost.)"""
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,caf\u00e9\n")
    for version in (0x0500, 0x0600):
        made = os.path.join(folder, f"charts-{version:04x}.xls")
        chart_workbook(made, version)
        charts = chart_substreams(made)
        assert len(charts) == 2, len(charts)
        lo_count, lo_values = lo_charts(folder, made)
        assert lo_count == 2 and gnumeric_graphs(made) == 2, (lo_count, gnumeric_graphs(made))
        writes = {}
        writes["roundtrip"] = made + ".rt.xls"
        run("xls", "roundtrip", made, writes["roundtrip"])
        for mode, sheet in (("append", "Data"), ("replace", "Tail")):
            writes[mode] = made + "." + mode + ".xls"
            shutil.copy(made, writes[mode])
            run("xls", "export", "--file", writes[mode], "--sheet", sheet, "--mode", mode,
                "--csv", rows, "--numeric", "1")
        for step, path in writes.items():
            label = (hex(version), step)
            assert chart_substreams(path) == charts, label
            assert [r[0] for r in book_records(path)].count(0x0809) == 5, label
            run("xls", "sheets", path)
            book = xlrd.open_workbook(path)
            assert book.biff_version in (50, 70), label  # Excel 5.0 or 95
            data = book.sheet_by_name("Data")
            assert [data.cell_value(r, 1) for r in range(5)] == [1, 4, 9, 16, 25], label
            count, values = lo_charts(folder, path)
            assert count == 2 and gnumeric_graphs(path) == 2, (label, count)
            if step == "append":
                assert values["Data"][-1][:2] == [1, "caf\u00e9"], (label, values["Data"])
            if step == "replace":
                assert values["Tail"] == [["ID", "NAME"], [1, "caf\u00e9"]], label
            else:
                assert values["Tail"] == lo_values["Tail"], label


# --- Formulas the model does not hold ----------------------------------------------------------

def gnumeric_formulas(path, sheet):
    converted = path + ".gnumeric.xlsx"
    subprocess.run(["ssconvert", path, converted], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    cells = openpyxl.load_workbook(converted)[sheet]
    return {c.coordinate: c.value for row in cells.iter_rows() for c in row
            if isinstance(c.value, str) and c.value.startswith("=")}


def check_formulas_kept(folder):
    """Formulas of a BIFF5 workbook that call add-in functions (EDATE, EOMONTH through
    EXTERNNAME records of the sheet's EXTERNSHEET table) are written back as formulas with the
    results read, on a round trip, an append and a replace: gnumeric reads them as they were, a
    reference to another sheet follows it (and names the new sheet when that sheet is replaced),
    and a cell given another value keeps that value. A write that could not keep one right (a
    defined name deleted, which moves the names its tokens count on) is refused naming the cell,
    and the file stays as it was. They were written as plain values before."""
    source = os.path.join(folder, "addins.xlsx")
    book = openpyxl.Workbook()
    calc = book.active
    calc.title = "Calc"
    calc["A1"] = 40000
    calc["A2"] = "=EDATE(A1,1)"
    calc["A3"] = "=EOMONTH(A1,0)+Other!A1"
    calc["A4"] = "=Other!A1*2"
    other = book.create_sheet("Other")
    other["A1"] = 5
    book.save(source)
    made = os.path.join(folder, "addins.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source, made],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    want = gnumeric_formulas(made, "Calc")
    assert want == {"A2": "=EDATE(A1,1)", "A3": "=EOMONTH(A1,0)+Other!A1",
                    "A4": "=Other!A1*2"}, want
    values = [xlrd.open_workbook(made).sheet_by_name("Calc").cell_value(r, 0) for r in range(4)]
    rows = os.path.join(folder, "addin-rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("K\n1\n")
    roundtrip = made + ".rt.xls"
    run("xls", "roundtrip", made, roundtrip)
    appended = made + ".append.xls"  # a new sheet before the others: the sheets move
    shutil.copy(made, appended)
    run("xls", "export", "--file", appended, "--sheet", "New", "--mode", "append", "--csv", rows)
    replaced = made + ".replace.xls"
    shutil.copy(made, replaced)
    run("xls", "export", "--file", replaced, "--sheet", "Other", "--mode", "replace", "--csv",
        rows)
    for path in (roundtrip, appended, replaced):
        assert gnumeric_formulas(path, "Calc") == want, (path, gnumeric_formulas(path, "Calc"))
        sheet = xlrd.open_workbook(path).sheet_by_name("Calc")
        assert [sheet.cell_value(r, 0) for r in range(4)] == values, path
        run("xls", "sheets", path)

    # A2 given another formula through the API keeps that one; the other formulas stay.
    edited = made + ".edited.xls"
    run("xls", "setformula", made, edited, "Calc!A2=A1+2")
    assert gnumeric_formulas(edited, "Calc") == dict(want, A2="=A1+2")

    # With a name deleted, the names after it move: the kept tokens can not follow them.
    named = os.path.join(folder, "named.xlsx")
    calc["A5"] = "=EDATE(Start,1)"
    from openpyxl.workbook.defined_name import DefinedName
    book.defined_names.append(DefinedName("Gone", attr_text="Calc!$B$1"))
    book.defined_names.append(DefinedName("Start", attr_text="Calc!$A$1"))
    book.save(named)
    named_xls = os.path.join(folder, "named.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", named, named_xls],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    assert gnumeric_formulas(named_xls, "Calc")["A5"] == "=EDATE(Start,1)"
    refused = os.path.join(folder, "named-out.xls")
    result = run("xlsx", "edit", named_xls, refused, "delete-name", "Gone", expect=2)
    assert b'The formula of cell A5 of sheet "Calc" can not be written to an Excel 5.0/95 ' \
        b"(BIFF5) workbook" in result.stderr, result.stderr
    assert not os.path.exists(refused)


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_charts(folder)
        check_formulas_kept(folder)
    print("ok")


if __name__ == "__main__":
    main()
