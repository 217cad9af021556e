"""Workbooks of Excel 5.0/95 (BIFF5) written back as BIFF5 keep what they hold beside their
cells: an embedded chart and a chart sheet (hand-made streams, their chart BOFs of BIFF5 and of
BIFF8) come back record for record through a round trip, an append and a replace, and the write
opens in our reader, xlrd, LibreOffice (which shows both charts) and gnumeric; formulas the
model can not hold (add-in functions of a gnumeric workbook) come back as formulas, follow their
sheets, and are refused, naming the cell, where they could not stay right."""
import os
import re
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
import xls_charts  # noqa: E402  (LibreOffice's chart references)
import xls_read  # noqa: E402  (the hand-made streams)
from xls_read import number, rec, save_xls  # noqa: E402

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"  # the e2e tests import the fixtures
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


def area3d(entry, sheet, rows, col):
    """A BIFF5 3-D reference to rows (first, last) of one column of a sheet of this workbook:
    EXTERNSHEET entry -entry, the sheet's place among the BOUNDSHEETs."""
    return struct.pack("<BhQhhHHBB", 0x3B, -entry, 0, sheet, sheet, rows[0], rows[1], col, col)


def chart(version, values=None, categories=b""):
    """A column chart of Data!B1:B5 (a BIFF5 3-D reference: EXTERNSHEET -1, sheet 0), or of
    the values and categories given."""
    values = area3d(1, 0, (0, 4), 1) if values is None else values
    body = rec(0x1001, b"\0\0") + rec(0x1002, struct.pack("<IIII", 0, 0, 0x01A9 << 16,
                                                          0xD5 << 16))
    body += rec(0x1033)
    body += rec(0x1003, struct.pack("<HHHHHH", 1, 1, 5, 5, 1, 0)) + rec(0x1033)
    body += rec(0x1051, struct.pack("<BBHHH", 0, 1, 0, 0, 0))
    body += rec(0x1051, struct.pack("<BBHHH", 1, 2, 0, 0, len(values)) + values)
    body += rec(0x1051, struct.pack("<BBHHH", 2, 2 if categories else 1, 0, 0, len(categories)) +
                categories)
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


def chart_obj(number=1):
    """OBJ of BIFF5: count, kind 5 (a chart), id, flags, the anchor (columns D to J, rows 2 to
    16), no macro, then the chart's frame."""
    return rec(0x005D, struct.pack("<IHHH", 1, 5, number, 0x0614) +
               struct.pack("<HHHHHHHH", 3, 0, 1, 0, 9, 0, 15, 0) + struct.pack("<H", 0) +
               bytes(6) + struct.pack("<BBBBBBBBHH", 9, 8, 1, 1, 8, 0, 0, 1, 0, 0) + bytes(10))


WINDOW2 = rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 0))


def workbook5(path, sheets, names=b""):
    """A BIFF5 workbook: sheets are (name, BOUNDSHEET type, records between the BOF and EOF
    of a worksheet, or a chart sheet's whole substream); names: globals records after the
    BOUNDSHEETs (an EXTERNSHEET table, NAME records)."""
    head = bof5(0x0005) + rec(0x0042, struct.pack("<H", 1252))
    head += b"".join(rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0,
                                             5) + b"Arial") for _ in range(5))
    head += b"".join(rec(0x00E0, struct.pack("<HHHBBHHHH", 0, 0, 0xFFF5 if n < 15 else 1, 0x20,
                                             0, 0, 0, 0, 0)) for n in range(16))
    size = len(head) + sum(4 + 7 + len(name) for name, _, _ in sheets) + len(names) + 4
    entries, bodies = b"", b""
    for name, kind, body in sheets:
        entries += rec(0x0085, struct.pack("<IBBB", size + len(bodies), 0, kind, len(name)) +
                       name)
        bodies += body if kind == 2 else bof5(0x0010) + body + rec(0x000A)
    save_xls(path, head + entries + names + rec(0x000A) + bodies, name="Book")


