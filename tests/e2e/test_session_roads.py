"""What a session does on every road that runs it (`brannoch session=...`, a workspace, a batch
file run through sh as cron runs it) against the test database: similar tables that cannot share
one header are refused, characters an output's encoding lacks are reported, file names are
placed alike, an item stopped by its error limit says so, secrets stay out of messages, the
process list and core files, and a run removes nothing of the user's beside its destination.
Outputs are read back by Python's csv, json and ElementTree and by openpyxl. Without the
database the tests skip, and fail under CI=true."""
import csv
import glob
import io
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

import openpyxl

import e2e_support
from e2e_support import BRANNOCH, DSN, LOGON, ProgramRunCase
from folder_events import IN_CREATE, IN_MOVED_TO, FolderEvents

DBTOOL = sys.argv.pop(1)
SCHEMA = f"ROADS_{os.getpid()}"
# The application name that the statement of a run a test kills gives its server process, so
# that the process goes too (a killed client leaves it sleeping; the query text that the server
# shows is the cursor's FETCH, which names nothing).
KILLED_MARK = f"killed_run_{os.getpid()}"

SIMILAR_WHY = (f"These tables do not have the columns of PA (4 columns: ID, NAME, AMT, D): "
               "{differing}  Similar tables share one header. Untick them, or export them "
               "with \"Export Tables To Files\".")


def psql(sql):
    return e2e_support.psql(sql).strip()


