"""Checks whole chart parts through `sstool part chart` and the plot area, axis and chart-space
classes through `sstool fragment`: bar, line, pie, area, scatter, radar, bubble, doughnut and
stock charts made by openpyxl (titles, legends, axis options, a deleted axis, a data table), and
the same workbook re-saved by LibreOffice. Every part is rewritten without a report, compares
equal as a tree with what went in, and, put back into its package, gives openpyxl the same charts.
Then the write rules a reader depends on, one table of small fixtures."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from openpyxl import Workbook, load_workbook
from openpyxl.chart import (AreaChart, BarChart, BubbleChart, DoughnutChart, LineChart, PieChart,
                            RadarChart, Reference, ScatterChart, Series, StockChart)
from openpyxl.chart.axis import ChartLines
from openpyxl.chart.legend import Legend
from openpyxl.chart.plotarea import DataTable

import drawingml_text_charts as shared

SSTOOL = sys.argv[1]
C = shared.C
A = shared.A
CHART_NS = {"c": C, "a": A}

# Value elements the classes leave out (or add) when they hold their schema default.
shared.DEFAULT_ELEMENTS.update({
    ("catAx", "lblOffset"): "100", ("dateAx", "lblOffset"): "100",
    ("legend", "legendPos"): "r", ("scatterChart", "scatterStyle"): "marker",
    ("radarChart", "radarStyle"): "standard", ("doughnutChart", "holeSize"): "10",
    ("barChart", "overlap"): "0", ("barChart", "gapWidth"): "150",
    ("bubbleChart", "bubbleScale"): "100", ("pieChart", "firstSliceAng"): "0",
    ("doughnutChart", "firstSliceAng"): "0", ("valAx", "tickLblPos"): "nextTo",
    ("catAx", "tickLblPos"): "nextTo", ("dateAx", "tickLblPos"): "nextTo",
    ("serAx", "tickLblPos"): "nextTo", ("chart", "dispBlanksAs"): "zero",
    ("valAx", "majorTickMark"): "cross", ("catAx", "majorTickMark"): "cross",
    ("valAx", "minorTickMark"): "cross", ("catAx", "minorTickMark"): "cross",
    ("upDownBars", "gapWidth"): "150", ("view3D", "rotX"): "0", ("view3D", "rotY"): "0",
    ("view3D", "hPercent"): "100", ("view3D", "depthPercent"): "100",
    ("view3D", "perspective"): "30", ("lineChart", "grouping"): "standard",
    ("areaChart", "grouping"): "standard", ("bar3DChart", "gapWidth"): "150",
    ("area3DChart", "gapDepth"): "150", ("bar3DChart", "gapDepth"): "150",
    ("line3DChart", "gapDepth"): "150", ("bar3DChart", "shape"): "box",
})
shared.DROPPED_WHEN_EMPTY.update({"tickLblPos"})


def run(*args):
    return subprocess.run([SSTOOL, *args], capture_output=True, text=True)


def workbook(path):
    book = Workbook()
    sheet = book.active
    sheet.append(("Name", "A", "B", "C", "D"))
    for i in range(1, 7):
        sheet.append((f"R{i}", i, i * 2 + 1, 10 - i, i % 3 + 1))
    data = Reference(sheet, min_col=2, min_row=1, max_col=3, max_row=7)
    categories = Reference(sheet, min_col=1, min_row=2, max_row=7)
    made = []

    def place(chart, title):
        chart.title = title
        sheet.add_chart(chart, "H%d" % (1 + len(made) * 16))
        made.append(chart)

    bar = BarChart()  # clustered: grouping and bar direction hold their defaults
    bar.add_data(data, titles_from_data=True)
    bar.set_categories(categories)
    bar.legend = Legend(legendPos="b")
    bar.y_axis.title = "Amount"
    bar.y_axis.majorGridlines = None
    bar.y_axis.scaling.min = 0
    bar.y_axis.scaling.max = 20
    bar.y_axis.number_format = "0.0"
    bar.x_axis.delete = True
    bar.plot_area.dTable = DataTable(showHorzBorder=True, showKeys=True)
    place(bar, "Bar")
    line = LineChart()
    line.add_data(data, titles_from_data=True)
    line.set_categories(categories)
    line.legend = None
    place(line, "Line")
    pie = PieChart()
    pie.add_data(Reference(sheet, min_col=2, min_row=1, max_row=7), titles_from_data=True)
    pie.set_categories(categories)
    place(pie, "Pie")
    area = AreaChart()
    area.grouping = "stacked"
    area.add_data(data, titles_from_data=True)
    area.set_categories(categories)
    place(area, "Area")
    scatter = ScatterChart()
    scatter.style = 13
    scatter.scatterStyle = "lineMarker"
    for column in (3, 4):
        scatter.series.append(Series(Reference(sheet, min_col=column, min_row=1, max_row=7),
                                     Reference(sheet, min_col=2, min_row=2, max_row=7),
                                     title_from_data=True))
    scatter.x_axis.title = "x"
    place(scatter, "Scatter")
    radar = RadarChart()
    radar.type = "filled"
    radar.add_data(data, titles_from_data=True)
    radar.set_categories(categories)
    place(radar, "Radar")
    bubble = BubbleChart()
    bubble.series.append(Series(values=Reference(sheet, min_col=3, min_row=2, max_row=7),
                                xvalues=Reference(sheet, min_col=2, min_row=2, max_row=7),
                                zvalues=Reference(sheet, min_col=5, min_row=2, max_row=7),
                                title="Bubbles"))
    place(bubble, "Bubble")
    doughnut = DoughnutChart(holeSize=60)
    doughnut.add_data(Reference(sheet, min_col=2, min_row=1, max_row=7), titles_from_data=True)
    place(doughnut, "Doughnut")
    stock = StockChart()
    stock.add_data(Reference(sheet, min_col=2, min_row=1, max_col=5, max_row=7),
                   titles_from_data=True)
    stock.set_categories(categories)
    stock.hiLowLines = ChartLines()
    place(stock, "Stock")
    book.save(path)
    return len(made)


def summary(path):
    """What openpyxl reads of every chart: kind, title text, series references, deleted axes."""
    book = load_workbook(path)
    found = []
    for sheet in book.worksheets:
        for chart in sheet._charts:
            title = None
            if chart.title is not None and chart.title.tx is not None and chart.title.tx.rich:
                title = "".join(run.t for p in chart.title.tx.rich.p for run in (p.r or []))
            refs = []
            for series in chart.series:
                for source in (series.val, series.yVal, series.xVal, series.cat):
                    if source is not None and source.numRef is not None:
                        refs.append(source.numRef.f)
            deleted = [bool(getattr(chart, axis).delete) for axis in ("x_axis", "y_axis")
                       if hasattr(chart, axis)]
            found.append((type(chart).__name__, title, tuple(refs), tuple(deleted)))
    return sorted(found, key=repr)


def rewrite_charts(folder, path, producer):
    """Every chart part through `sstool part chart`: no report, the same tree; the package with
    the rewritten parts gives openpyxl the same charts."""
    package = zipfile.ZipFile(path)
    charts = [n for n in package.namelist() if n.startswith("xl/charts/chart")]
    assert charts, (producer, package.namelist())
    rewritten = {}
    for name in charts:
        source = os.path.join(folder, "chart.xml")
        target = os.path.join(folder, "chart.out.xml")
        with open(source, "wb") as handle:
            handle.write(package.read(name))
        result = run("part", "chart", source, target)
        assert result.returncode == 0 and result.stderr == "", (producer, name, result.stderr)
        written = ET.parse(target).getroot()
        expected = ET.fromstring(package.read(name))
        assert shared.normal(written) == shared.normal(expected), (
            producer, name, package.read(name), open(target, "rb").read())
        with open(target, "rb") as handle:
            rewritten[name] = handle.read()
    copy_path = os.path.join(folder, producer + ".rewritten.xlsx")
    with zipfile.ZipFile(copy_path, "w", zipfile.ZIP_DEFLATED) as out:
        for item in package.infolist():
            out.writestr(item, rewritten.get(item.filename, package.read(item.filename)))
    before, after = summary(path), summary(copy_path)
    assert before == after, (producer, before, after)
    return len(charts), after


def fragment(folder, cls, text):
    source = os.path.join(folder, "fragment.xml")
    target = os.path.join(folder, "fragment.out.xml")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(text)
    result = run("fragment", "xpgParseChart:" + cls, source, target)
    assert result.returncode == 0, (cls, text, result.stderr)
    return ET.parse(target).getroot(), result.stderr


def q(path):
    return "/".join("c:" + step if step and step[0].isalpha() else step
                    for step in path.split("/"))


def wrap(tag, body):
    return f"<c:{tag} xmlns:c='{C}' xmlns:a='{A}' " \
           f"xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>" \
           f"{body}</c:{tag}>"


AX = "<c:axId val='1'/><c:scaling/><c:axPos val='b'/><c:crossAx val='2'/>"
# (class, element, body, [(path, attribute, expected)], report expected in stderr or "")
# expected None: the element must be absent; "" with attribute None: present.
RULES = [
    # values holding their default, or absent, are written with val
    ("CT_BarChart", "barChart", "<c:barDir/><c:grouping/>",
     [("barDir", "val", "col"), ("grouping", "val", "clustered")], ""),
    ("CT_BarChart", "barChart", "",
     [("barDir", "val", "col"), ("grouping", "val", "clustered")], ""),
    ("CT_LineChart", "lineChart", "<c:axId val='1'/>", [("grouping", "val", "standard")], ""),
    # required by the schema, so written with their default too
    ("CT_ScatterChart", "scatterChart", "<c:axId val='1'/>", [("scatterStyle", "val", "marker")],
     ""),
    ("CT_RadarChart", "radarChart", "<c:radarStyle/><c:axId val='1'/>", [("radarStyle", "val", "standard")], ""),
    ("CT_OfPieChart", "ofPieChart", "<c:varyColors/>", [("ofPieType", "val", "pie")], ""),
    # a legend without a position stays without (readers place it right)
    ("CT_Legend", "legend", "<c:overlay val='0'/>", [("legendPos", None, None)], ""),
    ("CT_Legend", "legend", "<c:legendPos val='R'/><c:overlay val='0'/>",
     [("legendPos", "val", "r")], ""),
    ("CT_Legend", "legend", "<c:legendPos val='b'/>", [("legendPos", "val", "b")], ""),
    ("CT_ValAx", "valAx", AX, [("tickLblPos", "val", "nextTo"), ("axId", "val", "1"),
                               ("crossAx", "val", "2"), ("axPos", "val", "b")], ""),
    ("CT_DateAx", "dateAx", AX, [("lblOffset", "val", "100")], ""),
    # a setting read at its default is written back
    ("CT_CatAx", "catAx", AX + "<c:lblOffset val='100'/>", [("lblOffset", "val", "100")], ""),
    ("CT_CatAx", "catAx", AX + "<c:lblOffset val='50%'/>", [("lblOffset", "val", "50")], ""),
    ("CT_ValAx", "valAx", AX + "<c:dispUnits><c:builtInUnit/></c:dispUnits>",
     [("dispUnits/builtInUnit", "val", "thousands")], ""),
    ("CT_ValAx", "valAx", AX + "<c:dispUnits><c:custUnit val='1000'/></c:dispUnits>",
     [("dispUnits/custUnit", "val", "1000"), ("dispUnits/builtInUnit", None, None)], ""),
    # percentages read by their number and written plain
    ("CT_DoughnutChart", "doughnutChart", "<c:holeSize val='50%'/>",
     [("holeSize", "val", "50")], ""),
    ("CT_BarChart", "barChart", "<c:gapWidth val='80%'/><c:overlap val='-25%'/>",
     [("gapWidth", "val", "80"), ("overlap", "val", "-25")], ""),
    ("CT_View3D", "view3D", "<c:hPercent val='120%'/><c:depthPercent val='200'/>",
     [("hPercent", "val", "120"), ("depthPercent", "val", "200")], ""),
    # a bare delete is true and stays; a deleted axis comes back deleted
    ("CT_ValAx", "valAx", AX + "<c:delete/>", [("delete", "", None)], ""),
    ("CT_CatAx", "catAx", AX + "<c:delete val='1'/>", [("delete", "val", "1")], ""),
    ("CT_LegendEntry", "legendEntry", "<c:idx val='2'/><c:delete/>",
     [("idx", "val", "2"), ("delete", "", None)], ""),
    # elements whose presence switches something on are kept, empty
    ("CT_LineChart", "lineChart", "<c:upDownBars/>", [("upDownBars", "", None)], ""),
    ("CT_PlotArea", "plotArea", "<c:dTable/>", [("dTable", "", None), ("layout", "", None)],
     ""),
    ("CT_ValAx", "valAx", AX + "<c:title/><c:majorGridlines/>",
     [("title", "", None), ("majorGridlines", "", None), ("minorGridlines", None, None)], ""),
    # an unknown literal is reported, the member keeps its value and reading goes on
    ("CT_ScatterChart", "scatterChart",
     "<c:scatterStyle val='wobbly'/><c:varyColors val='1'/><c:axId val='5'/>",
     [("scatterStyle", "val", "marker"), ("varyColors", "val", "1"), ("axId", "val", "5")],
     'Can not find enum'),
    ("CT_Legend", "legend", "<c:legendPos val='middle'/><c:overlay val='1'/>",
     [("legendPos", "val", "r"), ("overlay", "val", "1")], 'Can not find enum'),
    ("CT_Bar3DChart", "bar3DChart", "<c:shape val='star'/><c:gapDepth val='20'/>",
     [("shape", None, None), ("gapDepth", "val", "20")], 'Can not find enum'),
    ("CT_Bar3DChart", "bar3DChart", "<c:shape val='cylinder'/>",
     [("shape", "val", "cylinder")], ""),
    ("CT_Bar3DChart", "bar3DChart", "<c:shape val='box'/>", [("shape", None, None)], ""),
    # colliding byte sums keep their members apart
    ("CT_Chart", "chart", "<c:title><c:overlay val='1'/></c:title>"
     "<c:floor><c:thickness val='3'/></c:floor>",
     [("title/overlay", "val", "1"), ("floor/thickness", "val", "3")], ""),
    ("CT_Chart", "chart", "<c:view3D/><c:legend/><c:plotVisOnly val='1'/>",
     [("view3D", "", None), ("legend", "", None)], ""),
    # print settings: margins never read are NaN; defaults not written
    ("CT_PrintSettings", "printSettings",
     "<c:pageMargins l='0.7'/><c:pageSetup orientation='landscape' paperSize='1'/>",
     [("pageMargins", "l", "0.7"), ("pageMargins", "r", "NaN"), ("pageMargins", "footer", "NaN"),
      ("pageSetup", "orientation", "landscape"), ("pageSetup", "paperSize", None)], ""),
    ("CT_ChartSpace", "chartSpace",
     "<c:protection/><c:pivotSource><c:fmtId val='0'/></c:pivotSource>",
     [("protection", None, None), ("pivotSource/name", "", None),
      ("pivotSource/fmtId", "val", "0")], ""),
]


def check_rules(folder):
    for cls, tag, body, checks, report in RULES:
        written, stderr = fragment(folder, cls, wrap(tag, body))
        label = (cls, body, ET.tostring(written))
        if report:
            assert report in stderr, (label, stderr)
        else:
            assert stderr == "", (label, stderr)
        for path, attribute, expected in checks:
            found = written.find(q(path), CHART_NS)
            if attribute is None:
                assert found is None, label
            elif attribute == "":
                assert found is not None and "val" not in found.attrib, label
            elif expected is None:
                assert found is None or attribute not in found.attrib, label
            else:
                assert found is not None and found.get(attribute) == expected, (label, path)


def check_plot_area_order(folder):
    """Chart types and axes come back in the order read (bars around a line, a value axis before
    the category axis), not grouped by kind; the layout comes first even when absent."""
    body = ("<c:barChart><c:barDir val='bar'/><c:axId val='1'/></c:barChart>"
            "<c:lineChart><c:axId val='3'/></c:lineChart>"
            "<c:barChart><c:barDir val='col'/><c:axId val='5'/></c:barChart>"
            f"<c:valAx>{AX}</c:valAx><c:catAx><c:axId val='9'/></c:catAx>"
            "<c:valAx><c:axId val='7'/></c:valAx>")
    written, stderr = fragment(folder, "CT_PlotArea", wrap("plotArea", body))
    assert stderr == "", stderr
    names = [shared.local(child.tag) for child in written]
    assert names == ["layout", "barChart", "lineChart", "barChart", "valAx", "catAx", "valAx"], \
        names
    bars = written.findall("c:barChart/c:barDir", CHART_NS)
    assert [b.get("val") for b in bars] == ["bar", "col"]
    assert [a.get("val") for a in written.findall("c:valAx/c:axId", CHART_NS)] == ["1", "7"]


def check_alternate_content(folder):
    text = (f"<c:chartSpace xmlns:c='{C}' xmlns:mc='http://schemas.openxmlformats.org/"
            "markup-compatibility/2006' xmlns:c14='http://schemas.microsoft.com/office/drawing/"
            "2007/8/2/chart'><mc:AlternateContent><mc:Choice Requires='c14'><c14:style val='102'/>"
            "</mc:Choice><mc:Fallback><c:style val='2'/></mc:Fallback></mc:AlternateContent>"
            "<c:chart><c:plotArea/><c:extLst><c:ext uri='{X}'><c:keep/></c:ext></c:extLst>"
            "</c:chart><c:extLst><c:ext uri='{Y}'/></c:extLst></c:chartSpace>")
    # the chart space alone is written: no chart reference beside it
    source = os.path.join(folder, "ac.xml")
    target = os.path.join(folder, "ac.out.xml")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(text)
    result = run("part", "chart", source, target)
    assert result.returncode == 0 and result.stderr == "", result.stderr
    root = ET.parse(target).getroot()
    assert root.find("c:style", CHART_NS).get("val") == "2"
    assert root.find("c:chart/c:extLst/c:ext/c:keep", CHART_NS) is not None
    assert root.find("c:extLst/c:ext", CHART_NS).get("uri") == "{Y}"
    assert b"AlternateContent" not in open(target, "rb").read()
    assert b"<c:chart " not in open(target, "rb").read() and root.tag == "{%s}chartSpace" % C


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_rules(folder)
        check_plot_area_order(folder)
        check_alternate_content(folder)
        made = os.path.join(folder, "charts.xlsx")
        count = workbook(made)
        parts, charts = rewrite_charts(folder, made, "openpyxl")
        assert parts == count and len(charts) == count, (parts, charts)
        kinds = {chart[0] for chart in charts}
        assert {"BarChart", "LineChart", "PieChart", "AreaChart", "ScatterChart"} <= kinds, kinds
        bar = [chart for chart in charts if chart[0] == "BarChart"][0]
        assert bar[1] == "Bar" and bar[3][0] is True, bar  # title kept, x axis still deleted
        resaved = shared.soffice(folder, made, "resaved")
        parts, _ = rewrite_charts(folder, resaved, "LibreOffice")
        assert parts >= 5, parts
    print("ok")


if __name__ == "__main__":
    main()