def chart_workbook(path, version):
    """Data (five rows, an embedded chart after its OBJ), the chart sheet Chart1, Tail."""
    cells = b"".join(number(r, 0, r + 1) + number(r, 1, (r + 1) ** 2) for r in range(5))
    workbook5(path, [(b"Data", 0, rec(0x0200, struct.pack("<HHHHH", 0, 7, 0, 2, 0)) + cells +
                      number(6, 0, 7) + chart_obj() + chart(version) + WINDOW2),
                     (b"Chart1", 2, chart(version)),
                     (b"Tail", 0, rec(0x0200, struct.pack("<HHHHH", 0, 1, 0, 1, 0)) +
                      number(0, 0, 42) + WINDOW2)])


def lo_charts(folder, path):
    """The chart parts of LibreOffice's xlsx conversion, the values of its sheets, and the
    series references of the charts per sheet."""
    converted = soffice(folder, path, "xlsx")
    with zipfile.ZipFile(converted) as package:
        charts = sorted(n for n in package.namelist() if n.startswith("xl/charts/chart"))
    book = openpyxl.load_workbook(converted)
    values = {s.title: [[c.value for c in r] for r in s.iter_rows()] for s in book.worksheets}
    refs = {name: sorted(found) for name, found in xls_charts.xlsx_charts(converted) if found}
    return len(charts), values, refs


