"""End-to-end Excel sessions (`brannoch session=...` against the test database) into workbooks
as other programs write them: a sheet name of 29 to 31 characters finds the user's sheet in an
.xlsx (openpyxl) and an .xls (xlwt) workbook, where the rows once went to a new sheet of the
name cut to 28; a sheet whose formatted empty rows run to its last row takes the rows after its
last cell, where it once counted as full; a workbook whose Normal style has a localized name
keeps one Normal style, where openpyxl could no longer open it; content of later editions (an
embedded object in alternate content, a chart sheet's hashed password, a workbook extension naming
a part) is kept, where the workbook was refused; the members of a shared formula keep the
master's line breaks and blanks, where they lost them; a sheet the workbook lists without a
part is listed so again, where the workbook was refused; a Strict Open XML workbook, once
refused, takes the rows and stays Strict. Read back by openpyxl, xlrd, LibreOffice and
ElementTree."""
import os
import shutil
import subprocess
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
import xlrd
from openpyxl.chart import BarChart, Reference
from openpyxl.chartsheet.protection import ChartsheetProtection
import xlwt

from test_excel_export import SCHEMA, ExcelTableCase, psql

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import strict_form  # noqa: E402

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
R = "{%s}" % REL
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
        'openxmlformats.org/package/2006/relationships">%s</Relationships>')
HASHED = {"algorithmName": "SHA-512", "hashValue": "aGFzaA==", "saltValue": "c2FsdA==",
          "spinCount": "100000"}
LONG_NAME = "Employees_of_the_northern_regio"  # 31 characters


def column_a(path, sheet):
    if path.endswith(".xls"):
        book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
        rows = book.sheet_by_name(sheet)
        return book.sheet_names(), [rows.cell_value(r, 0) for r in range(rows.nrows)]
    book = openpyxl.load_workbook(path)
    return book.sheetnames, [row[0] for row in book[sheet].iter_rows(values_only=True)]


