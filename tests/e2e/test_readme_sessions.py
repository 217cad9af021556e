"""The session files the README shows, run as a user runs them: each ```ini block under
"Running a session from the command line" is written to a file and run with `brannoch
session=...` against the test database, in a schema of this test's own (the README's SALES
with the tables its examples name), and what it writes is read back by Python's csv, openpyxl
and xlrd. A README example that stops working fails here."""
import csv
import os
import re
import subprocess
import unittest

import openpyxl
import xlrd

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

SCHEMA = f"README_{os.getpid()}"
README = os.path.join(os.environ["BRANNOCH_SOURCE_DIR"], "README.md")
HOME_EXPORTS = "/home/me/exports"




def readme_sessions():
    """{file name: session text} of the README's examples, e.g. "orders.uld"."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"^### [^\n]*\(`([^`]+)`\)\n\n```ini\n(.*?)```", text, re.M | re.S)
    return dict(found)


class ReadmeSessions(ProgramRunCase):
    @classmethod
    def setUpClass(cls):
        cls.sessions = readme_sessions()
        if not os.environ.get("BRANNOCH_TEST_DSN"):
            return
        psql(f'''DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";
                 CREATE TABLE "{SCHEMA}"."ORDERS" AS
                   SELECT * FROM "SALES"."ORDERS" ORDER BY "ID";
                 CREATE TABLE "{SCHEMA}"."MY TABLE" ("A B" integer, "C" char(4));
                 INSERT INTO "{SCHEMA}"."MY TABLE" VALUES (1, 'x'), (NULL, 'y');
                 CREATE TABLE "{SCHEMA}"."ORDERS_2024" ("ID" integer, "TOTAL" numeric(10,2));
                 CREATE TABLE "{SCHEMA}"."ORDERS_2025" ("ID" integer, "TOTAL" numeric(10,2));
                 INSERT INTO "{SCHEMA}"."ORDERS_2024" VALUES (1, 10.5), (2, 20);
                 INSERT INTO "{SCHEMA}"."ORDERS_2025" VALUES (3, 30.25);''')

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("BRANNOCH_TEST_DSN"):
            psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE')

    def run_example(self, name):
        """Writes the README's session NAME into the test folder and runs it: exit 0, silent."""
        self.assertIn(name, self.sessions, "the README no longer shows " + name)
        text = self.sessions[name].replace(HOME_EXPORTS, self.dir)
        text = text.replace("SourceSchema=SALES", f"SourceSchema={SCHEMA}")
        text = text.replace('"SALES".', f'"{SCHEMA}".')
        session = os.path.join(self.dir, name)
        with open(session, "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, text=True, env=self.env, timeout=300)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_every_example_is_checked_here(self):
        self.assertEqual(sorted(self.sessions),
                         ["orders.uld", "orders.ulq", "sales.ula", "yearly.uls"])

    def test_table_to_csv(self):
        self.run_example("orders.uld")
        with open(os.path.join(self.dir, "orders.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][:4], ["ID", "CUSTOMER", "AMOUNT", "ORDER_DATE"])
        self.assertEqual([row[1] for row in rows[1:]], ["Alpha", "Müller & Söhne", "Nulls"])

    def test_query_appends_to_a_sheet_and_keeps_the_others(self):
        book_path = os.path.join(self.dir, "orders.xlsx")
        book = openpyxl.Workbook()
        book.active.title = "Notes"
        book.active["A1"] = "kept"
        book.active["B2"] = 2.5
        orders = book.create_sheet("Orders")
        orders.append(["ID", "CUSTOMER", "AMOUNT", "ORDER_DATE"])
        book.save(book_path)

        self.run_example("orders.ulq")
        self.run_example("orders.ulq")
        book = openpyxl.load_workbook(book_path)
        self.assertEqual(book.sheetnames, ["Notes", "Orders"])
        self.assertEqual((book["Notes"]["A1"].value, book["Notes"]["B2"].value), ("kept", 2.5))
        rows = list(book["Orders"].iter_rows(values_only=True))
        self.assertEqual(rows[0], ("ID", "CUSTOMER", "AMOUNT", "ORDER_DATE"))
        # Each run adds the three rows below the last one.
        self.assertEqual([row[1] for row in rows[1:]],
                         ["Alpha", "Müller & Söhne", "Nulls"] * 2)
        self.assertEqual(rows[1][2], 1234.5)

    def test_similar_tables_follow_one_another_under_one_header(self):
        self.run_example("yearly.uls")
        with open(os.path.join(self.dir, "orders-all.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [["ID", "TOTAL"], ["1", "10.50"], ["2", "20.00"], ["3", "30.25"]])

    def test_schema_into_a_folder_of_xls_workbooks(self):
        self.run_example("sales.ula")
        folder = os.path.join(self.dir, "sales")
        self.assertEqual(sorted(os.listdir(folder)), ["MY TABLE.xls", "ORDERS.xls"])
        book = xlrd.open_workbook(os.path.join(folder, "ORDERS.xls"))
        self.assertEqual(book.sheet_names(), ["ORDERS"])
        sheet = book.sheet_by_index(0)
        self.assertEqual(sheet.nrows, 4)
        self.assertEqual(sheet.cell_value(1, 1), "Alpha")
        table = xlrd.open_workbook(os.path.join(folder, "MY TABLE.xls")).sheet_by_index(0)
        self.assertEqual([table.row_values(r) for r in range(table.nrows)],
                         [["A B", "C"], [1.0, "x   "], ["", "y   "]])

        # A second run makes each workbook anew and keeps the one before as ".bak".
        self.run_example("sales.ula")
        self.assertEqual(sorted(os.listdir(folder)), ["MY TABLE.xls", "MY TABLE.xls.bak",
                                                      "ORDERS.xls", "ORDERS.xls.bak"])


if __name__ == "__main__":
    unittest.main()
