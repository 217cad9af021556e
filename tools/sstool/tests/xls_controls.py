"""Form controls of .xls sheets: gnumeric workbooks with check boxes, radio buttons, scroll bars,
spin buttons, list boxes, drop-downs and buttons written as .xls by ssconvert, and LibreOffice
.xls files with autofilters. sstool xls controls reads their kinds, anchors, linked cells,
captions and source ranges; a roundtrip keeps every control's OBJ (compared sub-record by
sub-record by a parser of our own), and ssconvert and LibreOffice read the result."""
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import openpyxl
import xlrd

import xls_drawings
from xls_drawings import run, records, soffice, check_drawing_records

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL

WIDGETS = """
<gnm:SheetWidgetCheckbox ObjectBound="C2:D3" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Label="Tick me" Value="0" Input="{s}!$E$1"/>
<gnm:SheetWidgetRadioButton ObjectBound="C4:D5" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Label="Pick" Value="1" Input="{s}!$E$2"/>
<gnm:SheetWidgetScrollbar ObjectBound="C6:D7" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Horizontal="true" Min="0" Max="100" Inc="1" Page="10" Value="5" Input="{s}!$E$3"/>
<gnm:SheetWidgetSpinbutton ObjectBound="C8:D9" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Min="0" Max="100" Inc="1" Page="10" Value="5" Input="{s}!$E$4"/>
<gnm:SheetWidgetList ObjectBound="F2:G5" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Input="{s}!$A$1:$A$3" Output="{s}!$E$5"/>
<gnm:SheetWidgetCombo ObjectBound="F6:G7" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Input="{s}!$A$1:$A$3" Output="{s}!$E$6"/>
<gnm:SheetWidgetButton ObjectBound="F8:G9" ObjectOffset="0 0 0 0" ObjectAnchorType="16 16 16 16"
  Direction="17" Label="Press"/>
"""

# What sstool xls controls reads from the gnumeric fixture's first sheet (the spin button is no
# control of ours: its OBJ is kept, it is not listed).
EXPECTED = [
    ("checkbox", [2, 0, 1, 0, 3, 0, 2, 0], "$E$1", None, "Tick me"),
    ("radio", [2, 0, 3, 0, 3, 0, 4, 0], "$E$2", None, "Pick"),
    ("scrollbar", [2, 0, 5, 0, 3, 0, 6, 0], "$E$3", None, None),
    ("listbox", [5, 0, 1, 0, 6, 0, 4, 0], "$E$5", None, None),
    ("dropdown", [5, 0, 5, 0, 6, 0, 6, 0], "$E$6", None, None),
    ("button", [5, 0, 7, 0, 6, 0, 8, 0], None, None, "Press"),
]


def gnumeric_fixture(folder, sheets=("Controls", "Plain")):
    body = []
    for index, name in enumerate(sheets):
        objects = WIDGETS.format(s=name) if index == 0 else ""
        body.append(f"""<gnm:Sheet><gnm:Name>{name}</gnm:Name><gnm:MaxCol>8</gnm:MaxCol>
<gnm:MaxRow>10</gnm:MaxRow><gnm:Cells>
<gnm:Cell Row="0" Col="0" ValueType="60">apple</gnm:Cell>
<gnm:Cell Row="1" Col="0" ValueType="60">pear</gnm:Cell>
<gnm:Cell Row="2" Col="0" ValueType="60">plum</gnm:Cell>
</gnm:Cells><gnm:Objects>{objects}</gnm:Objects></gnm:Sheet>""")
    names = "".join(f"<gnm:SheetName>{name}</gnm:SheetName>" for name in sheets)
    source = os.path.join(folder, "controls.gnumeric")
    with open(source, "w", encoding="utf-8") as out:
        out.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
<gnm:SheetNameIndex>{names}</gnm:SheetNameIndex><gnm:Sheets>{"".join(body)}</gnm:Sheets>
</gnm:Workbook>""")
    target = os.path.join(folder, "controls.xls")
    subprocess.run(["ssconvert", source, target], check=True, capture_output=True,
                   timeout=xls_drawings.TIME_LIMIT)
    return target


def sub_records(obj):
    """An OBJ's sub-records as (ft, data); ftLbsData takes the rest of the record."""
    out, pos = [], 0
    while pos + 4 <= len(obj):
        ft, cb = struct.unpack_from("<HH", obj, pos)
        if ft == 0x13:
            out.append((ft, obj[pos + 4:]))
            break
        assert pos + 4 + cb <= len(obj), (ft, cb, len(obj))
        out.append((ft, obj[pos + 4:pos + 4 + cb]))
        pos += 4 + cb
        if ft == 0:
            break
    return out


def formula_tokens(data):
    size = struct.unpack_from("<H", data)[0]
    return data[6:6 + size]


