"""Batch files and scheduled tasks made in the windows, driven through uitool against the test
database: the "Create Batch File" dialog (its checks, the session file's logon section read by
configparser and stat, the batch file run the way cron starts it and its CSV read back), "Save &&
Make Batch File", and the task list and task wizard over a stand-in `crontab` that keeps the
table in a file; the table the windows wrote is then installed with Debian's crontab."""
import configparser
import csv
import os
import pwd
import stat
import subprocess
import unittest

from uitool_support import BRANNOCH
from test_db_windows import DatabaseWindowCase, DSN
from test_db_wizard_runs import MAIN, open_wizard, run_and_close, start, table_to_target

FAKE_CRONTAB = """#!/bin/sh
# Keeps the table in $CRONTAB_FILE and answers like Debian's crontab.
if [ "$1" = "-l" ]; then
  if [ ! -f "$CRONTAB_FILE" ]; then echo "no crontab for $(id -un)" >&2; exit 1; fi
  exec cat "$CRONTAB_FILE"
fi
[ "$1" = "-" ] && exec cat > "$CRONTAB_FILE"
exit 9
"""

BEGIN = "# BEGIN brannoch schedules\n"
END = "# END brannoch schedules\n"
DLG = "Create Batch File"
WIZARD = "Scheduled task wizard"
TASKS = "Task Scheduler"


