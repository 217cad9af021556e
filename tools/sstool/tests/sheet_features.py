"""Sheet features read and written back by `sstool xlsx roundtrip` and `sstool xlsx export`:
hyperlinks, panes and selections, sheet properties, protection, auto filters with sort state,
data validations, conditional formats (colour scales, data bars, icon sets), print options,
margins, page setup with its printer settings, header and footer, page breaks, and the parts
other elements name by relationship id. Workbooks are made by openpyxl, converted by LibreOffice
and gnumeric, or edited with zipfile; afterwards openpyxl compares every untouched sheet's
features with the input's, zipfile checks that every r:id resolves, and LibreOffice converts
the result."""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, DataBarRule, IconSetRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink
from openpyxl.worksheet.pagebreak import Break

# Imported by the end-to-end suite for its workbook and comparisons, without a tool.
SSTOOL = sys.argv[1] if __name__ == "__main__" else None
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"

# Attribute values a file may leave out; openpyxl keeps whatever the file wrote, so both sides
# drop them before comparing. Keyed by attribute, or by (element, attribute) where elements
# differ.
DEFAULTS = {
    "summaryBelow": "1", "summaryRight": "1", "showOutlineSymbols": "1", "autoPageBreaks": "1",
    "published": "1", "enableFormatConditionsCalculation": "1", "showGridLines": "1",
    "showRowColHeaders": "1", "showZeros": "1", "showRuler": "1", "defaultGridColor": "1",
    "showWhiteSpace": "1", "gridLinesSet": "1", "usePrinterDefaults": "1", "scaleWithDoc": "1",
    "alignWithMargins": "1", "formatCells": "1", "formatColumns": "1", "formatRows": "1",
    "insertColumns": "1", "insertRows": "1", "insertHyperlinks": "1", "deleteColumns": "1",
    "deleteRows": "1", "sort": "1", "autoFilter": "1", "pivotTables": "1", "aboveAverage": "1",
    "showValue": "1", "gte": "1", "top": "1", "cellColor": "1", "showButton": "1",
    ("iconSet", "percent"): "1", "zoomScale": "100", "colorId": "64", "baseColWidth": "8",
    "scale": "100", "fitToWidth": "1", "fitToHeight": "1", "firstPageNumber": "1",
    "horizontalDpi": "600", "verticalDpi": "600", "copies": "1", "minLength": "10",
    "maxLength": "90", "activePane": "topLeft", ("selection", "pane"): "topLeft",
    "state": "split", ("dataValidation", "operator"): "between", ("dataValidation", "type"): "none",
    "errorStyle": "stop", "imeMode": "noControl", "min": "0", "workbookViewId": "0",
    "activeCellId": "0", "xSplit": "0", "ySplit": "0", "activeCell": "A1", "sqref": "A1",
    "view": "normal", "pageOrder": "downThenOver", "orientation": "default",
    "cellComments": "none", "errors": "displayed", "sortMethod": "none", "sortBy": "value",
    "dxfId": None, "count": None, "priority": None, "id": None,
    # A sheet without one gets the default paper size (checked apart).
    "paperSize": None,
}
# Kept whatever the file says: relationship ids are compared through their targets.
IGNORED = {"{%s}id" % REL_NS}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def normal(value):
    value = {"true": "1", "false": "0"}.get(value, value)
    try:
        return repr(float(value))
    except ValueError:
        return value


def canonical(element):
    """An element as a comparable tuple: booleans as 0/1, numbers as floats, defaults dropped."""
    tag = element.tag.split("}")[-1]
    attributes = {}
    for name, value in element.attrib.items():
        default = DEFAULTS.get((tag, name), DEFAULTS.get(name, "0"))
        if name in IGNORED or default is None or normal(value) == normal(default):
            continue
        # The password hash is hexadecimal: its case does not matter.
        attributes[name] = value.upper() if name == "password" else normal(value)
    children = tuple(canonical(child) for child in element)
    text = (element.text or "").strip()
    return (tag, tuple(sorted(attributes.items())), text, children)


