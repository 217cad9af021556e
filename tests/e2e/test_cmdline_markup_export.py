"""End-to-end runs of `brannoch session=... logfile=...` with the XML, JSON and HTML
destinations against the test database (scripts/services/postgres.sh). Every output is read
back with an independent parser (xml.etree.ElementTree, json, html.parser) and its values are
compared with the source rows. Without the database the tests skip, and fail under CI=true."""
import decimal
import html.parser
import json
import os
import subprocess
import unittest
import xml.etree.ElementTree as ET

from e2e_support import BRANNOCH, DSN, ProgramRunCase
PORT = os.environ.get("BRANNOCH_TEST_PGPORT", "55432")
LOGON = ["db2_server=" + DSN, "db2_username=db2inst1", "db2_password=secret"]
# Booleans reach the program as SQL_BIT only with BoolsAsChar=0, which a DSN-less connection
# can set: the special-value query logs on through the TCPIP template.
TCPIP_LOGON = ["db2_server=sample", "db2_username=db2inst1", "db2_password=secret",
               "db2_protocol=TCPIP", "db2_hostname=127.0.0.1", f"db2_port={PORT}"]
TCPIP_TEMPLATE = ("DRIVER={PostgreSQL Unicode};SERVER=%HOST%;PORT=%PORT%;DATABASE=%DATABASE%;"
                  "UID=%UID%;PWD=%PWD%;BoolsAsChar=0;")

ORDERS_HEADER = ["ID", "CUSTOMER", "AMOUNT", "ORDER_DATE", "CREATED", "RATE", "CODE", "STATUS",
                 "NOTE", "PHOTO"]
ORDERS_ROWS = [
    ["1", "Alpha", "1234.50", "2023-01-05", "2023-01-05 10:11:12", "0.1", "A01", "1",
     "first note", "00FF10"],
    ["2", "Müller & Söhne", "-0.01", "2023-02-28", "2023-02-28 23:59:59.123456", "1e+20", "B02",
     "2", "Grüße, 日本語 and 😀", ""],
    ["3", "Nulls", "", "", "", "", "", "", "", ""],
]
# Which values are NULL in the source (row 3 but its ID and CUSTOMER): XML leaves them out.
ORDERS_NULLS = [set(), set(), set(ORDERS_HEADER[2:])]


def without_nulls(header, rows, nulls):
    """The (name, value) pairs of each row that are not NULL."""
    return [[(name, value) for name, value in zip(header, row) if name not in null]
            for row, null in zip(rows, nulls)]
# The date formats of the destination columns; the fraction of row 2 does not fit the
# CREATED format, so that value keeps its own text.
ORDERS_FIELDS = ("Fields=ID###|CUSTOMER###|AMOUNT###|ORDER_DATE##yyyy-mm-dd#|"
                 "CREATED##yyyy-mm-dd hh24:mi:ss#|RATE###|CODE###|STATUS###|NOTE###|PHOTO###")
D = decimal.Decimal
ORDERS_JSON = [
    {"ID": 1, "CUSTOMER": "Alpha", "AMOUNT": D("1234.50"),
     "ORDER_DATE": "2023-01-05T00:00:00.000Z", "CREATED": "2023-01-05T10:11:12.000Z",
     "RATE": D("0.1"), "CODE": "A01", "STATUS": 1, "NOTE": "first note", "PHOTO": "00FF10"},
    {"ID": 2, "CUSTOMER": "Müller & Söhne", "AMOUNT": D("-0.01"),
     "ORDER_DATE": "2023-02-28T00:00:00.000Z", "CREATED": "2023-02-28 23:59:59.123456",
     "RATE": D("1e+20"), "CODE": "B02", "STATUS": 2, "NOTE": "Grüße, 日本語 and 😀", "PHOTO": ""},
    {"ID": 3, "CUSTOMER": "Nulls", "AMOUNT": None, "ORDER_DATE": None, "CREATED": None,
     "RATE": None, "CODE": None, "STATUS": None, "NOTE": None, "PHOTO": None},
]

SPECIAL_HEADER = ["ID", "TXT", "LINES", "ENDS", "BRACKETS", "ARR", "FLAG", "RATE", "PRICE",
                  "DAY", "NONASCII", "CTRL"]
SPECIAL_SQL = (
    """Sql=select 1 as "ID", cast('it''s "q" <b> & c' as varchar(60)) as "TXT", """
    """cast('a' || chr(13) || chr(10) || 'b' || chr(9) || 'c' as varchar(20)) as "LINES", """
    """cast('x]]>y' || chr(13) || chr(10) || 'z' as text) as "ENDS", """
    """cast('[see below]' as varchar(20)) as "BRACKETS", cast('[1,2]' as varchar(10)) as "ARR", """
    """true as "FLAG", cast(1.5 as double precision) as "RATE", """
    """cast(12.30 as numeric(8,2)) as "PRICE", date '2024-02-29' as "DAY", """
    """cast('Grüße € 日本語 😀' as varchar(40)) as "NONASCII", """
    """cast('a' || chr(1) || 'b' as varchar(5)) as "CTRL" """
    """union all select 2, null, null, null, null, null, false, null, null, null, null, null """
    """union all select 3, null, null, null, null, null, null, null, null, null, null, null """
    """order by 1""")
