"""Drives `sstool xlsx dump|roundtrip|export` on workbooks whose sheets have comments, tables and
chartsheets: made by openpyxl, converted by LibreOffice (comments with its own VML) and gnumeric,
and edited with zipfile. The dump is compared with openpyxl's view; after every replace and
append openpyxl compares the untouched sheets (comments with authors, tables with their areas,
styles and filters) with the input, zipfile checks that every relationship id resolves, kept
parts come back byte for byte, and every sheet's VML drawing has its own shape-id block;
LibreOffice converts the result."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.chartsheet.protection import ChartsheetProtection
from openpyxl.comments import Comment
from openpyxl.worksheet.filters import AutoFilter, CustomFilter, CustomFilters, FilterColumn
from openpyxl.worksheet.table import Table, TableStyleInfo

SSTOOL = sys.argv[1]
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def dump(path):
    import json
    return {s["name"]: s for s in json.loads(run("xlsx", "dump", path).stdout)["sheets"]}


HASHED_PROTECTION = {"algorithmName": "SHA-512", "hashValue": "aGFzaA==",
                     "saltValue": "c2FsdA==", "spinCount": "100000"}


def make_openpyxl(path, chart=True):
    wb = openpyxl.Workbook()
    notes = wb.active
    notes.title = "Notes"
    notes["A1"] = "x"
    notes["A1"].comment = Comment("first note", "Alice")
    notes["C3"] = 3
    notes["C3"].comment = Comment("two\nlines, caf\u00e9", "Bob")
    notes["B7"].comment = Comment("again Alice", "Alice")
    wb.create_sheet("Data")["A1"] = "old"
    tables = wb.create_sheet("Tables")
    tables.append(["Name", "Qty", "Price"])
    for row in (["a", 1, 2.5], ["b", 2, 3.5], ["c", 3, 4.5]):
        tables.append(row)
    stock = Table(displayName="Stock", ref="A1:C4")
    stock.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True,
                                          showFirstColumn=True)
    stock.autoFilter = AutoFilter(ref="A1:C4", filterColumn=[FilterColumn(
        colId=1, customFilters=CustomFilters(customFilter=[
            CustomFilter(operator="greaterThan", val="1")]))])
    tables.add_table(stock)
    tables["F1"], tables["F2"] = "Other", 7
    other = Table(displayName="Other", ref="F1:F2")
    other.tableStyleInfo = TableStyleInfo(name="TableStyleLight1", showColumnStripes=True)
    tables.add_table(other)
    more = wb.create_sheet("More")
    more["B2"] = "y"
    more["B2"].comment = Comment("on the last sheet", "Carol")
    if chart:
        sheet = wb.create_chartsheet("Chart")
        bars = BarChart()
        bars.add_data(Reference(tables, min_col=2, min_row=1, max_row=4), titles_from_data=True)
        sheet.add_chart(bars)
        # Protected with a hashed password, as later editions protect it.
        sheet.sheetProtection = ChartsheetProtection(content=True, objects=True,
                                                     **HASHED_PROTECTION)
    wb.save(path)


def comments_of(path):
    """Per worksheet, {cell: (text, author)} as openpyxl reads them."""
    book = openpyxl.load_workbook(path)
    return {ws.title: {c.coordinate: (c.comment.text, c.comment.author)
                       for row in ws.iter_rows() for c in row if c.comment}
            for ws in book.worksheets}


def tables_of(path):
    book = openpyxl.load_workbook(path)
    found = {}
    for ws in book.worksheets:
        for table in ws.tables.values():
            style = table.tableStyleInfo
            filters = [(f.colId, [(c.operator, c.val) for c in f.customFilters.customFilter])
                       for f in (table.autoFilter.filterColumn if table.autoFilter else [])
                       if f.customFilters]
            found[(ws.title, table.displayName)] = (
                table.ref, style.name if style else None,
                bool(style and style.showRowStripes), bool(style and style.showFirstColumn),
                table.autoFilter.ref if table.autoFilter else None, filters,
                [c.name for c in table.tableColumns])
    return found


def resolve(base, target):
    if target.startswith("/"):
        base = ""
    parts = (base.rsplit("/", 1)[0] + "/" + target).split("/") if base else target.split("/")
    out = []
    for part in parts:
        if part == "..":
            out.pop()
        elif part not in ("", "."):
            out.append(part)
    return "/".join(out)


def check_package(path, ours=True):
    """Every internal relationship target exists, every r:id of a part names a relationship of
    it, each part has a content type; in what we wrote the VML drawings' shape-id blocks differ
    and each has one note per comment. Returns the parts' bytes by name."""
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        data = {n: package.read(n) for n in names}
    types = data["[Content_Types].xml"].decode()
    for name in names:
        if name.endswith(".rels"):
            folder, rels = name.split("_rels/")
            source = folder + rels[:-len(".rels")]
            ids = set()
            for rel in ET.fromstring(data[name]).iter(PKG + "Relationship"):
                ids.add(rel.get("Id"))
                if rel.get("TargetMode") != "External":
                    assert resolve(source, rel.get("Target")) in names, (name, rel.attrib)
            if source in names and source.endswith(".xml"):
                for element in ET.fromstring(data[source]).iter():
                    for key, value in element.attrib.items():
                        if key.startswith(REL):
                            assert value in ids, (source, key, value)
        elif name != "[Content_Types].xml":
            ext = name.rsplit(".", 1)[-1]
            assert ('PartName="/%s"' % name in types or 'Extension="%s"' % ext in types), name
    if not ours:
        return data
    blocks = []
    for name in names:
        if name.endswith(".vml"):
            found = re.search(rb'idmap[^>]*data="([^"]*)"', data[name])
            if found:  # LibreOffice writes none
                blocks.append(found.group(1))
    assert len(blocks) == len(set(blocks)), blocks
    # One note shape per comment: shapes read are put back, never added twice.
    for name in names:
        if name.startswith("xl/comments"):
            notes = len(re.findall(rb"<comment ", data[name]))
            sheet_rels = [r for r in names if r.startswith("xl/worksheets/_rels/")
                          and ("/" + name.rsplit("/", 1)[1]).encode() in data[r]]
            assert len(sheet_rels) == 1, (name, sheet_rels)
            vml = re.search(rb'Target="([^"]*\.vml)"', data[sheet_rels[0]])
            assert vml, sheet_rels[0]
            drawing = data[resolve("xl/worksheets/x", vml.group(1).decode())]
            assert len(re.findall(rb'ObjectType="Note"', drawing)) == notes, (name, drawing)
    return data


