"""What an .xls sheet holds beside its cells, made and changed on the xls side: the drawing
objects the API drawing holds after a read (`sstool xls objects`), shapes copied from one sheet to
another (`sstool xls copyshapes`) and conditional formats (`sstool xls addcondfmt`). Read back by
gnumeric (the sheet objects), xlrd (the notes) and LibreOffice and gnumeric (the conditional
formats, through their .xlsx conversions, read with ElementTree)."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_drawings  # noqa: E402
import xls_shape_items  # noqa: E402
from xls_drawings import run, notes, soffice, check_drawing_records  # noqa: E402

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def objects(path):
    lines = run("xls", "objects", path).stdout.decode().splitlines()
    return {fields[0]: fields[1:] for fields in (line.split("\t") for line in lines)}


def check_objects_and_copies(folder):
    source = xls_shape_items.base(folder)  # Data: a note and a picture; Other: a number
    work = os.path.join(folder, "boxed.xls")
    run("xls", "addshape", source, work, "Data", "text", "text=Copied box", "col1=1", "row1=5",
        "col2=4", "row2=9")
    # After a read the API drawing of each sheet holds its xls drawing objects.
    assert objects(work) == {"Data": ["1", "1", "1", "0"], "Other": ["0", "0", "0", "0"]}, \
        objects(work)

    copied = os.path.join(folder, "copied.xls")
    run("xls", "copyshapes", work, copied, "Data", "Other")
    assert objects(copied) == {"Data": ["1", "1", "1", "0"], "Other": ["1", "1", "1", "0"]}, \
        objects(copied)
    check_drawing_records(copied)  # shape ids in their clusters, picture uses counted
    kinds = xls_shape_items.gnumeric_objects(folder, copied)
    assert sorted(kinds["Other"]) == sorted(kinds["Data"]), kinds
    assert ("SheetObjectGraphic" in str(kinds["Other"]) or
            "SheetObjectImage" in str(kinds["Other"])), kinds
    assert notes(copied)["Other"] == notes(copied)["Data"], notes(copied)
    soffice(folder, copied, "xlsx")  # opens

    # A form control has no copy: nothing is written.
    controls = os.path.join(folder, "control.xls")
    run("xls", "addcontrol", work, controls, "--sheet", "Data", "--kind", "button", "--from",
        "H2", "--to", "I3", "--text", "Go")
    refused = os.path.join(folder, "refused.xls")
    result = run("xls", "copyshapes", controls, refused, "Data", "Other", expect=2)
    assert b"Can not assign this interface" in result.stderr, result.stderr
    assert not os.path.exists(refused)


def conditional_formats(folder, path):
    """(sqref, rule type, operator, formulas, dxf font bold/italic/strike, fill, bottom border)
    of the first sheet, as LibreOffice converts it to .xlsx."""
    with zipfile.ZipFile(soffice(folder, path, "xlsx")) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
        styles = ET.fromstring(package.read("xl/styles.xml"))
    dxfs = styles.findall(MAIN + "dxfs/" + MAIN + "dxf")
    out = []
    for formatting in sheet.iter(MAIN + "conditionalFormatting"):
        for rule in formatting.findall(MAIN + "cfRule"):
            dxf = dxfs[int(rule.get("dxfId"))]
            font = dxf.find(MAIN + "font")
            flags = [None if font is None else font.find(MAIN + tag)
                     for tag in ("b", "i", "strike")]
            style = tuple(flag is not None and flag.get("val", "true") in ("1", "true")
                          for flag in flags)
            fill = dxf.find(MAIN + "fill") is not None
            bottom = dxf.find(MAIN + "border/" + MAIN + "bottom")
            out.append((formatting.get("sqref"), rule.get("type"), rule.get("operator"),
                        [f.text for f in rule.findall(MAIN + "formula")], style, fill,
                        None if bottom is None else bottom.get("style")))
    return out


def check_conditional_formats(folder):
    made = os.path.join(folder, "condfmt.xls")
    run("xls", "addcondfmt", "-", made, "Sheet1", "A1:A3,C1", "op=between", "f1=2", "f2=9",
        "bold=1", "strike=1", "color=10", "pattern=1", "fore=13", "bottom=2:12")
    changed = os.path.join(folder, "condfmt-two.xls")
    run("xls", "addcondfmt", made, changed, "Sheet1", "E1:E9", "type=formula",
        "f1=MOD(ROW(),2)=0", "italic=1", "height=240")
    assert conditional_formats(folder, changed) == [
        ("A1:A3 C1", "cellIs", "between", ["2", "9"], (True, False, True), True, "medium"),
        ("E1:E9", "expression", None, ["MOD(ROW(),2)=0"], (False, True, False), False, None),
    ], conditional_formats(folder, changed)
    check_relative_references(folder, made)
    refused = os.path.join(folder, "condfmt-refused.xls")
    result = run("xls", "addcondfmt", made, refused, "Sheet1", "A1", "f1=NOSUCH(1)", expect=2)
    assert b"Invalid function name NOSUCH" in result.stderr, result.stderr
    assert not os.path.exists(refused)
    run("xls", "addcondfmt", made, refused, "Sheet1", "A1", "wrong=1", expect=1)


def check_relative_references(folder, made):
    """A condition's relative references count from the top-left cell of its first area, as the
    format reads them: each formula set is the formula LibreOffice and gnumeric read (they once
    read AND(C3>1,C3<5) for AND(B2>1,B2<5) over B2:B9)."""
    rules = [("G2:G9", "type=formula", "AND(G2>1,G2<5)"),
             ("H3:H9", "op=greater", "C3"),
             ("J4:J9", "type=formula", "SUM($A$1:A4)>$B4")]
    path = made
    for at, (area, kind, formula) in enumerate(rules):
        out = os.path.join(folder, f"condfmt-relative-{at}.xls")
        run("xls", "addcondfmt", path, out, "Sheet1", area, kind, "f1=" + formula, "bold=1")
        path = out
    want = {area: [formula] for area, _, formula in rules}
    lo = {found[0]: found[3] for found in conditional_formats(folder, path)}
    assert {area: lo.get(area) for area in want} == want, lo
    gnumeric = path + ".gnumeric.xlsx"
    subprocess.run(["ssconvert", path, gnumeric], check=True, capture_output=True, timeout=240)
    with zipfile.ZipFile(gnumeric) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
    read = {f.get("sqref"): [r.text for r in f.iter(MAIN + "formula")]
            for f in sheet.iter(MAIN + "conditionalFormatting")}
    # (gnumeric turns the area of the third into A$1:$A4 in LibreOffice's own file as well.)
    assert {area: read.get(area) for area in list(want)[:2]} == dict(list(want.items())[:2]), \
        read


def main():
    folder = tempfile.mkdtemp(prefix="xls-sheet-objects-")
    try:
        check_objects_and_copies(folder)
        check_conditional_formats(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
