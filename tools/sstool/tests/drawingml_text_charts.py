"""Checks DrawingML text, 3-D and shape classes and the chart leaf classes through sstool fragment
against real producers: every xdr:sp of the drawing LibreOffice writes from a flat ODS with shapes
holding text (paragraphs, bold and italic spans, line breaks, a centred paragraph), text boxes and
a group; the fonts and 3-D elements of the theme openpyxl writes (with a real panose); and every
series, title, label set, scaling, shape and text property of the charts openpyxl writes and of
the same workbook re-saved by LibreOffice. Each element is read and written by the class its
parent uses and compared, as a tree, with what went in."""
import copy
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from openpyxl import Workbook
from openpyxl.chart import (AreaChart, AreaChart3D, BarChart, BarChart3D, DoughnutChart,
                            LineChart, LineChart3D, PieChart, PieChart3D, Reference,
                            SurfaceChart, SurfaceChart3D)
from openpyxl.chart.axis import Scaling
from openpyxl.chart.error_bar import ErrorBars
from openpyxl.chart.label import DataLabelList
from openpyxl.chart.marker import DataPoint, Marker
from openpyxl.chart.series import Series
from openpyxl.chart.trendline import Trendline

SSTOOL = sys.argv[1]
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
for prefix, uri in (("a", A), ("c", C), ("xdr", XDR),
                    ("r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships")):
    ET.register_namespace(prefix, uri)

# Attributes the classes leave out when they hold their default, by element and attribute.
DEFAULTS = {
    ("xfrm", "rot"): "0", ("xfrm", "flipH"): "0", ("xfrm", "flipV"): "0",
    ("rPr", "dirty"): "1", ("defRPr", "dirty"): "1", ("endParaRPr", "dirty"): "1",
    ("rPr", "smtClean"): "1", ("defRPr", "smtClean"): "1", ("endParaRPr", "smtClean"): "1",
    ("rPr", "err"): "0", ("rPr", "smtId"): "0", ("defRPr", "smtId"): "0",
    ("latin", "charset"): "1", ("ea", "charset"): "1", ("cs", "charset"): "1",
    ("latin", "pitchFamily"): "0", ("ea", "pitchFamily"): "0", ("cs", "pitchFamily"): "0",
    ("sp", "fLocksText"): "1", ("sp", "fPublished"): "0", ("cNvPr", "hidden"): "0",
    ("cNvSpPr", "txBox"): "0", ("bodyPr", "upright"): "0", ("camera", "zoom"): "100000",
    ("sp3d", "z"): "0", ("sp3d", "extrusionH"): "0", ("sp3d", "contourW"): "0",
    ("sp3d", "prstMaterial"): "warmMatte", ("bevelT", "w"): "76200", ("bevelT", "h"): "76200",
    ("bevelT", "prst"): "circle", ("bevelB", "w"): "76200", ("bevelB", "h"): "76200",
    ("bevelB", "prst"): "circle", ("normAutofit", "fontScale"): "100000",
    ("normAutofit", "lnSpcReduction"): "0", ("hlinkClick", "history"): "1",
    ("outerShdw", "algn"): "b", ("outerShdw", "rotWithShape"): "1",
    ("outerShdw", "sx"): "100000", ("outerShdw", "sy"): "100000", ("outerShdw", "kx"): "0",
    ("outerShdw", "ky"): "0", ("outerShdw", "blurRad"): "0", ("outerShdw", "dist"): "0",
    ("outerShdw", "dir"): "0", ("sp", "macro"): "", ("sp", "textlink"): "",
    ("cNvPr", "descr"): "", ("cNvPr", "title"): None,
}
for attribute in ("noGrp", "noSelect", "noRot", "noChangeAspect", "noMove", "noResize",
                  "noEditPoints", "noAdjustHandles", "noChangeArrowheads",
                  "noChangeShapeType", "noTextEdit"):
    DEFAULTS[("spLocks", attribute)] = "0"
# Chart value elements that hold their schema default, by parent and element: the classes write
# them with that val where the input had them absent, or leave them out.
DEFAULT_ELEMENTS = {
    ("scaling", "orientation"): "minMax", ("errBars", "errBarType"): "both",
    ("errBars", "errValType"): "fixedVal", ("trendline", "trendlineType"): "linear",
    ("trendline", "order"): "2", ("trendline", "period"): "2", ("ser", "shape"): "box",
    ("manualLayout", "layoutTarget"): "outer",
}
for mode in ("xMode", "yMode", "wMode", "hMode"):
    DEFAULT_ELEMENTS[("manualLayout", mode)] = "factor"
