"""End-to-end Excel sessions of `brannoch session=...` against the test database into a workbook
made elsewhere that holds workbook-level content: defined names of every scope, print titles,
the book view, workbook protection, an external link with cached values and a connections part.
Replace moves the data sheet and append adds rows; afterwards zipfile/ElementTree and openpyxl
read every name on the sheet it belongs to, the link and the connections back, and every r:id
resolves. Without the database the tests skip, and fail under CI=true."""
import os
import posixpath
import subprocess
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

SCHEMA = f"XPARTS_{os.getpid()}"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_BASE = RELS + "/"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."
M = "{%s}" % MAIN
R = "{%s}id" % RELS
LINK = ('<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1"><sheetNames>'
        '<sheetName val="Src"/></sheetNames><sheetDataSet><sheetData sheetId="0"><row r="2">'
        '<cell r="B2"><v>0.1</v></cell><cell r="C2" t="str"><v>far</v></cell></row></sheetData>'
        '</sheetDataSet></externalBook></externalLink>' % (MAIN, RELS)).encode()
LINK_RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
             'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s'
             'externalLinkPath" Target="other.xlsx" TargetMode="External"/></Relationships>'
             % REL_BASE).encode()
CONNECTIONS = ('<connections xmlns="%s"><connection id="1" name="Q" type="1" refreshedVersion='
               '"3"><dbPr connection="DSN=x" command="select 1"/></connection></connections>'
               % MAIN).encode()




def names_of(path):
    """{(name, localSheetId): text} of the workbook part's defined names."""
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read("xl/workbook.xml"))
    return {(n.get("name"), n.get("localSheetId")): n.text for n in root.iter(M + "definedName")}


def relationships(package, part):
    folder, base = posixpath.split(part)
    name = posixpath.join(folder, "_rels", base + ".rels")
    if name not in package.namelist():
        return {}
    found = {}
    for item in ET.fromstring(package.read(name)):
        target = item.get("Target")
        if item.get("TargetMode") != "External":
            target = posixpath.normpath(posixpath.join(folder, target))
        found[item.get("Id")] = (item.get("Type").rsplit("/", 1)[-1], target)
    return found


class WorkbookPartsSessions(ProgramRunCase):
    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}"; '
             f'CREATE TABLE "{SCHEMA}"."T" ("ID" integer, "NAME" varchar(20)); '
             f'INSERT INTO "{SCHEMA}"."T" VALUES (1, \'a\'), (2, \'b\');')

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def run_excel(self, dest, save_type):
        session = self.write_session("x.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}", "Encoding=UTF-8",
            "ErrorsToAllow=0", "SheetName=Data", "ReplaceExistFile=0", f"SaveType={save_type}"])
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())

    def make_workbook(self):
        """Data first, then A and B: names on the workbook and on every sheet, print titles on
        A, B active; an external link and a connections part added with zipfile."""
        base = os.path.join(self.dir, "base.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Data"
        book["Data"]["A1"] = "old"
        book.create_sheet("A")["A1"] = "=[1]Src!B2"
        book.create_sheet("B")["B2"] = 7
        book.defined_names.append(DefinedName("Total", attr_text="A!$A$1:$A$2"))
        book.defined_names.append(DefinedName("OnB", attr_text="B!$B$2", localSheetId=2))
        book.defined_names.append(DefinedName("OnData", attr_text="Data!$A$1", localSheetId=0))
        book["A"].print_title_rows = "1:1"
        book.active = 2
        book.security.lockStructure = True
        book.save(base)
        dest = os.path.join(self.dir, "made.xlsx")
        with zipfile.ZipFile(base) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "xl/workbook.xml":
                    data = data.replace(b"</sheets>", b'</sheets><externalReferences>'
                                        b'<externalReference xmlns:r="' + RELS.encode()
                                        + b'" r:id="rIdL"/></externalReferences>', 1)
                if item.filename == "xl/_rels/workbook.xml.rels":
                    data = data.replace(b"</Relationships>", (
                        '<Relationship Id="rIdL" Type="%sexternalLink" Target="externalLinks/'
                        'externalLink1.xml"/><Relationship Id="rIdC" Type="%sconnections" '
                        'Target="connections.xml"/></Relationships>'
                        % (REL_BASE, REL_BASE)).encode(), 1)
                if item.filename == "[Content_Types].xml":
                    data = data.replace(b"</Types>", (
                        '<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType='
                        '"%sexternalLink+xml"/><Override PartName="/xl/connections.xml" '
                        'ContentType="%sconnections+xml"/></Types>' % (CT, CT)).encode(), 1)
                zout.writestr(item.filename, data)
            zout.writestr("xl/externalLinks/externalLink1.xml", LINK)
            zout.writestr("xl/externalLinks/_rels/externalLink1.xml.rels", LINK_RELS)
            zout.writestr("xl/connections.xml", CONNECTIONS)
        return dest

    def check_workbook_level(self, dest):
        self.assertEqual(names_of(dest), {
            ("Total", None): "A!$A$1:$A$2",
            ("_xlnm.Print_Titles", "0"): "'A'!1:1",
            ("OnB", "2"): "B!$B$2",
            # Data's own name is the new Data's.
            ("OnData", "1"): "Data!$A$1",
        })
        book = openpyxl.load_workbook(dest)
        self.assertEqual(book.sheetnames, ["A", "Data", "B"])
        self.assertEqual(book.active.title, "B")
        self.assertEqual(book["A"].print_title_rows, "1:1")
        self.assertTrue(book.security.lockStructure)
        self.assertEqual(book["A"]["A1"].value, "=[1]Src!B2")
        self.assertEqual(book["B"]["B2"].value, 7)
        with zipfile.ZipFile(dest) as package:
            self.assertIsNone(package.testzip())
            workbook = ET.fromstring(package.read("xl/workbook.xml"))
            links = relationships(package, "xl/workbook.xml")
            refs = [r.get(R) for r in workbook.iter(M + "externalReference")]
            self.assertEqual([links[r] for r in refs],
                             [("externalLink", "xl/externalLinks/externalLink1.xml")])
            link = ET.fromstring(package.read("xl/externalLinks/externalLink1.xml"))
            cells = {c.get("r"): (c.get("t", "n"), c.findtext(M + "v"))
                     for c in link.iter(M + "cell")}
            self.assertEqual(cells, {"B2": ("n", "0.1"), "C2": ("str", "far")})
            book_id = link.find(M + "externalBook").get(R)
            self.assertEqual(relationships(package, "xl/externalLinks/externalLink1.xml")[book_id],
                             ("externalLinkPath", "other.xlsx"))
            self.assertIn(("connections", "xl/connections.xml"), links.values())
            self.assertEqual(ET.fromstring(package.read("xl/connections.xml")).find(
                M + "connection/" + M + "dbPr").get("command"), "select 1")
            names = set(package.namelist())
            for rid, (kind, target) in links.items():
                self.assertIn(target, names, (rid, kind))

    def test_replace_and_append_keep_names_views_links_and_connections(self):
        dest = self.make_workbook()
        self.run_excel(dest, "Replace")
        self.check_workbook_level(dest)
        rows = list(openpyxl.load_workbook(dest)["Data"].iter_rows(values_only=True))
        self.assertEqual(rows, [("ID", "NAME"), (1, "a"), (2, "b")])
        self.run_excel(dest, "Append")
        self.check_workbook_level(dest)
        rows = list(openpyxl.load_workbook(dest)["Data"].iter_rows(values_only=True))
        self.assertEqual([r[0] for r in rows], ["ID", 1, 2, 1, 2])


if __name__ == "__main__":
    unittest.main()