def without_references(substreams):
    """Chart substreams with the formulas of their AI records left out (the sheets those name
    follow the sheets' places)."""
    return [[(rid, body[:8] if rid == 0x1051 else body) for rid, body in chart]
            for chart in substreams]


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
    was then refused by our reader and xlrd, and the charts lost.) Both charts plot Data
    wherever a write puts it."""
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,caf\u00e9\n")
    for version in (0x0500, 0x0600):
        made = os.path.join(folder, f"charts-{version:04x}.xls")
        chart_workbook(made, version)
        charts = chart_substreams(made)
        assert len(charts) == 2, len(charts)
        lo_count, lo_values, lo_refs = lo_charts(folder, made)
        assert lo_count == 2 and gnumeric_graphs(made) == 2, (lo_count, gnumeric_graphs(made))
        assert lo_refs == {"Data": [(("barChart",), ("Data!$B$1:$B$5",))],
                           "Chart1": [(("barChart",), ("Data!$B$1:$B$5",))]}, lo_refs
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
            assert without_references(chart_substreams(path)) == \
                without_references(charts), label
            assert [r[0] for r in book_records(path)].count(0x0809) == 5, label
            run("xls", "sheets", path)
            book = xlrd.open_workbook(path)
            assert book.biff_version in (50, 70), label  # Excel 5.0 or 95
            data = book.sheet_by_name("Data")
            assert [data.cell_value(r, 1) for r in range(5)] == [1, 4, 9, 16, 25], label
            count, values, refs = lo_charts(folder, path)
            assert count == 2 and gnumeric_graphs(path) == 2, (label, count)
            assert refs == lo_refs, (label, refs)
            if step == "append":
                assert values["Data"][-1][:2] == [1, "caf\u00e9"], (label, values["Data"])
            if step == "replace":
                assert values["Tail"] == [["ID", "NAME"], [1, "caf\u00e9"]], label
            else:
                assert values["Tail"] == lo_values["Tail"], label


# --- Names and chart series that name sheets -----------------------------------------------

def ref3d(entry, sheet, row, col):
    """A BIFF5 3-D reference to one cell of a sheet of this workbook."""
    return struct.pack("<BhQhhHB", 0x3A, -entry, 0, sheet, sheet, row, col)


def name5(text, tokens, sheet=0, entry=0, flags=0):
    """NAME of BIFF5: flags, no shortcut, the name's length, the tokens' length, the
    EXTERNSHEET entry and 1-based sheet of a local name (0, 0: global), no menu, description,
    help or status texts; the 8-bit name (a built-in one: its code), the tokens."""
    return rec(0x0018, struct.pack("<HBBHHHBBBB", flags, 0, len(text), len(tokens), entry, sheet,
                                   0, 0, 0, 0) + text + tokens)


def named_charts(path):
    """First, Second (two embedded charts: one of its own rows, one of Third's), the chart sheet
    Graph (Third's rows), Third; the workbook's EXTERNSHEET table names the four in BOUNDSHEET
    order, then an add-in entry. Names: FirstA, Vals (Second), ThirdB, Second's Print_Area,
    Twice (the name Last, by its number), Last (Third)."""
    def cells(factor):
        return rec(0x0200, struct.pack("<HHHHH", 0, 5, 0, 2, 0)) + b"".join(
            number(r, 0, r + 1) + number(r, 1, factor * (r + 1)) for r in range(5))
    table = rec(0x0016, struct.pack("<H", 5)) + b"".join(
        rec(0x0017, bytes([len(name), 3]) + name) for name in (b"First", b"Second", b"Graph",
                                                               b"Third"))
    table += rec(0x0017, b"\x01\x3a")
    print_area = struct.pack("<BhQhhHHBB", 0x3B, -2, 0, 1, 1, 0, 4, 0, 1)
    names = (name5(b"FirstA", ref3d(1, 0, 0, 0)) + name5(b"Vals", area3d(2, 1, (0, 4), 1)) +
             name5(b"ThirdB", area3d(4, 3, (0, 4), 1)) +
             name5(b"\x06", print_area, sheet=2, entry=2, flags=0x0020) +
             name5(b"Twice", struct.pack("<BH", 0x23, 6) + bytes(12)) +
             name5(b"Last", ref3d(4, 3, 0, 0)))
    second = (cells(20) + chart_obj(1) +
              chart(0x0500, area3d(2, 1, (0, 4), 1), area3d(2, 1, (0, 4), 0)) + chart_obj(2) +
              chart(0x0500, area3d(4, 3, (0, 4), 1)) + WINDOW2)
    workbook5(path, [(b"First", 0, cells(10) + WINDOW2), (b"Second", 0, second),
                     (b"Graph", 2, chart(0x0500, area3d(4, 3, (0, 4), 1))),
                     (b"Third", 0, cells(30) + WINDOW2)], table + names)


def names_seen(folder, path):
    """Per reader (xlrd, LibreOffice, gnumeric): {(sheet of a local name or "", name): what it
    refers to}; a reference whose sheet went reads "#REF!"."""
    def plain(name):
        return name[len("_xlnm."):] if name.startswith("_xlnm.") else name
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    theirs = {}
    for name in book.name_obj_list:
        sheet = book.sheet_names()[name.scope] if name.scope >= 0 else ""
        result = name.result
        deleted = result is None or result.kind == xlrd.oERR or "deleted sheet" in result.text
        theirs[(sheet, name.name)] = "#REF!" if deleted else result.text
    converted = soffice(folder, path, "xlsx")
    with zipfile.ZipFile(converted) as package:
        workbook = package.read("xl/workbook.xml").decode("utf-8")
    sheets = re.findall(r'<sheet name="([^"]+)"', workbook)
    lo = {}
    for attributes, text in re.findall(r"<definedName ([^>]*)>([^<]*)</definedName>", workbook):
        local = re.search(r'localSheetId="(\d+)"', attributes)
        name = re.search(r'name="([^"]+)"', attributes).group(1)
        lo[(sheets[int(local.group(1))] if local else "", plain(name))] = text
    saved = converted + ".gnumeric"
    subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax:0", path, saved],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    gnumeric = {}
    with open(saved, encoding="utf-8") as f:
        document = f.read()
    for scope, body in [("", document.split("<gnm:Sheets>")[0])] + re.findall(
            r"<gnm:Sheet [^>]*>\s*<gnm:Name>([^<]*)</gnm:Name>(.*?)</gnm:Sheet>", document, re.S):
        for name, value in re.findall(r"<gnm:Name>\s*<gnm:name>([^<]*)</gnm:name>\s*"
                                      r"<gnm:value>([^<]*)</gnm:value>", body):
            # gnumeric gives every sheet a title and a print area of its own.
            if name != "Sheet_Title" and (name, value) != ("Print_Area", "#REF!"):
                gnumeric[(scope, name)] = value.replace("&quot;", '"')
    return {"xlrd": theirs, "LibreOffice": lo, "gnumeric": gnumeric}


def series_seen(folder, path):
    """The series references of every chart, per sheet, as LibreOffice reads them."""
    return {name: sorted(charts) for name, charts in
            xls_charts.xlsx_charts(soffice(folder, path, "xlsx")) if charts}


NAMED = {("", "FirstA"): "First!$A$1", ("", "Vals"): "Second!$B$1:$B$5",
         ("", "ThirdB"): "Third!$B$1:$B$5", ("Second", "Print_Area"): "Second!$A$1:$B$5",
         ("", "Twice"): "Last", ("", "Last"): "Third!$A$1"}
SERIES = {"Second": [(("barChart",), ("Second!$A$1:$A$5", "Second!$B$1:$B$5")),
                     (("barChart",), ("Third!$B$1:$B$5",))],
          "Graph": [(("barChart",), ("Third!$B$1:$B$5",))]}


def without_sheet(names, series, gone):
    """What names_seen and series_seen read once that sheet is deleted: names that named it
    are reference errors, its local names and its charts are gone, and series lose their
    references to it."""
    if gone is None:
        return names, series
    names = {reader: {key: "#REF!" if text.startswith(gone + "!") else text
                      for key, text in read.items() if key[0] != gone}
             for reader, read in names.items()}
    series = {sheet: sorted((kinds, tuple(r for r in refs if not r.startswith(gone + "!")))
                            for kinds, refs in charts)
              for sheet, charts in series.items() if sheet != gone}
    return names, series


def check_names_and_series_follow_sheets(folder):
    """Defined names and chart series (embedded charts and a chart sheet) of a BIFF5 workbook
    name the sheets they named before after every write that moves sheets: a replace of the
    first sheet, an append that adds a sheet before the last one, a sheet inserted through the
    workbook API. Where a sheet they name is deleted they read as reference errors in every
    reader, the names local to it go, and a name that names another one by its number still
    names that one. (The names and series kept the sheet numbers they were read with and so
    named other sheets, or the wrong one in one reader and the right one in another.)"""
    made = os.path.join(folder, "named-charts.xls")
    named_charts(made)
    names = names_seen(folder, made)
    series = series_seen(folder, made)
    # What every reader reads in the workbook as made.
    for reader, read in names.items():
        assert read == NAMED, (reader, read)
    assert series == SERIES, series
    rows = os.path.join(folder, "named-rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,one\n")
    # Each write, and the sheet it deletes for good (the model's sheets: Graph is none of them).
    writes = [("replace First", ["xls", "export", "--sheet", "First", "--mode", "replace"], None),
              ("append New", ["xls", "export", "--sheet", "New", "--mode", "append"], None),
              ("insert Front", ["insert-sheet", "0", "Front"], None),
              ("delete Third", ["delete-sheet", "2"], "Third"),
              ("delete Second", ["delete-sheet", "1"], "Second")]
    for label, command, gone in writes:
        path = os.path.join(folder, label.replace(" ", "-") + ".xls")
        if command[0] == "xls":
            shutil.copy(made, path)
            run(*command[:2], "--file", path, *command[2:], "--csv", rows)
        else:
            run("xlsx", "edit", made, path, *command)
        assert xlrd.open_workbook(path).biff_version in (50, 70), label
        run("xls", "sheets", path)
        want_names, want_series = without_sheet(names, series, gone)
        after = names_seen(folder, path)
        for reader, read in want_names.items():
            assert after[reader] == read, (label, reader, after[reader], read)
        assert series_seen(folder, path) == want_series, (label, series_seen(folder, path))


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
        check_names_and_series_follow_sheets(folder)
        check_formulas_kept(folder)
    print("ok")


if __name__ == "__main__":
    main()
