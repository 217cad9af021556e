"""What a user of the export wizards finds when moving between the pages and closing them,
driven through uitool against the test database: the target page kept through Back and Next
(also in a reopened session), a run page that cannot lose its run, the question about a changed
session asked by every way of closing, the run's result line, and a session file that is gone.
The files written are read back with Python's csv module."""
import csv
import fcntl
import html.parser
import os
import socket
import subprocess
import threading
import time
import unittest

from uitool_support import UITOOL, WindowCase
from test_db_windows import PGPORT, DatabaseWindowCase, psql
from test_db_wizard_runs import MAIN, gone, open_wizard, start, table_to_target

SAVE_QUESTION = "Save changed session now?"


def run_close():
    return ('click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n')


def rows_of(path):
    """The rows of a file written through a text page quoting with its own apostrophe."""
    with open(path, newline="", encoding="utf-8") as handle:
        return list(csv.reader(handle, quotechar="'"))


class WizardPages(DatabaseWindowCase):
    def asks(self, result):
        return [event for event in self.events(result) if event[0] == "ASK"]

    def test_back_and_next_keep_the_target_page(self):
        out = self.path("kept.csv")
        session = self.path("kept.uld")
        result = self.uitool((
            start() + table_to_target("CSV") +
            'set "Target" edtDataFile {out}\n'
            # CUSTOMER goes out as CLIENT; AMOUNT and everything after CREATED stay out.
            'cell "Target" grdFields 1 2 CLIENT\n'
            'cell "Target" grdFields 2 0 0\n'
            'cell "Target" grdFields 5 0 0\n'
            'cell "Target" grdFields 6 0 0\n'
            'cell "Target" grdFields 7 0 0\n'
            'cell "Target" grdFields 8 0 0\n'
            'cell "Target" grdFields 9 0 0\n'
            'click "Target" btnBack\n'
            'wait "Source"\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {back}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'click "Target" btnBack\n'
            'wait "Source"\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {all}\n'
            'pick "Summary" cbbConvertRows Part\n'
            'set "Summary" edtConvertRows 2\n'
            'dump "Summary" {part}\n'
            'pick "Summary" cbbConvertRows All\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, session=session, back=self.path("back.json"),
                             all=self.path("all.json"), part=self.path("part.json")), "run")
        grid = self.widget(self.dump("back.json"), "grdFields")
        self.assertEqual(grid["cells"][1][:3], [1, "CUSTOMER", "CLIENT"])
        self.assertEqual([row[0] for row in grid["cells"]], [1, 1, 0, 1, 1, 0, 0, 0, 0, 0])
        self.assertEqual(self.widget(self.dump("back.json"), "edtDataFile")["text"], out)
        self.assertEqual(rows_of(out)[0], ["ID", "CLIENT", "ORDER_DATE", "CREATED"])
        self.assertEqual([row[1] for row in rows_of(out)[1:]], ["Alpha", "Müller & Söhne", "Nulls"])
        self.assertEqual(self.asks(result), [])
        # "All" hides the row count and the skip, and stores no row count.
        for name, shown in (("all.json", False), ("part.json", True)):
            dump = self.dump(name)
            for control in ("edtConvertRows", "edtSkipRows", "lblSkipRows"):
                self.assertEqual(self.widget(dump, control)["visible"], shown, (name, control))
        with open(session, encoding="utf-8") as handle:
            saved = handle.read()
        self.assertIn("LoadRowsType=All", saved)
        self.assertIn("LoadRows=0", saved)

        # Reopened, the session goes back to its source page and on again unchanged; another
        # table starts the target page over.
        os.remove(out)
        result = self.uitool((
            start() +
            'answer OK {session}\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'wait "Summary"\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'click "Target" btnBack\n'
            'wait "Source"\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {reopened}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnBack\n'
            'wait "Summary"\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'click "Target" btnBack\n'
            'wait "Source"\n'
            'pick "Source" cbbSourceTable ORDERS_2023\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {other}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(m=MAIN, session=session, reopened=self.path("reopened.json"),
                             other=self.path("other.json")), "run")
        reopened = self.widget(self.dump("reopened.json"), "grdFields")
        self.assertEqual(reopened["cells"][1][:3], [1, "CUSTOMER", "CLIENT"])
        self.assertEqual(rows_of(out)[0], ["ID", "CLIENT", "ORDER_DATE", "CREATED"])
        other = self.dump("other.json")
        self.assertEqual([row[:3] for row in self.widget(other, "grdFields")["cells"]],
                         [[1, "ORDER_ID", "ORDER_ID"], [1, "TOTAL", "TOTAL"]])
        name = self.widget(other, "edtDataFile")["text"]
        self.assertTrue(name.endswith("/orders_2023.csv"), name)

    def test_the_run_page_keeps_its_run_until_stopped(self):
        table = "BIGRUN_%d" % os.getpid()
        total = 3000000
        psql('create table "SALES"."%s" as select g as "ID", \'row \' || g as "NAME" '
             'from generate_series(1, %d) g' % (table, total))
        self.addCleanup(psql, 'drop table if exists "SALES"."%s"' % table)
        out = self.path("big.csv")
        result = self.uitool((
            start() + open_wizard("Export Table To File", "CSV") +
            'pick "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable {table}\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            # No: the run goes on and the page stays.
            'answer No\n'
            'key "Convert" Escape\n'
            'dump "Convert" {running}\n'
            'click "Convert" btnStop\n'
            'sleep 1500\n'
            'dump "Convert" {stopped}\n'
            # Run again; Yes stops it, then the page closes and asks about the session.
            'click "Convert" btnBack\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'answer Yes\n'
            'answer No\n'
            'key "Convert" Escape\n'
            'gone "Convert"\n'
            'quit\n').format(table=table, out=out, running=self.path("running.json"),
                             stopped=self.path("stopped.json")),
            "run", timeout=120)
        asks = self.asks(result)
        self.assertEqual(asks[:2], [["ASK", "Stop the running export?", "No"],
                                    ["ASK", "Stop the running export?", "Yes"]])
        self.assertEqual(len(asks), 3, asks)
        self.assertTrue(asks[2][1].startswith(SAVE_QUESTION), asks)
        running = self.dump("running.json")
        self.assertTrue(running["visible"])
        self.assertTrue(self.widget(running, "btnStop")["enabled"])
        self.assertFalse(self.widget(running, "btnClose")["enabled"])
        stopped = self.dump("stopped.json")
        self.assertRegex(self.widget(stopped, "lblNotify")["text"], r"^Stopped after \d+ rows$")
        self.assertEqual(stopped["displayName"], "Brannoch")
        rows = rows_of(out)
        # What was written before the stop is whole: a header and complete rows, each once
        # (a scan of a large table need not start at its first row).
        self.assertEqual(rows[0], ["ID", "NAME"])
        self.assertLess(len(rows) - 1, total)
        self.assertGreater(len(rows) - 1, 0)
        for row in rows[1:]:
            self.assertEqual(row, [row[0], "row " + row[0]])
        self.assertEqual(len({row[0] for row in rows[1:]}), len(rows) - 1)

    def test_result_lines_and_every_close_asks_about_the_session(self):
        # A folder that does not exist yet is made, as the command line makes it.
        out = self.path(os.path.join("new", "deeper", "orders.csv"))
        result = self.uitool((
            start() + table_to_target("CSV") +
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'dump "Convert" {done}\n'
            'key "Convert" Escape\n'
            'gone "Convert"\n'
            'wait "{m}"\n'
            'dump "{m}" {main}\n'
            'quit\n').format(out=out, m=MAIN, done=self.path("done.json"),
                             main=self.path("main.json")), "run")
        asks = self.asks(result)
        self.assertEqual(len(asks), 1, asks)
        self.assertTrue(asks[0][1].startswith(SAVE_QUESTION), asks)
        self.assertEqual(self.widget(self.dump("done.json"), "lblNotify")["text"], "Succeeded")
        self.assertEqual(len(rows_of(out)), 4)
        self.assertEqual(self.dump("main.json")["displayName"], "Brannoch")

    def test_a_destination_another_run_writes_is_refused_plainly(self):
        out = self.path("busy.csv")
        lock = os.open(self.path(".busy.csv.lock"), os.O_RDWR | os.O_CREAT, 0o666)
        self.addCleanup(os.close, lock)
        fcntl.flock(lock, fcntl.LOCK_EX)
        result = self.uitool((
            start() + table_to_target("CSV") +
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'dump "Convert" {busy}\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, busy=self.path("busy.json")), "run")
        events = self.events(result)
        self.assertIn(["MSG", 'Cannot write "%s": another run is writing it' % out], events)
        self.assertNotIn(["SHOW", "Error Message"], events)
        self.assertEqual(self.widget(self.dump("busy.json"), "lblNotify")["text"],
                         'Failed: another run is writing "%s"' % out)
        # Nothing was written where the other run writes: the page's check leaves no file.
        self.assertFalse(os.path.exists(out))

    def test_xml_and_json_page_checks(self):
        result = self.uitool((
            start() + table_to_target("XML") +
            'set "Target" edtDataFile {home}/orders.xml\n'
            'set "Target" edtRootName \n'
            'click "Target" btnNext\n'
            'dump "Target" {root}\n'
            'set "Target" edtRootName ORDERS\n'
            'set "Target" edtRecordName \n'
            'click "Target" btnNext\n'
            'key "Target" Escape\n'
            'gone "Target"\n' + table_to_target("JSON") +
            'pick "Target" cbbJsonFormat JSON Lines\n'
            'dump "Target" {lines}\n'
            'pick "Target" cbbJsonFormat Array With Name\n'
            'dump "Target" {named}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(home=self.home, root=self.path("root.json"),
                             lines=self.path("lines.json"), named=self.path("named.json")),
            "run")
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages, ["Input Root Name", "Input Record Name"])
        self.assertEqual(self.dump("root.json")["focus"], "edtRootName")
        self.assertFalse(self.widget(self.dump("lines.json"), "edtArrayName")["visible"])
        self.assertTrue(self.widget(self.dump("named.json"), "edtArrayName")["visible"])


    def test_field_map_defaults_and_duplicate_names(self):
        out = self.path("dotted.csv")
        result = self.uitool((
            start() + open_wizard("Export Query To File", "CSV") +
            # A query the server refuses says why, in a message, on its own page.
            'set "Source" edtSql select nope from nowhere_at_all\n'
            'click "Source" btnNext\n'
            'dump "Source" {refused}\n'
            'set "Source" edtSql select 1 as "A.B", 2 as "C:D", \'x\' as "E"\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {fresh}\n'
            'set "Target" edtDataFile {out}\n'
            'cell "Target" grdFields 2 2 C_D\n'
            'click "Target" btnNext\n'
            'cell "Target" grdFields 2 2 E\n' + run_close()).format(
                out=out, fresh=self.path("fresh.json"), refused=self.path("refused.json")),
            "run")
        events = self.events(result)
        messages = [event[1] for event in events if event[0] == "MSG"]
        self.assertEqual(len(messages), 2, messages)
        self.assertIn("nowhere_at_all", messages[0])
        self.assertEqual(messages[1], "field #3 should not same as field #2 please change it.")
        self.assertNotIn(["SHOW", "Error Message"], events)
        self.assertTrue(self.dump("refused.json")["visible"])
        cells = self.widget(self.dump("fresh.json"), "grdFields")["cells"]
        self.assertEqual([row[:3] for row in cells],
                         [[1, "A.B", "A_B"], [1, "C:D", "C_D"], [1, "E", "E"]])
        self.assertEqual({row[4] for row in cells}, {"NULL"})
        self.assertEqual(rows_of(out), [["A_B", "C_D", "E"], ["1", "2", "x"]])

    def test_a_session_file_that_is_gone(self):
        missing = self.path("gone.uld")
        result = self.uitool((
            start() +
            'answer OK {missing}\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'wait "{m}"\n'
            'quit\n').format(m=MAIN, missing=missing), "run")
        self.assertIn(["MSG", "Session file not found: " + missing], self.events(result))
        self.assertNotIn(["SHOW", "Error Message"], self.events(result))


class LostConnection(DatabaseWindowCase):
    def wait_for(self, path, process):
        deadline = time.time() + 60
        while not os.path.exists(path) and time.time() < deadline and process.poll() is None:
            time.sleep(0.1)
        if not os.path.exists(path):
            process.kill()
            self.fail("uitool never reached " + path + ": " + "".join(process.communicate()))

    def test_refresh_reopens_a_lost_connection_and_keeps_the_tree_when_it_cannot(self):
        first, second = self.path("first.json"), self.path("second.json")
        script = (start("db2gone") +
                  'pick "{m}" cbbSchema SALES\n'
                  'dump "{m}" {first}\n'
                  'sleep 6000\n'
                  # The session ended and the password changed: the connection cannot reopen.
                  'menu "{m}" tvDB/Refresh\n'
                  'sleep 300\n'
                  'dump "{m}" {second}\n'
                  'sleep 6000\n'
                  # The password is back: Refresh opens the connection again and reads the tree.
                  'menu "{m}" tvDB/Refresh\n'
                  'sleep 300\n'
                  'dump "{m}" {third}\n'
                  'quit\n').format(m=MAIN, first=first, second=second,
                                   third=self.path("third.json"))
        with open(self.path("script.txt"), "w", encoding="utf-8") as handle:
            handle.write(script)
        process = subprocess.Popen([UITOOL, "--timeout", "30", "run", self.path("script.txt")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=self.env)
        changed = False
        try:
            self.wait_for(first, process)
            changed = True
            gone(["alter role db2gone password 'changed'",
                  "select pg_terminate_backend(pid) from pg_stat_activity "
                  "where usename = 'db2gone' and pid <> pg_backend_pid()"], "secret")
            self.wait_for(second, process)
            gone(["alter role db2gone password 'secret'"], "changed")
            changed = False
            stdout, stderr = process.communicate(timeout=120)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
            if changed:
                gone(["alter role db2gone password 'secret'"], "changed")
        self.assertEqual(process.returncode, 0, stdout + stderr)
        events = [line.split("\t") for line in stdout.splitlines()]
        messages = [event for event in events if event[0] == "MSG"]
        self.assertEqual(len(messages), 1, stdout)
        self.assertIn("db2gone", messages[0][1])
        self.assertNotIn(["SHOW", "Error Message"], events)
        tree = self.widget(self.dump("first.json"), "tvDB")["nodes"]
        self.assertIn("SALES/Tables/ORDERS", tree)
        self.assertEqual(self.widget(self.dump("second.json"), "tvDB")["nodes"], tree)
        self.assertEqual(self.widget(self.dump("third.json"), "tvDB")["nodes"], tree)


class HelpContent(WindowCase):
    def test_help_content_opens_the_installed_page(self):
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'key "Logon - Brannoch" Escape\n'
            'wait "Brannoch"\n'
            'menu "Brannoch" Help/Content\n'
            'quit\n', "run")
        opened = [event[1] for event in self.events(result) if event[0] == "OPEN"]
        self.assertEqual(len(opened), 1, result.stdout)
        self.assertTrue(opened[0].endswith("/help/index.html"), opened)
        with open(opened[0], encoding="utf-8") as handle:
            page = handle.read()
        parser = html.parser.HTMLParser()
        parser.feed(page)
        self.assertIn("<title>Brannoch Help</title>", page)


class SilentServer:
    """Accepts connections and never answers; each is closed `hold` seconds after it came, or
    (hold None) when the server is closed."""

    def __init__(self, hold):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(5)
        self.port = self.listener.getsockname()[1]
        self.accepted = 0
        self.held = []
        self.hold = hold
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.accepted += 1
            if self.hold is None:
                self.held.append(connection)
            else:
                threading.Timer(self.hold, connection.close).start()

    def close(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


# The driver's login timeout (the program's own): an abandoned attempt at a silent server ends
# this long after it began.
LOGIN_TIMEOUT = 30


class LogonCancel(WindowCase):
    def test_a_silent_server_keeps_the_logon_answering_and_cancel_abandons_it(self):
        """The program ends without waiting for the attempts it abandoned: it once waited at
        its exit until the login timeout ended them. The server never answers them."""
        server = SilentServer(hold=None)
        self.addCleanup(server.close)
        logon = "Logon - Brannoch"
        result = self.uitool((
            'wait "{t}"\n'
            'set "{t}" edtServer sample\n'
            'set "{t}" edtHostname 127.0.0.1\n'
            'set "{t}" edtPort {port}\n'
            'set "{t}" edtUsername db2inst1\n'
            'set "{t}" edtPassword secret\n'
            'click "{t}" btnConnect\n'
            'sleep 1500\n'
            'dump "{t}" {connecting}\n'
            'shot "{t}" {shot}\n'
            'click "{t}" btnCancel\n'
            'sleep 300\n'
            'dump "{t}" {cancelled}\n'
            # Escape while connecting abandons the attempt too and keeps the window.
            'click "{t}" btnConnect\n'
            'sleep 500\n'
            'key "{t}" Escape\n'
            'sleep 300\n'
            'dump "{t}" {escaped}\n'
            'key "{t}" Escape\n'
            'gone "{t}"\n'
            'quit\n').format(t=logon, port=server.port, connecting=self.path("connecting.json"),
                             cancelled=self.path("cancelled.json"),
                             escaped=self.path("escaped.json"), shot=self.shot("logon_connecting")),
            "run", timeout=60)
        ended = time.time()
        self.assertGreaterEqual(server.accepted, 1)
        # The last attempt began just before the Escape that abandoned it (the dump after it):
        # waiting for it would end the program only a login timeout after it began.
        self.assertLess(ended - os.path.getmtime(self.path("escaped.json")), LOGIN_TIMEOUT * 2 / 3)
        connecting = self.dump("connecting.json")
        self.assertEqual(self.widget(connecting, "lblConnect")["text"], "Connecting ...")
        self.assertTrue(self.widget(connecting, "btnCancel")["visible"])
        self.assertFalse(self.widget(connecting, "btnConnect")["enabled"])
        for name in ("cancelled.json", "escaped.json"):
            dump = self.dump(name)
            self.assertTrue(dump["visible"], name)
            self.assertEqual(self.widget(dump, "lblConnect")["text"], "Not Connected", name)
            self.assertFalse(self.widget(dump, "btnCancel")["visible"], name)
            self.assertTrue(self.widget(dump, "btnConnect")["enabled"], name)
        self.assertNotIn(["SHOW", "Error Message"], self.events(result))


class LogonAfterCancel(DatabaseWindowCase):
    def test_a_logon_after_a_cancelled_one_connects_at_once(self):
        # The silent server holds the abandoned attempt until the test ends: the next logon
        # must not wait for it.
        server = SilentServer(hold=None)
        self.addCleanup(server.close)
        logon = "Logon - Brannoch"
        result = self.uitool((
            'wait "{t}"\n'
            'pick "{t}" rgProtocol TCPIP\n'
            'set "{t}" edtServer sample\n'
            'set "{t}" edtHostname 127.0.0.1\n'
            'set "{t}" edtPort {silent}\n'
            'set "{t}" edtUsername db2inst1\n'
            'set "{t}" edtPassword secret\n'
            'click "{t}" btnConnect\n'
            'until "{t}" lblConnect Connecting ...\n'
            'click "{t}" btnCancel\n'
            'until "{t}" lblConnect Not Connected\n'
            'set "{t}" edtPort {port}\n'
            'click "{t}" btnConnect\n'
            'gone "{t}"\n'
            'wait "Start a task - Brannoch"\n'
            'key "Start a task - Brannoch" Escape\n'
            'gone "Start a task - Brannoch"\n'
            'dump "Brannoch -- *" {main}\n'
            'quit\n').format(t=logon, silent=server.port, port=PGPORT,
                              main=self.path("main.json")),
            "run", timeout=20)
        self.assertGreaterEqual(server.accepted, 1)
        self.assertNotIn("MSG", [event[0] for event in self.events(result)])
        main = self.dump("main.json")
        self.assertEqual(main["title"], "Brannoch -- db2inst1@127.0.0.1:%s:sample" % PGPORT)
        self.assertIn("SALES", self.widget(main, "cbbSchema")["items"])


if __name__ == "__main__":
    unittest.main()
