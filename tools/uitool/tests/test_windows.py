"""Windows that need no database, driven through uitool: the driver's own contract, the about
box, the client-folder dialog, the logon form's checks, the update notice and the exception
report against a local stand-in of the maker's services, and the window mode without a
display."""
import datetime
import os
import subprocess
import unittest

from uitool_support import BRANNOCH, UITOOL, WindowCase


class DriverContract(WindowCase):
    def test_malformed_and_failing_scripts_name_their_line(self):
        cases = [
            ("wait \"About\"\nbogus \"About\"\n", 1, "uitool: line 2: unknown command 'bogus'"),
            ("# comment\n\nwait About\n", 1, "uitool: line 3: a window title in double quotes"),
            ("check \"About\" chk 2\n", 1, "uitool: line 1: check takes 0 or 1"),
            ("wait \"About\"\nwait \"Nothing Here\"\n", 1,
             "uitool: line 2: no window \"Nothing Here\" is shown"),
            ("wait \"About\"\nclick \"About\" NoSuchControl\n", 1,
             "uitool: line 2: no shown and enabled control \"NoSuchControl\" in \"About\""),
        ]
        for script, status, message in cases:
            with self.subTest(script=script):
                result = self.uitool(script, "show", "TAboutBox", timeout=5, expect=status)
                self.assertIn(message, result.stderr)

    def test_classes_and_usage(self):
        listed = subprocess.run([UITOOL, "classes"], capture_output=True, text=True, check=True)
        names = [line.split()[0] for line in listed.stdout.splitlines()]
        for name in ("TMainForm", "TDB2LogonForm", "TConfigCliDlg", "TSelectDestFileTypeDlg",
                     "TDBInfoDlg", "TStartTaskDlg", "TAboutBox", "TLogViewerForm",
                     "TTabRenameDlg", "TNotifyUpdateDlg", "TExceptionReportDlg"):
            self.assertIn(name, names)
        self.assertEqual(subprocess.run([UITOOL, "show"], capture_output=True).returncode, 1)
        self.assertEqual(subprocess.run([UITOOL, "show", "TNoSuchForm", self.path("x")],
                                        capture_output=True).returncode, 1)


class AboutAndInformation(WindowCase):
    def test_about_box_texts_and_keys(self):
        result = self.uitool(
            'wait "About"\n'
            'dump "About" %s\n'
            'shot "About" %s\n'
            'key "About" Return\n'
            'gone "About"\n' % (self.path("about.json"), self.shot("about")),
            "show", "TAboutBox")
        self.assertEqual(self.events(result), [["SHOW", "About"]])
        dump = self.dump("about.json")
        self.assertRegex(self.widget(dump, "ProductName")["text"], r"^Brannoch \((x64|x86|arm64)\)$")
        self.assertEqual(self.widget(dump, "VersionLabel1")["text"],
                         "Version 0.1 (Release 0 Build 0)")
        self.assertTrue(self.widget(dump, "Copyright")["text"].endswith(
            "-%d Tarvolin. All rights reserved." % datetime.date.today().year))
        self.assertEqual(dump["focus"], "OKButton")
        self.assert_no_overlap(dump, ["ProductName", "VersionLabel1", "Copyright", "OKButton"])

    def test_database_information_without_logon_is_empty(self):
        self.uitool(
            'wait "Database Information"\n'
            'click "Database Information" btnCopy\n'
            'dump "Database Information" %s\n'
            'shot "Database Information" %s\n'
            'key "Database Information" Escape\n'
            'gone "Database Information"\n' % (self.path("info.json"), self.shot("dbinfo_empty")),
            "show", "TDBInfoDlg")
        dump = self.dump("info.json")
        self.assertEqual(self.widget(dump, "memInfo")["text"], "")
        self.assertFalse(self.widget(dump, "memHide")["visible"])

    def test_client_folder_dialog_stores_the_folder(self):
        result = self.uitool(
            'wait "Configure DB2 CLI Driver"\n'
            'shot "Configure DB2 CLI Driver" %s\n'
            'set "Configure DB2 CLI Driver" edtFolder \n'
            'click "Configure DB2 CLI Driver" btnSave\n'
            'click "Configure DB2 CLI Driver" lnkDownload\n'
            'set "Configure DB2 CLI Driver" edtFolder  /opt/ibm/clidriver \n'
            'key "Configure DB2 CLI Driver" Return\n'
            'gone "Configure DB2 CLI Driver"\n' % self.shot("config_cli"),
            "show", "TConfigCliDlg")
        events = self.events(result)
        self.assertIn(["MSG", "Please enter DB2 CLI driver folder."], events)
        self.assertIn("OPEN", [event[0] for event in events])
        self.assertEqual(self.registry().get("Software\\Tarvolin\\VI2Vave", "CLIDriverFolder"),
                         "/opt/ibm/clidriver")


