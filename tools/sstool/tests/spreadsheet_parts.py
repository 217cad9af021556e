"""Checks sstool part styles / sst and appxml with independent writers and readers: style sheets
made by openpyxl and LibreOffice, shared strings made by LibreOffice from a flat ODS file with
formatted spans, each rewritten and compared with ElementTree; app.xml read by ElementTree."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import (Alignment, Border, Color, Font, GradientFill, NamedStyle,
                             PatternFill, Protection, Side)

SSTOOL = sys.argv[1]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
EP = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"
VT = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"
XML_NS = "http://www.w3.org/XML/1998/namespace"

# Attributes that may be left out at their default, and how values compare.
DEFAULTS = {
    "val": None, "outline": "1", "locked": "1", "pivot": "1", "table": "1", "size": "1",
    "type": None, "builtinId": None, "customBuiltin": "0", "hidden": "0", "wrapText": "0",
    "shrinkToFit": "0", "applyNumberFormat": "0", "applyFont": "0", "applyFill": "0",
    "applyBorder": "0", "applyAlignment": "0", "applyProtection": "0", "quotePrefix": "0",
    "pivotButton": "0", "diagonalUp": "0", "diagonalDown": "0", "textRotation": "0",
    "indent": "0", "auto": "0", "tint": "0", "degree": "0", "style": "none", "count": "0",
    "numFmtId": "0", "fontId": "0", "fillId": "0", "borderId": "0", "xfId": "0",
}
# Elements that may be left out when they hold nothing.
DROPPABLE = {"patternFill", "left", "right", "top", "bottom", "diagonal", "vertical", "horizontal", "numFmts",
             "dxfs", "cellStyles", "tableStyles", "colors", "extLst", "phoneticPr", "protection",
             "alignment"}
BOOLEAN_PROPERTIES = {"b", "i", "strike", "outline", "shadow", "condense", "extend"}
UNORDERED = {"font", "rPr"}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def local(tag):
    return tag.split("}")[-1]


def value(name, text):
    """An attribute's value as the conversions allow: booleans, colours and numbers by value."""
    if text in ("true", "false"):
        return 1.0 if text == "true" else 0.0
    if name == "rgb":
        return int(text, 16) & 0xFFFFFFFF
    try:
        return float(text)
    except ValueError:
        return text


def attributes(element):
    tag = local(element.tag)
    result = {}
    for name, text in element.attrib.items():
        if name == "{%s}space" % XML_NS:
            continue
        if tag in BOOLEAN_PROPERTIES and name == "val":
            text = "0" if text.lower() in ("0", "false", "f") else "1"
            if text == "1":
                continue
        if tag == "u" and name == "val" and text == "single":
            continue
        if name in DEFAULTS and DEFAULTS[name] is not None and value(name, text) == \
                value(name, DEFAULTS[name]):
            continue
        if (tag, name, text) == ("gradientFill", "type", "linear"):
            continue
        result[name] = value(name, text)
    return result


def canonical(element):
    children = [canonical(child) for child in element]
    tag = local(element.tag)
    if tag in BOOLEAN_PROPERTIES and element.get("val", "1").lower() in ("0", "false", "f"):
        return None  # a property set false is as good as absent
    if tag == "u" and element.get("val") == "none":
        return None
    if tag in ("charset", "family") and value("val", element.get("val", "0")) == 0:
        return None
    children = [c for c in children if c is not None]
    if tag == "si":  # an empty t is written first always; absent it means the same
        children = [c for c in children if c != ("t", (), "", ())]
    if tag in UNORDERED:
        children.sort(key=repr)
    text = (element.text or "") if tag == "t" else (element.text or "").strip()
    attrs = tuple(sorted(attributes(element).items()))
    if tag in DROPPABLE and not attrs and not text and not children:
        return None
    return (tag, attrs, text, tuple(children))