class BatchWindows(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        self.write("bin/crontab", FAKE_CRONTAB, 0o755)
        self.table = self.path("table")
        self.env = dict(self.env, PATH=bin_dir + ":" + os.environ["PATH"],
                        CRONTAB_FILE=self.table)

    def write(self, name, text, mode=0o644):
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        os.chmod(path, mode)
        return path

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8") as handle:
            return handle.read()

    def query_session(self, name):
        self.dest = self.path("out/orders.csv")
        return self.write(name, "\n".join([
            "[Unload]", "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv",
            "FileType=Csv", 'Sql=select "ID", "CUSTOMER" from "SALES"."ORDERS" order by "ID";',
            "DestFile=" + self.dest, "Encoding=UTF-8", "DestDelimiter=,", 'DestQuotedBy="',
            "DestHeader=1", "ErrorsToAllow=0"]) + "\n")

    def run_like_cron(self, batch):
        return subprocess.run(["env", "-i", "HOME=" + self.home, "PATH=/usr/bin:/bin",
                               "ODBCINI=" + os.environ["ODBCINI"],
                               "ODBCSYSINI=" + os.environ["ODBCSYSINI"], "sh", batch],
                              capture_output=True, cwd="/", timeout=120)

    def set_names(self, session, log, batch):
        return ('set "{d}" edtSessionFile {s}\n'
                'set "{d}" edtLogFile {l}\n'
                'set "{d}" edtBatchFile {b}\n').format(d=DLG, s=session, l=log, b=batch)

    def test_dialog_checks_cancels_then_writes_a_batch_file_cron_can_run(self):
        session = self.query_session("orders run.ulq")
        log = self.path("orders run.log")
        batch = self.path("orders run.sh")
        original = self.read(session)
        # Return presses OK; each missing name is said in turn; Escape writes nothing.
        result = self.uitool(
            start() +
            'menu "{m}" Tools/Create Batch File\n'
            'wait "{d}"\n'
            'dump "{d}" {empty}\n'
            'shot "{d}" {shot}\n'
            'key "{d}" Return\n'
            'set "{d}" edtSessionFile {s}\n'
            'click "{d}" btnOK\n'
            'set "{d}" edtLogFile {l}\n'
            'key "{d}" Return\n'
            'set "{d}" edtBatchFile {b}\n'
            'key "{d}" Escape\n'
            'gone "{d}"\n'
            'quit\n'.format(m=MAIN, d=DLG, s=session, l=log, b=batch,
                            empty=self.path("empty.json"),
                            shot=self.shot("batch_file_dialog_connected")), "run")
        messages = [e[1] for e in self.events(result) if e[0] == "MSG"]
        self.assertEqual(messages, ["Please enter sessoin file name.", "Please enter log file name.",
                                    "Please enter batch file name."])
        self.assertFalse(os.path.exists(batch))
        self.assertEqual(self.read(session), original)

        empty = self.dump("empty.json")
        self.assertEqual(empty["title"], DLG)
        for name in ("edtSessionFile", "edtLogFile", "edtBatchFile", "lblDestDBType",
                     "lblDestDBOptionString"):
            self.assertEqual(self.widget(empty, name)["text"], "", name)
        self.assertEqual(self.widget(empty, "lblSourceDBType")["text"], "DB2 (Source DB)")
        params = self.widget(empty, "lblSourceDBOptionString")["text"]
        self.assertIn('db2_username="db2inst1" db2_password="******" db2_server="%s"' % DSN, params)
        self.assertNotIn("secret", params)
        self.assertEqual(self.widget(empty, "btnScheduleTask")["text"], "Create & Schedule Task")
        self.assertTrue(self.widget(empty, "btnOK")["default"])
        self.assert_no_overlap(empty, ["edtSessionFile", "edtLogFile", "edtBatchFile",
                                       "pnlSourceDB", "pnlDestDB", "btnOK", "btnScheduleTask",
                                       "btnCancel"])

        result = self.uitool(
            start() +
            'menu "{m}" Tools/Create Batch File\n'
            'wait "{d}"\n'.format(m=MAIN, d=DLG) + self.set_names(session, log, batch) +
            'shot "{d}" {shot}\n'
            'click "{d}" btnOK\n'
            'wait "{b}"\n'
            'dump "{b}" {viewer}\n'
            'key "{b}" Escape\n'
            'gone "{b}"\n'
            'gone "{d}"\n'
            'quit\n'.format(d=DLG, b=batch, viewer=self.path("viewer.json"),
                            shot=self.shot("batch_file_dialog_connected_filled")), "run")
        events = self.events(result)
        self.assertIn(["MSG", "File %s Created." % batch], events)
        self.assertNotIn("OPEN", [e[0] for e in events])
        viewer = self.dump("viewer.json")
        self.assertTrue(self.widget(viewer, "edtFileContent")["readOnly"])
        self.assertEqual(self.widget(viewer, "edtFileContent")["text"], self.read(batch))
        # The batch file is a shell script, coloured as one.
        self.assertEqual(self.widget(viewer, "edtFileContent")["lexer"], "Bash")

        exe = os.path.realpath(BRANNOCH)
        self.assertEqual(self.read(batch), '#!/bin/sh\n"%s"  session="%s" logfile="%s"\n'
                         % (exe, session, log))
        self.assertEqual(stat.S_IMODE(os.stat(batch).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(session).st_mode), 0o600)
        parser = configparser.RawConfigParser(delimiters=("=",))
        parser.optionxform = str
        parser.read(session, encoding="utf-8")
        self.assertEqual(parser.sections(), ["Unload", "SourceDB"])
        self.assertEqual(dict(parser["Unload"]), dict(
            line.split("=", 1) for line in original.splitlines()[1:]))
        logon = parser["SourceDB"]
        self.assertEqual((logon["Username"], logon["Database"], logon["DBType"],
                          logon["PasswordEncrypted"]), ("db2inst1", DSN, "DB2", "1"))
        self.assertNotIn(logon["Password"], ("", "secret"))

        run = self.run_like_cron(batch)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))
        with open(self.dest, encoding="utf-8", newline="") as handle:
            self.assertEqual(list(csv.reader(handle)),
                             [["ID", "CUSTOMER"], ["1", "Alpha"], ["2", "Müller & Söhne"],
                              ["3", "Nulls"]])
        self.assertIn("End Convert", self.read(log))

    def assert_unique_alt_letters(self, name):
        """Each Alt letter of the dumped window, as shown, leads to one control only."""
        letters = {}
        for letter, caption in self.dump(name)["altLetters"]:
            letters.setdefault(letter, []).append(caption)
        self.assertEqual({letter: captions for letter, captions in letters.items()
                          if len(captions) > 1}, {}, name)
        return letters

    def test_alt_letters_are_unique_per_page_and_never_typed(self):
        formats = ("SQL", "TXT", "CSV", "Excel", "XML", "JSON", "Html")
        pages = "".join(
            open_wizard("Export Table To File", fmt) +
            'dump "Source" {source}\n'
            'pick "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable ORDERS\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'.format(source=self.path("source_%s.json" % fmt),
                                      target=self.path("target_%s.json" % fmt))
            for fmt in formats)
        self.uitool(
            start() +
            'dump "{m}" {main}\n'
            # An Alt letter no control takes types nothing into the field with the focus; one
            # a label takes moves to its field.
            'menu "{m}" Tools/Create Batch File\n'
            'wait "{d}"\n'
            'set "{d}" edtSessionFile abc\n'
            'key "{d}" Alt+X\n'
            'key "{d}" Alt+Q\n'
            'dump "{d}" {typed}\n'
            'key "{d}" Alt+L\n'
            'dump "{d}" {moved}\n'
            'key "{d}" Escape\n'
            'gone "{d}"\n'
            'menu "{m}" Tools/Scheduled Tasks\n'
            'wait "{t}"\n'
            'dump "{t}" {tasks}\n'
            'click "{t}" btnNewTask\n'
            'wait "{w}"\n'
            'pick "{w}" rgSchedule Monthly\n'
            'set "{w}" edtProgram /bin/true\n'
            'key "{w}" Alt+Q\n'
            'key "{w}" Alt+Y\n'
            'dump "{w}" {first}\n'
            'key "{w}" Alt+Y\n'
            'dump "{w}" {second}\n'
            'key "{w}" Escape\n'
            'gone "{w}"\n'
            'key "{t}" Escape\n'
            'gone "{t}"\n'.format(m=MAIN, d=DLG, t=TASKS, w=WIZARD,
                                   **{name: self.path(name + ".json") for name in
                                      ("main", "typed", "moved", "tasks", "first", "second")}) +
            pages + 'quit\n', "run", timeout=60)
        typed = self.dump("typed.json")
        self.assertEqual(self.widget(typed, "edtSessionFile")["text"], "abc")
        self.assertEqual(typed["focus"], "edtSessionFile")
        self.assertEqual(self.dump("moved.json")["focus"], "edtLogFile")
        self.assertEqual(self.assert_unique_alt_letters("moved.json")["l"], ["Log File"])
        # The task wizard's Alt+Y reaches one field, again and again.
        for name in ("first", "second"):
            wizard = self.dump(name + ".json")
            self.assertEqual(wizard["focus"], "edtMonthDay", name)
            self.assertEqual(self.widget(wizard, "edtProgram")["text"], "/bin/true")
            self.assertEqual(self.assert_unique_alt_letters(name + ".json")["y"],
                             ["Day of the month"])
        for name in ["main", "tasks"] + ["%s_%s" % (page, fmt) for fmt in formats
                                         for page in ("source", "target")]:
            self.assert_unique_alt_letters(name + ".json")

    def test_save_and_make_batch_file_fills_the_derived_names(self):
        out = self.path("orders.sql")
        session = self.path("orders.uld")
        result = self.uitool((
            start() + table_to_target("SQL") +
            'pick "Target" cbbDBType PostgreSQL\n'
            'set "Target" edtDataFile {out}\n' + run_and_close(
                'click "Convert" btnSaveSession\n'
                'wait "Save Session"\n'
                'set "Save Session" edtSessionFile {session}\n'
                'click "Save Session" btnBatch\n'
                'wait "{d}"\n'
                'dump "{d}" {dump}\n'
                'click "{d}" btnCancel\n'
                'gone "{d}"\n') +
            'quit\n').format(out=out, session=session, d=DLG, dump=self.path("dlg.json")), "run")
        self.assertIn(["SHOW", DLG], self.events(result))
        dialog = self.dump("dlg.json")
        self.assertEqual([self.widget(dialog, name)["text"] for name in
                          ("edtSessionFile", "edtLogFile", "edtBatchFile")],
                         [session, self.path("orders.log"), self.path("orders.sh")])
        # The session was saved first; Cancel wrote neither a batch file nor a logon section.
        parser = configparser.RawConfigParser(delimiters=("=",), strict=False)
        parser.read(session, encoding="utf-8")
        self.assertEqual(parser["Unload"]["SourceTable"], "ORDERS")
        self.assertNotIn("SourceDB", parser.sections())
        self.assertFalse(os.path.exists(self.path("orders.sh")))

    def test_schedule_edit_and_delete_keep_every_foreign_line(self):
        session = self.query_session("nightly.ulq")
        older = self.write("older.sh", "#!/bin/sh\n", 0o700)
        head = ('MAILTO=""\n# nightly  backup %  keep\n0 3 * * * /usr/bin/true \'x%y\'\n')
        tail = "*/15 * * * * /usr/bin/true\n"
        self.write("table", head + BEGIN + "@weekly /bin/sh '%s'\n" % older + END + tail)
        batch = self.path("nightly.sh")
        kinds = "".join(
            'pick "{w}" rgSchedule {kind}\n{extra}shot "{w}" {shot}\n'.format(
                w=WIZARD, kind=kind, extra=extra, shot=self.shot("task_wizard_" + kind.lower()))
            for kind, extra in (("Weekly", 'pick "%s" cbbWeekDay Sunday\n' % WIZARD),
                                ("Monthly", 'set "%s" edtMonthDay 15\n' % WIZARD),
                                ("Custom", 'set "%s" edtCronTime */10 2 * * 1-5\n' % WIZARD),
                                ("Daily", "")))
        result = self.uitool(
            start() +
            'menu "{m}" Tools/Create Batch File\n'
            'wait "{d}"\n'.format(m=MAIN, d=DLG) +
            self.set_names(session, self.path("nightly.log"), batch) +
            'click "{d}" btnScheduleTask\n'
            'wait "{t}"\n'
            'wait "{w}"\n'
            'dump "{w}" {preset}\n'.format(d=DLG, t=TASKS, w=WIZARD,
                                           preset=self.path("preset.json")) + kinds +
            'set "{w}" edtTime 24:00\n'
            'click "{w}" btnOK\n'
            'set "{w}" edtTime 02:30\n'
            'key "{w}" Return\n'
            'gone "{w}"\n'
            'dump "{t}" {added}\n'
            'click "{t}" btnClose\n'
            'gone "{t}"\n'
            'gone "{d}"\n'
            # The list from the menu opens with its first task selected; the edited entry
            # opens as Daily.
            'menu "{m}" Tools/Scheduled Tasks\n'
            'wait "{t}"\n'
            'dump "{t}" {opened}\n'
            'gridclick "{t}" grdTasks row 1\n'
            'click "{t}" btnEditTask\n'
            'wait "{w}"\n'
            'dump "{w}" {edit}\n'
            'pick "{w}" rgSchedule Weekly\n'
            'pick "{w}" cbbWeekDay Sunday\n'
            'click "{w}" btnOK\n'
            'gone "{w}"\n'
            'click "{t}" btnNewTask\n'
            'wait "{w}"\n'
            'key "{w}" Escape\n'
            'gone "{w}"\n'
            'gridclick "{t}" grdTasks cell 0 1\n'
            'answer OK\n'
            'click "{t}" btnDeleteTask\n'
            'sleep 300\n'
            'dump "{t}" {after}\n'
            'shot "{t}" {shot}\n'
            'key "{t}" Escape\n'
            'gone "{t}"\n'
            'quit\n'.format(m=MAIN, d=DLG, t=TASKS, w=WIZARD, added=self.path("added.json"),
                            edit=self.path("edit.json"), after=self.path("after.json"),
                            opened=self.path("opened.json"),
                            shot=self.shot("task_list_entries")), "run")
        events = self.events(result)
        messages = [e[1] for e in events if e[0] == "MSG"]
        self.assertEqual(messages, ["Please enter a time as hh:mm."])
        self.assertEqual(self.widget(self.dump("opened.json"), "grdTasks")["currentCell"][0], 0)
        self.assertIn(["ASK", "Delete the scheduled task of %s?" % older, "OK"], events)

        preset = self.dump("preset.json")
        self.assertEqual(self.widget(preset, "edtProgram")["text"], batch)
        self.assertEqual(self.widget(preset, "rgSchedule")["items"],
                         ["Daily", "Weekly", "Monthly", "Custom"])
        self.assertEqual(self.widget(preset, "cbbWeekDay")["items"],
                         ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                          "Sunday"])
        added = self.widget(self.dump("added.json"), "grdTasks")
        self.assertEqual(added["columns"], [["Schedule", False], ["Program", False]])
        # The schedules in words; the task the wizard just added is the one selected.
        self.assertEqual(added["cells"], [["Custom: @weekly", older], ["Daily at 02:30", batch]])
        self.assertEqual(added["currentCell"][0], 1)
        edit = self.dump("edit.json")
        self.assertEqual(self.widget(edit, "rgSchedule")["current"], 0)
        self.assertEqual(self.widget(edit, "edtTime")["text"], "02:30")
        self.assertFalse(self.widget(edit, "edtCronTime")["enabled"])
        self.assertEqual(self.widget(self.dump("after.json"), "grdTasks")["cells"],
                         [["Weekly on Sunday at 02:30", batch]])

        table = self.read(self.table)
        self.assertEqual(table.splitlines(keepends=True),
                         (head + BEGIN + "30 2 * * 0 /bin/sh '%s'\n" % batch + END + tail)
                         .splitlines(keepends=True))
        # The scheduled batch file runs its session the way cron starts it.
        run = self.run_like_cron(batch)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        self.assertTrue(os.path.exists(self.dest))
        self.install_with_debians_crontab(table)

    def test_cancel_in_the_wizard_keeps_the_batch_file_and_adds_no_entry(self):
        session = self.query_session("weekly.ulq")
        table = "MAILTO=me@example.org\n@reboot /usr/bin/true\n"
        self.write("table", table)
        batch = self.path("weekly.sh")
        result = self.uitool(
            start() +
            'menu "{m}" Tools/Create Batch File\n'
            'wait "{d}"\n'.format(m=MAIN, d=DLG) +
            self.set_names(session, self.path("weekly.log"), batch) +
            'click "{d}" btnScheduleTask\n'
            'wait "{w}"\n'
            'click "{w}" btnCancel\n'
            'gone "{w}"\n'
            'click "{t}" btnEditTask\n'
            'dump "{t}" {list}\n'
            'click "{t}" btnClose\n'
            'gone "{t}"\n'
            'gone "{d}"\n'
            'quit\n'.format(d=DLG, w=WIZARD, t=TASKS, list=self.path("list.json")), "run")
        # An empty list has no task to edit.
        self.assertEqual([e[1] for e in self.events(result) if e[0] == "MSG"],
                         ["Please select a task."])
        listed = self.dump("list.json")
        self.assertTrue(listed["visible"])
        self.assertEqual(self.widget(listed, "grdTasks")["cells"], [])
        self.assertEqual(self.read(self.table), table)
        self.assertTrue(os.path.exists(batch))

    def test_task_list_needs_no_logon(self):
        listed = self.write("listed.sh", "#!/bin/sh\n", 0o700)
        table = "MAILTO=x\n" + BEGIN + "0 6 1 * * /bin/sh '%s'\n" % listed + END
        self.write("table", table)
        result = self.uitool(
            'wait "Logon - Brannoch"\n'
            'key "Logon - Brannoch" Escape\n'
            'gone "Logon - Brannoch"\n'
            'dump "Brannoch*" {main}\n'
            'menu "Brannoch*" Tools/Scheduled Tasks\n'
            'wait "{t}"\n'
            'click "{t}" btnEditTask\n'
            'wait "{w}"\n'
            'dump "{w}" {edit}\n'
            'key "{w}" Escape\n'
            'gone "{w}"\n'
            'dump "{t}" {list}\n'
            'key "{t}" Return\n'
            'gone "{t}"\n'
            'quit\n'.format(t=TASKS, w=WIZARD, main=self.path("main.json"),
                            edit=self.path("edit.json"), list=self.path("list.json")), "run")
        self.assertNotIn("MSG", [e[0] for e in self.events(result)])
        main = self.dump("main.json")
        self.assertTrue(self.action(main, "Tools/Scheduled Tasks")["enabled"])
        self.assertFalse(self.action(main, "Tools/Create Batch File")["enabled"])
        self.assertEqual(self.widget(self.dump("list.json"), "grdTasks")["cells"],
                         [["Monthly on day 1 at 06:00", listed]])
        edit = self.dump("edit.json")
        self.assertEqual(self.widget(edit, "rgSchedule")["current"], 2)
        self.assertEqual(self.widget(edit, "edtTime")["text"], "06:00")
        self.assertTrue(self.widget(edit, "edtMonthDay")["enabled"])
        self.assertFalse(self.widget(edit, "cbbWeekDay")["enabled"])
        self.assertEqual(self.read(self.table), table)

    def install_with_debians_crontab(self, table):
        """cron itself takes the table the windows wrote."""
        if os.geteuid() != 0:
            if os.environ.get("CI") == "true":
                self.fail("needs root (CI=true)")
            return
        self.assertTrue(os.path.exists("/usr/bin/crontab"), "missing: crontab (Debian package cron)")
        user = "brwt%d" % os.getpid()
        subprocess.run(["useradd", "-M", "-s", "/usr/sbin/nologin", user], check=True)
        self.addCleanup(subprocess.run, ["userdel", user])
        pwd.getpwnam(user)
        installed = subprocess.run(["crontab", "-u", user, "-"], input=table, text=True,
                                   capture_output=True)
        self.addCleanup(subprocess.run, ["crontab", "-u", user, "-r"],
                        capture_output=True)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        listed = subprocess.run(["crontab", "-u", user, "-l"], capture_output=True,
                                text=True, check=True).stdout
        self.assertEqual(listed, table)


if __name__ == "__main__":
    unittest.main()
