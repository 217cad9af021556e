"""Runs worked as a user works them on an X display of their own (Xvfb, openbox), with the
mouse and the keyboard only (xdotool), the program's own file dialog and message boxes shown:
a wizard that goes on after its server was stopped and started, the Excel page's file dialog
taking an existing workbook, and Stop while a run reads the workbook it appends to. Every step
waits on what the windows show; screenshots go to the build's screenshot folder."""
import csv
import os
import re
import subprocess
import unittest

import openpyxl

from uitool_support import RealDisplay
from test_db_server_restart import OwnServerCase
from test_db_windows import DSN, DatabaseWindowCase
from test_db_wizard_safeguards import assert_stopped_while_reading, large_workbook

MAIN = "Brannoch -- *"
LOGON = "Logon - Brannoch"
START = "Start a task - Brannoch"
# An ODBC function's name ("SQLTablesW", "SQLExecDirectW") in a text meant for the user.
ODBC_NAME = re.compile(r"\bSQL[A-Z][a-z]\w*")
# Closing a wizard asks whether to save its session: No.
KEEP_SESSION_UNSAVED = ('wait "Confirm"\n'
                        'xkey "Confirm" n\n'
                        'gone "Confirm"\n'
                        'gone "{w}"\n')
KEY_NAMES = {"/": "slash", ".": "period", "_": "underscore", "-": "minus", " ": "space"}


def typed(text):
    """The xdotool key names that type the text."""
    for char in text:
        if not (char.isascii() and char.isalnum()) and char not in KEY_NAMES:
            raise ValueError("no key name for %r" % char)
    return " ".join(KEY_NAMES.get(char, char) for char in text)


def logon(dsn):
    """The logon window filled in with the keyboard; the start dialog closed with Escape."""
    # The protocol by its Alt letter and an arrow key: the window appears beside the main
    # window, and a first click may reach the window manager's stacking of the two instead.
    return ('wait "{l}"\n'
            'xkey "{l}" alt+r Right\n'
            'xclick "{l}" edtServer\n'
            'xkey "{l}" ctrl+a {dsn}\n'
            'xclick "{l}" edtUsername\n'
            'xkey "{l}" ctrl+a {user}\n'
            'xclick "{l}" edtPassword\n'
            'xkey "{l}" ctrl+a {password}\n'
            'xkey "{l}" Return\n'
            'gone "{l}"\n'
            'wait "{s}"\n'
            'xkey "{s}" Escape\n'
            'gone "{s}"\n').format(l=LOGON, s=START, dsn=typed(dsn), user=typed("db2inst1"),
                                   password=typed("secret"))


def export_from_tree(fmt, schema="SALES", table="ORDERS"):
    """Export Table To File from the table's menu in the tree, the format picked and the
    Source page reached."""
    return ('xclick "{m}" cbbSchema\n'
            'xkey "{m}" {schema} Return\n'
            'until "{m}" cbbSchema {s}\n'
            'xclick "{m}" tvDB right node {s}/Tables/{t}\n'
            'xmenu pmTree Export Table To File\n'
            'wait "Select Convert Type"\n'
            'xclick "Select Convert Type" rgTargetFormat item {f}\n'
            'xclick "Select Convert Type" btnNext\n'
            'wait "Source"\n'
            'until "Source" cbbSourceTable {t}\n').format(m=MAIN, s=schema, t=table, f=fmt,
                                                           schema=typed(schema))


def type_into(title, control, text):
    return 'xclick "{w}" {c}\nxkey "{w}" ctrl+a {keys}\n'.format(w=title, c=control,
                                                                 keys=typed(text))


def texts(dump):
    """Every text a dumped window shows."""
    found = [dump.get("title", "")]
    for widget in dump["widgets"]:
        for key in ("text", "items", "cells", "nodes"):
            if key in widget:
                found.append(str(widget[key]))
    return "\n".join(found)


