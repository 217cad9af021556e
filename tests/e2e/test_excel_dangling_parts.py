"""Excel sessions (`brannoch session=...` against the test database) and `sstool xlsx dump` on
.xlsx workbooks whose relationships name parts the package lacks: a pivot cache's definition or
its records, an external link, a drawing's chart, a chart's style, and a slicer named in a
sheet's extension list. Each is read, dumped and appended to without a crash, and the content
that names the missing part still names it by an id its relationships part resolves, to the
target as read (zipfile, ElementTree), and LibreOffice opens the result. Without the database
the tests skip, and fail under CI=true."""
import json
import os
import posixpath
import re
import subprocess
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.chart import BarChart, Reference

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

SSTOOL = sys.argv.pop(1)
SCHEMA = f"DANGLING_{os.getpid()}"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_BASE = RELS + "/"
PACKAGE_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
DEFINITION = ('<pivotCacheDefinition xmlns="%s" xmlns:r="%s" r:id="rId1" refreshOnLoad="1" '
              'recordCount="1"><cacheSource type="worksheet"><worksheetSource ref="A1:A2" '
              'sheet="Data"/></cacheSource><cacheFields count="1"><cacheField name="old" '
              'numFmtId="0"><sharedItems/></cacheField></cacheFields></pivotCacheDefinition>'
              % (MAIN, RELS)).encode()
SLICERS = ('<extLst><ext uri="{A8765BA9-456A-4dab-B4F3-ACF838C121DE}" xmlns:x14="%s" '
           'xmlns:r="%s"><x14:slicerList><x14:slicer r:id="rIdGone"/></x14:slicerList></ext>'
           '</extLst>' % (X14, RELS)).encode()


def rels_name(part):
    folder, base = posixpath.split(part)
    return posixpath.join(folder, "_rels", base + ".rels")


def relationships(package, part):
    """{id: (type's last word, target resolved against the part's folder)}."""
    name = rels_name(part)
    if name not in package.namelist():
        return {}
    found = {}
    for item in ET.fromstring(package.read(name)):
        target = item.get("Target")
        if target.startswith("/"):
            target = target[1:]
        elif item.get("TargetMode") != "External":
            target = posixpath.normpath(posixpath.join(posixpath.dirname(part), target))
        found[item.get("Id")] = (item.get("Type").rsplit("/", 1)[-1], target)
    return found


def add_relationship(rels, rel_id, kind, target):
    """The relationships part's bytes (an empty one when rels is None) with one more."""
    text = rels or ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">'
                    '</Relationships>' % PACKAGE_RELS).encode()
    return text.replace(b"</Relationships>", (
        '<Relationship Id="%s" Type="%s%s" Target="%s"/></Relationships>'
        % (rel_id, REL_BASE, kind, target)).encode(), 1)


def sheet_part(package, name):
    """The part of the sheet called name, by the workbook's relationships."""
    workbook = ET.fromstring(package.read("xl/workbook.xml"))
    sheet = next(s for s in workbook.iter("{%s}sheet" % MAIN) if s.get("name") == name)
    return relationships(package, "xl/workbook.xml")[sheet.get("{%s}id" % RELS)][1]


def column_a(path, name):
    """The values of column A of the sheet called name, read with zipfile and ElementTree
    (openpyxl refuses a workbook whose external link part is missing)."""
    m = "{%s}" % MAIN
    with zipfile.ZipFile(path) as package:
        strings = []
        if "xl/sharedStrings.xml" in package.namelist():
            strings = ["".join(t.text or "" for t in item.iter(m + "t"))
                       for item in ET.fromstring(package.read("xl/sharedStrings.xml"))]
        sheet = ET.fromstring(package.read(sheet_part(package, name)))
    values = []
    for cell in sheet.iter(m + "c"):
        if not re.fullmatch(r"A\d+", cell.get("r")):
            continue
        value = cell.findtext(m + "v")
        values.append(strings[int(value)] if cell.get("t") == "s" else float(value))
    return values


def first_part(package, pattern):
    return next(n for n in sorted(package.namelist()) if re.fullmatch(pattern, n))


# Each case: what the package lacks, the change that makes it (parts in, parts out: a part set
# to None is left out), and where the content naming it lies: (part, pattern of the id it names
# it by, relationship type, target as read).
def pivot_definition(parts):
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(
        b"</workbook>", b'<pivotCaches><pivotCache xmlns:r="%s" cacheId="5" r:id="rIdP"/>'
        b"</pivotCaches></workbook>" % RELS.encode())
    parts["xl/_rels/workbook.xml.rels"] = add_relationship(
        parts["xl/_rels/workbook.xml.rels"], "rIdP", "pivotCacheDefinition",
        "pivotCache/pivotCacheDefinition1.xml")


def pivot_records(parts):
    pivot_definition(parts)
    parts["xl/pivotCache/pivotCacheDefinition1.xml"] = DEFINITION
    parts["xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"] = add_relationship(
        None, "rId1", "pivotCacheRecords", "pivotCacheRecords1.xml")
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(b"</Types>", (
        '<Override PartName="/xl/pivotCache/pivotCacheDefinition1.xml" ContentType='
        '"%spivotCacheDefinition+xml"/></Types>' % CT).encode(), 1)


def external_link(parts):
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(
        b"</sheets>", b'</sheets><externalReferences><externalReference xmlns:r="%s" '
        b'r:id="rIdL"/></externalReferences>' % RELS.encode(), 1)
    parts["xl/_rels/workbook.xml.rels"] = add_relationship(
        parts["xl/_rels/workbook.xml.rels"], "rIdL", "externalLink",
        "externalLinks/externalLink1.xml")


def chart(parts):
    parts["xl/charts/chart1.xml"] = None