# Elements written only when they hold something.
DROPPED_WHEN_EMPTY = {"extLst", "layout", "spPr", "txPr", "tabLst", "rPr", "endParaRPr",
                      "lstStyle", "bodyPr", "style"}


# Elements whose children of different names keep a meaningful order: runs, breaks and fields of
# a paragraph.
ORDERED = {"p"}


def local(name):
    return name.rsplit("}", 1)[-1]


def value(text):
    lowered = text.lower()
    if lowered in ("true", "false"):
        return "1" if lowered == "true" else "0"
    try:
        return str(int(text))
    except ValueError:
        return lowered if len(text) in (6, 8) and all(c in "0123456789abcdefABCDEF" for c in text) \
            else text


def normal(element, parent=""):
    """A comparable form: names by namespace, values normalised, defaults and empty optional
    elements left out, whitespace between elements ignored."""
    name = local(element.tag)
    attributes = {}
    for key, raw in element.attrib.items():
        text = value(raw)
        if (name, local(key)) in DEFAULTS and DEFAULTS[(name, local(key))] in (text, None):
            continue
        attributes[key] = text
    children = []
    for child in element:
        item = normal(child, name)
        child_name = local(child.tag)
        if child_name in DROPPED_WHEN_EMPTY and not item[1] and not item[3] and not item[2]:
            continue
        default = DEFAULT_ELEMENTS.get((name, child_name))
        if default is not None and not item[3] and dict(item[1]).get("val", default) == default:
            continue
        children.append(item)
    if name not in ORDERED:
        # Producers do not all keep the schema's order (openpyxl writes a series' error bars
        # before its trendlines); siblings of one name keep theirs.
        children.sort(key=lambda child: child[0])
    text = (element.text or "") if name in ("t", "v", "f", "separator") else \
        (element.text or "").strip()
    return (element.tag, tuple(sorted(attributes.items())), text, tuple(children))


CHECKED = {}  # (unit, class, element as text): what was written


def round_trip(folder, unit, class_name, element, label):
    key = (unit, class_name, ET.tostring(element))
    if key in CHECKED:  # producers repeat their elements: each distinct one is checked once
        return copy.deepcopy(CHECKED[key])
    source = os.path.join(folder, "in.xml")
    target = os.path.join(folder, "out.xml")
    ET.ElementTree(element).write(source, xml_declaration=True, encoding="UTF-8")
    result = subprocess.run([SSTOOL, "fragment", unit + ":" + class_name, source, target],
                            capture_output=True, text=True)
    assert result.returncode == 0 and result.stderr == "", (label, result.stderr)
    written = ET.parse(target).getroot()
    expected = copy.deepcopy(element)
    assert normal(written) == normal(expected), (label, ET.tostring(element),
                                                 open(target, "rb").read())
    CHECKED[key] = written
    return copy.deepcopy(written)


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="gr1" style:family="graphic">
   <style:graphic-properties draw:fill="solid" draw:fill-color="#ccddff" draw:stroke="solid" svg:stroke-color="#000080"/>
  </style:style>
  <style:style style:name="P1" style:family="paragraph">
   <style:paragraph-properties fo:text-align="center"/>
  </style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#ff0000"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="S">
  <table:shapes>
   <draw:rect draw:style-name="gr1" svg:x="1cm" svg:y="1cm" svg:width="6cm" svg:height="3cm">
    <text:p text:style-name="P1">Centred <text:span text:style-name="T1">bold</text:span> line</text:p>
    <text:p>Second <text:span text:style-name="T2">italic</text:span><text:line-break/>after a break &amp; &lt;more&gt;</text:p>
    <text:p>Third paragraph</text:p>
   </draw:rect>
   <draw:frame svg:x="8cm" svg:y="1cm" svg:width="4cm" svg:height="2cm">
    <draw:text-box><text:p>A text box</text:p><text:p><text:span text:style-name="T1">with two</text:span> paragraphs</text:p></draw:text-box>
   </draw:frame>
   <draw:g>
    <draw:ellipse draw:style-name="gr1" svg:x="1cm" svg:y="5cm" svg:width="3cm" svg:height="2cm"><text:p>In a group</text:p></draw:ellipse>
    <draw:rect draw:style-name="gr1" svg:x="5cm" svg:y="5cm" svg:width="3cm" svg:height="2cm"><text:p text:style-name="P1"><text:span text:style-name="T2">Grouped</text:span></text:p></draw:rect>
   </draw:g>
  </table:shapes>
  <table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