def check_dump(path):
    sheets = dump(path)
    book_comments = comments_of(path)
    for name, want in book_comments.items():
        got = {c["ref"]: (c["text"], c["author"]) for c in sheets[name]["comments"]}
        assert got == want, (name, got, want)
    want_tables = {(sheet, name): value[0] for (sheet, name), value in tables_of(path).items()}
    got_tables = {(sheet, t["name"]): t["ref"] for sheet, s in sheets.items() for t in s["tables"]}
    assert got_tables == want_tables, (got_tables, want_tables)
    return sheets


def check_kept(before, after, names):
    for name in names:
        assert after[name] == before[name], name


def check_exports(folder, source, label, chart_parts=()):
    """Replace, then append, into the sheet Data; everything else stays."""
    csv = os.path.join(folder, "rows.csv")
    with open(csv, "w") as f:
        f.write("n,t\n1,a\n2,b\n")
    comments = comments_of(source)
    tables = tables_of(source)
    before = check_package(source, ours=False)
    path = os.path.join(folder, label + "-out.xlsx")
    shutil.copy(source, path)
    order = openpyxl.load_workbook(source).sheetnames
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", path, "--sheet", "Data", "--mode", mode, "--csv", csv,
            "--numeric", "1")
        book = openpyxl.load_workbook(path)
        # Where the exporter puts Data is its own rule; the other sheets keep their order.
        others = [n for n in order if n != "Data"]
        assert [n for n in book.sheetnames if n != "Data"] == others, (mode, book.sheetnames)
        assert "Data" in book.sheetnames
        got = comments_of(path)
        for sheet, notes in comments.items():
            if sheet != "Data":
                assert got[sheet] == notes, (label, mode, sheet, got[sheet], notes)
        assert tables_of(path) == tables, (label, mode, tables_of(path), tables)
        rows = [list(r) for r in book["Data"].iter_rows(values_only=True)]
        want = [["n", "t"], [1, "a"], [2, "b"]] + ([[1, "a"], [2, "b"]] if mode == "append" else [])
        assert rows == want, (label, mode, rows)
        after = check_package(path)
        check_kept(before, after, chart_parts)
        check_dump(path)
    return path


def libreoffice(folder, source, name):
    out = os.path.join(folder, "lo-" + name)
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", "xlsx", "--outdir", out, source],
                   check=True, capture_output=True, timeout=240)
    return os.path.join(out, os.path.basename(source))


