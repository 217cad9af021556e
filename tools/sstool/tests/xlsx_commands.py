"""Drives `sstool xlsx write|export`: workbooks made from CSV files through the exporter's Excel
writer, read back by openpyxl (values and types, numbers bit-exact against Python's float of the
source text where a double holds it exactly), by LibreOffice and gnumeric (small fixtures), and taken apart with zipfile and
ElementTree (part order, attributes, style indexes, relationships, content types); the sheet part
is the same byte for byte under a German locale; the export modes on new and existing files."""
import csv
import decimal
import os
import posixpath
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
import openpyxl.styles

SSTOOL = sys.argv[1]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
VT = "{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}"
APP = "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}"
R_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"

# Column 1 and 3 are numeric; the texts try blanks at the edges, line breaks, formula look-alikes,
# escapes, markup characters, non-ASCII and a long value.
LONG = "long " * 20000
ROWS = [
    ["1", " lead", "0.30000000000000004", "x"],
    ["2", "trail ", "1.5E15", "=SUM(A1)"],
    ["3", "two\nlines", "1e-5", "_x0041_"],
    ["4", "cr\r", "", "a & b < c > \" '"],
    ["5", "", "12abc", "caf\u00e9 \U0001F600"],
    ["-0.5", "\ttab", "123456789012345678", LONG],
    ["", "x", "-1.7976931348623157e308", ""],
]
HEADER = ["id", "text", "amount", "note"]


def run(*args, env=None, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True, env=env)
    assert result.returncode == expect, (args, result.returncode, result.stderr)
    return result


def write_csv(folder, name, header, rows):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(header)
        writer.writerows(rows)
    return path


def expected_cell(value, numeric):
    """What the writer's cell rule makes of a CSV value: None for no cell; a number a double can
    not hold (its shortest text is another decimal) stays the text of its exact digits."""
    if numeric:
        if value == "":
            return None
        try:
            number = float(value)
        except ValueError:
            return value
        return number if decimal.Decimal(repr(number)) == decimal.Decimal(value) else value
    return value


def sheet_values(path):
    book = openpyxl.load_workbook(path)
    return {sheet.title: [list(row) for row in sheet.iter_rows(values_only=True)]
            for sheet in book}


def check_values(path, sheet, header, rows, numeric):
    values = sheet_values(path)[sheet]
    assert values[0] == header, values[0]
    assert len(values) == len(rows) + 1
    for row, got in zip(rows, values[1:]):
        for column, text in enumerate(row):
            want = expected_cell(text, column + 1 in numeric)
            cell = got[column] if column < len(got) else None
            if isinstance(want, float):
                assert isinstance(cell, (int, float)) and float(cell) == want and \
                    float(cell).hex() == want.hex(), (text, cell)
            else:
                assert cell == want or (want == "" and cell == ""), (repr(text)[:40], cell)
                assert want is None or isinstance(cell, str), (text, cell)


def cell_style_names(path):
    with zipfile.ZipFile(path) as package:
        styles = ET.fromstring(package.read("xl/styles.xml"))
    return [style.get("name") for style in styles.find(f"{MAIN}cellStyles")]


