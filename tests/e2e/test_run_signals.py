"""Runs that a signal ends, run as cron, systemd or a user would: `brannoch session=...` against
the test database, ended in the middle of an export to CSV, .xls and .xlsx by a crash of the
database driver, by SIGTERM, SIGINT or SIGHUP, or by kill -9 while a workbook is written. A run
that a signal ends says so in one line on stderr and in its log, leaves the destination as it
was (a fresh one is not made) and nothing of its own beside it: a crash ends it with status 1,
a stop by the same signal again. The next run removes what a run killed with -9 left, and
nothing of the user's.

A signal strikes at a point the test chooses, never at a time: the database driver of the tests
(tests/drivers/odbc_crash_driver.c, which forwards every call to the test database's driver)
crashes in SQLFetch once it has handed out CRASH_ROW rows; the view GATED waits at row GATE_ROW
until the test opens its gate; a workbook's write is seen as it starts (inotify)."""
import glob
import os
import re
import signal
import subprocess
import sys
import time
import unittest

import e2e_support
from e2e_support import BRANNOCH, DSN, LOGON, PGHOST, PGPORT, ProgramRunCase
from folder_events import IN_CREATE, IN_MODIFY, FolderEvents

CRASH_DRIVER = sys.argv.pop(1)
SCHEMA = f"SIGNALS_{os.getpid()}"
BIG_ROWS = 20000
CRASH_ROW = 5000  # the driver crashes in the first fetch after it handed out this many rows
WIDE_ROWS = 60000  # rows whose workbook takes a moment to write
GATED_ROWS = 3000
GATE_ROW = 2001  # past the first block of rows: the run has begun writing
GATE_KEY = 7_100_000 + os.getpid()
EARLIER = b"the earlier export\r\n"
SIGNAL_NAMES = {signal.SIGTERM: "Terminated", signal.SIGINT: "Interrupt",
                signal.SIGHUP: "Hangup", signal.SIGSEGV: "Segmentation fault",
                signal.SIGABRT: "Aborted"}
# The user's own hidden files beside a destination, which no run may touch.
USERS = {".report.xlsx.backup": b"my backup", ".report.xlsx.old001": b"old 1",
         ".report.xlsx.a1B2c3": b"six letters"}


def psql(sql):
    return e2e_support.psql(sql).strip()


def setUpModule():
    if DSN:
        psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."BIG" AS
              SELECT n AS "ID", md5(n::text) AS "HASH" FROM generate_series(1, {BIG_ROWS}) n;
            CREATE TABLE "{SCHEMA}"."WIDE" AS
              SELECT n AS "ID", md5(n::text) AS "A", md5((n + 1)::text) AS "B",
                     n * 0.5 AS "C" FROM generate_series(1, {WIDE_ROWS}) n;
            CREATE FUNCTION "{SCHEMA}"."GATE"(n integer) RETURNS integer LANGUAGE plpgsql
              VOLATILE AS $$
              BEGIN
                IF n = {GATE_ROW} THEN
                  PERFORM pg_advisory_lock_shared({GATE_KEY});
                  PERFORM pg_advisory_unlock_shared({GATE_KEY});
                END IF;
                RETURN n;
              END $$;
            CREATE VIEW "{SCHEMA}"."GATED" AS
              SELECT "{SCHEMA}"."GATE"(n) AS "ID", md5(n::text) AS "HASH"
              FROM generate_series(1, {GATED_ROWS}) n;""")


def tearDownModule():
    if DSN:
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


class Gate:
    """Holds GATE_KEY in a psql session of its own until opened: a run that reads GATED waits
    inside the driver's fetch at row GATE_ROW while the gate is shut."""

    def __enter__(self):
        self.process = subprocess.Popen(
            ["psql", "-X", "-q", "-A", "-t", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1", "-d",
             "sample", "-v", "ON_ERROR_STOP=1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True, env=dict(os.environ, PGPASSWORD="secret"))
        self.process.stdin.write(f"SELECT pg_advisory_lock({GATE_KEY}); SELECT 'shut';\n")
        self.process.stdin.flush()
        while self.process.stdout.readline().strip() != "shut":
            if self.process.poll() is not None:
                raise AssertionError("the gate's psql ended")
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=60)
            self.process.stdout.close()


def run_files(folder, name):
    """What a run of this program makes beside the destination NAME: its temporary file (and
    the copy of the earlier file it makes while it puts its own in place) and the lock."""
    pattern = re.compile(rf"\.{re.escape(name)}\.(brannoch-[A-Za-z0-9]{{6}}\.tmp(\.bak)?|lock)")
    return sorted(n for n in os.listdir(folder) if pattern.fullmatch(n))


class SignalCase(ProgramRunCase):
    def setUp(self):
        super().setUp()
        # The sanitizers of a test build catch a crash before the program does: the run ends as a
        # release build's would.
        options = [o for o in os.environ.get("ASAN_OPTIONS", "").split(":") if o]
        self.env["ASAN_OPTIONS"] = ":".join(
            options + ["handle_segv=0", "handle_sigbus=0", "handle_sigill=0", "handle_sigfpe=0",
                       "handle_abort=0"])
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)

    def session(self, table, dest, new_workbook=True):
        """A table into dest; a workbook made anew (the earlier file need be none), or the sheet
        Data of it replaced."""
        dest_type = "Csv" if dest.endswith(".csv") else "Excel"
        lines = ["ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
                 f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
                 "ErrorsToAllow=0"]
        lines += ["FileType=Csv", "Encoding=UTF-8", "DestDelimiter=,"] if dest_type == "Csv" \
            else ["SheetName=Data", "SaveType=Replace", "RecordLimit=0",
                  f"ReplaceExistFile={int(new_workbook)}"]
        return self.write_session(f"{table.lower()}.uld", lines)

    def destination(self, name, earlier):
        dest = os.path.join(self.out, name)
        if earlier:
            with open(dest, "wb") as f:
                f.write(EARLIER)
        return dest

    def assert_ended_cleanly(self, result, dest, earlier, expected_line, status):
        """The exit status, one line on stderr and the same as the log's last line, the
        destination as it was and nothing else in its folder."""
        self.assertEqual(result.returncode, status, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines, [expected_line])
        self.assertEqual(self.log_lines()[-1], "[error]\t" + expected_line[len("brannoch: "):])
        if earlier:
            self.assertEqual(self.read_bytes(dest), EARLIER)
        self.assertEqual(os.listdir(self.out), [os.path.basename(dest)] if earlier else [])

    @staticmethod
    def kept_or_not(dest, earlier):
        return f'"{dest}" was left as it was' if earlier else f'nothing was written to "{dest}"'


