"""Drives `sstool xlsx roundtrip` and `sstool xlsx export --mode replace|append` on workbooks that
LibreOffice, gnumeric, openpyxl and XlsxWriter made (peer_workbooks): none is refused; the
package written back holds every part, element and attribute the input held (package_compare),
apart from the sheet the export wrote; openpyxl reads the same borders, data bars and formulas,
LibreOffice and gnumeric the same charts."""
import csv
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

import package_compare
import peer_workbooks
import sheet_features

SSTOOL = sys.argv[1]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
# What every write changes on purpose.
DROPPED = ("xl/calcChain.xml", "docProps/app.xml")
MAKERS = {
    "openpyxl": peer_workbooks.make_openpyxl,
    "libreoffice": peer_workbooks.make_libreoffice,
    "gnumeric": peer_workbooks.make_gnumeric,
    "xlsxwriter": peer_workbooks.make_xlsxwriter,
}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def sheet_xml(path, name):
    """The worksheet part of the sheet called name, as an element tree."""
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        rid = next(s.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
                   for s in book.iter(MAIN + "sheet") if s.get("name") == name)
        target = next(r.get("Target") for r in rels if r.get("Id") == rid)
        return ET.fromstring(z.read("xl/" + target.lstrip("/").removeprefix("xl/")))


def cell(root, ref):
    return next(c for c in root.iter(MAIN + "c") if c.get("r") == ref)


def check_roundtrips(folder, books):
    """Every maker's workbook comes back with all it held."""
    for maker, path in books.items():
        out = os.path.join(folder, maker + "-out.xlsx")
        run("xlsx", "roundtrip", path, out)
        lines = package_compare.lost(
            package_compare.differences(path, out, rewritten="all", dropped=DROPPED))
        assert not lines, (maker, lines[:5])
        openpyxl.load_workbook(out)


def check_kept_content(folder, books):
    """What the classes do not model comes back in its place: the extension lists of the sheet
    and of a data bar's rule (LibreOffice, XlsxWriter), border sides named start and end
    (gnumeric), a formula without a cached result (openpyxl)."""
    for maker in ("libreoffice", "xlsxwriter"):
        out = os.path.join(folder, maker + "-out.xlsx")
        root = sheet_xml(out, "A")
        assert root.find(f"{MAIN}extLst/{MAIN}ext") is not None, maker
        assert list(root.iter(X14 + "dataBar")), maker
        rule = next(r for r in root.iter(MAIN + "cfRule") if r.get("type") == "dataBar")
        assert rule.find(f"{MAIN}extLst/{MAIN}ext/{X14}id") is not None, maker
    assert list(sheet_xml(os.path.join(folder, "xlsxwriter-out.xlsx"), "A").iter(
        X14 + "sparklineGroup"))
    border = openpyxl.load_workbook(os.path.join(folder, "gnumeric-out.xlsx"))["A"]["A1"].border
    assert (border.left.style, border.right.style) == ("thin", "thick"), border
    formula = cell(sheet_xml(os.path.join(folder, "openpyxl-out.xlsx"), "A"), "D1")
    assert formula.find(MAIN + "f").text == peer_workbooks.SUM_FORMULA
    assert formula.find(MAIN + "v") is None, ET.tostring(formula)


def check_replace_and_append(folder, books):
    """Replace and append on each maker's workbook: the other sheets keep what they held; the
    formula over the replaced sheet names the new one, and the workbook asks for its formulas
    to be calculated again when it is opened."""
    data = os.path.join(folder, "data.csv")
    with open(data, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows([["ID"], ["1"], ["2"]])
    for maker, path in books.items():
        dest = os.path.join(folder, maker + "-export.xlsx")
        shutil.copy(path, dest)
        for mode in ("replace", "append"):
            before = dest + "." + mode
            shutil.copy(dest, before)
            run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data,
                "--numeric", "1")
            lines = [line for line in package_compare.lost(package_compare.differences(
                before, dest, rewritten="all", dropped=DROPPED))
                if not _in_data_sheet(before, line)]
            assert not lines, (maker, mode, lines[:5])
        book = openpyxl.load_workbook(dest)
        assert book.sheetnames == ["A", "Data", "B"], (maker, book.sheetnames)
        assert [r[0] for r in book["Data"].iter_rows(values_only=True)] == \
            ["ID", 1, 2, 1, 2], maker
        if maker != "gnumeric":  # gnumeric writes no formula over another sheet's cells here
            d2 = cell(sheet_xml(dest, "A"), "D2")
            assert d2.find(MAIN + "f").text == "SUM(Data!A1:A3)", (maker, ET.tostring(d2))
            with zipfile.ZipFile(dest) as z:
                calc = ET.fromstring(z.read("xl/workbook.xml")).find(MAIN + "calcPr")
            assert calc is not None and calc.get("fullCalcOnLoad") in ("1", "true"), maker


