"""Workbooks as other programs write them, made at test time (openpyxl, then the other program's
way put into the parts with zipfile), through `sstool xlsx roundtrip` and `sstool xlsx export
--mode append|replace`: a localized Normal style, a table with a later edition's revision
attributes, a misspelt core-properties relationship, text with literal CR LF, form controls as
alternate content, the pictures of embedded objects, Strict Open XML (written back Strict),
folders named with backslashes, a sheet without its part, rich text and cell formats. Every
package written parses part by part (ElementTree), holds each entry once and opens in openpyxl
with the values the input had; what is refused leaves the file byte-identical and says why."""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Border, Side
from openpyxl.worksheet.table import Table

import package_compare
import sheet_features
import strict_form

SSTOOL = sys.argv[1]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
DROPPED = ("xl/calcChain.xml", "docProps/app.xml")


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def make_base(path):
    """Sheets A (texts, numbers, a formula), Data and B, as openpyxl writes them."""
    wb = openpyxl.Workbook()
    a = wb.active
    a.title = "A"
    a.append(["name", "amount"])
    a.append(["north", 1.5])
    a.append(["south", 2.25])
    a["C1"] = "=SUM(B2:B3)"
    a["A2"].alignment = Alignment(wrap_text=True)
    wb.create_sheet("Data")["A1"] = "old"
    # Replace puts Data back before the last sheet: A stays the first, in sheet1.xml.
    wb.create_sheet("B")["A1"] = "last"
    wb.save(path)
    return path


def values(path):
    """Every sheet's cells as openpyxl reads them (formulas as text)."""
    book = openpyxl.load_workbook(path)
    return {ws.title: {c.coordinate: str(c.value) for row in ws.iter_rows() for c in row
                       if c.value is not None} for ws in book.worksheets}


def check_package(path):
    """Each entry once, every XML part well-formed, every relationship id resolved."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        assert len(names) == len(set(names)), sorted(n for n in names if names.count(n) > 1)
        for name in names:
            if name.endswith((".xml", ".rels", ".vml")):
                try:
                    ET.fromstring(z.read(name))
                except ET.ParseError as error:
                    raise AssertionError(f"{path}: {name}: {error}") from None
    sheet_features.check_package(path)


def writes(folder, source, name):
    """The round trip, an append to Data and a replace of Data of source: the packages."""
    out = {}
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,one\n2,two\n")
    extension = os.path.splitext(source)[1]
    out["roundtrip"] = os.path.join(folder, f"{name}-roundtrip{extension}")
    run("xlsx", "roundtrip", source, out["roundtrip"])
    for mode in ("append", "replace"):
        dest = os.path.join(folder, f"{name}-{mode}{extension}")
        shutil.copy(source, dest)
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", rows,
            "--numeric", "1")
        out[mode] = dest
    for path in out.values():
        check_package(path)
    return out


def check_writes_keep(folder, source, name, rewritten="all"):
    """Every write opens in openpyxl with sheet A's values and loses nothing of A's part."""
    before = values(source)
    for mode, path in writes(folder, source, name).items():
        after = values(path)
        assert after["A"] == before["A"], (name, mode, before["A"], after["A"])
        assert after.get("B") == before.get("B"), (name, mode)
        if mode == "append":
            assert after["Data"]["A1"] == "old" and after["Data"]["B2"] == "one", after["Data"]
        lines = [line for line in package_compare.lost(package_compare.differences(
            source, path, rewritten=rewritten, dropped=DROPPED))
            if "sheet2.xml" not in line and not line.startswith("xl/sharedStrings.xml")]
        assert lines == [], (name, mode, lines)


def edited(folder, source, name, changes, extra=None):
    path = os.path.join(folder, name + os.path.splitext(source)[1])
    sheet_features.rewrite(source, path, changes, extra)
    return path


def with_override(part, content_type):
    return lambda text: text.replace(
        "</Types>", f'<Override PartName="/{part}" ContentType="{content_type}"/></Types>')


def check_localized_normal(folder, base):
    """Once written back with a second style of builtinId 0, which openpyxl refuses."""
    for normal in ("Standard", "標準", "표준", "常规"):
        source = edited(folder, base, "normal-" + str(len(normal)) + normal.encode().hex()[:6], {
            "xl/styles.xml": lambda text: text.replace('name="Normal"', f'name="{normal}"')})
        for path in writes(folder, source, "normal").values():
            with zipfile.ZipFile(path) as z:
                styles = ET.fromstring(z.read("xl/styles.xml"))
            builtin = [s.get("name") for s in styles.iter(MAIN + "cellStyle")
                       if s.get("builtinId") == "0"]
            assert builtin == [normal], (normal, builtin)
            openpyxl.load_workbook(path)


def check_table_revisions(folder):
    """A table part once got mc:Ignorable and xr:uid twice on <table>."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "A"
    for row in (["name", "amount"], ["north", 1], ["south", 2]):
        ws.append(row)
    ws.add_table(Table(displayName="Amounts", ref="A1:B3"))
    wb.create_sheet("Data")
    base = os.path.join(folder, "table-base.xlsx")
    wb.save(base)
    revisions = ('xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                 'mc:Ignorable="xr" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/'
                 '2014/revision" xr:uid="{734C305C-E988-46DA-A3A3-940444B6590B}" ')
    source = edited(folder, base, "table", {
        "xl/tables/table1.xml": lambda text: re.sub(r"<table ", "<table " + revisions, text, 1)})
    for path in writes(folder, source, "table").values():
        with zipfile.ZipFile(path) as z:
            table = ET.fromstring(z.read("xl/tables/table1.xml"))
        assert table.get("{http://schemas.microsoft.com/office/spreadsheetml/2014/revision}uid")
        assert len(openpyxl.load_workbook(path)["A"].tables) == 1


