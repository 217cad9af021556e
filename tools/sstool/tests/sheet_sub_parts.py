"""Checks sstool part comments / table / externalLink and sstool fragment for the classes of
filters, sort states, conditional formats, validations, protection and part references: parts
made by openpyxl and by LibreOffice, elements cut out of their worksheets, and small fixtures for
what no peer writes, each rewritten and compared with ElementTree; packages rewritten by sstool
package are read back by openpyxl."""
import copy
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.chartsheet.properties import ChartsheetProperties
from openpyxl.chartsheet.protection import ChartsheetProtection
from openpyxl.comments import Comment
from openpyxl.formatting.rule import (CellIsRule, ColorScaleRule, DataBarRule, FormulaRule,
                                      IconSetRule, Rule)
from openpyxl.styles import Font, PatternFill
from openpyxl.styles.colors import Color
from openpyxl.workbook.external_link.external import (ExternalBook, ExternalCell,
                                                      ExternalDefinedName, ExternalLink,
                                                      ExternalRow, ExternalSheetData,
                                                      ExternalSheetDataSet, ExternalSheetNames)
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.filters import (ColorFilter, CustomFilter, CustomFilters, DateGroupItem,
                                        DynamicFilter, FilterColumn, Filters, IconFilter,
                                        SortCondition, SortState, Top10)
from openpyxl.xml.functions import tostring
from openpyxl.worksheet.table import Table, TableColumn, TableFormula, TableStyleInfo

SSTOOL = sys.argv[1]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
XML_NS = "http://www.w3.org/XML/1998/namespace"
for prefix, uri in (("", MAIN), ("r", REL),
                    ("x14", "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"),
                    ("xm", "http://schemas.microsoft.com/office/excel/2006/main")):
    ET.register_namespace(prefix, uri)

# Attribute values the classes leave out, per element: the schema defaults.
DEFAULTS = {
    "sheetProtection": {"sheet": 0, "objects": 0, "scenarios": 0, "selectLockedCells": 0,
                        "selectUnlockedCells": 0, "formatCells": 1, "formatColumns": 1,
                        "formatRows": 1, "insertColumns": 1, "insertRows": 1,
                        "insertHyperlinks": 1, "deleteColumns": 1, "deleteRows": 1, "sort": 1,
                        "autoFilter": 1, "pivotTables": 1, "content": 0},
    "cfRule": {"aboveAverage": 1, "equalAverage": 0, "bottom": 0, "percent": 0, "rank": 0,
               "stdDev": 0, "stopIfTrue": 0, "text": ""},
    "cfvo": {"gte": 1},
    "dataBar": {"minLength": 10, "maxLength": 90, "showValue": 1},
    "iconSet": {"showValue": 1, "percent": 1, "reverse": 0, "iconSet": "3TrafficLights1"},
    "dataValidation": {"allowBlank": 0, "showDropDown": 0, "showErrorMessage": 0,
                       "showInputMessage": 0, "errorStyle": "stop", "operator": "between",
                       "type": "none", "imeMode": "noControl"},
    "sortCondition": {"customList": "", "descending": 0, "sortBy": "value"},
    "filterColumn": {"hiddenButton": 0, "showButton": 1},
    "top10": {"top": 1, "percent": 0, "filterVal": 0},
    "colorFilter": {"cellColor": 1},
    "table": {"headerRowCount": 1, "totalsRowShown": 1, "insertRow": 0, "insertRowShift": 0,
              "published": 0, "totalsRowCount": 0, "tableType": "worksheet"},
    "tableColumn": {"totalsRowFunction": "none"},
    "tableStyleInfo": {"showFirstColumn": 0, "showLastColumn": 0, "showRowStripes": 0,
                       "showColumnStripes": 0},
    "sheetPr": {"published": 1},
    "sheetView": {"tabSelected": 0, "zoomScale": 100, "zoomToFit": 0},
    "externalCell": {"t": "n"},
    "values": {"rows": 1, "cols": 1},
}
# Attributes of later editions that the classes report as unknown and leave out.
LATER = {("comment", "shapeId")}
# Texts compared as they are (whitespace is content).
TEXTS = {"t", "author", "formula", "formula1", "formula2", "v", "val", "calculatedColumnFormula",
         "totalsRowFormula"}
