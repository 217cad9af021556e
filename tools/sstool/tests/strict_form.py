"""Strict Open XML packages for the tests: made from a transitional one by renaming its
namespaces and relationship types one to one (as the two forms correspond), turned back the same
way for readers that know only the transitional names (openpyxl lists no sheet of a Strict
package), and checked part by part for the Strict form with no transitional name left."""
import io
import zipfile
import xml.etree.ElementTree as ET

# The transitional names and their Strict twins; the longer first, so that a name is never
# renamed by the pair of its prefix.
PAIRS = (
    ("http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
     "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"),
    ("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
     "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"),
    ("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
     "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"),
    ("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"),
    ("http://schemas.openxmlformats.org/spreadsheetml/2006/main",
     "http://purl.oclc.org/ooxml/spreadsheetml/main"),
    ("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
     "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"),
    ("http://schemas.openxmlformats.org/drawingml/2006/chart",
     "http://purl.oclc.org/ooxml/drawingml/chart"),
    ("http://schemas.openxmlformats.org/drawingml/2006/main",
     "http://purl.oclc.org/ooxml/drawingml/main"),
)
# Names of the package itself, the same in both forms.
PACKAGE_NAMES = (
    "http://schemas.openxmlformats.org/package/2006/",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
)
MAIN = "{http://purl.oclc.org/ooxml/spreadsheetml/main}"


def _rewrite(source, dest, change):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename.endswith((".xml", ".rels")):
                data = change(item.filename, data.decode("utf-8")).encode("utf-8")
            zout.writestr(item.filename, data)
    return dest


def to_strict(source, dest):
    """The package with Strict names; the workbook says so and counts dates as such workbooks
    do, borders name their sides by reading order."""
    def change(name, text):
        for transitional, strict in PAIRS:
            text = text.replace(transitional, strict)
        if name == "xl/workbook.xml":
            text = text.replace("<workbook ", '<workbook conformance="strict" ', 1)
            text = text.replace("<workbookPr", '<workbookPr dateCompatibility="0"', 1)
        if name == "xl/styles.xml":
            text = _border_sides(text, (("left", "start"), ("right", "end")))
        return text
    return _rewrite(source, dest, change)


def to_transitional(source, dest):
    """The package with the transitional names again, borders with left and right, for openpyxl
    (which knows no other)."""
    def change(name, text):
        for transitional, strict in PAIRS:
            text = text.replace(strict, transitional)
        if name == "xl/styles.xml":
            text = _border_sides(text, (("start", "left"), ("end", "right")))
        return text
    return _rewrite(source, dest, change)


def _border_sides(text, renames):
    for side, other in renames:
        for form in ("<%s/>", "<%s>", "</%s>", "<%s "):
            text = text.replace(form % side, form % other)
    return text


def check_strict(path):
    """Every XML part parses and declares no transitional namespace, every relationship type is
    a Strict or a package one, the workbook states its conformance: no mix of the two forms."""
    transitional = tuple(t for t, _ in PAIRS)
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not name.endswith((".xml", ".rels")):
                continue
            data = z.read(name)
            spaces = set()
            for _, (_, uri) in ET.iterparse(io.BytesIO(data), events=("start-ns",)):
                spaces.add(uri)
            mixed = sorted(s for s in spaces if s.startswith(transitional))
            assert not mixed, (path, name, mixed)
            if name.endswith(".rels"):
                for rel in ET.fromstring(data):
                    kind = rel.get("Type")
                    assert not kind.startswith("http://schemas.openxmlformats.org/") or \
                        kind.startswith(PACKAGE_NAMES), (path, name, kind)
            if name == "xl/styles.xml":
                sides = {side.tag for border in ET.fromstring(data).iter(MAIN + "border")
                         for side in border}
                assert not sides & {MAIN + "left", MAIN + "right"}, (path, sorted(sides))
        workbook = ET.fromstring(z.read("xl/workbook.xml"))
        assert workbook.tag == MAIN + "workbook", workbook.tag
        assert workbook.get("conformance") == "strict", workbook.attrib
