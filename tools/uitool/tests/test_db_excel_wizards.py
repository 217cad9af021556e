"""The Excel pages of the export wizards, driven through uitool against the test database: one
table into an existing .xlsx workbook (its sheets listed, the chosen sheet kept, overflow sheets),
a table into a new .xls workbook, similar tables into one sheet under one header, and a schema's
tables into a folder of workbooks. The workbooks are read by openpyxl and xlrd and converted by
LibreOffice; the saved sessions are read by configparser and run unchanged from the command
line."""
import configparser
import csv
import glob
import os
import subprocess
import unittest

import openpyxl
import xlrd

from uitool_support import BRANNOCH
from test_db_windows import DatabaseWindowCase, DSN, LOGON_STANDARD, psql

MAIN = "Brannoch -- *"
START = (LOGON_STANDARD +
         'wait "Start a task - Brannoch"\n'
         'key "Start a task - Brannoch" Escape\n'
         'gone "Start a task - Brannoch"\n')
TABLES = {"ITEMS_A": [(1, "a1"), (2, "a2")],
          "ITEMS_B": [(3, "b1")],
          "ITEMS_C": [(4, "c1"), (5, "Grüße")]}


def open_wizard(command, first_page):
    return ('menu "{m}" File/{c}\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat Excel\n'
            'click "Select Convert Type" btnNext\n'
            'wait "{p}"\n').format(m=MAIN, c=command, p=first_page)


# Logged on, the Excel wizard for one table open at its Target page with SALES.ORDERS chosen.
ORDERS_TARGET = (START.format(dsn=DSN) + open_wizard("Export Table To File", "Source") +
                 'pick "Source" cbbSourceSchema SALES\n'
                 'pick "Source" cbbSourceTable ORDERS\n'
                 'click "Source" btnNext\n'
                 'wait "Target"\n')


def run_and_save(session):
    return ('click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {s}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n').format(s=session)


def close_run(dump):
    return ('dump "Convert" {d}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n').format(d=dump)


def read_session(session):
    parser = configparser.RawConfigParser(delimiters=("=",), strict=False)
    parser.optionxform = str
    parser.read(session, encoding="utf-8")
    return parser[parser.sections()[0]]


def xlsx_sheets(path):
    """Sheet name -> rows of (value, type name) pairs, trailing empty cells dropped."""
    with open(path, "rb") as handle:
        book = openpyxl.load_workbook(handle)
    result = {}
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows(values_only=True):
            rows.append([(value, type(value).__name__) for value in row])
        result[sheet.title] = rows
    return list(book.sheetnames), result