# Elements that may be left out when they hold nothing (a view at its defaults counts nothing).
DROPPABLE = {"extLst", "sheetViews"}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def local(tag):
    return tag.split("}")[-1]


def value(text):
    lower = text.lower()
    if lower in ("true", "false"):
        return 1.0 if lower == "true" else 0.0
    try:
        return float(text)
    except ValueError:
        return text


def canonical(element, parent=""):
    tag = local(element.tag)
    defaults = DEFAULTS.get(tag, {})
    attrs = {}
    for name, text in element.attrib.items():
        name = local(name) if name.startswith("{%s}" % REL) else name
        if name.startswith("{%s}" % XML_NS) or (tag, name) in LATER:
            continue
        if name == "password":
            attrs[name] = int(text, 16)
            continue
        if name in defaults and value(text) == value(str(defaults[name])):
            continue
        attrs[name] = value(text)
    children = [c for c in (canonical(child, tag) for child in element) if c is not None]
    if tag == "text":  # an empty t is written first always; absent it means the same
        children = [c for c in children if c != ("t", (), "", ())]
    if tag == "rPr":  # run properties are written in schema order
        children.sort(key=repr)
    text = (element.text or "") if tag in TEXTS else (element.text or "").strip()
    if tag in DROPPABLE and not attrs and not children and not text:
        return None
    if tag == "sheetView" and attrs == {"workbookViewId": 0.0} and not children:
        return None
    return (tag, tuple(sorted(attrs.items())), text, tuple(children))


def check_errors(what, stderr):
    lines = [line for line in stderr.splitlines() if line]
    allowed = ['Row 0: Unknown Attribute "%s"' % name for _, name in LATER]
    assert all(line in allowed for line in lines), (what, stderr)


def check_part(kind, source, out):
    result = run("part", kind, source, out)
    check_errors((kind, source), result.stderr)
    before, after = canonical(ET.parse(source).getroot()), canonical(ET.parse(out).getroot())
    assert before == after, (kind, source, before, after)
    again = out + ".again"
    run("part", kind, out, again)
    with open(out, "rb") as first, open(again, "rb") as second:
        assert first.read() == second.read(), (kind, out)
    return ET.parse(out).getroot()


def check_fragment(folder, cls, element, name):
    source = os.path.join(folder, name + ".xml")
    ET.ElementTree(element).write(source, encoding="utf-8", xml_declaration=True)
    out = source + ".out"
    result = run("fragment", "xpgParserXLSX:" + cls, source, out)
    check_errors((cls, name), result.stderr)
    before, after = canonical(ET.parse(source).getroot()), canonical(ET.parse(out).getroot())
    assert before == after, (cls, name, before, after)
    return ET.parse(out).getroot()


# Worksheet children and the classes that read them.
SHEET_ELEMENTS = {"autoFilter": "CT_AutoFilter", "sortState": "CT_SortState",
                  "sheetProtection": "CT_SheetProtection",
                  "conditionalFormatting": "CT_ConditionalFormatting",
                  "dataValidations": "CT_DataValidations", "tableParts": "CT_TableParts",
                  "legacyDrawing": "CT_LegacyDrawing", "drawing": "CT_Drawing",
                  "protectedRanges": "CT_ProtectedRanges", "ignoredErrors": "CT_IgnoredErrors"}