def setUpModule():
    if DSN:
        psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."PA" ("ID" integer, "NAME" varchar(20), "AMT" numeric(8,2),
                                          "D" date);
            INSERT INTO "{SCHEMA}"."PA" VALUES (1, 'a', 1.50, '2024-01-02');
            CREATE TABLE "{SCHEMA}"."PB" (LIKE "{SCHEMA}"."PA");
            INSERT INTO "{SCHEMA}"."PB" VALUES (2, 'b', 2.25, '2024-02-03');
            CREATE TABLE "{SCHEMA}"."PC" ("ID" integer, "OTHER" varchar(20));
            INSERT INTO "{SCHEMA}"."PC" VALUES (3, 'other');
            CREATE TABLE "{SCHEMA}"."PD" ("NAME" varchar(20), "ID" integer, "AMT" numeric(8,2),
                                          "D" date, "EXTRA" varchar(20));
            INSERT INTO "{SCHEMA}"."PD" VALUES ('d', 4, 4.00, '2024-04-05', 'lost once');
            CREATE TABLE "{SCHEMA}"."TEXTS" ("ID" integer, "NAME" varchar(20), "NOTE" text);
            INSERT INTO "{SCHEMA}"."TEXTS" VALUES
              (1, '日本語', 'plain'), (2, 'Müller €', 'grin 😀'), (3, 'x日', 'ok');
            CREATE TABLE "{SCHEMA}"."ERRS" AS
              SELECT n AS "ID", CASE WHEN n IN (2, 4, 6) THEN 'a,b' ELSE 'v' || n END AS "T"
              FROM generate_series(1, 20) n;""")


def tearDownModule():
    if DSN:
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


class RoadCase(ProgramRunCase):
    def run_brannoch(self, *params, env=None, cwd=None):
        return subprocess.run([BRANNOCH, *params, f"logfile={self.log}"], capture_output=True,
                              text=True, env=env or self.env, cwd=cwd or self.dir, timeout=300)

    def set_session(self, name, tables, dest, extra=()):
        return self.write_session(name, [
            "ConvertType=TableSetToSelectFile", "SourceType=TableSet", "DestType=Csv",
            "FileType=Csv", f"SourceSchema={SCHEMA}", f"SelectedItems={tables}",
            f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,", "DestHeader=1",
            "ErrorsToAllow=0", *extra])

    def table_session(self, name, table, dest, extra=(), dest_type="Csv"):
        return self.write_session(name, [
            "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
            f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}", *extra,
            "ErrorsToAllow=0"])  # the first of two keys counts: extra may set its own

    def make_batch(self, session):
        """The batch file that Tools / Create Batch File makes for the session, and the command
        that runs it as cron does (sh, an empty environment but HOME, PATH and ODBCINI)."""
        made = subprocess.run([DBTOOL, "batch", "make", "--exe", BRANNOCH, session,
                               f"db2_server={DSN}", "db2_username=db2inst1",
                               "db2_password=secret"], capture_output=True, text=True,
                              env=self.env)
        self.assertEqual(made.returncode, 0, made.stderr)
        drivers = glob.glob("/usr/lib/*/odbc/psqlodbcw.so")
        odbc_ini = os.path.join(self.dir, ".odbc.ini")
        with open(odbc_ini, "w") as f:
            f.write(f"[{DSN}]\nDriver={drivers[0]}\nServername=127.0.0.1\n"
                    f"Port={os.environ['BRANNOCH_TEST_PGPORT']}\nDatabase=sample\n")
        batch = os.path.splitext(session)[0] + ".sh"
        return ["env", "-i", f"HOME={self.dir}", "PATH=/usr/bin:/bin", f"ODBCINI={odbc_ini}",
                "sh", batch]

    @staticmethod
    def csv_rows(path, encoding="utf-8"):
        with open(path, encoding=encoding, newline="") as f:
            return list(csv.reader(f))


class SimilarTables(RoadCase):
    """Once PC's OTHER landed under NAME with 3 fields under 4 names, and PD's EXTRA went
    without a word: only the window's wizard checked the tables."""

    CASES = [("PA,PC", "PC: 2 columns"), ("PA,PD", "PD: 5 columns"),
             ("PA,PB,PC,PD", "PC: 2 columns PD: 5 columns")]

    def test_a_session_with_tables_of_other_columns_is_refused_before_anything_is_written(self):
        dest = os.path.join(self.dir, "all.csv")
        with open(dest, "wb") as f:
            f.write(b"the earlier export\r\n")
        for tables, differing in self.CASES:
            with self.subTest(tables):
                session = self.set_session("s.uls", tables, dest)
                result = self.run_brannoch(f"session={session}", *LOGON)
                why = SIMILAR_WHY.format(differing=differing)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"brannoch: {session}: {why}\n"))
                self.assertEqual(self.read_bytes(dest), b"the earlier export\r\n")
                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n[0] != "."),
                                 ["all.csv", "run.log", "s.uls"])
                log = self.log_lines()
                self.assertIn("These tables do not have the columns of PA (4 columns: ID, NAME, "
                              "AMT, D):", log)
                self.assertNotIn("Start Convert", log)
                os.remove(self.log)
        # Tables with the same columns (names in any case) still go into one file.
        session = self.set_session("s.uls", "PA,PB", dest)
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(self.csv_rows(dest), [["ID", "NAME", "AMT", "D"],
                                               ["1", "a", "1.50", "2024-01-02"],
                                               ["2", "b", "2.25", "2024-02-03"]])

    def test_a_workspace_and_a_batch_file_refuse_them_too(self):
        good = os.path.join(self.dir, "good.csv")
        bad = os.path.join(self.dir, "bad.csv")
        refused = self.set_session("refused.uls", "PA,PC", bad)
        accepted = self.set_session("accepted.uls", "PA,PB", good)
        workspace = os.path.join(self.dir, "all.txt")
        with open(workspace, "w") as f:
            f.write(f"{refused}\n{accepted}\n")
        result = self.run_brannoch(f"workspace={workspace}", *LOGON)
        why = SIMILAR_WHY.format(differing="PC: 2 columns")
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"brannoch: {refused}: {why}\n"))
        self.assertFalse(os.path.exists(bad))
        self.assertEqual(len(self.csv_rows(good)), 3)

        run = subprocess.run(self.make_batch(refused), capture_output=True, text=True,
                             cwd="/", timeout=120)
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (1, "", f"brannoch: {refused}: {why}\n"))
        self.assertFalse(os.path.exists(bad))