def controls_of_records(path):
    """Per OBJ of a control: (object type, object id, options, linked-cell tokens, source
    tokens), taken from the file's records."""
    out = []
    for _, record_id, data in records(path):
        if record_id != 0x005D:
            continue
        subs = dict(sub_records(data))
        obj_type, obj_id, options = struct.unpack_from("<HHH", subs[0x15])
        if obj_type not in (7, 11, 12, 16, 17, 18, 20):
            continue
        link = b""
        for ft in (0x0E, 0x14):
            if ft in subs:
                link = formula_tokens(subs[ft])
        source = b""
        if 0x13 in subs and struct.unpack_from("<H", subs[0x13])[0]:
            source = formula_tokens(subs[0x13][2:])
        out.append((obj_type, obj_id, options, link.hex(), source.hex()))
    return out


def controls(path):
    return json.loads(run("xls", "controls", path).stdout)


def gnumeric_widgets(folder, path):
    """The widgets gnumeric reads back: (element, Input, Output, Label) in file order."""
    target = os.path.join(folder, os.path.basename(path) + ".gnumeric")
    subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, target], check=True,
                   capture_output=True, timeout=xls_drawings.TIME_LIMIT)
    xml = gzip.open(target).read().decode("utf-8")
    out = []
    for kind, attrs in re.findall(r"<gnm:(SheetWidget\w+)\b([^>]*)>", xml):
        values = dict(re.findall(r'(\w+)="([^"]*)"', attrs))
        out.append((kind, values.get("Input"), values.get("Output"), values.get("Label")))
    return out


def check_gnumeric_read(folder):
    source = gnumeric_fixture(folder)
    # The fixture holds what the test is about: every kind of control OBJ, links as 3-D
    # references (0x3A), gnumeric's short drop-down list data.
    found = controls_of_records(source)
    assert sorted(t for t, *_ in found) == [7, 11, 12, 16, 17, 18, 20], found
    assert all(link.startswith("3a") for t, _, _, link, _ in found if t != 7), found
    listed = controls(source)
    assert [(c["kind"], c["anchor"], c["link"], c["source"], c["text"]) for c in listed] == \
        [tuple(e) for e in EXPECTED], listed
    assert {c["sheet"] for c in listed} == {"Controls"} and all(
        c["macro"] is None for c in listed), listed
    # The anchors are those sstool xls shapes shows.
    shapes = json.loads(run("xls", "shapes", source).stdout)["sheets"][0]["shapes"]
    anchors = [s["anchor"] for s in shapes if s["obj"] in (7, 11, 12, 17, 18, 20)]
    assert anchors == [c["anchor"] for c in listed], (anchors, listed)
    return source


def autofilter_fixture(folder):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Filtered"
    sheet.append(["Name", "Size", "Kind"])
    for row in (["a", 1, "x"], ["b", 2, "y"], ["c", 3, "x"]):
        sheet.append(row)
    sheet.auto_filter.ref = "A1:C4"
    book.create_sheet("Other")["A1"] = "other"
    xlsx = os.path.join(folder, "filtered.xlsx")
    book.save(xlsx)
    return shutil.copy(soffice(folder, xlsx, "xls"), os.path.join(folder, "filtered.xls"))


def check_autofilter(folder):
    source = autofilter_fixture(folder)
    listed = controls(source)
    assert [(c["sheet"], c["kind"], c["anchor"][0], c["link"]) for c in listed] == \
        [("Filtered", "autofilter", col, None) for col in range(3)], listed
    return source