def check_sheet_elements(folder, xlsx, prefix):
    """Every element of the sheets that these classes read, cut out and rewritten."""
    seen = set()
    with zipfile.ZipFile(xlsx) as package:
        names = [n for n in package.namelist() if n.startswith("xl/worksheets/sheet")]
        for index, name in enumerate(sorted(names)):
            root = ET.fromstring(package.read(name))
            for number, child in enumerate(root):
                tag = local(child.tag)
                if tag in SHEET_ELEMENTS:
                    check_fragment(folder, SHEET_ELEMENTS[tag], copy.deepcopy(child),
                                   "%s-%d-%d-%s" % (prefix, index, number, tag))
                    seen.add(tag)
    return seen


def check_roots(folder, xlsx, prefix):
    """The worksheets and the workbook through their roots: none of what these classes hold is
    reported as unknown, and the trees of what they hold come back equal."""
    with zipfile.ZipFile(xlsx) as package:
        names = [n for n in package.namelist()
                 if n.startswith("xl/worksheets/sheet") or n == "xl/workbook.xml"]
        for name in names:
            kind = "workbook" if name.endswith("workbook.xml") else "worksheet"
            path = os.path.join(folder, prefix + "-" + name.replace("/", "-"))
            with open(path, "wb") as handle:
                handle.write(package.read(name))
            result = run("part", kind, path, path + ".out")
            unknown = [line for line in result.stderr.splitlines()
                       if line.split('"')[1:2] and line.split('"')[1] in KNOWN]
            assert not unknown, (name, unknown)
            before = ET.parse(path).getroot()
            after = ET.parse(path + ".out").getroot()
            for tag in KNOWN:
                old = [canonical(e) for e in before if local(e.tag) == tag]
                new = [canonical(e) for e in after if local(e.tag) == tag]
                assert [e for e in old if e is not None] == new, (name, tag, old, new)


# The root children these classes hold.
KNOWN = set(SHEET_ELEMENTS) | {"scenarios", "dataConsolidate", "customSheetViews",
                               "customProperties", "cellWatches", "smartTags",
                               "legacyDrawingHF", "picture", "oleObjects", "controls",
                               "webPublishItems", "functionGroups", "oleSize",
                               "customWorkbookViews", "pivotCaches", "smartTagPr",
                               "smartTagTypes", "webPublishing", "fileRecoveryPr",
                               "webPublishObjects"}

DIALOGSHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<dialogsheet xmlns="%s" xmlns:r="%s"><sheetPr codeName="Dialog1"><tabColor rgb="FF00B050"/>
</sheetPr><sheetViews><sheetView showGridLines="0" workbookViewId="0"/></sheetViews>
<sheetFormatPr defaultRowHeight="12.75"/><sheetProtection password="CC1A" objects="1"
 scenarios="1"/><customSheetViews><customSheetView guid="{00000000-0000-0000-0000-00000000000A}"
 scale="90" showRuler="0"><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75"
 header="0.3" footer="0.3"/></customSheetView></customSheetViews><printOptions
 gridLines="1"/><pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5"
 footer="0.5"/><pageSetup orientation="landscape" r:id="rId3"/><headerFooter><oddHeader>&amp;A
</oddHeader></headerFooter><drawing r:id="rId1"/><legacyDrawing r:id="rId2"/><oleObjects>
<oleObject progId="Forms.CommandButton.1" shapeId="1025" r:id="rId4"/></oleObjects>
</dialogsheet>""" % (MAIN, REL)

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView windowWidth="900"/></bookViews><sheets><sheet
 name="One" sheetId="1" r:id="rId1"/></sheets><functionGroups builtInGroupCount="17"><functionGroup
 name="Mine"/></functionGroups><calcPr calcId="191029"/><oleSize ref="A1:C9"/>
<customWorkbookViews><customWorkbookView name="Mine" guid="{00000000-0000-0000-0000-00000000000B}"
 windowWidth="900" windowHeight="700" activeSheetId="1" showComments="commNone"/>
</customWorkbookViews><pivotCaches><pivotCache cacheId="3" r:id="rId5"/></pivotCaches>
<smartTagPr embed="1"/><smartTagTypes><smartTagType namespaceUri="urn:x" name="n"/>
</smartTagTypes><webPublishing vml="1" dpi="120"/><fileRecoveryPr autoRecover="0"/>
<fileRecoveryPr repairLoad="1"/><webPublishObjects count="1"><webPublishObject id="1" divId="d"
 destinationFile="f.htm"/></webPublishObjects></workbook>""" % (MAIN, REL)


