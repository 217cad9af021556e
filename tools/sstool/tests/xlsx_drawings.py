"""Pictures and charts of workbooks made elsewhere survive `sstool xlsx export` in replace and
append mode and `sstool xlsx roundtrip`. The fixture comes from openpyxl (a bar chart, a PNG and
a JPEG picture on one sheet, a line chart and the same PNG on another), edited with zipfile so
that the two drawings share one media part, one picture is a GIF (a type the image store does
not hold), a picture carries a hyperlink, two pictures also link a picture outside the package
(r:link beside r:embed), one picture is only linked (r:link alone), one links the workbook's
own PNG (r:link to an internal relationship) and the bar chart has
a style part, a colour part, user shapes holding a picture and an embedded workbook; the same
workbook re-saved by LibreOffice is the second input. Afterwards openpyxl finds the same
pictures (cells and bytes) and charts, every r:id, r:embed and r:link of a drawing, chart or
user-shapes part names a relationship of its part with an existing target, no part name is
written twice, the media and carried parts keep their bytes, and LibreOffice converts the result
keeping as many pictures and charts as it keeps of the input."""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape
import zipfile

from openpyxl import Workbook, load_workbook
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.drawing.image import Image
from PIL import Image as PILImage

SSTOOL = sys.argv[1] if __name__ == "__main__" else None
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
REL_USER_SHAPES = REL + "chartUserShapes"
REL_PACKAGE = REL + "package"
REL_STYLE = "http://schemas.microsoft.com/office/2011/relationships/chartStyle"
REL_COLORS = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle"
LINK = "https://example.com/pictures?id=7#top"
# Pictures outside the package: external image relationships of the drawing.
LINKED = {"Image 3": "file:///tmp/brannoch-linked/blue.jpeg",
          "Image 4": "https://example.invalid/yellow.gif",
          "Image 5": "file:///tmp/brannoch%20linked/only.png?size=1&x=2"}
INSIDE_LINK = "Image 6"  # r:link to the workbook's own PNG part


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def picture(color, size, kind):
    data = io.BytesIO()
    PILImage.new("RGB", size, color).save(data, kind)
    return data.getvalue()


RED = picture("red", (40, 30), "PNG")
BLUE = picture("blue", (20, 50), "JPEG")
GREEN = picture("green", (8, 8), "PNG")
YELLOW = picture("yellow", (12, 12), "GIF")  # a type the image store does not hold


def embedded_workbook():
    book = Workbook()
    book.active["A1"] = "inside"
    data = io.BytesIO()
    book.save(data)
    return data.getvalue()


EMBEDDED = embedded_workbook()
STYLE = (f'<cs:chartStyle xmlns:cs="http://schemas.microsoft.com/office/drawing/2012/chartStyle" '
         f'xmlns:a="{A}" id="201"><cs:axisTitle><cs:lnRef idx="0"/></cs:axisTitle>'
         f'</cs:chartStyle>')
COLORS = (f'<cs:colorStyle xmlns:cs="http://schemas.microsoft.com/office/drawing/2012/chartStyle" '
          f'xmlns:a="{A}" meth="cycle" id="10"><a:schemeClr val="accent1"/></cs:colorStyle>')
USER_SHAPES = (
    f'<c:userShapes xmlns:c="{C}" xmlns:a="{A}" xmlns:r="{R}" '
    f'xmlns:cdr="http://schemas.openxmlformats.org/drawingml/2006/chartDrawing">'
    f'<cdr:relSizeAnchor><cdr:from><cdr:x>0.1</cdr:x><cdr:y>0.1</cdr:y></cdr:from>'
    f'<cdr:to><cdr:x>0.2</cdr:x><cdr:y>0.2</cdr:y></cdr:to><cdr:pic><cdr:nvPicPr>'
    f'<cdr:cNvPr id="2" name="Logo"/><cdr:cNvPicPr/></cdr:nvPicPr><cdr:blipFill>'
    f'<a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></cdr:blipFill>'
    f'<cdr:spPr><a:prstGeom prst="rect"/></cdr:spPr></cdr:pic></cdr:relSizeAnchor>'
    f'</c:userShapes>')


def rels(*items):
    body = "".join(f'<Relationship Id="{i}" Type="{t}" Target="{target}"'
                   + (' TargetMode="External"' if external else "") + "/>"
                   for i, t, target, external in items)
    return f'<Relationships xmlns="{PKG_R}">{body}</Relationships>'