class LogonFormChecks(WindowCase):
    def test_use_modes(self):
        cases = [  # mode, title, connect caption, connect visible
            ("SingleLogon", "Logon - Brannoch", "Connect", True),
            ("Config", "DB2 Logon", "Test Connection", True),
            ("MultiLogon", "DB2 Logon", "Connect", True),
            ("SwitchLogon", "DB2 Logon", "Connect", False),
        ]
        for mode, title, caption, visible in cases:
            with self.subTest(mode=mode):
                self.uitool('wait "%s"\ndump "%s" %s\nkey "%s" Escape\ngone "%s"\n'
                            % (title, title, self.path("m.json"), title, title),
                            "show", "TDB2LogonForm", mode)
                dump = self.dump("m.json")
                self.assertEqual(self.widget(dump, "btnConnect")["text"], caption)
                self.assertEqual(self.widget(dump, "btnConnect")["visible"], visible)
                self.assertEqual(self.widget(dump, "lblConnect")["visible"], visible)

    def test_keyboard_follows_the_layout(self):
        title = "Logon - Brannoch"
        steps = [("", "edtUsername"), ("Tab", "edtPassword"), ("Tab", "edtServer"),
                 ("Tab", "rgProtocol"), ("Tab", "edtHostname"), ("Tab", "edtPort"),
                 ("Alt+U", "edtUsername"), ("Alt+N", "edtHostname"), ("Shift+Tab", "rgProtocol")]
        script = 'wait "%s"\n' % title
        for index, (keys, _) in enumerate(steps):
            if keys:
                script += 'key "%s" %s\n' % (title, keys)
            script += 'dump "%s" %s\n' % (title, self.path("k%d.json" % index))
        script += 'key "%s" Escape\ngone "%s"\n' % (title, title)
        self.uitool(script, "show", "TDB2LogonForm", "SingleLogon")
        for index, (keys, focus) in enumerate(steps):
            self.assertEqual(self.dump("k%d.json" % index)["focus"], focus, keys)

    def test_validation_order_and_protocol_switch(self):
        title = "Logon - Brannoch"
        result = self.uitool(
            'wait "{t}"\n'
            'shot "{t}" {shot}\n'
            'set "{t}" edtHostname \n'
            'click "{t}" btnConnect\n'
            'set "{t}" edtHostname localhost\n'
            'set "{t}" edtPort \n'
            'click "{t}" btnConnect\n'
            'pick "{t}" rgProtocol Standard\n'
            'set "{t}" edtServer \n'
            'click "{t}" btnConnect\n'
            'set "{t}" edtServer SAMPLE\n'
            'click "{t}" btnConnect\n'
            'set "{t}" edtUsername db2inst1\n'
            'click "{t}" btnConnect\n'
            'dump "{t}" {dump}\n'
            'click "{t}" lnkConfigCli\n'
            'wait "Configure DB2 CLI Driver"\n'
            'key "Configure DB2 CLI Driver" Escape\n'
            'gone "Configure DB2 CLI Driver"\n'
            'key "{t}" Escape\n'
            'gone "{t}"\n'.format(t=title, shot=self.shot("logon"), dump=self.path("l.json")),
            "show", "TDB2LogonForm", "SingleLogon")
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages, ["Please input Hostname.", "Please input Port.",
                                    "Please input Database.", "Please input Username.",
                                    "Please input edtPassword."])
        dump = self.dump("l.json")
        self.assertEqual(dump["focus"], "edtPassword")
        for name in ("edtHostname", "edtPort", "lblHostname", "lblPort"):
            self.assertFalse(self.widget(dump, name)["visible"], name)
        # The password never shows in a dump.
        self.assertEqual(self.widget(dump, "edtPassword")["text"], "")
        self.assertEqual(self.widget(dump, "lnkConfigCli")["text"], "Configure DB2 CLI Driver")


