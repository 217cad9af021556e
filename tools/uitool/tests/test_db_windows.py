"""The window mode against the test database, driven through uitool: logon (Standard, TCPIP,
failures), the object tree with Drop Table checked by psql, logoff, the start dialog and its
setting, database information, the log viewer and the export commands' hand-over."""
import os
import subprocess
import unittest

from uitool_support import WindowCase

DSN = os.environ.get("BRANNOCH_TEST_DSN", "")
PGPORT = os.environ.get("BRANNOCH_TEST_PGPORT", "55432")
PGHOST = os.environ.get("BRANNOCH_TEST_PGHOST", "127.0.0.1")

LOGON_STANDARD = (
    'wait "Logon - Brannoch"\n'
    'pick "Logon - Brannoch" rgProtocol Standard\n'
    'set "Logon - Brannoch" edtServer {dsn}\n'
    'set "Logon - Brannoch" edtUsername db2inst1\n'
    'set "Logon - Brannoch" edtPassword secret\n'
    'click "Logon - Brannoch" btnConnect\n'
    'gone "Logon - Brannoch"\n')


class DatabaseWindowCase(WindowCase):
    """A window test against the test database; without the database it fails in CI."""

    def setUp(self):
        if not DSN:
            if os.environ.get("CI") == "true":
                self.fail("the test database is not running (CI=true)")
            self.skipTest("the test database is not running")
        super().setUp()


def psql(sql):
    return subprocess.run(["psql", "-X", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1", "-d", "sample",
                           "-At", "-v", "ON_ERROR_STOP=1", "-c", sql],
                          capture_output=True, text=True, check=True,
                          env=dict(os.environ, PGPASSWORD="secret")).stdout.strip()


