"""End-to-end runs of `brannoch session=... logfile=...` against the test database
(scripts/services/postgres.sh): every output is read back with Python's csv module and checked
byte for byte where marks and line ends matter. Without the database the tests skip, and fail
under CI=true."""
import csv
import io
import os
import subprocess
import time
import unittest

from e2e_support import BRANNOCH, DSN, LOGON, ProgramRunCase, psql

ORDERS_HEADER = ["ID", "CUSTOMER", "AMOUNT", "ORDER_DATE", "CREATED", "RATE", "CODE", "STATUS",
                 "NOTE", "PHOTO"]
ORDERS_ROWS = [
    ["1", "Alpha", "1234.50", "2023-01-05", "2023-01-05 10:11:12", "0.1", "A01", "1",
     "first note", "00FF10"],
    ["2", "Müller & Söhne", "-0.01", "2023-02-28", "2023-02-28 23:59:59.123456", "1e+20", "B02",
     "2", "Grüße, 日本語 and 😀", ""],
    ["3", "Nulls", "", "", "", "", "", "", "", ""],
]


class CommandLineExport(ProgramRunCase):
    def session(self, name, lines, logon_section=False):
        trailer = ""
        if logon_section:
            trailer = (f"\n[SourceDB]\nDatabase={DSN}\nUsername=db2inst1\nPassword=secret\n"
                       "PasswordEncrypted=0\n")
        return self.write_session(name, lines, trailer)

    def table_session(self, name, dest, extra=(), table="ORDERS", **kw):
        return self.session(name, [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Csv", "FileType=Csv",
            "SourceSchema=SALES", f"SourceTable={table}", f"DestFile={dest}",
            "ErrorsToAllow=0", *extra], **kw)

    def run_brannoch(self, *params):
        return subprocess.run([BRANNOCH, *params, f"logfile={self.log}"], capture_output=True,
                              env=self.env, timeout=120)

    def test_table_to_csv_with_mark_header_and_bare_numbers(self):
        dest = os.path.join(self.dir, "out", "orders.csv")
        session = self.table_session("orders.uld", dest, [
            "Encoding=UTF-8 + BOM", "DestDelimiter=,", 'DestQuotedBy="', "DestHeader=1",
            "DestQuotedNumber=0"], logon_section=True)
        result = self.run_brannoch(f"session={session}")
        self.assertEqual(result.returncode, 0, result.stderr)
        data = self.read_bytes(dest)
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        self.assertEqual(data.count(b"\r\n"), 4)
        rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
        self.assertEqual(rows, [ORDERS_HEADER] + ORDERS_ROWS)
        # Numbers go out bare, text quoted.
        self.assertIn(b'\r\n1,"Alpha",1234.50,"2023-01-05"', data)
        lines = self.log_lines()
        for expected in ["Start Convert", "From Table: SALES.ORDERS", f"To File: {dest}",
                         "Total Convert Records: 3", "End Convert"]:
            self.assertIn(expected, lines)
        self.assertIn("3 records    Elapsed: 00:00:0", "\n".join(lines))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "Documents", "Brannoch",
                                                     "orders_bad.csv")))

    def test_query_to_tsv_without_quotes(self):
        dest = os.path.join(self.dir, "orders.tsv")
        session = self.session("orders.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Tsv", "FileType=Tsv",
            'Sql=select "ID", "CUSTOMER", "ORDER_DATE" from "SALES"."ORDERS" order by "ID";',
            f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=TAB", "DestQuotedBy=None",
            "DestHeader=1"])
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read_bytes(dest).decode("utf-8"),
                         "ID\tCUSTOMER\tORDER_DATE\r\n1\tAlpha\t2023-01-05\r\n"
                         "2\tMüller & Söhne\t2023-02-28\r\n3\tNulls\t\r\n")

    def test_csv_and_tsv_sessions_without_a_delimiter_use_their_kinds(self):
        for dest_type, separator in (("Csv", ","), ("Tsv", "\t")):
            with self.subTest(dest_type):
                dest = os.path.join(self.dir, "orders." + dest_type.lower())
                session = self.session(dest_type + ".uld", [
                    "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
                    "SourceSchema=SALES", "SourceTable=ORDERS", f"DestFile={dest}",
                    "Encoding=UTF-8", "DestDelimiter=", 'DestQuotedBy="', "DestHeader=1"])
                result = self.run_brannoch(f"session={session}", *LOGON)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(dest, encoding="utf-8", newline="") as f:
                    rows = list(csv.reader(f, delimiter=separator))
                self.assertEqual(rows, [ORDERS_HEADER] + ORDERS_ROWS)

    def test_folder_sessions_without_a_delimiter_use_their_kinds_too(self):
        """A CsvSet or TsvSet session without DestDelimiter once failed every table, while its
        one-file session wrote commas or tabs. A TxtSet fails each table as a one-file TXT
        session without a delimiter does, and writes nothing."""
        expected = {"ORDERS": [ORDERS_HEADER] + ORDERS_ROWS, "MY TABLE": [["A B", "C"]]}
        for dest_type, separator in (("CsvSet", ","), ("TsvSet", "\t"), ("TxtSet", None)):
            with self.subTest(dest_type):
                folder = os.path.join(self.dir, dest_type)
                extension = dest_type[:3].lower()
                session = self.session(dest_type + ".ula", [
                    "ConvertType=TableSetToSelectFileSet", "SourceType=TableSet",
                    f"DestType={dest_type}", "SourceSchema=SALES",
                    'SelectedItems=ORDERS,"MY TABLE"', f"DestFolder={folder}",
                    "Encoding=UTF-8", 'DestQuotedBy="', "DestHeader=1"])
                result = self.run_brannoch(f"session={session}", *LOGON)
                if separator is None:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stderr.decode().count(
                        "The text file has no delimiter: set DestDelimiter"), len(expected),
                        result.stderr)
                    self.assertEqual(os.listdir(folder) if os.path.isdir(folder) else [], [])
                    continue
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(f"{table}.{extension}" for table in expected))
                for table, rows in expected.items():
                    path = os.path.join(folder, f"{table}.{extension}")
                    with open(path, encoding="utf-8", newline="") as f:
                        self.assertEqual(list(csv.reader(f, delimiter=separator)), rows)

    def test_ansi_is_windows_1252_with_question_marks(self):
        dest = os.path.join(self.dir, "ansi.txt")
        session = self.session("ansi.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Txt", "FileType=Txt",
            """Sql=select "CUSTOMER", "NOTE" from "SALES"."ORDERS" where "ID" = 2""",
            f"DestFile={dest}", "Encoding=ANSI", "DestDelimiter=;", "DestQuotedBy='"])
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read_bytes(dest),
                         "'Müller & Söhne';'Grüße, ??? and ?'\r\n".encode("cp1252"))

    def test_row_window_skips_and_limits(self):
        dest = os.path.join(self.dir, "window.csv")
        session = self.table_session("window.uld", dest, [
            "Encoding=UTF-8", "DestDelimiter=,", 'DestQuotedBy="', "LoadRowsType=Part",
            "LoadRows=1", "SkipRows=1"])
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(dest, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [ORDERS_ROWS[1]])

    def test_failures_give_exit_status_one_with_their_messages(self):
        missing = os.path.join(self.dir, "missing.uld")
        result = self.run_brannoch(f"session={missing}", *LOGON)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"session file: {missing} not exists.", "\n".join(self.log_lines()))

        os.remove(self.log)
        wrong = self.session("x.txt", ["ConvertType=TableToSelectFile"])
        result = self.run_brannoch(f"session={wrong}", *LOGON)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"invalid session file: {wrong}", "\n".join(self.log_lines()))

        os.remove(self.log)
        session = self.table_session("nologon.uld", os.path.join(self.dir, "n.csv"))
        result = self.run_brannoch(f"session={session}")
        self.assertEqual(result.returncode, 1)
        self.assertIn("Can not logon Source DB, no cmd params, no ini values.",
                      "\n".join(self.log_lines()))

        os.remove(self.log)
        result = self.run_brannoch(f"session={session}", "db2_server=" + DSN,
                                   "db2_username=db2inst1", "db2_password=wrong")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"Can not via cmd login database {DSN}.", "\n".join(self.log_lines()))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "n.csv")))

        os.remove(self.log)
        with open(session, "a", encoding="utf-8") as f:
            f.write(f"\n[SourceDB]\nDatabase={DSN}\nUsername=db2inst1\nPassword=wrong\n")
        result = self.run_brannoch(f"session={session}")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"Can not via ini login database {DSN}.", "\n".join(self.log_lines()))

    def test_missing_table_fails_the_item(self):
        dest = os.path.join(self.dir, "none.csv")
        session = self.table_session("none.uld", dest, ["Encoding=UTF-8"], table="NO_SUCH")
        result = self.run_brannoch(f"session={session}", *LOGON)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Convert Failed", self.log_lines())

    def test_workspace_runs_every_line_and_reports_the_missing_one(self):
        first = self.table_session("a.uld", os.path.join(self.dir, "a.csv"), ["Encoding=UTF-8"])
        second = self.table_session("b.uld", os.path.join(self.dir, "b.csv"), ["Encoding=UTF-8"],
                                    table="ORDERS_2023")
        workspace = os.path.join(self.dir, "all.txt")
        with open(workspace, "w") as f:
            f.write(f"{first}\n\n{second}\n")
        result = self.run_brannoch(f"workspace={workspace}", *LOGON)
        self.assertEqual(result.returncode, 1)  # the empty line names no session file
        self.assertIn("[error]\tsession file:  not exists.", self.log_lines())
        self.assertTrue(os.path.exists(os.path.join(self.dir, "a.csv")))
        self.assertEqual(self.read_bytes(os.path.join(self.dir, "b.csv")), b"")

    def test_sql_script_runs_on_the_source(self):
        script = os.path.join(self.dir, "s.sql")
        with open(script, "w") as f:
            f.write('select 1;\nselect count(*) from "SALES"."ORDERS";\n')
        result = self.run_brannoch(f"sql={script}", *LOGON)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = self.log_lines()
        self.assertIn("[info]\tstart execute sql.", lines)
        self.assertIn("[info]\tend execute sql.", lines)
        result = self.run_brannoch(f"dest_sql={script}", *LOGON)
        self.assertEqual(result.returncode, 1)
        self.assertIn("can not execute sql file, check your parameter sql/source_sql/dest_sql.",
                      "\n".join(self.log_lines()))

    def test_the_password_is_not_shown_in_the_process_list(self):
        """Once db2_password= stayed readable in `ps` for the whole run, and password= (which the
        logon takes as well, in any case) was never hidden."""
        script = os.path.join(self.dir, "slow.sql")
        with open(script, "w") as f:
            f.write("select pg_sleep(2);\n")
        for name in ("db2_password", "password", "PASSWORD", "Db2_Password"):
            with self.subTest(name):
                self.log = os.path.join(self.dir, f"{name}.log")
                logon = [f"db2_server={DSN}", "db2_username=db2inst1", f"{name}=secret"]
                process = subprocess.Popen([BRANNOCH, f"sql={script}", *logon,
                                            f"logfile={self.log}"], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, env=self.env)
                seen = []
                try:
                    deadline = time.monotonic() + 60
                    while process.poll() is None and time.monotonic() < deadline:
                        with open(f"/proc/{process.pid}/cmdline", "rb") as f:
                            words = f.read().split(b"\0")
                        if any(word.startswith(b"logfile=") for word in words):
                            seen = [w for w in words if w.startswith(name.encode() + b"=")]
                            if seen and b"secret" not in b"".join(words):
                                break
                        time.sleep(0.1)
                finally:
                    stdout, stderr = process.communicate(timeout=120)
                self.assertEqual(seen, [name.encode() + b"=xxxxxx"])
                # The logon still had the password: the script ran.
                self.assertEqual(process.returncode, 0, stderr)
                self.assertIn("[info]\tend execute sql.", self.log_lines())

    def test_query_timeout_bounds_a_statement_that_never_answers(self):
        """A statement that never returned held a scheduled run for ever. The logon's query
        timeout, from the command line or the session's [SourceDB], bounds its first answer and
        the log names it; 0 bounds nothing."""
        dest = os.path.join(self.dir, "slow.csv")
        # A statement bounded by nothing would outlast the run's own limit (run_brannoch's
        # timeout): no reading of the clock decides.
        cases = [  # seconds of sleep, where the timeout is given, its value, the run's exit
            (3600, "command line", "2", 1),
            (3600, "session", "2", 1),
            (1, "command line", "5", 0),
            (3, "command line", "0", 0),
        ]
        for sleep, where, timeout, code in cases:
            with self.subTest(sleep=sleep, where=where, timeout=timeout):
                if os.path.exists(self.log):
                    os.remove(self.log)
                lines = ["ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv",
                         "FileType=Csv", f"Sql=select 7 as seven from (select pg_sleep({sleep})) s",
                         f"DestFile={dest}", "Encoding=UTF-8"]
                if where == "session":
                    session = self.write_session("slow.ulq", lines, (
                        f"\n[SourceDB]\nDatabase={DSN}\nUsername=db2inst1\nPassword=secret\n"
                        f"PasswordEncrypted=0\nQueryTimeout={timeout}\n"))
                    params = []
                else:
                    session = self.write_session("slow.ulq", lines)
                    params = [*LOGON, f"db2_querytimeout={timeout}"]
                result = self.run_brannoch(f"session={session}", *params)
                self.assertEqual(result.returncode, code, result.stderr)
                log = "\n".join(self.log_lines())
                if code == 0:
                    with open(dest, encoding="utf-8", newline="") as f:
                        self.assertEqual(list(csv.reader(f)), [["7"]])
                    continue
                self.assertRegex(log, f"Query timeout: no answer within {timeout} s to the "
                                      rf"statement: [^\n]*pg_sleep\({sleep}\)")
                self.assertFalse(os.path.exists(dest))