def check_rewrite(kind, source, out):
    result = run("part", kind, source, out)
    assert "Unknown" not in result.stderr, (kind, source, result.stderr)
    before, after = canonical(ET.parse(source).getroot()), canonical(ET.parse(out).getroot())
    assert before == after, (kind, source, before, after)
    # Saving the saved part again gives the same bytes.
    again = out + ".again"
    run("part", kind, out, again)
    with open(out, "rb") as first, open(again, "rb") as second:
        assert first.read() == second.read(), (kind, out)


def extract(xlsx, name, folder):
    with zipfile.ZipFile(xlsx) as package:
        data = package.read(name)
    path = os.path.join(folder, os.path.basename(xlsx) + "." + os.path.basename(name))
    with open(path, "wb") as handle:
        handle.write(data)
    return path


def openpyxl_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = "x"
    ws["A1"].font = Font(name="Arial", b=True, i=True, u="double", strike=True, sz=13,
                         color="FF00FF00", vertAlign="superscript", charset=204, family=2)
    ws["A2"] = 1.5
    ws["A2"].number_format = "0.000%"
    ws["A2"].fill = PatternFill("darkGrid", fgColor="FFFF0000", bgColor="000000FF")
    ws["A3"].fill = GradientFill(type="path", left=0.2, right=0.2, top=0.2, bottom=0.2,
                                 stop=("FFFFFF", "FF0000"))
    ws["A4"].fill = GradientFill(degree=45, stop=("00FF00", "0000FF"))
    ws["A5"].border = Border(left=Side("thin", color="FF000000"), diagonal=Side("dashDot"),
                             diagonalUp=True, outline=False)
    ws["A6"].alignment = Alignment(horizontal="centerContinuous", vertical="justify",
                                   wrap_text=True, text_rotation=90, indent=2, shrink_to_fit=True)
    ws["A7"].protection = Protection(locked=False, hidden=True)
    ws["A8"].number_format = '#,##0.00 "€";[Red]-#,##0.00 "€"'
    style = NamedStyle(name="Mine")
    style.font = Font(u="single", color=Color(theme=4, tint=-0.25))
    wb.add_named_style(style)
    ws["A9"].style = "Mine"
    ws.conditional_formatting.add(
        "B1:B5", CellIsRule(operator="greaterThan", formula=["1"], font=Font(b=True),
                            fill=PatternFill(bgColor="FFFFC7CE")))
    wb.save(path)


def soffice(profile, *args):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", *args],
                   check=True, capture_output=True, timeout=300)


# A flat ODS with formatted spans, texts with blanks at their edges, line breaks, markup
# characters and non-ASCII letters, cell styles with borders, fills, alignment and protection.
FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <style:style style:name="Framed" style:family="table-cell" style:parent-style-name="Default">
   <style:table-cell-properties fo:border="0.74pt solid #ff0000" fo:background-color="#ffff00"
     style:cell-protect="hidden-and-protected" fo:wrap-option="wrap" style:vertical-align="middle"/>
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-weight="bold" fo:font-style="italic" fo:color="#0000ff"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <number:number-style style:name="N1"><number:number number:decimal-places="3"
    number:min-integer-digits="1" number:grouping="true"/></number:number-style>
  <style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Framed"
    style:data-style-name="N1">
   <style:table-cell-properties fo:border-bottom="2.49pt double #00ff00" style:rotation-angle="45"/>
  </style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"
    style:text-underline-style="solid" style:text-underline-width="auto"
    style:text-underline-color="font-color" fo:color="#ff0000"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"
    style:text-line-through-style="solid" fo:font-size="14pt"
    style:text-position="super 58%"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="Sheet1">
  <table:table-row><table:table-cell office:value-type="string" table:style-name="ce1">
    <text:p>plain</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Rich <text:span
    text:style-name="T1">bold red</text:span> and <text:span text:style-name="T2">italic
    </text:span>end</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p><text:s/>leading and
    trailing<text:s text:c="2"/></text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>two</text:p>
    <text:p>lines</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>&amp; &lt;tag&gt;
    "quoted" 'single' _x000D_</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p>Grüße, 東京, Ωμέγα
    </text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell office:value-type="string"><text:p><text:span
    text:style-name="T1">all rich</text:span></text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body></office:document>