def check_openpyxl(folder):
    source = os.path.join(folder, "made.xlsx")
    make_openpyxl(source)
    sheets = check_dump(source)
    assert [c["author"] for c in sheets["Notes"]["comments"]] == ["Alice", "Bob", "Alice"]
    assert sheets["Tables"]["tables"] == [{"name": "Stock", "ref": "A1:C4"},
                                          {"name": "Other", "ref": "F1:F2"}]
    assert sheets["Chart"]["cells"] == [] and sheets["Chart"]["comments"] == []
    with zipfile.ZipFile(source) as package:
        chart_parts = [n for n in package.namelist() if n.startswith(("xl/charts/", "xl/drawings/d"))]
    out = check_exports(folder, source, "openpyxl", chart_parts)
    with zipfile.ZipFile(out) as package:
        names = package.namelist()
        types = package.read("[Content_Types].xml").decode()
        chartsheet = [n for n in names if n.startswith("xl/chartsheets/sheet")]
        assert len(chartsheet) == 1, names
        assert ('PartName="/%s" ContentType="application/vnd.openxmlformats-officedocument.'
                'spreadsheetml.chartsheet+xml"' % chartsheet[0]) in types or \
            ('ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.'
             'chartsheet+xml" PartName="/%s"' % chartsheet[0]) in types, types
        root = ET.fromstring(package.read(chartsheet[0]))
        main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        assert root.find(main + "sheetViews/" + main + "sheetView") is not None
        assert root.find(main + "drawing") is not None
        # The hashed password stays: dropped, it would leave the chart sheet unprotected.
        protection = root.find(main + "sheetProtection")
        assert protection is not None
        assert {key: protection.get(key) for key in HASHED_PROTECTION} == HASHED_PROTECTION, \
            protection.attrib
        assert (protection.get("content"), protection.get("objects")) == ("1", "1")
    book = openpyxl.load_workbook(out)
    assert [cs.title for cs in book.chartsheets] == ["Chart"]
    # Rows appended to a chart sheet would be lost: refused, the workbook left as it was.
    kept = open(out, "rb").read()
    csv = os.path.join(folder, "rows.csv")
    result = run("xlsx", "export", "--file", out, "--sheet", "Chart", "--mode", "append",
                 "--csv", csv, expect=2)
    assert 'The chart sheet "Chart" can not hold cells' in result.stderr, result.stderr
    assert open(out, "rb").read() == kept
    converted = libreoffice(folder, out, "result")
    assert tables_of(converted).keys() == tables_of(out).keys()
    assert comments_of(converted)["Notes"].keys() == comments_of(out)["Notes"].keys()
    return source


def check_other_makers(folder):
    """LibreOffice writes comments with its own VML; gnumeric its own comments part. (Both
    turn a chartsheet into a sheet with a drawing: the source has none.)"""
    source = os.path.join(folder, "plain.xlsx")
    make_openpyxl(source, chart=False)
    converted = libreoffice(folder, source, "made")
    sheets = check_dump(converted)
    assert {c["ref"] for c in sheets["Notes"]["comments"]} == {"A1", "C3", "B7"}
    check_exports(folder, converted, "libreoffice")
    gnumeric = os.path.join(folder, "gnumeric.xlsx")
    subprocess.run(["ssconvert", source, gnumeric], check=True, capture_output=True, timeout=240)
    sheets = check_dump(gnumeric)
    assert {c["ref"] for c in sheets["Notes"]["comments"]} == {"A1", "C3", "B7"}
    assert [t["name"] for t in sheets["Tables"]["tables"]] in ([], ["Stock", "Other"])
    # Its workbook holds more that is not written back yet (its style and name extras); none of
    # it is a comment, a note drawing or a table.
    result = subprocess.run([SSTOOL, "xlsx", "roundtrip", gnumeric, gnumeric + ".out"],
                            capture_output=True, text=True)
    if result.returncode == 0:
        check_package(gnumeric + ".out")
    else:
        for mine in ("legacyDrawing", "tableParts", "comments", "pivot"):
            assert mine not in result.stderr, result.stderr


def rewrite(src, dest, changes):
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename in changes:
                data = changes[item.filename](data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)