def check_fixture_parts(folder):
    for kind, xml in (("dialogsheet", DIALOGSHEET), ("workbook", WORKBOOK)):
        path = os.path.join(folder, "fixture-" + kind + ".xml")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(xml)
        check_part(kind, path, path + ".out")


def make_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Name", "Qty", "Price", "Total"])
    for i in range(1, 8):
        ws.append([f"n{i}", i, i * 1.5, f"=B{i + 1}*C{i + 1}"])
    ws["A1"].comment = Comment('first line\nsecond & <third> "q" Grüße', "Ann")
    ws["B3"].comment = Comment("  blanks at the edges  ", "Bob")
    rules = ws.conditional_formatting
    rules.add("B2:B8", CellIsRule(operator="between", formula=["2", "5"],
                                  fill=PatternFill(bgColor="FFFFC7CE")))
    rules.add("C2:C8", ColorScaleRule(start_type="min", start_color="FFF8696B",
                                      mid_type="percentile", mid_value=50,
                                      mid_color="FFFFEB84", end_type="max",
                                      end_color="FF63BE7B"))
    rules.add("D2:D8 F1:F3", DataBarRule(start_type="num", start_value=1, end_type="percent",
                                         end_value=90, color="FF638EC6", showValue=False))
    rules.add("B2:B8", IconSetRule("5Arrows", "percent", [0, 20, 40, 60, 80], showValue=False,
                                   reverse=True))
    rules.add("A2:A8", FormulaRule(formula=['ISNUMBER(SEARCH("n",A2))', "TRUE"],
                                   stopIfTrue=True, font=Font(b=True)))
    rules.add("A2:A8", Rule(type="containsText", operator="containsText", text="n1", dxfId=0,
                            formula=['NOT(ISERROR(SEARCH("n1",A2)))']))
    rules.add("B2:B8", Rule(type="top10", rank=3, percent=True, bottom=True))
    rules.add("B2:B8", Rule(type="aboveAverage", aboveAverage=False, equalAverage=True,
                            stdDev=1))
    rules.add("A2:A8", Rule(type="timePeriod", timePeriod="last7Days",
                            formula=["AND(TODAY()-FLOOR(A2,1)<=6,FLOOR(A2,1)<=TODAY())"]))
    whole = DataValidation(type="whole", operator="between", formula1="1", formula2="10",
                           allow_blank=True, showErrorMessage=True, errorTitle="Bad",
                           error="line one\nline two\ttab", promptTitle="Hint",
                           prompt="Enter\r\na number", showInputMessage=True)
    whole.add("B2:B8")
    whole.add("E1")
    ws.add_data_validation(whole)
    listed = DataValidation(type="list", formula1='"a,b,c"', errorStyle="warning",
                            imeMode="hiragana")
    listed.add("A10")
    ws.add_data_validation(listed)
    custom = DataValidation(type="custom", formula1="ISNUMBER(A11)", operator="notEqual")
    custom.add("A11:A12")
    custom.add("C11")
    ws.add_data_validation(custom)
    ws.protection.sheet = True
    ws.protection.password = "secret"
    ws.protection.formatCells = False
    ws.protection.sort = False
    table = Table(displayName="Items", ref="A1:D9", totalsRowCount=1)
    table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True,
                                          showFirstColumn=True)
    table.tableColumns = [TableColumn(id=1, name="Name", totalsRowLabel="Sum"),
                          TableColumn(id=2, name="Qty", totalsRowFunction="sum"),
                          TableColumn(id=3, name="Price", dataDxfId=0),
                          TableColumn(id=4, name="Total", calculatedColumnFormula=TableFormula(
                              array=True, attr_text="B2*C2"))]
    ws.add_table(table)
    filtered = wb.create_sheet("Filt")
    filtered.append(list("abcdef"))
    for i in range(10):
        filtered.append([i, i * 2, f"t{i}", i, i, i])
    auto = filtered.auto_filter
    auto.ref = "A1:F11"
    auto.filterColumn.append(FilterColumn(colId=0, filters=Filters(
        filter=["1", "3"], blank=True,
        dateGroupItem=[DateGroupItem(year=2024, month=3, dateTimeGrouping="month")])))
    auto.filterColumn.append(FilterColumn(colId=1, top10=Top10(top=False, percent=True, val=10,
                                                               filterVal=4)))
    auto.filterColumn.append(FilterColumn(colId=2, customFilters=CustomFilters(
        _and=True, customFilter=[CustomFilter(operator="notEqual", val="t*"),
                                 CustomFilter(operator="lessThan", val="x")])))
    auto.filterColumn.append(FilterColumn(colId=3, dynamicFilter=DynamicFilter(
        type="aboveAverage", val=4.5)))
    auto.filterColumn.append(FilterColumn(colId=4, colorFilter=ColorFilter(dxfId=0,
                                                                           cellColor=False),
                                          hiddenButton=True))
    auto.filterColumn.append(FilterColumn(colId=5, iconFilter=IconFilter(iconSet="3Arrows",
                                                                         iconId=2),
                                          showButton=False))
    auto.sortState = SortState(ref="A2:F11", sortCondition=[
        SortCondition(ref="B2:B11", descending=True),
        SortCondition(ref="C2:C11", sortBy="cellColor", dxfId=0)])
    chart = wb.create_chartsheet("Chart")
    bars = BarChart()
    bars.add_data(Reference(ws, min_col=2, min_row=1, max_row=8), titles_from_data=True)
    chart.add_chart(bars)
    chart.sheetProtection = ChartsheetProtection(content=True)
    chart.sheetProtection.password = "pw"
    chart.sheetPr = ChartsheetProperties(published=False, codeName="ChartCode")
    chart.sheetPr.tabColor = Color(rgb="FFFF0000")
    wb.save(path)