class LostCharacters(RoadCase):
    """A session without Encoding wrote "日本語" and an emoji as "?" with exit 0 and nothing in
    the log, and wrote JSON in Windows-1252, which JSON readers refuse."""

    LOST = ['[warn]\tColumn NAME: characters that ANSI (Windows-1252) cannot hold were written '
            'as "?" in 2 values',
            '[warn]\tColumn NOTE: characters that ANSI (Windows-1252) cannot hold were written '
            'as "?" in 1 value']

    def warnings(self):
        return [line for line in self.log_lines() if line.startswith("[warn]\t")]

    def test_every_ansi_text_output_logs_each_column_that_lost_characters(self):
        outputs = {
            "Csv": ["DestDelimiter=,", "DestHeader=1"],
            "Xml": [],
            "Html": [],
            "Sql": ["DestDBType=PostgreSQL", "DestTable=T", "DestMode=Insert"],
            "Json": ["Encoding=ANSI"],
        }
        for dest_type, extra in outputs.items():
            with self.subTest(dest_type):
                if os.path.exists(self.log):
                    os.remove(self.log)
                dest = os.path.join(self.dir, "texts." + dest_type.lower())
                session = self.table_session("t.uld", "TEXTS", dest, extra, dest_type)
                result = self.run_brannoch(f"session={session}", *LOGON)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(self.warnings(), self.LOST)
                text = self.read_bytes(dest).decode("cp1252")
                self.assertIn("Müller €", text)
                self.assertIn("x?", text)
                if dest_type == "Xml":
                    names = [e.text for e in ET.fromstring(self.read_bytes(dest)).iter("NAME")]
                    self.assertEqual(names, ["???", "Müller €", "x?"])

    def test_json_is_utf8_unless_the_session_names_another_encoding(self):
        dest = os.path.join(self.dir, "texts.json")
        session = self.table_session("t.uld", "TEXTS", dest, ["JsonFormat=JSON Lines"], "Json")
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        rows = [json.loads(line) for line in self.read_bytes(dest).decode("utf-8").splitlines()]
        self.assertEqual([(row["NAME"], row["NOTE"]) for row in rows],
                         [("日本語", "plain"), ("Müller €", "grin 😀"), ("x日", "ok")])
        self.assertEqual(self.warnings(), [])


class FileNames(RoadCase):
    """A session's DestFile=~/sub/x.csv wrote under a folder named "~" in the current folder,
    and a bare name landed in the current folder: only the window placed them."""

    def expected(self):
        return {"~/sub/home.csv": os.path.join(self.dir, "sub", "home.csv"),
                "bare.csv": os.path.join(self.dir, "Documents", "bare.csv"),
                "rel/inner.csv": os.path.join(self.dir, "Documents", "rel", "inner.csv")}

    def sessions(self, prefix):
        return [self.table_session(f"{prefix}{index}.uld", "PA", name,
                                   ["Encoding=UTF-8", "DestDelimiter=,", "DestHeader=1"])
                for index, name in enumerate(self.expected())]

    def assert_placed(self, elsewhere):
        for path in self.expected().values():
            self.assertEqual(self.csv_rows(path)[1], ["1", "a", "1.50", "2024-01-02"])
            os.remove(path)
        self.assertEqual(os.listdir(elsewhere), [])

    def test_home_and_relative_names_are_placed_alike_on_every_road(self):
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        sessions = self.sessions("s")
        for session in sessions:
            result = self.run_brannoch(f"session={session}", *LOGON, cwd=elsewhere)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_placed(elsewhere)

        workspace = os.path.join(self.dir, "w.txt")
        with open(workspace, "w") as f:
            f.write("\n".join(sessions) + "\n")
        result = self.run_brannoch(f"workspace={workspace}", *LOGON, cwd=elsewhere)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_placed(elsewhere)

        for session in sessions:
            run = subprocess.run(self.make_batch(session), capture_output=True, text=True,
                                 cwd=elsewhere, timeout=120)
            self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assert_placed(elsewhere)

    def test_a_folder_session_places_its_folder_alike(self):
        session = self.write_session("all.ula", [
            "ConvertType=TableSetToSelectFileSet", "SourceType=TableSet", "DestType=CsvSet",
            f"SourceSchema={SCHEMA}", "SelectedItems=PA,PB", "DestFolder=~/exports",
            "Encoding=UTF-8", "DestDelimiter=,"])
        result = self.run_brannoch(f"session={session}", *LOGON, cwd="/")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "exports"))),
                         ["PA.csv", "PB.csv"])