def check_misspelt_core_properties(folder, base):
    """The core properties behind a relationship of a misspelt type were written twice."""
    source = edited(folder, base, "core", {
        "_rels/.rels": lambda text: text.replace("metadata/core-properties",
                                                 "meatadata/core-properties")})
    for path in writes(folder, source, "core").values():
        with zipfile.ZipFile(path) as z:
            assert z.namelist().count("docProps/core.xml") == 1
            types = [r.get("Type") for r in ET.fromstring(z.read("_rels/.rels"))]
        assert not any("meatadata" in t for t in types), types


def check_line_ends(folder, base):
    """A literal CR LF in XML text is a line feed: it was kept and written back as a real CR."""
    source = edited(folder, base, "crlf", {
        "xl/worksheets/sheet1.xml": lambda text: text.replace(">north<", ">nor\r\nth<", 1)})
    assert values(source)["A"]["A2"] == "nor\nth"
    check_writes_keep(folder, source, "crlf")


def with_r(sheet):
    """The sheet part with the relationships prefix declared, as Excel writes it."""
    return sheet.replace("<worksheet ", f'<worksheet xmlns:r="{REL}" ', 1)


def check_form_controls(folder, base):
    """Form controls as alternate content among the sheet's children were refused; kept in their
    place with the part they name, they come back as read."""
    control = (f'<mc:AlternateContent xmlns:mc="{MC}"><mc:Choice xmlns:x14="http://schemas.'
               'microsoft.com/office/spreadsheetml/2009/9/main" Requires="x14"><controls>'
               '<control shapeId="1025" r:id="rId9" name="Check Box 1"><controlPr '
               'defaultSize="0" autoPict="0"/></control></controls></mc:Choice><mc:Fallback/>'
               '</mc:AlternateContent>')
    ctrl = ('<formControlPr xmlns="http://schemas.microsoft.com/office/spreadsheetml/2009/9/'
            'main" objectType="CheckBox" checked="Checked"/>')
    source = edited(folder, base, "controls", {
        "xl/worksheets/sheet1.xml": lambda text: with_r(text).replace("</worksheet>",
                                                                      control + "</worksheet>"),
        "[Content_Types].xml": with_override("xl/ctrlProps/ctrlProp1.xml",
                                             "application/vnd.ms-excel.controlproperties+xml")},
        {"xl/worksheets/_rels/sheet1.xml.rels":
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId9" Type="http://schemas.microsoft.com/office/2006/relationships/'
         'ctrlProp" Target="../ctrlProps/ctrlProp1.xml"/></Relationships>',
         "xl/ctrlProps/ctrlProp1.xml": ctrl})
    check_writes_keep(folder, source, "controls")
    for path in writes(folder, source, "controls").values():
        sheet = package_compare.ET.fromstring(zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml"))
        children = [child.tag.split("}")[-1] for child in sheet]
        assert children.index("AlternateContent") > children.index("sheetData"), children


def check_embedded_object_pictures(folder, base):
    """The pictures a legacy drawing shows for embedded objects went to media/ at the package's
    root and the drawing lost its relationships."""
    vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:'
           'office:office" xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout '
           'v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout><v:shapetype '
           'id="_x0000_t75" coordsize="21600,21600" o:spt="75"/><v:shape id="_x0000_s1025" '
           'type="#_x0000_t75" style="position:absolute;width:48pt;height:36pt"><v:imagedata '
           'o:relid="rId1" o:title=""/><x:ClientData ObjectType="Pict"><x:CF>Pict</x:CF>'
           '<x:Anchor>1, 0, 1, 0, 2, 0, 4, 0</x:Anchor></x:ClientData></v:shape></xml>')
    emf = b"\x01\x00\x00\x00" + bytes(84)
    source = edited(folder, base, "ole", {
        "xl/worksheets/sheet1.xml": lambda text: with_r(text).replace(
            "</worksheet>", '<legacyDrawing r:id="rId2"/><oleObjects><oleObject progId="Package" '
            'shapeId="1025" r:id="rId3"/></oleObjects></worksheet>'),
        "[Content_Types].xml": lambda text: text.replace(
            "</Types>", '<Default Extension="vml" ContentType="application/vnd.openxmlformats-'
            'officedocument.vmlDrawing"/><Default Extension="emf" ContentType="image/x-emf"/>'
            '<Default Extension="bin" ContentType="application/vnd.openxmlformats-'
            'officedocument.oleObject"/></Types>')},
        {"xl/worksheets/_rels/sheet1.xml.rels":
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         f'<Relationship Id="rId2" Type="{REL}/vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
         f'<Relationship Id="rId3" Type="{REL}/oleObject" Target="../embeddings/oleObject1.bin"/>'
         '</Relationships>',
         "xl/drawings/vmlDrawing1.vml": vml,
         "xl/drawings/_rels/vmlDrawing1.vml.rels":
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         f'<Relationship Id="rId1" Type="{REL}/image" Target="../media/image1.emf"/>'
         '</Relationships>',
         "xl/media/image1.emf": emf,
         "xl/embeddings/oleObject1.bin": b"embedded"})
    for mode, path in writes(folder, source, "ole").items():
        with zipfile.ZipFile(path) as z:
            assert not any(n.startswith("media/") for n in z.namelist()), (mode, z.namelist())
            rels = ET.fromstring(z.read("xl/worksheets/_rels/sheet1.xml.rels"))
            vml_name = next(r.get("Target") for r in rels if r.get("Type").endswith("vmlDrawing"))
            folder_name, base_name = os.path.split(os.path.normpath("xl/worksheets/" + vml_name))
            vml_rels = ET.fromstring(z.read(f"{folder_name}/_rels/{base_name}.rels"))
            picture = {r.get("Id"): r.get("Target") for r in vml_rels}["rId1"]
            assert z.read(os.path.normpath(os.path.join(folder_name, picture))) == emf, mode


