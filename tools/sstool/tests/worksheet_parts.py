"""Checks sstool part workbook and sstool part worksheet with independent writers and readers:
workbooks made by openpyxl and converted by LibreOffice; each workbook and sheet part rewritten.
The ElementTree trees of IN and OUT must be equal once attributes at their schema defaults and
elements left with nothing in them are taken away (the classes write only what differs from the
defaults) and values are compared as the classes convert them (booleans as 1/0, numbers by value,
password hashes by value). The rewritten parts are put back into their package, which openpyxl
must read with the same cells, merged areas, hyperlinks, widths, heights, sheet states, defined
names, panes, print settings and protection, and which LibreOffice must convert to the same CSV.
Nothing may be reported. The same holds for the whole package rewritten by sstool package, whose
workbook and sheet parts go through the same classes."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.workbook.protection import WorkbookProtection
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table

SSTOOL = sys.argv[1]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
# Schema defaults of the attributes the classes leave out when they hold them.
DEFAULTS = {
    "workbookPr": {"date1904": "0", "showObjects": "all", "showBorderUnselectedTables": "1",
                   "filterPrivacy": "0", "promptedSolutions": "0", "showInkAnnotation": "1",
                   "backupFile": "0", "saveExternalLinkValues": "1", "updateLinks": "userSet",
                   "hidePivotFieldList": "0", "showPivotChartFilter": "0",
                   "allowRefreshQuery": "0", "publishItems": "0", "checkCompatibility": "0",
                   "autoCompressPictures": "1", "refreshAllConnections": "0",
                   "defaultThemeVersion": "0"},
    "workbookProtection": {"lockStructure": "0", "lockWindows": "0", "lockRevision": "0"},
    "workbookView": {"visibility": "visible", "minimized": "0", "showHorizontalScroll": "1",
                     "showVerticalScroll": "1", "showSheetTabs": "1", "xWindow": "0",
                     "yWindow": "0", "windowWidth": "0", "windowHeight": "0",
                     "tabRatio": "600", "firstSheet": "0", "activeTab": "0",
                     "autoFilterDateGrouping": "1"},
    "sheet": {"state": "visible"},
    "definedName": {"hidden": "0", "function": "0", "vbProcedure": "0", "xlm": "0",
                    "functionGroupId": "0", "publishToServer": "0", "workbookParameter": "0"},
    # calcId: the classes write 125725 when none was read.
    "calcPr": {"calcId": "125725", "calcMode": "auto", "fullCalcOnLoad": "0", "refMode": "A1", "iterate": "0",
               "iterateCount": "100", "iterateDelta": "0.000999999999748979",
               "fullPrecision": "1", "calcCompleted": "1", "calcOnSave": "1",
               "concurrentCalc": "1", "concurrentManualCount": "0", "forceFullCalc": "0"},
    "sheetPr": {"syncHorizontal": "0", "syncVertical": "0", "transitionEvaluation": "0",
                "transitionEntry": "0", "published": "1", "filterMode": "0",
                "enableFormatConditionsCalculation": "1"},
    "outlinePr": {"applyStyles": "0", "summaryBelow": "1", "summaryRight": "1",
                  "showOutlineSymbols": "1"},
    "pageSetUpPr": {"autoPageBreaks": "1", "fitToPage": "0"},
    "sheetView": {"windowProtection": "0", "showFormulas": "0", "showGridLines": "1",
                  "showRowColHeaders": "1", "showZeros": "1", "rightToLeft": "0",
                  "tabSelected": "0", "showRuler": "1", "showOutlineSymbols": "1",
                  "defaultGridColor": "1", "showWhiteSpace": "1", "view": "normal",
                  "colorId": "64", "zoomScale": "100", "zoomScaleNormal": "0",
                  "zoomScaleSheetLayoutView": "0", "zoomScalePageLayoutView": "0",
                  "workbookViewId": "0"},
    "pane": {"xSplit": "0", "ySplit": "0", "activePane": "topLeft", "state": "split"},
    "selection": {"pane": "topLeft", "activeCellId": "0", "sqref": "A1"},
    "sheetFormatPr": {"baseColWidth": "8", "defaultColWidth": "0", "customHeight": "0",
                      "zeroHeight": "0", "thickTop": "0", "thickBottom": "0",
                      "outlineLevelRow": "0", "outlineLevelCol": "0"},
    "col": {"hidden": "0", "bestFit": "0", "customWidth": "0", "phonetic": "0",
            "outlineLevel": "0", "collapsed": "0", "style": "0", "width": "0"},
    "row": {"s": "0", "customFormat": "0", "hidden": "0", "customHeight": "0",
            "outlineLevel": "0", "collapsed": "0", "thickTop": "0", "thickBot": "0", "ph": "0",
            "ht": "0"},
    "c": {"s": "0", "t": "n", "cm": "0", "vm": "0", "ph": "0"},
    "f": {"t": "normal", "aca": "0", "dt2D": "0", "dtr": "0", "del1": "0", "del2": "0", "ca": "0",
          "bx": "0"},
    "printOptions": {"horizontalCentered": "0", "verticalCentered": "0", "headings": "0",
                     "gridLines": "0", "gridLinesSet": "1"},
    "pageSetup": {"paperSize": "1", "scale": "100", "firstPageNumber": "1", "fitToWidth": "1",
                  "fitToHeight": "1", "pageOrder": "downThenOver", "orientation": "default",
                  "usePrinterDefaults": "1", "blackAndWhite": "0", "draft": "0",
                  "cellComments": "none", "useFirstPageNumber": "0", "errors": "displayed",
                  "horizontalDpi": "600", "verticalDpi": "600", "copies": "1"},
    "sheetProtection": {"sheet": "0", "objects": "0", "scenarios": "0", "formatCells": "1",
                        "formatColumns": "1", "formatRows": "1", "insertColumns": "1",
                        "insertRows": "1", "insertHyperlinks": "1", "deleteColumns": "1",
                        "deleteRows": "1", "selectLockedCells": "0", "sort": "1",
                        "autoFilter": "1", "pivotTables": "1", "selectUnlockedCells": "0"},
    "dataValidation": {"type": "none", "errorStyle": "stop", "imeMode": "noControl",
                       "operator": "between", "allowBlank": "0", "showDropDown": "0",
                       "showInputMessage": "0", "showErrorMessage": "0"},
    # rank 0 and an empty text (LibreOffice writes both on every rule) mean no rank, no text.
    "cfRule": {"stopIfTrue": "0", "aboveAverage": "1", "percent": "0", "bottom": "0",
               "equalAverage": "0", "rank": "0", "text": ""},
    "headerFooter": {"differentOddEven": "0", "differentFirst": "0", "scaleWithDoc": "1",
                     "alignWithMargins": "1"},
}
HEX_VALUES = {"workbookPassword", "revisionsPassword", "reservationPassword", "rgb"}
# Elements that mean something when empty.
KEEP_EMPTY = {"sheetData", "t", "f"}  # an empty v is no value: not written


def value(name, text):
    if name in HEX_VALUES:
        return str(int(text, 16))
    if text in ("true", "false"):
        text = "1" if text == "true" else "0"
    try:
        number = float(text)
    except ValueError:
        return text
    return repr(number) if number == number else text


def local(tag):
    return tag.split("}")[-1]


def normalise(element):
    """(name, attributes, text, children) with defaults and empty elements taken away."""
    name = local(element.tag)
    defaults = {k: value(k, v) for k, v in DEFAULTS.get(name, {}).items()}
    attributes = {}
    for key, text in element.attrib.items():
        held = value(local(key), text)
        if defaults.get(local(key)) != held:
            attributes[key] = held
    children = []
    for child in element:
        kept = normalise(child)
        if kept is not None:
            children.append(kept)
    text = element.text or ""
    if name not in ("v", "t", "f", "definedName", "oddHeader", "oddFooter", "evenHeader",
                    "evenFooter", "firstHeader", "firstFooter"):
        text = text.strip()
    if not attributes and not children and not text and name not in KEEP_EMPTY:
        return None
    return (name, sorted(attributes.items()), text, children)


def raw_tree(element):
    """The tree as read, line breaks between tags aside (the writer puts one after each tag)."""
    def kept(text):
        return text if text and text.strip("\r\n") else ""
    return (element.tag, sorted(element.attrib.items()), kept(element.text),
            [raw_tree(child) for child in element], kept(element.tail))


def first_difference(a, b, path=""):
    """Where two normalised trees first differ, for the failure message."""
    if a is None or b is None or a[0] != b[0]:
        return path, a and a[:3], b and b[:3]
    path += "/" + a[0]
    if a[1:3] != b[1:3]:
        return path, a[1:3], b[1:3]
    for index in range(max(len(a[3]), len(b[3]))):
        x = a[3][index] if index < len(a[3]) else None
        y = b[3][index] if index < len(b[3]) else None
        if x != y:
            return first_difference(x, y, f"{path}[{index}]")
    return path, None, None


def rewrite_part(kind, data, work, name):
    part_in = os.path.join(work, "in.xml")
    part_out = os.path.join(work, "out.xml")
    with open(part_in, "wb") as f:
        f.write(data)
    result = subprocess.run([SSTOOL, "part", kind, part_in, part_out], capture_output=True,
                            text=True)
    assert result.returncode == 0, (name, result.stderr)
    assert result.stderr == "", (name, result.stderr)
    with open(part_out, "rb") as f:
        out = f.read()
    expected, actual = normalise(ET.fromstring(data)), normalise(ET.fromstring(out))
    assert expected == actual, (name, first_difference(expected, actual))
    # The raw baseline copies the part through the reader's events and the writer unchanged;
    # with --timing both commands end stderr with the two phases.
    copied = subprocess.run([SSTOOL, "xml", "copy", part_in, part_out, "--timing"],
                            capture_output=True, text=True)
    assert copied.returncode == 0, (name, copied.stderr)
    with open(part_out, "rb") as f:
        assert raw_tree(ET.fromstring(f.read())) == raw_tree(ET.fromstring(data)), name
    timed = subprocess.run([SSTOOL, "part", kind, part_in, part_out, "--timing"],
                           capture_output=True, text=True)
    for result in (copied, timed):
        phases = result.stderr.splitlines()[-2:]
        assert [line.split()[0] for line in phases] == ["read", "write"], result.stderr
        assert all(float(line.split()[1]) >= 0 for line in phases), result.stderr
    # The rewritten part rewrites to itself, without a report.
    again = subprocess.run([SSTOOL, "part", kind, part_out, part_in], capture_output=True)
    assert again.returncode == 0 and again.stderr == b"", (name, again.stderr)
    with open(part_in, "rb") as f:
        assert normalise(ET.fromstring(f.read())) == actual, name
    return out


def make_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = 1.5
    ws["B1"] = "shared"
    ws["C1"] = "=A1*2"
    ws["D1"] = True
    ws["A2"] = "  edge blanks  "
    ws["B2"] = -12345678901
    ws["C2"] = '=CONCATENATE("a<b",B1)'
    ws.merge_cells("E1:F2")
    ws["G1"] = "out"
    ws["G1"].hyperlink = "http://example.com/a?b=1&c=2"
    ws["G2"] = "in"
    ws["G2"].hyperlink = "#Data!A1"
    ws.column_dimensions["B"].width = 21.5
    ws.column_dimensions["C"].hidden = True
    ws.row_dimensions[3].height = 31.25
    for row in range(5, 60):
        for col in range(1, 8):
            ws.cell(row=row, column=col, value=row * col if col % 2 else f"s{row % 7}")
    ws.freeze_panes = "B5"
    ws.sheet_properties.tabColor = "FF8800"
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = 9
    ws.page_margins.left = 0.5
    ws.print_options.gridLines = True
    ws.oddHeader.center.text = "Page &P of &N"
    ws.oddFooter.left.text = "Data & more"
    ws.auto_filter.ref = "A4:G59"
    ws.protection.sheet = True
    ws.conditional_formatting.add("A5:A59", CellIsRule(operator="greaterThan", formula=["100"]))
    validation = DataValidation(type="whole", operator="between", formula1="0", formula2="9")
    validation.add("H5:H9")
    ws.add_data_validation(validation)
    ws["A3"].comment = Comment("a note", "me")
    tables = wb.create_sheet("Tables")
    tables.append(["Name", "Value"])
    tables.append(["x", 1])
    tables.append(["y", 2])
    tables.add_table(Table(displayName="T1", ref="A1:B3"))
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "h"
    hidden.sheet_state = "hidden"
    very = wb.create_sheet("VeryHidden")
    very.sheet_state = "veryHidden"
    wb.create_sheet("Empty")
    wb.defined_names.append(DefinedName("Everywhere", attr_text="Data!$A$1:$B$2"))
    wb.defined_names.append(DefinedName("OnlyHere", localSheetId=1, attr_text="Tables!$A$2"))
    wb.defined_names.append(DefinedName("FirstSheet", localSheetId=0, attr_text="Data!$C$3"))
    wb.security = WorkbookProtection(workbookPassword="secret", lockStructure=True)
    wb.save(path)


def snapshot(path):
    wb = openpyxl.load_workbook(path)
    out = {"states": [(ws.title, ws.sheet_state) for ws in wb.worksheets],
           "names": sorted((d.name, str(d.localSheetId), d.attr_text)
                           for d in wb.defined_names.definedName),
           # An element with nothing set is no protection, and is not written.
           "protection": (bool(wb.security.lockStructure), wb.security.workbookPassword)
           if wb.security else (False, None)}
    for ws in wb.worksheets:
        cells = {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}
        links = {c.coordinate: (c.hyperlink.target, c.hyperlink.location)
                 for row in ws.iter_rows() for c in row if c.hyperlink is not None}
        widths = {k: (round(d.width, 4), d.hidden) for k, d in ws.column_dimensions.items()
                  if d.customWidth or d.hidden}
        heights = {k: d.height for k, d in ws.row_dimensions.items() if d.height}
        setup = (ws.page_setup.orientation, ws.page_setup.paperSize, ws.page_margins.left,
                 bool(ws.print_options.gridLines), ws.oddHeader.center.text, ws.oddFooter.left.text)
        out[ws.title] = (cells, sorted(str(r) for r in ws.merged_cells.ranges), links, widths,
                         heights, ws.freeze_panes, ws.sheet_properties.tabColor, setup)
    return out


def rewrite_package(source, target, work):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = rewrite_part("workbook", data, work, item.filename)
            elif item.filename.startswith("xl/worksheets/sheet") and item.filename.endswith(".xml"):
                data = rewrite_part("worksheet", data, work, item.filename)
            zout.writestr(item, data)


def csv_of(path, work, name):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    converted = subprocess.run(
        ["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile",
         "--convert-to", "csv", "--outdir", folder, path],
        capture_output=True, text=True, timeout=180)
    assert converted.returncode == 0, converted.stderr
    with open(os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".csv"),
              "rb") as f:
        return f.read()


def main():
    work = tempfile.mkdtemp(prefix="sstool-worksheet-")
    try:
        made = os.path.join(work, "made.xlsx")
        make_openpyxl(made)
        sources = [made]
        office = os.path.join(work, "office")
        os.mkdir(office)
        converted = subprocess.run(
            ["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile",
             "--convert-to", "xlsx", "--outdir", office, made],
            capture_output=True, text=True, timeout=180)
        assert converted.returncode == 0, converted.stderr
        sources.append(os.path.join(office, "made.xlsx"))
        for number, source in enumerate(sources):
            back = os.path.join(work, f"back{number}.xlsx")
            rewrite_package(source, back, work)
            expected, actual = snapshot(source), snapshot(back)
            assert expected == actual, (source, expected, actual)
            expected_csv = csv_of(source, work, f"in{number}")
            assert expected_csv == csv_of(back, work, f"out{number}"), source
            # The whole package through sstool package: the workbook and every sheet part are
            # written by their classes, not copied.
            whole = os.path.join(work, f"package{number}.xlsx")
            packaged = subprocess.run([SSTOOL, "package", source, whole], capture_output=True,
                                      text=True)
            assert packaged.returncode == 0, (source, packaged.stderr)
            # Nothing reported of the workbook or a sheet (a comment's later-edition shapeId is
            # reported by the comments part, which leaves it out).
            assert all("shapeId" in line for line in packaged.stderr.splitlines()), \
                (source, packaged.stderr)
            with zipfile.ZipFile(source) as zin, zipfile.ZipFile(whole) as zout:
                assert zout.testzip() is None
                for name in zin.namelist():
                    if name == "xl/workbook.xml" or name.startswith("xl/worksheets/sheet"):
                        assert zout.read(name) != zin.read(name), name  # rewritten, not copied
                        assert normalise(ET.fromstring(zout.read(name))) == \
                            normalise(ET.fromstring(zin.read(name))), name
            assert snapshot(whole) == expected, (source, snapshot(whole))
            assert csv_of(whole, work, f"package{number}") == expected_csv, source
        print("workbook and worksheet parts: ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
