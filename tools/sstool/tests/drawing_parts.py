"""Checks sheet drawing parts through `sstool part drawing` and `sstool package`: pictures and
charts placed by openpyxl on two sheets, and the shapes, connector and group (holding a picture
and a shape) LibreOffice writes from a flat ODS. Every drawing part is rewritten without a report
and compares equal as a tree with what went in, anchors and group members in the order read;
packages rewritten keep what openpyxl reads of their charts and pictures, and every relationship
id of a drawing names a relationship of its part with an existing target. Then small fixtures:
mixed anchor kinds, graphic data other than a chart, an unknown literal."""
import base64
import io
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from openpyxl import Workbook, load_workbook
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.drawing.image import Image
from PIL import Image as PILImage

import drawingml_text_charts as shared

SSTOOL = sys.argv[1]
XDR = shared.XDR
A = shared.A
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
NS = {"xdr": XDR, "a": A}
# Anchors of a drawing and members of a group are drawn in document order: it must hold.
shared.ORDERED.update({"wsDr", "grpSp"})
shared.DEFAULTS.update({("cNvPicPr", "preferRelativeResize"): "1",
                        ("clientData", "fLocksWithSheet"): "1",
                        ("clientData", "fPrintsWithSheet"): "1",
                        ("twoCellAnchor", "editAs"): "twoCell",
                        ("pic", "fPublished"): "0", ("graphicFrame", "fPublished"): "0",
                        ("cxnSp", "fPublished"): "0"})


def run(*args):
    return subprocess.run([SSTOOL, *args], capture_output=True, text=True)


def png(color, size):
    data = io.BytesIO()
    PILImage.new("RGB", size, color).save(data, "PNG")
    return data.getvalue()


def openpyxl_workbook(folder):
    book = Workbook()
    first = book.active
    for i in range(1, 6):
        first.append((i, i * i))
    chart = BarChart()
    chart.add_data(Reference(first, min_col=2, min_row=1, max_row=5))
    first.add_chart(chart, "D2")
    first.add_image(Image(io.BytesIO(png("red", (40, 30)))), "D20")
    second = book.create_sheet("Second")
    second.add_image(Image(io.BytesIO(png("blue", (20, 50)))), "B3")
    line = LineChart()
    line.add_data(Reference(first, min_col=1, min_row=1, max_row=5))
    second.add_chart(line, "F3")
    path = os.path.join(folder, "pictures.xlsx")
    book.save(path)
    return path


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="S">
  <table:shapes>
   <draw:frame svg:x="1cm" svg:y="1cm" svg:width="3cm" svg:height="2cm">
    <draw:image><office:binary-data>PICTURE</office:binary-data></draw:image>
   </draw:frame>
   <draw:rect svg:x="2cm" svg:y="1.5cm" svg:width="4cm" svg:height="1cm"><text:p>Label over the picture</text:p></draw:rect>
   <draw:connector svg:x1="1cm" svg:y1="5cm" svg:x2="6cm" svg:y2="7cm"/>
   <draw:g>
    <draw:rect svg:x="1cm" svg:y="9cm" svg:width="3cm" svg:height="2cm"><text:p>First in group</text:p></draw:rect>
    <draw:frame svg:x="5cm" svg:y="9cm" svg:width="2cm" svg:height="2cm">
     <draw:image><office:binary-data>PICTURE</office:binary-data></draw:image>
    </draw:frame>
    <draw:ellipse svg:x="8cm" svg:y="9cm" svg:width="2cm" svg:height="2cm"/>
   </draw:g>
  </table:shapes>
  <table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