"""


def check_libreoffice_parts(folder):
    profile = os.path.join(folder, "profile")
    source = os.path.join(folder, "lo.fods")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(FODS)
    soffice(profile, "--convert-to", "xlsx", "--outdir", folder, source)
    xlsx = os.path.join(folder, "lo.xlsx")
    styles = extract(xlsx, "xl/styles.xml", folder)
    check_rewrite("styles", styles, styles + ".out")
    strings = extract(xlsx, "xl/sharedStrings.xml", folder)
    check_rewrite("sst", strings, strings + ".out")
    # What the fixture was meant to hold reached the table: runs, blanks at the edges, breaks.
    root = ET.parse(strings + ".out").getroot()
    items = root.findall("{%s}si" % MAIN)
    texts = ["".join(t.text or "" for t in si.iter("{%s}t" % MAIN)) for si in items]
    assert any(si.find("{%s}r" % MAIN) is not None for si in items), texts
    assert any(t.startswith(" ") and t.endswith(" ") for t in texts), texts
    assert any("\n" in t for t in texts), texts
    assert any("<tag>" in t and "&" in t and '"' in t for t in texts), texts
    assert any("東京" in t for t in texts), texts
    for si in items:  # a plain text's <t>, or rich text's runs with no empty <t/> before them
        kinds = [local(child.tag) for child in si]
        assert kinds[0] == ("r" if "r" in kinds else "t"), ET.tostring(si)
    # The rewritten package still opens: LibreOffice reads the strings back.
    out = os.path.join(folder, "lo.out.xlsx")
    run("package", xlsx, out)
    soffice(profile, "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
            os.path.join(folder, "csv"), out)
    with open(os.path.join(folder, "csv", "lo.out.csv"), encoding="utf-8") as handle:
        csv_text = handle.read()
    assert "bold red" in csv_text and "東京" in csv_text, csv_text


def check_openpyxl_styles(folder):
    xlsx = os.path.join(folder, "op.xlsx")
    openpyxl_workbook(xlsx)
    styles = extract(xlsx, "xl/styles.xml", folder)
    check_rewrite("styles", styles, styles + ".out")
    out = os.path.join(folder, "op.out.xlsx")
    run("package", xlsx, out)
    wb = openpyxl.load_workbook(out)
    ws = wb.active
    assert ws["A1"].font.b and ws["A1"].font.u == "double" and ws["A1"].font.vertAlign == \
        "superscript", ws["A1"].font
    assert ws["A2"].number_format == "0.000%" and ws["A2"].fill.fill_type == "darkGrid"
    assert ws["A3"].fill.type == "path" and ws["A4"].fill.degree == 45
    assert ws["A5"].border.left.style == "thin" and ws["A5"].border.diagonalUp
    assert ws["A6"].alignment.horizontal == "centerContinuous" and ws["A6"].alignment.indent == 2
    assert not ws["A7"].protection.locked and ws["A7"].protection.hidden
    assert ws["A9"].style == "Mine" and ws["A9"].font.u == "single"
    assert "Normal" in wb.named_styles


# Small parts for the edge cases the generated files do not reach.
EDGE_STYLES = """<styleSheet xmlns="%s" xmlns:x14ac="urn:x14ac">
<fonts count="3"><font><b/><sz val="11"/><color rgb="FFFFFFFF"/></font><font/></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf/></cellStyleXfs>
<cellXfs count="1"><xf xfId="0"><alignment horizontal="general"/></xf></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
<dxfs count="0"/>
<colors><indexedColors><rgbColor rgb="00000000"/><rgbColor rgb="00FF0000"/></indexedColors></colors>
<extLst><ext uri="{EB79DEF2-80B8-43e5-95BD-54CBDDCBCD8F}"
 xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">
 <x14:slicerStyles defaultSlicerStyle="SlicerStyleLight1"/></ext></extLst>
