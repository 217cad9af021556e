"""Drives `sstool xlsx read-direct` and `xlsx write-direct`: cells of workbooks made by openpyxl
and LibreOffice (texts with tabs and line breaks, numbers, booleans, errors, formulas with and
without cached values, shared formulas, an inline string) are handed over as openpyxl reads
them; peak memory of a direct read does not grow with the number of rows, while a stored read
does; a CSV written directly is read back by openpyxl and by LibreOffice's CSV export."""
import csv
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

SSTOOL = sys.argv[1]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr)
    return result


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_direct(path):
    """{(sheet, ref): (type, value, formula or None)}, in the order handed over."""
    cells = {}
    order = []
    for line in run("xlsx", "read-direct", path).stdout.splitlines():
        fields = line.split("\t")
        assert len(fields) in (5, 6), line
        sheet, col, row, kind, value = fields[:5]
        key = (unescape(sheet), col + row)
        assert key not in cells, line
        order.append(key)
        cells[key] = (kind, unescape(value), unescape(fields[5]) if len(fields) == 6 else None)
    return cells, order


def check_values(folder):
    path = os.path.join(folder, "values.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "First Sheet"
    ws["A1"] = "tab\there\nand a line"
    ws["B1"] = 2.5
    ws["C1"] = True
    ws["D1"] = "=B1*2"  # no cached value
    ws["A2"] = -1e-7
    ws["B2"] = "back\\slash"
    ws["C2"] = "#N/A"
    ws["C2"].data_type = "e"
    ws["E9"] = "far"
    other = wb.create_sheet("Other")
    other["B3"] = 7
    wb.save(path)
    cells, order = read_direct(path)
    assert cells == {
        ("First Sheet", "A1"): ("string", "tab\there\nand a line", None),
        ("First Sheet", "B1"): ("number", "2.5", None),
        ("First Sheet", "C1"): ("boolean", "TRUE", None),
        ("First Sheet", "D1"): ("none", "", "B1*2"),
        ("First Sheet", "A2"): ("number", "-1E-7", None),
        ("First Sheet", "B2"): ("string", "back\\slash", None),
        ("First Sheet", "C2"): ("error", "#N/A", None),
        ("First Sheet", "E9"): ("string", "far", None),
        ("Other", "B3"): ("number", "7", None),
    }, cells
    assert order[-1] == ("Other", "B3") and order[0] == ("First Sheet", "A1"), order

    # LibreOffice saves cached values and shared formulas; openpyxl reads the cached values.
    out = os.path.join(folder, "lo")
    os.makedirs(out, exist_ok=True)
    filled = os.path.join(folder, "filled.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    for row in range(1, 8):
        ws.cell(row, 1, row)
        ws.cell(row, 2, "=A%d*3" % row)
        ws.cell(row, 3, "=IF(A%d>3,\"big\",\"small\")" % row)
    wb.save(filled)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", "xlsx", "--outdir", out, filled],
                   check=True, capture_output=True, timeout=240)
    converted = os.path.join(out, "filled.xlsx")
    cells, _ = read_direct(converted)
    values = openpyxl.load_workbook(converted, data_only=True).active
    formulas = openpyxl.load_workbook(converted).active
    for row in values.iter_rows():
        for cell in row:
            got = cells[(values.title, cell.coordinate)]
            if isinstance(cell.value, str):
                assert got[:2] == ("string", cell.value), (cell.coordinate, got)
            else:
                assert got[0] == "number" and float(got[1]) == cell.value, (cell.coordinate, got)
            text = formulas[cell.coordinate].value
            if isinstance(text, str) and text.startswith("="):
                assert got[2] is not None and got[2].replace(" ", "") == text[1:].replace(" ", ""), \
                    (cell.coordinate, got, text)

    # An inline string carries its text in <is>: it is handed over too.
    inline = os.path.join(folder, "inline.xlsx")
    with zipfile.ZipFile(path) as zin, zipfile.ZipFile(inline, "w") as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/worksheets/sheet2.xml":
                data = data.decode().replace(
                    "</sheetData>",
                    '<row r="5"><c r="A5" t="inlineStr"><is><t>inline</t></is></c></row>'
                    "</sheetData>").encode()
            zout.writestr(item, data)
    cells, _ = read_direct(inline)
    assert cells[("Other", "A5")] == ("string", "inline", None), cells

    broken = os.path.join(folder, "broken.xlsx")
    with open(broken, "wb") as handle:
        handle.write(b"PK\x03\x04 not really")
    result = run("xlsx", "read-direct", broken, expect=2)
    assert "Can not read file" in result.stderr


def make_rows(path, rows):
    """A plain sheet of rows x 3 numbers, written as XML without a library."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml",
                         '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                         'package/2006/content-types"><Default Extension="rels" ContentType='
                         '"application/vnd.openxmlformats-package.relationships+xml"/><Default '
                         'Extension="xml" ContentType="application/xml"/><Override PartName='
                         '"/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
                         'officedocument.spreadsheetml.sheet.main+xml"/><Override PartName='
                         '"/xl/worksheets/sheet1.xml" ContentType="application/vnd.'
                         'openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
        package.writestr("_rels/.rels",
                         '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats'
                         '.org/package/2006/relationships"><Relationship Id="rId1" Type="http://'
                         'schemas.openxmlformats.org/officeDocument/2006/relationships/'
                         'officeDocument" Target="xl/workbook.xml"/></Relationships>')
        package.writestr("xl/workbook.xml",
                         '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/'
                         'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/'
                         'officeDocument/2006/relationships"><sheets><sheet name="Rows" '
                         'sheetId="1" r:id="rId1"/></sheets></workbook>')
        package.writestr("xl/_rels/workbook.xml.rels",
                         '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats'
                         '.org/package/2006/relationships"><Relationship Id="rId1" Type="http://'
                         'schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                         'Target="worksheets/sheet1.xml"/></Relationships>')
        body = ["<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                "spreadsheetml/2006/main\"><sheetData>"]
        for row in range(1, rows + 1):
            body.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d"><v>%d.5</v></c>'
                        '<c r="C%d"><v>%d</v></c></row>' % (row, row, row, row, row, row, -row))
        body.append("</sheetData></worksheet>")
        package.writestr("xl/worksheets/sheet1.xml", "".join(body))


# Run in the probe before it starts sstool: the address layout is then the same on every run
# (the personality is inherited across exec). Under the address sanitizer a randomised layout
# alone moves the peak by a few MB from run to run; with it fixed, runs agree to a few hundred
# kB, on a loaded machine too. Where the system refuses the call, the layout stays random.
FIXED_LAYOUT = ("import ctypes;libc=ctypes.CDLL(None);"
                "current=libc.personality(0xffffffff);"
                "current!=-1 and libc.personality(current|0x0040000);")


def peak_kb(*args):
    """Peak resident memory of an sstool run, in kB: the least of three runs, each measured in
    a fresh child (what a run touches by chance only ever adds to its peak)."""
    probe = (FIXED_LAYOUT + "import resource,subprocess,sys;"
             "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,check=True);"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    # The address sanitizer keeps freed memory for a while: that would count every row read.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"
    peaks = []
    for _ in range(3):
        result = subprocess.run([sys.executable, "-c", probe, SSTOOL, *args], capture_output=True,
                                text=True, check=True, env=env)
        peaks.append(int(result.stdout))
    return min(peaks)


def check_memory(folder):
    small = os.path.join(folder, "small.xlsx")
    large = os.path.join(folder, "large.xlsx")
    make_rows(small, 50000)
    make_rows(large, 400000)
    lines = run("xlsx", "read-direct", small).stdout.splitlines()
    assert len(lines) == 150000 and lines[-1] == "Rows\tC\t50000\tnumber\t-50000", lines[-1]
    # Counting only, the last row is the one the stored read reports.
    assert run("xlsx", "read-direct", large, "--count").stdout == \
        run("xlsx", "sheets", large).stdout == "Rows\t400000\n"
    direct_growth = peak_kb("xlsx", "read-direct", large) - peak_kb("xlsx", "read-direct", small)
    stored_growth = peak_kb("xlsx", "sheets", large) - peak_kb("xlsx", "sheets", small)
    # Eight times the rows: a stored read grows with them, a direct read stays where it was.
    # The stored read shows the growth the measurement sees for rows kept in memory (twice the
    # direct read's bound); the two are not compared with each other.
    assert direct_growth < 5 * 1024, (direct_growth, stored_growth)
    assert stored_growth > 2 * 5 * 1024, (direct_growth, stored_growth)


def check_write_direct(folder):
    source = os.path.join(folder, "in.csv")
    rows = [["name", "amount", "note"]] + [
        ["row %d" % i, str(i * 1.25), "tab\there" if i == 3 else ("" if i == 4 else "n%d" % i)]
        for i in range(1, 501)]
    with open(source, "w", newline="", encoding="utf-8") as handle:
        csv.writer(handle).writerows(rows)
    out = os.path.join(folder, "direct.xlsx")
    run("xlsx", "write-direct", out, "--csv", source, "--numeric", "2", "--sheet", "Direct")
    wb = openpyxl.load_workbook(out)
    ws = wb["Direct"]
    assert ws.max_row == 501 and ws.max_column == 3, (ws.max_row, ws.max_column)
    got = [[c.value for c in row] for row in ws.iter_rows()]
    assert got[0] == rows[0]
    for want, have in zip(rows[1:], got[1:]):
        assert have[0] == want[0] and have[1] == float(want[1]), (want, have)
        assert have[2] == (want[2] or None), (want, have)
    # The written workbook read back directly gives the same cells.
    cells, _ = read_direct(out)
    assert cells[("Direct", "C4")] == ("string", "tab\there", None)
    assert ("Direct", "C5") not in cells
    lo = os.path.join(folder, "lo-csv")
    os.makedirs(lo, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", "csv", "--outdir", lo, out],
                   check=True, capture_output=True, timeout=240)
    with open(os.path.join(lo, "direct.csv"), newline="", encoding="utf-8") as handle:
        back = list(csv.reader(handle))
    assert back[0] == rows[0] and len(back) == 501, back[:2]
    assert back[3][2] == "tab\there" and float(back[10][1]) == 12.5, back[3]
    missing = os.path.join(folder, "missing.csv")
    run("xlsx", "write-direct", os.path.join(folder, "never.xlsx"), "--csv", missing, expect=2)
    assert not os.path.exists(os.path.join(folder, "never.xlsx"))


def check_write_direct_refused(folder):
    """A row one cell wider than a sheet is refused naming the cell past the last column (it
    was error 1005, "can not be the same as previous"), and the refusal leaves nothing: no file
    where there was none (a 66 KB workbook was left), the earlier file as it was."""
    wide = os.path.join(folder, "wide.csv")
    with open(wide, "w", newline="", encoding="utf-8") as handle:
        csv.writer(handle).writerows([["c%d" % i for i in range(16385)], range(16385)])
    new = os.path.join(folder, "wide-new.xlsx")
    existing = os.path.join(folder, "wide-existing.xlsx")
    wb = openpyxl.Workbook()
    wb.active["A1"] = "kept"
    wb.save(existing)
    with open(existing, "rb") as handle:
        before = handle.read()
    for out in (new, existing):
        result = run("xlsx", "write-direct", out, "--csv", wide, expect=2)
        assert 'E3004: Invalid cell reference "XFE1"' in result.stderr, result.stderr
        assert sorted(n for n in os.listdir(folder) if n.startswith("wide-")) == \
            ["wide-existing.xlsx"], os.listdir(folder)
    with open(existing, "rb") as handle:
        assert handle.read() == before
    assert openpyxl.load_workbook(existing).active["A1"].value == "kept"


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-direct-")
    try:
        check_values(folder)
        check_write_direct(folder)
        check_write_direct_refused(folder)
        check_memory(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