def external_link_xml(path):
    """An external link part as openpyxl serialises it: sheet names, a name scoped to the
    first sheet (sheetId 0), a workbook name, cached cells of each type, a date cell."""
    cells = [ExternalCell(r="A1", v="42"), ExternalCell(r="B1", t="b", v="1"),
             ExternalCell(r="C1", t="str", v="text & <more>"), ExternalCell(r="D1", t="e",
                                                                          v="#N/A"),
             ExternalCell(r="E1", t="d", v="2024-03-01T00:00:00"), ExternalCell(r="F1", vm=1)]
    book = ExternalBook(
        sheetNames=ExternalSheetNames(sheetName=["Src", "Two words"]),
        definedNames=[ExternalDefinedName(name="First", refersTo="Src!$A$1", sheetId=0),
                      ExternalDefinedName(name="Book", refersTo="'Two words'!$B$2")],
        sheetDataSet=ExternalSheetDataSet(sheetData=[
            ExternalSheetData(sheetId=0, row=[ExternalRow(r=1, cell=cells)]),
            ExternalSheetData(sheetId=1, refreshError=True)]),
        id="rId1")
    tree = ExternalLink(externalBook=book).to_tree()
    with open(path, "wb") as handle:
        handle.write(tostring(tree))


def soffice(profile, *args):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", *args],
                   check=True, capture_output=True, timeout=300)


FODS_LINK = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Sheet1"><table:table-row>
<table:table-cell table:formula="of:=['file://SOURCE'#$Data.B2]" office:value-type="float"
 office:value="1"><text:p>1</text:p></table:table-cell>
