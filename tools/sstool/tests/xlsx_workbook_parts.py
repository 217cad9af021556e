"""Workbook-level content read and written back by `sstool xlsx roundtrip` and `sstool xlsx
export` (replace and append): defined names, print areas and titles, book views, workbook
settings and protection, external links (book with cached values, DDE, OLE), pivot caches with
their records, the connections part, kept parts with parts of their own, and the style sheet's
differential formats, table styles and colours. Fixtures are made by openpyxl and LibreOffice and
edited with zipfile; results are read by openpyxl, zipfile/ElementTree and LibreOffice.

Usage: xlsx_workbook_parts.py SSTOOL [OUT_DIR]; with OUT_DIR the fixture workbook is also copied
there (the fuzz corpus)."""
import os
import posixpath
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

SSTOOL = sys.argv[1]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT_BASE = "application/vnd.openxmlformats-officedocument.spreadsheetml."
M = "{%s}" % MAIN
R = "{%s}id" % RELS


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def add_parts(src, dest, parts, edits):
    """A copy of the package with parts added or replaced and parts' texts changed (edits:
    name -> function of the text)."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            if item.filename in parts:
                continue
            data = zin.read(item.filename)
            if item.filename in edits:
                data = edits[item.filename](data.decode("utf-8")).encode("utf-8")
            zout.writestr(item.filename, data)
        for name, data in parts.items():
            zout.writestr(name, data)


def rel(rid, kind, target, external=False):
    mode = ' TargetMode="External"' if external else ""
    return '<Relationship Id="%s" Type="%s%s" Target="%s"%s/>' % (rid, REL_BASE, kind, target,
                                                                  mode)


def rels(*items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="%s">%s</Relationships>' % (PKG, "".join(items))).encode()


def override(name, kind):
    return '<Override PartName="/%s" ContentType="%s%s+xml"/>' % (name, CT_BASE, kind)


EXTERNAL_BOOK = ('<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1"><sheetNames>'
                 '<sheetName val="Src"/><sheetName val="Other"/></sheetNames><definedNames>'
                 '<definedName name="Far" refersTo="=Src!$A$1" sheetId="0"/></definedNames>'
                 '<sheetDataSet><sheetData sheetId="0"><row r="1"><cell r="A1"><v>0.30000000000000004'
                 '</v></cell><cell r="B1" t="str"><v>text &amp; more</v></cell></row><row r="3">'
                 '<cell r="C3" t="b"><v>1</v></cell><cell r="D3" t="e"><v>#N/A</v></cell></row>'
                 '</sheetData>'
                 '<sheetData sheetId="1" refreshError="1"/></sheetDataSet></externalBook>'
                 '</externalLink>' % (MAIN, RELS)).encode()
DDE_LINK = ('<externalLink xmlns="%s"><ddeLink ddeService="Server" ddeTopic="Topic"><ddeItems>'
            '<ddeItem name="R1C1" advise="1"><values rows="1" cols="2"><value><val>2.5</val>'
            '</value><value t="str"><val>abc</val></value></values></ddeItem></ddeItems>'
            '</ddeLink></externalLink>' % MAIN).encode()
OLE_LINK = ('<externalLink xmlns="%s" xmlns:r="%s"><oleLink r:id="rId1" progId="Package">'
            '<oleItems><oleItem name="Item" icon="1" preferPic="1"/></oleItems></oleLink>'
            '</externalLink>' % (MAIN, RELS)).encode()
CACHE = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><pivotCacheDefinition xmlns="%s"'
         ' xmlns:r="%s" r:id="rId1" refreshOnLoad="1" recordCount="2"><cacheSource '
         'type="worksheet"><worksheetSource ref="A1:B3" sheet="A"/></cacheSource><cacheFields '
         'count="1"><cacheField name="N" numFmtId="0"><sharedItems containsNumber="1" '
         'minValue="1" maxValue="2"/></cacheField></cacheFields></pivotCacheDefinition>'
         % (MAIN, RELS)).encode()
RECORDS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<pivotCacheRecords '
           'xmlns="%s" count="2"><r><n v="1"/></r><r><n v="2"/></r></pivotCacheRecords>'
           % MAIN).encode()
CONNECTIONS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><connections xmlns="%s">'
               '<connection id="1" name="Query" type="1" refreshedVersion="3"><dbPr '
               'connection="DSN=x" command="select 1"/></connection></connections>'
               % MAIN).encode()
CUSTOM_ITEM = b'<root xmlns="urn:kept">custom</root>'
CUSTOM_PROPS = (b'<?xml version="1.0" encoding="UTF-8" standalone="no"?><ds:datastoreItem '
                b'ds:itemID="{11111111-2222-3333-4444-555555555555}" xmlns:ds="http://schemas.'
                b'openxmlformats.org/officeDocument/2006/customXml"/>')
MARKUP = ('<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/'
          '2006"><mc:Choice Requires="x15"><x15ac:absPath url="C:\\data\\" xmlns:x15ac="http:'
          '//schemas.microsoft.com/office/spreadsheetml/2010/11/ac"/></mc:Choice>'
          '</mc:AlternateContent><xr:revisionPtr xmlns:xr="http://schemas.microsoft.com/office/'
          'spreadsheetml/2014/revision" revIDLastSave="0" documentId="8_{1}"/>')
WORKBOOK_EXTRAS = (
    '<fileSharing readOnlyRecommended="1" userName="Writer" algorithmName="SHA-512" '
    'hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000"/>',
    '<workbookProtection lockStructure="1" workbookAlgorithmName="SHA-512" '
    'workbookHashValue="d2I=" workbookSaltValue="c2E=" workbookSpinCount="100000"/>')


def styles_extras(text):
    """A dxf with a border, a table style over two dxfs, 66 palette entries and a recent
    colour."""
    dxfs = ('<dxfs count="2"><dxf><font><b/><color rgb="FFFF0000"/></font><border><left '
            'style="thin"><color rgb="FF00FF00"/></left><bottom style="double"><color indexed='
            '"10"/></bottom></border></dxf><dxf><numFmt numFmtId="170" formatCode="0.000"/>'
            '<fill><patternFill patternType="solid"><bgColor rgb="FFFFFF00"/></patternFill>'
            '</fill></dxf></dxfs><tableStyles count="1" defaultTableStyle="Mine" '
            'defaultPivotStyle="PivotStyleLight16"><tableStyle name="Mine" pivot="0" count="2">'
            '<tableStyleElement type="wholeTable" dxfId="0"/><tableStyleElement '
            'type="firstRowStripe" size="2" dxfId="1"/></tableStyle></tableStyles>')
    palette = "".join('<rgbColor rgb="FF%02X%02X%02X"/>' % (i, 255 - i, i * 3 % 256)
                      for i in range(66))
    colors = ('<colors><indexedColors>%s</indexedColors><mruColors><color rgb="FF123456"/>'
              '</mruColors></colors>' % palette)
    text = re.sub(r"<dxfs[^>]*/>|<dxfs.*?</dxfs>", "", text, flags=re.S)
    text = re.sub(r"<tableStyles[^>]*/>|<tableStyles.*?</tableStyles>", "", text, flags=re.S)
    return text.replace("</cellStyles>", "</cellStyles>" + dxfs + colors, 1)


def make_fixture(folder):
    """openpyxl: sheets Data, A, B with names of every scope, print area and titles, the third
    sheet active; then edited with zipfile to hold the other workbook-level content."""
    base = os.path.join(folder, "base.xlsx")
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data["A1"] = "old"
    a = book.create_sheet("A")
    a["A1"] = 1
    a["A2"] = 2
    a["B1"] = "=[1]Src!A1"
    b = book.create_sheet("B")
    b["B2"] = "x"
    book.defined_names.append(DefinedName("Total", attr_text="A!$A$1:$A$2",
                                          comment="sum _x0041_ here"))
    book.defined_names.append(DefinedName("Hidden", attr_text="B!$B$2", hidden=True))
    book.defined_names.append(DefinedName("Local", attr_text="B!$B$2", localSheetId=2))
    book.defined_names.append(DefinedName("OfData", attr_text="Data!$A$1", localSheetId=0))
    b.print_area = "A1:C5"
    a.print_title_rows = "1:1"
    book.active = 2
    book.save(base)

    path = os.path.join(folder, "parts.xlsx")

    def workbook(text):
        text = re.sub(r"<workbookProtection[^>]*/>", "", text, count=1)
        text = re.sub(r"<workbookPr[^>]*/>", '<workbookPr codeName="Book" filterPrivacy="1"/>'
                      + WORKBOOK_EXTRAS[1], text, count=1)
        text = text.replace("<workbookPr", WORKBOOK_EXTRAS[0] + "<workbookPr", 1)
        text = re.sub(r'firstSheet="\d+"', 'firstSheet="1"', text, count=1)
        text = text.replace("</sheets>", '</sheets><externalReferences><externalReference '
                            'r:id="rIdX1"/><externalReference r:id="rIdX2"/><externalReference '
                            'r:id="rIdX3"/></externalReferences>', 1)
        text = re.sub(r"<calcPr[^>]*/>", '<calcPr calcId="191029" calcMode="manual" iterate="1" '
                      'iterateCount="7" iterateDelta="0.5"/><oleSize ref="A1:D9"/><pivotCaches>'
                      '<pivotCache cacheId="9" r:id="rIdP"/></pivotCaches><smartTagPr '
                      'embed="1"/><webPublishing dpi="120"/><fileRecoveryPr crashSave="1"/>'
                      '<fileRecoveryPr autoRecover="0"/>', text, count=1)
        if 'xmlns:r=' not in text.split(">", 2)[1]:
            text = text.replace("<workbook ", '<workbook xmlns:r="%s" ' % RELS, 1)
        # Markup of other namespaces as spreadsheet programs add it: dropped, not refused.
        return text.replace("<bookViews>", MARKUP + "<bookViews>", 1)

    def workbook_rels(text):
        return text.replace("</Relationships>", rel("rIdX1", "externalLink",
                                                    "externalLinks/externalLink1.xml")
                            + rel("rIdX2", "externalLink", "externalLinks/externalLink2.xml")
                            + rel("rIdX3", "externalLink", "externalLinks/externalLink3.xml")
                            + rel("rIdP", "pivotCacheDefinition",
                                  "pivotCache/pivotCacheDefinition1.xml")
                            + rel("rIdC", "connections", "connections.xml")
                            + "</Relationships>", 1)

    def content_types(text):
        return text.replace("</Types>", "".join(
            override(n, k) for n, k in (
                ("xl/externalLinks/externalLink1.xml", "externalLink"),
                ("xl/externalLinks/externalLink2.xml", "externalLink"),
                ("xl/externalLinks/externalLink3.xml", "externalLink"),
                ("xl/pivotCache/pivotCacheDefinition1.xml", "pivotCacheDefinition"),
                ("xl/pivotCache/pivotCacheRecords1.xml", "pivotCacheRecords"),
                ("xl/connections.xml", "connections"))) + "</Types>", 1)

    def package_rels(text):
        return text.replace("</Relationships>", rel("rIdCX", "customXml", "customXml/item1.xml")
                            + "</Relationships>", 1)

    add_parts(base, path, {
        "xl/externalLinks/externalLink1.xml": EXTERNAL_BOOK,
        "xl/externalLinks/_rels/externalLink1.xml.rels":
            rels(rel("rId1", "externalLinkPath", "file:///C:/data/other%20book.xlsx", True)),
        "xl/externalLinks/externalLink2.xml": DDE_LINK,
        "xl/externalLinks/externalLink3.xml": OLE_LINK,
        "xl/externalLinks/_rels/externalLink3.xml.rels":
            rels(rel("rId1", "oleObject", "file:///C:/data/object.bin", True)),
        "xl/pivotCache/pivotCacheDefinition1.xml": CACHE,
        "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels":
            rels(rel("rId1", "pivotCacheRecords", "pivotCacheRecords1.xml")),
        "xl/pivotCache/pivotCacheRecords1.xml": RECORDS,
        "xl/connections.xml": CONNECTIONS,
        "customXml/item1.xml": CUSTOM_ITEM,
        "customXml/_rels/item1.xml.rels": rels(rel("rId1", "customXmlProps", "itemProps1.xml")),
        "customXml/itemProps1.xml": CUSTOM_PROPS,
    }, {
        "xl/workbook.xml": workbook,
        "xl/_rels/workbook.xml.rels": workbook_rels,
        "[Content_Types].xml": content_types,
        "_rels/.rels": package_rels,
        "xl/styles.xml": styles_extras,
    })
    return path


def part_root(package, name):
    return ET.fromstring(package.read(name))


def relationships(package, part):
    """{id: (type, full target or external target, mode)} of a part."""
    folder, base = posixpath.split(part)
    name = posixpath.join(folder, "_rels", base + ".rels")
    if name not in package.namelist():
        return {}
    found = {}
    for item in part_root(package, name):
        target = item.get("Target")
        external = item.get("TargetMode") == "External"
        if not external:
            target = posixpath.normpath(posixpath.join(folder, target)).lstrip("/")
        found[item.get("Id")] = (item.get("Type").rsplit("/", 1)[-1], target, external)
    return found


def check_package(path):
    """Every r:id of every XML part resolves; every internal target is in the package and has a
    content type."""
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        names = set(package.namelist())
        types = package.read("[Content_Types].xml").decode()
        for name in names:
            if name.endswith(".rels") or not name.endswith(".xml") or name.startswith("["):
                continue
            links = relationships(package, name)
            for item in part_root(package, name).iter():
                for key, value in item.attrib.items():
                    if key == R:
                        assert value in links, (name, value, links)
            for rid, (kind, target, external) in links.items():
                if not external:
                    assert target in names, (name, rid, target)
                    ext = target.rsplit(".", 1)[-1]
                    assert ('PartName="/%s"' % target in types
                            or 'Extension="%s"' % ext in types), (target, types)


def names_of(path):
    """(name, localSheetId, text, hidden, comment) of each defined name, sorted."""
    with zipfile.ZipFile(path) as package:
        found = part_root(package, "xl/workbook.xml").iter(M + "definedName")
        return sorted((n.get("name"), n.get("localSheetId"), n.text,
                       n.get("hidden") in ("1", "true"), n.get("comment")) for n in found)


def same_tree(a, b):
    """Equal elements: tags, attributes, texts (whitespace between elements aside)."""
    return (a.tag == b.tag and a.attrib == b.attrib and (a.text or "").strip() ==
            (b.text or "").strip() and len(a) == len(b)
            and all(same_tree(x, y) for x, y in zip(a, b)))


def element(package, tag):
    found = part_root(package, "xl/workbook.xml").find(M + tag)
    return dict(found.attrib) if found is not None else None


def compare_workbook_level(source, out, sheets_moved):
    """What the workbook part, its parts and the styles part of out keep from source."""
    with zipfile.ZipFile(source) as before, zipfile.ZipFile(out) as after:
        for tag in ("fileSharing", "workbookProtection", "oleSize", "smartTagPr",
                    "webPublishing"):
            assert element(after, tag) == element(before, tag), (tag, element(after, tag))
        assert element(after, "workbookPr")["codeName"] == "Book"
        assert element(after, "workbookPr")["filterPrivacy"] == "1"
        calc = element(after, "calcPr")
        assert (calc["calcId"], calc["calcMode"], calc["iterateCount"], calc["iterateDelta"]) \
            == ("191029", "manual", "7", "0.5"), calc
        view = element(after, "bookViews/" + M + "workbookView")
        # The first tab shown was A, the active one B, wherever they are now.
        first = None if sheets_moved else "1"
        assert (view.get("firstSheet"), view.get("activeTab")) == (first, "2"), view
        recovery = part_root(after, "xl/workbook.xml").findall(M + "fileRecoveryPr")
        assert [dict(r.attrib) for r in recovery] == [{"crashSave": "1"}, {"autoRecover": "0"}]

        # External links in their order, with their targets, cached values and items.
        book_links = relationships(after, "xl/workbook.xml")
        refs = [r.get(R) for r in part_root(after, "xl/workbook.xml").iter(M + "externalReference")]
        assert len(refs) == 3, refs
        for number, rid in enumerate(refs, 1):
            kind, target, _ = book_links[rid]
            assert (kind, target) == ("externalLink",
                                      "xl/externalLinks/externalLink%d.xml" % number)
        link = part_root(after, "xl/externalLinks/externalLink1.xml")
        book = link.find(M + "externalBook")
        assert relationships(after, "xl/externalLinks/externalLink1.xml")[book.get(R)] == \
            ("externalLinkPath", "file:///C:/data/other%20book.xlsx", True)
        assert [s.get("val") for s in book.iter(M + "sheetName")] == ["Src", "Other"]
        cells = {c.get("r"): (c.get("t", "n"), c.findtext(M + "v")) for c in book.iter(M + "cell")}
        assert cells == {"A1": ("n", "0.30000000000000004"), "B1": ("str", "text & more"),
                         "C3": ("b", "1"), "D3": ("e", "#N/A")}, cells
        assert [r.get("r") for r in book.iter(M + "row")] == ["1", "3"]
        assert [dict(d.attrib) for d in book.iter(M + "definedName")] == \
            [{"name": "Far", "refersTo": "=Src!$A$1", "sheetId": "0"}]
        assert [s.get("refreshError") for s in book.iter(M + "sheetData")] == [None, "1"]
        dde = part_root(after, "xl/externalLinks/externalLink2.xml").find(M + "ddeLink")
        assert (dde.get("ddeService"), dde.get("ddeTopic")) == ("Server", "Topic")
        assert [(v.get("t", "n"), v.findtext(M + "val")) for v in dde.iter(M + "value")] == \
            [("n", "2.5"), ("str", "abc")]
        ole = part_root(after, "xl/externalLinks/externalLink3.xml").find(M + "oleLink")
        assert ole.get("progId") == "Package"
        assert relationships(after, "xl/externalLinks/externalLink3.xml")[ole.get(R)][1:] == \
            ("file:///C:/data/object.bin", True)

        # The pivot cache: numbered 1, its records byte for byte under the id the definition
        # names.
        cache = part_root(after, "xl/workbook.xml").find(M + "pivotCaches/" + M + "pivotCache")
        assert cache.get("cacheId") == "1"
        kind, definition, _ = book_links[cache.get(R)]
        assert (kind, definition) == ("pivotCacheDefinition",
                                      "xl/pivotCache/pivotCacheDefinition1.xml")
        root = part_root(after, definition)
        original = part_root(before, "xl/pivotCache/pivotCacheDefinition1.xml")
        assert same_tree(root, original)
        records = relationships(after, definition)[root.get(R)]
        assert records[0] == "pivotCacheRecords"
        assert after.read(records[1]) == RECORDS
        assert same_tree(part_root(after, "xl/connections.xml"), ET.fromstring(CONNECTIONS))
        assert after.read("customXml/item1.xml") == CUSTOM_ITEM
        assert after.read("customXml/itemProps1.xml") == CUSTOM_PROPS
        assert relationships(after, "customXml/item1.xml") == \
            {"rId1": ("customXmlProps", "customXml/itemProps1.xml", False)}

        # Style extras: the dxf border, the table style's dxfs, 64 palette entries.
        styles = part_root(after, "xl/styles.xml")
        dxfs = styles.findall(M + "dxfs/" + M + "dxf")
        assert len(dxfs) == 2
        border = dxfs[0].find(M + "border")
        assert border.find(M + "left").get("style") == "thin"
        assert border.find(M + "left/" + M + "color").get("rgb") == "FF00FF00"
        assert border.find(M + "bottom").get("style") == "double"
        assert dxfs[0].find(M + "protection") is None
        assert dxfs[1].find(M + "numFmt").attrib == {"numFmtId": "170", "formatCode": "0.000"}
        table = styles.find(M + "tableStyles")
        assert (table.get("defaultTableStyle"), table.get("defaultPivotStyle")) == \
            ("Mine", "PivotStyleLight16")
        assert [(e.get("type"), e.get("size"), e.get("dxfId"))
                for e in table.iter(M + "tableStyleElement")] == \
            [("wholeTable", None, "0"), ("firstRowStripe", "2", "1")]
        palette = [c.get("rgb") for c in styles.iter(M + "rgbColor")]
        want = ["FF%02X%02X%02X" % (i, 255 - i, i * 3 % 256) for i in range(64)]
        assert palette == want, palette[:3]
        assert [c.get("rgb") for c in styles.find(M + "colors/" + M + "mruColors")] == \
            ["FF123456"]
    check_package(out)


def libreoffice_reads(folder, path):
    out = os.path.join(folder, "lo-out")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo",
                    "--convert-to", "ods", "--outdir", out, path],
                   check=True, capture_output=True, timeout=240)
    converted = os.path.join(out, os.path.basename(path).rsplit(".", 1)[0] + ".ods")
    assert os.path.getsize(converted) > 0, converted


def check_roundtrip(folder, source):
    out = os.path.join(folder, "roundtrip.xlsx")
    run("xlsx", "roundtrip", source, out)
    assert names_of(out) == names_of(source), (names_of(out), names_of(source))
    compare_workbook_level(source, out, sheets_moved=False)
    return out


def check_replace_and_append(folder, source):
    """Replace moves Data from the front to before the last sheet: names and views follow their
    sheets, Data's own name is the new Data's; append keeps them all."""
    csv = os.path.join(folder, "in.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("ID,NAME\n1,a\n2,b\n")
    target = os.path.join(folder, "replace.xlsx")
    shutil.copy(source, target)
    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "replace", "--csv", csv,
        "--numeric", "1")
    book = openpyxl.load_workbook(target, keep_links=False)
    assert book.sheetnames == ["A", "Data", "B"], book.sheetnames
    assert book.active.title == "B"
    moved = {("Local", "2", "B!$B$2", False, None), ("OfData", "1", "Data!$A$1", False, None),
             ("_xlnm.Print_Area", "2", "'B'!$A$1:$C$5", False, None),
             ("_xlnm.Print_Titles", "0", "'A'!1:1", False, None)}
    kept = {n for n in names_of(source) if n[1] is None}
    assert len(kept) == 2
    assert set(names_of(target)) == kept | moved, names_of(target)
    assert book["A"]["A2"].value == 2 and book["B"]["B2"].value == "x"
    assert (book["B"].print_area, book["A"].print_title_rows) == (["$A$1:$C$5"], "1:1"), \
        (book["B"].print_area, book["A"].print_title_rows)
    assert book.defined_names["Total"].attr_text == "A!$A$1:$A$2"
    assert [[c.value for c in r] for r in book["Data"].iter_rows()] == [["ID", "NAME"],
                                                                        [1, "a"], [2, "b"]]
    compare_workbook_level(source, target, sheets_moved=True)

    run("xlsx", "export", "--file", target, "--sheet", "Data", "--mode", "append", "--csv", csv,
        "--numeric", "1")
    book = openpyxl.load_workbook(target, keep_links=False)
    assert [r[0] for r in book["Data"].iter_rows(values_only=True)] == ["ID", 1, 2, 1, 2]
    assert set(names_of(target)) == kept | moved
    compare_workbook_level(source, target, sheets_moved=True)
    libreoffice_reads(folder, target)


def check_libreoffice_links(folder):
    """A workbook LibreOffice made with a named range and an external reference reads and comes
    back with both; LibreOffice reads the result."""
    other = os.path.join(folder, "other.xlsx")
    book = openpyxl.Workbook()
    book.active.title = "Src"
    book.active["A1"] = 42
    book.save(other)
    fods = os.path.join(folder, "linked.fods")
    with open(fods, "w", encoding="utf-8") as f:
        f.write(
            '<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names'
            ':tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:'
            'xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.'
            'spreadsheet"><office:body><office:spreadsheet><table:named-expressions>'
            '<table:named-range table:name="MyRange" table:base-cell-address="$Main.$A$1" '
            'table:cell-range-address="$Main.$A$1:.$B$2"/></table:named-expressions>'
            '<table:table table:name="Main"><table:table-row><table:table-cell table:formula='
            "\"of:=['file://%s'#$Src.A1]\" office:value-type=\"float\" office:value=\"42\">"
            '<text:p>42</text:p></table:table-cell></table:table-row></table:table>'
            '</office:spreadsheet></office:body></office:document>' % other)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo",
                    "--convert-to", "xlsx", "--outdir", folder, fods],
                   check=True, capture_output=True, timeout=240)
    made = os.path.join(folder, "linked.xlsx")
    out = os.path.join(folder, "linked-out.xlsx")
    run("xlsx", "roundtrip", made, out)
    assert names_of(out) == names_of(made) and names_of(out)[0][0] == "MyRange"
    with zipfile.ZipFile(made) as before, zipfile.ZipFile(out) as after:
        link = "xl/externalLinks/externalLink1.xml"
        source_target = list(relationships(before, link).values())
        assert list(relationships(after, link).values()) == source_target, source_target
    formula = openpyxl.load_workbook(out)["Main"]["A1"].value
    assert formula == openpyxl.load_workbook(made)["Main"]["A1"].value, formula
    assert str(formula).startswith("=[1]"), formula
    check_package(out)
    libreoffice_reads(folder, out)


def check_lost_relationships(folder, source):
    """A pivot table relates the cache by its new number; a cache that relates more than its
    records can not be written back: the workbook is refused and nothing is written."""
    path = os.path.join(folder, "pivot-table.xlsx")
    table = ('<pivotTableDefinition xmlns="%s" name="P" cacheId="9" dataCaption="Values">'
             '<location ref="D1:E3" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/>'
             '</pivotTableDefinition>' % MAIN).encode()
    add_parts(source, path, {
        "xl/pivotTables/pivotTable1.xml": table,
        "xl/pivotTables/_rels/pivotTable1.xml.rels":
            rels(rel("rId1", "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml")),
        "xl/worksheets/_rels/sheet2.xml.rels":
            rels(rel("rId1", "pivotTable", "../pivotTables/pivotTable1.xml")),
    }, {"[Content_Types].xml": lambda t: t.replace(
        "</Types>", override("xl/pivotTables/pivotTable1.xml", "pivotTable") + "</Types>")})
    # A cache whose source is another workbook relates it: that relationship is not kept.
    external = os.path.join(folder, "external-source.xlsx")
    add_parts(source, external, {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels": rels(
        rel("rId1", "pivotCacheRecords", "pivotCacheRecords1.xml"),
        rel("rId2", "externalLinkPath", "source.xlsx", True))}, {})
    # The pivot table itself is read and written: it relates the cache by its new number.
    out = path + "-out.xlsx"
    run("xlsx", "roundtrip", path, out)
    with zipfile.ZipFile(out) as package:
        tables = [n for n in package.namelist() if n.startswith("xl/pivotTables/pivotTable")]
        assert len(tables) == 1, tables
        assert part_root(package, tables[0]).get("cacheId") == "1"
        assert [v[:2] for v in relationships(package, tables[0]).values()] == \
            [("pivotCacheDefinition", "xl/pivotCache/pivotCacheDefinition1.xml")]
    check_package(out)
    # A part nobody reads that relates the styles part (read, written anew) would lose it.
    kept = os.path.join(folder, "kept-relates-styles.xlsx")
    add_parts(source, kept, {
        "xl/extra/data.xml": b"<data/>",
        "xl/extra/_rels/data.xml.rels": rels(rel("rId1", "styles", "../styles.xml")),
    }, {"xl/_rels/workbook.xml.rels": lambda t: t.replace(
        "</Relationships>", '<Relationship Id="rIdK" Type="urn:kept/keptData" '
        'Target="extra/data.xml"/></Relationships>', 1)})
    for path, what in ((external, "pivotCacheDefinition"), (kept, "keptData")):
        out = path + "-out.xlsx"
        result = run("xlsx", "roundtrip", path, out, expect=2)
        assert "can not be written back yet" in result.stderr and what in result.stderr, \
            result.stderr
        assert not os.path.exists(out)


def check_invalid_items(folder, source):
    """A name of a sheet the workbook does not have and an external cell without a reference are
    skipped; the rest reads and writes back."""
    path = os.path.join(folder, "invalid.xlsx")
    add_parts(source, path, {}, {
        "xl/workbook.xml": lambda t: t.replace(
            "</definedNames>", '<definedName name="Nowhere" localSheetId="7">A!$A$1'
            '</definedName></definedNames>', 1),
        "xl/externalLinks/externalLink1.xml": lambda t: t.replace(
            '<cell r="C3" t="b">', '<cell r="??"><v>1</v></cell><cell r="C3" t="b">', 1),
    })
    out = os.path.join(folder, "invalid-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    assert names_of(out) == names_of(source)
    compare_workbook_level(source, out, sheets_moved=False)


def main():
    folder = tempfile.mkdtemp(prefix="sstool-workbook-parts-")
    try:
        source = make_fixture(folder)
        if len(sys.argv) > 2:
            shutil.copy(source, os.path.join(sys.argv[2], "workbook_level_parts.xlsx"))
        check_package(source)
        check_roundtrip(folder, source)
        check_invalid_items(folder, source)
        check_lost_relationships(folder, source)
        check_replace_and_append(folder, source)
        check_libreoffice_links(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