</styleSheet>""" % MAIN

EDGE_SST = """<sst xmlns="%s" count="5" uniqueCount="4"><si><t/></si><si/><si><t xml:space="preserve">
 lead</t></si><si><r><rPr><u/><b/></rPr><t>u</t></r><rPh sb="0" eb="1"><t>x</t></rPh>
<phoneticPr fontId="1" type="Hiragana"/></si></sst>""" % MAIN


def check_edge_parts(folder):
    styles = os.path.join(folder, "edge-styles.xml")
    with open(styles, "w", encoding="utf-8") as handle:
        handle.write(EDGE_STYLES)
    check_rewrite("styles", styles, styles + ".out")
    root = ET.parse(styles + ".out").getroot()
    assert root.find("{%s}fonts" % MAIN).get("count") == "3"  # stored, not counted
    assert len(root.find("{%s}fonts" % MAIN)) == 2  # the empty font keeps its place
    normal = root.find("{%s}cellStyles/{%s}cellStyle" % (MAIN, MAIN))
    assert normal.get("builtinId") == "0", normal.attrib
    palette = [c.get("rgb") for c in root.iter("{%s}rgbColor" % MAIN)]
    assert palette == ["000000", "FF0000"], palette
    ext = root.find("{%s}extLst/{%s}ext" % (MAIN, MAIN))
    assert ext[0].tag.endswith("}slicerStyles"), ET.tostring(ext)
    strings = os.path.join(folder, "edge-sst.xml")
    with open(strings, "w", encoding="utf-8") as handle:
        handle.write(EDGE_SST)
    check_rewrite("sst", strings, strings + ".out")
    items = ET.parse(strings + ".out").getroot().findall("{%s}si" % MAIN)
    # An empty item gets its <t/>; rich text starts with its runs, with no empty <t/> before them.
    kinds = [local(si[0].tag) for si in items]
    assert kinds == ["t", "t", "t", "r"], kinds


def check_appxml(folder):
    out = os.path.join(folder, "app.xml")
    names = ["Sheet1", "Data & more", "Ünïcode <3"]
    run("appxml", out, *names)
    root = ET.parse(out).getroot()
    assert root.tag == "{%s}Properties" % EP, root.tag
    assert [local(c.tag) for c in root] == ["HeadingPairs", "TitlesOfParts", "Application",
                                             "AppVersion"], [c.tag for c in root]
    pairs = root.find("{%s}HeadingPairs/{%s}vector" % (EP, VT))
    assert (pairs.get("baseType"), pairs.get("size")) == ("variant", "2"), pairs.attrib
    assert [v[0].tag for v in pairs] == ["{%s}lpstr" % VT, "{%s}i4" % VT]
    assert [v[0].text for v in pairs] == ["Worksheets", "3"]
    titles = root.find("{%s}TitlesOfParts/{%s}vector" % (EP, VT))
    assert (titles.get("baseType"), titles.get("size")) == ("lpstr", "3"), titles.attrib
    assert [t.text for t in titles] == names
    assert root.find("{%s}Application" % EP).text == "Microsoft Excel"
    assert root.find("{%s}AppVersion" % EP).text == "12.000"
    # No sheets: an empty title vector of size 0.
    run("appxml", out)
    titles = ET.parse(out).getroot().find("{%s}TitlesOfParts/{%s}vector" % (EP, VT))
    assert titles.get("size") == "0" and len(titles) == 0, ET.tostring(titles)
    run("appxml", expect=1)


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_edge_parts(folder)
        check_appxml(folder)
        check_openpyxl_styles(folder)
        check_libreoffice_parts(folder)
    print("ok")


if __name__ == "__main__":
    main()
