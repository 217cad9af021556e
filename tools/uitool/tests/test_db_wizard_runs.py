"""What the export wizards keep between runs and check before one, driven through uitool against
the test database: the delimiter and quote remembered per user (read back from the registry
store), the custom delimiter and quote buttons, the "recent.<ext>" copy of a window run (never of
a command-line run), a dead connection that cannot be reopened, and the output viewer."""
import configparser
import csv
import datetime
import glob
import os
import subprocess
import time
import unittest

from uitool_support import BRANNOCH, UITOOL
from test_db_windows import DatabaseWindowCase, DSN, LOGON_STANDARD, psql, PGHOST, PGPORT

MAIN = "Brannoch -- *"
REG = "Software\\Tarvolin\\Brannoch"


def start(user="db2inst1"):
    return (LOGON_STANDARD.replace("db2inst1", user).format(dsn=DSN) +
            'wait "Start a task - Brannoch"\n'
            'key "Start a task - Brannoch" Escape\n'
            'gone "Start a task - Brannoch"\n')


def open_wizard(command, fmt):
    return ('menu "{m}" File/{c}\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat {f}\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Source"\n').format(m=MAIN, c=command, f=fmt)


def table_to_target(fmt):
    return (open_wizard("Export Table To File", fmt) +
            'pick "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable ORDERS\n'
            'click "Source" btnNext\n'
            'wait "Target"\n')


def run_and_close(extra=""):
    return ('click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n' + extra +
            'click "Convert" btnClose\n'
            'gone "Convert"\n')