def tree_of(obj):
    return canonical(obj.to_tree()) if obj is not None else None


def hyperlinks(sheet):
    """openpyxl gives a loaded sheet's hyperlinks to their cells."""
    return sorted((cell.coordinate, h.target, h.location, h.display, h.tooltip)
                  for row in sheet.iter_rows() for cell in row
                  for h in [cell.hyperlink] if h is not None)


def features(sheet):
    """What openpyxl sees of a sheet's features, ready to compare."""
    rules = []
    for cf in sheet.conditional_formatting:
        for rule in cf.rules:
            dxf = tree_of(rule.dxf) if rule.dxf is not None else None
            rules.append((str(cf.sqref), tree_of(rule), dxf))
    return {
        "properties": tree_of(sheet.sheet_properties),
        "views": tree_of(sheet.views),
        "format": tree_of(sheet.sheet_format),
        "protection": tree_of(sheet.protection),
        "autoFilter": tree_of(sheet.auto_filter),
        "conditionalFormats": sorted(rules, key=repr),
        "validations": [tree_of(v) for v in sheet.data_validations.dataValidation],
        "hyperlinks": hyperlinks(sheet),
        "printOptions": tree_of(sheet.print_options),
        "margins": tree_of(sheet.page_margins),
        "pageSetup": tree_of(sheet.page_setup),
        "headerFooter": tree_of(sheet.HeaderFooter),
        "rowBreaks": tree_of(sheet.row_breaks),
        "colBreaks": tree_of(sheet.col_breaks),
    }


def assert_same_features(before, after, names, ignore=()):
    book_in = openpyxl.load_workbook(before)
    book_out = openpyxl.load_workbook(after)
    for name in names:
        want = features(book_in[name])
        got = features(book_out[name])
        for key in want:
            if key in ignore:
                continue
            assert got[key] == want[key], (name, key, want[key], got[key])


def check_package(path):
    """Every r:id of every part resolves in that part's relationships; every part parses."""
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        names = set(package.namelist())
        for name in names:
            if not name.endswith(".xml"):
                continue
            folder, base = os.path.split(name)
            rels_name = os.path.join(folder, "_rels", base + ".rels")
            ids = {}
            if rels_name in names:
                for rel in ET.fromstring(package.read(rels_name)).iter(PKG + "Relationship"):
                    ids[rel.get("Id")] = rel
            for element in ET.fromstring(package.read(name)).iter():
                for attr, value in element.attrib.items():
                    if attr in ("{%s}id" % REL_NS, "{%s}embed" % REL_NS):
                        assert value in ids, (name, element.tag, value)
                        rel = ids[value]
                        if rel.get("TargetMode") != "External":
                            # A target from the package root starts with a slash.
                            target = rel.get("Target")
                            target = target[1:] if target.startswith("/") else \
                                os.path.normpath(os.path.join(folder, target))
                            assert target in names, (name, value, target)


def libreoffice_converts(path, folder):
    out = os.path.join(folder, "lo-" + os.path.basename(path).replace(".xlsx", ""))
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.join(folder, "lo-profile")
    result = subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                             "--convert-to", "csv", "--outdir", out, path],
                            capture_output=True, text=True, timeout=180,
                            env=dict(os.environ, HOME=folder))
    produced = [f for f in os.listdir(out) if f.endswith(".csv")]
    assert produced, result.stderr
    with open(os.path.join(out, produced[0]), newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def libreoffice_objects(path, folder):
    """The charts, pictures and shapes LibreOffice finds in a workbook: it saves it as a
    spreadsheet of its own, whose content holds one embedded object per chart, one image per
    picture and one custom shape per shape or text box."""
    out = os.path.join(folder, "lo-ods-" + os.path.basename(path).replace(".xlsx", ""))
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.join(folder, "lo-profile")
    result = subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                             "--convert-to", "ods", "--outdir", out, path],
                            capture_output=True, text=True, timeout=180,
                            env=dict(os.environ, HOME=folder))
    produced = [f for f in os.listdir(out) if f.endswith(".ods")]
    assert produced, result.stderr
    draw = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
    with zipfile.ZipFile(os.path.join(out, produced[0])) as z:
        content = ET.fromstring(z.read("content.xml"))
    frames = list(content.iter(draw + "frame"))
    charts = sum(1 for f in frames if f.find(draw + "object") is not None)
    pictures = sum(1 for f in frames
                   if f.find(draw + "object") is None and f.find(draw + "image") is not None)
    return charts, pictures, sum(1 for _ in content.iter(draw + "custom-shape"))