def make_workbook(folder):
    book = Workbook()
    first = book.active
    first.title = "A"
    for i in range(1, 6):
        first.append((i, i * i))
    bar = BarChart()
    bar.title = "Squares"
    bar.add_data(Reference(first, min_col=2, min_row=1, max_row=5))
    first.add_chart(bar, "D2")
    first.add_image(Image(io.BytesIO(RED)), "D20")
    first.add_image(Image(io.BytesIO(BLUE)), "H20")
    first.add_image(Image(io.BytesIO(RED)), "L20")  # becomes the GIF below
    book.create_sheet("Data")["A1"] = "old"
    second = book.create_sheet("B")
    second["A1"] = "b"
    second.add_image(Image(io.BytesIO(RED)), "B3")
    line = LineChart()
    line.add_data(Reference(first, min_col=1, min_row=1, max_row=5))
    second.add_chart(line, "F3")
    made = os.path.join(folder, "made.xlsx")
    book.save(made)

    # What openpyxl does not make: a shared media part, a picture hyperlink, linked pictures,
    # a chart's style, colours, user shapes and embedded workbook.
    path = os.path.join(folder, "pictures.xlsx")
    with zipfile.ZipFile(made) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for item in source.infolist():
            name = item.filename
            data = source.read(name)
            if name in ("xl/media/image3.png", "xl/media/image4.png"):
                continue
            if name == "xl/drawings/_rels/drawing2.xml.rels":
                data = data.replace(b"/xl/media/image4.png", b"/xl/media/image1.png")
            if name == "xl/drawings/_rels/drawing1.xml.rels":
                data = data.replace(b"/xl/media/image3.png", b"/xl/media/image3.gif")
                data = data.replace(b"</Relationships>", (
                    f'<Relationship Id="rId50" Type="{REL}hyperlink" Target="{LINK}" '
                    f'TargetMode="External"/>'
                    + "".join(f'<Relationship Id="rId6{n}" Type="{REL}image" '
                              f'Target="{escape(LINKED[name], {chr(34): "&quot;"})}" '
                              f'TargetMode="External"/>'
                              for n, name in enumerate(sorted(LINKED)))
                    + f'<Relationship Id="rId63" Type="{REL}image" Target="/xl/media/image1.png"/>'
                    + '</Relationships>').encode())
            if name == "xl/drawings/drawing1.xml":
                data, count = re.subn(
                    rb'<cNvPr id="2" name="Image 2" descr="Picture"/>',
                    (f'<cNvPr id="2" name="Image 2" descr="Picture"><a:hlinkClick xmlns:a="{A}" '
                     f'xmlns:r="{R}" r:id="rId50"/></cNvPr>').encode(), data)
                assert count == 1, data
                # Images 3 and 4 link a picture beside their own; a copy of image 4 only links.
                for n, image in ((0, 3), (1, 4)):
                    data, count = re.subn(rb'(cstate="print" r:embed="rId%d")' % image,
                                          rb'\1 r:link="rId6%d"' % n, data)
                    assert count == 1, data
                anchors = re.findall(rb"<oneCellAnchor>.*?</oneCellAnchor>", data)
                only = anchors[-1].replace(b'id="4" name="Image 4"', b'id="5" name="Image 5"')
                only = only.replace(b'r:embed="rId4" r:link="rId61"', b'r:link="rId62"')
                only = only.replace(b"<col>11</col>", b"<col>15</col>")
                assert b"rId62" in only, only
                inside = only.replace(b'id="5" name="Image 5"', b'id="6" name="Image 6"')
                inside = inside.replace(b'r:link="rId62"', b'r:link="rId63"')
                inside = inside.replace(b"<col>15</col>", b"<col>19</col>")
                data = data.replace(b"</wsDr>", only + inside + b"</wsDr>")
            if name == "xl/charts/chart1.xml":
                # The embedded workbook is related without c:externalData, which openpyxl
                # cannot read back.
                data = data.replace(b"</chartSpace>", (
                    f'<userShapes xmlns:r="{R}" r:id="rId90"/></chartSpace>').encode())
            if name == "[Content_Types].xml":
                data = data.replace(b"</Types>", (
                    '<Default Extension="gif" ContentType="image/gif"/>'
                    '<Default Extension="xlsx" ContentType="application/vnd.openxmlformats-'
                    'officedocument.spreadsheetml.sheet"/>'
                    '<Override PartName="/xl/drawings/drawing9.xml" ContentType="application/'
                    'vnd.openxmlformats-officedocument.drawingml.chartshapes+xml"/>'
                    '<Override PartName="/xl/charts/style1.xml" '
                    'ContentType="application/vnd.ms-office.chartstyle+xml"/>'
                    '<Override PartName="/xl/charts/colors1.xml" '
                    'ContentType="application/vnd.ms-office.chartcolorstyle+xml"/>'
                    '</Types>').encode())
            out.writestr(item, data)
        out.writestr("xl/charts/_rels/chart1.xml.rels", rels(
            ("rId90", REL_USER_SHAPES, "../drawings/drawing9.xml", False),
            ("rId91", REL_PACKAGE, "../embeddings/Inner.xlsx", False),
            ("rId92", REL_STYLE, "style1.xml", False),
            ("rId93", REL_COLORS, "colors1.xml", False)))
        out.writestr("xl/charts/style1.xml", STYLE)
        out.writestr("xl/charts/colors1.xml", COLORS)
        out.writestr("xl/drawings/drawing9.xml", USER_SHAPES)
        out.writestr("xl/drawings/_rels/drawing9.xml.rels",
                     rels(("rId1", REL + "image", "../media/logo.png", False)))
        out.writestr("xl/media/logo.png", GREEN)
        out.writestr("xl/media/image3.gif", YELLOW)
        out.writestr("xl/embeddings/Inner.xlsx", EMBEDDED)
    return path