class ExcelWizards(DatabaseWindowCase):
    def command_line(self, session):
        return subprocess.run([BRANNOCH, "session=" + session, "db2_server=" + DSN,
                               "db2_username=db2inst1", "db2_password=secret"],
                              capture_output=True, text=True, env=self.env, timeout=180)

    def soffice_csv(self, path):
        """The first sheet of the workbook as LibreOffice converts it to CSV."""
        out = self.path("converted")
        os.makedirs(out, exist_ok=True)
        profile = "file://" + self.path("lo-profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, path],
                       capture_output=True, text=True, env=self.env, timeout=180, check=True)
        converted = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        with open(converted, newline="", encoding="utf-8") as handle:
            return list(csv.reader(handle))

    def make_tables(self):
        self.schema = "XLW_%d" % os.getpid()
        statements = ['drop schema if exists "{s}" cascade', 'create schema "{s}"']
        for table, rows in TABLES.items():
            statements.append('create table "{s}"."%s" ("ID" integer, "NAME" varchar(20))' % table)
            for key, name in rows:
                statements.append("insert into \"{s}\".\"%s\" values (%d, '%s')" %
                                  (table, key, name))
        psql(";".join(statements).format(s=self.schema))
        self.addCleanup(psql, 'drop schema if exists "{s}" cascade'.format(s=self.schema))

    def test_table_into_an_existing_workbook_keeps_its_sheets_and_the_chosen_name(self):
        book = self.path("book.xlsx")
        made = openpyxl.Workbook()
        made.active.title = "Empty"
        made.create_sheet("Keep").append(["kept", 1])
        made.save(book)
        session = self.path("orders.uld")
        dumps = {name: self.path(name + ".json") for name in ("target0", "named", "newsheet",
                                                               "convert")}
        result = self.uitool((
            ORDERS_TARGET +
            'dump "Target" {target0}\n'
            'set "Target" edtDataFile {book}\n'
            'dump "Target" {named}\n'
            'shot "Target" {shot}\n'
            'answer OK Second\n'
            'click "Target" btnNewSheet\n'
            'dump "Target" {newsheet}\n'
            'set "Target" cbbSheetName ORDERS\n'
            # Three rows per sheet with the header: two records each.
            'set "Target" edtRecordsPerSheet 3\n' + run_and_save(session) +
            'click "Convert" btnView\n' + close_run(dumps["convert"]) + 'quit\n').format(
                book=book, shot=self.shot("excel_page_workbook"), **dumps), "run", timeout=60)
        self.assertIn(["INPUT", "New Sheet", "Second"], self.events(result))
        # View opens the workbook with the desktop's program.
        self.assertIn(["OPEN", book], self.events(result))

        target = self.dump("target0.json")
        self.assertEqual(self.widget(target, "edtDataFile")["text"],
                         os.path.join(self.home, "Documents", "orders.xlsx"))
        self.assertEqual(self.widget(target, "cbbSheetName")["text"], "ORDERS")
        self.assertFalse(self.widget(target, "chkNewFile")["enabled"])
        self.assertEqual(self.widget(target, "edtRecordsPerSheet")["text"], "1048576")
        self.assertFalse(self.widget(target, "cbbEncoding")["visible"])
        named = self.dump("named.json")
        # Only the sheet with rows is offered; the item's name stays chosen.
        self.assertEqual(self.widget(named, "cbbSheetName")["items"], ["Keep"])
        self.assertEqual(self.widget(named, "cbbSheetName")["text"], "ORDERS")
        self.assertTrue(self.widget(named, "chkNewFile")["enabled"])
        newsheet = self.widget(self.dump("newsheet.json"), "cbbSheetName")
        self.assertEqual((newsheet["items"], newsheet["text"]), (["Keep", "Second"], "Second"))
        self.assertEqual(self.widget(self.dump("convert.json"), "lblNotify")["text"], "Succeeded")

        def check_book():
            names, sheets = xlsx_sheets(book)
            # Each new sheet goes in before the workbook's last one.
            self.assertEqual(names, ["Empty", "ORDERS", "ORDERS_2", "Keep"])
            self.assertEqual(sheets["Keep"], [[("kept", "str"), (1, "int")]])
            orders = sheets["ORDERS"]
            self.assertEqual([cell[0] for cell in orders[0][:3]], ["ID", "CUSTOMER", "AMOUNT"])
            self.assertEqual(orders[1][:3], [(1, "int"), ("Alpha", "str"), (1234.5, "float")])
            self.assertEqual(orders[2][:3], [(2, "int"), ("Müller & Söhne", "str"),
                                             (-0.01, "float")])
            overflow = sheets["ORDERS_2"]
            self.assertEqual(overflow[0][0], ("ID", "str"))
            # A NULL number leaves its cell empty.
            self.assertEqual(overflow[1][:3], [(3, "int"), ("Nulls", "str"), (None, "NoneType")])
            self.assertEqual(len(overflow), 2)

        check_book()
        saved = read_session(session)
        self.assertEqual((saved["DestType"], saved["DestFile"]), ("Excel", book))
        self.assertEqual((saved["SheetName"], saved["SaveType"], saved["RecordLimit"],
                          saved["ReplaceExistFile"]), ("ORDERS", "Replace", "3", "0"))
        # The old workbook is kept as the backup.
        self.assertEqual(xlsx_sheets(book + ".bak")[0], ["Empty", "Keep"])

        # The saved session runs unchanged from the command line: the sheets are replaced.
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_book()

    def test_the_file_dialog_takes_an_existing_workbook_without_a_replace_question(self):
        # Qt's own dialog, worked as a user does: an existing workbook is chosen to append to or
        # to replace a sheet of, so the dialog must not ask whether to replace the file (the
        # "Save As" window would then stay open and the script time out).
        book = self.path("book.xlsx")
        made = openpyxl.Workbook()
        made.active.title = "Keep"
        made.active.append(["kept", 1])
        made.save(book)
        with open(book, "rb") as handle:
            before = handle.read()
        result = self.uitool((
            ORDERS_TARGET +
            'click "Target" btnBrowseDataFile\n'
            'wait "Save As"\n'
            'set "Save As" fileNameEdit {book}\n'
            'key "Save As" Return\n'
            'gone "Save As"\n'
            'dump "Target" {target}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(book=book, target=self.path("target.json")),
            "--real-file-dialogs", "run", timeout=60)
        events = self.events(result)
        self.assertIn(["FILE", "Save As", book], events)
        self.assertFalse([event for event in events if event[0] in ("ASK", "MSG", "BOX")],
                         result.stdout)
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "edtDataFile")["text"], book)
        # The page read the workbook: its sheet is offered, and so is replacing the whole file.
        self.assertEqual(self.widget(target, "cbbSheetName")["items"], ["Keep"])
        self.assertTrue(self.widget(target, "chkNewFile")["enabled"])
        with open(book, "rb") as handle:
            self.assertEqual(handle.read(), before)

    def test_table_into_a_new_xls_workbook_and_replacing_it(self):
        out = self.path("orders.xls")
        session = self.path("orders_xls.uld")
        self.uitool((
            ORDERS_TARGET +
            'set "Target" edtDataFile {out}\n'
            'dump "Target" {target}\n' + run_and_save(session) +
            close_run(self.path("convert.json")) + 'quit\n').format(
                out=out, target=self.path("target.json")), "run", timeout=60)
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "edtRecordsPerSheet")["text"], "65536")
        self.assertFalse(self.widget(target, "chkNewFile")["enabled"])
        self.assertEqual(self.widget(self.dump("convert.json"), "lblNotify")["text"], "Succeeded")
        # No empty file was left by the page's check: the run made a new workbook, no backup.
        self.assertFalse(os.path.exists(out + ".bak"))

        def check_book():
            book = xlrd.open_workbook(out)
            self.assertEqual(book.sheet_names(), ["ORDERS"])
            sheet = book.sheet_by_name("ORDERS")
            self.assertEqual(sheet.nrows, 4)
            self.assertEqual(sheet.row_values(0)[:3], ["ID", "CUSTOMER", "AMOUNT"])
            self.assertEqual(sheet.row_values(1)[:3], [1.0, "Alpha", 1234.5])
            self.assertEqual(sheet.cell_type(1, 0), xlrd.XL_CELL_NUMBER)
            self.assertEqual(sheet.cell_type(1, 1), xlrd.XL_CELL_TEXT)
            self.assertEqual(sheet.cell_value(2, 1), "Müller & Söhne")

        check_book()
        saved = read_session(session)
        self.assertEqual((saved["SheetName"], saved["SaveType"], saved["RecordLimit"]),
                         ("ORDERS", "Replace", "65536"))
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_book()
        rows = self.soffice_csv(out)
        self.assertEqual(rows[0][:3], ["ID", "CUSTOMER", "AMOUNT"])
        self.assertEqual(rows[1][:2], ["1", "Alpha"])

        # Naming the workbook now lists its sheet and selects it.
        self.uitool((
            ORDERS_TARGET +
            'set "Target" edtDataFile {out}\n'
            'dump "Target" {named}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(out=out, named=self.path("named.json")), "run", timeout=60)
        sheet = self.widget(self.dump("named.json"), "cbbSheetName")
        self.assertEqual((sheet["items"], sheet["text"]), (["ORDERS"], "ORDERS"))

    def test_similar_tables_into_one_sheet_under_one_header(self):
        self.make_tables()
        out = self.path("items.xlsx")
        session = self.path("similar.uls")
        self.uitool((
            START.format(dsn=DSN) + open_wizard("Export Similar Tables To File", "Open Source") +
            'pick "Open Source" cbbSourceSchema {schema}\n'
            'click "Open Source" btnSelectAll\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target}\n'
            'set "Target" edtDataFile {out}\n' + run_and_save(session) +
            close_run(self.path("convert.json")) + 'quit\n').format(
                schema=self.schema, out=out, target=self.path("target.json")), "run",
            timeout=60)
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "edtDataFile")["text"],
                         os.path.join(self.home, "Documents", "items_a.xlsx"))
        self.assertEqual(self.widget(target, "cbbSheetName")["text"], "ITEMS_A")

        def check_book():
            names, sheets = xlsx_sheets(out)
            self.assertEqual(names, ["ITEMS_A"])
            expected = [[("ID", "str"), ("NAME", "str")]]
            expected += [[(key, "int"), (name, "str")]
                         for table in TABLES for key, name in TABLES[table]]
            self.assertEqual(sheets["ITEMS_A"], expected)

        check_book()
        rows = self.soffice_csv(out)
        self.assertEqual(rows, [["ID", "NAME"]] + [[str(key), name] for table in TABLES
                                                   for key, name in TABLES[table]])
        saved = read_session(session)
        self.assertEqual((saved["DestType"], saved["SheetName"]), ("Excel", "ITEMS_A"))
        os.remove(out)
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_book()

    def test_tables_into_a_folder_of_workbooks(self):
        self.make_tables()
        out = self.path("out")
        os.makedirs(out)
        session = self.path("folder.ula")
        missing = self.path("missing")
        result = self.uitool((
            START.format(dsn=DSN) + open_wizard("Export Tables To Files", "Open Source") +
            'pick "Open Source" cbbSourceSchema {schema}\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target}\n'
            'set "Target" edtDataFolder {missing}\n'
            'click "Target" btnNext\n'
            'set "Target" edtDataFolder {out}\n'
            'pick "Target" rgFileType Xlsx (Excel 2007)\n'
            'dump "Target" {xlsx}\n'
            'pick "Target" rgFileType Xls (Excel)\n'
            'set "Target" edtRecordsPerSheet 70000\n'
            'dump "Target" {limited}\n'
            'pick "Target" rgFileType Xlsx (Excel 2007)\n'
            'shot "Target" {shot}\n'
            'click "Target" btnNext\n'
            'wait "Map"\n'
            'click "Map" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'click "Convert" btnView\n' + close_run(self.path("convert.json")) +
            'quit\n').format(schema=self.schema, target=self.path("target.json"),
                             missing=missing, out=out, xlsx=self.path("xlsx.json"),
                             limited=self.path("limited.json"), session=session,
                             shot=self.shot("excel_page_folder")), "run", timeout=60)
        events = self.events(result)
        self.assertIn(["MSG", 'Directory "%s" not exists.' % missing], events)
        self.assertIn(["MSG", "xls file sheet max records 65536."], events)
        self.assertIn(["OPEN", os.path.join(out, "ITEMS_C.xlsx")], events)
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "edtDataFolder")["text"],
                         os.path.join(self.home, "Documents", "export_tables"))
        self.assertEqual(self.widget(target, "rgFileType")["items"],
                         ["Xls (Excel)", "Xlsx (Excel 2007)"])
        self.assertEqual(self.widget(self.dump("xlsx.json"), "edtRecordsPerSheet")["text"],
                         "1048576")
        self.assertEqual(self.widget(self.dump("limited.json"), "edtRecordsPerSheet")["text"],
                         "65536")

        def check_books():
            self.assertEqual(sorted(name for name in os.listdir(out) if name.endswith(".xlsx")),
                             ["ITEMS_A.xlsx", "ITEMS_B.xlsx", "ITEMS_C.xlsx"])
            for table, rows in TABLES.items():
                names, sheets = xlsx_sheets(os.path.join(out, table + ".xlsx"))
                self.assertEqual(names, [table])
                self.assertEqual(sheets[table][1:], [[(key, "int"), (name, "str")]
                                                     for key, name in rows])

        check_books()
        saved = read_session(session)
        self.assertEqual((saved["DestType"], saved["DestFolder"], saved["FileType"],
                          saved["RecordLimit"]), ("ExcelSet", out, "Xlsx (Excel 2007)", "1048576"))
        # Run again from the command line: every workbook is made anew, the old one kept.
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_books()
        self.assertEqual(sorted(glob.glob(os.path.join(out, "*.bak"))),
                         [os.path.join(out, table + ".xlsx.bak") for table in sorted(TABLES)])


if __name__ == "__main__":
    unittest.main()