class WizardRuns(DatabaseWindowCase):
    def test_delimiter_and_quote_remembered_and_custom_buttons(self):
        first = self.path("first.csv")
        second = self.path("second.txt")
        result = self.uitool((
            start() + table_to_target("CSV") +
            'dump "Target" {fresh}\n'
            'set "Target" edtDataFile {first}\n'
            # A custom quote is added once, and chosen.
            'answer OK ~\n'
            'click "Target" btnQuoteCustom\n'
            'answer OK ~\n'
            'click "Target" btnQuoteCustom\n'
            'dump "Target" {csvpage}\n' + run_and_close() +
            # The next plain text page starts with the last delimiter and quote.
            table_to_target("TXT") +
            'dump "Target" {txtpage}\n'
            'set "Target" edtDataFile {second}\n'
            'answer Cancel\n'
            'click "Target" btnDelimiterCustom\n'
            'answer OK ;\n'
            'click "Target" btnDelimiterCustom\n'
            'dump "Target" {custom}\n' + run_and_close() +
            # A new CSV page keeps its own delimiter.
            table_to_target("CSV") +
            'dump "Target" {csvagain}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(first=first, second=second, csvpage=self.path("csvpage.json"),
                            txtpage=self.path("txtpage.json"), custom=self.path("custom.json"),
                            csvagain=self.path("csvagain.json"), fresh=self.path("fresh.json")),
            "run")
        # A text page of a user who never chose a quote starts at the apostrophe.
        fresh = self.widget(self.dump("fresh.json"), "cbbQuote")
        self.assertEqual((fresh["items"], fresh["text"]), (['"', "'", "None"], "'"))
        events = self.events(result)
        self.assertIn(["INPUT", "Custom Quote", "~"], events)
        self.assertIn(["INPUT", "Custom Delimiter", "Cancel"], events)
        self.assertIn(["INPUT", "Custom Delimiter", ";"], events)

        quote = self.widget(self.dump("csvpage.json"), "cbbQuote")
        self.assertEqual(quote["items"], ['"', "'", "None", "~"])
        self.assertEqual(quote["text"], "~")
        with open(first, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, delimiter=",", quotechar="~"))
        self.assertEqual(rows[2][1], "Müller & Söhne")
        with open(first, encoding="utf-8") as handle:
            self.assertIn("~Alpha~", handle.read())

        txt = self.dump("txtpage.json")
        self.assertEqual(self.widget(txt, "cbbDelimiter")["text"], ",")
        self.assertEqual(self.widget(txt, "cbbQuote")["text"], "~")
        custom = self.widget(self.dump("custom.json"), "cbbDelimiter")
        self.assertEqual(custom["items"], [",", "|", "#", "TAB", "WHITESPACE", ";"])
        self.assertEqual(custom["text"], ";")
        with open(second, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, delimiter=";", quotechar="~"))
        self.assertEqual(rows[0][:2], ["ID", "CUSTOMER"])
        self.assertEqual(rows[2][1], "Müller & Söhne")

        self.assertEqual(self.widget(self.dump("csvagain.json"), "cbbDelimiter")["text"], ",")
        registry = self.registry()
        # The last page closed was the new CSV page.
        self.assertEqual(registry.get(REG, "Delimiter"), ",")
        self.assertEqual(registry.get(REG, "QuotedBy"), "~")

    def test_window_run_leaves_a_recent_copy_and_the_command_line_none(self):
        out = self.path("orders.sql")
        session = self.path("orders.uld")
        result = self.uitool((
            start() + table_to_target("SQL") +
            'pick "Target" cbbDBType PostgreSQL\n'
            'set "Target" edtDataFile {out}\n' + run_and_close(
                # A queued answer reaches the save dialog too: Cancel closes it, OK presses
                # its default button, whose check keeps it open without a name.
                'answer Cancel\n'
                'click "Convert" btnSaveSession\n'
                'gone "Save Session"\n'
                'answer OK\n'
                'click "Convert" btnSaveSession\n'
                'wait "Save Session"\n'
                'set "Save Session" edtSessionFile {session}\n'
                'click "Save Session" btnSave\n'
                'gone "Save Session"\n') +
            'answer OK\n'
            'menu "{m}" Database/Database Information\n'
            'gone "Database Information"\n'
            'quit\n').format(out=out, session=session, m=MAIN), "run")
        events = self.events(result)
        self.assertEqual(events.count(["SHOW", "Save Session"]), 2, events)
        self.assertIn(["MSG", "Please choose/enter Sessoin file."], events)
        self.assertIn(["SHOW", "Database Information"], events)
        copies = glob.glob(os.path.join(self.home, "**", "Brannoch", "recent.*"), recursive=True)
        self.assertEqual(len(copies), 1, copies)
        self.assertEqual(os.path.basename(copies[0]), "recent.uld")
        parser = configparser.RawConfigParser(delimiters=("=",), strict=False)
        parser.optionxform = str
        parser.read(copies[0], encoding="utf-8")
        section = parser[parser.sections()[0]]
        self.assertEqual(section["DestFile"], out)
        self.assertEqual(section["SourceTable"], "ORDERS")

        # The same session from the command line writes its file and no recent copy.
        os.remove(copies[0])
        os.remove(out)
        run = subprocess.run([BRANNOCH, "session=" + session, "db2_server=" + DSN,
                              "db2_username=db2inst1", "db2_password=secret"],
                             capture_output=True, text=True, env=self.env, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertTrue(os.path.exists(out))
        self.assertEqual(glob.glob(os.path.join(self.home, "**", "Brannoch", "recent.*"), recursive=True), [])

    def test_sql_page_modes_engines_and_update_key(self):
        scratch = "WIZKEY_%d" % os.getpid()
        psql('create table public."%s" as select * from "SALES"."ORDERS"' % scratch)
        self.addCleanup(psql, 'drop table if exists public."%s"' % scratch)
        psql('update public."%s" set "CUSTOMER" = \'changed\'' % scratch)
        out = self.path("update.sql")
        result = self.uitool((
            start() + table_to_target("SQL") +
            'dump "Target" {fresh}\n'
            'pick "Target" cbbDBType DBF\n'
            'dump "Target" {dbf}\n'
            'pick "Target" cbbDBType PostgreSQL\n'
            'pick "Target" cbbMode Update\n'
            'dump "Target" {update}\n'
            'set "Target" edtDataFile {out}\n'
            'set "Target" edtTable {table}\n'
            'click "Target" btnNext\n'
            'set "Target" edtUpdateKey NOPE\n'
            'click "Target" btnNext\n'
            'set "Target" edtUpdateKey ID\n' + run_and_close() +
            'quit\n').format(fresh=self.path("fresh.json"), dbf=self.path("dbf.json"),
                             update=self.path("update.json"), out=out, table=scratch), "run")
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages, ["Input Update Key",
                                    "The update key Must in selected Destination Columns"])
        fresh = self.dump("fresh.json")
        self.assertEqual(self.widget(fresh, "cbbMode")["items"], ["Insert", "Update", "Upsert"])
        for name in ("lblUpdateKey", "edtUpdateKey", "cbbUpdateKey"):
            self.assertFalse(self.widget(fresh, name)["visible"], name)
        self.assertEqual(self.widget(self.dump("dbf.json"), "cbbMode")["items"],
                         ["Insert", "Update"])
        update = self.dump("update.json")
        self.assertEqual(self.widget(update, "cbbMode")["items"], ["Insert", "Update", "Upsert"])
        self.assertTrue(self.widget(update, "lblUpdateKey")["visible"])
        self.assertTrue(self.widget(update, "edtUpdateKey")["visible"])
        self.assertFalse(self.widget(update, "cbbUpdateKey")["visible"])
        loaded = subprocess.run(["psql", "-X", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1",
                                 "-d", "sample", "-v", "ON_ERROR_STOP=1", "-q", "-f", out],
                                capture_output=True, text=True,
                                env=dict(os.environ, PGPASSWORD="secret"))
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.assertEqual(psql('select string_agg("CUSTOMER", \',\' order by "ID") from '
                              'public."%s"' % scratch), "Alpha,Müller & Söhne,Nulls")

    def test_view_shows_the_output_in_the_viewer_and_html_through_the_shell(self):
        out = self.path("orders.xml")
        page = self.path("orders.html")
        result = self.uitool((
            start() + table_to_target("XML") +
            'set "Target" edtDataFile {out}\n' + run_and_close(
                'click "Convert" btnView\n'
                'wait "{out}"\n'
                'dump "{out}" {viewer}\n'
                'shot "{out}" {shot}\n'
                'key "{out}" Escape\n'
                'gone "{out}"\n') +
            table_to_target("Html") +
            'set "Target" edtDataFile {page}\n' + run_and_close('click "Convert" btnView\n') +
            'quit\n').format(out=out, page=page, viewer=self.path("viewer.json"),
                             shot=self.shot("file_viewer")), "run")
        events = self.events(result)
        self.assertIn(["SHOW", out], events)
        self.assertIn(["OPEN", page], events)
        viewer = self.dump("viewer.json")
        self.assertEqual(viewer["title"], out)
        shown = self.widget(viewer, "edtFileContent")["text"]
        with open(out, encoding="utf-8") as handle:
            self.assertEqual(shown, handle.read().replace("\r\n", "\n"))
        self.assertIn("Müller &amp; Söhne", shown)
        self.assertEqual(self.widget(viewer, "edtFileContent")["lexer"], "XML")

    def test_a_run_that_logged_errors_offers_the_exception_report_once(self):
        out = self.path("orders.sql")
        # An Access script has no literal for the PHOTO column's bytes: those rows fail.
        result = self.uitool((
            start() + table_to_target("SQL") +
            'pick "Target" cbbDBType Access\n'
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'set "Summary" edtErrorsToAllow 10\n'
            'click "Summary" btnNext\n'
            'wait "Error Message"\n'
            'dump "Error Message" {report}\n'
            'click "Error Message" CancelBtn\n'
            'gone "Error Message"\n'
            'dump "Convert" {convert}\n'
            'click "Convert" btnBack\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Error Message"\n'
            'click "Error Message" CancelBtn\n'
            'gone "Error Message"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, report=self.path("report.json"),
                             convert=self.path("convert.json")), "run")
        # Each run that logged errors offers the report once.
        self.assertEqual(self.events(result).count(["SHOW", "Error Message"]), 2)
        report = self.dump("report.json")
        self.assertIn("Convert Has Exception.", json_text(report))
        memo = self.widget(self.dump("convert.json"), "memOutput")["text"]
        self.assertIn("rows can not convert.", memo)
        notify = self.widget(self.dump("convert.json"), "lblNotify")["text"]
        self.assertTrue(notify.startswith("Partly converted (2 rows can not convert).    "
                                          "Error, please see log."), notify)

    def test_failures_told_before_a_run_are_not_the_runs_report(self):
        first = self.path("first.csv")
        second = self.path("second.csv")
        logon = LOGON_STANDARD.format(dsn=DSN).replace(
            'set "Logon - Brannoch" edtPassword secret\n'
            'click "Logon - Brannoch" btnConnect\n',
            'set "Logon - Brannoch" edtPassword wrong\n'
            'click "Logon - Brannoch" btnConnect\n'
            'heard BOX Critical *\n'
            'set "Logon - Brannoch" edtPassword secret\n'
            'click "Logon - Brannoch" btnConnect\n')

        def export(target, dump):
            return ('pick "Select Convert Type" rgTargetFormat CSV\n'
                    'click "Select Convert Type" btnNext\n'
                    'wait "Source"\n'
                    'click "Source" btnNext\n'
                    'wait "Target"\n'
                    'set "Target" edtDataFile {out}\n'
                    'click "Target" btnNext\n'
                    'wait "Summary"\n'
                    'click "Summary" btnNext\n'
                    'wait "Convert"\n'
                    'until "Convert" lblNotify Succeeded*\n'
                    'dump "Convert" {dump}\n'
                    'click "Convert" btnClose\n'
                    'gone "Convert"\n').format(out=target, dump=dump)

        # A refused logon and a table that could not be created were told in their own
        # messages: the runs after them succeed without the exception report. A fault of the
        # program's still opens it.
        result = self.uitool((
            logon +
            'wait "Start a task - Brannoch"\n'
            'key "Start a task - Brannoch" Escape\n'
            'gone "Start a task - Brannoch"\n'
            'pick "{m}" cbbSchema SALES\n'
            'tree "{m}" tvDB SALES/Tables/ORDERS\n'
            'menu "{m}" tvDB/Export Table To File\n'
            'wait "Select Convert Type"\n' + export(first, self.path("first.json")) +
            'tree "{m}" tvDB SALES/Tables\n'
            'menu "{m}" tvDB/Create Table\n'
            'wait "Create Table"\n'
            'set "Create Table" edtTableName ORDERS\n'
            'click "Create Table" btnInsertColumn\n'
            'cell "Create Table" grdColumns 0 0 B\n'
            'cell "Create Table" grdColumns 0 1 integer\n'
            'click "Create Table" OKBtn\n'
            'heard BOX Critical *\n'
            'click "Create Table" CancelBtn\n'
            'gone "Create Table"\n'
            'tree "{m}" tvDB SALES/Tables/ORDERS\n'
            'menu "{m}" File/Export Table To File\n'
            'wait "Select Convert Type"\n' + export(second, self.path("second.json")) +
            'raise Access violation at address 0040\n'
            'wait "Error Message"\n'
            'click "Error Message" CancelBtn\n'
            'gone "Error Message"\n'
            'quit\n').format(m=MAIN), "run", timeout=60)
        events = self.events(result)
        boxes = [event[1] for event in events if event[0] == "BOX"]
        self.assertEqual(boxes, ["Critical", "Critical"], events)
        self.assertEqual(events.count(["SHOW", "Error Message"]), 1, events)
        self.assertGreater(events.index(["SHOW", "Error Message"]),
                           max(index for index, event in enumerate(events) if event[0] == "BOX"))
        orders = int(psql('select count(*) from "SALES"."ORDERS"'))
        for out, dump in ((first, "first.json"), (second, "second.json")):
            self.assertEqual(self.widget(self.dump(dump), "lblNotify")["text"], "Succeeded")
            with open(out, newline="", encoding="utf-8") as handle:
                self.assertEqual(len(list(csv.reader(handle))), 1 + orders, out)

    def test_todays_run_log_keeps_its_earlier_lines(self):
        folder = os.path.join(self.home, "data", "Brannoch")
        os.makedirs(folder)
        log = os.path.join(folder, datetime.date.today().strftime("%Y%m%d") + ".log")
        with open(log, "w", encoding="utf-8") as handle:
            handle.write("[2026-01-01 00:00:00:000] earlier line\n")
        out = self.path("orders.csv")
        # Two wizards open and run on the same day: each one's lines follow the earlier ones.
        self.uitool((start() + table_to_target("CSV") +
                     'set "Target" edtDataFile {out}\n'
                     'click "Target" btnNext\n'
                     'wait "Summary"\n'
                     'dump "Summary" {summary}\n'
                     'click "Summary" btnNext\n'
                     'wait "Convert"\n'
                     'click "Convert" btnClose\n'
                     'gone "Convert"\n' + table_to_target("TSV") +
                     'set "Target" edtDataFile {out}.tsv\n' + run_and_close() +
                     'quit\n').format(out=out, summary=self.path("summary.json")), "run")
        self.assertEqual(self.widget(self.dump("summary.json"), "edtLogFile")["text"], log)
        with open(log, encoding="utf-8") as handle:
            lines = handle.read().splitlines()
        self.assertEqual(lines[0], "[2026-01-01 00:00:00:000] earlier line")
        runs = [line for line in lines if line.endswith("] Start Convert")]
        self.assertEqual(len(runs), 2, lines)
        self.assertTrue(any(line.endswith("] End Convert") for line in lines), lines)

    def test_run_log_is_chosen_only_through_its_browse_button(self):
        out = self.path("orders.csv")
        chosen = self.path("chosen.log")
        # A file where the folder should be: no log file can be made there, not even by root.
        blocked = self.path("plain.txt")
        with open(blocked, "w", encoding="utf-8") as handle:
            handle.write("a file\n")
        result = self.uitool((start() + table_to_target("CSV") +
                     'set "Target" edtDataFile {out}\n'
                     'click "Target" btnNext\n'
                     'wait "Summary"\n'
                     # The edit takes no typing.
                     'dump "Summary" {typed}\n'
                     # A place where no file can be made is refused and empties the name.
                     'answer OK {blocked}/run.log\n'
                     'click "Summary" btnBrowseLogFile\n'
                     'dump "Summary" {refused}\n'
                     'answer OK {chosen}\n'
                     'click "Summary" btnBrowseLogFile\n'
                     'dump "Summary" {browsed}\n'
                     'click "Summary" btnNext\n'
                     'wait "Convert"\n'
                     'click "Convert" btnClose\n'
                     'gone "Convert"\n'
                     'quit\n').format(out=out, chosen=chosen, blocked=blocked,
                                      typed=self.path("typed.json"),
                                      refused=self.path("refused.json"),
                                      browsed=self.path("browsed.json")), "run")
        today = os.path.join(self.home, "data", "Brannoch",
                             datetime.date.today().strftime("%Y%m%d") + ".log")
        typed = self.widget(self.dump("typed.json"), "edtLogFile")
        self.assertEqual((typed["text"], typed["readOnly"]), (today, True))
        self.assertEqual(self.widget(self.dump("refused.json"), "edtLogFile")["text"], "")
        messages = [e[1] for e in self.events(result) if e[0] == "MSG"]
        self.assertEqual(len(messages), 1, messages)
        self.assertTrue(messages[0].startswith('Can not create log file "%s/run.log": ' % blocked),
                        messages)
        self.assertTrue(messages[0].endswith(", please select another file."), messages)
        self.assertEqual(self.widget(self.dump("browsed.json"), "edtLogFile")["text"], chosen)
        with open(chosen, encoding="utf-8") as handle:
            lines = handle.read().splitlines()
        self.assertTrue(any(line.endswith("] Start Convert") for line in lines), lines)
        self.assertTrue(any(line.endswith("] End Convert") for line in lines), lines)

    def test_dead_connection_that_cannot_reopen_runs_nothing(self):
        out = self.path("gone.csv")
        ready = self.path("ready.json")
        script = (start("db2gone") + open_wizard("Export Query To File", "CSV") +
                  'set "Source" edtSql select 1 as "X"\n'
                  'click "Source" btnGetFields\n'
                  'click "Source" btnNext\n'
                  'wait "Target"\n'
                  'set "Target" edtDataFile {out}\n'
                  'click "Target" btnNext\n'
                  'wait "Summary"\n'
                  'dump "Summary" {ready}\n'
                  'sleep 8000\n'
                  'click "Summary" btnNext\n'
                  'wait "Convert"\n'
                  'sleep 300\n'
                  'dump "Convert" {convert}\n'
                  'click "Convert" btnClose\n'
                  'gone "Convert"\n'
                  'quit\n').format(out=out, ready=ready, convert=self.path("convert.json"))
        with open(self.path("script.txt"), "w", encoding="utf-8") as handle:
            handle.write(script)
        process = subprocess.Popen([UITOOL, "--timeout", "30", "run", self.path("script.txt")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=self.env)
        # While the wizard waits on its summary page, the logon's session ends and its password
        # changes: the connection is dead and cannot be opened again.
        changed = False
        try:
            deadline = time.time() + 60
            while not os.path.exists(ready) and time.time() < deadline and process.poll() is None:
                time.sleep(0.1)
            if not os.path.exists(ready):
                process.kill()
                self.fail("the wizard never reached its summary page: " +
                          "".join(process.communicate()))
            changed = True
            gone(["alter role db2gone password 'changed'",
                  "select pg_terminate_backend(pid) from pg_stat_activity "
                  "where usename = 'db2gone' and pid <> pg_backend_pid()"], "secret")
            stdout, stderr = process.communicate(timeout=120)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
            if changed:
                gone(["alter role db2gone password 'secret'"], "changed")
        self.assertEqual(process.returncode, 0, stdout + stderr)
        # The run page says why, in red: no message box, no exception report.
        self.assertNotIn("MSG\t", stdout)
        self.assertNotIn("SHOW\tError Message", stdout)
        convert = self.dump("convert.json")
        notify = self.widget(convert, "lblNotify")
        self.assertTrue(notify["text"].startswith("Failed: the database cannot be reached: "),
                        notify["text"])
        self.assertIn("db2gone", notify["text"])
        self.assertEqual(notify["color"], "#ff0000")
        self.assertEqual(self.widget(convert, "memOutput")["text"], notify["text"])
        self.assertTrue(self.widget(convert, "btnClose")["enabled"])
        # The target page's check leaves no file behind, and no run made one.
        self.assertFalse(os.path.exists(out))


def json_text(dump):
    return " ".join(str(widget.get("text", "")) + " " + str(widget.get("tooltip", ""))
                    for widget in dump["widgets"])


def gone(statements, password):
    """Runs the statements as db2gone in one session."""
    command = ["psql", "-X", "-h", PGHOST, "-p", PGPORT, "-U", "db2gone", "-d", "sample", "-At",
               "-v", "ON_ERROR_STOP=1"]
    for sql in statements:
        command += ["-c", sql]
    subprocess.run(command, capture_output=True, text=True, check=True,
                   env=dict(os.environ, PGPASSWORD=password))


if __name__ == "__main__":
    unittest.main()
