"""Checks DrawingML element classes through sstool fragment against real producers: every colour
slot, fill, line and effect list of the theme openpyxl writes, and every transform, geometry,
fill, line, effect list and picture fill of the drawing LibreOffice writes from a flat ODS with
shapes. Each element is read and written by the class its parent uses and compared, as a tree,
with what went in."""
import copy
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

SSTOOL = sys.argv[1]
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"

# Attributes the classes leave out when they hold their default, by element and attribute.
DEFAULTS = {
    ("xfrm", "rot"): "0", ("xfrm", "flipH"): "0", ("xfrm", "flipV"): "0",
    ("blip", "cstate"): "none", ("path", "fill"): "norm", ("path", "stroke"): "1",
    ("path", "extrusionOk"): "1", ("path", "w"): "0", ("path", "h"): "0",
    ("outerShdw", "algn"): "b", ("outerShdw", "rotWithShape"): "1", ("outerShdw", "sx"): "100000",
    ("outerShdw", "sy"): "100000", ("outerShdw", "kx"): "0", ("outerShdw", "ky"): "0",
    ("outerShdw", "blurRad"): "0", ("outerShdw", "dist"): "0", ("outerShdw", "dir"): "0",
    ("blur", "rad"): "0", ("blur", "grow"): "1", ("glow", "rad"): "0",
}
for rect in ("fillToRect", "fillRect", "srcRect", "tileRect"):
    for side in "ltrb":
        DEFAULTS[(rect, side)] = "0"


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


def normal(element):
    """A comparable form: names by namespace, values normalised, defaults left out, whitespace
    between elements ignored."""
    name = local(element.tag)
    attributes = {}
    for key, raw in element.attrib.items():
        text = value(raw)
        if DEFAULTS.get((name, local(key))) == text:
            continue
        attributes[key] = text
    children = [normal(child) for child in element]
    text = (element.text or "").strip()
    return (element.tag, tuple(sorted(attributes.items())), text, tuple(children))


def round_trip(folder, class_name, element, label):
    source = os.path.join(folder, "in.xml")
    target = os.path.join(folder, "out.xml")
    ET.ElementTree(element).write(source, xml_declaration=True, encoding="UTF-8")
    result = subprocess.run([SSTOOL, "fragment", "xpgParseDrawingCommon:" + class_name, source,
                             target], capture_output=True, text=True)
    assert result.returncode == 0 and result.stderr == "", (label, result.stderr)
    written = ET.parse(target).getroot()
    expected = copy.deepcopy(element)
    assert normal(written) == normal(expected), (label, ET.tostring(element),
                                                 open(target, "rb").read())


FILLS = {"solidFill": "CT_SolidColorFillProperties", "gradFill": "CT_GradientFillProperties",
         "blipFill": "CT_BlipFillProperties", "pattFill": "CT_PatternFillProperties",
         "noFill": "CT_NoFillProperties", "grpFill": "CT_GroupFillProperties"}


def check_theme(folder):
    path = os.path.join(folder, "theme.xlsx")
    openpyxl.Workbook().save(path)
    theme = ET.fromstring(zipfile.ZipFile(path).read("xl/theme/theme1.xml"))
    count = 0
    scheme = theme.find(".//{%s}clrScheme" % A)
    for slot in scheme:
        round_trip(folder, "CT_Color", slot, local(slot.tag))
        count += 1
    assert count == 12, count
    for list_name in ("fillStyleLst", "bgFillStyleLst"):
        for fill in theme.find(".//{%s}%s" % (A, list_name)):
            round_trip(folder, FILLS[local(fill.tag)], fill, list_name + "/" + local(fill.tag))
            count += 1
    for line in theme.find(".//{%s}lnStyleLst" % A):
        round_trip(folder, "CT_LineProperties", line, "ln")
        count += 1
    for effects in theme.iter("{%s}effectLst" % A):
        round_trip(folder, "CT_EffectList", effects, "effectLst")
        count += 1
    assert count >= 12 + 6 + 3 + 3, count