"""


def libreoffice_workbook(folder):
    source = os.path.join(folder, "shapes.fods")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(FODS.replace("PICTURE", base64.b64encode(png("green", (16, 16))).decode()))
    return shared.soffice(folder, source, "shapes")


def names(element):
    return [shared.local(child.tag) for child in element]


def rewrite_drawings(folder, path, producer):
    package = zipfile.ZipFile(path)
    drawings = [n for n in package.namelist()
                if n.startswith("xl/drawings/drawing") and n.endswith(".xml")]
    assert drawings, (producer, package.namelist())
    orders = []
    for name in drawings:
        source = os.path.join(folder, "drawing.xml")
        target = os.path.join(folder, "drawing.out.xml")
        with open(source, "wb") as handle:
            handle.write(package.read(name))
        result = run("part", "drawing", source, target)
        assert result.returncode == 0 and result.stderr == "", (producer, name, result.stderr)
        written = ET.parse(target).getroot()
        expected = ET.fromstring(package.read(name))
        assert shared.normal(written) == shared.normal(expected), (
            producer, name, package.read(name), open(target, "rb").read())
        kinds = [names(anchor)[-2] for anchor in written]
        orders.append(kinds)
        for group in written.iter("{%s}grpSp" % XDR):
            orders.append(names(group)[2:])
    return orders


def check_relationships(path):
    """Every r:id, r:embed and r:link of a drawing or chart names a relationship of its part,
    and every internal target exists."""
    package = zipfile.ZipFile(path)
    present = set(package.namelist())
    checked = 0
    for name in present:
        if not (name.startswith("xl/drawings/drawing") or name.startswith("xl/charts/chart")) \
                or not name.endswith(".xml"):
            continue
        folder, base = name.rsplit("/", 1)
        rels_name = f"{folder}/_rels/{base}.rels"
        ids = {}
        if rels_name in present:
            for rel in ET.fromstring(package.read(rels_name)):
                ids[rel.get("Id")] = rel
        for element in ET.fromstring(package.read(name)).iter():
            for key in ("id", "embed", "link"):
                rid = element.get("{%s}%s" % (R, key))
                if rid is None:
                    continue
                assert rid in ids, (name, rid, sorted(ids))
                rel = ids[rid]
                if rel.get("TargetMode") != "External":
                    where = rel.get("Target")
                    target = where.lstrip("/") if where.startswith("/") else \
                        os.path.normpath(os.path.join(folder, where))
                    assert target in present, (name, rid, target)
                checked += 1
    return checked


def pictures(path):
    book = load_workbook(path)
    found = []
    for sheet in book.worksheets:
        for image in sheet._images:
            marker = image.anchor._from
            found.append((sheet.title, marker.col, marker.row, image._data()))
        for chart in sheet._charts:
            found.append((sheet.title, type(chart).__name__, len(chart.series)))
    return sorted(found, key=repr)


def media(path):
    package = zipfile.ZipFile(path)
    return sorted(set(package.read(n) for n in package.namelist() if n.startswith("xl/media/")))


def check_package(folder, path, label):
    """Drawings keep their names; charts are new parts, pictures one media part each with the
    bytes they had; no part name twice."""
    out = os.path.join(folder, label + ".package.xlsx")
    result = run("package", path, out)
    assert result.returncode == 0 and result.stderr == "", (label, result.stderr)
    assert pictures(out) == pictures(path), label
    assert check_relationships(out) >= check_relationships(path) > 0, label
    names = zipfile.ZipFile(out).namelist()
    assert len(names) == len(set(names)), (label, sorted(names))
    assert media(out) == media(path), label
    drawings = sorted(n for n in zipfile.ZipFile(path).namelist()
                      if n.startswith("xl/drawings/drawing") and n.endswith(".xml"))
    assert drawings and all(n in names for n in drawings), (label, drawings, names)
    return out


def fragment(folder, body):
    text = (f"<xdr:wsDr xmlns:xdr='{XDR}' xmlns:a='{A}' xmlns:r='{R}'>{body}</xdr:wsDr>")
    source = os.path.join(folder, "fixture.xml")
    target = os.path.join(folder, "fixture.out.xml")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(text)
    result = run("part", "drawing", source, target)
    assert result.returncode == 0, result.stderr
    return ET.parse(target).getroot(), result.stderr


FROM = ("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from>")
TO = FROM.replace("from", "to")
SHAPE = ("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='{0}' name='s{0}'/><xdr:cNvSpPr/></xdr:nvSpPr>"
         "<xdr:spPr/></xdr:sp>")
DIAGRAM = ("<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id='9' name='d'/>"
           "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic>"
           "<a:graphicData uri='http://schemas.openxmlformats.org/drawingml/2006/diagram'>"
           "<dgm:relIds xmlns:dgm='http://schemas.openxmlformats.org/drawingml/2006/diagram' "
           "r:dm='rId1' r:lo='rId2' r:qs='rId3' r:cs='rId4'/></a:graphicData></a:graphic>"
           "</xdr:graphicFrame>")


def check_fixtures(folder):
    # anchors of mixed kinds in the order read
    body = (f"<xdr:absoluteAnchor><xdr:pos x='1' y='2'/><xdr:ext cx='3' cy='4'/>"
            f"{SHAPE.format(1)}<xdr:clientData/></xdr:absoluteAnchor>"
            f"<xdr:oneCellAnchor>{FROM}<xdr:ext cx='5' cy='6'/>{SHAPE.format(2)}"
            f"<xdr:clientData/></xdr:oneCellAnchor>"
            f"<xdr:twoCellAnchor editAs='oneCell'>{FROM}{TO}{SHAPE.format(3)}"
            f"<xdr:clientData fLocksWithSheet='0'/></xdr:twoCellAnchor>"
            f"<xdr:oneCellAnchor>{FROM}<xdr:ext cx='7' cy='8'/>{SHAPE.format(4)}"
            f"<xdr:clientData/></xdr:oneCellAnchor>")
    written, stderr = fragment(folder, body)
    assert stderr == "", stderr
    assert names(written) == ["absoluteAnchor", "oneCellAnchor", "twoCellAnchor",
                              "oneCellAnchor"], names(written)
    ids = [e.get("id") for e in written.iter("{%s}cNvPr" % XDR)]
    assert ids == ["1", "2", "3", "4"], ids
    two = written.find("xdr:twoCellAnchor", NS)
    assert two.get("editAs") == "oneCell"
    assert two.find("xdr:clientData", NS).get("fLocksWithSheet") == "0"
    assert names(two.find("xdr:to", NS)) == ["col", "colOff", "row", "rowOff"]
    # a group's members in the order read: shape, picture, shape
    group = ("<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id='5' name='g'/><xdr:cNvGrpSpPr/>"
             "</xdr:nvGrpSpPr><xdr:grpSpPr/>" + SHAPE.format(6) +
             "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id='7' name='p'/><xdr:cNvPicPr/></xdr:nvPicPr>"
             "<xdr:blipFill><a:blip r:embed='rId7'/></xdr:blipFill><xdr:spPr/></xdr:pic>" +
             SHAPE.format(8) + "</xdr:grpSp>")
    written, stderr = fragment(folder, f"<xdr:twoCellAnchor>{FROM}{TO}{group}"
                                       "<xdr:clientData/></xdr:twoCellAnchor>")
    assert stderr == "", stderr
    members = written.find("xdr:twoCellAnchor/xdr:grpSp", NS)
    assert names(members) == ["nvGrpSpPr", "grpSpPr", "sp", "pic", "sp"], names(members)
    assert members.find("xdr:pic/xdr:blipFill/a:blip", NS).get("{%s}embed" % R) == "rId7"
    # graphic data other than a chart kept whole with its relationship attributes
    written, stderr = fragment(folder, f"<xdr:twoCellAnchor>{FROM}{TO}{DIAGRAM}"
                                       "<xdr:clientData/></xdr:twoCellAnchor>")
    assert stderr == "", stderr
    relids = written.find(".//a:graphicData/{http://schemas.openxmlformats.org/drawingml/"
                          "2006/diagram}relIds", NS)
    assert relids is not None and relids.get("{%s}cs" % R) == "rId4", ET.tostring(written)
    # an unknown literal is reported and reading goes on; an unknown element likewise
    written, stderr = fragment(folder, f"<xdr:twoCellAnchor editAs='sideways'>{FROM}{TO}"
                                       f"<xdr:contentPart r:id='rId9'/>{SHAPE.format(3)}"
                                       "<xdr:clientData/></xdr:twoCellAnchor>" +
                               f"<xdr:oneCellAnchor>{FROM}<xdr:ext cx='1' cy='1'/>"
                               f"{SHAPE.format(4)}<xdr:clientData/></xdr:oneCellAnchor>")
    assert 'Can not find enum "steasideways"' in stderr and "xdr:contentPart" in stderr, stderr
    assert names(written) == ["twoCellAnchor", "oneCellAnchor"], names(written)
    assert written.find("xdr:twoCellAnchor", NS).get("editAs") is None


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_fixtures(folder)
        made = openpyxl_workbook(folder)
        rewrite_drawings(folder, made, "openpyxl")
        check_package(folder, made, "openpyxl")
        resaved = shared.soffice(folder, made, "resaved")
        rewrite_drawings(folder, resaved, "LibreOffice re-saved")
        check_package(folder, resaved, "resaved")
        shapes = libreoffice_workbook(folder)
        orders = rewrite_drawings(folder, shapes, "LibreOffice shapes")
        assert ["pic", "sp", "cxnSp", "grpSp"] in orders, orders
        assert ["sp", "pic", "sp"] in orders, orders
        check_package(folder, shapes, "shapes")
    print("ok")


if __name__ == "__main__":
    main()
