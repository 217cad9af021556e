"""Contract of `dbtool batch`, `dbtool session checkname` and `dbtool schedule`: parameter texts
and batch lines read back by /bin/sh (dash), session files by Python's own ini reader, modes by
stat, and crontab tables through a fake `crontab` first on PATH (and once Debian's real one)."""
import configparser
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

DBTOOL = sys.argv.pop(1)

# Values that break a naive quoting; the canary file must never appear.
HOSTILE = [
    'pa"ss',
    "it's",
    "$HOME",
    "back\\slash\\",
    "tick`id`",
    "two words",
    "Grüße €",
    "$(touch {canary})",
    '\\"$`',
]


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.canary = os.path.join(self.dir, "canary")
        self.env = dict(os.environ, HOME=self.dir)

    def tearDown(self):
        self.folder.cleanup()

    def run_tool(self, *args, env=None):
        return subprocess.run([DBTOOL, *args], capture_output=True, text=True,
                              env=env or self.env)

    def sh_words(self, text):
        """The words dash makes of the text with eval, byte for byte."""
        script = 'eval "set -- $1"; for a; do printf "%s\\0" "$a"; done'
        result = subprocess.run(["/bin/sh", "-c", script, "sh", text], capture_output=True,
                                cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8").split("\0")[:-1]

    def write(self, name, text, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    @staticmethod
    def mode(path):
        return stat.S_IMODE(os.stat(path).st_mode)


class ParamsText(Folder):
    def test_every_value_arrives_byte_for_byte_under_sh(self):
        for raw in HOSTILE:
            value = raw.format(canary=self.canary)
            with self.subTest(value=value):
                result = self.run_tool("batch", "params", "db2_server=S" + value,
                                       "db2_username=" + value, "db2_password=" + value)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.sh_words(result.stdout.rstrip("\n")), [
                    "db2_username=" + value, "db2_password=" + value, "db2_server=S" + value,
                    "db2_protocol=Standard", "db2_hostname=", "db2_port=",
                    "db2_unicode=False"])
                self.assertFalse(os.path.exists(self.canary))

    def test_masked_text_hides_the_password_entry_only(self):
        cases = [
            # (username, password): a username that looks like the password entry, and
            # passwords that hold the quote and the escape character.
            ('password="x', "secret"),
            ("db2_password=", 'se"cret'),
            ("u", 'se\\"cret'),
            ("u", "secret\\"),
        ]
        for username, password in cases:
            with self.subTest(username=username, password=password):
                result = self.run_tool("batch", "params", "--masked", "db2_server=S",
                                       "db2_username=" + username, "db2_password=" + password)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("secret", result.stdout.replace(username, ""))
                words = self.sh_words(result.stdout.rstrip("\n"))
                self.assertEqual(words[:3], ["db2_username=" + username,
                                             "db2_password=******", "db2_server=S"])


class Names(Folder):
    def test_only_the_final_extension_is_replaced(self):
        cases = [
            ("/s/a.uld", "/s/a.log", "/s/a.sh"),
            ("/x.uld/a.uld", "/x.uld/a.log", "/x.uld/a.sh"),
            ("/s/a.b.ulq", "/s/a.b.log", "/s/a.b.sh"),
            ("/s.d/noext", "/s.d/noext.log", "/s.d/noext.sh"),
        ]
        for session, log, batch in cases:
            with self.subTest(session=session):
                result = self.run_tool("batch", "names", session)
                self.assertEqual(result.stdout, log + "\n" + batch + "\n")


class Make(Folder):
    LOGON = ["db2_server=SAMPLE", "db2_username=db2inst1"]

    def fake_program(self):
        """Stands for brannoch: records its arguments and exits with status 3."""
        record = os.path.join(self.dir, "args")
        path = self.write("fake $prog\"", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '"
                          + record + "'\nexit 3\n", 0o755)
        return path, record

    def session(self, name):
        return self.write(name, "[Unload]\nConvertType=QueryToSelectFile\nSql=select 1\n"
                          "[Extra]\nKey=kept\n")

    def test_sections_batch_file_and_its_run(self):
        exe, record = self.fake_program()
        session = self.session('my "$sess`ion.ulq')
        password = 'pa"ss $(touch {canary}) `x` \\'.format(canary=self.canary)
        batch = self.write("old.sh", "echo an older and much longer batch file\r\n" * 4)
        log = os.path.join(self.dir, "run $1 \\ log.log")
        result = self.run_tool("batch", "make", "--exe", exe, "--log", log, "--batch", batch,
                               session, *self.LOGON, "db2_password=" + password)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "File " + batch + " Created.\n")

        lines = self.read(batch).decode("utf-8").split("\n")
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[0], "#!/bin/sh")
        self.assertEqual(lines[2], "")
        self.assertTrue(lines[1].startswith('"' + exe.replace('"', '\\"').replace("$", "\\$")
                                            + '"  session="'), lines[1])
        self.assertEqual(self.mode(batch), 0o700)
        self.assertEqual(self.mode(session), 0o600)

        run = subprocess.run(["sh", batch], capture_output=True)
        self.assertEqual(run.returncode, 3)
        self.assertEqual(self.read(record).decode("utf-8").split("\0")[:-1],
                         ["session=" + session, "logfile=" + log])
        self.assertFalse(os.path.exists(self.canary))

        ini = configparser.RawConfigParser(strict=False)
        ini.optionxform = str
        ini.read(session, encoding="utf-8")
        self.assertEqual(ini["Extra"]["Key"], "kept")
        self.assertEqual(ini["Unload"]["Sql"], "select 1")
        source = ini["SourceDB"]
        self.assertEqual(source["SavePassword"], "0")
        self.assertEqual(source["PasswordEncrypted"], "1")
        self.assertEqual(source["DBType"], "DB2")
        self.assertEqual(source["Database"], "SAMPLE")
        self.assertEqual(source["Username"], "db2inst1")
        self.assertEqual(source["Protocol"], "Standard")
        self.assertNotIn("TargetDB", ini)
        decrypted = self.run_tool("crypt", "dec", source["Password"])
        self.assertEqual(decrypted.stdout.rstrip("\n"), password)

    def test_derived_and_empty_names(self):
        exe, _ = self.fake_program()
        session = self.session("s.uld")
        result = self.run_tool("batch", "make", "--exe", exe, session, *self.LOGON,
                               "db2_password=pw")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "File " + self.dir + "/s.sh Created.\n")
        self.assertIn('logfile="' + self.dir + '/s.log"', self.read(self.dir + "/s.sh").decode())

    def test_refusals_write_nothing(self):
        exe, _ = self.fake_program()
        session = self.session("s.ulq")
        before = self.read(session)
        batch = os.path.join(self.dir, "b.sh")
        full = [*self.LOGON, "db2_password=pw"]
        cases = [
            ([session, "db2_server=S", "db2_password=pw"], "Please enter Username."),
            ([session, *self.LOGON], "Please enter Password."),
            ([session, "db2_username=u", "db2_password=pw"], "Please choose/enter Server."),
            (["", *full], "Please enter sessoin file name."),
            (["--log", "", session, *full], "Please enter log file name."),
            (["--batch", "", session, *full], "Please enter batch file name."),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                if "--batch" not in args:
                    args = ["--batch", batch, *args]
                result = self.run_tool("batch", "make", "--exe", exe, *args)
                self.assertEqual((result.returncode, result.stderr), (1, message + "\n"))
                self.assertEqual(self.read(session), before)
                self.assertEqual(self.mode(session), 0o644)
                self.assertFalse(os.path.exists(batch))


QUERY_SESSION = ("[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Tsv\n"
                 "Sql=select 1\nDestFile=/tmp/out/q.tsv\n")


class SessionFiles(Folder):
    def test_checkname(self):
        docs = os.path.join(self.dir, "Documents", "Brannoch")
        existing = self.write("kept.uld", "[Unload]\nA=1\n")
        cases = [
            ("  my export  ", os.path.join(docs, "my_export.ulq")),
            (self.dir + "/sub dir ok", self.dir + "/sub dir ok.ulq"),
            (existing, existing),
            (self.dir + "/a.b/c", self.dir + "/a.b/c.ulq"),
        ]
        os.mkdir(self.dir + "/a.b")
        for text, expected in cases:
            with self.subTest(text=text):
                result = self.run_tool("session", "checkname", text, "ulq")
                self.assertEqual((result.returncode, result.stdout), (0, expected + "\n"))
                # The check leaves no empty file behind that a save would keep as a backup.
                self.assertEqual(os.path.isfile(expected), expected == existing)
        self.assertEqual(self.read(existing), b"[Unload]\nA=1\n")

        result = self.run_tool("session", "checkname", "  ", "ulq")
        self.assertEqual((result.returncode, result.stderr),
                         (1, "Please choose/enter Sessoin file.\n"))
        missing = self.dir + "/no/such/s.ulq"
        result = self.run_tool("session", "checkname", missing, "ulq")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith('Can not create Session file "' + missing
                                                 + '": '), result.stderr)
        self.assertTrue(result.stderr.endswith(", please select another file.\n"))

    def test_resave_makes_a_session_with_a_logon_and_its_copy_private(self):
        text = QUERY_SESSION + "[SourceDB]\nPassword=0011\n"
        session = self.write("s.ulq", text, 0o644)
        backup = self.write("s.ulq.bak", "older\n", 0o666)
        result = self.run_tool("session", "resave", session)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.mode(session), self.mode(backup)), (0o600, 0o600))
        self.assertEqual(self.read(backup).decode(), text)

        plain = self.write("p.ulq", QUERY_SESSION, 0o644)
        self.assertEqual(self.run_tool("session", "resave", plain).returncode, 0)
        self.assertEqual(self.mode(plain), 0o644)


