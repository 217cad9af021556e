"""End-to-end runs of `brannoch session=...` against the test database
(scripts/services/postgres.sh) for what session settings promise: NULL kept apart from the empty
text in every output, values written as each output can hold them, row windows, large objects
in their own files, the user's query run once. Outputs are read back by independent readers
(psql, sqlite3, Python's csv, json and ElementTree). Without the database the tests skip, and
fail under CI=true."""
import csv
import io
import json
import math
import os
import socket
import sqlite3
import subprocess
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from e2e_support import BRANNOCH, LOGON, ProgramRunCase, psql

SCHEMA = f"SETTINGS_{os.getpid()}"
BIGINT_MIN = -9223372036854775808

# NULL against the empty text in text and binary columns, texts that read like NULL or like
# JSON, the extreme BIGINTs, the floats without a number literal and a bare LF.
VALUES_TABLE = f'"{SCHEMA}"."VALS"'
VALUES_DDL = f"""
    CREATE TABLE {VALUES_TABLE} ("ID" integer PRIMARY KEY, "T" varchar(40), "B" bigint,
      "F" double precision, "X" bytea, "N" clob);
    INSERT INTO {VALUES_TABLE} VALUES
      (1, NULL, {BIGINT_MIN}, 'NaN', '\\x00ff10', NULL),
      (2, '', 9223372036854775807, 'Infinity', '', '{{"admin":true}}'),
      (3, 'null', NULL, '-Infinity', NULL, E'two\\nlines'),
      (4, '{{"admin":true}}', 0, NULL, '\\x00', '');
    """
# The rows as Python values (bytes for binary data); F of row 1 is NaN.
VALUES_ROWS = [
    (1, None, BIGINT_MIN, math.nan, b"\x00\xff\x10", None),
    (2, "", 9223372036854775807, math.inf, b"", '{"admin":true}'),
    (3, "null", None, -math.inf, None, "two\nlines"),
    (4, '{"admin":true}', 0, None, b"\x00", ""),
]
VALUES_NAMES = ["ID", "T", "B", "F", "X", "N"]




class SettingsCase(ProgramRunCase):
    """A private schema with the values table, and a session runner."""

    def setUp(self):
        super().setUp()
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";' + VALUES_DDL)

    def tearDown(self):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def run_session(self, name, lines, expect=0, logon=LOGON, env=None):
        """Runs a session of one [Unload] section; returns the log's lines."""
        session = self.write_session(name, lines)
        result = subprocess.run([BRANNOCH, f"session={session}", *logon, f"logfile={self.log}"],
                                capture_output=True, env=env or self.env, timeout=300)
        lines = self.log_lines() if os.path.exists(self.log) else []
        self.assertEqual(result.returncode, expect, "\n".join(lines) + result.stderr.decode())
        return lines

    def table_lines(self, dest_type, dest, table="VALS", extra=()):
        return ["ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
                f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
                "Encoding=UTF-8", "ErrorsToAllow=0", *extra]

    def query_lines(self, dest_type, dest, sql, extra=()):
        return ["ConvertType=QueryToSelectFile", "SourceType=Query", f"DestType={dest_type}",
                f"SQL={sql}", f"DestFile={dest}", "Encoding=UTF-8", "ErrorsToAllow=0", *extra]