def check_package(path, sheet_names):
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        names = package.namelist()
        parts = {name: package.read(name) for name in names}
    trees = {name: ET.fromstring(data) for name, data in parts.items()}
    sheets = [f"xl/worksheets/sheet{n}.xml" for n in range(1, len(sheet_names) + 1)]
    order = ["docProps/core.xml", "docProps/app.xml", "xl/styles.xml", *sheets]
    if "xl/sharedStrings.xml" in names:
        order.append("xl/sharedStrings.xml")
    order += ["xl/workbook.xml", "xl/theme/theme1.xml", "[Content_Types].xml", "_rels/.rels",
              "xl/_rels/workbook.xml.rels"]
    assert names == order, names

    app = trees["docProps/app.xml"]
    pairs = [v.text for v in app.find(f"{APP}HeadingPairs").iter() if v.tag in
             (f"{VT}lpstr", f"{VT}i4")]
    assert pairs == ["Worksheets", str(len(sheet_names))], pairs
    titles = [v.text for v in app.find(f"{APP}TitlesOfParts").iter(f"{VT}lpstr")]
    assert titles == sheet_names, titles

    workbook = trees["xl/workbook.xml"]
    listed = workbook.find(f"{MAIN}sheets").findall(f"{MAIN}sheet")
    assert [s.get("name") for s in listed] == sheet_names
    assert [s.get("sheetId") for s in listed] == [str(n) for n in range(1, len(listed) + 1)]
    assert workbook.find(f"{MAIN}definedNames") is None

    styles = trees["xl/styles.xml"]
    counts = {child.tag.replace(MAIN, ""): int(child.get("count")) for child in styles
              if child.get("count") is not None}
    assert counts == {"fonts": 1, "fills": 2, "borders": 1, "cellStyleXfs": 1, "cellXfs": 1,
                      "cellStyles": 1}, counts
    assert styles.find(f"{MAIN}cellStyles")[0].get("name") == "Normal"
    xf_count = counts["cellXfs"]

    if "xl/sharedStrings.xml" in trees:
        sst = trees["xl/sharedStrings.xml"]
        items = sst.findall(f"{MAIN}si")
        assert int(sst.get("count")) == len(items)
        for item in items:
            for t in item.iter(f"{MAIN}t"):
                text = t.text or ""
                edges = text[:1] + text[-1:]
                wants = any(c in edges for c in " \t\r\n")
                assert (t.get(XML_SPACE) == "preserve") == wants, repr(text[:20])

    order_of_children = ["sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols",
                         "sheetData", "mergeCells", "phoneticPr", "hyperlinks", "printOptions",
                         "pageMargins", "pageSetup", "headerFooter"]
    for name in sheets:
        tree = trees[name]
        tags = [child.tag.replace(MAIN, "") for child in tree]
        assert tags == sorted(tags, key=order_of_children.index), tags
        for empty in ("cols", "mergeCells", "hyperlinks"):
            element = tree.find(f"{MAIN}{empty}")
            assert element is None or len(element) > 0, empty
        assert tree.find(f"{MAIN}pageSetup").get("paperSize") not in (None, "0")
        for cell in tree.iter(f"{MAIN}c"):
            assert int(cell.get("s", "0")) < xf_count

    # Every relationship target is a part, every part has a content type.
    types = trees["[Content_Types].xml"]
    defaults = {d.get("Extension").lower() for d in types.findall(f"{CT}Default")}
    overrides = {o.get("PartName") for o in types.findall(f"{CT}Override")}
    for name in names:
        if name == "[Content_Types].xml":
            continue
        assert "/" + name in overrides or name.rsplit(".", 1)[-1].lower() in defaults, name
    for name in names:
        if not name.endswith(".rels"):
            continue
        folder = posixpath.dirname(posixpath.dirname(name))
        for rel in trees[name].findall(f"{REL}Relationship"):
            target = posixpath.normpath(posixpath.join(folder, rel.get("Target")))
            assert target in names, (name, target)
    return parts


def check_write(folder):
    source = write_csv(folder, "in.csv", HEADER, ROWS)
    out = os.path.join(folder, "out.xlsx")
    run("xlsx", "write", out, "--sheet", "Data", "--csv", source, "--numeric", "1,3")
    check_values(out, "Data", HEADER, ROWS, {1, 3})
    check_package(out, ["Data"])
    assert sorted(os.listdir(folder)) == ["in.csv", "out.xlsx"], os.listdir(folder)