def rewrite(src, dest, changes, extra=None):
    """A copy of the package with parts' texts changed and parts added."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename in changes:
                data = changes[item.filename](data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)
        for name, data in (extra or {}).items():
            zout.writestr(name, data)


def make_features(path, with_formats=False):
    """Sheet A carries the features, Data is the one exports replace, B has a view of its own."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "A"
    for row in range(1, 12):
        for col in range(1, 5):
            sheet.cell(row, col, row * col)
    sheet["A1"] = "link"
    sheet["A1"].hyperlink = "https://example.com/a%20b?x=1+2#frag"
    sheet["A2"].hyperlink = Hyperlink(ref="A2", location="'B'!A1", display="to B",
                                      tooltip="tip")
    sheet["A3"].hyperlink = "mailto:someone@example.com"
    sheet.freeze_panes = "B2"
    sheet.sheet_view.tabSelected = True
    listed = DataValidation(type="list", formula1='"yes,no,maybe"', allow_blank=True)
    listed.prompt, listed.promptTitle, listed.error, listed.errorTitle = "Pick", "Choice", "Bad", \
        "Oops"
    listed.add("E1:E10")
    sheet.add_data_validation(listed)
    whole = DataValidation(type="whole", operator="between", formula1="1", formula2="10")
    whole.add("F1:F5")
    whole.add("G7")
    sheet.add_data_validation(whole)
    sheet.conditional_formatting.add("C1:C10", ColorScaleRule(
        start_type="min", start_color="FF00FF00", end_type="max", end_color="FFFF0000"))
    # Minimum and maximum have no value: both are written with their types.
    sheet.conditional_formatting.add("D1:D10", DataBarRule(start_type="min", end_type="max",
                                                           color="FF638EC6"))
    sheet.conditional_formatting.add("D1:D10", IconSetRule("3Arrows", "percent", [0, 33, 67]))
    if with_formats:
        sheet.conditional_formatting.add("B1:B10", CellIsRule(
            operator="greaterThan", formula=["5"], fill=PatternFill("solid", start_color="FFFF0000")))
    sheet.protection.sheet = True
    sheet.protection.password = "secret"
    sheet.protection.formatCells = False
    sheet.print_options.gridLines = True
    sheet.print_options.horizontalCentered = True
    sheet.page_margins.left = 1.25
    sheet.page_margins.header = 0.5
    sheet.page_setup.orientation = "landscape"
    sheet.page_setup.paperSize = 8
    sheet.page_setup.fitToWidth = 2
    sheet.oddHeader.left.text = "Left &[Page] _x0041_"
    sheet.oddFooter.center.text = "Footer & more"
    sheet.row_breaks.append(Break(id=5))
    sheet.col_breaks.append(Break(id=2))
    sheet.sheet_properties.tabColor = "FF0000"
    sheet.sheet_properties.outlinePr.summaryBelow = False
    sheet.sheet_format.defaultColWidth = 12
    book.create_sheet("Data")["A1"] = "old"
    other = book.create_sheet("B")
    other["B5"] = True
    other.sheet_view.zoomScale = 150
    other.sheet_view.selection[0].activeCell = "C3"
    other.sheet_view.selection[0].sqref = "C3:D4"
    book.save(path)


