"""A server that goes away and comes back while the windows are open: the SQL window says why
it cannot run and runs again once the server is back, without a tree Refresh; a run that cannot
reconnect says "Failed: reason" on its page. The server is a cluster of this test's own (the
project's service script on a free port of its own), stopped and started again midway, so the
tests sharing the other one are not disturbed."""
import csv
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from uitool_support import WindowCase

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts",
                      "services", "postgres.sh")
MAIN = "Brannoch -- *"
Q = " Query"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class OwnServerCase(WindowCase):
    """A window test against a server of its own, which the script may stop and start."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/usr/lib/postgresql/15/bin/pg_ctl"):
            raise AssertionError("PostgreSQL 15 is not installed")
        cls.folder = tempfile.mkdtemp(prefix="brannoch-restart-")
        # The server's own user reaches its cluster through this folder.
        os.chmod(cls.folder, 0o755)
        cls.service_env = dict(os.environ, BRANNOCH_TEST_PGPORT=str(free_port()),
                               BRANNOCH_SERVICE_DIR=os.path.join(cls.folder, "services"))
        cls.service_env.pop("BRANNOCH_PG_STARTED", None)
        started = subprocess.run([SCRIPT, "start"], capture_output=True, text=True,
                                 env=cls.service_env, timeout=300)
        if started.returncode != 0:
            raise AssertionError("the test's own server did not start: " + started.stderr)
        cls.server = {}
        for line in started.stdout.splitlines():
            if line.startswith("export "):
                name, value = line[len("export "):].split("=", 1)
                cls.server[name] = value.strip("'")

    @classmethod
    def tearDownClass(cls):
        subprocess.run([SCRIPT, "stop"], capture_output=True,
                       env=dict(cls.service_env, BRANNOCH_PG_STARTED="1"), timeout=120)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.env.update(self.server)
        self.env["BRANNOCH_TEST_PGPORT"] = self.service_env["BRANNOCH_TEST_PGPORT"]
        self.env["BRANNOCH_SERVICE_DIR"] = self.service_env["BRANNOCH_SERVICE_DIR"]
        # The server is there at the start of every test.
        self.pg("resume")

    def pg(self, word):
        subprocess.run([SCRIPT, word], check=True, capture_output=True, env=self.service_env,
                       timeout=120)

    def command(self, word):
        """The script line that stops or starts this test's server at that point."""
        return "exec BRANNOCH_TEST_PGPORT=%s BRANNOCH_SERVICE_DIR=%s %s %s\n" % (
            self.service_env["BRANNOCH_TEST_PGPORT"], self.service_env["BRANNOCH_SERVICE_DIR"],
            SCRIPT, word)

    def start(self):
        return ('wait "Logon - Brannoch"\n'
                'pick "Logon - Brannoch" rgProtocol Standard\n'
                'set "Logon - Brannoch" edtServer SAMPLE\n'
                'set "Logon - Brannoch" edtUsername db2inst1\n'
                'set "Logon - Brannoch" edtPassword secret\n'
                'click "Logon - Brannoch" btnConnect\n'
                'gone "Logon - Brannoch"\n'
                'wait "Start a task - Brannoch"\n'
                'key "Start a task - Brannoch" Escape\n'
                'gone "Start a task - Brannoch"\n')