class DatabaseWindows(DatabaseWindowCase):
    def logon(self):
        return LOGON_STANDARD.format(dsn=DSN)

    def test_logon_tree_drop_table_and_logoff(self):
        table = "DROPME_%d" % os.getpid()
        psql('create table "SALES"."%s" (id integer)' % table)
        self.addCleanup(psql, 'drop table if exists "SALES"."%s"' % table)
        main = "Brannoch -- *"
        # A recent session of the table kind opens from the start dialog's list.
        session = self.path("orders.uld")
        with open(session, "w", encoding="utf-8") as handle:
            handle.write("[Unload]\nConvertType=TableToSelectFile\nDestType=Txt\n")
        self.set_registry("Software\\Tarvolin\\Brannoch\\TableSessions", File1=session)
        result = self.uitool(
            self.logon() +
            'wait "Start a task - Brannoch"\n'
            'shot "Start a task - Brannoch" {start}\n'
            'menu "Start a task - Brannoch" btnTableSessions/{session}\n'
            'wait "Summary"\n'
            'key "Summary" Escape\n'
            'gone "Summary"\n'
            'gone "Start a task - Brannoch"\n'
            'menu "{m}" tvDB/Drop Table\n'
            'pick "{m}" cbbSchema SALES\n'
            'tree "{m}" tvDB SALES/Tables/{table}\n'
            'dump "{m}" {before}\n'
            'shot "{m}" {connected}\n'
            'answer OK\n'
            'menu "{m}" tvDB/Drop Table\n'
            'sleep 300\n'
            'dump "{m}" {after}\n'
            'menu "{m}" Database/Logoff\n'
            'wait "Brannoch -- Not Logged On"\n'
            'dump "Brannoch -- Not Logged On" {off}\n'
            'shot "Brannoch -- Not Logged On" {offshot}\n'
            'menu "Brannoch -- Not Logged On" Database/Logon\n'
            'wait "Logon - Brannoch"\n'
            'set "Logon - Brannoch" edtPassword secret\n'
            'click "Logon - Brannoch" btnConnect\n'
            'wait "Brannoch -- db2inst1@*"\n'
            'dump "{m}" {again}\n'
            'quit\n'.format(m=main, table=table, dsn=DSN, start=self.shot("start_task"), session=session,
                            before=self.path("before.json"), connected=self.shot("main_connected"),
                            after=self.path("after.json"), off=self.path("off.json"),
                            offshot=self.shot("main_not_connected"),
                            again=self.path("again.json")), "run")
        events = self.events(result)
        # The recent session opens its wizard straight on the summary page.
        self.assertIn(["SHOW", "Summary"], events)
        self.assertIn(["MSG", "Please select a table."], events)
        self.assertIn(["ASK", "Drop table SALES.%s?" % table, "OK"], events)
        self.assertEqual(psql("select count(*) from information_schema.tables where "
                              "table_schema = 'SALES' and table_name = '%s'" % table), "0")

        before = self.dump("before.json")
        # The caption is the connection's key: user, server, port and database.
        self.assertEqual(before["title"], "Brannoch -- db2inst1@127.0.0.1:50000:" + DSN)
        tree = self.widget(before, "tvDB")
        self.assertEqual(tree["nodes"][:2], ["SALES", "SALES/Tables"])
        self.assertIn("SALES/Tables/" + table, tree["nodes"])
        self.assertEqual(tree["selected"], "SALES/Tables/" + table)
        self.assertTrue(all(not node.startswith("SALES/Views/" + table) for node in tree["nodes"]))
        for path in ("File/Export Table To File", "Database/Logoff", "File/Open Session"):
            self.assertTrue(self.action(before, path)["enabled"], path)
        self.assertFalse(self.action(before, "Database/Logon")["enabled"])
        self.assertTrue(self.widget(before, "btnExport")["enabled"])
        self.assert_no_overlap(before, ["pnlBg", "tlbMain"])
        self.assertNotIn("SALES/Tables/" + table, self.widget(self.dump("after.json"), "tvDB")["nodes"])

        off = self.dump("off.json")
        self.assertEqual(self.widget(off, "tvDB")["nodes"], [])
        self.assertEqual(self.widget(off, "cbbSchema")["items"], [])
        self.assertTrue(self.widget(off, "cbbSchema")["enabled"])
        for path in ("File/Export Table To File", "File/Sql Query", "Database/Logoff",
                     "Tools/Create Batch File", "tvDB/Drop Table"):
            self.assertFalse(self.action(off, path)["enabled"], path)
        self.assertTrue(self.action(off, "Database/Logon")["enabled"])
        self.assertFalse(self.widget(off, "btnTaskList")["enabled"])

        again = self.dump("again.json")
        # A second logon: the root is the database again, and the tree's five entries stand
        # once ahead of the window's four.
        self.assertEqual(self.widget(again, "tvDB")["nodes"][0], DSN)
        popup = [a["path"] for a in again["actions"] if a["path"].startswith("tvDB/")]
        self.assertEqual(popup, ["tvDB/Refresh", "tvDB/Create Table", "tvDB/Drop Table",
                                 "tvDB/View Table Struct", "tvDB/View Table Data",
                                 "tvDB/Export Table To File", "tvDB/Export Tables To Files",
                                 "tvDB/Export Query To File", "tvDB/Export Similar Tables To File"])
        saved = self.registry()
        self.assertTrue(saved.has_section("Software\\Tarvolin\\VI2Vave\\db2inst1@" + DSN))
        self.assertEqual(saved.get("Software\\Tarvolin\\Brannoch", "NotShowLaunch"), "")

    def test_tcpip_logon_information_log_and_start_setting(self):
        title = "Brannoch -- db2inst1@127.0.0.1:%s:sample" % PGPORT
        self.uitool(
            'wait "Logon - Brannoch"\n'
            'set "Logon - Brannoch" edtServer sample\n'
            'set "Logon - Brannoch" edtHostname 127.0.0.1\n'
            'set "Logon - Brannoch" edtPort {port}\n'
            'set "Logon - Brannoch" edtUsername db2inst1\n'
            'set "Logon - Brannoch" edtPassword secret\n'
            'key "Logon - Brannoch" Return\n'
            'wait "Start a task - Brannoch"\n'
            'check "Start a task - Brannoch" chkNotShow 1\n'
            'key "Start a task - Brannoch" Escape\n'
            'gone "Start a task - Brannoch"\n'
            'menu "{t}" Database/Database Information\n'
            'wait "Database Information"\n'
            'dump "Database Information" {info}\n'
            'shot "Database Information" {infoshot}\n'
            'click "Database Information" btnClose\n'
            'gone "Database Information"\n'
            'menu "{t}" Help/Show Log\n'
            'wait "Log"\n'
            'dump "Log" {log}\n'
            'shot "Log" {logshot}\n'
            'key "Log" Escape\n'
            'gone "Log"\n'
            'menu "{t}" Help/About Brannoch\n'
            'wait "About"\n'
            'key "About" Escape\n'
            'menu "{t}" File/Export Tables To Files\n'
            'wait "Select Convert Type"\n'
            'shot "Select Convert Type" {selectshot}\n'
            'pick "Select Convert Type" rgTargetFormat CSV\n'
            'click "Select Convert Type" btnNext\n'
            'gone "Select Convert Type"\n'
            'wait "Open Source"\n'
            'key "Open Source" Escape\n'
            'gone "Open Source"\n'
            'menu "{t}" Help/Open Exception File\n'
            'quit\n'.format(port=PGPORT, t=title, info=self.path("info.json"),
                            infoshot=self.shot("dbinfo"), log=self.path("log.json"),
                            logshot=self.shot("log_viewer"), selectshot=self.shot("select_convert_type")),
            "run")
        self.assertEqual(self.registry().get("Software\\Tarvolin\\Brannoch", "NotShowLaunch"), "-1")
        info = self.widget(self.dump("info.json"), "memInfo")["text"]
        self.assertTrue(info.startswith("[Source DB]\nDB Type: DB2\nVersion: "), info)
        self.assertNotIn("[Target DB]", info)
        log = self.widget(self.dump("log.json"), "memLog")["text"]
        self.assertIn("[debug]\tStart uitool", log)
        self.assertNotIn("secret", log)

        # The start dialog stays away now, but "Select Task" still shows it.
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'set "Logon - Brannoch" edtPassword secret\n'
            'click "Logon - Brannoch" btnConnect\n'
            'wait "{t}"\n'
            'sleep 500\n'
            'click "{t}" btnTaskList\n'
            'wait "Start a task - Brannoch"\n'
            'click "Start a task - Brannoch" lblTable\n'
            'wait "Select Convert Type"\n'
            'key "Select Convert Type" Escape\n'
            'gone "Start a task - Brannoch"\n'
            'quit\n'.format(t=title), "run")
        shown = [event[1] for event in self.events(result) if event[0] == "SHOW"]
        self.assertEqual(shown.count("Start a task - Brannoch"), 1)
        self.assertEqual(shown[-2:], ["Start a task - Brannoch", "Select Convert Type"])

    def test_saved_logon_through_an_ssh_tunnel_asks_about_the_host_key(self):
        if not os.environ.get("BRANNOCH_TEST_SSH_PASSWORD"):
            if os.environ.get("CI") == "true":
                self.fail("the test sshd is not running (CI=true)")
            self.skipTest("the test sshd is not running")
        dbtool = os.path.join(os.path.dirname(os.path.dirname(self.uitool_path())), "tools",
                              "dbtool", "dbtool")

        def encrypt(text):
            return subprocess.run([dbtool, "crypt", "enc", text], capture_output=True,
                                  text=True, check=True).stdout.strip()

        name = "db2inst1@127.0.0.1:%s:sample" % PGPORT
        self.set_registry("Software\\Tarvolin\\VI2Vave", LastServer=name)
        self.set_registry(
            "Software\\Tarvolin\\VI2Vave\\" + name, **{
                "Save Password": "1", "PasswordEncrypted": "1", "Password": encrypt("secret"),
                "UseUnicode": "0", "UseSSH": "1", "Hostname": "127.0.0.1", "Port": PGPORT,
                "Username": "db2inst1", "Database": "sample", "Protocol": "TCPIP",
                "SSHHost": os.environ["BRANNOCH_TEST_SSH_HOST"],
                "SSHPort": os.environ["BRANNOCH_TEST_SSH_PORT"],
                "SSHUserName": os.environ["BRANNOCH_TEST_SSH_USER"], "SSHSavePassword": "1",
                "SSHPasswordEncrypted": "1",
                "SSHPassword": encrypt(os.environ["BRANNOCH_TEST_SSH_PASSWORD"])})
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'answer Yes\n'
            'click "Logon - Brannoch" btnConnect\n'
            'wait "Brannoch -- db2inst1@127.0.0.1:*"\n'
            'dump "Brannoch -- *" {main}\n'
            'quit\n'.format(main=self.path("ssh.json")), "run")
        asked = [event for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(len(asked), 1, result.stdout)
        self.assertEqual(asked[0][2], "Yes")
        # Through the tunnel: the connection's server is the local end, on another port.
        title = self.dump("ssh.json")["title"]
        self.assertTrue(title.startswith("Brannoch -- db2inst1@127.0.0.1:"), title)
        self.assertNotEqual(title, "Brannoch -- " + name)
        known = os.path.join(self.home, "data", "Brannoch", "known_hosts")
        self.assertTrue(os.path.exists(known))

    def test_failed_logon_reports_and_keeps_the_form(self):
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'pick "Logon - Brannoch" rgProtocol Standard\n'
            'set "Logon - Brannoch" edtServer {dsn}\n'
            'set "Logon - Brannoch" edtUsername db2inst1\n'
            'set "Logon - Brannoch" edtPassword \n'
            'click "Logon - Brannoch" btnConnect\n'
            'heard BOX Warning *\n'
            'set "Logon - Brannoch" edtPassword wrong\n'
            # The database typed last: the focus is elsewhere when Connect is clicked.
            'set "Logon - Brannoch" edtServer {dsn}\n'
            'click "Logon - Brannoch" btnConnect\n'
            'heard BOX Critical *\n'
            'dump "Logon - Brannoch" {dump}\n'
            'key "Logon - Brannoch" Escape\n'
            'gone "Logon - Brannoch"\n'
            'dump "Brannoch" {main}\n'
            'quit\n'.format(dsn=DSN, dump=self.path("f.json"), main=self.path("m.json")), "run")
        self.assertNotIn("Start a task - Brannoch", result.stdout)
        # A refused logon is the user's to mend: a plain message, not the exception report.
        events = self.events(result)
        self.assertNotIn(["SHOW", "Error Message"], events)
        boxes = [event[1:] for event in events if event[0] == "BOX"]
        self.assertEqual(len(boxes), 2, events)
        # An empty field is asked for; the server's refusal is said in plain words first.
        self.assertEqual(boxes[0], ["Warning", "Please input edtPassword."])
        self.assertEqual(boxes[1][0], "Critical")
        self.assertTrue(boxes[1][1].startswith("Cannot connect to the database.\\n\\n"), boxes[1])
        self.assertIn("password authentication failed", boxes[1][1])
        failed = self.dump("f.json")
        self.assertEqual(self.widget(failed, "lblConnect")["text"], "Cannot Connect.")
        # The password is the field to mend.
        self.assertEqual(failed["focus"], "edtPassword")
        main = self.dump("m.json")
        self.assertTrue(self.action(main, "Database/Logon")["enabled"])
        self.assertFalse(self.action(main, "File/Export Table To File")["enabled"])
        log = os.path.join(self.home, "data", "Brannoch", "exception.log")
        with open(log, encoding="utf-8") as handle:
            self.assertIn("[error]\t", handle.read())


if __name__ == "__main__":
    unittest.main()