def with_filter(src, dest):
    """The auto filter and its sort state, without the hidden name openpyxl adds for it."""
    book = openpyxl.load_workbook(src)
    sheet = book["A"]
    sheet.auto_filter.ref = "A1:D11"
    sheet.auto_filter.add_filter_column(1, ["2", "4"])
    sheet.auto_filter.add_sort_condition("B2:B11", descending=True)
    book.save(dest)
    rewrite(dest, dest + ".tmp", {"xl/workbook.xml": lambda x: x[:x.find("<definedNames>")] +
                                  x[x.find("</definedNames>") + len("</definedNames>"):]
                                  if "<definedNames>" in x else x})
    os.replace(dest + ".tmp", dest)


def check_openpyxl_round_trip(folder):
    source = os.path.join(folder, "features.xlsx")
    make_features(source)
    filtered = os.path.join(folder, "filtered.xlsx")
    with_filter(source, filtered)
    for path in (source, filtered):
        out = path.replace(".xlsx", "-out.xlsx")
        run("xlsx", "roundtrip", path, out)
        check_package(out)
        assert_same_features(path, out, ["A", "Data", "B"])
        # Written by us, read by us: the same again.
        again = out.replace(".xlsx", "-again.xlsx")
        run("xlsx", "roundtrip", out, again)
        assert_same_features(path, again, ["A", "Data", "B"])
    with zipfile.ZipFile(os.path.join(folder, "features-out.xlsx")) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
        rels = ET.fromstring(package.read("xl/worksheets/_rels/sheet1.xml.rels"))
    assert sheet.find(f"{MAIN}pageSetup").get("paperSize") == "8"
    bar = sheet.find(f"{MAIN}conditionalFormatting/{MAIN}cfRule/{MAIN}dataBar")
    assert [c.get("type") for c in bar.findall(f"{MAIN}cfvo")] == ["min", "max"]
    # External targets stay byte for byte as the relationships held them.
    targets = sorted(r.get("Target") for r in rels if r.get("TargetMode") == "External")
    assert targets == ["https://example.com/a%20b?x=1+2#frag", "mailto:someone@example.com"]
    links = json.loads(run("xlsx", "dump", os.path.join(folder, "features-out.xlsx")).stdout)
    assert links["sheets"][0]["hyperlinks"] == [
        {"ref": "A1", "target": "https://example.com/a%20b?x=1+2#frag", "location": None},
        {"ref": "A2", "target": None, "location": "'B'!A1"},
        {"ref": "A3", "target": "mailto:someone@example.com", "location": None}]
    rows = libreoffice_converts(os.path.join(folder, "filtered-out.xlsx"), folder)
    assert rows[0][:4] == ["link", "2", "3", "4"], rows[0]
    return source, filtered


def check_exports(folder, filtered):
    """Replace and append keep the other sheets' features; the written sheet is new."""
    data = os.path.join(folder, "rows.csv")
    with open(data, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows([["ID", "NAME"], ["1", "one"], ["2", "two"]])
    target = os.path.join(folder, "export.xlsx")
    shutil.copy(filtered, target)
    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "replace", "--csv", data,
        "--numeric", "1")
    check_package(target)
    assert_same_features(filtered, target, ["A", "B"])
    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "append", "--csv", data,
        "--numeric", "1")
    check_package(target)
    assert_same_features(filtered, target, ["A", "B"])
    book = openpyxl.load_workbook(target)
    assert book.sheetnames == ["A", "Data", "B"]
    assert [r[0] for r in book["Data"].iter_rows(values_only=True)] == ["ID", 1, 2, 1, 2]
    libreoffice_converts(target, folder)