def _in_data_sheet(path, line):
    """A difference in the part of the sheet the export wrote."""
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        names = [s.get("name") for s in book.iter(MAIN + "sheet")]
    return line.startswith(f"xl/worksheets/sheet{names.index('Data') + 1}.xml")


def check_macro_workbook(folder):
    """A macro workbook's VBA project (typed by a Default entry of .bin, as XlsxWriter types
    it) keeps its content type through replace and append."""
    made = peer_workbooks.make_xlsxwriter(os.path.join(folder, "macros.xlsm"),
                                          vba=b"\xd0\xcf\x11\xe0 project")
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        path = os.path.join(folder, mode + "-macros.xlsm")
        shutil.copy(made, path)
        run("xlsx", "export", "--file", path, "--sheet", "Data", "--mode", mode, "--csv", data)
        with zipfile.ZipFile(made) as zb, zipfile.ZipFile(path) as za:
            line = package_compare._content_types(zb.read("[Content_Types].xml"),
                                                   za.read("[Content_Types].xml"),
                                                   {"xl/vbaProject.bin"})
            assert line is None, (mode, line)
            assert za.read("xl/vbaProject.bin") == zb.read("xl/vbaProject.bin")


def check_sheet_pictures(folder):
    """A header picture and a background picture come back with the parts they name, through
    a round trip and a replace of another sheet."""
    path = peer_workbooks.make_xlsxwriter_pictures(os.path.join(folder, "pictures.xlsx"))
    out = os.path.join(folder, "pictures-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "pictures-export.xlsx")
    shutil.copy(path, dest)
    run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", "replace", "--csv",
        os.path.join(folder, "data.csv"))
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        sheet_features.check_package(written)
        root = sheet_xml(written, "A")
        for name in ("legacyDrawingHF", "picture"):
            assert root.find(MAIN + name) is not None, (written, name)


DRAWING_MAKERS = {
    "xlsxwriter": peer_workbooks.make_xlsxwriter_drawings,
    "openpyxl": peer_workbooks.make_openpyxl_drawings,
    "libreoffice": peer_workbooks.make_libreoffice_drawings,
    "gnumeric": peer_workbooks.make_gnumeric_drawings,
}
CHART = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"


def _drawing_parts(path):
    with zipfile.ZipFile(path) as z:
        return sorted(n for n in z.namelist()
                      if n.startswith(("xl/charts/", "xl/drawings/", "xl/media/")))


def check_drawings(folder):
    """Charts, pictures and a text box that other programs made come back through a round trip,
    a replace and an append of another sheet: the same parts, every element and attribute as
    read (empty adjust lists, fill rectangles, macro and text link attributes included), and
    openpyxl finds as many charts and pictures."""
    data = os.path.join(folder, "data.csv")
    for maker, make in DRAWING_MAKERS.items():
        path = make(os.path.join(folder, maker + "-drawings.xlsx"))
        out = os.path.join(folder, maker + "-drawings-out.xlsx")
        run("xlsx", "roundtrip", path, out)
        dest = os.path.join(folder, maker + "-drawings-export.xlsx")
        shutil.copy(path, dest)
        for mode in ("replace", "append"):
            run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv",
                data)
        source = openpyxl.load_workbook(path)["A"]
        for written in (out, dest):
            lines = [line for line in package_compare.lost(package_compare.differences(
                path, written, rewritten="all", dropped=DROPPED))
                if not _in_data_sheet(path, line)]
            assert not lines, (maker, written, lines[:5])
            sheet_features.check_package(written)
            assert _drawing_parts(written) == _drawing_parts(path), (maker, written)
            sheet = openpyxl.load_workbook(written)["A"]
            assert (len(sheet._charts), len(sheet._images)) == \
                (len(source._charts), len(source._images)), (maker, written)


