"""Charts of .xls workbooks: embedded charts (openpyxl bar, line and pie charts converted by
LibreOffice) and a chart sheet made by hand from an embedded chart's substream (BOUNDSHEET type
2, between two worksheets), through sstool xls roundtrip / export. LibreOffice reads our output
with the same chart types and series references (an xlsx conversion), gnumeric reads it, the
fonts the chart records name are the fonts they named before, and the chart sheet keeps its
place; sstool xls charts lists every chart with the series references LibreOffice finds, through
the chart objects, and a chart whose records do not bind to them from its records. A text box
made inside a chart is written back in its place and LibreOffice still shows it there."""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import posixpath

import olefile
import openpyxl
from openpyxl.chart import BarChart, LineChart, PieChart, Reference

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"  # the e2e tests import the fixtures
TIME_LIMIT = 240
CHART_SHEET = "Pie sheet"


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


# --- Records -----------------------------------------------------------------------------------

def workbook_stream(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook").read()
    ole.close()
    return data


def records(data):
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append((record_id, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def pack(recs):
    return b"".join(struct.pack("<HH", rid, len(body)) + body for rid, body in recs)


def substreams(recs):
    """The globals and each sheet substream (BOF to EOF, embedded charts inside their sheet)."""
    out, current, depth = [], [], 0
    for rid, body in recs:
        current.append((rid, body))
        if rid == 0x0809:
            depth += 1
        elif rid == 0x000A:
            depth -= 1
            if depth == 0:
                out.append(current)
                current = []
    return out


def embedded_charts(sheet):
    """The BOF..EOF runs of the embedded charts in a sheet substream."""
    charts, index = [], 1
    while index < len(sheet):
        if sheet[index][0] == 0x0809:
            depth, start = 0, index
            while True:
                depth += {0x0809: 1, 0x000A: -1}.get(sheet[index][0], 0)
                index += 1
                if depth == 0:
                    break
            charts.append(sheet[start:index])
        else:
            index += 1
    return charts


def write_workbook(path, data):
    ole = olefile.OleFileIO(path, write_mode=True)
    ole.write_stream("Workbook", data)
    ole.close()


def add_chart_sheet(source, target, chart, name, before):
    """Copies source with a chart sheet made of chart's records placed before sheet number
    before."""
    recs = records(workbook_stream(source))
    parts = substreams(recs)
    globals_, sheets = parts[0], parts[1:]
    bounds = [i for i, (rid, _) in enumerate(globals_) if rid == 0x0085]
    encoded = name.encode("latin-1")
    new_bound = (0x0085, struct.pack("<IBBBB", 0, 0, 2, len(encoded), 0) + encoded)
    globals_ = globals_[:bounds[before]] + [new_bound] + globals_[bounds[before]:]
    sheets = sheets[:before] + [chart] + sheets[before:]
    bounds = [i for i, (rid, _) in enumerate(globals_) if rid == 0x0085]
    pos = len(pack(globals_))
    for index, sheet in zip(bounds, sheets):
        rid, body = globals_[index]
        globals_[index] = (rid, struct.pack("<I", pos) + body[4:])
        pos += len(pack(sheet))
    data = pack(globals_) + b"".join(pack(sheet) for sheet in sheets)
    # olefile writes a stream of its old size only: a new file holds the larger one (the
    # summary streams are left out).
    make_ole(target, data)


def make_ole(path, stream):
    """A version 3 compound file holding one stream "Workbook" (at least 4,096 bytes, so it
    lives in regular sectors)."""
    sector = 512
    stream = stream + b"\0" * max(0, 4096 - len(stream))
    data_sectors = (len(stream) + sector - 1) // sector
    dir_sector = data_sectors
    fat_needed = 1
    while (data_sectors + 1 + fat_needed) > fat_needed * 128:
        fat_needed += 1
    fat_start = data_sectors + 1
    total = fat_start + fat_needed
    fat = [0xFFFFFFFF] * (fat_needed * 128)
    for s in range(data_sectors):
        fat[s] = s + 1 if s + 1 < data_sectors else 0xFFFFFFFE
    fat[dir_sector] = 0xFFFFFFFE
    for s in range(fat_start, total):
        fat[s] = 0xFFFFFFFD
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<I", header, 44, fat_needed)
    struct.pack_into("<I", header, 48, dir_sector)
    struct.pack_into("<I", header, 56, 4096)
    struct.pack_into("<I", header, 60, 0xFFFFFFFE)
    struct.pack_into("<I", header, 68, 0xFFFFFFFE)
    difat = list(range(fat_start, total)) + [0xFFFFFFFF] * (109 - fat_needed)
    struct.pack_into("<109I", header, 76, *difat)

    def entry(name, kind, start, size, child=0xFFFFFFFF):
        raw = bytearray(128)
        encoded = (name + "\0").encode("utf-16-le")
        raw[0:len(encoded)] = encoded
        struct.pack_into("<HBB", raw, 64, len(encoded), kind, 1)
        struct.pack_into("<III", raw, 68, 0xFFFFFFFF, 0xFFFFFFFF, child)
        struct.pack_into("<II", raw, 116, start, size)
        return bytes(raw)

    unused = bytearray(128)
    struct.pack_into("<III", unused, 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    directory = (entry("Root Entry", 5, 0xFFFFFFFE, 0, child=1) +
                 entry("Workbook", 2, 0, len(stream)) + bytes(unused) * 2)
    body = stream + b"\0" * (data_sectors * sector - len(stream)) + directory
    body += struct.pack("<%dI" % len(fat), *fat)
    with open(path, "wb") as f:
        f.write(bytes(header) + body)


# --- Fixtures ----------------------------------------------------------------------------------

def fixtures(folder):
    """LibreOffice's .xls of an openpyxl workbook with bar and line charts on "Data" and a pie
    chart on "Other", and a copy with a chart sheet (the pie chart's substream) between
    "Other" and "Last"."""
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data.append(["Month", "Sales", "Costs"])
    for index, (sales, costs) in enumerate([(10, 4), (14, 6), (9, 5), (20, 8), (17, 7)]):
        data.append([f"M{index + 1}", sales, costs])
    bar = BarChart()
    bar.title = "Sales bar"
    bar.add_data(Reference(data, min_col=2, min_row=1, max_row=6, max_col=3),
                 titles_from_data=True)
    bar.set_categories(Reference(data, min_col=1, min_row=2, max_row=6))
    data.add_chart(bar, "E2")
    line = LineChart()
    line.title = "Costs line"
    line.add_data(Reference(data, min_col=3, min_row=1, max_row=6), titles_from_data=True)
    line.set_categories(Reference(data, min_col=1, min_row=2, max_row=6))
    data.add_chart(line, "E20")
    other = book.create_sheet("Other")
    other["A1"] = "pie here"
    pie = PieChart()
    pie.title = "Share"
    pie.add_data(Reference(data, min_col=2, min_row=1, max_row=6), titles_from_data=True)
    pie.set_categories(Reference(data, min_col=1, min_row=2, max_row=6))
    other.add_chart(pie, "B3")
    book.create_sheet("Last")["A1"] = "tail"
    xlsx = os.path.join(folder, "charts.xlsx")
    book.save(xlsx)
    embedded = shutil.copy(soffice(folder, xlsx, "xls"), os.path.join(folder, "charts.xls"))
    sheets = substreams(records(workbook_stream(embedded)))[1:]
    pie_records = embedded_charts(sheets[1])[0]
    with_sheet = os.path.join(folder, "chartsheet.xls")
    add_chart_sheet(embedded, with_sheet, pie_records, CHART_SHEET, 2)
    return embedded, with_sheet


# --- What the peers read -----------------------------------------------------------------------

def xlsx_charts(path):
    """Per sheet of an .xlsx (worksheets and chart sheets, in workbook order): the sorted
    (chart types, series references) of its charts."""
    with zipfile.ZipFile(path) as package:
        def rels(part):
            folder, name = posixpath.split(part)
            rel_part = posixpath.join(folder, "_rels", name + ".rels")
            if rel_part not in package.namelist():
                return {}
            text = package.read(rel_part).decode()
            out = {}
            for match in re.finditer(r"<Relationship [^>]*>", text):
                rid = re.search(r'Id="([^"]+)"', match.group(0)).group(1)
                target = re.search(r'Target="([^"]+)"', match.group(0)).group(1)
                out[rid] = posixpath.normpath(posixpath.join(folder, target))
            return out

        def charts_of(part):
            found = []
            for target in rels(part).values():
                if "/drawings/" in target and target.endswith(".xml"):
                    for chart in rels(target).values():
                        if "/charts/" in chart:
                            text = package.read(chart).decode()
                            types = sorted(set(re.findall(r"<c:(\w+Chart)>", text)))
                            refs = re.findall(r"<c:f>([^<]*)</c:f>", text)
                            found.append((tuple(types), tuple(refs)))
            return sorted(found)

        workbook = package.read("xl/workbook.xml").decode()
        book_rels = rels("xl/workbook.xml")
        out = []
        for match in re.finditer(r"<sheet [^>]*>", workbook):
            name = re.search(r'name="([^"]+)"', match.group(0)).group(1)
            rid = re.search(r'r:id="([^"]+)"', match.group(0)).group(1)
            out.append((name, charts_of(book_rels[rid])))
        return out


def font_record(body):
    height, flags, color, weight = struct.unpack_from("<HHHH", body)
    length, wide = body[14], body[15] & 1
    name = body[16:16 + length * (2 if wide else 1)].decode("utf-16-le" if wide else "latin-1")
    return height, flags & 0x0A, color, weight, name


def chart_fonts(path):
    """The fonts (height, italic and strike flags, colour, weight, name) that the FONTX records
    of every chart name, in record order."""
    recs = records(workbook_stream(path))
    fonts = [font_record(body) for rid, body in recs if rid == 0x0031]
    named = []
    for rid, body in recs:
        if rid == 0x1026:
            index = struct.unpack_from("<H", body)[0]
            index -= 1 if index > 4 else 0  # file font 4 does not exist
            named.append(fonts[index] if index < len(fonts) else None)
    return named


def sheet_kinds(path):
    return [(body[8:8 + body[6]].decode("latin-1"), body[5]) for rid, body in
            records(workbook_stream(path)) if rid == 0x0085]


def gnumeric_reads(path, folder):
    out = os.path.join(folder, "gnumeric-" + os.path.basename(path) + ".xlsx")
    subprocess.run(["ssconvert", path, out], check=True, capture_output=True, timeout=TIME_LIMIT)
    return [(name, len(charts)) for name, charts in xlsx_charts(out)]


# --- Checks ------------------------------------------------------------------------------------

def check_same_charts(folder, label, source, target):
    expected = xlsx_charts(soffice(folder, source, "xlsx"))
    assert any(charts for _, charts in expected), (label, expected)
    actual = xlsx_charts(soffice(folder, target, "xlsx"))
    assert actual == expected, (label, expected, actual)
    assert chart_fonts(target) == chart_fonts(source), label
    assert sheet_kinds(target) == sheet_kinds(source), (label, sheet_kinds(target))
    assert gnumeric_reads(target, folder) == gnumeric_reads(source, folder), label


def charts_json(path):
    """The listing; every chart of the fixtures binds to the chart objects."""
    result = run("xls", "charts", path)
    assert result.stderr == b"", result.stderr
    return json.loads(result.stdout)


def check_charts_listing(folder, label, path):
    """sstool xls charts names, per sheet, the series references LibreOffice finds."""
    listed = charts_json(path)
    ours = {}
    for chart in listed:
        assert chart["kind"] in ("embedded", "sheet"), chart
        refs = ours.setdefault(chart["sheet"], [])
        for series in chart["series"]:
            refs += [series[key] for key in ("name", "values", "categories")
                     if series[key] is not None and not series[key].startswith('"')]
    theirs = {name: sorted(ref for _, refs in charts for ref in refs)
              for name, charts in xlsx_charts(soffice(folder, path, "xlsx")) if charts}
    assert {name: sorted(refs) for name, refs in ours.items()} == theirs, (label, ours, theirs)
    return listed


def chart_records(path):
    """The records of every embedded chart, FONTX and FBI without their font numbers."""
    out = []
    for sheet in substreams(records(workbook_stream(path)))[1:]:
        for chart in embedded_charts(sheet):
            out += [(rid, b"" if rid in (0x1026, 0x1060) else body) for rid, body in chart]
    return out


def check_chart_not_bound(folder, embedded):
    """A chart group of a kind no chart object knows: the chart is listed from its records
    (the reason on standard error) and written back record for record."""
    recs = records(workbook_stream(embedded))
    at = next(index for index, (rid, _) in enumerate(recs) if rid == 0x1014)
    assert recs[at + 1][0] == 0x1033 and recs[at + 2][0] == 0x1017, recs[at:at + 3]
    recs[at + 2] = (0x10FE, recs[at + 2][1])
    odd = os.path.join(folder, "odd-style.xls")
    make_ole(odd, pack(recs))
    listed = run("xls", "charts", odd)
    assert b"Unknown chart style 10FE" in listed.stderr, listed.stderr
    assert json.loads(listed.stdout) == charts_json(embedded)
    target = os.path.join(folder, "rt-odd-style.xls")
    run("xls", "roundtrip", odd, target)
    assert chart_records(target) == chart_records(odd)


# --- A text box inside a chart ------------------------------------------------------------------

def mso(version, instance, fbt, data):
    return struct.pack("<HHI", version | instance << 4, fbt, len(data)) + data


def chart_text_box(dgid, text):
    """The records of a drawing that holds one text box, as they stand inside a chart: the
    MSODRAWING of the drawing (the anchor in 1/4000 of the chart area), the OBJ, the text box
    header, the TXO and its text and runs."""
    first = dgid * 1024
    root = mso(0xF, 0, 0xF004, mso(1, 0, 0xF009, bytes(16)) +
               mso(2, 0, 0xF00A, struct.pack("<II", first, 5)))
    props = [(128, 0), (133, 1), (191, 0x00080008), (385, 0x08000041), (447, 0x00100010),
             (448, 0x08000040), (959, 0x00080000)]
    body = (mso(2, 202, 0xF00A, struct.pack("<II", first + 1, 0xA00)) +
            mso(3, len(props), 0xF00B, b"".join(struct.pack("<Hi", *p) for p in props)) +
            mso(0, 0, 0xF010, struct.pack("<Hiiii", 0, 400, 300, 2400, 1200)) +
            mso(0, 0, 0xF011, b""))
    shape = struct.pack("<HHI", 0xF, 0xF004, len(body) + 8) + body  # + the text box header
    group = struct.pack("<HHI", 0xF, 0xF003, len(root) + len(shape) + 8) + root + shape
    dg = mso(0, dgid, 0xF008, struct.pack("<II", 2, first + 1))
    drawing = struct.pack("<HHI", 0xF, 0xF002, len(dg) + len(group) + 8) + dg + group
    obj = struct.pack("<HHHHH", 0x15, 18, 6, 1, 0x6011) + bytes(12) + struct.pack("<HH", 0, 0)
    txo = struct.pack("<9H", 0x0212, 0, 0, 0, 0, len(text), 16, 0, 0)
    runs = struct.pack("<HH4xHH4x", 0, 0, len(text), 0)
    return [(0x00EC, drawing), (0x005D, obj), (0x00EC, mso(0, 0, 0xF00D, b"")), (0x01B6, txo),
            (0x003C, b"\x01" + text.encode("utf-16-le")), (0x003C, runs)]


def relink(recs):
    """The records with each BOUNDSHEET pointing at its substream again."""
    parts = substreams(recs)
    globals_, sheets = parts[0], parts[1:]
    bounds = [i for i, (rid, _) in enumerate(globals_) if rid == 0x0085]
    pos = len(pack(globals_))
    for index, sheet in zip(bounds, sheets):
        rid, body = globals_[index]
        globals_[index] = (rid, struct.pack("<I", pos) + body[4:])
        pos += len(pack(sheet))
    return globals_ + [rec for sheet in sheets for rec in sheet]


def free_drawing_id(recs):
    """One above the highest drawing id of the sheets' drawings."""
    return 1 + max(struct.unpack_from("<H", body, 8)[0] >> 4 for rid, body in recs
                   if rid == 0x00EC and len(body) > 16 and
                   struct.unpack_from("<H", body, 10)[0] == 0xF008)


def with_chart_text_box(source, target, text):
    """A copy of source whose first embedded chart holds a text box, before the chart's EOF."""
    recs = records(workbook_stream(source))
    depth, start = 0, None
    for index, (rid, _) in enumerate(recs):
        if rid == 0x0809:
            depth += 1
            start = index if depth == 2 and start is None else start
        elif rid == 0x000A:
            if depth == 2:
                break
            depth -= 1
    dgid = free_drawing_id(recs)
    make_ole(target, pack(relink(recs[:index] + chart_text_box(dgid, text) + recs[index:])))
    return dgid


def drawn_texts(path):
    """The shapes with text in the drawings of an .xlsx (sheet drawings and the drawings of
    charts): the numbers of each one's anchor and its text."""
    anchor = r"<(xdr|cdr):(twoCellAnchor|oneCellAnchor|relSizeAnchor)\b.*?</\1:\2>"
    out = []
    with zipfile.ZipFile(path) as package:
        for name in sorted(package.namelist()):
            if not (name.startswith("xl/drawings/") and name.endswith(".xml")):
                continue
            text = package.read(name).decode("utf-8", "replace")
            for match in re.finditer(anchor, text, re.S):
                words = "".join(re.findall(r"<a:t>([^<]*)</a:t>", match.group(0)))
                numbers = re.findall(r"<(?:xdr|cdr):(?:col|colOff|row|rowOff|x|y)>([^<]*)<",
                                     match.group(0))
                if words:
                    out.append((tuple(round(float(n), 3) for n in numbers), words))
    return out


def drawing_records_of_charts(path):
    """The MSODRAWING, OBJ, TXO and CONTINUE records inside the embedded charts."""
    out = []
    for sheet in substreams(records(workbook_stream(path)))[1:]:
        for chart in embedded_charts(sheet):
            out += [(rid, body) for rid, body in chart[1:]
                    if rid in (0x00EC, 0x005D, 0x01B6, 0x003C)]
    return out


def dgg_drawings(path):
    """The drawing ids the workbook's drawing group lists."""
    data = b"".join(body for rid, body in records(workbook_stream(path)) if rid in (0x00EB,))
    pos = 8
    while pos + 8 <= len(data):
        fbt, length = struct.unpack_from("<HI", data, pos + 2)
        if fbt == 0xF006:
            count = struct.unpack_from("<I", data, pos + 12)[0]
            return sorted({struct.unpack_from("<I", data, pos + 24 + 8 * i)[0]
                           for i in range(count - 1)})
        pos += 8 + length
    return []


def check_chart_text_box(folder, embedded):
    """A text box inside an embedded chart is read as the chart's own drawing and written back
    in its place: LibreOffice shows it in the chart (a chart drawing of the .xlsx, same anchor
    and text; on a chart sheet, as a shape of the sheet), gnumeric reads every chart, and the
    drawing group lists the chart's drawing."""
    source = os.path.join(folder, "chart-text.xls")
    dgid = with_chart_text_box(embedded, source, "Peak month \u00e9")
    target = os.path.join(folder, "rt-chart-text.xls")
    run("xls", "roundtrip", source, target)
    assert drawing_records_of_charts(target) == drawing_records_of_charts(source)
    expected = drawn_texts(soffice(folder, source, "xlsx"))
    assert expected == [((0.1, 0.075, 0.6, 0.3), "Peak month \u00e9")], expected
    assert drawn_texts(soffice(folder, target, "xlsx")) == expected
    assert gnumeric_reads(target, folder) == gnumeric_reads(source, folder)
    assert dgid in dgg_drawings(target), (dgid, dgg_drawings(target))
    assert charts_json(target) == charts_json(embedded)

    # The same on a chart sheet.
    recs = records(workbook_stream(embedded))
    pie = embedded_charts(substreams(recs)[2])[0]
    dgid = free_drawing_id(recs)
    source = os.path.join(folder, "chart-sheet-text.xls")
    add_chart_sheet(embedded, source, pie[:-1] + chart_text_box(dgid, "On the sheet") + pie[-1:],
                    CHART_SHEET, 2)
    target = os.path.join(folder, "rt-chart-sheet-text.xls")
    run("xls", "roundtrip", source, target)

    def chart_sheet_drawing(path):
        return [(rid, body) for rid, body in substreams(records(workbook_stream(path)))[3]
                if rid in (0x00EC, 0x005D, 0x01B6, 0x003C)]
    assert chart_sheet_drawing(target) == chart_sheet_drawing(source)
    expected = drawn_texts(soffice(folder, source, "xlsx"))
    assert [text for _, text in expected] == ["On the sheet"], expected
    assert drawn_texts(soffice(folder, target, "xlsx")) == expected
    assert gnumeric_reads(target, folder) == gnumeric_reads(source, folder)
    assert dgid in dgg_drawings(target), (dgid, dgg_drawings(target))


def main():
    folder = tempfile.mkdtemp(prefix="xls-charts-")
    try:
        embedded, with_sheet = fixtures(folder)
        assert sheet_kinds(with_sheet)[2] == (CHART_SHEET, 2)
        for label, path in (("embedded", embedded), ("chart sheet", with_sheet)):
            target = os.path.join(folder, "rt-" + os.path.basename(path))
            run("xls", "roundtrip", path, target)
            check_same_charts(folder, label, path, target)
            listed = check_charts_listing(folder, label, path)
            assert charts_json(target) == listed, label
        kinds = [(chart["sheet"], chart["kind"]) for chart in charts_json(with_sheet)]
        assert kinds == [("Data", "embedded"), ("Data", "embedded"), ("Other", "embedded"),
                         (CHART_SHEET, "sheet")], kinds
        check_chart_not_bound(folder, embedded)
        check_chart_text_box(folder, embedded)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