def check_formats_of_the_style_sheet(folder):
    """A rule that formats through the style sheet keeps its format, or the workbook is refused
    while the style sheet does not keep such formats: never written without it."""
    source = os.path.join(folder, "formats.xlsx")
    make_features(source, with_formats=True)
    out = os.path.join(folder, "formats-out.xlsx")
    result = subprocess.run([SSTOOL, "xlsx", "roundtrip", source, out], capture_output=True,
                            text=True)
    if result.returncode == 0:
        assert_same_features(source, out, ["A"])
    else:
        assert "dxfId" in result.stderr, result.stderr
        assert not os.path.exists(out)


def check_other_makers(folder, source):
    """LibreOffice's conversion round-trips; gnumeric's reads with the same hyperlinks."""
    plain = os.path.join(folder, "plain.xlsx")
    book = openpyxl.load_workbook(source)
    # LibreOffice keeps data bars in an extension list, which is not kept yet.
    book["A"].conditional_formatting = type(book["A"].conditional_formatting)()
    book.save(plain)
    profile = "file://" + os.path.join(folder, "lo-profile")
    converted = os.path.join(folder, "lo")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile, "--convert-to",
                    "xlsx", "--outdir", converted, plain], capture_output=True, timeout=180,
                   env=dict(os.environ, HOME=folder), check=True)
    made = os.path.join(converted, "plain.xlsx")
    out = os.path.join(folder, "lo-out.xlsx")
    run("xlsx", "roundtrip", made, out)
    check_package(out)
    assert_same_features(made, out, ["A", "Data", "B"])
    gnumeric = os.path.join(folder, "gnumeric.xlsx")
    subprocess.run(["ssconvert", plain, gnumeric], capture_output=True, check=True, timeout=180)
    sheets = json.loads(run("xlsx", "dump", gnumeric).stdout)["sheets"]
    expected = [(ref, target, location) for ref, target, location, _, _ in
                hyperlinks(openpyxl.load_workbook(gnumeric)["A"])]
    assert expected, "gnumeric wrote no hyperlink"
    assert sorted((h["ref"], h["target"], h["location"]) for h in sheets[0]["hyperlinks"]) == \
        expected