def _libreoffice_charts(path, folder):
    """The chart objects LibreOffice makes of a workbook's charts, in order: the content of
    each as it saves it in its own file format (classes, series, their styles: fills, lines,
    marker symbols, hidden cells, blanks)."""
    out = os.path.join(folder, "ods-" + os.path.basename(path))
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo",
                    "--convert-to", "ods", "--outdir", out, path], check=True,
                   capture_output=True, timeout=300, env=dict(os.environ, HOME=folder))
    with zipfile.ZipFile(os.path.join(out, os.path.basename(path)[:-5] + ".ods")) as z:
        names = [n for n in z.namelist() if re.fullmatch(r"Object \d+/content\.xml", n)]
        return [z.read(n) for n in sorted(names, key=lambda n: int(n.split()[1].split("/")[0]))]


def _gnumeric_charts(path, folder):
    """The sheet objects gnumeric makes of a workbook (its charts with their plots, series and
    styles), as it saves them in its own file format."""
    out = os.path.join(folder, os.path.basename(path) + ".gnumeric")
    subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, out], check=True,
                   capture_output=True, timeout=300, env=dict(os.environ, HOME=folder))
    with gzip.open(out, "rt", encoding="utf-8") as f:
        text = f.read()
    return re.findall(r"<gnm:Objects>.*?</gnm:Objects>", text, re.S)


def _with_charts_of(path, written, dest):
    """The package at path with the chart parts of written in place of its own: what a reader
    makes of the charts alone, apart from the style sheet and sheets the write renews."""
    with zipfile.ZipFile(path) as z, zipfile.ZipFile(written) as w, \
            zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as out:
        for name in z.namelist():
            out.writestr(name, w.read(name) if name.startswith("xl/charts/chart") else
                         z.read(name))
    return dest


def check_charts_read_alike(folder):
    """Charts LibreOffice and gnumeric wrote, after an append to another sheet, are the charts
    LibreOffice and gnumeric read before, down to each series' fill, line and marker: gnumeric's empty shape
    properties (no fill, no line) and automatic marker symbols are kept, and the stock chart it
    wrote with an empty plot area keeps that plot area, which the chart's readers require."""
    for maker, make in (("libreoffice", peer_workbooks.make_libreoffice_drawings),
                        ("gnumeric", lambda p: peer_workbooks.make_gnumeric_drawings(p, True))):
        path = make(os.path.join(folder, maker + "-charts.xlsx"))
        dest = os.path.join(folder, maker + "-charts-export.xlsx")
        shutil.copy(path, dest)
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", "append", "--csv",
            os.path.join(folder, "data.csv"))
        assert _drawing_parts(dest) == _drawing_parts(path), maker
        charts = _libreoffice_charts(path, folder)
        assert len(charts) == (4 if maker == "libreoffice" else 8), (maker, len(charts))
        alike = _with_charts_of(path, dest, os.path.join(folder, maker + "-charts-alike.xlsx"))
        assert _libreoffice_charts(alike, folder) == charts, maker
        assert _gnumeric_charts(alike, folder) == _gnumeric_charts(path, folder), maker
        with zipfile.ZipFile(dest) as z:
            for name in z.namelist():
                if name.startswith("xl/charts/chart"):
                    root = ET.fromstring(z.read(name))
                    assert root.find(f"{CHART}chart/{CHART}plotArea") is not None, (maker, name)