class DriverCrash(SignalCase):
    def setUp(self):
        super().setUp()
        real = [path for path in ["/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",
                                  *glob.glob("/usr/lib/*/odbc/psqlodbcw.so")]
                if os.path.exists(path)]
        if not real:
            self.fail("the test database's ODBC driver psqlodbcw.so is not there")
        odbc = os.path.join(self.dir, "odbc")
        os.mkdir(odbc)
        with open(os.path.join(odbc, "odbcinst.ini"), "w") as f:
            f.write(f"[Crashing Driver]\nDriver={CRASH_DRIVER}\n")
        with open(os.path.join(odbc, "odbc.ini"), "w") as f:
            f.write(f"[CRASHY]\nDriver=Crashing Driver\nServername={PGHOST}\nPort={PGPORT}\n"
                    "Database=sample\nUseDeclareFetch=1\nFetch=1000\n")
        self.env.update(ODBCSYSINI=odbc, ODBCINI=os.path.join(odbc, "odbc.ini"),
                        BRANNOCH_TEST_REAL_DRIVER=real[0], BRANNOCH_TEST_CRASH_MARK='"BIG"',
                        BRANNOCH_TEST_CRASH_AFTER_ROWS=str(CRASH_ROW))

    def test_a_crash_inside_the_driver_says_so_and_leaves_the_destination_as_it_was(self):
        """A crash of the driver in SQLFetch (the thread that fetches ahead) ended the run with
        nothing on stderr and a log that stopped in the middle; the temporary file and the lock
        stayed beside the user's file."""
        for name in ("big.csv", "big.xls", "big.xlsx"):
            for earlier in (True, False):
                with self.subTest(name=name, earlier=earlier):
                    dest = self.destination(name, earlier)
                    session = self.session("BIG", dest)
                    result = subprocess.run(
                        [BRANNOCH, f"session={session}", "db2_server=CRASHY",
                         "db2_username=db2inst1", "db2_password=secret", f"logfile={self.log}"],
                        capture_output=True, env=self.env, timeout=300)
                    self.assert_ended_cleanly(
                        result, dest, earlier,
                        f"brannoch: {session}: DB: db2inst1@CRASHY, Table: {SCHEMA}.BIG: the run "
                        "ended by signal 11 (Segmentation fault) inside the database driver; "
                        + self.kept_or_not(dest, earlier), 1)
                    os.remove(self.log)
                    if earlier:
                        os.remove(dest)


