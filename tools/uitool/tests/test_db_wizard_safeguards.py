"""What the wizards do before they lose a user's data, driven through uitool against the test
database: a sheet that holds rows is replaced only when the user says so (or appended to), a
workbook the page cannot use stops Next with the reason, Stop leaves an existing file as it was,
similar tables with other columns are refused and start from the tree's table, ordinary mistakes
get a plain message instead of the exception report, and Post keeps another session's change.
Workbooks are read by openpyxl, tables by psql."""
import os
import sys
import unittest

import openpyxl

from test_db_excel_wizards import (ORDERS_TARGET, START, open_wizard as open_excel_wizard,
                                   read_session, xlsx_sheets)
from test_db_windows import DSN, DatabaseWindowCase, LOGON_STANDARD, PGHOST, PGPORT, psql
from test_db_wizard_runs import MAIN, open_wizard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sstool",
                                "tests"))
import xls_crypt  # noqa: E402

REPORT = "Error Message"


def assert_stopped_while_reading(case, reading, stopped, book, before):
    """The run page (dumps) of a run stopped while it read the workbook it appends to: it said
    what it waited for, the stop, the file kept and no rows, once each; the workbook is byte for
    byte what it was."""
    case.assertEqual(case.widget(reading, "lblMessage")["text"],
                     'Reading the workbook "%s" before its first row...' % book)
    case.assertEqual(case.widget(stopped, "lblNotify")["text"],
                     'Stopped after 0 rows; "%s" was left as it was' % book)
    # The line of what it waited for went with the wait.
    case.assertEqual(case.widget(stopped, "lblMessage")["text"], "")
    lines = case.widget(stopped, "memOutput")["text"].splitlines()
    case.assertEqual([line for line in lines if "Stopped" in line], ["Stopped"], lines)
    case.assertIn('"%s" was left as it was' % book, lines)
    case.assertIn("Total Convert Records: 0", lines)
    case.assertFalse([line for line in lines if line.startswith("On record index")], lines)
    with open(book, "rb") as handle:
        case.assertEqual(handle.read(), before)


def large_workbook(path, rows=400000, columns=8):
    """An .xlsx workbook whose sheet "Data" takes seconds to read: numbers in every cell,
    written straight into the package."""
    import zipfile
    letters = [chr(ord("A") + column) for column in range(columns)]
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/'
            'sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as package:
        for name, text in parts.items():
            package.writestr(name, text)
        with package.open("xl/worksheets/sheet1.xml", "w") as sheet:
            sheet.write(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet '
                        b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                        b'<sheetData>')
            for row in range(1, rows + 1):
                cells = "".join('<c r="%s%d"><v>%d</v></c>' % (letter, row, row * 10 + index)
                                for index, letter in enumerate(letters))
                sheet.write(('<row r="%d">%s</row>' % (row, cells)).encode())
            sheet.write(b"</sheetData></worksheet>")