def _strings(path):
    """The shared strings of a package: (text, si element) in order."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/sharedStrings.xml"))
    return [("".join(t.text or "" for t in si.iter(MAIN + "t") if t not in
                     set(si.iterfind(f"{MAIN}rPh/{MAIN}t"))), si)
            for si in root.iter(MAIN + "si")], root


def check_rich_and_phonetic(folder):
    """Formatting runs, phonetic runs and phonetic properties of shared and inline strings, the
    shared strings' extension list and a later edition's row attributes come back through a
    round trip, a replace and an append of another sheet."""
    path = peer_workbooks.make_hand_phonetic(os.path.join(folder, "phonetic.xlsx"))
    out = os.path.join(folder, "phonetic-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "phonetic-export.xlsx")
    shutil.copy(path, dest)
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data)
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        strings, root = _strings(written)
        texts = [text for text, _ in strings]
        sheet = sheet_xml(written, "A")
        # Inline strings are written as shared strings, with all they held.
        for ref, text, phonetic in (("C1", "slanted upright", None),
                                    ("D1", "大阪", ("オオサカ", "halfwidthKatakana"))):
            c = cell(sheet, ref)
            assert c.get("t") == "s", ET.tostring(c)
            si = strings[int(c.find(MAIN + "v").text)][1]
            assert texts[int(c.find(MAIN + "v").text)] == text, (ref, texts)
            if phonetic:
                assert si.find(f"{MAIN}rPh/{MAIN}t").text == phonetic[0]
                assert si.find(MAIN + "phoneticPr").get("type") == phonetic[1]
        assert root.find(f"{MAIN}extLst/{MAIN}ext/{{urn:kept}}note").text == "kept"
        ac = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac}dyDescent"
        assert sheet.find(MAIN + "sheetFormatPr").get(ac) == "0.25"
        assert next(sheet.iter(MAIN + "row")).get(ac) == "0.25"
        assert next(sheet_xml(written, "B").iter(MAIN + "row")).get(ac) == "0.3"
        for ref, text, bold in (("A1", "東京", "b"), ("C1", "slanted", "i")):
            first = strings[int(cell(sheet, ref).find(MAIN + "v").text)][1].find(MAIN + "r")
            assert first.find(MAIN + "t").text == text, ref
            assert first.find(f"{MAIN}rPr/{MAIN}{bold}") is not None, ref
        assert strings[0][1].find(f"{MAIN}r/{MAIN}rPr/{MAIN}color").get("rgb") == "FFFF0000"
        book = openpyxl.load_workbook(written)
        assert [c.value for c in book["A"][1]] == \
            ["東京 to", "札幌", "slanted upright", "大阪", "plain"]


def _part(path, name):
    with zipfile.ZipFile(path) as z:
        return ET.fromstring(z.read(name))


def check_later_editions(folder):
    """What a recent edition adds to classic elements (revision ids on the sheet, its filter,
    validations, hyperlinks and the workbook's window, the fonts' knownFonts), the workbook's
    alternate content (the folder it was saved in) and revision pointer, a shape's effect
    container with its type and an inline string's escapes come back through a round trip, a
    replace and an append of another sheet, as every other element and attribute of the
    package."""
    path = peer_workbooks.make_hand_later_editions(os.path.join(folder, "later.xlsx"))
    out = os.path.join(folder, "later-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "later-export.xlsx")
    shutil.copy(path, dest)
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data)
    xr = "{%s}" % peer_workbooks.LATER_NS["xr"]
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        sheet = sheet_xml(written, "A")
        for element, uid in ((sheet, "0"), (sheet.find(MAIN + "autoFilter"), "1"),
                             (sheet.find(f"{MAIN}dataValidations/{MAIN}dataValidation"), "2"),
                             (sheet.find(f"{MAIN}hyperlinks/{MAIN}hyperlink"), "3")):
            assert element.get(xr + "uid") == "{6B1C9E0A-0000-4C5D-9B7C-00000000000%s}" % uid, \
                (written, element.tag)
        view = _part(written, "xl/workbook.xml").find(f"{MAIN}bookViews/{MAIN}workbookView")
        assert view.get("{%s}uid" % peer_workbooks.LATER_NS["xr2"]).endswith("05}"), written
        # The alternate content and the revision pointer stay where they were: after the
        # workbook's properties, before its views.
        children = [child.tag for child in _part(written, "xl/workbook.xml")]
        alternate = "{http://schemas.openxmlformats.org/markup-compatibility/2006}AlternateContent"
        assert children[children.index(MAIN + "workbookPr") + 1:][:3] == [
            alternate, xr + "revisionPtr", MAIN + "bookViews"], (written, children)
        abs_path = next(_part(written, "xl/workbook.xml").iter(
            "{http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac}absPath"))
        assert abs_path.get("url") == "C:\\Users\\db2\\", written
        fonts = _part(written, "xl/styles.xml").find(MAIN + "fonts")
        assert fonts.get(
            "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac}knownFonts") == "1"
        dag = next(_part(written, "xl/drawings/drawing1.xml").iter(
            "{http://schemas.openxmlformats.org/drawingml/2006/main}effectDag"))
        assert dag.get("type") == "sib", written
        strings, _ = _strings(written)
        # Escapes of an inline string mean what they meant: written as a shared string, the
        # text is the same, not escaped once more.
        assert strings[int(cell(sheet, "C2").find(MAIN + "v").text)][0] == \
            "_x0041_ or _x005F_x0042_", written
        book = openpyxl.load_workbook(written)
        assert book["A"]["B1"].hyperlink.location == "'B'!A1", written
        assert book["A"].data_validations.dataValidation[0].formula1 == '"1,2,3"', written



def check_scoped_prefixes(folder):
    """Attributes and elements kept as read whose prefix an element below the document element
    declares (the document element binding it to another namespace, or not at all) come back
    under a prefix bound to the namespace they were read in: every rewritten part is
    well-formed XML, keeps every element and attribute by namespace, and openpyxl and LibreOffice
    read it, through a round trip, a replace and an append of another sheet."""
    path = peer_workbooks.make_hand_scoped_prefixes(os.path.join(folder, "scoped.xlsx"))
    out = os.path.join(folder, "scoped-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "scoped-export.xlsx")
    shutil.copy(path, dest)
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data)
    kept = "{%s}" % peer_workbooks.KEPT_NS
    with tempfile.TemporaryDirectory() as lo:
        first = sheet_features.libreoffice_converts(path, lo)
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        for name in ("A", "B"):
            view = sheet_xml(written, name).find(f"{MAIN}sheetViews/{MAIN}sheetView")
            at = view.find(f"{MAIN}extLst/{MAIN}ext/{kept}at")
            assert at is not None and at.find(kept + "in") is not None, (written, name)
        link = sheet_xml(written, "A").find(f"{MAIN}hyperlinks/{MAIN}hyperlink")
        assert link.get("{%s}uid" % peer_workbooks.REVISION).endswith("A1}"), written
        view = _part(written, "xl/workbook.xml").find(f"{MAIN}bookViews/{MAIN}workbookView")
        assert view.get("{%s}uid" % peer_workbooks.REVISION2).endswith("B1}"), written
        assert openpyxl.load_workbook(written)["A"]["A1"].hyperlink.location == "B!A1", written
        with tempfile.TemporaryDirectory() as lo:
            assert sheet_features.libreoffice_converts(written, lo) == first, written

def check_extension_lists(folder):
    """Extension lists of a later edition inside a sheet's views, filter, filter column, sort
    state, custom view, conditional format, data bar value and ignored errors, and inside a
    chart sheet's views and the chart sheet itself (beside its custom view, background picture
    and web-publish item) come back in their place through a round trip, a replace and an
    append of another sheet, as every other element and attribute of the package."""
    path = peer_workbooks.make_hand_extension_lists(os.path.join(folder, "ext.xlsx"))
    out = os.path.join(folder, "ext-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "ext-export.xlsx")
    shutil.copy(path, dest)
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data)
    kept = "{urn:kept}at"
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        sheet = sheet_xml(written, "A")
        chart = sheet_xml(written, "C")
        places = {
            "views": sheet.find(MAIN + "sheetViews"),
            "view": sheet.find(f"{MAIN}sheetViews/{MAIN}sheetView"),
            "filter": sheet.find(MAIN + "autoFilter"),
            "column": sheet.find(f"{MAIN}autoFilter/{MAIN}filterColumn"),
            "sort": sheet.find(f"{MAIN}autoFilter/{MAIN}sortState"),
            "custom view": sheet.find(f"{MAIN}customSheetViews/{MAIN}customSheetView"),
            "conditional format": sheet.find(MAIN + "conditionalFormatting"),
            "cfvo": sheet.find(f"{MAIN}conditionalFormatting/{MAIN}cfRule/{MAIN}dataBar/"
                               f"{MAIN}cfvo"),
            "ignored errors": sheet.find(MAIN + "ignoredErrors"),
            "chart views": chart.find(MAIN + "sheetViews"),
            "chart view": chart.find(f"{MAIN}sheetViews/{MAIN}sheetView"),
            "chart sheet": chart,
        }
        for place, element in places.items():
            found = element.find(f"{MAIN}extLst/{MAIN}ext/{kept}")
            assert found is not None and found.get("place") == place, (written, place)
        # The background picture still names its image.
        rid = chart.find(MAIN + "picture").get(
            "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
        with zipfile.ZipFile(written) as z:
            part = next(n for n in z.namelist() if n.startswith("xl/chartsheets/_rels/"))
            rels = ET.fromstring(z.read(part))
            target = next(r.get("Target") for r in rels if r.get("Id") == rid)
            assert z.read("xl/media/" + target.rsplit("/", 1)[1]) == peer_workbooks.PNG_1X1
        book = openpyxl.load_workbook(written)
        assert book.sheetnames == ["A", "C", "Data", "B"], book.sheetnames
    # A new sheet goes in before the last one, here the chart sheet: what the chart sheet kept
    # (its drawing with the chart, its picture) stays with it, and the new sheet gets none of it.
    fresh = peer_workbooks.make_hand_extension_lists(os.path.join(folder, "ext-fresh.xlsx"),
                                                     chart_sheet_last=True)
    run("xlsx", "export", "--file", fresh, "--sheet", "Fresh", "--mode", "replace", "--csv", data)
    assert [s[0] for s in _sheet_targets(fresh)] == ["A", "Data", "B", "Fresh", "C"]
    rel = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    with zipfile.ZipFile(fresh) as z:
        names = z.namelist()
        for sheet, kind, part, _ in _sheet_targets(fresh):
            folder_, base = part.rsplit("/", 1)
            rels = f"{folder_}/_rels/{base}.rels"
            types = sorted(r.get("Type").rsplit("/", 1)[1]
                           for r in ET.fromstring(z.read(rels))) if rels in names else []
            if sheet == "Fresh":
                assert types == [], types
            if sheet == "C":
                assert types == ["drawing", "image"], types
        chart = sheet_xml(fresh, "C")
        assert chart.find(MAIN + "picture").get(rel) and chart.find(MAIN + "drawing").get(rel)
    book = openpyxl.load_workbook(fresh)
    assert len(book["C"]._charts) == 1, book["C"]._charts


def _sheet_targets(path):
    """Each sheet's name with the type and part its workbook relationship gives it, and state."""
    rel = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = {r.get("Id"): r for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
    return [(s.get("name"), rels[s.get(rel)].get("Type").rsplit("/", 1)[1],
             "xl/" + rels[s.get(rel)].get("Target").lstrip("/").removeprefix("xl/"),
             s.get("state")) for s in book.iter(MAIN + "sheet")]


def check_kept_sheets(folder):
    """A dialog sheet (with the VML drawing of its controls) and a macro sheet stay in their
    place among the sheets, their parts byte for byte, through a round trip, a replace and an
    append of another sheet; cells given to one of them are refused and the file stays as it
    was."""
    path = peer_workbooks.make_hand_kept_sheets(os.path.join(folder, "kept.xlsx"))
    out = os.path.join(folder, "kept-out.xlsx")
    run("xlsx", "roundtrip", path, out)
    dest = os.path.join(folder, "kept-export.xlsx")
    shutil.copy(path, dest)
    data = os.path.join(folder, "data.csv")
    for mode in ("replace", "append"):
        run("xlsx", "export", "--file", dest, "--sheet", "Data", "--mode", mode, "--csv", data)
    # The parts as read (the relationships, written anew, are compared by what they relate).
    kept = ("xl/dialogsheets/sheet2.xml", "xl/drawings/vmlDrawing1.vml",
            "xl/macrosheets/sheet5.xml")
    with zipfile.ZipFile(path) as z:
        source = {name: z.read(name) for name in kept}
    for written in (out, dest):
        lines = [line for line in package_compare.lost(package_compare.differences(
            path, written, rewritten="all", dropped=DROPPED)) if not _in_data_sheet(path, line)]
        assert not lines, (written, lines[:5])
        with zipfile.ZipFile(written) as z:
            for name in kept:
                assert z.read(name) == source[name], (written, name)
        assert _sheet_targets(written) == [
            ("A", "worksheet", "xl/worksheets/sheet1.xml", None),
            ("Dialog1", "dialogsheet", "xl/dialogsheets/sheet2.xml", None),
            ("B", "worksheet", "xl/worksheets/sheet3.xml", None),
            ("Data", "worksheet", "xl/worksheets/sheet4.xml", None),
            ("Macro1", "xlMacrosheet", "xl/macrosheets/sheet5.xml", "hidden")], \
            (written, _sheet_targets(written))
        name = _part(written, "xl/workbook.xml").find(f"{MAIN}definedNames/{MAIN}definedName")
        assert (name.get("name"), name.text) == ("Hello", "Macro1!$A$1"), written
    for sheet, kind in (("Macro1", "macro"), ("Dialog1", "dialog")):
        with open(dest, "rb") as f:
            before = f.read()
        result = run("xlsx", "export", "--file", dest, "--sheet", sheet, "--mode", "append",
                     "--csv", data, expect=2)
        assert f'The {kind} sheet "{sheet}" can not hold cells' in result.stderr, result.stderr
        with open(dest, "rb") as f:
            assert f.read() == before, sheet


def check_refusals(folder):
    """A password-protected workbook (a compound file holding the encrypted package), a file
    that is no workbook and zips of other content are refused by what they are, and stay as
    they were."""
    info, package = os.path.join(folder, "info.bin"), os.path.join(folder, "package.bin")
    for path, data in ((info, b"info"), (package, b"package")):
        with open(path, "wb") as f:
            f.write(data)
    encrypted = os.path.join(folder, "locked.xlsx")
    run("cfb", "put", encrypted, "EncryptionInfo=" + info, "EncryptedPackage=" + package)
    text = os.path.join(folder, "notes.xlsx")
    with open(text, "w", encoding="utf-8") as f:
        f.write("not a workbook\n")
    # Zips of other content: plain files, and a package of another kind of document.
    files = peer_workbooks.write_package(os.path.join(folder, "files.xlsx"),
                                         {"notes.txt": "not a workbook", "a/b.xml": "<b/>"})
    document = peer_workbooks.write_package(os.path.join(folder, "letter.xlsx"), {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
        'content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.'
        'openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "word/document.xml": "<document/>"})
    # A workbook of the binary format (.xlsb) is none the reader takes either.
    binary = peer_workbooks.write_package(os.path.join(folder, "binary.xlsx"), {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
        'content-types"><Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-'
        'excel.sheet.binary.macroEnabled.main"/></Types>',
        "xl/workbook.bin": "\x83\x01\x00"})
    data = os.path.join(folder, "data.csv")
    for path, message in ((encrypted, " is encrypted: remove the password and try again"),
                          (text, " is not an Excel workbook"),
                          (files, " is not an Excel workbook"),
                          (document, " is not an Excel workbook"),
                          (binary, " is not an Excel workbook")):
        with open(path, "rb") as f:
            before = f.read()
        result = run("xlsx", "export", "--file", path, "--sheet", "Data", "--mode", "replace",
                     "--csv", data, expect=2)
        assert path + message in result.stderr, result.stderr
        with open(path, "rb") as f:
            assert f.read() == before


def main():
    folder = tempfile.mkdtemp(prefix="sstool-made-elsewhere-")
    try:
        books = {maker: make(os.path.join(folder, maker + ".xlsx"))
                 for maker, make in MAKERS.items()}
        check_roundtrips(folder, books)
        check_kept_content(folder, books)
        check_replace_and_append(folder, books)
        check_macro_workbook(folder)
        check_sheet_pictures(folder)
        check_drawings(folder)
        check_charts_read_alike(folder)
        check_rich_and_phonetic(folder)
        check_later_editions(folder)
        check_scoped_prefixes(folder)
        check_extension_lists(folder)
        check_kept_sheets(folder)
        check_refusals(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