class OtherWritersSessions(ExcelTableCase):
    def setUp(self):
        super().setUp()
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit an xls cell

    def append(self, dest, sheet, save_type="Append"):
        self.run_excel(dest, [f"SheetName={sheet}", "ReplaceExistFile=0",
                              f"SaveType={save_type}"])

    def test_a_long_sheet_name_finds_the_users_sheet(self):
        for length in (29, 31):
            name = LONG_NAME[:length]
            for extension in (".xlsx", ".xls"):
                with self.subTest(length=length, extension=extension):
                    dest = os.path.join(self.dir, f"long{length}{extension}")
                    if extension == ".xls":
                        book = xlwt.Workbook()
                        book.add_sheet("First").write(0, 0, "first")
                        book.add_sheet(name).write(0, 0, "kept")
                        book.save(dest)
                    else:
                        book = openpyxl.Workbook()
                        book.active.title = "First"
                        book.create_sheet(name)["A1"] = "kept"
                        book.save(dest)
                    self.append(dest, name)
                    sheets, rows = column_a(dest, name)
                    self.assertEqual(sheets, ["First", name])
                    self.assertEqual([str(v).split(".")[0] for v in rows],
                                     ["kept", "1", "2", "4", "5"])

    def test_formatted_empty_rows_to_the_last_row_do_not_fill_the_sheet(self):
        dest = os.path.join(self.dir, "rows.xlsx")
        book = openpyxl.Workbook()
        data = book.active
        data.title = "Data"
        data.append(["ID"])
        data.append([0])
        for row in (100, 500000, 1048576):
            data.row_dimensions[row].height = 20
        book.save(dest)
        self.append(dest, "Data")
        sheets, rows = column_a(dest, "Data")
        self.assertEqual(sheets, ["Data"])
        self.assertEqual(rows[:6], ["ID", 0, 1, 2, 4, 5])
        self.assertEqual(openpyxl.load_workbook(dest)["Data"].row_dimensions[1048576].height, 20)

    def test_a_localized_normal_style_stays_the_only_one(self):
        source = os.path.join(self.dir, "normal-source.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book.active["A1"] = "kept"
        book.create_sheet("Data")
        book.save(source)
        dest = os.path.join(self.dir, "normal.xlsx")
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "xl/styles.xml":
                    data = data.replace(b'name="Normal"', 'name="標準"'.encode())
                zout.writestr(item, data)
        for save_type in ("Append", "Replace"):
            self.append(dest, "Data", save_type)
            with zipfile.ZipFile(dest) as package:
                styles = ET.fromstring(package.read("xl/styles.xml"))
            self.assertEqual([s.get("name") for s in styles.iter(MAIN + "cellStyle")
                              if s.get("builtinId") == "0"], ["標準"])
            self.assertEqual(openpyxl.load_workbook(dest)["Keep"]["A1"].value, "kept")

    def test_content_of_later_editions_is_kept(self):
        """An embedded object in alternate content (as later editions write each one), a chart
        sheet protected by a hashed password and a workbook extension naming a part of its own
        were refused; appended to and replaced, each comes back with the parts it names."""
        source = os.path.join(self.dir, "later-source.xlsx")
        book = openpyxl.Workbook()
        keep = book.active
        keep.title = "Keep"
        keep["A1"], keep["B2"] = "kept", 2.5
        book.create_sheet("Data")["A1"] = "ID"
        chart = book.create_chartsheet("Chart")
        bars = BarChart()
        bars.add_data(Reference(keep, min_col=2, min_row=1, max_row=2))
        chart.add_chart(bars)
        chart.sheetProtection = ChartsheetProtection(content=True, **HASHED)
        book.save(source)
        ole = ("<oleObjects><mc:AlternateContent xmlns:mc=\"%s\"><mc:Choice Requires=\"x14\">"
               "<oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId1\"><objectPr "
               "defaultSize=\"0\" r:id=\"rId2\"><anchor moveWithCells=\"1\"><from><xdr:col>1"
               "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
               "</from><to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice>"
               "<mc:Fallback><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId1\"/>"
               "</mc:Fallback></mc:AlternateContent></oleObjects>" % MC)
        added = {
            "xl/worksheets/_rels/sheet1.xml.rels": RELS % (
                '<Relationship Id="rId1" Type="%s/package" Target="../embeddings/Package1.bin"/>'
                '<Relationship Id="rId2" Type="%s/image" Target="../media/image1.emf"/>'
                % (REL, REL)),
            "xl/embeddings/Package1.bin": b"the embedded object",
            "xl/media/image1.emf": b"its picture",
            "xl/metadata": b"the extension's own part",
        }
        dest = os.path.join(self.dir, "later.xlsx")
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "xl/worksheets/sheet1.xml":
                    data = data.replace(b"<worksheet ", ('<worksheet xmlns:r="%s" xmlns:xdr="%s" '
                                                         % (REL, XDR)).encode(), 1)
                    data = data.replace(b"</worksheet>", ole.encode() + b"</worksheet>")
                elif item.filename == "xl/workbook.xml":
                    data = data.replace(b"</workbook>", (
                        '<extLst><ext uri="CustomDataVersion1"><go:customData xmlns:go="urn:'
                        'example:custom" xmlns:r="%s" r:id="rId99"/></ext></extLst></workbook>'
                        % REL).encode())
                elif item.filename == "xl/_rels/workbook.xml.rels":
                    data = data.replace(b"</Relationships>", b'<Relationship Id="rId99" Type="urn:'
                                        b'example:custom/metadata" Target="metadata"/>'
                                        b"</Relationships>")
                elif item.filename == "[Content_Types].xml":
                    data = data.replace(b"</Types>", (
                        '<Default Extension="emf" ContentType="image/x-emf"/><Override PartName='
                        '"/xl/embeddings/Package1.bin" ContentType="application/vnd.openxmlformats'
                        '-officedocument.oleObject"/><Override PartName="/xl/metadata" '
                        'ContentType="application/binary"/></Types>').encode())
                zout.writestr(item, data)
            for name, data in added.items():
                zout.writestr(name, data)

        for save_type in ("Append", "Replace"):
            with self.subTest(save_type=save_type):
                self.append(dest, "Data", save_type)
                self.assertEqual(column_a(dest, "Data")[1][:3], ["ID", 1, 2])
                after = openpyxl.load_workbook(dest)
                self.assertEqual([after["Keep"]["A1"].value, after["Keep"]["B2"].value],
                                 ["kept", 2.5])
                self.assertEqual([c.title for c in after.chartsheets], ["Chart"])
                with zipfile.ZipFile(dest) as package:
                    parts = {name: package.read(name) for name in package.namelist()}
                sheet, sheet_rels = part_of(parts, "Keep")
                objects = ET.fromstring(parts[sheet]).find(MAIN + "oleObjects")
                self.assertIsNotNone(objects)
                choice = objects.find("{%s}AlternateContent/{%s}Choice" % (MC, MC))
                item = choice.find(MAIN + "oleObject")
                self.assertEqual(parts[sheet_rels[item.get(R + "id")]], b"the embedded object")
                self.assertEqual(parts[sheet_rels[item.find(MAIN + "objectPr").get(R + "id")]],
                                 b"its picture")
                chart_sheet = ET.fromstring(parts[part_of(parts, "Chart")[0]])
                protection = chart_sheet.find(MAIN + "sheetProtection")
                self.assertEqual({k: protection.get(k) for k in HASHED}, HASHED)
                custom = ET.fromstring(parts["xl/workbook.xml"]).find(
                    MAIN + "extLst/" + MAIN + "ext/{urn:example:custom}customData")
                workbook_rels = relationships(parts, "xl/workbook.xml")
                self.assertEqual(parts[workbook_rels[custom.get(R + "id")]],
                                 b"the extension's own part")

    def test_shared_formulas_and_a_sheet_without_its_part_are_kept(self):
        """A sheet of shared formulas whose master has a line break, a blank before ")" and a
        reference to another sheet, and a sheet "Module" that the workbook lists without a part
        (as some programs leave a removed module sheet): appended to and replaced, every member
        has the master's text with its references moved and nothing else changed, and "Module"
        is listed again without a part."""
        source = os.path.join(self.dir, "shared-source.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Calc"
        book.create_sheet("Data")["A1"] = "ID"
        book.create_sheet("Other")["A1"] = 5
        book.save(source)
        cells = ('<sheetData><row r="1"><c r="A1"><v>1</v></c>'
                 '<c r="B1"><f t="shared" ref="B1:B3" si="0">A1\r\n+ Other!A1</f><v>1</v></c>'
                 '<c r="C1"><f t="shared" ref="C1:D1" si="1">CELL("width",A:A )</f><v>9</v></c>'
                 '<c r="D1"><f t="shared" si="1"/><v>9</v></c></row>'
                 '<row r="2"><c r="B2"><f t="shared" si="0"/><v>2</v></c></row>'
                 '<row r="3"><c r="B3"><f t="shared" si="0"/><v>3</v></c></row></sheetData>')
        dest = os.path.join(self.dir, "shared.xlsx")
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "xl/worksheets/sheet1.xml":
                    start, end = data.index(b"<sheetData"), data.index(b"</sheetData>") + 12
                    data = data[:start] + cells.encode() + data[end:]
                elif item.filename == "xl/workbook.xml":
                    data = data.replace(b"</sheets>", b'<sheet name="Module" sheetId="9" '
                                        b'r:id=""/></sheets>')
                zout.writestr(item, data)
        want = {"B1": "=A1\n+ Other!A1", "B2": "=A2\n+ Other!A2", "B3": "=A3\n+ Other!A3",
                "C1": '=CELL("width",A:A )', "D1": '=CELL("width",B:B )'}
        for save_type in ("Append", "Replace"):
            with self.subTest(save_type=save_type):
                self.append(dest, "Data", save_type)
                self.assertEqual(column_a(dest, "Data")[1][:3], ["ID", 1, 2])
                calc = openpyxl.load_workbook(dest)["Calc"]
                self.assertEqual({c.coordinate: c.value for row in calc.iter_rows() for c in row
                                  if isinstance(c.value, str)}, want)
                with zipfile.ZipFile(dest) as package:
                    parts = {name: package.read(name) for name in package.namelist()}
                listed = [(s.get("name"), s.get(R + "id"))
                          for s in ET.fromstring(parts["xl/workbook.xml"]).iter(MAIN + "sheet")]
                self.assertEqual(dict(listed)["Module"], "")
                self.assertEqual(len([n for n in parts if n.startswith("xl/worksheets/sheet")]),
                                 3)

    def test_a_strict_workbook_takes_the_rows_and_stays_strict(self):
        """A Strict Open XML workbook (ours, renamed one to one) was refused as one that a write
        would turn transitional; appended to and replaced, it stays Strict in every part, and
        LibreOffice and openpyxl (given the transitional names back: it lists no sheet of a
        Strict package) read every value."""
        source = os.path.join(self.dir, "strict-source.xlsx")
        book = openpyxl.Workbook()
        keep = book.active
        keep.title = "Keep"
        keep["A1"], keep["B2"], keep["C3"] = "kept", 2.5, "=B2*2"
        book.create_sheet("Data")["A1"] = "ID"
        # Replace puts Data back before the last sheet: the order stays.
        book.create_sheet("Last")["A1"] = "last"
        book.save(source)
        dest = strict_form.to_strict(source, os.path.join(self.dir, "strict.xlsx"))
        for save_type in ("Append", "Replace"):
            with self.subTest(save_type=save_type):
                self.append(dest, "Data", save_type)
                strict_form.check_strict(dest)
                back = strict_form.to_transitional(dest, os.path.join(self.dir, "back.xlsx"))
                after = openpyxl.load_workbook(back)
                self.assertEqual(after.sheetnames, ["Keep", "Data", "Last"])
                self.assertEqual([after["Keep"][c].value for c in ("A1", "B2", "C3")],
                                 ["kept", 2.5, "=B2*2"])
                self.assertEqual([r[0] for r in after["Data"].iter_rows(values_only=True)],
                                 ["ID", 1, 2, 4, 5])
                # LibreOffice reads the Strict package itself and saves what it read.
                out = os.path.join(self.dir, "lo-" + save_type)
                subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" +
                                self.dir + "/lo-profile", "--convert-to", "xlsx", "--outdir", out,
                                dest], check=True, capture_output=True, env=self.env, timeout=240)
                read = openpyxl.load_workbook(os.path.join(out, "strict.xlsx"))
                self.assertEqual(read.sheetnames, ["Keep", "Data", "Last"])
                self.assertEqual([read["Keep"][c].value for c in ("A1", "B2", "C3")],
                                 ["kept", 2.5, "=B2*2"])
                self.assertEqual([r[0] for r in read["Data"].iter_rows(values_only=True)],
                                 ["ID", 1, 2, 4, 5])


    def test_one_part_named_the_strict_way_leaves_the_workbook_transitional(self):
        """A transitional workbook whose package names one other part (here its properties) the
        Strict way was written back Strict in every part, which openpyxl then read as having no
        sheets. The main document's form is the package's."""
        source = os.path.join(self.dir, "mixed-source.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Keep"
        book["Keep"]["A1"] = "kept"
        book.create_sheet("Data")["A1"] = "ID"
        book.save(source)
        dest = os.path.join(self.dir, "mixed.xlsx")
        strict_type = "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(dest, "w") as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "_rels/.rels":
                    data = data.replace(
                        b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        b"extended-properties", strict_type.encode())
                    self.assertIn(strict_type.encode(), data)
                zout.writestr(item, data)
        self.append(dest, "Data")
        after = openpyxl.load_workbook(dest)
        self.assertEqual(after.sheetnames, ["Keep", "Data"])
        self.assertEqual(after["Keep"]["A1"].value, "kept")
        self.assertEqual([r[0] for r in after["Data"].iter_rows(values_only=True)],
                         ["ID", 1, 2, 4, 5])
        with zipfile.ZipFile(dest) as z:
            self.assertIsNone(ET.fromstring(z.read("xl/workbook.xml")).get("conformance"))
            for name in z.namelist():
                if name.endswith(".rels"):
                    self.assertNotIn(b"purl.oclc.org", z.read(name), name)

def relationships(parts, name):
    """{id: part name} of a part's internal relationships."""
    folder, base = name.rsplit("/", 1)
    rels = ET.fromstring(parts[f"{folder}/_rels/{base}.rels"])
    found = {}
    for rel in rels:
        target = os.path.normpath(os.path.join(folder, rel.get("Target"))).replace(os.sep, "/")
        found[rel.get("Id")] = target
    return found


def part_of(parts, sheet_name):
    """The part of the sheet of that name and its relationships ({id: part name})."""
    workbook = ET.fromstring(parts["xl/workbook.xml"])
    sheet = next(s for s in workbook.iter(MAIN + "sheet") if s.get("name") == sheet_name)
    name = relationships(parts, "xl/workbook.xml")[sheet.get(R + "id")]
    folder, base = name.rsplit("/", 1)
    has_rels = f"{folder}/_rels/{base}.rels" in parts
    return name, relationships(parts, name) if has_rels else {}


if __name__ == "__main__":
    unittest.main()