class RealInputReconnect(OwnServerCase):
    def setUp(self):
        super().setUp()
        RealDisplay.for_case(self)

    def test_an_open_wizard_goes_on_after_the_server_was_stopped_and_started(self):
        out = self.path("orders.csv")
        result = self.uitool((
            # The server goes away and comes back before the wizard opens (it lists the
            # schema's tables), and again while its Source page is open.
            logon("SAMPLE") + self.command("halt") + self.command("resume") +
            export_from_tree("CSV") +
            'dump "Source" {source}\n' + self.command("halt") + self.command("resume") +
            # The page's Next reads the table's columns: the connection is opened again.
            'xclick "Source" btnNext\n'
            'wait "Target"\n' + type_into("Target", "edtDataFile", out) +
            'xclick "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'xclick "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded\n'
            'dump "Convert" {convert}\n'
            'shot "Convert" {shot}\n'
            'xclick "Convert" btnClose\n' + KEEP_SESSION_UNSAVED.format(w="Convert") +
            'quit\n').format(source=self.path("source.json"), summary=self.path("summary.json"),
                             convert=self.path("convert.json"),
                             shot=self.shot("real_input_wizard_after_server_restart")),
            "--real-boxes", "run", timeout=120)
        events = self.events(result)
        # No box came: the wizard went on as if the server had never gone.
        self.assertFalse([event for event in events if event[0] in ("MSG", "BOX")], events)
        self.assertNotIn(["SHOW", "Error Message"], events)
        source = self.dump("source.json")
        self.assertEqual((self.widget(source, "cbbSourceSchema")["text"],
                          self.widget(source, "cbbSourceTable")["text"]), ("SALES", "ORDERS"))
        shown = result.stdout + "".join(texts(self.dump(name)) for name in
                                        ("source.json", "summary.json", "convert.json"))
        self.assertIsNone(ODBC_NAME.search(shown), shown)
        with open(out, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, quotechar="'"))
        self.assertEqual(rows[0][:3], ["ID", "CUSTOMER", "AMOUNT"])
        count = subprocess.run(
            ["psql", "-X", "-At", "-h", self.server["BRANNOCH_TEST_PGHOST"], "-p",
             self.server["BRANNOCH_TEST_PGPORT"], "-U", "db2inst1", "-d", "sample", "-c",
             'select count(*) from "SALES"."ORDERS"'], capture_output=True, text=True, check=True,
            env=dict(os.environ, PGPASSWORD="secret")).stdout.strip()
        self.assertEqual(len(rows) - 1, int(count))