class QuerySessionsChangeNothing(ProgramRunCase):
    """A query session's SQL once ran DDL and DML and the run ended exit 0 with "Total Convert
    Records: 0". Now whatever the query runs is rolled back, and a last statement that returns
    no result set is refused. The database is checked with psql after each run."""

    SCHEMA = f"READONLY_{os.getpid()}"

    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{self.SCHEMA}" CASCADE; CREATE SCHEMA "{self.SCHEMA}"; '
             f'CREATE TABLE "{self.SCHEMA}"."T" ("ID" integer); '
             f'INSERT INTO "{self.SCHEMA}"."T" VALUES (1), (2);')

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{self.SCHEMA}" CASCADE;')
        super().tearDown()

    def database_state(self):
        tables = psql("select table_name from information_schema.tables "
                      f"where table_schema = '{self.SCHEMA}' order by 1")
        return tables, psql(f'select "ID" from "{self.SCHEMA}"."T" order by 1')

    def run_query(self, sql, dest):
        session = self.write_session("q.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f"Sql={sql}", f"DestFile={dest}", "Encoding=UTF-8", "DestHeader=0",
            "DestQuotedBy=None"])
        if os.path.exists(self.log):
            os.remove(self.log)
        return subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                              capture_output=True, env=self.env, timeout=120)

    def test_statements_without_rows_are_refused_and_undone(self):
        s = f'"{self.SCHEMA}"'
        before = self.database_state()
        for sql in (f"create table {s}.\"NEW\" (\"X\" integer)",
                    f'insert into {s}."T" values (3)',
                    f'delete from {s}."T"',
                    f'drop table {s}."T"',
                    f'select 1; drop table {s}."T"'):
            with self.subTest(sql):
                dest = os.path.join(self.dir, "none.csv")
                result = self.run_query(sql, dest)
                self.assertEqual(result.returncode, 1, result.stderr)
                last = sql.split("; ")[-1]
                self.assertIn(f"The query returns no rows: {last}", self.log_lines())
                self.assertIn("Convert Failed", self.log_lines())
                self.assertFalse(os.path.exists(dest))
                self.assertEqual(self.database_state(), before)

    def test_rows_of_a_changing_query_are_read_and_the_change_undone(self):
        s = f'"{self.SCHEMA}"'
        before = self.database_state()
        cases = [  # the SQL, the rows it exports
            (f'insert into {s}."T" values (7) returning "ID"', "7\r\n"),
            (f'delete from {s}."T" where "ID" = 1; select "ID" from {s}."T" order by 1', "2\r\n"),
            (f'create table {s}."TMP" as select 5 as "ID"; select "ID" from {s}."TMP"',
             "5\r\n"),
        ]
        for sql, rows in cases:
            with self.subTest(sql):
                dest = os.path.join(self.dir, "rows.csv")
                result = self.run_query(sql, dest)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read_bytes(dest).decode(), rows)
                self.assertEqual(self.database_state(), before)


if __name__ == "__main__":
    unittest.main()