def check_readers(folder):
    """LibreOffice and gnumeric read the same values from a small workbook."""
    header = ["n", "t"]
    rows = [["1.5", "caf\u00e9"], ["0.1", " lead"], ["1E-5", "a,b"], ["", "=1+1"],
            ["12345678901234", "x"]]
    source = write_csv(folder, "small.csv", header, rows)
    out = os.path.join(folder, "small.xlsx")
    run("xlsx", "write", out, "--sheet", "S", "--csv", source, "--numeric", "1")
    want = [header, ["1.5", "caf\u00e9"], ["0.1", " lead"], ["1E-05", "a,b"], ["", "=1+1"],
            ["12345678901234", "x"]]
    profile = os.path.join(folder, "profile")
    converted = os.path.join(folder, "lo")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", converted,
                    out],
                   check=True, capture_output=True, timeout=300)
    with open(os.path.join(converted, "small.csv"), encoding="utf-8") as handle:
        got = list(csv.reader(handle))
    assert [[float(r[0]) if r[0] else "", r[1]] for r in got[1:]] == \
        [[float(r[0]) if r[0] else "", r[1]] for r in want[1:]], got
    gnumeric = os.path.join(folder, "gnumeric.csv")
    subprocess.run(["ssconvert", out, gnumeric], check=True, capture_output=True, timeout=300)
    with open(gnumeric, encoding="utf-8") as handle:
        got = list(csv.reader(handle))
    assert got[0] == header
    assert [[float(r[0]) if r[0] else "", r[1]] for r in got[1:]] == \
        [[float(r[0]) if r[0] else "", r[1]] for r in want[1:]], got


def check_locale(folder):
    """Number texts and everything else of the sheet part do not follow the user's locale."""
    locales = os.path.join(folder, "locales")
    os.mkdir(locales)
    subprocess.run(["localedef", "-c", "-i", "de_DE", "-f", "UTF-8",
                    os.path.join(locales, "de_DE.UTF-8")], check=True, capture_output=True)
    suppressions = os.path.join(folder, "lsan.supp")
    with open(suppressions, "w") as out:
        out.write("leak:__argz_add_sep\n")
    source = write_csv(folder, "loc.csv", HEADER, ROWS[:3])
    sheets = []
    for name, env in (("c.xlsx", dict(os.environ, LC_ALL="C")),
                      ("de.xlsx", dict(os.environ, LOCPATH=locales, LC_ALL="de_DE.UTF-8",
                                       LSAN_OPTIONS="suppressions=" + suppressions))):
        out = os.path.join(folder, name)
        run("xlsx", "write", out, "--sheet", "L", "--csv", source, "--numeric", "1,3", env=env)
        with zipfile.ZipFile(out) as package:
            sheets.append(package.read("xl/worksheets/sheet1.xml"))
    assert sheets[0] == sheets[1]
    assert b"<v>0.30000000000000004</v>" in sheets[0]