def soffice(folder, source, name):
    profile = "file://" + os.path.join(folder, "profile")
    outdir = os.path.join(folder, name)
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "xlsx", "--outdir", outdir, source], check=True, capture_output=True,
                   timeout=240)
    converted = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + ".xlsx")
    assert os.path.exists(converted), converted
    return converted


def write_csv(folder):
    path = os.path.join(folder, "rows.csv")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("n,t\n1,one\n2,two\n")
    return path


def pictures(path):
    """Per sheet: pictures (anchor cell and bytes) and charts (kind and series count)."""
    book = load_workbook(path)
    found = {}
    for sheet in book.worksheets:
        items = [("picture", image.anchor._from.col, image.anchor._from.row, image._data())
                 for image in sheet._images]
        items += [("chart", type(chart).__name__, len(chart.series)) for chart in sheet._charts]
        found[sheet.title] = sorted(items, key=repr)
    return found


def resolve(folder, target):
    if target.startswith("/"):
        return target.lstrip("/")
    return os.path.normpath(os.path.join(folder, target))


def relationships(package, name):
    folder, base = name.rsplit("/", 1)
    rels_name = f"{folder}/_rels/{base}.rels"
    if rels_name not in package.namelist():
        return {}
    return {rel.get("Id"): rel for rel in ET.fromstring(package.read(rels_name))}


def check_package(path):
    """Every relationship id of a drawing, chart or user-shapes part resolves; no part name is
    written twice; returns the package."""
    package = zipfile.ZipFile(path)
    names = package.namelist()
    assert len(names) == len(set(names)), sorted(names)
    present = set(names)
    checked = 0
    for name in names:
        if not (name.startswith("xl/drawings/") or name.startswith("xl/charts/")) or \
                not name.endswith(".xml") or "/_rels/" in name:
            continue
        ids = relationships(package, name)
        folder = name.rsplit("/", 1)[0]
        for element in ET.fromstring(package.read(name)).iter():
            for key in ("id", "embed", "link"):
                rid = element.get("{%s}%s" % (R, key))
                if rid is None:
                    continue
                assert rid in ids, (path, name, rid, sorted(ids))
                if ids[rid].get("TargetMode") != "External":
                    assert resolve(folder, ids[rid].get("Target")) in present, (name, rid)
                checked += 1
    assert checked > 0, path
    return package


def media(package):
    return sorted(package.read(n) for n in package.namelist() if n.startswith("xl/media/"))


def tree(data):
    """The element tree as text, blank text between elements left out."""
    root = ET.fromstring(data)
    for element in root.iter():
        if element.text is not None and not element.text.strip():
            element.text = None
        if element.tail is not None and not element.tail.strip():
            element.tail = None
    return ET.tostring(root)


def check_carried(package):
    """The bar chart's relationships: user shapes with their picture, the embedded workbook,
    style and colours, with the bytes (or trees) they had; the picture's hyperlink."""
    charts = [n for n in package.namelist()
              if n.startswith("xl/charts/chart") and b"userShapes" in package.read(n)]
    assert len(charts) == 1, package.namelist()
    chart = charts[0]
    folder = chart.rsplit("/", 1)[0]
    by_type = {rel.get("Type"): resolve(folder, rel.get("Target"))
               for rel in relationships(package, chart).values()}
    assert set(by_type) == {REL_USER_SHAPES, REL_PACKAGE, REL_STYLE, REL_COLORS}, by_type
    assert package.read(by_type[REL_PACKAGE]) == EMBEDDED
    for kind, text in ((REL_STYLE, STYLE), (REL_COLORS, COLORS)):
        assert tree(package.read(by_type[kind])) == tree(text), kind
    shapes = by_type[REL_USER_SHAPES]
    assert tree(package.read(shapes)) == tree(USER_SHAPES)
    logo = relationships(package, shapes)["rId1"]
    assert package.read(resolve(shapes.rsplit("/", 1)[0], logo.get("Target"))) == GREEN
    # The picture's hyperlink: an external relationship of its new drawing.
    links = []
    for name in package.namelist():
        if re.fullmatch(r"xl/drawings/drawing\d+\.xml", name):
            ids = relationships(package, name)
            for link in ET.fromstring(package.read(name)).iter(f"{{{A}}}hlinkClick"):
                rel = ids[link.get(f"{{{R}}}id")]
                links.append((rel.get("Target"), rel.get("TargetMode"), rel.get("Type")))
    assert links == [(LINK, "External", REL + "hyperlink")], links
    check_linked(package)