def check_listed_without_part(folder, source, base):
    """A sheet the workbook lists without a part (as some programs leave a removed module sheet)
    was read, but every write was refused: appended to and replaced, the rows go in, the other
    sheets keep their values, and the sheet is listed again as it was, with no part."""
    dump = run("xlsx", "dump", source).stdout
    assert '"north"' in dump, dump[:300]
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID\n1\n")
    for mode in ("append", "replace"):
        dest = os.path.join(folder, "partless-" + mode + ".xlsx")
        shutil.copy(source, dest)
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", rows)
        after = values(dest)
        assert after["A"] == values(base)["A"], (mode, after["A"])
        first = "old" if mode == "append" else "ID"
        assert after["Data"] == {"A1": first, "A2": "1"}, (mode, after["Data"])
        with zipfile.ZipFile(dest) as z:
            workbook = ET.fromstring(z.read("xl/workbook.xml"))
        listed = {s.get("name"): s.get("{%s}id" % REL) for s in workbook.iter(MAIN + "sheet")}
        assert listed.get("Module") == "", (mode, listed)


def check_strict_package(folder):
    """Strict Open XML was "Can not find workbook in OPC", then refused on every write as it would
    have become transitional. Each write is Strict again, part by part, with every value: read
    by our reader, and by openpyxl once turned back into the transitional names (it lists no
    sheet of a Strict package). Comments, a hyperlink, a bordered cell, a chart (whose part once
    came back with its prefixes undeclared) and a date go through the writer's other parts."""
    book = openpyxl.Workbook()
    a = book.active
    a.title = "A"
    a.append(["name", "amount", "when"])
    a.append(["north", 1.5, datetime.date(1900, 2, 1)])
    a["C1"] = "=SUM(B2:B3)"
    a["A2"].border = Border(left=Side(style="thin"), right=Side(style="thick"))
    a["A1"].comment = Comment("a note", "me")
    a["B1"].hyperlink = "https://example.com/strict"
    bars = BarChart()
    bars.add_data(Reference(a, min_col=2, min_row=1, max_row=2))
    a.add_chart(bars, "E2")
    book.create_sheet("Data")["A1"] = "old"
    book.create_sheet("B")["A1"] = "last"
    base = os.path.join(folder, "strict-base.xlsx")
    book.save(base)
    source = strict_form.to_strict(base, os.path.join(folder, "strict.xlsx"))
    assert openpyxl.load_workbook(source).sheetnames == []
    before = values(base)
    for mode, path in writes(folder, source, "strict").items():
        strict_form.check_strict(path)
        back = strict_form.to_transitional(path, os.path.join(folder, f"strict-{mode}-back.xlsx"))
        sheet_features.check_package(back)
        after = values(back)
        assert (after["A"], after["B"]) == (before["A"], before["B"]), (mode, after)
        if mode == "append":
            assert after["Data"]["A1"] == "old" and after["Data"]["B2"] == "one", after["Data"]
        book = openpyxl.load_workbook(back)
        assert book["A"]["A1"].comment.text.strip().endswith("a note"), mode
        assert book["A"]["B1"].hyperlink.target == "https://example.com/strict", mode
        assert book["A"]["A2"].border.left.style == "thin", mode
        assert book["A"]["A2"].border.right.style == "thick", mode
        assert len(book["A"]._charts) == 1, mode
        with zipfile.ZipFile(path) as z:
            workbook = ET.fromstring(z.read("xl/workbook.xml"))
        assert workbook.find(strict_form.MAIN + "workbookPr").get("dateCompatibility") in \
            ("0", "false"), mode
        dump = run("xlsx", "dump", path).stdout
        assert '"north"' in dump and '"last"' in dump, dump[:300]