FAKE_CRONTAB = """#!/bin/sh
# Keeps the table in $CRONTAB_FILE and answers like Debian's crontab.
echo "$@" >> "$CRONTAB_FILE.calls"
if [ "$1" = "-l" ]; then
  if [ -n "$CRONTAB_BROKEN" ]; then echo "crontab: cannot read the spool" >&2; exit 2; fi
  if [ ! -f "$CRONTAB_FILE" ]; then echo "no crontab for $(id -un)" >&2; exit 1; fi
  exec cat "$CRONTAB_FILE"
fi
[ "$1" = "-" ] && exec cat > "$CRONTAB_FILE"
exit 9
"""

BEGIN = "# BEGIN brannoch schedules\n"
END = "# END brannoch schedules\n"


class Schedules(Folder):
    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        self.write("bin/crontab", FAKE_CRONTAB, 0o755)
        self.table = os.path.join(self.dir, "table")
        self.env = dict(self.env, PATH=bin_dir + ":" + os.environ["PATH"],
                        CRONTAB_FILE=self.table)

    def batch(self, name):
        """A batch file that records how sh named it."""
        record = os.path.join(self.dir, "started")
        return self.write(name, "#!/bin/sh\nprintf '%s' \"$0\" > '" + record + "'\n", 0o700)

    def table_text(self):
        return self.read(self.table).decode("utf-8")

    def schedule(self, *args):
        result = self.run_tool("schedule", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_block_lifecycle_keeps_other_lines(self):
        others = "MAILTO=me@example.org\n# keep  this  %  line\n*/5 * * * * echo 'x%y'\n"
        self.write("table", others)
        first = self.batch("first.sh")
        second = self.batch("second.sh")
        self.schedule("add", first, "0  2 * * 1-5")
        self.schedule("add", second, "@daily")
        self.schedule("add", first, "30 3 * * *")
        self.assertEqual(self.table_text(), others + BEGIN + "@daily /bin/sh '" + second + "'\n"
                         "30 3 * * * /bin/sh '" + first + "'\n" + END)
        self.assertEqual(self.schedule("list"),
                         "@daily\t" + second + "\n30 3 * * *\t" + first + "\n")
        self.schedule("delete", second)
        self.assertEqual(self.table_text(), others + BEGIN + "30 3 * * * /bin/sh '" + first
                         + "'\n" + END)
        self.schedule("delete", first)
        self.assertEqual(self.table_text(), others)
        self.assertEqual(self.schedule("list"), "")

    def test_first_schedule_of_a_user_without_table_and_without_final_line_break(self):
        batch = self.batch("b.sh")
        self.schedule("add", batch, "@hourly")
        self.assertEqual(self.table_text(), BEGIN + "@hourly /bin/sh '" + batch + "'\n" + END)
        self.write("table", "MAILTO=x")
        self.schedule("add", batch, "@hourly")
        self.assertEqual(self.table_text(), "MAILTO=x\n" + BEGIN + "@hourly /bin/sh '" + batch
                         + "'\n" + END)

    def test_the_command_cron_runs_starts_the_batch_file(self):
        batch = self.batch("it's 100% a \\%b $x.sh")
        relative = os.path.relpath(batch, self.dir)
        result = subprocess.run([DBTOOL, "schedule", "add", relative, "@daily"],
                                capture_output=True, text=True, env=self.env, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        line = [l for l in self.table_text().split("\n") if l.startswith("@daily")][0]
        self.assertIn("\\%", line)
        # cron turns "\%" into "%" and a bare "%" into the end of the command.
        command, escaped = "", False
        for c in line[len("@daily "):]:
            if escaped:
                command = command[:-1] + c if c == "%" else command + c
                escaped = False
                continue
            if c == "%":
                break
            command += c
            escaped = c == "\\"
        run = subprocess.run(["/bin/sh", "-c", command], capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.read(os.path.join(self.dir, "started")).decode(), batch)
        self.assertEqual(self.schedule("list"), "@daily\t" + batch + "\n")

    def test_refusals_leave_the_crontab_untouched(self):
        batch = self.batch("b.sh")
        self.write("table", "MAILTO=x\n")
        cases = [
            (batch, "1 2 3 4", 'Schedule time "1 2 3 4" is neither five cron fields nor one '
             "of @reboot, @yearly, @annually, @monthly, @weekly, @daily, @midnight, @hourly."),
            (batch, "* * * * * *", None),
            (batch, "@sometimes", None),
            (batch, "0 1 * * % ", None),
            (self.dir + "/line\nbreak.sh", "@daily", None),
            (self.dir + "/missing.sh", "@daily",
             'Batch file "' + self.dir + '/missing.sh" does not exist.'),
        ]
        for path, time, message in cases:
            with self.subTest(time=time, path=path):
                result = self.run_tool("schedule", "add", path, time)
                self.assertEqual(result.returncode, 1)
                if message:
                    self.assertEqual(result.stderr, message + "\n")
                self.assertNotEqual(result.stderr, "")
        self.assertEqual(self.table_text(), "MAILTO=x\n")
        calls = self.table + ".calls"
        self.assertFalse(os.path.exists(calls) and "-\n" in open(calls).read())

        result = self.run_tool("schedule", "delete", batch)
        self.assertEqual((result.returncode, result.stderr),
                         (1, 'No schedule for batch file "' + batch + '".\n'))

    def test_a_crontab_that_cannot_be_read_is_an_error(self):
        self.write("table", "MAILTO=x\n")
        env = dict(self.env, CRONTAB_BROKEN="1")
        result = self.run_tool("schedule", "add", self.batch("b.sh"), "@daily", env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read the spool", result.stderr)
        self.assertEqual(self.table_text(), "MAILTO=x\n")


class RealCrontab(Folder):
    """The table we write, installed by Debian's crontab for a throwaway user."""

    def setUp(self):
        super().setUp()
        if not os.path.exists("/usr/bin/crontab"):
            self.fail("missing: crontab (Debian package cron)")
        if os.geteuid() != 0:
            if os.environ.get("CI") == "true":
                self.fail("needs root (CI=true)")
            self.skipTest("needs root")
        self.user = "brct%d" % os.getpid()
        subprocess.run(["useradd", "-M", "-s", "/usr/sbin/nologin", self.user], check=True)
        self.addCleanup(subprocess.run, ["userdel", self.user])
        self.addCleanup(subprocess.run, ["crontab", "-u", self.user, "-r"], capture_output=True)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        self.write("bin/crontab", '#!/bin/sh\nexec /usr/bin/crontab -u %s "$@"\n' % self.user,
                   0o755)
        self.env = dict(self.env, PATH=bin_dir + ":" + os.environ["PATH"])

    def test_cron_accepts_the_table(self):
        pwd.getpwnam(self.user)
        batch = self.write("it's 50% done.sh", "#!/bin/sh\n", 0o700)
        for args in (["add", batch, "15 4 * * sun"], ["add", batch, "@weekly"], ["list"]):
            result = self.run_tool("schedule", *args)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "@weekly\t" + batch + "\n")
        installed = subprocess.run(["crontab", "-u", self.user, "-l"], capture_output=True,
                                   text=True, check=True).stdout
        self.assertIn(BEGIN + "@weekly /bin/sh 'it'\\''s 50\\% done.sh'", installed.replace(
            self.dir + "/", ""))
        self.assertEqual(self.run_tool("schedule", "delete", batch).returncode, 0)
        self.assertEqual(self.run_tool("schedule", "list").stdout, "")


if __name__ == "__main__":
    unittest.main()