def check_edited_packages(folder, source):
    """Printer settings and the parts customProperties name come back under ids that resolve;
    a hashed password, ignored errors and a pivot selection stay; a hyperlink whose r:id names
    nothing is skipped."""
    settings = bytes(range(256)) * 3
    custom = b"<anything>kept</anything>"
    sheet_rels = "xl/worksheets/_rels/sheet1.xml.rels"

    def sheet(x):
        x = x.replace("</sheetView>", '<pivotSelection pane="bottomRight" showHeader="1" '
                      'axis="axisRow" activeRow="3"><pivotArea type="data" fieldPosition="1">'
                      '<references count="1"><reference field="2" count="2"><x v="0"/><x v="3"/>'
                      "</reference></references></pivotArea></pivotSelection></sheetView>", 1)
        x = x.replace("<pageSetup ", '<pageSetup r:id="rId90" ', 1)
        x = x.replace('<sheetProtection ', '<sheetProtection algorithmName="SHA-512" '
                      'hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" ', 1)
        tail = ('<customProperties><customPr name="Note" r:id="rId91"/></customProperties>'
                '<ignoredErrors><ignoredError sqref="A1:D4" numberStoredAsText="1"/>'
                '</ignoredErrors>')
        if "<colBreaks" in x:
            end = x.index("</colBreaks>") + len("</colBreaks>")
            x = x[:end] + tail + x[end:]
        x = x.replace('<hyperlink ref="A3" ', '<hyperlink ref="A4" r:id="rId99"/>'
                      '<hyperlink ref="A3" ', 1)
        if 'xmlns:r=' not in x[:400]:
            x = x.replace("<worksheet ", '<worksheet xmlns:r="%s" ' % REL_NS, 1)
        return x

    def rels(x):
        return x.replace("</Relationships>",
                         '<Relationship Id="rId90" Type="http://schemas.openxmlformats.org/'
                         'officeDocument/2006/relationships/printerSettings" '
                         'Target="../printerSettings/printerSettings1.bin"/>'
                         '<Relationship Id="rId91" Type="http://schemas.openxmlformats.org/'
                         'officeDocument/2006/relationships/customProperty" '
                         'Target="../customProperty1.bin"/></Relationships>')

    def types(x):
        return x.replace("</Types>", '<Default Extension="bin" ContentType="application/'
                         'vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"/>'
                         "</Types>") if 'Extension="bin"' not in x else x

    edited = os.path.join(folder, "edited.xlsx")
    rewrite(source, edited, {"xl/worksheets/sheet1.xml": sheet, sheet_rels: rels,
                             "[Content_Types].xml": types},
            {"xl/printerSettings/printerSettings1.bin": settings,
             "xl/customProperty1.bin": custom})
    out = os.path.join(folder, "edited-out.xlsx")
    run("xlsx", "roundtrip", edited, out)
    check_package(out)
    with zipfile.ZipFile(out) as package:
        part = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
        ids = {r.get("Id"): r for r in ET.fromstring(package.read(sheet_rels))}
        setup = part.find(f"{MAIN}pageSetup")
        printer = ids[setup.get("{%s}id" % REL_NS)]
        assert package.read(os.path.normpath(os.path.join(
            "xl/worksheets", printer.get("Target")))) == settings
        prop = part.find(f"{MAIN}customProperties/{MAIN}customPr")
        assert prop.get("name") == "Note"
        assert package.read(os.path.normpath(os.path.join(
            "xl/worksheets", ids[prop.get("{%s}id" % REL_NS)].get("Target")))) == custom
        protection = part.find(f"{MAIN}sheetProtection")
        assert (protection.get("algorithmName"), protection.get("hashValue"),
                protection.get("saltValue"), protection.get("spinCount")) == (
                    "SHA-512", "aGFzaA==", "c2FsdA==", "100000")
        ignored = part.find(f"{MAIN}ignoredErrors/{MAIN}ignoredError")
        assert (ignored.get("sqref"), ignored.get("numberStoredAsText")) == ("A1:D4", "1")
        pivot = part.find(f"{MAIN}sheetViews/{MAIN}sheetView/{MAIN}pivotSelection")
        assert pivot.get("axis") == "axisRow" and pivot.get("activeRow") == "3"
        assert [x.get("v", "0") for x in pivot.iter(f"{MAIN}x")] == ["0", "3"]
        refs = [h.get("ref") for h in part.iter(f"{MAIN}hyperlink")]
        assert refs == ["A1", "A2", "A3"], refs
    assert_same_features(edited, out, ["A", "Data", "B"], ignore=("hyperlinks",))


def check_new_workbook_selects_its_first_tab(folder):
    data = os.path.join(folder, "new.csv")
    with open(data, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows([["A"], ["1"], ["2"], ["3"]])
    out = os.path.join(folder, "new.xlsx")
    run("xlsx", "export", "--file", out, "--sheet", "Data", "--mode", "new", "--csv", data,
        "--limit", "2")
    book = openpyxl.load_workbook(out)
    assert len(book.sheetnames) > 1, book.sheetnames
    # Exactly one tab is selected: the workbook's active sheet (which moves with its sheet when
    # the overflow sheets are inserted before it).
    selected = [s.title for s in book if s.sheet_view.tabSelected]
    assert selected == [book.active.title], (selected, book.active.title)


def main():
    folder = tempfile.mkdtemp(prefix="sstool-sheet-features-")
    try:
        source, filtered = check_openpyxl_round_trip(folder)
        check_exports(folder, filtered)
        check_formats_of_the_style_sheet(folder)
        check_other_makers(folder, source)
        check_edited_packages(folder, source)
        check_new_workbook_selects_its_first_tab(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("sheet features: ok")


if __name__ == "__main__":
    main()