"""


def soffice(folder, source, name):
    profile = "file://" + os.path.join(folder, "profile")
    outdir = os.path.join(folder, name)
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "xlsx", "--outdir", outdir, source], check=True, capture_output=True,
                   timeout=240)
    return os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + ".xlsx")


def check_libreoffice_shapes(folder):
    source = os.path.join(folder, "shapes.fods")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(FODS)
    package = zipfile.ZipFile(soffice(folder, source, "shapes"))
    drawings = [n for n in package.namelist() if n.startswith("xl/drawings/drawing")]
    assert drawings, package.namelist()
    shapes = 0
    texts = []
    for name in drawings:
        for shape in ET.fromstring(package.read(name)).iter("{%s}sp" % XDR):
            written = round_trip(folder, "xpgParseDrawingCommon", "CT_Shape", shape, name)
            texts.append("".join(t.text or "" for t in written.iter("{%s}t" % A)))
            shapes += 1
    assert shapes >= 4, shapes
    joined = " | ".join(texts)
    for wanted in ("Centred bold line", "italic", "& <more>", "A text box", "Grouped"):
        assert wanted in joined, (wanted, joined)


def check_theme(folder):
    path = os.path.join(folder, "theme.xlsx")
    Workbook().save(path)
    theme = ET.fromstring(zipfile.ZipFile(path).read("xl/theme/theme1.xml"))
    fonts = 0
    for font in theme.find(".//{%s}fontScheme" % A).iter():
        if local(font.tag) in ("latin", "ea", "cs"):
            font.set("panose", "020F0502020204030204")
            written = round_trip(folder, "xpgParseDrawingCommon", "CT_TextFont", font,
                                 local(font.tag))
            assert written.get("panose") == "020F0502020204030204", ET.tostring(written)
            fonts += 1
    assert fonts >= 6, fonts
    scenes = shapes = 0
    for scene in theme.iter("{%s}scene3d" % A):
        round_trip(folder, "xpgParseDrawingCommon", "CT_Scene3D", scene, "scene3d")
        scenes += 1
    for shape in theme.iter("{%s}sp3d" % A):
        round_trip(folder, "xpgParseDrawingCommon", "CT_Shape3D", shape, "sp3d")
        shapes += 1
    assert scenes >= 1 and shapes >= 1, (scenes, shapes)


def chart_workbook(path):
    book = Workbook()
    sheet = book.active
    rows = [("Name", "A", "B", "C")] + [(f"R{i}", i, i * 2 + 1, 10 - i) for i in range(1, 7)]
    for row in rows:
        sheet.append(row)
    data = Reference(sheet, min_col=2, min_row=1, max_col=4, max_row=7)
    categories = Reference(sheet, min_col=1, min_row=2, max_row=7)
    kinds = [BarChart, BarChart3D, LineChart, LineChart3D, PieChart, PieChart3D, DoughnutChart,
             AreaChart, AreaChart3D, SurfaceChart, SurfaceChart3D]
    for index, kind in enumerate(kinds):
        chart = kind()
        chart.title = kind.__name__
        chart.add_data(data, titles_from_data=True)
        chart.set_categories(categories)
        series = chart.series[0]
        if kind in (BarChart, LineChart, AreaChart):
            series.trendline = Trendline(trendlineType="poly", order=3, dispRSqr=True)
            series.errBars = ErrorBars(errDir="y", errValType="percentage", val=5)
        if kind in (BarChart, LineChart, PieChart, AreaChart):
            series.dLbls = DataLabelList(showVal=True, showLegendKey=False)
        if kind in (LineChart, LineChart3D):
            series.marker = Marker(symbol="triangle", size=7)
            series.smooth = True
        if kind in (PieChart, DoughnutChart, PieChart3D):
            point = DataPoint(idx=1, explosion=20)
            series.dPt.append(point)
        if kind is BarChart3D:
            series.shape = "cylinder"
        sheet.add_chart(chart, "F%d" % (1 + index * 16))
    book.save(path)


GROUPS = {"areaChart": "CT_AreaSer", "area3DChart": "CT_AreaSer", "lineChart": "CT_LineSer",
          "line3DChart": "CT_LineSer", "stockChart": "CT_LineSer", "pieChart": "CT_PieSer",
          "pie3DChart": "CT_PieSer", "doughnutChart": "CT_PieSer", "ofPieChart": "CT_PieSer",
          "barChart": "CT_BarSer", "bar3DChart": "CT_BarSer", "surfaceChart": "CT_SurfaceSer",
          "surface3DChart": "CT_SurfaceSer"}
LEAVES = {"title": ("xpgParseChart", "CT_Title"), "dLbls": ("xpgParseChart", "CT_DLbls"),
          "scaling": ("xpgParseChart", "CT_Scaling"),
          "spPr": ("xpgParseDrawingCommon", "CT_ShapeProperties"),
          "txPr": ("xpgParseDrawingCommon", "CT_TextBody")}


def check_charts(folder, path, producer):
    package = zipfile.ZipFile(path)
    charts = [n for n in package.namelist() if n.startswith("xl/charts/chart")]
    assert len(charts) >= 11, (producer, charts)
    seen = {}
    for name in charts:
        root = ET.fromstring(package.read(name))
        for group in root.iter():
            cls = GROUPS.get(local(group.tag))
            if cls is None or not group.tag.startswith("{%s}" % C):
                continue
            for series in group.findall("{%s}ser" % C):
                written = round_trip(folder, "xpgParseChart", cls, series,
                                     f"{producer} {name} {cls}")
                Series.from_tree(written)  # openpyxl takes what we write
                seen[cls] = seen.get(cls, 0) + 1
                for cache in ("numCache", "strCache"):
                    if series.find(".//{%s}%s" % (C, cache)) is not None:
                        seen[cache] = seen.get(cache, 0) + 1
        for element in root.iter():
            if not element.tag.startswith("{%s}" % C) or local(element.tag) not in LEAVES:
                continue
            unit, cls = LEAVES[local(element.tag)]
            written = round_trip(folder, unit, cls, element,
                                 f"{producer} {name} {local(element.tag)}")
            if cls == "CT_Scaling":
                Scaling.from_tree(written)
            seen[cls] = seen.get(cls, 0) + 1
    wanted = ["CT_AreaSer", "CT_LineSer", "CT_PieSer", "CT_BarSer", "CT_Title", "CT_DLbls",
              "CT_Scaling", "CT_ShapeProperties"]
    if producer == "openpyxl":
        wanted.append("CT_SurfaceSer")  # LibreOffice saves surface charts as another kind
    else:
        wanted += ["CT_TextBody", "numCache", "strCache"]
    for name in wanted:
        assert seen.get(name), (producer, name, seen)
    return seen


def check_values_openpyxl_reads(folder):
    """Value elements that hold their default, or were absent, are written with val: openpyxl
    refuses an orientation, error bar type or trendline type without one."""
    cases = [
        ("CT_Scaling", "<c:scaling xmlns:c='%s'/>" % C, Scaling, "orientation", "minMax"),
        ("CT_Scaling", "<c:scaling xmlns:c='%s'><c:orientation/></c:scaling>" % C, Scaling,
         "orientation", "minMax"),
        ("CT_LineSer", "<c:ser xmlns:c='%s'><c:idx val='0'/><c:order val='0'/><c:errBars>"
         "<c:errDir val='y'/></c:errBars><c:trendline/></c:ser>" % C, Series, None, None),
    ]
    for cls, text, reader, attribute, expected in cases:
        element = ET.fromstring(text)
        source = os.path.join(folder, "value.xml")
        target = os.path.join(folder, "value.out.xml")
        ET.ElementTree(element).write(source, xml_declaration=True, encoding="UTF-8")
        subprocess.run([SSTOOL, "fragment", "xpgParseChart:" + cls, source, target], check=True)
        read = reader.from_tree(ET.parse(target).getroot())
        if attribute:
            assert getattr(read, attribute) == expected, (text, getattr(read, attribute))
        else:
            assert read.errBars.errBarType == "both" and read.errBars.errValType == "fixedVal"
            assert read.trendline.trendlineType == "linear"


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_libreoffice_shapes(folder)
        check_theme(folder)
        check_values_openpyxl_reads(folder)
        made = os.path.join(folder, "charts.xlsx")
        chart_workbook(made)
        check_charts(folder, made, "openpyxl")
        check_charts(folder, soffice(folder, made, "resaved"), "LibreOffice")
    print("ok")


if __name__ == "__main__":
    main()
