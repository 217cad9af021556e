"""Drives `sstool xlsx sheets|dump|roundtrip` on workbooks made elsewhere: openpyxl (types,
formulas, styles, merged cells, an empty sheet), LibreOffice and gnumeric conversions, and
packages edited with zipfile (missing or stale dimension, ISO dates, inline runs, prefixed
SpreadsheetML, invalid indexes and positions); the dump is read with json and compared with
openpyxl's view of the same file; round trips are read back by openpyxl."""
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlsxwriter
from openpyxl.styles import Font

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlsx_direct  # noqa: E402  (peak memory of a run)

SSTOOL = sys.argv[1]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def dump(path):
    return json.loads(run("xlsx", "dump", path).stdout)


def cells_of(sheet):
    return {c["ref"]: c for c in sheet["cells"]}


def rewrite_part(src, dest, part, change):
    """A copy of the package with one part's text changed."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)


def make_openpyxl(folder):
    path = os.path.join(folder, "made.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "First"
    ws["A1"] = "text"
    ws["B1"] = 1.5
    ws["C1"] = True
    ws["D1"] = "=B1*2"
    ws["A2"] = 0.1 + 0.2
    ws["B2"] = -1e-7
    ws["C2"] = "caf\u00e9 \U0001F600"
    ws["D2"] = 123456789012345678
    ws["A3"] = "bold"
    ws["A3"].font = Font(bold=True)
    ws["B3"] = 44197
    ws["B3"].number_format = "yyyy-mm-dd"
    ws.merge_cells("A5:C6")
    ws.column_dimensions["B"].width = 31
    ws.row_dimensions[2].height = 30
    wb.create_sheet("Empty")
    other = wb.create_sheet("Third")
    other["C10"] = "far"
    wb.save(path)
    return path


def check_openpyxl_workbook(folder):
    path = make_openpyxl(folder)
    lines = run("xlsx", "sheets", path).stdout.splitlines()
    assert lines == ["First\t3", "Empty\t0", "Third\t10"], lines
    data = dump(path)
    assert [s["name"] for s in data["sheets"]] == ["First", "Empty", "Third"]
    first = data["sheets"][0]
    cells = cells_of(first)
    wb = openpyxl.load_workbook(path)
    ws = wb["First"]
    for ref, cell in cells.items():
        value = ws[ref].value
        if cell["formula"] is not None:
            assert "=" + cell["formula"] == value, (ref, cell, value)
        elif cell["type"] == "number" and ref != "B3":  # B3 is a date to openpyxl
            assert cell["value"] == value, (ref, cell, value)
        elif cell["type"] in ("string", "boolean"):
            assert cell["value"] == value, (ref, cell, value)
    assert cells["D1"]["formula"] == "B1*2"
    assert cells["B3"]["value"] == 44197
    assert cells["C1"] == {"ref": "C1", "type": "boolean", "value": True,
                           "style": 0, "formula": None}
    assert cells["A3"]["style"] != 0 and cells["B3"]["style"] != cells["A3"]["style"]
    assert first["merged"] == ["A5:C6"]
    assert first["dimension"] == "A1:D3", first["dimension"]
    assert data["sheets"][1]["cells"] == [] and data["sheets"][1]["dimension"] is None
    assert data["sheets"][2]["dimension"] == "C10", data["sheets"][2]["dimension"]
    return path


def check_roundtrip(folder, source):
    """Read, then write: openpyxl sees the same sheets. Returns the written workbook (it has a
    shared-string table)."""
    out = os.path.join(folder, "again.xlsx")
    run("xlsx", "roundtrip", source, out)
    before = openpyxl.load_workbook(source)
    after = openpyxl.load_workbook(out)
    assert after.sheetnames == before.sheetnames
    for name in before.sheetnames:
        a, b = before[name], after[name]
        got = {(c.coordinate): c.value for row in b.iter_rows() for c in row if c.value is not None}
        want = {(c.coordinate): c.value for row in a.iter_rows() for c in row
                if c.value is not None}
        assert got == want, (name, got, want)
    ws = after["First"]
    assert ws["A3"].font.b and not ws["A1"].font.b
    assert ws["B3"].number_format == "yyyy-mm-dd"
    assert [str(r) for r in ws.merged_cells.ranges] == ["A5:C6"]
    assert abs(ws.column_dimensions["B"].width - 31) < 1
    assert ws.row_dimensions[2].height == 30
    first_before = cells_of(dump(source)["sheets"][0])
    first_after = cells_of(dump(out)["sheets"][0])
    for ref, cell in first_before.items():
        mine = dict(first_after[ref])
        theirs = dict(cell)
        mine.pop("style")
        theirs.pop("style")
        assert mine == theirs, (ref, mine, theirs)
    return out


def check_other_makers(folder, source):
    """LibreOffice and gnumeric conversions of the same workbook read with the same values."""
    want = {c["ref"]: (c["type"], c["value"]) for c in dump(source)["sheets"][0]["cells"]
            if c["type"] != "blank"}
    ods = os.path.join(folder, "lo")
    os.makedirs(ods, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", "xlsx", "--outdir", ods, source],
                   check=True, capture_output=True, timeout=240)
    converted = os.path.join(ods, "made.xlsx")
    gn = os.path.join(folder, "gnumeric.xlsx")
    subprocess.run(["ssconvert", source, gn], check=True, capture_output=True, timeout=240)
    for path in (converted, gn):
        data = dump(path)
        assert [s["name"] for s in data["sheets"]][:3] == ["First", "Empty", "Third"], path
        got = {c["ref"]: (c["type"], c["value"]) for c in data["sheets"][0]["cells"]
               if c["type"] != "blank"}
        assert got.keys() == want.keys(), (path, got, want)
        for ref, (kind, value) in want.items():
            if ref == "D1":
                # openpyxl wrote the formula without a result: no value until the other programs
                # compute it (1.5 * 2).
                assert (kind, value) == ("none", None), (ref, kind, value)
                assert got[ref] == ("number", 3), (path, got[ref])
                continue
            assert got[ref][0] == kind, (path, ref, got[ref])
            if kind == "number":  # they keep 15 significant digits
                assert abs(got[ref][1] - value) <= abs(value) * 1e-14, (path, ref, got[ref])
            else:
                assert got[ref][1] == value, (path, ref, got[ref])
        assert "A5:C6" in data["sheets"][0]["merged"], path


def check_edited_packages(folder, source):
    sheet = "xl/worksheets/sheet1.xml"
    cases = []

    def edited(name, change, part=sheet):
        path = os.path.join(folder, name + ".xlsx")
        rewrite_part(source, path, part, change)
        return path

    # No dimension, and a stale one: the used area is what the cells give.
    no_dim = edited("nodim", lambda x: re.sub(r"<dimension[^>]*/>", "", x))
    stale = edited("stale", lambda x: re.sub(r'<dimension ref="[^"]*"', '<dimension ref="A1"', x))
    for path in (no_dim, stale):
        assert dump(path)["sheets"][0]["dimension"] == "A1:D3", path
        assert run("xlsx", "sheets", path).stdout.splitlines()[0] == "First\t3"
    # Styled blank cells below the values are in the used area but count no row.
    blanks = edited("blanks", lambda x: x.replace(
        "</sheetData>", '<row r="40"><c r="B40" s="1"/></row></sheetData>', 1))
    assert dump(blanks)["sheets"][0]["dimension"] == "A1:D40"
    assert run("xlsx", "sheets", blanks).stdout.splitlines() == ["First\t3", "Empty\t0",
                                                                 "Third\t10"]

    # Cells and rows without r follow the previous one; ISO dates become serial numbers; inline
    # strings join their runs; bad styles, dates and positions are skipped.
    def hand_sheet(_):
        return (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>"
            '<row r="2"><c r="B2"><v>1</v></c><c><v>2</v></c><c t="d"><v>2024-02-29T12:00:00</v></c></row>'
            '<row><c><v>3</v></c><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>'
            '<c r="E3" s="999"><v>4</v></c>'
            '<c r="G3" t="d"><v>not a date</v></c><c r="ZZZZ3"><v>5</v></c></row>'
            '<row r="2000000"><c r="A2000000"><v>6</v></c></row>'
            '<row r="5"><c r="A5" t="d"><v>1900-01-01</v></c><c r="B5" t="e"><v>#N/A</v></c>'
            '<c r="C5" t="e"><v>bad</v></c><c r="D5" t="s"><v>0</v></c></row>'
            "</sheetData></worksheet>")

    # A cell whose shared string is missing is a damaged file, refused naming the cell: once it
    # was dropped, and an append took the sheet for an empty one. The first index past the
    # file's own strings is missing too (the inline string above is stored after them, and
    # must not be reachable through an index).
    with zipfile.ZipFile(source) as package:
        strings = package.read("xl/sharedStrings.xml").decode().count("<si>")
    for index in ("9999", "-1", str(strings)):
        damaged = edited("damaged", lambda _, index=index: (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData><row r="3"><c r="C3" t="s"><v>%s</v></c></row></sheetData></worksheet>'
            % index))
        result = run("xlsx", "dump", damaged, expect=2)
        assert ('Sheet "First", cell C3: shared string %s does not exist (the file holds %d; a '
                "damaged file)" % (index, strings)) in result.stderr, result.stderr
    hand = edited("hand", hand_sheet)
    cells = cells_of(dump(hand)["sheets"][0])
    got = {ref: (c["type"], c["value"]) for ref, c in cells.items()}
    assert got == {
        "B2": ("number", 1), "C2": ("number", 2), "D2": ("number", 45351.5),
        "A3": ("number", 3), "B3": ("string", "inline"), "E3": ("number", 4),
        "A5": ("number", 1), "B5": ("error", "#N/A"), "D5": ("string", "text"),
    }, got
    assert cells["E3"]["style"] == 0
    assert dump(hand)["sheets"][0]["dimension"] == "A2:E5"

    # A prefixed SpreadsheetML sheet reads like any other.
    def prefixed(_):
        return (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<x:sheetData><x:row r="1"><x:c r="A1"><x:v>7</x:v></x:c>'
            '<x:c r="B1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>')

    cells = cells_of(dump(edited("prefixed", prefixed))["sheets"][0])
    assert cells["A1"]["value"] == 7 and cells["B1"]["value"] == "text", cells

    # Shared strings keep their escapes as the file has them.
    escaped = edited("escaped", lambda x: x.replace("<t>text</t>", "<t>a_x000D_b</t>"),
                     part="xl/sharedStrings.xml")
    assert cells_of(dump(escaped)["sheets"][0])["A1"]["value"] == "a_x000D_b"

    # A font property counts with its val: <b val="0"/> is not bold after a round trip.
    plain = edited("plainb", lambda x: re.sub(r'<b( val="(1|true)")?/>', '<b val="0"/>', x),
                   part="xl/styles.xml")
    out = os.path.join(folder, "plainb-out.xlsx")
    run("xlsx", "roundtrip", plain, out)
    assert not openpyxl.load_workbook(out)["First"]["A3"].font.b

    # A 1904 workbook counts its dates from 1904.
    d1904 = edited("d1904", lambda x: re.sub(r"<workbookPr[^>]*/>", '<workbookPr date1904="1"/>', x)
                   if "<workbookPr" in x else x.replace("<sheets>", '<workbookPr date1904="1"/><sheets>'),
                   part="xl/workbook.xml")
    rewrite_part(d1904, os.path.join(folder, "d1904b.xlsx"), sheet, hand_sheet)
    cells = cells_of(dump(os.path.join(folder, "d1904b.xlsx"))["sheets"][0])
    assert cells["D2"]["value"] == 45351.5 - 1462, cells["D2"]


def content_type(package, name):
    """The content type [Content_Types].xml gives a part: its Override, else its Default."""
    text = package.read("[Content_Types].xml").decode()
    found = re.search(r'<Override[^>]*PartName="/%s"[^>]*/>' % re.escape(name), text)
    if found:
        return re.search(r'ContentType="([^"]*)"', found.group(0)).group(1)
    ext = name.rsplit(".", 1)[-1]
    found = re.search(r'<Default[^>]*Extension="%s"[^>]*/>' % re.escape(ext), text)
    return re.search(r'ContentType="([^"]*)"', found.group(0)).group(1) if found else None


def check_kept_parts(folder, source):
    """Parts nobody reads come back byte for byte with their relationship and content type, a
    type given by a Default entry of the read package included."""
    path = os.path.join(folder, "kept.xlsx")
    extra = {"customXml/item1.xml": b'<root xmlns="urn:x">kept</root>',
             "xl/extra/data.dat": bytes(range(256))}
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(path, "w") as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(b"<Default ", b'<Default Extension="dat" '
                                    b'ContentType="application/x-kept-data"/><Default ', 1)
            if item.filename == "_rels/.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdC" Type="http:'
                                    b'//schemas.openxmlformats.org/officeDocument/2006/'
                                    b'relationships/customXml" Target="customXml/item1.xml"/>'
                                    b"</Relationships>")
            if item.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdD" Type="urn:'
                                    b'kept-data" Target="extra/data.dat"/></Relationships>')
            zout.writestr(item, data)
        for name, data in extra.items():
            zout.writestr(name, data)
    out = os.path.join(folder, "kept-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    with zipfile.ZipFile(out) as package:
        for name, data in extra.items():
            assert package.read(name) == data, name
        assert content_type(package, "xl/extra/data.dat") == "application/x-kept-data"
        assert content_type(package, "customXml/item1.xml") == "application/xml"
        assert b'Target="extra/data.dat"' in package.read("xl/_rels/workbook.xml.rels")
        assert b'Target="customXml/item1.xml"' in package.read("_rels/.rels")
    assert openpyxl.load_workbook(out).sheetnames == ["First", "Empty", "Third"]


def check_dump_streams(folder):
    """A workbook of one long text shown by many cells: the dump, many times the workbook's
    size, was built whole in memory (8.4 GB for a text of 1 MB in 12,000 cells). It is written
    cell by cell."""
    text = "0123456789abcdef" * 65536  # 1 MiB, past what XlsxWriter writes: put in afterwards
    cells = 150
    source = os.path.join(folder, "one-text.xlsx")
    book = xlsxwriter.Workbook(source)
    sheet = book.add_worksheet("First")
    for row in range(cells):
        sheet.write_string(row, 0, "x")
    book.close()
    path = os.path.join(folder, "long-text.xlsx")
    rewrite_part(source, path, "xl/sharedStrings.xml",
                 lambda xml: xml.replace("<t>x</t>", f"<t>{text}</t>"))
    assert os.path.getsize(path) < 64 * 1024
    # The whole dump takes more than 150 MB, a cell's text 1 MB; reading the workbook alone
    # takes what it takes.
    read = xlsx_direct.peak_kb("xlsx", "sheets", path)
    peak = xlsx_direct.peak_kb("xlsx", "dump", path)
    assert peak < read + 32 * 1024, (read, peak)
    first = dump(path)["sheets"][0]
    assert first["name"] == "First" and len(first["cells"]) == cells, len(first["cells"])
    assert all(c["type"] == "string" and c["value"] == text for c in first["cells"])


def check_failures(folder):
    cases = {
        "missing.xlsx": None,
        "text.xlsx": b"not a workbook",
        "empty.xlsx": b"",
    }
    for name, content in cases.items():
        path = os.path.join(folder, name)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        for command in ("sheets", "dump"):
            result = run("xlsx", command, path, expect=2)
            assert result.stderr.startswith('Can not read file "%s" as Excel file: ' % path), \
                result.stderr
            assert result.stdout == ""


def check_not_writable(folder, source):
    """Content the workbook cannot write back yet refuses the round trip: nothing is written."""
    def with_unknown(x):
        return x.replace("</sheetData>", "</sheetData><customThing/>", 1)

    # A shared formula's member whose master is missing cannot be given its text.
    def with_shared(x):
        return x.replace("</sheetData>", '<row r="21"><c r="A21"><f t="shared" '
                         'si="0"/><v>3</v></c></row></sheetData>', 1)

    for name, change, what in (("unknown", with_unknown,
                                "xl/worksheets/sheet1.xml: element 'customThing'"),
                               ("shared", with_shared,
                                "xl/worksheets/sheet1.xml: shared formula")):
        path = os.path.join(folder, name + ".xlsx")
        rewrite_part(source, path, "xl/worksheets/sheet1.xml", change)
        assert run("xlsx", "sheets", path).stdout.splitlines()[0].startswith("First\t")
        out = os.path.join(folder, name + "-out.xlsx")
        result = run("xlsx", "roundtrip", path, out, expect=2)
        assert "can not be written back yet" in result.stderr and what in result.stderr, \
            result.stderr
        assert not os.path.exists(out)


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-read-")
    try:
        source = check_openpyxl_workbook(folder)
        ours = check_roundtrip(folder, source)
        check_edited_packages(folder, ours)
        check_failures(folder)
        check_dump_streams(folder)
        check_kept_parts(folder, source)
        check_not_writable(folder, source)
        check_other_makers(folder, source)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