def check_odd_packages(folder, base):
    """Folders named with backslashes were "Can not find workbook in OPC"; a sheet listed
    without its part, "Can not find worksheet in OPC"."""
    with zipfile.ZipFile(base) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    backslashes = os.path.join(folder, "backslashes.xlsx")
    with zipfile.ZipFile(backslashes, "w") as z:
        for name, data in parts.items():
            z.writestr(name.replace("/", "\\"), data)
    out = os.path.join(folder, "backslashes-out.xlsx")
    run("xlsx", "roundtrip", backslashes, out)
    check_package(out)
    assert values(out)["A"] == values(base)["A"]

    moduleless = edited(folder, base, "module", {
        "xl/workbook.xml": lambda text: text.replace(
            "</sheets>", '<sheet name="Module" sheetId="9" r:id=""/></sheets>')})
    check_listed_without_part(folder, moduleless, base)


def check_rich_text_and_formats(folder, base):
    """What common readers look for: no empty <t/> before a rich text's runs (taken for the whole
    text), an <xf> with its ids also beside an alignment (skipped without them)."""
    source = edited(folder, base, "rich", {
        "xl/worksheets/sheet1.xml": lambda text: text.replace(
            "<t>south</t>", "<r><t>so</t></r><r><rPr><b/></rPr><t>uth</t></r>", 1)})
    for path in writes(folder, source, "rich").values():
        with zipfile.ZipFile(path) as z:
            strings = ET.fromstring(z.read("xl/sharedStrings.xml"))
            styles = ET.fromstring(z.read("xl/styles.xml"))
        for item in strings.iter(MAIN + "si"):
            if item.find(MAIN + "r") is not None:
                assert item.find(MAIN + "t") is None, ET.tostring(item)
        for xf in styles.find(MAIN + "cellXfs"):
            assert all(xf.get(a) is not None for a in ("numFmtId", "fontId", "fillId", "borderId")), \
                ET.tostring(xf)
        book = openpyxl.load_workbook(path)
        assert book["A"]["A3"].value == "south"
        assert book["A"]["A2"].alignment.wrap_text


def main():
    with tempfile.TemporaryDirectory() as folder:
        base = make_base(os.path.join(folder, "base.xlsx"))
        check_writes_keep(folder, base, "base")
        check_localized_normal(folder, base)
        check_table_revisions(folder)
        check_misspelt_core_properties(folder, base)
        check_line_ends(folder, base)
        check_form_controls(folder, base)
        check_embedded_object_pictures(folder, base)
        check_odd_packages(folder, base)
        check_strict_package(folder)
        check_rich_text_and_formats(folder, base)
    print("ok")


if __name__ == "__main__":
    main()