class UpdateNotice(WindowCase):
    def today(self):
        return datetime.date.today().strftime("%Y%m%d")

    def test_first_automatic_check_reports_a_newer_version(self):
        self.set_registry("Software\\Tarvolin\\Brannoch", NotNotifyUpdate="")
        service = self.start_service(latest="99.0")
        self.uitool(
            'wait "Upgrade Notify"\n'
            'dump "Upgrade Notify" %s\n'
            'shot "Upgrade Notify" %s\n'
            'check "Upgrade Notify" chkNotShow 1\n'
            'click "Upgrade Notify" btnClose\n'
            'gone "Upgrade Notify"\n' % (self.path("u.json"), self.shot("update_available")),
            "show", "TNotifyUpdateDlg", "Automatic")
        dump = self.dump("u.json")
        self.assertEqual(self.widget(dump, "lblHeader")["text"],
                         "Updates are available for Brannoch, version 99.0")
        self.assertEqual(self.widget(dump, "lblLink")["text"], service.url + "brannoch.html")
        self.assertEqual([(r[0], r[1]) for r in service.requests],
                         [("GET", "/versioncheck.php?product=Brannoch&version=0.1.0.0&username=")])
        store = self.registry()
        self.assertEqual(store.get("Software\\Tarvolin\\Brannoch", "NotNotifyUpdate"), "-1")
        self.assertEqual(store.get("Software\\Tarvolin\\Brannoch", "CheckUpdateDate"), self.today())

    def test_automatic_check_asks_only_when_due(self):
        yesterday = (datetime.date.today() - datetime.timedelta(days=1)).strftime("%Y%m%d")
        cases = [  # NotNotifyUpdate, CheckUpdateDate, asked
            ("False", self.today(), False),
            ("False", yesterday, True),
            ("0", "2026-1-1", True),   # a damaged date counts as due and is rewritten
            ("-1", yesterday, False),  # "Do not remind me again"
        ]
        for notify, date, asked in cases:
            with self.subTest(notify=notify, date=date):
                self.set_registry("Software\\Tarvolin\\Brannoch", NotNotifyUpdate=notify,
                                  CheckUpdateDate=date)
                service = self.start_service(latest="99.0")
                # A check that asks shows the notice; one that does not ask shows nothing.
                script = ('wait "Upgrade Notify"\nkey "Upgrade Notify" Escape\n'
                          'gone "Upgrade Notify"\n' if asked else "sleep 1500\n")
                self.uitool(script, "show", "TNotifyUpdateDlg", "Automatic")
                self.assertEqual(len(service.requests), 1 if asked else 0)
                if asked:
                    self.assertEqual(self.registry().get("Software\\Tarvolin\\Brannoch",
                                                         "CheckUpdateDate"), self.today())
                service.close()
                self.service = None

    def test_manual_check_reports_the_latest_version(self):
        self.start_service(latest="0.1")
        self.uitool(
            'wait "Check Update"\n'
            'dump "Check Update" %s\n'
            'shot "Check Update" %s\n'
            'key "Check Update" Escape\n'
            'gone "Check Update"\n' % (self.path("c.json"), self.shot("update_latest")),
            "show", "TNotifyUpdateDlg", "Manual")
        dump = self.dump("c.json")
        self.assertEqual(self.widget(dump, "lblHeader")["text"],
                         "This is the latest version (0.1) of Brannoch")
        self.assertTrue(self.widget(dump, "lblLink")["text"].endswith(
            "update_news.php?product=Brannoch"))

    def test_manual_check_without_the_service_says_so(self):
        # Nothing listens on the service's address: no answer is no "latest version".
        result = self.uitool('sleep 3000\n', "show", "TNotifyUpdateDlg", "Manual")
        events = self.events(result)
        self.assertNotIn(["SHOW", "Check Update"], events)
        messages = [event[1] for event in events if event[0] == "MSG"]
        self.assertEqual(len(messages), 1, events)
        self.assertTrue(messages[0].startswith("The update service cannot be reached ("),
                        messages[0])
        self.assertTrue(messages[0].endswith(
            "). Check the network connection and try again later."), messages[0])


    def test_the_program_ends_cleanly_while_the_notice_waits(self):
        # The check's thread waits on its dialog; leaving the program stops and joins it.
        self.start_service(latest="99.0")
        self.uitool(
            'wait "Logon - Brannoch"\n'
            'key "Logon - Brannoch" Escape\n'
            'menu "Brannoch" Help/Check Update\n'
            'wait "Check Update"\n'
            'quit\n', "run")