</table:table-row></table:table></office:spreadsheet></office:body></office:document>
"""

# What no peer writes: small fixtures of each kind, read through their classes.
FIXTURES = [
    ("CT_ProtectedRanges", '<protectedRanges xmlns="%s"><protectedRange password="0A1B" '
     'sqref="A1:B2 D4" name="Inputs" securityDescriptor="O:WD"/><protectedRange name="Hashed" '
     'sqref="C3" algorithmName="SHA-512" hashValue="aGFzaA==" saltValue="c2FsdA==" '
     'spinCount="100000"/></protectedRanges>' % MAIN),
    ("CT_SheetProtection", '<sheetProtection xmlns="%s" algorithmName="SHA-512" '
     'hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" sheet="1" objects="1" '
     'scenarios="1"/>' % MAIN),
    ("CT_Scenarios", '<scenarios xmlns="%s" current="1" show="1" sqref="B1:B3"><scenario '
     'name="Low" locked="1" count="2" user="ann" comment="first"><inputCells r="B1" val="5" '
     'numFmtId="4"/><inputCells r="B2" val="x" deleted="1" undone="1"/></scenario><scenario '
     'name="High" hidden="1"/></scenarios>' % MAIN),
    ("CT_DataConsolidate", '<dataConsolidate xmlns="%s" xmlns:r="%s" function="max" '
     'leftLabels="1" topLabels="1" link="1"><dataRefs count="2"><dataRef ref="A1:B4" '
     'sheet="One"/><dataRef name="Named" r:id="rId4"/></dataRefs></dataConsolidate>'
     % (MAIN, REL)),
    ("CT_CustomProperties", '<customProperties xmlns="%s" xmlns:r="%s"><customPr name="kind" '
     'r:id="rId2"/></customProperties>' % (MAIN, REL)),
    ("CT_CellWatches", '<cellWatches xmlns="%s"><cellWatch r="A1"/><cellWatch r="C7"/>'
     '</cellWatches>' % MAIN),
    ("CT_IgnoredErrors", '<ignoredErrors xmlns="%s"><ignoredError sqref="A1:A9 C3" '
     'numberStoredAsText="1" formula="1"/><ignoredError sqref="B2" evalError="1" '
     'twoDigitTextYear="1" formulaRange="1" unlockedFormula="1" emptyCellReference="1" '
     'listDataValidation="1" calculatedColumn="1"/></ignoredErrors>' % MAIN),
    ("CT_OleObjects", '<oleObjects xmlns="%s" xmlns:r="%s"><oleObject progId="Package" '
     'dvAspect="DVASPECT_ICON" oleUpdate="OLEUPDATE_ONCALL" autoLoad="1" shapeId="1025" '
     'r:id="rId3"/><oleObject progId="Word.Document.12" link="[1]!x" shapeId="1026"/>'
     '</oleObjects>' % (MAIN, REL)),
    ("CT_Controls", '<controls xmlns="%s" xmlns:r="%s"><control shapeId="1027" r:id="rId5" '
     'name="Button 1"/></controls>' % (MAIN, REL)),
    ("CT_WebPublishItems", '<webPublishItems xmlns="%s" count="1"><webPublishItem id="3" '
     'divId="d3" sourceType="range" sourceRef="A1:C4" destinationFile="out.htm" title="T" '
     'autoRepublish="1"/></webPublishItems>' % MAIN),
    ("CT_SmartTags", '<smartTags xmlns="%s"><cellSmartTags r="B2"><cellSmartTag type="0" '
     'deleted="1"><cellSmartTagPr key="k" val="v"/></cellSmartTag><cellSmartTag type="2" '
     'xmlBased="1"/></cellSmartTags></smartTags>' % MAIN),
    ("CT_SheetBackgroundPicture", '<picture xmlns="%s" xmlns:r="%s" r:id="rId9"/>'
     % (MAIN, REL)),
    ("CT_FunctionGroups", '<functionGroups xmlns="%s" builtInGroupCount="18"><functionGroup '
     'name="Mine"/></functionGroups>' % MAIN),
    ("CT_CustomWorkbookViews", '<customWorkbookViews xmlns="%s"><customWorkbookView '
     'name="Ann view" guid="{00000000-0000-0000-0000-000000000001}" autoUpdate="1" '
     'mergeInterval="5" personalView="1" includePrintSettings="0" maximized="1" xWindow="4" '
     'yWindow="8" windowWidth="800" windowHeight="600" tabRatio="500" activeSheetId="2" '
     'showFormulaBar="0" showComments="commNone" showObjects="placeholders"/>'
     '</customWorkbookViews>' % MAIN),
    ("CT_PivotCaches", '<pivotCaches xmlns="%s" xmlns:r="%s"><pivotCache cacheId="0" '
     'r:id="rId7"/></pivotCaches>' % (MAIN, REL)),
    ("CT_SmartTagTypes", '<smartTagTypes xmlns="%s"><smartTagType namespaceUri="urn:x" '
     'name="place" url="http://example.com/"/></smartTagTypes>' % MAIN),
    ("CT_SmartTagPr", '<smartTagPr xmlns="%s" embed="1" show="noIndicator"/>' % MAIN),
    ("CT_WebPublishing", '<webPublishing xmlns="%s" css="0" vml="1" allowPng="1" '
     'targetScreenSize="1024x768" dpi="120" codePage="1252"/>' % MAIN),
    ("CT_FileRecoveryPr", '<fileRecoveryPr xmlns="%s" autoRecover="0" crashSave="1" '
     'repairLoad="1"/>' % MAIN),
    ("CT_WebPublishObjects", '<webPublishObjects xmlns="%s" count="1"><webPublishObject '
     'id="1" divId="x" sourceObject="Chart 1" destinationFile="c.htm" title="C"/>'
     '</webPublishObjects>' % MAIN),
    ("CT_OleSize", '<oleSize xmlns="%s" ref="A1:D10"/>' % MAIN),
]


def check_openpyxl(folder):
    xlsx = os.path.join(folder, "op.xlsx")
    make_openpyxl(xlsx)
    with zipfile.ZipFile(xlsx) as package:
        for name, kind in (("xl/comments/comment1.xml", "comments"),
                           ("xl/tables/table1.xml", "table"),
                           ("xl/chartsheets/sheet1.xml", "chartsheet")):
            path = os.path.join(folder, "op-" + kind + ".xml")
            with open(path, "wb") as handle:
                handle.write(package.read(name))
            check_part(kind, path, path + ".out")
    check_roots(folder, xlsx, "op")
    seen = check_sheet_elements(folder, xlsx, "op")
    assert {"autoFilter", "sheetProtection", "conditionalFormatting", "dataValidations",
            "tableParts", "legacyDrawing"} <= seen, seen
    # The validation's prompt and error keep their line breaks and tab.
    root = ET.parse(os.path.join(folder, "op-0-%d-dataValidations.xml.out" % index_of(
        xlsx, "dataValidations"))).getroot()
    first = root.find("{%s}dataValidation" % MAIN)
    assert first.get("prompt") == "Enter\r\na number", first.attrib
    assert first.get("error") == "line one\nline two\ttab", first.attrib
    # The package rewritten: openpyxl finds the same comments and table.
    out = os.path.join(folder, "op.out.xlsx")
    run("package", xlsx, out)
    before, after = openpyxl.load_workbook(xlsx), openpyxl.load_workbook(out)
    for a, b in zip(before["Data"].iter_rows(), after["Data"].iter_rows()):
        for x, y in zip(a, b):
            assert (x.comment is None) == (y.comment is None), x.coordinate
            if x.comment is not None:
                assert (x.comment.text, x.comment.author) == (y.comment.text, y.comment.author)
    tb, ta = before["Data"].tables["Items"], after["Data"].tables["Items"]
    assert (ta.ref, ta.totalsRowCount, ta.tableStyleInfo.name, ta.tableStyleInfo.showFirstColumn,
            [(c.name, c.totalsRowFunction, c.totalsRowLabel) for c in ta.tableColumns]) == \
        (tb.ref, tb.totalsRowCount, tb.tableStyleInfo.name, tb.tableStyleInfo.showFirstColumn,
         [(c.name, c.totalsRowFunction, c.totalsRowLabel) for c in tb.tableColumns])
    assert ta.tableColumns[3].calculatedColumnFormula.attr_text == "B2*C2"
    return xlsx


def index_of(xlsx, tag):
    with zipfile.ZipFile(xlsx) as package:
        root = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
    return [local(child.tag) for child in root].index(tag)


def check_libreoffice(folder, source):
    profile = os.path.join(folder, "profile")
    converted = os.path.join(folder, "lo")
    soffice(profile, "--convert-to", "xlsx", "--outdir", converted, source)
    xlsx = os.path.join(converted, os.path.basename(source))
    with zipfile.ZipFile(xlsx) as package:
        names = package.namelist()
        comments = [n for n in names if "comments" in n and n.endswith(".xml")]
        tables = [n for n in names if n.startswith("xl/tables/") and n.endswith(".xml")]
        assert comments and tables, names
        for number, name in enumerate(comments + tables):
            kind = "comments" if name in comments else "table"
            path = os.path.join(folder, "lo-%d-%s.xml" % (number, kind))
            with open(path, "wb") as handle:
                handle.write(package.read(name))
            check_part(kind, path, path + ".out")
    check_roots(folder, xlsx, "lo")
    seen = check_sheet_elements(folder, xlsx, "lo")
    assert {"autoFilter", "sheetProtection", "conditionalFormatting", "dataValidations",
            "tableParts", "legacyDrawing"} <= seen, seen
    # An external link as LibreOffice writes it, and its package rewritten and read again.
    fods = os.path.join(folder, "link.fods")
    with open(fods, "w", encoding="utf-8") as handle:
        handle.write(FODS_LINK.replace("SOURCE", source))
    soffice(profile, "--convert-to", "xlsx", "--outdir", converted, fods)
    linked = os.path.join(converted, "link.xlsx")
    with zipfile.ZipFile(linked) as package:
        link = [n for n in package.namelist() if n.startswith("xl/externalLinks/externalLink")]
        assert link, package.namelist()
        path = os.path.join(folder, "lo-externalLink.xml")
        with open(path, "wb") as handle:
            handle.write(package.read(link[0]))
    check_part("externalLink", path, path + ".out")
    # LibreOffice reads the rewritten package as it reads its own (its link names no sheets,
    # so both show the same error value).
    out = os.path.join(folder, "link.out.xlsx")
    run("package", linked, out)
    texts = []
    for package in (linked, out):
        folder_csv = os.path.join(folder, "csv-" + os.path.basename(package))
        soffice(profile, "--convert-to", "csv", "--outdir", folder_csv, package)
        name = os.path.splitext(os.path.basename(package))[0] + ".csv"
        with open(os.path.join(folder_csv, name), encoding="utf-8") as handle:
            texts.append(handle.read())
    assert texts[0] == texts[1] and texts[0].strip(), texts


def check_external_link(folder):
    path = os.path.join(folder, "op-externalLink.xml")
    external_link_xml(path)
    root = check_part("externalLink", path, path + ".out")
    names = root.findall(".//{%s}definedName" % MAIN)
    assert names[0].get("sheetId") == "0" and names[1].get("sheetId") is None, \
        [n.attrib for n in names]
    types = [c.get("t") for c in root.iter("{%s}cell" % MAIN)]
    assert types == [None, "b", "str", "e", "d", None], types


def check_fixtures(folder):
    for number, (cls, xml) in enumerate(FIXTURES):
        check_fragment(folder, cls, ET.fromstring(xml), "fixture-%d" % number)


def main():
    with tempfile.TemporaryDirectory() as folder:
        source = check_openpyxl(folder)
        check_external_link(folder)
        check_fixtures(folder)
        check_fixture_parts(folder)
        check_libreoffice(folder, source)
    print("ok")


if __name__ == "__main__":
    main()