# A sheet with a rectangle (gradient, dashed line, shadow), an ellipse and a custom shape in a
# group, a line and a picture.
PNG = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")
FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <draw:gradient draw:name="g1" draw:style="linear" draw:start-color="#ff0000" draw:end-color="#0000ff" draw:angle="300" draw:border="0%"/>
  <draw:stroke-dash draw:name="d1" draw:style="rect" draw:dots1="1" draw:dots1-length="0.2cm" draw:distance="0.1cm"/>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="gr1" style:family="graphic">
   <style:graphic-properties draw:fill="gradient" draw:fill-gradient-name="g1" draw:stroke="dash" draw:stroke-dash="d1" svg:stroke-width="0.05cm" svg:stroke-color="#00aa00" draw:shadow="visible" draw:shadow-offset-x="0.2cm" draw:shadow-offset-y="0.2cm" draw:shadow-color="#808080"/>
  </style:style>
  <style:style style:name="gr2" style:family="graphic">
   <style:graphic-properties draw:fill="solid" draw:fill-color="#ffcc00" draw:stroke="solid" svg:stroke-color="#000000"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet><table:table table:name="S">
  <table:shapes>
   <draw:rect draw:style-name="gr1" svg:x="1cm" svg:y="1cm" svg:width="4cm" svg:height="2cm"/>
   <draw:g>
    <draw:ellipse draw:style-name="gr2" svg:x="6cm" svg:y="1cm" svg:width="3cm" svg:height="2cm"/>
    <draw:custom-shape draw:style-name="gr2" svg:x="6cm" svg:y="4cm" svg:width="3cm" svg:height="3cm">
     <draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:enhanced-path="M 0 0 L 21600 0 10800 21600 Z N"/>
    </draw:custom-shape>
   </draw:g>
   <draw:line draw:style-name="gr1" svg:x1="1cm" svg:y1="5cm" svg:x2="5cm" svg:y2="7cm"/>
   <draw:frame svg:x="10cm" svg:y="1cm" svg:width="2cm" svg:height="2cm">
    <draw:image><office:binary-data>""" + PNG + """</office:binary-data></draw:image>
   </draw:frame>
  </table:shapes>
  <table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
"""

DRAWING_CLASSES = {"prstGeom": "CT_PresetGeometry2D", "custGeom": "CT_CustomGeometry2D",
                   "ln": "CT_LineProperties", "effectLst": "CT_EffectList", **FILLS}


def check_libreoffice_drawing(folder):
    source = os.path.join(folder, "shapes.fods")
    with open(source, "w", encoding="utf-8") as handle:
        handle.write(FODS)
    profile = "file://" + os.path.join(folder, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "xlsx", "--outdir", folder, source], check=True, capture_output=True,
                   timeout=240)
    package = zipfile.ZipFile(os.path.join(folder, "shapes.xlsx"))
    drawings = [n for n in package.namelist() if n.startswith("xl/drawings/drawing")]
    assert drawings, package.namelist()
    seen = set()
    for name in drawings:
        root = ET.fromstring(package.read(name))
        for properties in root.iter():
            kind = local(properties.tag)
            if kind not in ("spPr", "grpSpPr") and properties.tag != "{%s}blipFill" % XDR:
                continue
            if properties.tag == "{%s}blipFill" % XDR:
                round_trip(folder, "CT_BlipFillProperties", properties, "xdr:blipFill")
                seen.add("picture")
                continue
            for child in properties:
                child_kind = local(child.tag)
                if child_kind == "xfrm":
                    cls = "CT_GroupTransform2D" if kind == "grpSpPr" else "CT_Transform2D"
                else:
                    cls = DRAWING_CLASSES.get(child_kind)
                if cls is None:
                    continue
                round_trip(folder, cls, child, name + ": " + child_kind)
                seen.add(child_kind if kind == "spPr" or child_kind != "xfrm" else "group xfrm")
    for wanted in ("xfrm", "group xfrm", "prstGeom", "custGeom", "ln", "gradFill", "solidFill",
                   "picture"):
        assert wanted in seen, (wanted, seen)


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_theme(folder)
        check_libreoffice_drawing(folder)
    print("ok")


if __name__ == "__main__":
    main()