class NullAndValues(SettingsCase):
    def test_postgresql_script_gives_back_the_source_rows(self):
        script = os.path.join(self.dir, "vals.sql")
        self.run_session("s.uld", self.table_lines("Sql", script, extra=[
            "DestDBType=PostgreSQL", f"DestSchema={SCHEMA}", "DestTable=DST"]))
        data = self.read_bytes(script)
        self.assertIn(b"'\\x00ff10'::bytea", data)
        self.assertIn(b"'NaN'::float8", data)
        psql(f'CREATE TABLE "{SCHEMA}"."DST" (LIKE {VALUES_TABLE});')
        psql(script=script)
        # NaN equals NaN here, and NULL differs from the empty text and the empty bytes.
        rows = psql(f'SELECT count(*) FROM (SELECT * FROM {VALUES_TABLE} EXCEPT '
                    f'SELECT * FROM "{SCHEMA}"."DST") a; SELECT count(*) FROM '
                    f'(SELECT * FROM "{SCHEMA}"."DST" EXCEPT SELECT * FROM {VALUES_TABLE}) b;'
                    f'SELECT count(*) FROM "{SCHEMA}"."DST" WHERE "T" IS NULL')
        self.assertEqual(rows.split(), ["0", "0", "1"])

    def test_sqlite_script_keeps_null_bytes_and_infinities(self):
        # SQLite has no NaN: the query leaves row 1's float out.
        script = os.path.join(self.dir, "vals.sql")
        sql = (f'select "ID", "T" as "E]F", "B", case when "ID" = 1 then null else "F" end as "F",'
               f' "X", "N" from {VALUES_TABLE} order by "ID"')
        self.run_session("s.ulq", self.query_lines("Sql", script, sql, [
            "DestDBType=SQLite", "DestTable=DST", "DestMode=Insert"]))
        database = os.path.join(self.dir, "vals.db")
        with sqlite3.connect(database) as connection:
            connection.execute('CREATE TABLE DST (ID INTEGER, "E]F" TEXT, B INTEGER, F REAL, '
                               'X BLOB, N TEXT)')
        with open(script, encoding="utf-8", newline="") as f:
            result = subprocess.run(["sqlite3", "-bail", database, f.read()],
                                    capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with sqlite3.connect(database) as connection:
            rows = connection.execute("SELECT * FROM DST ORDER BY ID").fetchall()
        expected = [row[:3] + (None if row[0] == 1 else row[3],) + row[4:] for row in VALUES_ROWS]
        self.assertEqual(rows, expected)

    def test_json_has_null_strings_and_exact_numbers(self):
        dest = os.path.join(self.dir, "vals.json")
        self.run_session("j.uld", self.table_lines("Json", dest, extra=["JsonFormat=JSON Lines"]))
        rows = [json.loads(line) for line in self.read_bytes(dest).decode().splitlines()]
        self.assertEqual([(r["ID"], r["T"], r["B"], r["X"], r["N"]) for r in rows], [
            (1, None, BIGINT_MIN, "00FF10", None),
            (2, "", 9223372036854775807, "", '{"admin":true}'),
            (3, "null", None, None, "two\nlines"),
            (4, '{"admin":true}', 0, "00", "")])

    def test_xml_leaves_null_out_and_keeps_the_empty_text(self):
        dest = os.path.join(self.dir, "vals.xml")
        self.run_session("x.uld", self.table_lines("Xml", dest))
        root = ET.fromstring(self.read_bytes(dest))
        self.assertEqual([{child.tag: (child.text or "").strip() for child in record}
                          for record in root], [
            {"ID": "1", "B": str(BIGINT_MIN), "F": "NaN", "X": "00FF10"},
            {"ID": "2", "T": "", "B": "9223372036854775807", "F": "Infinity", "X": "",
             "N": '{"admin":true}'},
            {"ID": "3", "T": "null", "F": "-Infinity", "N": "two\nlines"},
            {"ID": "4", "T": '{"admin":true}', "B": "0", "X": "00", "N": ""}])

    def test_csv_writes_null_and_the_empty_text_alike_and_the_smallest_bigint_whole(self):
        dest = os.path.join(self.dir, "vals.csv")
        self.run_session("c.uld", self.table_lines("Csv", dest, extra=[
            "DestDelimiter=,", 'DestQuotedBy="', "DestReplaceCRLF=0"]))
        rows = list(csv.reader(io.StringIO(self.read_bytes(dest).decode(), newline="")))
        self.assertEqual([row[2] for row in rows], [str(BIGINT_MIN), "9223372036854775807", "",
                                                    "0"])
        self.assertEqual([row[1] for row in rows], ["", "", "null", '{"admin":true}'])


class RowsAndExecutions(SettingsCase):
    """Row windows, how often the user's statement runs, and a count that is out of date."""

    def setUp(self):
        super().setUp()
        # Every execution of a statement over RUNS (the rows or a count) takes one number of
        # the sequence, which counts down from 995: the first execution reads 995 rows, a
        # later one a row less.
        psql(f"""CREATE SEQUENCE "{SCHEMA}"."CALLS" INCREMENT BY -1 START WITH 995
                   MAXVALUE 995;
                 CREATE VIEW "{SCHEMA}"."RUNS" AS SELECT g AS "N"
                   FROM generate_series(1, nextval('"{SCHEMA}"."CALLS"')::int) g;""")

    def executions(self):
        value = psql(f'SELECT 995 - last_value + CASE WHEN is_called THEN 1 ELSE 0 END '
                     f'FROM "{SCHEMA}"."CALLS"')
        return int(value)

    def csv_ids(self, path):
        return [row[0] for row in csv.reader(io.StringIO(self.read_bytes(path).decode(),
                                                         newline=""))]

    def test_a_query_runs_once_and_a_count_never_cuts_its_rows(self):
        dest = os.path.join(self.dir, "runs.csv")
        lines = self.run_session("r.ulq", self.query_lines(
            "Csv", dest, f'select "N" from "{SCHEMA}"."RUNS"', ["DestDelimiter=,"]))
        # The rows' statement alone: a command-line run shows no progress, so nothing counts.
        self.assertEqual(self.executions(), 1)
        self.assertEqual(len(self.csv_ids(dest)), 995)
        self.assertIn("Total Convert Records: 995", lines)

    def test_a_window_counts_once_and_a_count_never_cuts_its_rows(self):
        dest = os.path.join(self.dir, "runs.csv")
        lines = self.run_session("r.ulq", self.query_lines(
            "Csv", dest, f'select "N" from "{SCHEMA}"."RUNS"',
            ["DestDelimiter=,", "LoadRowsType=PART", "LoadRows=0", "SkipRows=1"]))
        # The rows' statement and the window's count, which (taken after the rows' statement
        # here) saw a row less; every row after the skipped one is written all the same.
        self.assertEqual(self.executions(), 2)
        self.assertEqual(len(self.csv_ids(dest)), 994)
        self.assertIn("Total Convert Records: 994", lines)

    def test_a_table_session_selects_once(self):
        dest = os.path.join(self.dir, "runs.csv")
        self.run_session("r.uld", self.table_lines("Csv", dest, table="RUNS",
                                                   extra=["DestDelimiter=,"]))
        self.assertEqual(self.executions(), 1)
        self.assertEqual(len(self.csv_ids(dest)), 995)

    def test_a_statement_that_changes_data_runs_once_and_changes_nothing(self):
        psql(f'CREATE TABLE "{SCHEMA}"."LOG" ("ID" serial, "T" text)')
        dest = os.path.join(self.dir, "added.csv")
        sql = f'insert into "{SCHEMA}"."LOG" ("T") values (\'x\') returning "ID"'
        self.run_session("i.ulq", self.query_lines("Csv", dest, sql, ["DestDelimiter=,"]))
        # A query session writes into no database: the row is taken back. The sequence, which
        # no rollback resets, shows that the statement ran once.
        self.assertEqual(psql(f'SELECT count(*) FROM "{SCHEMA}"."LOG"').strip(), "0")
        self.assertEqual(psql(f'SELECT last_value FROM "{SCHEMA}"."LOG_ID_seq"').strip(), "1")
        self.assertEqual(self.csv_ids(dest), ["1"])

    def test_leading_statements_run_once_and_what_they_change_is_taken_back(self):
        # Leading statements ran three times in one run (the session's load, the run's own
        # description and its read each ran them): a sequence advanced by 3.
        psql(f'''CREATE SEQUENCE "{SCHEMA}"."SEQ";
                 CREATE TABLE "{SCHEMA}"."LOG" ("ID" serial, "T" text);''')
        seq = f'"{SCHEMA}"."SEQ"'
        log = f'"{SCHEMA}"."LOG"'
        cases = [
            # (the query, the IDs written, a check by psql afterwards and its answer)
            (f"select nextval('{seq}'); select 1", ["1"],
             f"SELECT last_value FROM {seq}", "1"),
            # What only the leading statements make is read by the last one, and is gone.
            (f'create table "{SCHEMA}"."MADE" ("V" int); insert into "{SCHEMA}"."MADE" '
             f'values (7), (8); select * from "{SCHEMA}"."MADE" order by 1', ["7", "8"],
             f"SELECT to_regclass('\"{SCHEMA}\".\"MADE\"') IS NULL", "t"),
            (f"insert into {log} (\"T\") values ('x'); select count(*) from {log}", ["1"],
             f"SELECT count(*) FROM {log}", "0"),
        ]
        for sql, ids, check, answer in cases:
            with self.subTest(sql):
                dest = os.path.join(self.dir, "lead.csv")
                self.run_session("lead.ulq", self.query_lines("Csv", dest, sql,
                                                              ["DestDelimiter=,"]))
                self.assertEqual(self.csv_ids(dest), ids)
                self.assertEqual(psql(check).strip(), answer)
        # The serial's sequence, which no rollback resets: the insert ran once.
        self.assertEqual(psql(f'SELECT last_value FROM "{SCHEMA}"."LOG_ID_seq"').strip(), "1")

    def test_transaction_control_is_refused_before_anything_runs(self):
        # A COMMIT among the statements once kept what they did (rows inserted three times).
        psql(f'''CREATE SEQUENCE "{SCHEMA}"."SEQ";
                 CREATE TABLE "{SCHEMA}"."LOG" ("ID" serial, "T" text);
                 INSERT INTO "{SCHEMA}"."LOG" ("T") VALUES ('kept');''')
        log = f'"{SCHEMA}"."LOG"'
        made = f'"{SCHEMA}"."MADE"'
        control = "The query may not control its transaction: "
        cases = [
            (f"insert into {log} (\"T\") values ('x'); commit; select 1", control + "commit"),
            (f"create table {made} (\"V\" int); commit; select 1", control + "commit"),
            (f"select nextval('\"{SCHEMA}\".\"SEQ\"'); END; select 1", control + "END"),
            (f"savepoint a; delete from {log}; select 1", control + "savepoint a"),
            (f"set transaction read write; select 1", control + "set transaction read write"),
            (f"truncate table {log}; select 1",
             f"The query may not run what a rollback does not take back: truncate table {log}"),
        ]
        for sql, message in cases:
            with self.subTest(sql):
                dest = os.path.join(self.dir, "refused.csv")
                with open(dest, "wb") as f:
                    f.write(b"earlier\r\n")
                session = self.write_session("refused.ulq", self.query_lines(
                    "Csv", dest, sql, ["DestDelimiter=,"]))
                result = subprocess.run(
                    [BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                    capture_output=True, env=self.env, timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].endswith(": " + message), lines)
                self.assertIn(message, self.log_lines())
                self.assertEqual(self.read_bytes(dest), b"earlier\r\n")
                os.remove(self.log)
        # Nothing ran: no row, no table, no number of either sequence taken.
        self.assertEqual(psql(f'SELECT "T" FROM {log}').strip(), "kept")
        self.assertEqual(psql(f"SELECT to_regclass('\"{SCHEMA}\".\"MADE\"') IS NULL").strip(),
                         "t")
        self.assertEqual(psql(f'SELECT last_value, is_called FROM "{SCHEMA}"."SEQ"').strip(),
                         "1|f")
        self.assertEqual(psql(f'SELECT last_value FROM "{SCHEMA}"."LOG_ID_seq"').strip(), "1")

    def test_row_windows(self):
        window = ["LoadRowsType=PART"]
        cases = [
            # (LoadRows, SkipRows, the IDs written)
            (2, 1, ["2", "3"]),
            (0, 3, ["4"]),       # no row count: every row after the skipped ones
            (10, 2, ["3", "4"]),
        ]
        for load, skip, ids in cases:
            with self.subTest(load=load, skip=skip):
                dest = os.path.join(self.dir, f"w{load}_{skip}.csv")
                self.run_session("w.uld", self.table_lines("Csv", dest, extra=[
                    "DestDelimiter=,", 'DestQuotedBy="', *window, f"LoadRows={load}",
                    f"SkipRows={skip}"]))
                self.assertEqual(self.csv_ids(dest), ids)

    def test_a_window_past_the_end_fails_the_item(self):
        for skip in (4, 9):
            with self.subTest(skip=skip):
                dest = os.path.join(self.dir, f"past{skip}.csv")
                lines = self.run_session("p.uld", self.table_lines("Csv", dest, extra=[
                    "DestDelimiter=,", 'DestQuotedBy="', "LoadRowsType=PART", "LoadRows=2",
                    f"SkipRows={skip}"]), expect=1)
                self.assertIn(f"Error: Skip rows ({skip}) >= Total rows (4)", "\n".join(lines))
                self.assertFalse(os.path.exists(dest) and self.read_bytes(dest))

    def test_a_window_over_an_uncounted_query_still_skips(self):
        # A leading statement makes the count fail: the total is unknown.
        dest = os.path.join(self.dir, "uncounted.csv")
        sql = f'set search_path to "{SCHEMA}"; select "ID" from "VALS" order by "ID"'
        for skip, ids in ((1, ["2", "3", "4"]), (9, [])):
            with self.subTest(skip=skip):
                self.run_session("u.ulq", self.query_lines("Csv", dest, sql, [
                    "DestDelimiter=,", "LoadRowsType=PART", "LoadRows=0", f"SkipRows={skip}"]))
                self.assertEqual(self.csv_ids(dest), ids)


class LargeObjectFiles(SettingsCase):
    def test_large_objects_go_to_files_of_their_own(self):
        dest = os.path.join(self.dir, "lob.csv")
        root = os.path.join(self.dir, "lobs")
        os.mkdir(root)
        self.run_session("l.uld", self.table_lines("Csv", dest, extra=[
            "DestDelimiter=,", 'DestQuotedBy="', "ExportBlob=1", "ExportClob=1", "ToSeparateFile=1",
            f"FolderRoot={root}", "FolderFileCount=3"]))
        rows = list(csv.reader(io.StringIO(self.read_bytes(dest).decode(), newline="")))

        def path(record, field):
            return os.path.join(root, f"{record // 3:08d}", f"{record:08d}.{field}.blob")

        # The X (bytea) and N (clob) columns are paths; NULL has no file and stays empty.
        expected_files = {}
        for record, row in enumerate(VALUES_ROWS, start=1):
            for column, field in ((4, "X"), (5, "N")):
                value = row[column]
                if value is None:
                    self.assertEqual(rows[record - 1][column], "")
                    self.assertFalse(os.path.exists(path(record, field)))
                    continue
                self.assertEqual(rows[record - 1][column], path(record, field))
                expected_files[path(record, field)] = (value if isinstance(value, bytes)
                                                       else value.encode())
        for file, content in expected_files.items():
            self.assertEqual(self.read_bytes(file), content, file)
        self.assertEqual(sorted(os.listdir(root)), ["00000000", "00000001"])


class LongTextValues(SettingsCase):
    """Long character values (a clob and a varchar without a length) come in blocks of rows;
    the ones longer than the block's buffers are read again whole: none is cut or lost, and a
    character of two UTF-16 units or two UTF-8 bytes at the buffer's end stays whole."""

    def setUp(self):
        super().setUp()
        # Around and above the 4000 UTF-16 units a buffer holds, at different rows of the
        # 50-row blocks, between short values and NULLs.
        values = {}
        for row, units in enumerate((3998, 3999, 4000, 4001, 9000, 70000)):
            values[row * 17 + 3] = "a" * (units - 1) + "é"
            values[row * 17 + 9] = "b" * (units - 2) + "😀"
        self.rows = []
        for row in range(1, 121):
            text = values.get(row, None if row % 5 == 0 else f"short {row} ü")
            if row == 2:
                text = ""
            self.rows.append((row, text))

        def literal(text):
            return "NULL" if text is None else "'" + text + "'"
        fill = os.path.join(self.dir, "longs_fill.sql")
        with open(fill, "w", encoding="utf-8") as f:
            f.write(f'CREATE TABLE "{SCHEMA}"."LONGS" ("ID" integer PRIMARY KEY, "C" clob, '
                    f'"V" varchar, "AFTER" integer); INSERT INTO "{SCHEMA}"."LONGS" VALUES ' +
                    ", ".join(f"({row}, {literal(text)}, {literal(text)}, {row * 2})"
                              for row, text in self.rows) + ";")
        psql(script=fill)

    def test_every_long_value_arrives_whole_in_every_output(self):
        expected = [(row, text, text, row * 2) for row, text in self.rows]
        csv_dest = os.path.join(self.dir, "longs.csv")
        self.run_session("c.uld", self.table_lines("Csv", csv_dest, table="LONGS", extra=[
            "DestDelimiter=,", 'DestQuotedBy="', "DestReplaceCRLF=0"]))
        rows = list(csv.reader(io.StringIO(self.read_bytes(csv_dest).decode(), newline="")))
        # CSV writes NULL as the empty field.
        self.assertEqual([(int(r[0]), r[1], r[2], int(r[3])) for r in rows],
                         [(row, c or "", v or "", after) for row, c, v, after in expected])

        json_dest = os.path.join(self.dir, "longs.json")
        self.run_session("j.uld", self.table_lines("Json", json_dest, table="LONGS", extra=[
            "JsonFormat=JSON Lines"]))
        rows = [json.loads(line) for line in self.read_bytes(json_dest).decode().splitlines()]
        self.assertEqual([(r["ID"], r["C"], r["V"], r["AFTER"]) for r in rows], expected)

        # The SQL script run back into the database gives the very rows.
        script = os.path.join(self.dir, "longs.sql")
        self.run_session("s.uld", self.table_lines("Sql", script, table="LONGS", extra=[
            "DestDBType=PostgreSQL", f"DestSchema={SCHEMA}", "DestTable=BACK"]))
        psql(f'CREATE TABLE "{SCHEMA}"."BACK" (LIKE "{SCHEMA}"."LONGS");')
        psql(script=script)
        counts = psql(f'SELECT count(*) FROM (SELECT * FROM "{SCHEMA}"."LONGS" EXCEPT '
                      f'SELECT * FROM "{SCHEMA}"."BACK") a; SELECT count(*) FROM '
                      f'(SELECT * FROM "{SCHEMA}"."BACK" EXCEPT SELECT * FROM '
                      f'"{SCHEMA}"."LONGS") b; SELECT count(*) FROM "{SCHEMA}"."BACK"')
        self.assertEqual(counts.split(), ["0", "0", "120"])


class TextOutputs(SettingsCase):
    SQL = (f'select "ID", "T" as "say ""hi""", "N" from {VALUES_TABLE} order by "ID"')

    def test_an_empty_delimiter_is_the_kinds_own_and_a_txt_file_needs_one(self):
        for kind, reader_delimiter in (("Csv", ","), ("Tsv", "\t")):
            with self.subTest(kind=kind):
                dest = os.path.join(self.dir, "out." + kind.lower())
                self.run_session("t.ulq", self.query_lines(kind, dest, self.SQL, [
                    f"FileType={kind}", "DestDelimiter=", 'DestQuotedBy="', "DestHeader=1"]))
                rows = list(csv.reader(io.StringIO(self.read_bytes(dest).decode(), newline=""),
                                       delimiter=reader_delimiter))
                # The header's inner quotes are doubled; LF, like CR LF, became one blank.
                self.assertEqual(rows, [["ID", 'say "hi"', "N"], ["1", "", ""],
                                        ["2", "", '{"admin":true}'], ["3", "null", "two lines"],
                                        ["4", '{"admin":true}', ""]])
        dest = os.path.join(self.dir, "out.txt")
        lines = self.run_session("t.ulq", self.query_lines("Txt", dest, self.SQL, [
            "FileType=Txt", "DestDelimiter="]), expect=1)
        self.assertIn("The text file has no delimiter: set DestDelimiter", "\n".join(lines))

    def test_unquoted_values_that_cannot_be_read_back_are_row_errors(self):
        dest = os.path.join(self.dir, "out.csv")
        lines = self.run_session("n.ulq", self.query_lines("Csv", dest, self.SQL, [
            "FileType=Csv", "DestDelimiter=,", "DestQuotedBy=None", "ErrorsToAllow=10"]),
            expect=2)
        # Rows 2 and 4 hold a quote and a comma in JSON-looking text; rows 1 and 3 go out.
        self.assertEqual(self.read_bytes(dest), b"1,,\r\n3,null,two lines\r\n")
        log = "\n".join(lines)
        self.assertIn("Set Value Error, at  Row 2, Col: 2 [N]", log)
        self.assertIn("which an unquoted file cannot hold (DestQuotedBy=None)", log)
        bad = os.path.join(self.dir, "Documents", "Brannoch", "_bad.csv")
        self.assertTrue(os.path.exists(bad), os.listdir(os.path.dirname(bad)))


class StalledServer(SettingsCase):
    def test_a_server_that_never_answers_fails_the_logon_after_the_login_timeout(self):
        # Accepts connections and never says a word: without a login timeout the run would
        # wait for ever.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        accepted = []
        stop = threading.Event()

        def accept():
            listener.settimeout(0.5)
            while not stop.is_set():
                try:
                    accepted.append(listener.accept()[0])
                except OSError:
                    pass

        thread = threading.Thread(target=accept)
        thread.start()
        try:
            port = listener.getsockname()[1]
            dest = os.path.join(self.dir, "never.csv")
            started = time.monotonic()
            env = dict(self.env, BRANNOCH_ODBC_TCPIP=(
                "DRIVER={PostgreSQL Unicode};SERVER=%HOST%;PORT=%PORT%;DATABASE=%DATABASE%;"
                "UID=%UID%;PWD=%PWD%;"))
            lines = self.run_session("s.ulq", self.query_lines("Csv", dest, "select 1", [
                "DestDelimiter=,"]), expect=1, env=env, logon=[
                "db2_server=sample", "db2_username=db2inst1", "db2_password=secret",
                "db2_protocol=TCPIP", "db2_hostname=127.0.0.1", f"db2_port={port}"])
            elapsed = time.monotonic() - started
        finally:
            stop.set()
            thread.join()
            for connection in accepted:
                connection.close()
            listener.close()
        self.assertTrue(accepted)
        self.assertGreater(elapsed, 25)
        self.assertLess(elapsed, 120)
        self.assertIn("Can not via cmd login database sample.", "\n".join(lines))
        self.assertIn("timeout", "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