def check_export_modes(folder):
    rows = [[str(i), f"r{i}"] for i in range(1, 6)]
    source = write_csv(folder, "modes.csv", ["n", "t"], rows)
    # On a file that does not exist, every mode makes a new workbook.
    for mode in ("new", "replace", "append"):
        out = os.path.join(folder, f"{mode}.XLSX")
        run("xlsx", "export", "--file", out, "--sheet", "Data", "--mode", mode, "--csv", source,
            "--numeric", "1")
        check_values(out, "Data", ["n", "t"], rows, {1})
    # Limit 3 counts the header: 5 records give Data_2, Data_3, Data.
    limited = os.path.join(folder, "limited.xlsx")
    run("xlsx", "export", "--file", limited, "--sheet", "Data", "--mode", "new", "--csv",
        source, "--numeric", "1", "--limit", "3")
    values = sheet_values(limited)
    assert list(values) == ["Data_2", "Data_3", "Data"], list(values)
    assert values["Data"] == [["n", "t"], [1, "r1"], [2, "r2"]]
    assert values["Data_2"] == [["n", "t"], [3, "r3"], [4, "r4"]]
    assert values["Data_3"] == [["n", "t"], [5, "r5"]]
    check_package(limited, ["Data_2", "Data_3", "Data"])

    # An existing workbook: replace puts a new sheet in place of the one of that name, append
    # adds rows without a header after the last used row; new replaces the whole file (the old
    # one becomes the .bak).
    existing = os.path.join(folder, "new.XLSX")
    first = open(existing, "rb").read()
    run("xlsx", "export", "--file", existing, "--sheet", "Data", "--mode", "replace", "--csv",
        source)
    assert open(existing + ".bak", "rb").read() == first
    run("xlsx", "export", "--file", existing, "--sheet", "Data", "--mode", "append", "--csv",
        source, "--numeric", "1")
    values = sheet_values(existing)
    assert list(values) == ["Data"], list(values)
    assert values["Data"][0] == ["n", "t"] and values["Data"][-1] == [5, "r5"], values["Data"]
    assert len(values["Data"]) == 11, values["Data"]
    # Written, replaced and appended into: still the one "Normal" style.
    assert cell_style_names(existing) == ["Normal"], cell_style_names(existing)
    before = open(existing, "rb").read()
    run("xlsx", "export", "--file", existing, "--sheet", "Other", "--mode", "new", "--csv",
        source)
    assert open(existing + ".bak", "rb").read() == before
    assert list(sheet_values(existing)) == ["Other"]

    # Rows appended to a workbook made elsewhere take the format of their column.
    formatted = os.path.join(folder, "formatted.xlsx")
    book = openpyxl.Workbook()
    book.active.title = "Data"
    book["Data"].append(["n", "t"])
    book["Data"].column_dimensions["A"].number_format = "0.000"
    book["Data"].column_dimensions["A"].font = openpyxl.styles.Font(bold=True)
    book.save(formatted)
    run("xlsx", "export", "--file", formatted, "--sheet", "Data", "--mode", "append", "--csv",
        source, "--numeric", "1")
    sheet = openpyxl.load_workbook(formatted)["Data"]
    appended = list(sheet.iter_rows(min_row=2))
    assert [row[0].value for row in appended] == [1, 2, 3, 4, 5]
    assert all(row[0].number_format == "0.000" and row[0].font.b for row in appended)
    assert all(row[1].number_format == "General" and not row[1].font.b for row in appended)
    # Every read and write keeps the workbook's cell styles as they were, each name once.
    book = openpyxl.Workbook()
    book.active["A1"] = 1
    book.add_named_style(openpyxl.styles.NamedStyle(name="Mine"))
    styled = os.path.join(folder, "styled.xlsx")
    book.save(styled)
    named = cell_style_names(styled)
    for _ in range(2):
        run("xlsx", "roundtrip", styled, styled + ".out.xlsx")
        os.replace(styled + ".out.xlsx", styled)
        assert cell_style_names(styled) == named, (cell_style_names(styled), named)

    # A macro workbook gets its own main content type; names lose what a sheet name cannot hold.
    macro = os.path.join(folder, "m.xlsm")
    run("xlsx", "write", macro, "--sheet", "a[b]c:d*e?f/g\\h", "--csv", source)
    with zipfile.ZipFile(macro) as package:
        types = package.read("[Content_Types].xml").decode()
    assert 'ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml" ' \
        'PartName="/xl/workbook.xml"' in types, types
    assert list(sheet_values(macro)) == ["a_b_c_d_e_f_g_h"]

    for name, message in (
            ("o.xlsb", "Xlsb files can not be written, please try Xlsx (Excel 2007) format."),):
        out = os.path.join(folder, name)
        result = run("xlsx", "export", "--file", out, "--sheet", "Data", "--mode", "new",
                     "--csv", source, expect=2)
        assert result.stderr.strip() == message, result.stderr
        assert not os.path.exists(out)
    leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
    assert leftovers == [], leftovers


def check_usage():
    result = run("xlsx", "write", "out.xlsx", "--sheet", "S", expect=1)
    assert "--csv is required" in result.stderr
    run("xlsx", "export", "--sheet", "S", "--csv", "x.csv", expect=1)
    run("xlsx", "export", "--file", "f.xlsx", "--mode", "merge", "--csv", "x.csv", expect=1)


def main():
    check_usage()
    with tempfile.TemporaryDirectory() as folder:
        for check in (check_write, check_readers, check_locale, check_export_modes):
            sub = os.path.join(folder, check.__name__)
            os.mkdir(sub)
            check(sub)
    print("xlsx commands: ok")


if __name__ == "__main__":
    main()