def check_api_autofilter(folder, made):
    """An autofilter given through the API (xlsx edit autofilter) to a LibreOffice .xls without
    one is written as LibreOffice writes its own: one autofilter drop-down per column on the
    header row (the same OBJ type and options, our parser), AUTOFILTERINFO, the sheet's
    filter-database name (xlrd); LibreOffice reads the autofilter back."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Filtered"
    for row in (["Name", "Size", "Kind"], ["a", 1, "x"], ["b", 2, "y"], ["c", 3, "x"]):
        sheet.append(row)
    book.create_sheet("Other")["A1"] = "other"
    xlsx = os.path.join(folder, "unfiltered.xlsx")
    book.save(xlsx)
    plain = shutil.copy(soffice(folder, xlsx, "xls"), os.path.join(folder, "unfiltered.xls"))
    assert controls(plain) == []
    out = os.path.join(folder, "api-filtered.xls")
    run("xlsx", "edit", plain, out, "autofilter", "0", "A1:C4")
    listed = controls(out)
    assert [(c["sheet"], c["kind"], c["anchor"], c["link"], c["source"]) for c in listed] == [
        ("Filtered", "autofilter", [col, 0, 0, 0, col + 1, 0, 1, 0], None, None)
        for col in range(3)], listed
    ours = [(t, options) for t, _, options, _, _ in controls_of_records(out)]
    theirs = [(t, options) for t, _, options, _, _ in controls_of_records(made)]
    assert ours == theirs and len(ours) == 3, (ours, theirs)
    infos = [data for _, record_id, data in records(out) if record_id == 0x009D]
    assert infos == [struct.pack("<H", 3)], infos
    names = xlrd.open_workbook(out).name_map["_filterdatabase"]
    assert [(n.scope, n.hidden, n.area2d()[1:]) for n in names] == [(0, 1, (0, 4, 0, 3))], names
    filtered = openpyxl.load_workbook(soffice(folder, out, "xlsx"))
    assert filtered["Filtered"].auto_filter.ref == "A1:C4", filtered["Filtered"].auto_filter.ref
    assert filtered["Other"].auto_filter.ref is None
    # Written again, the autofilter is the xls sheet's own: no second set of drop-downs.
    again = os.path.join(folder, "api-filtered-again.xls")
    run("xls", "roundtrip", out, again)
    assert controls(again) == listed
    check_drawing_records(out)


def check_roundtrip(folder, source):
    """Written back, every control keeps its OBJ's type, id, options, link and source; ssconvert
    and LibreOffice read the file; our reader lists the same controls."""
    out = os.path.join(folder, "roundtrip-" + os.path.basename(source))
    run("xls", "roundtrip", source, out)
    assert controls_of_records(out) == controls_of_records(source), out
    assert controls(out) == controls(source), out
    check_drawing_records(out)
    soffice(folder, out, "xlsx")
    return out


def check_addcontrol(folder, source):
    """New controls on the sheet without any: sstool, our OBJ parser, gnumeric and LibreOffice
    read them with their links, sources and captions; bad references write nothing."""
    steps = [
        ("listbox", "B2", "C6", ["--link", "E5", "--source", "A1:A3"]),
        ("dropdown", "B8", "C9", ["--link", "E6", "--source", "$A$1:A3"]),
        ("button", "D2", "E3", ["--text", "Go"]),
        ("checkbox", "D5", "E6", ["--text", "Tick", "--link", "F1"]),
        ("radio", "D8", "E9", ["--text", "Pick", "--link", "F2"]),
    ]
    current = source
    for index, (kind, start, end, more) in enumerate(steps):
        out = os.path.join(folder, f"added-{index}.xls")
        run("xls", "addcontrol", current, out, "--sheet", "Plain", "--kind", kind, "--from",
            start, "--to", end, *more)
        current = out
    added = [c for c in controls(current) if c["sheet"] == "Plain"]
    assert [(c["kind"], c["anchor"], c["link"], c["source"], c["text"]) for c in added] == [
        ("listbox", [1, 0, 1, 0, 2, 0, 5, 0], "$E$5", "$A$1:$A$3", None),
        ("dropdown", [1, 0, 7, 0, 2, 0, 8, 0], "$E$6", "$A$1:$A$3", None),
        ("button", [3, 0, 1, 0, 4, 0, 2, 0], None, None, "Go"),
        ("checkbox", [3, 0, 4, 0, 4, 0, 5, 0], "$F$1", None, "Tick"),
        ("radio", [3, 0, 7, 0, 4, 0, 8, 0], "$F$2", None, "Pick"),
    ], added
    # The controls of the other sheet are as they were; the new ones as our parser sees them.
    objs = controls_of_records(current)
    assert objs[:7] == controls_of_records(source), objs
    assert [(t, link, src) for t, _, _, link, src in objs[7:]] == [
        (18, "240400" "0400", "250000020000000000"), (20, "240500" "0400", "250000020000000000"),
        (7, "", ""), (11, "240000" "0500", ""), (12, "240100" "0500", "")], objs[7:]
    widgets = gnumeric_widgets(folder, current)
    assert widgets[7:] == [
        ("SheetWidgetList", None, "$E$5", None), ("SheetWidgetCombo", None, "$E$6", None),
        ("SheetWidgetButton", None, None, "Go"), ("SheetWidgetCheckbox", "$F$1", None, "Tick"),
        ("SheetWidgetRadioButton", "$F$2", None, "Pick")], widgets
    check_drawing_records(current, strict=False)  # gnumeric gives every drawing the same ids
    soffice(folder, current, "xlsx")
    for more, message in ((["--link", "ZZ"], "Invalid cell reference"),
                          (["--source", "A1:"], "Invalid area reference")):
        out = os.path.join(folder, "refused.xls")
        result = run("xls", "addcontrol", current, out, "--sheet", "Plain", "--kind", "listbox",
                     "--from", "B2", "--to", "C3", *more, expect=2)
        assert message in result.stderr.decode(), result.stderr
        assert not os.path.exists(out)
    run("xls", "addcontrol", current, os.path.join(folder, "refused.xls"), "--sheet", "Plain",
        "--kind", "listbox", "--from", "B", "--to", "C3", expect=2)
    assert not os.path.exists(os.path.join(folder, "refused.xls"))


def main():
    folder = tempfile.mkdtemp(prefix="xls-controls-")
    try:
        gnumeric = check_gnumeric_read(folder)
        filtered = check_autofilter(folder)
        out = check_roundtrip(folder, gnumeric)
        assert gnumeric_widgets(folder, out) == gnumeric_widgets(folder, gnumeric)
        check_roundtrip(folder, filtered)
        check_addcontrol(folder, gnumeric)
        check_api_autofilter(folder, filtered)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