class ErrorLimit(RoadCase):
    def test_an_item_stopped_by_its_error_limit_says_where_and_how_many_rows_were_left_out(self):
        """It said "3 rows can not convert" with exit 2, as if every row had been tried, while
        rows 7-20 were never read. The count of rows left out is the source's: the table's
        rows, or those of the row window, after the stop (psql counts them)."""
        dest = os.path.join(self.dir, "errs.csv")
        bad = os.path.join(self.dir, "Documents", "Brannoch", "errs_bad.csv")
        table_rows = int(psql(f'SELECT count(*) FROM "{SCHEMA}"."ERRS"'))
        cases = [
            # (name, extra keys, stop row, rows left out, rows written)
            ("every row", [], 6, table_rows - 6, [["1", "v1"], ["3", "v3"], ["5", "v5"]]),
            # Rows 2-13 of the table: the rows past the window are none of the item's.
            ("row window", ["LoadRowsType=Part", "SkipRows=1", "LoadRows=12"], 5, 12 - 5,
             [["3", "v3"], ["5", "v5"]]),
        ]
        for name, extra, row, left, written in cases:
            with self.subTest(name):
                session = self.table_session("e.uld", "ERRS", dest, [
                    "Encoding=UTF-8", "DestDelimiter=,", "DestQuotedBy=None", "ErrorsToAllow=2",
                    *extra])
                result = self.run_brannoch(f"session={session}", *LOGON)
                problem = (f"stopped after 3 errors at row {row} (ErrorsToAllow=2): {left} rows "
                           f"after row {row} were not converted")
                self.assertEqual((result.returncode, result.stderr),
                                 (2, f"brannoch: {session}: DB: db2inst1@{DSN}, Table: "
                                     f"{SCHEMA}.ERRS: {problem}\n"))
                lines = self.log_lines()
                self.assertIn(problem, lines)
                # The rows left out were read through to count them; the line names the row
                # that stopped the item all the same, not the end of the table.
                self.assertIn(f"On record index {row}, Please see the Bad File: {bad}.", lines)
                self.assertEqual(self.csv_rows(dest), written)
                os.remove(self.log)
                bad_rows = self.csv_rows(bad, encoding="utf-8-sig")
                # The first run had no bad-row file before it: it keeps no empty ".bak"; the
                # second keeps the first one's rows there.
                if name == "every row":
                    self.assertFalse(os.path.exists(bad + ".bak"))
                else:
                    self.assertEqual(self.csv_rows(bad + ".bak", encoding="utf-8-sig"),
                                     first_bad_rows)
                first_bad_rows = bad_rows

    def test_rows_left_out_that_the_server_fails_on_are_not_counted_and_the_rows_stay(self):
        """Counting reads the rows after the stop: a server error there leaves their number
        unknown, and the rows converted before the stop are still the item's."""
        dest = os.path.join(self.dir, "errs.csv")
        session = self.write_session("e.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f"Sql=select n, case when n in (2, 4, 6) then 'a,b' else 'v' || n end as t, "
            # The failing row lies blocks after the stop: the stop's own block is whole.
            f"100 / (4000 - n) as q from generate_series(1, 5000) n", f"DestFile={dest}",
            "Encoding=UTF-8", "DestDelimiter=,", "DestQuotedBy=None", "ErrorsToAllow=2"])
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 2, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"stopped after 3 errors at row 6 \(ErrorsToAllow=2\): the "
                                   r"rows after row 6 were not converted \(not counted: .*division by "
                                   r"zero.*\)$")
        self.assertTrue(any(line.startswith("stopped after 3 errors at row 6") and
                            "division by zero" in line for line in self.log_lines()))
        self.assertEqual(self.csv_rows(dest), [["1", "v1", "0"], ["3", "v3", "0"],
                                               ["5", "v5", "0"]])