class ExceptionReport(WindowCase):
    def test_report_posts_the_fields_and_shows_the_answer(self):
        service = self.start_service(answer="<p>Known solution</p>")
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'key "Logon - Brannoch" Escape\n'
            'wait "Brannoch"\n'
            # Return closes the report and sends nothing.
            'raise Access violation at address 0040 PWD=secret-password;\n'
            'wait "Error Message"\n'
            'key "Error Message" Return\n'
            'gone "Error Message"\n'
            'raise Access violation at address 0040 PWD=secret-password;\n'
            'wait "Error Message"\n'
            'dump "Error Message" %s\n'
            'shot "Error Message" %s\n'
            'check "Error Message" chkScreenshot 1\n'
            'check "Error Message" chkLog 1\n'
            'click "Error Message" OKBtn\n'
            'wait "Web Browser"\n'
            'dump "Web Browser" %s\n'
            'shot "Web Browser" %s\n'
            'key "Web Browser" Escape\n'
            'gone "Web Browser"\n'
            'quit\n' % (self.path("e.json"), self.shot("exception_report"),
                        self.path("w.json"), self.shot("web_browser")), "run")
        self.assertIn(["SHOW", "Error Message"], self.events(result))
        dump = self.dump("e.json")
        self.assertEqual(self.widget(dump, "lblMessage")["text"], "Memory Error")
        # Nothing is ticked to leave the machine, and Return presses Close.
        self.assertFalse(self.widget(dump, "chkScreenshot")["checked"])
        self.assertFalse(self.widget(dump, "chkLog")["checked"])
        self.assertTrue(self.widget(dump, "CancelBtn")["default"])
        self.assertFalse(self.widget(dump, "OKBtn")["default"])
        self.assertIn("Known solution", self.widget(self.dump("w.json"), "WebBrowser")["text"])

        posts = service.posts()
        self.assertEqual(len(posts), 1)
        fields = posts[0]
        self.assertEqual([field[0] for field in fields],
                         ["app_name", "os_version", "app_version", "access_version",
                          "excel_version", "info", "msg", "screenshot", "log"])
        message = "Access violation at address 0040 PWD=secret-password;"
        values = {name: payload for name, _, payload, _, _ in fields}
        self.assertEqual(values["app_name"], b"Brannoch")
        # Every text leaves the machine without the password the error text carried.
        shown = "Access violation at address 0040 PWD=***************;"
        self.assertEqual(values["msg"].decode(), shown)
        self.assertTrue(values["info"].decode().startswith("Exception: " + shown + "\r\n\r\nSystem Info: "))
        for name, content_type, _, encoding, charset in fields:
            if name == "screenshot":
                self.assertEqual(content_type, "mime/jpeg")
            else:
                self.assertEqual((content_type, encoding, charset), ("text/plain", "8bit", "utf-8"), name)
        self.assertEqual(values["screenshot"][:3], b"\xff\xd8\xff")
        self.assertIn(b"PWD=", values["log"])
        self.assertNotIn(b"secret-password", values["log"])
        log = os.path.join(self.home, "data", "Brannoch", "exception.log")
        with open(log, encoding="utf-8") as handle:
            self.assertIn("[error]\t" + message, handle.read())


class NoDisplay(WindowCase):
    def test_window_mode_without_display_says_so_and_exits_1(self):
        env = dict(self.env)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([BRANNOCH], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("no display", result.stderr)


if __name__ == "__main__":
    unittest.main()