class RealInputExcelRuns(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        RealDisplay.for_case(self)

    def test_the_file_dialog_takes_an_existing_workbook_and_the_page_asks_about_its_sheet(self):
        book = self.path("staff.xlsx")
        made = openpyxl.Workbook()
        made.active.title = "Staff"
        for row in (["NAME", "SALARY"], ["Ann", 10], ["Bob", 20]):
            made.active.append(row)
        made.save(book)
        with open(book, "rb") as handle:
            before = handle.read()
        question = ('The sheet "Staff" of "%s" holds 3 rows. The run replaces it: its rows and '
                    'formatting are lost, and formulas on other sheets that refer to it show '
                    'the new rows.\n\nReplace the sheet? (No: choose Append, or another sheet '
                    'name.)' % book)
        result = self.uitool((
            logon(DSN) + export_from_tree("Excel") +
            'xclick "Source" btnNext\n'
            'wait "Target"\n'
            'xclick "Target" btnBrowseDataFile\n'
            'wait "Save As"\n'
            'dump "Save As" {opened}\n'
            # The dialog's file name field has the focus: the workbook's path is typed there.
            'xkey "Save As" ctrl+a {path}\n'
            'shot "Save As" {dialog}\n'
            'xkey "Save As" Return\n'
            'gone "Save As"\n'
            'until "Target" edtDataFile {book}\n'
            # The workbook is kept ("Replace Existing File" stays off) and its sheet replaced.
            + type_into("Target", "cbbSheetName", "Staff") +
            'dump "Target" {target}\n'
            # Next with Replace: the page's own question; Return is its No, and the page stays.
            'xclick "Target" btnNext\n'
            'wait "Confirm"\n'
            'dump "Confirm" {confirm}\n'
            'shot "Confirm" {confirm_shot}\n'
            'xkey "Confirm" Return\n'
            'gone "Confirm"\n'
            'heard ASK *\n'
            # Append goes on without a question.
            'xclick "Target" rgSaveType item Append\n'
            'xclick "Target" btnNext\n'
            'wait "Summary"\n'
            'xkey "Summary" Escape\n'
            'gone "Summary"\n'
            'quit\n').format(path=typed(book), book=book, opened=self.path("opened.json"),
                             dialog=self.shot("real_input_excel_file_dialog"),
                             target=self.path("target.json"), confirm=self.path("confirm.json"),
                             confirm_shot=self.shot("real_input_excel_replace_question")),
            "--real-file-dialogs", "--real-boxes", "run", timeout=90)
        events = self.events(result)
        shown = [event[1] for event in events if event[0] == "SHOW"]
        # One file dialog and one question: the dialog asked nothing of its own.
        self.assertEqual(shown.count("Save As"), 1, events)
        self.assertEqual(shown.count("Confirm"), 1, events)
        self.assertNotIn("already exists", result.stdout)
        self.assertIn(["FILE", "Save As", book], events)
        # The file proposed lies in the documents folder, which a fresh account lacks: the
        # dialog opens in the home folder with the file's name, not in the working directory.
        opened = self.dump("opened.json")
        self.assertEqual((self.widget(opened, "lookInCombo")["text"],
                          self.widget(opened, "fileNameEdit")["text"]), (self.home, "orders.xlsx"))
        target = self.dump("target.json")
        self.assertEqual(self.widget(target, "edtDataFile")["text"], book)
        self.assertEqual(self.widget(target, "cbbSheetName")["items"], ["Staff"])
        self.assertFalse(self.widget(target, "chkNewFile")["checked"])
        confirm = self.dump("confirm.json")
        self.assertEqual((confirm["message"], confirm["icon"], sorted(confirm["buttons"])),
                         (question, "Question", ["No", "Yes"]))
        self.assertIn(["ASK", question.replace("\n", "\\n"), "No"], events)
        with open(book, "rb") as handle:
            self.assertEqual(handle.read(), before)

    def test_stop_acts_while_the_workbook_appended_to_is_read(self):
        book = self.path("large.xlsx")
        large_workbook(book)
        with open(book, "rb") as handle:
            before = handle.read()
        result = self.uitool((
            logon(DSN) + export_from_tree("Excel") +
            'xclick "Source" btnNext\n'
            'wait "Target"\n' + type_into("Target", "edtDataFile", book) +
            type_into("Target", "cbbSheetName", "Data") +
            'xclick "Target" rgSaveType item Append\n'
            'dump "Target" {target}\n'
            'xclick "Target" btnNext\n'
            'wait "Summary"\n'
            'xclick "Summary" btnNext\n'
            'wait "Convert"\n'
            # The run reads the workbook before its first row; the page says so while the
            # windows keep answering. The click is made from inside that reading (the script
            # runs between its steps), so it cannot come after it.
            'until "Convert" lblMessage Reading the workbook *\n'
            'dump "Convert" {reading}\n'
            'xclick "Convert" btnStop\n'
            'until "Convert" lblNotify Stopped*\n'
            'dump "Convert" {stopped}\n'
            'shot "Convert" {shot}\n'
            'xclick "Convert" btnClose\n' + KEEP_SESSION_UNSAVED.format(w="Convert") +
            'quit\n').format(target=self.path("target.json"), reading=self.path("reading.json"), stopped=self.path("stopped.json"),
                             shot=self.shot("real_input_stop_while_reading")),
            "--real-boxes", "run", timeout=120)
        self.assertNotIn(["SHOW", "Error Message"], self.events(result))
        target = self.dump("target.json")
        self.assertFalse(self.widget(target, "chkNewFile")["checked"])
        self.assertEqual(self.widget(target, "rgSaveType")["current"], 1)
        assert_stopped_while_reading(self, self.dump("reading.json"), self.dump("stopped.json"),
                                     book, before)
        self.assertFalse(os.path.exists(book + ".bak"))


if __name__ == "__main__":
    unittest.main()