class Secrets(RoadCase):
    def test_a_mistyped_password_word_is_named_without_its_value(self):
        """"unknown parameter "db2_pwd=secret"" showed the password (and cron mailed it)."""
        for word in ("db2_pwd=Hidden1", "PWD=Hidden1", "passwd=Hidden1"):
            with self.subTest(word):
                result = self.run_brannoch("session=x.uld", f"db2_server={DSN}", word)
                self.assertEqual(result.returncode, 1)
                name = word.split("=")[0]
                self.assertEqual(result.stderr.splitlines()[0],
                                 f'brannoch: unknown parameter "{name}" (its value is not shown)')
                self.assertNotIn("Hidden1", result.stdout + result.stderr)

    def test_a_crash_leaves_no_core_file_with_the_password(self):
        """A crash left the password in clear in a core file. The run is held in its logon by a
        server that never answers, and ended by SIGQUIT, which dumps core unless the process
        forbade it; a plain process in the same conditions shows that this system would."""
        def core_allowed():
            resource.setrlimit(resource.RLIMIT_CORE,
                               (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

        with open("/proc/sys/kernel/core_pattern") as f:
            pattern = f.read().strip()
        if pattern.startswith("|") or "/" in pattern:
            self.skipTest(f"core files go elsewhere on this system ({pattern})")
        control = os.path.join(self.dir, "control")
        os.mkdir(control)
        sleeper = subprocess.Popen(["sleep", "60"], cwd=control, preexec_fn=core_allowed)
        time.sleep(0.5)
        sleeper.send_signal(signal.SIGQUIT)
        sleeper.wait(timeout=30)
        if not os.listdir(control):
            self.skipTest("this system writes no core file for a plain process either")

        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        accepted = []
        listener.settimeout(60)
        crashed = os.path.join(self.dir, "crashed")
        os.mkdir(crashed)
        # The sanitizers of a test build would hide the fault: let the process dump as a
        # release build would.
        env = dict(self.env, ASAN_OPTIONS="disable_coredump=0:detect_leaks=0",
                   BRANNOCH_ODBC_TCPIP="DRIVER={PostgreSQL Unicode};SERVER=%HOST%;PORT=%PORT%;"
                                       "DATABASE=%DATABASE%;UID=%UID%;PWD=%PWD%;")
        process = subprocess.Popen(
            [BRANNOCH, "sql=x.sql", "db2_server=sample", "db2_username=db2inst1",
             "db2_password=Sesame4Core", "db2_protocol=TCPIP", "db2_hostname=127.0.0.1",
             f"db2_port={listener.getsockname()[1]}"],
            cwd=crashed, env=env, preexec_fn=core_allowed, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            accepted.append(listener.accept()[0])  # the logon is under way: it holds the password
            process.send_signal(signal.SIGQUIT)
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            for connection in accepted:
                connection.close()
            listener.close()
        self.assertEqual(process.returncode, -signal.SIGQUIT)
        self.assertEqual(os.listdir(crashed), [])


class BesideTheDestination(RoadCase):
    USERS = {".o.xlsx.backup": b"my backup", ".o.xlsx.old001": b"old 1",
             ".o.xlsx.Thesis": b"my thesis", ".o.xlsx.a1B2c3": b"six letters"}

    def tearDown(self):
        psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
             f"WHERE application_name = '{KILLED_MARK}'")
        super().tearDown()

    def run_files(self):
        """The hidden files beside o.xlsx that are neither the user's nor the lock."""
        return sorted(n for n in os.listdir(self.dir) if n.startswith(".o.xlsx.")
                      and n not in self.USERS and n != ".o.xlsx.lock")

    def append_session(self, sql):
        return self.write_session("o.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Excel",
            f"Sql={sql}", f"DestFile={os.path.join(self.dir, 'o.xlsx')}", "SheetName=Data",
            "SaveType=Append", "ReplaceExistFile=0", "RecordLimit=0", "ErrorsToAllow=0"])

    def test_an_append_keeps_the_users_hidden_files_and_sweeps_a_killed_runs_file(self):
        """The sweep before a write deleted every ".o.xlsx." + six letters or digits: a user's
        ".o.xlsx.Thesis" went with the first append."""
        book = openpyxl.Workbook()
        book.active.title = "Data"
        book.active.append(["N"])
        book.save(os.path.join(self.dir, "o.xlsx"))
        for name, content in self.USERS.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        # A run killed while it writes: the first block of rows comes at once, the second never.
        stalled = (f"select n as \"N\" from generate_series(1, 12000) n, "
                   f"(select set_config('application_name', '{KILLED_MARK}', false)) m "
                   "where n < 6000 or pg_sleep(3600) is not null")
        process = subprocess.Popen([BRANNOCH, f"session={self.append_session(stalled)}",
                                    *LOGON], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # Killed only once the server sleeps in the second block and the temporary file is
        # there; the sleeping server process is ended by tearDown.
        stalled_on_server = ("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                             f"'{KILLED_MARK}' AND wait_event = 'PgSleep'")
        try:
            deadline = time.monotonic() + 120
            while not self.run_files() or psql(stalled_on_server) != "1":
                self.assertLess(time.monotonic(), deadline, os.listdir(self.dir))
                self.assertIsNone(process.poll())
                time.sleep(0.1)
        finally:
            process.kill()
            process.wait()
        left = self.run_files()
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].startswith(".o.xlsx.brannoch-"), left)

        result = self.run_brannoch(f"session={self.append_session('select 7 as N')}", *LOGON)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for name, content in self.USERS.items():
            self.assertEqual(self.read_bytes(os.path.join(self.dir, name)), content)
        self.assertEqual(self.run_files(), [])
        self.assertFalse(os.path.exists(os.path.join(self.dir, ".o.xlsx.lock")))
        rows = list(openpyxl.load_workbook(os.path.join(self.dir, "o.xlsx"))["Data"].values)
        self.assertEqual(rows, [("N",), (7,)])

    def test_a_run_makes_no_file_beside_the_destination_but_its_own(self):
        """Every file a run makes beside the destination carries the run's mark, so that the
        next run knows a killed run's files: the workbook writer made a temporary file of its own
        (".o.xlsx.brannoch-XXXXXX.tmp.YYYYYY", a partial workbook that no later run removed)."""
        for name in ("o.csv", "o.xls", "o.xlsx"):
            with self.subTest(name):
                dest = os.path.join(self.dir, "beside", name)
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with open(dest, "wb") as f:
                    f.write(b"the earlier export\r\n")
                session = self.table_session("o.uld", "PA", dest, [
                    "Encoding=UTF-8", "DestDelimiter=,", "SheetName=Data", "ReplaceExistFile=1"],
                    dest_type="Csv" if name.endswith(".csv") else "Excel")
                with FolderEvents(os.path.dirname(dest), IN_CREATE | IN_MOVED_TO) as events:
                    result = self.run_brannoch(f"session={session}", *LOGON)
                    made = {made for _, made in events.drain()}
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                theirs = {n for n in made if n in (name, name + ".bak", f".{name}.lock") or
                          re.fullmatch(rf"\.{re.escape(name)}\.brannoch-[A-Za-z0-9]{{6}}\.tmp"
                                       r"(\.bak)?", n)}
                self.assertEqual(made - theirs, set())
                self.assertTrue(any(n.endswith(".tmp") for n in theirs), made)
                self.assertEqual(sorted(os.listdir(os.path.dirname(dest))),
                                 [name, name + ".bak"])
                shutil.rmtree(os.path.dirname(dest))

    def test_an_output_reaches_the_disk_before_it_takes_its_name(self):
        """An output was renamed into place without an fsync: a power cut soon after a run that
        said it succeeded could leave an empty file under the final name. The file is flushed
        before the rename, its folder after it."""
        trace = os.path.join(self.dir, "trace")
        for name in ("synced.csv", "synced.xlsx"):
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                with open(dest, "wb") as f:
                    f.write(b"the earlier export\r\n")
                session = self.table_session("s.uld", "PA", dest, [
                    "Encoding=UTF-8", "DestDelimiter=,", "SheetName=Data", "ReplaceExistFile=1"],
                    dest_type="Csv" if name.endswith(".csv") else "Excel")
                # The leak checker of a test build cannot work under a tracer.
                options = [o for o in os.environ.get("ASAN_OPTIONS", "").split(":") if o]
                env = dict(self.env, ASAN_OPTIONS=":".join(options + ["detect_leaks=0"]))
                result = subprocess.run(
                    ["strace", "-f", "-y", "-o", trace, "-e",
                     "trace=fsync,fdatasync,rename,renameat,renameat2", BRANNOCH,
                     f"session={session}", *LOGON], capture_output=True, text=True,
                    env=env, timeout=300)
                if result.returncode != 0 and result.stderr.startswith("strace: ") and \
                        "Operation not permitted" in result.stderr:
                    if os.environ.get("CI") == "true":
                        self.fail("strace cannot trace here (CI=true): " + result.stderr)
                    self.skipTest("NOT RUN: strace cannot trace here: " + result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(trace) as f:
                    calls = [line.split(None, 1)[1] for line in f if line.rstrip().endswith("= 0")]
                temporary = (rf"{re.escape(self.dir)}/\.{re.escape(name)}"
                             r"\.brannoch-[A-Za-z0-9]{6}\.tmp")
                renamed = [at for at, call in enumerate(calls)
                           if re.match(rf'rename(at2?)?\(.*"{temporary}", .*"{re.escape(dest)}"',
                                       call)]
                self.assertEqual(len(renamed), 1, calls)
                self.assertTrue(any(re.match(rf"fsync\(\d+<{temporary}>\)", call)
                                    for call in calls[:renamed[0]]), calls)
                self.assertTrue(any(re.match(rf"fsync\(\d+<{re.escape(self.dir)}>\)", call)
                                    for call in calls[renamed[0]:]), calls)

    def test_a_lock_file_that_is_a_link_is_refused_and_not_followed(self):
        """A link planted at ".<dest>.lock" made the run create the file it points to."""
        dest = os.path.join(self.dir, "o.csv")
        with open(dest, "wb") as f:
            f.write(b"the earlier export\r\n")
        victim = os.path.join(self.dir, "victim")
        lock = os.path.join(self.dir, ".o.csv.lock")
        os.symlink(victim, lock)
        session = self.table_session("o.uld", "PA", dest, ["Encoding=UTF-8", "DestDelimiter=,"])
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"brannoch: {session}: DB: db2inst1@{DSN}, Table: {SCHEMA}.PA: Cannot write "
                         f"\"{dest}\": its lock file \"{lock}\" is a symbolic link\n")
        self.assertFalse(os.path.lexists(victim))
        self.assertEqual(self.read_bytes(dest), b"the earlier export\r\n")
        self.assertTrue(os.path.islink(lock))


if __name__ == "__main__":
    unittest.main()