class WizardSafeguards(DatabaseWindowCase):
    def staff_book(self):
        """A workbook made elsewhere: "Staff" with a header and three rows, and a formula on
        another sheet that refers to it."""
        book = self.path("staff.xlsx")
        made = openpyxl.Workbook()
        staff = made.active
        staff.title = "Staff"
        for row in (["NAME", "SALARY"], ["Ann", 10], ["Bob", 20], ["Cid", 30]):
            staff.append(row)
        made.create_sheet("Total")["A1"] = "=SUM(Staff!B2:B4)"
        made.save(book)
        return book

    def to_staff(self, book, sheet="Staff"):
        return (ORDERS_TARGET +
                'set "Target" edtDataFile {book}\n'
                'check "Target" chkNewFile 0\n'
                'pick "Target" cbbSheetName {sheet}\n').format(book=book, sheet=sheet)

    def test_a_sheet_with_rows_is_replaced_only_when_the_user_says_so(self):
        book = self.staff_book()
        orders = int(psql('select count(*) from "SALES"."ORDERS"'))
        question = ('The sheet "Staff" of "%s" holds 4 rows. The run replaces it: its rows and '
                    'formatting are lost, and formulas on other sheets that refer to it show '
                    'the new rows.\\n\\nReplace the sheet? (No: choose Append, or another sheet '
                    'name.)'
                    % book)
        # No (also the answer of Return) keeps the page; Append adds the rows after the sheet's.
        result = self.uitool((
            self.to_staff(book) +
            'dump "Target" {target}\n'
            'click "Target" btnNext\n'
            'sleep 300\n'
            'dump "Target" {refused}\n'
            'pick "Target" rgSaveType Append\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded*\n'
            'dump "Convert" {convert}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(target=self.path("target.json"), refused=self.path("refused.json"),
                             summary=self.path("summary.json"), convert=self.path("convert.json")),
            "run", timeout=60)
        asks = [event for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(asks[0], ["ASK", question, "No"])
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "rgSaveType")["items"], ["Replace", "Append"])
        self.assertEqual(self.widget(target, "rgSaveType")["current"], 0)
        self.assertTrue(self.widget(target, "rgSaveType")["enabled"])
        self.assertTrue(self.dump("refused.json")["visible"])
        summary = self.widget(self.dump("summary.json"), "memSummary")["text"]
        self.assertIn('Sheet "Staff" of the existing workbook: the rows are appended after its '
                      'last row, or the sheet is added', summary)
        names, sheets = xlsx_sheets(book)
        self.assertEqual(names, ["Staff", "Total"])
        staff = [[cell[0] for cell in row[:2]] for row in sheets["Staff"]]
        self.assertEqual(staff[:4], [["NAME", "SALARY"], ["Ann", 10], ["Bob", 20], ["Cid", 30]])
        self.assertEqual(len(staff), 4 + orders)
        self.assertEqual(sheets["Total"][0][0][0], "=SUM(Staff!B2:B4)")
        # The rows went under a header of other columns: the run's result says so, as a warning
        # (dark orange), not in the blue of a plain success.
        notify = self.widget(self.dump("convert.json"), "lblNotify")
        self.assertEqual(notify["text"],
                         "Succeeded.    Sheet Staff: its first row differs from the item's columns")
        self.assertEqual(notify["color"], "#b05000")

        # Yes replaces it, and the summary says so first. Saving the session afterwards writes
        # nothing into the workbook, so it asks nothing about the sheet.
        session = self.path("staff.uld")
        result = self.uitool((
            self.to_staff(book) +
            'answer Yes\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded*\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(summary=self.path("summary.json"), session=session), "run",
            timeout=60)
        asks = [event for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(asks, [["ASK", question.replace("4 rows", "%d rows" % (4 + orders)),
                                 "Yes"]])
        saved = read_session(session)
        self.assertEqual((saved["DestFile"], saved["SheetName"], saved["SaveType"]),
                         (book, "Staff", "Replace"))
        self.assertIn('Sheet "Staff" of the existing workbook: replaced when the workbook has it',
                      self.widget(self.dump("summary.json"), "memSummary")["text"])
        names, sheets = xlsx_sheets(book)
        staff = [[cell[0] for cell in row] for row in sheets["Staff"]]
        self.assertEqual(staff[0][:3], ["ID", "CUSTOMER", "AMOUNT"])
        self.assertEqual(len(staff), 1 + orders)
        # The formula over the sheet names the new one.
        self.assertEqual(sheets["Total"][0][0][0], "=SUM(Staff!B2:B4)")

    def test_the_replace_question_counts_the_rows_the_sheet_holds_now(self):
        book = self.staff_book()
        orders = int(psql('select count(*) from "SALES"."ORDERS"'))
        # Appended to once, then asked about replacing in the same wizard: the count is the
        # workbook's as it is after the run.
        result = self.uitool((
            self.to_staff(book) +
            'pick "Target" rgSaveType Append\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded*\n'
            'click "Convert" btnBack\n'
            'wait "Summary"\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'pick "Target" rgSaveType Replace\n'
            'click "Target" btnNext\n'
            'heard ASK *\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n'), "run", timeout=60)
        asks = [event[1] for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(len(asks), 1, result.stdout)
        self.assertTrue(asks[0].startswith('The sheet "Staff" of "%s" holds %d rows.'
                                           % (book, 4 + orders)), asks[0])

    def test_sheet_names_a_workbook_cannot_hold_are_refused_on_the_page(self):
        long_name = "A" * 32
        cases = [
            # (the name typed, the warning Next shows)
            ("Q1/Q2: [x]? a very long sheet name",
             'The sheet name "Q1/Q2: [x]? a very long sheet name" holds [ ] : ? /, which a '
             "workbook's sheet names cannot hold. Please choose another name."),
            (long_name,
             'The sheet name "%s" is 32 characters long; a workbook\'s sheet names hold at most '
             "31. Please choose a shorter name." % long_name),
            ("'Q1'", 'The sheet name "\'Q1\'" begins or ends with an apostrophe, which a '
             "workbook's sheet names cannot. Please choose another name."),
            ("history", 'The sheet name "history" is kept by spreadsheet programs for a sheet of '
             "their own. Please choose another name."),
        ]
        book = self.path("new.xlsx")
        script = (ORDERS_TARGET +
                  'set "Target" edtDataFile %s\n' % book)
        for name, _ in cases:
            script += ('set "Target" cbbSheetName %s\n'
                       'click "Target" btnNext\n'
                       'heard BOX Warning *\n' % name)
        # "New Sheet" refuses such a name too; a name a workbook holds goes on.
        script += ('answer OK A*B\n'
                   'click "Target" btnNewSheet\n'
                   'heard BOX Warning *\n'
                   'set "Target" cbbSheetName Q1 and Q2 (x)\n'
                   'click "Target" btnNext\n'
                   'wait "Summary"\n'
                   'click "Summary" btnNext\n'
                   'wait "Convert"\n'
                   'until "Convert" lblNotify Succeeded*\n'
                   'click "Convert" btnClose\n'
                   'gone "Convert"\n'
                   'quit\n')
        result = self.uitool(script, "run", timeout=60)
        boxes = [event[1:] for event in self.events(result) if event[0] == "BOX"]
        self.assertEqual(boxes[:len(cases)], [["Warning", warning] for _, warning in cases])
        self.assertEqual(boxes[len(cases)], [
            "Warning", 'The sheet name "A*B" holds *, which a workbook\'s sheet names cannot '
            "hold. Please choose another name."])
        self.assertEqual(len(boxes), len(cases) + 1, result.stdout)
        self.assertEqual(xlsx_sheets(book)[0], ["Q1 and Q2 (x)"])

    def test_a_session_naming_a_sheet_otherwise_shows_the_name_written(self):
        book = self.path("named.xlsx")
        session = self.path("named.uld")
        name = "Q1/Q2: [x]? a very long sheet name"
        written = "Q1_Q2_ _x__ a very long sheet n"
        with open(session, "w", encoding="utf-8") as handle:
            handle.write("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                         "DestType=Excel\nSourceSchema=SALES\nSourceTable=ORDERS\n"
                         "DestFile=%s\nSheetName=%s\nSaveType=Replace\n"
                         "ReplaceExistFile=0\n" % (book, name))
        self.uitool((
            START.format(dsn=DSN) +
            'answer OK {session}\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded*\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(m=MAIN, session=session, summary=self.path("summary.json")), "run",
            timeout=60)
        self.assertIn('Sheet "%s" (named "%s" in the session, which a workbook cannot hold) of a '
                      'new workbook' % (written, name),
                      self.widget(self.dump("summary.json"), "memSummary")["text"])
        self.assertEqual(xlsx_sheets(book)[0], [written])

    def test_a_workbook_the_page_cannot_use_stops_next(self):
        junk = self.path("junk.xlsx")
        with open(junk, "w", encoding="utf-8") as handle:
            handle.write("not a workbook\n")
        readonly = self.staff_book()
        os.chmod(readonly, 0o444)
        script = ORDERS_TARGET + (
            'set "Target" edtDataFile {junk}\n'
            'check "Target" chkNewFile 0\n'
            'click "Target" btnNext\n'
            'sleep 300\n'
            'set "Target" edtDataFile {readonly}\n'
            'click "Target" btnNext\n'
            'sleep 300\n'
            'dump "Target" {target}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(junk=junk, readonly=readonly, target=self.path("target.json"))
        result = self.uitool(script, "run", timeout=60)
        events = self.events(result)
        self.assertNotIn(["SHOW", REPORT], events)
        self.assertNotIn(["SHOW", "Summary"], events)
        messages = [event[1] for event in events if event[0] == "MSG"]
        self.assertEqual(len(messages), 2, events)
        self.assertTrue(messages[0].startswith('The workbook "%s" cannot be used: ' % junk),
                        messages[0])
        self.assertTrue(messages[0].endswith(
            '\\n\\nChoose another file, or tick "Replace Existing File" to write a new workbook '
            'in its place (the old one is kept as "junk.xlsx.bak").'), messages[0])
        self.assertEqual(messages[1],
                         '"%s" is read-only: make it writable, or choose another file.' % readonly)
        self.assertTrue(self.dump("target.json")["visible"])

    def test_a_workbook_with_a_password_of_its_own_is_refused_in_plain_words(self):
        import xlwt
        plain = self.path("plain.xls")
        book = xlwt.Workbook()
        book.add_sheet("Data").write(0, 0, "ID")
        book.save(plain)
        locked = xls_crypt.encrypt_file(plain, self.path("locked.xls"), password="secret")
        result = self.uitool(ORDERS_TARGET + (
            'set "Target" edtDataFile {locked}\n'
            'check "Target" chkNewFile 0\n'
            'click "Target" btnNext\n'
            'heard MSG The workbook *\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(locked=locked), "run", timeout=60)
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        # The program tried the password such workbooks are opened with already.
        self.assertEqual(messages, [
            'The workbook "%s" cannot be used: it is encrypted with a password.\\n\\nChoose '
            'another file, or tick "Replace Existing File" to write a new workbook in its place '
            '(the old one is kept as "locked.xls.bak").' % locked])

    def test_stop_leaves_an_existing_workbook_as_it_was(self):
        table = "STOPXL_%d" % os.getpid()
        psql('create table "SALES"."%s" as select g as "ID", \'row \' || g as "NAME" '
             'from generate_series(1, 300000) g' % table)
        self.addCleanup(psql, 'drop table if exists "SALES"."%s"' % table)
        book = self.staff_book()
        with open(book, "rb") as handle:
            before = handle.read()
        fresh = self.path("fresh.xlsx")

        def stopped_run(path, replace, dump):
            return (open_excel_wizard("Export Table To File", "Source") +
                    'pick "Source" cbbSourceSchema SALES\n'
                    'pick "Source" cbbSourceTable {table}\n'
                    'click "Source" btnNext\n'
                    'wait "Target"\n'
                    'set "Target" edtDataFile {path}\n' +
                    ('check "Target" chkNewFile 1\n' if replace else '') +
                    'click "Target" btnNext\n'
                    'wait "Summary"\n'
                    'click "Summary" btnNext\n'
                    'wait "Convert"\n'
                    'click "Convert" btnStop\n'
                    # View is there once the run has ended.
                    'click "Convert" btnView\n'
                    'dump "Convert" {dump}\n'
                    'click "Convert" btnClose\n'
                    'gone "Convert"\n').format(table=table, path=path, dump=dump)

        self.uitool(START.format(dsn=DSN) + stopped_run(book, True, self.path("kept.json")) +
                    stopped_run(fresh, False, self.path("fresh.json")) + 'quit\n', "run",
                    timeout=120)
        notify = self.widget(self.dump("kept.json"), "lblNotify")["text"]
        self.assertRegex(notify, r'^Stopped after \d+ rows?; "%s" was left as it was$'
                         % book.replace(".", r"\."))
        with open(book, "rb") as handle:
            self.assertEqual(handle.read(), before)
        self.assertFalse(os.path.exists(book + ".bak"))
        # A new file keeps the rows written before the stop.
        notify = self.widget(self.dump("fresh.json"), "lblNotify")["text"]
        self.assertRegex(notify, r"^Stopped after \d+ rows?$")
        rows = int(notify.split()[2])
        names, sheets = xlsx_sheets(fresh)
        self.assertEqual(names, [table])
        self.assertEqual(len(sheets[table]), 1 + rows)
        self.assertLess(rows, 300000)

    def test_stop_acts_while_a_large_workbook_is_read(self):
        book = self.path("large.xlsx")
        large_workbook(book)
        with open(book, "rb") as handle:
            before = handle.read()
        result = self.uitool(self.to_staff(book, "Data") + (
            'pick "Target" rgSaveType Append\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            # The page says what it waits for, and Stop acts then, not after the first row.
            'until "Convert" lblMessage Reading the workbook *\n'
            'dump "Convert" {reading}\n'
            'click "Convert" btnStop\n'
            'until "Convert" lblNotify Stopped*\n'
            'dump "Convert" {stopped}\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(reading=self.path("reading.json"),
                              stopped=self.path("stopped.json")), "run", timeout=120)
        self.assertNotIn(["SHOW", REPORT], self.events(result))
        assert_stopped_while_reading(self, self.dump("reading.json"), self.dump("stopped.json"),
                                     book, before)

    def test_similar_tables_start_from_the_tree_and_share_their_columns(self):
        schema = "SIM_%d" % os.getpid()
        psql('drop schema if exists "{s}" cascade; create schema "{s}"; '
             'create table "{s}"."A" ("ID" integer, "NAME" varchar(9)); '
             'create table "{s}"."B" ("ID" integer, "NAME" varchar(9)); '
             'create table "{s}"."C" ("ID" integer, "NOTE" varchar(9), "X" integer); '
             "insert into \"{s}\".\"A\" values (1, 'a'); "
             "insert into \"{s}\".\"B\" values (2, 'b')".format(s=schema))
        self.addCleanup(psql, 'drop schema if exists "%s" cascade' % schema)
        out = self.path("similar.csv")
        result = self.uitool((
            START.format(dsn=DSN) +
            'pick "{m}" cbbSchema {s}\n'
            'tree "{m}" tvDB {s}/Tables/A\n'
            + open_wizard("Export Similar Tables To File", "CSV").replace('"Source"',
                                                                          '"Open Source"') +
            'dump "Open Source" {first}\n'
            'cell "Open Source" grdTableList 2 0 1\n'
            'click "Open Source" btnNext\n'
            'sleep 300\n'
            'cell "Open Source" grdTableList 2 0 0\n'
            'cell "Open Source" grdTableList 1 0 1\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(m=MAIN, s=schema, out=out, first=self.path("first.json"),
                             summary=self.path("summary.json")), "run", timeout=60)
        cells = self.widget(self.dump("first.json"), "grdTableList")["cells"]
        self.assertEqual(cells, [[1, "A"], [0, "B"], [0, "C"]])
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages, [
            "These tables do not have the columns of A (2 columns: ID, NAME):\\nC: 3 columns"
            '\\n\\nSimilar tables share one header. Untick them, or export them with "Export '
            'Tables To Files".'])
        self.assertIn("Tables (2): A, B",
                      self.widget(self.dump("summary.json"), "memSummary")["text"])
        with open(out, encoding="utf-8") as handle:
            self.assertEqual(handle.read().splitlines()[1:], ["'1','a'", "'2','b'"])

    def test_ordinary_mistakes_get_a_plain_message(self):
        junk = self.path("junk.uld")
        with open(junk, "w", encoding="utf-8") as handle:
            handle.write("[Other]\nkey=value\n")
        result = self.uitool((
            LOGON_STANDARD.replace("edtPassword secret", "edtPassword wrong")
            .replace('gone "Logon - Brannoch"\n', '') +
            'sleep 500\n'
            'set "Logon - Brannoch" edtPassword secret\n'
            'click "Logon - Brannoch" btnConnect\n'
            'gone "Logon - Brannoch"\n'
            'wait "Start a task - Brannoch"\n'
            'key "Start a task - Brannoch" Escape\n'
            'gone "Start a task - Brannoch"\n'
            'answer OK {junk}\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'sleep 500\n'
            'quit\n').format(dsn=DSN, m=MAIN, junk=junk), "run", timeout=60)
        events = self.events(result)
        self.assertNotIn(["SHOW", REPORT], events)
        messages = [event[1] for event in events if event[0] == "MSG"]
        self.assertEqual(len(messages), 2, events)
        self.assertIn("password authentication failed", messages[0])
        self.assertEqual(messages[1], '"%s" is not an export session file: it names no '
                                      'destination type. Open a session saved by an export '
                                      'wizard.' % junk)

    def test_post_keeps_a_row_another_session_changed(self):
        schema = "POST_%d" % os.getpid()
        table = '"%s"."T"' % schema
        psql('drop schema if exists "{s}" cascade; create schema "{s}"; '
             'create table {t} (ID integer primary key, NAME varchar(9), NOTE varchar(9)); '
             "insert into {t} values (1, 'one', 'n1'), (2, 'two', 'n2')"
             .format(s=schema, t=table))
        self.addCleanup(psql, 'drop schema if exists "%s" cascade' % schema)
        # Another session changes the row's note while the grid holds the row as read.
        change = self.path("theirs.sql")
        with open(change, "w", encoding="utf-8") as handle:
            handle.write("update %s set NOTE = 'theirs' where ID = 1;\n" % table)
        other = ("PGPASSWORD=secret psql -X -q -v ON_ERROR_STOP=1 -h %s -p %s -U db2inst1 "
                 "-d sample -f %s" % (PGHOST, PGPORT, change))
        q = " Query"
        self.uitool((
            START.format(dsn=DSN) +
            'menu "{m}" File/Sql Query\n'
            'wait "{q}"\n'
            'set "{q}" edtSql select ID, NAME, NOTE from {t} order by ID\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'cell "{q}" SqlGrid 0 1 mine\n'
            'cell "{q}" SqlGrid 1 1 deux\n'
            'exec {other}\n'
            'click "{q}" nbPost\n'
            'dump "{q}" {refused}\n'
            'quit\n').format(m=MAIN, q=q, t=table, other=other,
                             refused=self.path("refused.json")), "run", timeout=60)
        panel = self.widget(self.dump("refused.json"), "SqlStatusPanel")
        self.assertEqual(panel["color"], "#ff0000")
        self.assertEqual(panel["text"], "Nothing was posted: row 1 was changed or deleted by "
                                        "another user since it was read; Refresh reads the rows "
                                        "again.")
        self.assertEqual(psql("select ID, NAME, NOTE from %s order by ID" % table),
                         "1|one|theirs\n2|two|n2")


if __name__ == "__main__":
    unittest.main()