SPECIAL_ROWS = [
    ["1", "it's \"q\" <b> & c", "a\r\nb\tc", "x]]>y\r\nz", "[see below]", "[1,2]", "True",
     "1.5", "12.30", "2024-02-29", "Grüße € 日本語 😀", "a\x01b"],
    ["2", "", "", "", "", "", "False", "", "", "", "", ""],
    ["3", "", "", "", "", "", "", "", "", "", "", ""],
]
SPECIAL_NULLS = [set(), set(SPECIAL_HEADER) - {"ID", "FLAG"}, set(SPECIAL_HEADER) - {"ID"}]
# Long values whose markup, quotes, line ends, controls and non-ASCII text lie deep inside, and
# short ones that end in a character to escape: copied in runs, escaped where they must be.
LONG_TEXT = ("abcdefg" * 700 + "<&>\"'" + "z" * 13 + "\r\n" + "é😀" * 50 + "]]>" + "\x01" +
             "tail")
LONG_SQL_TEXT = ("repeat('abcdefg', 700) || '<&>\"''' || repeat('z', 13) || chr(13) || chr(10)"
                 " || repeat('é😀', 50) || ']]>' || chr(1) || 'tail'")
LONG_HEADER = ["ID", "LOB", "VAR", "EDGE8", "EDGE9"]
LONG_SQL = (
    f"""Sql=select 1 as "ID", cast({LONG_SQL_TEXT} as text) as "LOB", """
    f"""cast({LONG_SQL_TEXT} as varchar(8000)) as "VAR", """
    """cast('1234567&' as varchar(20)) as "EDGE8", cast('12345678"' as varchar(20)) as "EDGE9" """
    """union all select 2, '', '', null, '' order by 1""")
LONG_ROWS = [["1", LONG_TEXT, LONG_TEXT, "1234567&", "12345678\""], ["2", "", "", "", ""]]
FFFD_WARNING = "[warn]\tColumn CTRL: characters that XML 1.0 cannot hold were written as U+FFFD"


def cdata_text(element):
    """The value of a child element: a CDATA block comes framed by line ends and four blanks."""
    text = element.text or ""
    if text.startswith("\n\n") and text.endswith("\n\n    "):
        return text[2:-6]
    return text


class TableRows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.meta = [], None, {}

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "meta":
            self.meta.update(attrs)

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


