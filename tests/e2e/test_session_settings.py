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
import shutil
import sqlite3
import subprocess
import unittest
import xml.etree.ElementTree as ET

from e2e_support import BRANNOCH, LOGON, ProgramRunCase

PGHOST = os.environ.get("BRANNOCH_TEST_PGHOST", "127.0.0.1")
PGPORT = os.environ.get("BRANNOCH_TEST_PGPORT", "55432")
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


def psql(sql=None, script=None, user="db2inst1"):
    command = ["psql", "-X", "-q", "-A", "-t", "-h", PGHOST, "-p", PGPORT, "-U", user,
               "-d", "sample", "-v", "ON_ERROR_STOP=1"]
    command += ["-f", script] if script else ["-c", sql]
    result = subprocess.run(command, capture_output=True, text=True,
                            env=dict(os.environ, PGPASSWORD="secret",
                                     PGOPTIONS="-c client_min_messages=warning"))
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout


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

    @unittest.skipUnless(shutil.which("sqlite3"), "the sqlite3 shell is not installed")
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
            {"ID": "1", "B": str(BIGINT_MIN), "F": "nan", "X": "00FF10"},
            {"ID": "2", "T": "", "B": "9223372036854775807", "F": "inf", "X": "",
             "N": '{"admin":true}'},
            {"ID": "3", "T": "null", "F": "-inf", "N": "two\nlines"},
            {"ID": "4", "T": '{"admin":true}', "B": "0", "X": "00", "N": ""}])

    def test_csv_writes_null_and_the_empty_text_alike_and_the_smallest_bigint_whole(self):
        dest = os.path.join(self.dir, "vals.csv")
        self.run_session("c.uld", self.table_lines("Csv", dest, extra=[
            "DestDelimiter=,", 'DestQuotedBy="', "DestReplaceCRLF=0"]))
        rows = list(csv.reader(io.StringIO(self.read_bytes(dest).decode(), newline="")))
        self.assertEqual([row[2] for row in rows], [str(BIGINT_MIN), "9223372036854775807", "",
                                                    "0"])
        self.assertEqual([row[1] for row in rows], ["", "", "null", '{"admin":true}'])


if __name__ == "__main__":
    unittest.main()
