"""Checks sstool part / fragment / package with independent readers: ElementTree for fragments
and relationship parts, openpyxl and LibreOffice for rewritten packages, zipfile for their
structure."""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

SSTOOL = sys.argv[1]
REL = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as handle:
        handle.write(data.encode() if isinstance(data, str) else data)
    return path


def relationships(element):
    return [(e.get("Id"), e.get("Type"), e.get("Target"), e.get("TargetMode"))
            for e in element.iter("{%s}Relationship" % REL)]


def check_part_usage(folder):
    path = write(folder, "x.xml", "<sst/>")
    result = run("part", "bogus", path, os.path.join(folder, "y.xml"), expect=1)
    assert "unknown part kind 'bogus'" in result.stderr, result.stderr
    assert not os.path.exists(os.path.join(folder, "y.xml"))


def check_fragments(folder):
    # A rebound prefix, an unknown element reported on its own line, targets with _xHHHH_ and
    # markup passed as they are.
    source = write(folder, "rels.xml",
                   '<p:Relationships xmlns:p="%s"><p:Relationship Id="rId1" Type="t" '
                   'Target="#_x0000_t202" TargetMode="External"/><p:foo/>'
                   '<p:Relationship Id="rId2" Type="u" Target="a&amp;b_x005F_c.xml"/>'
                   '</p:Relationships>' % REL)
    out = os.path.join(folder, "rels.out.xml")
    result = run("fragment", "xpgParseOPC:CT_Relationships", source, out)
    assert result.stderr == 'Row 0: Unknown Element "p:foo"\n', result.stderr
    root = ET.parse(out).getroot()
    assert root.tag == "{%s}Relationships" % REL, root.tag
    assert relationships(root) == [("rId1", "t", "#_x0000_t202", "External"),
                                   ("rId2", "u", "a&b_x005F_c.xml", None)], relationships(root)
    # The same through the relationship part's own document.
    out = os.path.join(folder, "rels.roundtrip.xml")
    result = run("rels", "roundtrip", source, out)
    assert relationships(ET.parse(out).getroot()) == relationships(root)

    # Any document element, whatever its name, as an object of the class (TCT_ form accepted).
    source = write(folder, "one.xml", '<item xmlns="%s" Id="rId9" Target="x y" Type="t" '
                                       'extra="1"/>' % REL)
    out = os.path.join(folder, "one.out.xml")
    result = run("fragment", "xpgParseOPC:TCT_Relationship", source, out)
    assert result.stderr == 'Row 0: Unknown Attribute "extra"\n', result.stderr
    element = ET.parse(out).getroot()
    assert element.tag == "{%s}item" % REL and element.get("Id") == "rId9" and \
        element.get("Target") == "x y" and element.get("extra") is None, ET.tostring(element)

    types = write(folder, "types.xml", '<t:Types xmlns:t="%s"><t:Default Extension="png" '
                                       'ContentType="image/png"/></t:Types>' % TYPES)
    out = os.path.join(folder, "types.out.xml")
    run("fragment", "xpgParseContentType:CT_Types", types, out)
    defaults = ET.parse(out).getroot().findall("{%s}Default" % TYPES)
    assert [(d.get("Extension"), d.get("ContentType")) for d in defaults] == [("png", "image/png")]

    for bad in ("xpgNothing:CT_Types", "xpgParseOPC:CT_Nothing", "CT_Types"):
        run("fragment", bad, types, out + ".bad", expect=1)
    broken = write(folder, "broken.xml", "<p:Relationships xmlns:p='%s'><p:Relationship" % REL)
    run("fragment", "xpgParseOPC:CT_Relationships", broken, out + ".broken", expect=2)
    assert not os.path.exists(out + ".broken")


def zip_parts(path):
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        return sorted(package.namelist())


def values(path):
    book = openpyxl.load_workbook(path)
    return [(sheet.title, [[cell.value for cell in row] for row in sheet.iter_rows()])
            for sheet in book.worksheets]


def check_openpyxl_package(folder):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Data"
    sheet.append(["name", "value", "when"])
    sheet.append(["caf\u00e9 _x0041_ <&>", 3.5, "=B2*2"])
    book.create_sheet("Two")["C3"] = "text"
    source = os.path.join(folder, "openpyxl.xlsx")
    book.save(source)
    out = os.path.join(folder, "openpyxl.out.xlsx")
    result = run("package", source, out)
    assert result.stderr == "", result.stderr
    assert values(out) == values(source)
    assert zip_parts(out) == zip_parts(source)
    assert run("opc", "list", out).stdout == run("opc", "list", source).stdout


def soffice(profile, *args):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", *args],
                   check=True, capture_output=True, timeout=300)


def check_libreoffice_package(folder):
    profile = os.path.join(folder, "profile")
    source_csv = write(folder, "lo.csv", "name,value\r\ncaf\u00e9,1.5\r\n\"a,b\",2\r\n")
    soffice(profile, "--convert-to", "xlsx", "--outdir", folder, source_csv)
    source = os.path.join(folder, "lo.xlsx")
    out_folder = os.path.join(folder, "lo-out")
    os.makedirs(out_folder)
    out = os.path.join(out_folder, "lo.xlsx")
    run("package", source, out)
    assert run("opc", "list", out).stdout == run("opc", "list", source).stdout
    assert zip_parts(out) == zip_parts(source)
    soffice(profile, "--convert-to", "csv", "--outdir", out_folder, out)
    with open(os.path.join(out_folder, "lo.csv"), encoding="utf-8") as handle:
        rows = list(csv.reader(handle))
    assert rows == [["name", "value"], ["caf\u00e9", "1.5"], ["a,b", "2"]], rows


def check_package_reports_and_failures(folder):
    source = os.path.join(folder, "openpyxl.xlsx")
    with zipfile.ZipFile(source) as package:
        parts = {name: package.read(name) for name in package.namelist()}
    types = parts["[Content_Types].xml"].decode().replace("</Types>", "<Foo/></Types>")
    odd = os.path.join(folder, "odd.xlsx")
    with zipfile.ZipFile(odd, "w") as package:
        for name, data in parts.items():
            package.writestr(name, types if name == "[Content_Types].xml" else data)
    out = os.path.join(folder, "odd.out.xlsx")
    result = run("package", odd, out)
    assert result.stderr == '[Content_Types].xml: Row 0: Unknown Element "Foo"\n', result.stderr
    assert values(out) == values(source)

    broken = os.path.join(folder, "broken.xlsx")
    with zipfile.ZipFile(broken, "w") as package:
        for name, data in parts.items():
            package.writestr(name, data[:-20] if name == "_rels/.rels" else data)
    result = run("package", broken, out + ".broken", expect=2)
    assert result.stderr.strip(), result.stderr
    assert not os.path.exists(out + ".broken")


def main():
    folder = tempfile.mkdtemp()
    try:
        check_part_usage(folder)
        check_fragments(folder)
        check_openpyxl_package(folder)
        check_package_reports_and_failures(folder)
        check_libreoffice_package(folder)
    finally:
        shutil.rmtree(folder)
    print("ok")


if __name__ == "__main__":
    main()