def chart_style(parts):
    name = "xl/charts/_rels/chart1.xml.rels"
    parts[name] = add_relationship(parts.get(name), "rIdS", "chartStyle", "style1.xml")


def slicer(parts):
    # The sheet with the chart, Report, is openpyxl's second sheet.
    sheet = "xl/worksheets/sheet2.xml"
    parts[sheet] = parts[sheet].replace(b"</worksheet>", SLICERS + b"</worksheet>", 1)
    name = rels_name(sheet)
    parts[name] = add_relationship(parts.get(name), "rIdGone", "slicer",
                                   "../slicers/slicer1.xml")


CASES = [
    ("pivot cache definition", pivot_definition,
     lambda p: ("xl/workbook.xml", r'<pivotCache [^>]*r:id="([^"]+)"'),
     "pivotCacheDefinition", "xl/pivotCache/pivotCacheDefinition1.xml"),
    ("pivot cache records", pivot_records,
     lambda p: (first_part(p, r"xl/pivotCache/pivotCacheDefinition\d+\.xml"),
                r'<pivotCacheDefinition [^>]*r:id="([^"]+)"'),
     "pivotCacheRecords", "xl/pivotCache/pivotCacheRecords1.xml"),
    ("external link", external_link,
     lambda p: ("xl/workbook.xml", r'<externalReference [^>]*r:id="([^"]+)"'),
     "externalLink", "xl/externalLinks/externalLink1.xml"),
    ("chart", chart,
     lambda p: (first_part(p, r"xl/drawings/drawing\d+\.xml"), r'<c:chart [^>]*r:id="([^"]+)"'),
     "chart", "xl/charts/chart1.xml"),
    ("chart style", chart_style,
     lambda p: (first_part(p, r"xl/charts/chart\d+\.xml"), None),
     "chartStyle", "xl/charts/style1.xml"),
    ("slicer of a sheet's extension list", slicer,
     lambda p: (sheet_part(p, "Report"), r'<x14:slicer [^>]*r:id="([^"]+)"'),
     "slicer", "xl/slicers/slicer1.xml"),
]


class DanglingParts(ProgramRunCase):
    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}"; '
             f'CREATE TABLE "{SCHEMA}"."T" ("ID" integer); '
             f'INSERT INTO "{SCHEMA}"."T" VALUES (1), (2);')

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def base_book(self):
        """openpyxl's Data (a header and one row) and Report with a chart over Data."""
        path = os.path.join(self.dir, "base.xlsx")
        book = openpyxl.Workbook()
        data = book.active
        data.title = "Data"
        data.append(["ID"])
        data.append([9])
        report = book.create_sheet("Report")
        report["A1"] = "=SUM(Data!A2:A10)"
        bars = BarChart()
        bars.add_data(Reference(data, min_col=1, min_row=2, max_row=10))
        report.add_chart(bars, "C2")
        book.save(path)
        return path

    def made(self, base, change, name):
        with zipfile.ZipFile(base) as package:
            parts = {n: package.read(n) for n in package.namelist()}
        change(parts)
        path = os.path.join(self.dir, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
            for part, data in parts.items():
                if data is not None:
                    package.writestr(part, data)
        return path

    def append(self, dest):
        session = self.write_session("d.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}", "Encoding=UTF-8",
            "ErrorsToAllow=0", "SheetName=Data", "ReplaceExistFile=0", "SaveType=Append"])
        return subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                              capture_output=True, env=self.env, timeout=300)

    def assert_still_named(self, path, where, kind, target):
        """The content names the relationship by an id that leads to the target as read, which
        the package still lacks."""
        with zipfile.ZipFile(path) as package:
            self.assertIsNone(package.testzip())
            part, pattern = where(package)
            links = relationships(package, part)
            if pattern is None:
                found = [rid for rid, link in links.items() if link == (kind, target)]
            else:
                found = re.findall(pattern, package.read(part).decode())
            self.assertEqual(len(found), 1, (part, links))
            self.assertEqual(links.get(found[0]), (kind, target), (part, found))
            self.assertNotIn(target, package.namelist())
            return found[0]

    def test_references_to_missing_parts_are_read_dumped_appended_and_kept(self):
        base = self.base_book()
        written = []
        for number, (what, change, where, kind, target) in enumerate(CASES):
            with self.subTest(what):
                path = self.made(base, change, f"book{number}.xlsx")
                read_id = self.assert_still_named(path, where, kind, target)

                dump = subprocess.run([SSTOOL, "xlsx", "dump", path], capture_output=True,
                                      timeout=120)
                self.assertEqual(dump.returncode, 0, dump.stderr.decode())
                sheets = json.loads(dump.stdout)
                self.assertEqual([s["name"] for s in sheets["sheets"]], ["Data", "Report"])

                result = self.append(path)
                log = self.log_lines() if os.path.exists(self.log) else []
                self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())
                self.assertEqual(column_a(path, "Data"), ["ID", 9, 1, 2])
                written_id = self.assert_still_named(path, where, kind, target)
                if kind == "slicer":
                    # Kept as read, the extension names the sheet's relationship by its id.
                    self.assertEqual(written_id, read_id)

                # Our own write read again: a second append keeps it as well.
                result = self.append(path)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assert_still_named(path, where, kind, target)
                written.append(path)

        # LibreOffice opens each (its first sheet, Data, as CSV).
        out = os.path.join(self.dir, "csv")
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{self.dir}/lo",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                        out, *written], check=True, capture_output=True, timeout=300)
        for path in written:
            stem = os.path.splitext(os.path.basename(path))[0]
            with open(os.path.join(out, stem + ".csv"), encoding="utf-8") as f:
                self.assertEqual(f.read().split(), ["ID", "9", "1", "2", "1", "2"], path)


if __name__ == "__main__":
    unittest.main()