class MarkupExport(ProgramRunCase):
    extra_env = {"BRANNOCH_ODBC_TCPIP": TCPIP_TEMPLATE}

    def session(self, name, lines):
        return self.write_session(name, lines)

    def orders_session(self, name, dest_type, dest, extra=()):
        return self.session(name, [
            "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
            "SourceSchema=SALES", "SourceTable=ORDERS", f"DestFile={dest}", "ErrorsToAllow=0",
            *extra])

    def special_session(self, name, dest_type, dest, extra=()):
        return self.session(name, [
            "ConvertType=QueryToSelectFile", "SourceType=Query", f"DestType={dest_type}",
            SPECIAL_SQL, f"DestFile={dest}", "ErrorsToAllow=0", *extra])

    def run_session(self, session, logon=LOGON):
        result = subprocess.run([BRANNOCH, f"session={session}", *logon, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("End Convert", self.log_lines())

    # XML

    def test_xml_child_elements_from_a_table(self):
        dest = os.path.join(self.dir, "orders.xml")
        self.run_session(self.orders_session("x.uld", "Xml", dest, ["Encoding=UTF-8 + BOM"]))
        data = self.read_bytes(dest)
        self.assertTrue(data.startswith(b'\xef\xbb\xbf<?xml version="1.0" encoding="UTF-8"?>'))
        self.assertTrue(data.endswith(b"</DataSet>"))
        root = ET.fromstring(data)
        self.assertEqual(root.tag, "DataSet")
        self.assertEqual([record.tag for record in root], ["ORDERS"] * 3)
        # A NULL value has no element; the empty text (row 2's PHOTO) has an empty one.
        self.assertEqual([[(child.tag, cdata_text(child)) for child in record] for record in root],
                         without_nulls(ORDERS_HEADER, ORDERS_ROWS, ORDERS_NULLS))
        # The large objects (NOTE, PHOTO) are CDATA blocks.
        self.assertIn(b"<NOTE>\r\n<![CDATA[\r\nfirst note\r\n]]>\r\n    </NOTE>", data)

    def test_xml_attributes_with_special_values(self):
        dest = os.path.join(self.dir, "special.xml")
        self.run_session(self.special_session("x.ulq", "Xml", dest, [
            "Encoding=UTF-8", "FieldNodeType=Attribute", "RootName=Special Rows",
            "RecordName=Row"]), TCPIP_LOGON)
        root = ET.fromstring(self.read_bytes(dest))
        self.assertEqual(root.tag, "Special_Rows")  # a blank cannot stand in a name
        expected = [dict(pairs)
                    for pairs in without_nulls(SPECIAL_HEADER, SPECIAL_ROWS, SPECIAL_NULLS)]
        expected[0]["CTRL"] = "a\ufffdb"
        self.assertEqual([record.attrib for record in root], expected)
        self.assertEqual(self.log_lines().count(FFFD_WARNING), 1)

    def test_xml_child_elements_with_special_values_in_ansi(self):
        dest = os.path.join(self.dir, "special.xml")
        self.run_session(self.special_session("x.ulq", "Xml", dest, ["Encoding=ANSI"]),
                         TCPIP_LOGON)
        data = self.read_bytes(dest)
        self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="windows-1252"?>'))
        root = ET.fromstring(data)
        rows = [[(child.tag, cdata_text(child)) for child in record] for record in root]
        expected = without_nulls(SPECIAL_HEADER, SPECIAL_ROWS, SPECIAL_NULLS)
        expected[0][10] = ("NONASCII", "Grüße € ??? ?")  # Windows-1252 holds the euro sign
        expected[0][11] = ("CTRL", "a\ufffdb".encode("cp1252", "replace").decode("cp1252"))
        self.assertEqual(rows, expected)
        self.assertIn(b"x]]]]><![CDATA[>y]]>&#13;<![CDATA[\nz", data)

    # JSON

    def load_json(self, path, encoding, layout):
        text = self.read_bytes(path).decode(encoding)
        if layout in ("JSON Lines", "MongoDB Export Format"):
            lines = text.split("\r\n")
            self.assertEqual(lines[-1], "")
            return [json.loads(line, parse_float=D) for line in lines[:-1]]
        if layout == "One By One":
            return json.loads("[" + text + "]", parse_float=D)
        document = json.loads(text, parse_float=D)
        return document["ORDERS"] if layout == "Array With Name" else document

    def test_json_layouts_and_encodings_from_a_table(self):
        cases = [("Array With Name", "UTF-8", "utf-8"),
                 ("Array Without Name", "Unicode Big Endian", "utf-16"),
                 ("One By One", "UTF-8 + BOM", "utf-8-sig"),
                 ("JSON Lines", "Unicode", "utf-16"),
                 ("MongoDB Export Format", "UTF-8", "utf-8")]
        for layout, encoding, codec in cases:
            with self.subTest(layout=layout, encoding=encoding):
                dest = os.path.join(self.dir, "orders.json")
                self.run_session(self.orders_session("j.uld", "Json", dest, [
                    f"Encoding={encoding}", f"JsonFormat={layout}", ORDERS_FIELDS]))
                self.assertEqual(self.load_json(dest, codec, layout), ORDERS_JSON)

    def test_json_layouts_of_a_query_without_rows(self):
        # Each layout of no rows reads as its empty document; objects one by one and one per
        # line leave the file empty.
        cases = [("Array With Name", {"NONE": []}), ("Array Without Name", []),
                 ("One By One", None), ("JSON Lines", None)]
        for layout, document in cases:
            with self.subTest(layout=layout):
                dest = os.path.join(self.dir, "none.json")
                self.run_session(self.session("j.ulq", [
                    "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Json",
                    'Sql=select "ID" from "SALES"."ORDERS" where 1 = 0', f"DestFile={dest}",
                    "ErrorsToAllow=0", "Encoding=UTF-8", f"JsonFormat={layout}",
                    "ArrayName=NONE"]))
                data = self.read_bytes(dest)
                if document is None:
                    self.assertEqual(data, b"")
                else:
                    self.assertEqual(json.loads(data), document)

    def test_json_special_values(self):
        dest = os.path.join(self.dir, "special.json")
        fields = "Fields=" + "|".join(
            name + ("##yyyy-mm-dd#" if name == "DAY" else "###") for name in SPECIAL_HEADER)
        self.run_session(self.special_session("j.ulq", "Json", dest, [
            "Encoding=UTF-8", "JsonFormat=Array With Name", "ArrayName=", fields]), TCPIP_LOGON)
        text = self.read_bytes(dest).decode("utf-8")
        document = json.loads(text, parse_float=D)
        # Without a name the array takes the file's name (a query has no table).
        self.assertEqual(list(document), ["special"])
        self.assertEqual(document["special"], [
            {"ID": 1, "TXT": "it's \"q\" <b> & c", "LINES": "a\r\nb\tc", "ENDS": "x]]>y\r\nz",
             # A text that looks like JSON stays a text.
             "BRACKETS": "[see below]", "ARR": "[1,2]", "FLAG": True, "RATE": D("1.5"),
             "PRICE": D("12.30"), "DAY": "2024-02-29T00:00:00.000Z",
             "NONASCII": "Grüße € 日本語 😀", "CTRL": "a\x01b"},
            {"ID": 2, "TXT": None, "LINES": None, "ENDS": None, "BRACKETS": None, "ARR": None,
             "FLAG": False, "RATE": None, "PRICE": None, "DAY": None, "NONASCII": None,
             "CTRL": None},
            {"ID": 3, "TXT": None, "LINES": None, "ENDS": None, "BRACKETS": None, "ARR": None,
             "FLAG": None, "RATE": None, "PRICE": None, "DAY": None, "NONASCII": None,
             "CTRL": None},
        ])
        self.assertIn('"PRICE":12.30,', text)

    # HTML

    def parse_html(self, path, codec):
        parser = TableRows()
        parser.feed(self.read_bytes(path).decode(codec))
        parser.close()
        return parser

    def test_html_from_a_table(self):
        dest = os.path.join(self.dir, "orders.html")
        self.run_session(self.orders_session("h.uld", "Html", dest, ["Encoding=UTF-8"]))
        data = self.read_bytes(dest)
        self.assertTrue(data.startswith(b'<html>\r\n<meta charset="UTF-8">\r\n<style'))
        self.assertTrue(data.endswith(b"</table>\r\n</body>\r\n</html>"))
        parser = self.parse_html(dest, "utf-8")
        self.assertEqual(parser.meta, {"charset": "UTF-8"})
        self.assertEqual(parser.rows, [ORDERS_HEADER] + ORDERS_ROWS)

    def test_html_special_values_are_escaped(self):
        dest = os.path.join(self.dir, "special.html")
        self.run_session(self.special_session("h.ulq", "Html", dest, ["Encoding=ANSI"]),
                         TCPIP_LOGON)
        data = self.read_bytes(dest)
        self.assertIn(b"<td>it's &quot;q&quot; &lt;b&gt; &amp; c</td>", data)
        parser = self.parse_html(dest, "cp1252")
        self.assertEqual(parser.meta, {"charset": "windows-1252"})
        expected = [list(row) for row in SPECIAL_ROWS]
        expected[0][10] = "Grüße € ??? ?"
        self.assertEqual(parser.rows, [SPECIAL_HEADER] + expected)

    # Every markup format

    def test_long_values_with_characters_to_escape_deep_inside(self):
        # XML writes U+FFFD for the control and leaves a NULL out; JSON writes null.
        xml_rows = [[(name, value.replace("\x01", "\ufffd"))
                     for name, value in zip(LONG_HEADER, LONG_ROWS[0])],
                    [(name, value) for name, value in zip(LONG_HEADER, LONG_ROWS[1])
                     if name != "EDGE8"]]
        json_rows = [dict(zip(LONG_HEADER, row)) for row in LONG_ROWS]
        for row in json_rows:
            row["ID"] = int(row["ID"])
        json_rows[1]["EDGE8"] = None

        def xml_children(path):
            root = ET.fromstring(self.read_bytes(path))
            return [[(child.tag, cdata_text(child)) for child in record] for record in root]

        def xml_attributes(path):
            return [list(record.attrib.items()) for record in ET.fromstring(self.read_bytes(path))]

        def json_lines(path):
            return self.load_json(path, "utf-8", "JSON Lines")

        def html_rows(path):
            return self.parse_html(path, "utf-8").rows

        cases = [("Xml", ["FieldNodeType=Child Element"], xml_children, xml_rows),
                 ("Xml", ["FieldNodeType=Attribute"], xml_attributes, xml_rows),
                 ("Json", ["JsonFormat=JSON Lines"], json_lines, json_rows),
                 ("Html", [], html_rows, [LONG_HEADER] + LONG_ROWS)]
        for dest_type, extra, read, expected in cases:
            with self.subTest(dest_type=dest_type, extra=extra):
                dest = os.path.join(self.dir, "long." + dest_type.lower())
                self.run_session(self.session("l.ulq", [
                    "ConvertType=QueryToSelectFile", "SourceType=Query",
                    f"DestType={dest_type}", LONG_SQL, f"DestFile={dest}", "ErrorsToAllow=0",
                    "Encoding=UTF-8", *extra]))
                self.assertEqual(read(dest), expected)


if __name__ == "__main__":
    unittest.main()