class ServerRestart(OwnServerCase):
    def test_sql_window_runs_again_once_the_server_is_back(self):
        sql = 'select "ID", "CUSTOMER" from "SALES"."ORDERS" order by "ID"'
        result = self.uitool((
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait "{q}"\n'
            'set "{q}" edtSql {sql}\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'dump "{q}" {before}\n' + self.command("halt") +
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'dump "{q}" {gone}\n' + self.command("resume") +
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'dump "{q}" {back}\n'
            'quit\n').format(m=MAIN, q=Q, sql=sql, before=self.path("before.json"),
                             gone=self.path("gone.json"), back=self.path("back.json")), "run",
            timeout=120)
        self.assertNotIn(["SHOW", "Error Message"], self.events(result))
        before = self.widget(self.dump("before.json"), "SqlGrid")["cells"]
        self.assertGreater(len(before), 0)
        gone = self.dump("gone.json")
        info = self.widget(gone, "memInfo")
        self.assertTrue(info["visible"])
        self.assertEqual(info["color"], "#ff0000")
        self.assertTrue(info["text"].startswith(
            "The connection to the database is lost and could not be opened again: "),
            info["text"])
        self.assertEqual(self.widget(gone, "SqlStatusBar")["text"],
                         "Failed: the database cannot be reached")
        back = self.dump("back.json")
        self.assertTrue(self.widget(back, "SqlGrid")["visible"])
        self.assertEqual(self.widget(back, "SqlGrid")["cells"], before)

    def test_a_run_that_cannot_reconnect_says_why(self):
        out = self.path("orders.csv")
        result = self.uitool((
            self.start() +
            'menu "{m}" File/Export Table To File\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat CSV\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Source"\n'
            'pick "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable ORDERS\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n' + self.command("halt") +
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            # View is there once the run has ended: it says that there is nothing to show.
            'click "Convert" btnView\n'
            'dump "Convert" {failed}\n' + self.command("resume") +
            'click "Convert" btnBack\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'key "Save Session" Escape\n'
            'gone "Save Session"\n'
            'dump "Convert" {again}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(m=MAIN, out=out, failed=self.path("failed.json"),
                             again=self.path("again.json")), "run", timeout=120)
        events = self.events(result)
        self.assertNotIn(["SHOW", "Error Message"], events)
        failed = self.dump("failed.json")
        notify = self.widget(failed, "lblNotify")
        self.assertTrue(notify["text"].startswith("Failed: the database cannot be reached: "),
                        notify["text"])
        self.assertEqual(notify["color"], "#ff0000")
        self.assertIn("Failed: the database cannot be reached: ",
                      self.widget(failed, "memOutput")["text"])
        self.assertIn(["MSG", '"%s" does not exist: the run wrote no file there.' % out], events)
        self.assertEqual(self.widget(self.dump("again.json"), "lblNotify")["text"], "Succeeded")
        with open(out, newline="", encoding="utf-8") as handle:
            self.assertEqual(next(csv.reader(handle, quotechar="'"))[0], "ID")

    def test_wizards_open_the_connection_again_once_the_server_is_back(self):
        out = self.path("orders.csv")
        lost = "The connection to the database is lost and could not be opened again: "
        result = self.uitool((
            self.start() + self.command("halt") + self.command("resume") +
            # The connection dropped while nothing ran: the wizard opens on it again.
            'menu "{m}" File/Export Table To File\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat CSV\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Source"\n' + self.command("halt") + self.command("resume") +
            # It dropped again while the page was open: the schema's tables are read anyway.
            'pick "Source" cbbSourceSchema SALES\n'
            'until "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable ORDERS\n'
            'until "Source" cbbSourceTable ORDERS\n' + self.command("halt") +
            # Gone for good: Next says so plainly and the page stays.
            'click "Source" btnNext\n'
            'heard BOX Warning {lost}*\n' + self.command("resume") +
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n' + self.command("halt") + self.command("resume") +
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'until "Convert" lblNotify Succeeded\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(m=MAIN, out=out, lost=lost), "run", timeout=120)
        events = self.events(result)
        self.assertNotIn(["SHOW", "Error Message"], events)
        boxes = [event for event in events if event[0] == "BOX"]
        self.assertEqual(len(boxes), 1, events)
        self.assertEqual(boxes[0][1], "Warning")
        self.assertTrue(boxes[0][2].startswith(lost), boxes[0][2])
        # The driver's own words name no ODBC function.
        self.assertNotIn("unable due to", result.stdout)
        with open(out, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, quotechar="'"))
        self.assertEqual(rows[0][0], "ID")
        self.assertGreater(len(rows), 1)


if __name__ == "__main__":
    unittest.main()