def check_edited(folder, source):
    """Escapes in comment texts stay as the file has them; a rich comment keeps its runs; a
    comment naming an author the part lacks is read without one."""
    with zipfile.ZipFile(source) as package:
        comments = next(n for n in package.namelist() if n.startswith("xl/comments"))
    path = os.path.join(folder, "edited.xlsx")

    def change(text):
        text = text.replace("<t>first note</t>", "<t>tab_x0009_and _x005F_x0041_</t>", 1)
        text = re.sub(r"<text><t>again Alice</t></text>",
                      '<text><r><t>plain </t></r><r><rPr><b/><sz val="9"/><rFont val="Tahoma"/>'
                      "</rPr><t>bold</t></r></text>", text)
        return text.replace('authorId="1"', 'authorId="7"', 1)

    rewrite(source, path, {comments: change})
    notes = {c["ref"]: c for c in dump(path)["Notes"]["comments"]}
    assert notes["A1"]["text"] == "tab\tand _x0041_", notes["A1"]
    assert notes["B7"]["text"] == "plain bold", notes["B7"]
    assert notes["C3"]["author"] == "", notes["C3"]
    out = os.path.join(folder, "edited-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    check_package(out)
    with zipfile.ZipFile(out) as package:
        text = package.read(next(n for n in package.namelist()
                                 if n.startswith("xl/comments"))).decode().replace("\r", "")
    assert "tab_x0009_and _x005F_x0041_" in text, text
    assert re.search(r"<r><rPr>(?:(?!</rPr>).)*<b ?/>(?:(?!</rPr>).)*</rPr><t>bold</t></r>",
                     text), text
    assert openpyxl.load_workbook(out)["Notes"]["B7"].comment.text == "plain bold"


def check_table_filter_extensions(folder, source):
    """Extension lists inside a table (the table's, a column's, its filter's, a filter column's,
    its sort state's) come back in their place through a round trip; one that names a
    differential format by index (renumbered by every write) refuses the write back, naming the
    table part, and nothing is written."""
    with zipfile.ZipFile(source) as package:
        table = next(n for n in package.namelist() if n.startswith("xl/tables/")
                     and 'displayName="Stock"' in package.read(n).decode())

    def ext(place, extra=""):
        return (f'<extLst><ext uri="{{6D4C7A1E-0000-4000-8000-000000000001}}" '
                f'xmlns:k="urn:kept"><k:at place="{place}"{extra}/></ext></extLst>')
    column = '<filterColumn colId="0"><filters><filter val="x"/></filters>{}</filterColumn>'
    sort = '<sortState ref="A2:C4"><sortCondition ref="A2:A4"/>{}</sortState>'
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    kept = "{urn:kept}at"
    filter_ = f'<autoFilter ref="A1:C4">{column.format(ext("column"))}' \
              f'{sort.format(ext("sort"))}{ext("filter")}</autoFilter>'

    def with_extensions(text, extra=""):
        text = text.replace('<autoFilter ref="A1:C4"/>', filter_, 1)
        text = re.sub(r"(<tableColumn [^>]*?)/>",
                      lambda m: m.group(1) + ">" + ext("table column") + "</tableColumn>",
                      text, count=1)
        return text.replace("</table>", ext("table", extra) + "</table>")

    path = os.path.join(folder, "filter-ext.xlsx")
    rewrite(source, path, {table: with_extensions})
    out = path + ".out.xlsx"
    run("xlsx", "roundtrip", path, out)
    with zipfile.ZipFile(out) as package:
        written = ET.fromstring(package.read(next(
            n for n in package.namelist() if n.startswith("xl/tables/")
            and 'displayName="Stock"' in package.read(n).decode())))
    places = {
        "table": written,
        "table column": written.find(f"{main}tableColumns/{main}tableColumn"),
        "filter": written.find(f"{main}autoFilter"),
        "column": written.find(f"{main}autoFilter/{main}filterColumn"),
        "sort": written.find(f"{main}autoFilter/{main}sortState"),
    }
    for place, element in places.items():
        found = element.find(f"{main}extLst/{main}ext/{kept}")
        assert found is not None and found.get("place") == place, (place, ET.tostring(element))
    assert written.find(f"{main}autoFilter/{main}filterColumn/{main}filters/{main}filter") \
        .get("val") == "x"
    assert written.find(f"{main}autoFilter/{main}sortState/{main}sortCondition") \
        .get("ref") == "A2:A4"
    openpyxl.load_workbook(out)
    # A differential format named by index can not be kept.
    path = os.path.join(folder, "filter-ext-dxf.xlsx")
    rewrite(source, path, {table: lambda text: with_extensions(text, ' dxfId="0"')})
    out = path + ".out.xlsx"
    result = subprocess.run([SSTOOL, "xlsx", "roundtrip", path, out], capture_output=True,
                            text=True)
    assert result.returncode != 0 and f"{table}: element 'extLst'" in result.stderr, \
        (result.returncode, result.stderr)
    assert not os.path.exists(out)


def main():
    folder = tempfile.mkdtemp(prefix="sstool-sub-parts-")
    try:
        source = check_openpyxl(folder)
        check_edited(folder, source)
        check_table_filter_extensions(folder, source)
        check_other_makers(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