def check_linked(package):
    """Pictures outside the package: each blip keeps its r:link to an external image
    relationship of its drawing with the target read, and its r:embed when it had one. The link
    to the workbook's own PNG leads to a part holding it."""
    found = {}
    for name in package.namelist():
        if not re.fullmatch(r"xl/drawings/drawing\d+\.xml", name):
            continue
        ids = relationships(package, name)
        for pic in ET.fromstring(package.read(name)).iter(f"{{{XDR}}}pic"):
            blip = pic.find(f".//{{{A}}}blip")
            if blip is None or blip.get(f"{{{R}}}link") is None:
                continue
            rel = ids[blip.get(f"{{{R}}}link")]
            title = pic.find(f".//{{{XDR}}}cNvPr").get("name")
            target = rel.get("Target")
            if title == INSIDE_LINK:
                target = package.read(resolve(name.rsplit("/", 1)[0], target)) == RED
            found[title] = (target, rel.get("TargetMode"), rel.get("Type"),
                            blip.get(f"{{{R}}}embed") is not None)
    expected = {name: (target, "External", REL + "image", name != "Image 5")
                for name, target in LINKED.items()}
    expected[INSIDE_LINK] = (True, None, REL + "image", False)
    assert found == expected, found


def libreoffice_counts(folder, path, name):
    found = pictures(soffice(folder, path, name))
    return {sheet: sorted(item[0] for item in items) for sheet, items in found.items()}


def check_written(path, source_media, carried):
    package = check_package(path)
    written = media(package)
    if carried:
        # The shared PNG stays one part; the user shapes' picture comes along.
        assert written == sorted([RED, BLUE, GREEN, YELLOW]), (path, len(written))
        check_carried(package)
    else:
        assert written == source_media, path
    return package


def drawing_names(package):
    """The drawing parts the sheets relate to."""
    names = []
    for name in package.namelist():
        if re.fullmatch(r"xl/worksheets/[^/]+\.xml", name):
            names += [resolve("xl/worksheets", rel.get("Target"))
                      for rel in relationships(package, name).values()
                      if rel.get("Type") == REL + "drawing"]
    return sorted(names)


def check_workbook(folder, source, label, carried):
    before = pictures(source)
    assert sum(len(items) for items in before.values()) >= 5, before
    source_media = media(zipfile.ZipFile(source))
    # sstool package: drawings keep their names, charts and pictures are written anew.
    packaged = os.path.join(folder, label + ".package.xlsx")
    result = run("package", source, packaged)
    assert result.stderr == "", (label, result.stderr)
    assert pictures(packaged) == before, label
    package = check_written(packaged, source_media, carried)
    assert drawing_names(package) == drawing_names(zipfile.ZipFile(source)), label

    csv = write_csv(folder)
    target = os.path.join(folder, label + ".xlsx")
    shutil.copyfile(source, target)
    # Replace a sheet without pictures, then append to it; then a plain read and write.
    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "replace", "--csv", csv)
    replaced = pictures(target)
    assert replaced == before, (label, replaced, before)
    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "append", "--csv", csv)
    appended = os.path.join(folder, label + ".appended.xlsx")
    shutil.copyfile(target, appended)
    again = os.path.join(folder, label + ".again.xlsx")
    run("xlsx", "roundtrip", appended, again)
    for path in (appended, again):
        assert pictures(path) == before, (label, path)
        check_written(path, source_media, carried)
        values = [list(r) for r in load_workbook(path)["Data"].iter_rows(values_only=True)]
        assert values == [["n", "t"], [1, "one"], [2, "two"], [1, "one"], [2, "two"]] or \
            values == [["n", "t"], ["1", "one"], ["2", "two"], ["1", "one"], ["2", "two"]], values
    assert libreoffice_counts(folder, again, label + "-lo") == \
        libreoffice_counts(folder, source, label + "-lo-in"), label


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-drawings-")
    try:
        made = make_workbook(folder)
        check_workbook(folder, made, "openpyxl", carried=True)
        resaved = soffice(folder, made, "resaved")
        check_workbook(folder, resaved, "resaved", carried=False)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