class StopSignals(SignalCase):
    def wait_at_gate(self, process):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and process.poll() is None:
            if psql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                    f"AND classid = 0 AND objid = {GATE_KEY} AND objsubid = 1") == "1":
                return
            time.sleep(0.05)
        self.fail("the export did not reach the gate")

    def test_a_signal_in_the_middle_of_an_export_leaves_the_destination_as_it_was(self):
        """SIGTERM (cron, systemd, a shutdown), SIGINT and SIGHUP ended a run as kill -9 does:
        the temporary file and the lock stayed, and nothing said the run was stopped. A stop ends
        the run by the same signal; a crash signal sent from outside (not the driver's fault)
        with status 1."""
        cases = [
            (signal.SIGTERM, "gated.csv", True), (signal.SIGTERM, "gated.xlsx", False),
            (signal.SIGTERM, "gated.xls", True), (signal.SIGINT, "gated.xlsx", True),
            (signal.SIGINT, "gated.csv", False), (signal.SIGHUP, "gated.xls", False),
            (signal.SIGSEGV, "gated.csv", True), (signal.SIGABRT, "gated.xlsx", True),
        ]
        for sent, name, earlier in cases:
            with self.subTest(signal=sent.name, name=name, earlier=earlier):
                dest = self.destination(name, earlier)
                session = self.session("GATED", dest)
                with Gate():
                    process = subprocess.Popen(
                        [BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                    try:
                        self.wait_at_gate(process)
                        # The run is under way: its files are there, beside the destination.
                        self.assertEqual(len(run_files(self.out, name)), 2, os.listdir(self.out))
                        process.send_signal(sent)
                        stdout, stderr = process.communicate(timeout=120)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                result = subprocess.CompletedProcess(process.args, process.returncode, stdout,
                                                     stderr)
                crash = sent in (signal.SIGSEGV, signal.SIGABRT)
                how = "ended" if crash else "was stopped"
                self.assert_ended_cleanly(
                    result, dest, earlier,
                    f"brannoch: {session}: DB: db2inst1@{DSN}, Table: {SCHEMA}.GATED: the run "
                    f"{how} by signal {sent.value} ({SIGNAL_NAMES[sent]}); "
                    f"{self.kept_or_not(dest, earlier)}", 1 if crash else -sent)
                os.remove(self.log)
                if earlier:
                    os.remove(dest)

    def test_a_signal_while_the_workbook_is_written(self):
        """kill -9 while a Replace wrote its workbook left a partial workbook of its own beside
        the user's (".report.xlsx.brannoch-XXXXXX.tmp.YYYYYY", mode 0600) that no later run
        removed. Now the run writes only into its own marked file: the next run removes it and
        the lock, and nothing of the user's. SIGTERM at that moment leaves nothing at all."""
        for sent in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=sent.name):
                dest = self.destination("report.xlsx", False)
                self.assertEqual(subprocess.run(
                    [BRANNOCH, f"session={self.session('BIG', dest)}", *LOGON],
                    capture_output=True, env=self.env, timeout=300).returncode, 0)
                for name, content in USERS.items():
                    with open(os.path.join(self.out, name), "wb") as f:
                        f.write(content)
                before = self.read_bytes(dest)
                session = self.session("WIDE", dest, new_workbook=False)
                with FolderEvents(self.out, IN_CREATE | IN_MODIFY) as events:
                    process = subprocess.Popen(
                        [BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                    try:
                        # The rows are read before the workbook is written: the first write into
                        # a file beside it, or a file the run did not mark, is its start.
                        while (event := events.next(120)) is not None:
                            mask, name = event
                            if name in USERS or name == ".report.xlsx.lock":
                                continue
                            if mask & IN_MODIFY or name not in run_files(self.out, "report.xlsx"):
                                break
                        self.assertIsNotNone(event, "the workbook was not written")
                        process.send_signal(sent)
                        stdout, stderr = process.communicate(timeout=120)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                self.assertEqual(process.returncode, -sent, stderr)
                self.assertEqual(self.read_bytes(dest), before)
                beside = sorted(set(os.listdir(self.out)) - set(USERS) - {"report.xlsx"})
                if sent == signal.SIGKILL:
                    # What kill -9 leaves is the run's own, marked for the next run's sweep.
                    self.assertEqual(beside, run_files(self.out, "report.xlsx"))
                    result = subprocess.run(
                        [BRANNOCH, f"session={self.session('BIG', dest, False)}", *LOGON],
                        capture_output=True, env=self.env, timeout=300)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    beside = sorted(set(os.listdir(self.out)) - set(USERS))
                    self.assertEqual(beside, ["report.xlsx", "report.xlsx.bak"])
                else:
                    self.assertEqual(beside, [])
                    self.assertEqual(
                        stderr.decode().splitlines(),
                        [f"brannoch: {session}: DB: db2inst1@{DSN}, Table: {SCHEMA}.WIDE: the run"
                         f' was stopped by signal 15 (Terminated); "{dest}" was left as it was'])
                for name, content in USERS.items():
                    self.assertEqual(self.read_bytes(os.path.join(self.out, name)), content)
                for name in os.listdir(self.out):
                    os.remove(os.path.join(self.out, name))


if __name__ == "__main__":
    unittest.main()
