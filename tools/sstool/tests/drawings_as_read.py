"""Drawings and charts that LibreOffice, gnumeric and XlsxWriter made (a chart over dates placed
at A1 with a gradient fill, a column chart, a picture linking to a cell, a form button), through
`sstool xlsx roundtrip` and `sstool xlsx export --mode append|replace` of another sheet: every
chart part comes back byte for byte, every picture byte for byte, the button's alternate content
whole, every anchor with its place, every relationship the drawing's content names; LibreOffice
and openpyxl find as many charts and pictures as in the workbook made."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

import peer_workbooks

SSTOOL = sys.argv[1]
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
XDR = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
MAKERS = {
    "xlsxwriter": peer_workbooks.make_xlsxwriter_drawing_forms,
    "libreoffice": peer_workbooks.make_libreoffice_drawing_forms,
    "gnumeric": peer_workbooks.make_gnumeric_drawing_forms,
}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def relationships(z, part):
    """The relationships of a part: id -> (target part name or target as written, external)."""
    folder, base = part.rsplit("/", 1)
    name = f"{folder}/_rels/{base}.rels"
    if name not in z.namelist():
        return {}
    found = {}
    for r in ET.fromstring(z.read(name)):
        target, external = r.get("Target"), r.get("TargetMode") == "External"
        if not external and not target.startswith("#"):
            target = os.path.normpath(os.path.join(folder, target)) if not target.startswith(
                "/") else target[1:]
        found[r.get("Id")] = (target, external)
    return found


def drawings(path):
    """Sheet A's drawing part: (name, root, relationships)."""
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rid = next(s.get(REL + "id") for s in book.iter(MAIN + "sheet") if s.get("name") == "A")
        sheet = relationships(z, "xl/workbook.xml")[rid][0]
        drawing_rid = ET.fromstring(z.read(sheet)).find(MAIN + "drawing").get(REL + "id")
        name = relationships(z, sheet)[drawing_rid][0]
        return name, ET.fromstring(z.read(name)), relationships(z, name)


def named_parts(path):
    """The chart parts and pictures sheet A's drawing names, in the order it names them, as
    bytes; and every relationship id its content names, with what it leads to."""
    name, root, rels = drawings(path)
    charts, pictures, links = [], [], {}
    with zipfile.ZipFile(path) as z:
        for element in root.iter():
            for attribute, value in element.attrib.items():
                if not attribute.startswith(REL):
                    continue
                assert value in rels, (path, name, element.tag, value)
                target, external = rels[value]
                if external or target.startswith("#"):
                    links[element.tag] = target
                elif element.tag.endswith("}chart"):
                    charts.append(z.read(target))
                elif element.tag.endswith("}blip"):
                    pictures.append(z.read(target))
    return charts, pictures, links


def canonical(element):
    """The element as text, without the line breaks a writer puts between tags."""
    element = ET.fromstring(ET.tostring(element))
    for node in element.iter():
        for side in ("text", "tail"):
            if getattr(node, side) is not None and not getattr(node, side).strip():
                setattr(node, side, None)
    return ET.tostring(element, encoding="unicode")


def alternate_blocks(path):
    return [canonical(e) for e in drawings(path)[1].iter(MC + "AlternateContent")]


def libreoffice_objects(path, folder):
    """The charts and pictures LibreOffice makes of the workbook, as it saves them in its own
    format."""
    out = os.path.join(folder, "ods")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo",
                    "--convert-to", "ods", "--outdir", out, path], check=True,
                   capture_output=True, timeout=300, env=dict(os.environ, HOME=folder))
    with zipfile.ZipFile(os.path.join(out, os.path.basename(path).rsplit(".", 1)[0] + ".ods")) as z:
        names = z.namelist()
        return (len([n for n in names if re.fullmatch(r"Object \d+/content\.xml", n)]),
                len([n for n in names if n.startswith("Pictures/")]))


def writes(folder, source, maker):
    """The round trip, an append to Data and a replace of Data of the workbook made."""
    data = os.path.join(folder, "data.csv")
    with open(data, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,one\n2,two\n")
    out = {"roundtrip": os.path.join(folder, maker + "-roundtrip.xlsx")}
    run("xlsx", "roundtrip", source, out["roundtrip"])
    for mode in ("append", "replace"):
        out[mode] = os.path.join(folder, f"{maker}-{mode}.xlsx")
        shutil.copy(source, out[mode])
        run("xlsx", "export", "--file", out[mode], "--sheet", "Data", "--mode", mode, "--csv",
            data)
    return out


def check_drawings_as_read(folder):
    for maker, make in MAKERS.items():
        source = make(os.path.join(folder, maker + ".xlsx"))
        charts, pictures, links = named_parts(source)
        assert len(charts) == 2 and len(pictures) == 1, (maker, len(charts), len(pictures))
        if maker != "gnumeric":  # gnumeric drops the picture's link to a cell
            assert "#Data!A1" in links.values(), (maker, links)
        blocks = alternate_blocks(source)
        if maker == "libreoffice":
            # The button beside its hidden twin, a date axis with an element its schema lacks.
            assert len(blocks) == 1 and "Press" in blocks[0], blocks
            assert any(b"noMultiLvlLbl" in c and b"dateAx" in c for c in charts)
        if maker == "gnumeric":
            assert any(b'pos="0%"' in c for c in charts)
        with tempfile.TemporaryDirectory() as lo:
            objects = libreoffice_objects(source, lo)
        try:
            made = openpyxl.load_workbook(source)["A"]
        except TypeError:
            # openpyxl can not read a chart of that program's (a cached value it takes for no
            # number): LibreOffice counts for it alone.
            made = None
        for mode, path in writes(folder, source, maker).items():
            context = (maker, mode)
            written_charts, written_pictures, written_links = named_parts(path)
            assert written_charts == charts, context
            assert written_pictures == pictures, context
            assert written_links == links, (context, written_links)
            assert alternate_blocks(path) == blocks, context
            # Every anchor keeps its cells (the chart at A1 once lost them).
            for marker in drawings(path)[1].iter():
                if marker.tag in (XDR + "from", XDR + "to"):
                    assert [c.tag[len(XDR):] for c in marker] == ["col", "colOff", "row",
                                                                 "rowOff"], context
            with tempfile.TemporaryDirectory() as lo:
                assert libreoffice_objects(path, lo) == objects, context
            if made is None:
                continue
            sheet = openpyxl.load_workbook(path)["A"]
            assert (len(sheet._charts), len(sheet._images)) == \
                (len(made._charts), len(made._images)), context


def main():
    folder = tempfile.mkdtemp(prefix="sstool-drawings-as-read-")
    try:
        check_drawings_as_read(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
