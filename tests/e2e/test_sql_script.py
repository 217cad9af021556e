"""End-to-end runs of sessions with DestType Sql against the test database
(scripts/services/postgres.sh), whose scripts are then executed by real engines: psql with
ON_ERROR_STOP into a copy of the source table (compared with EXCEPT both ways), and the
sqlite3 shell. Without the database the tests skip, and fail under CI=true."""
import os
import sqlite3
import subprocess
import unittest
from decimal import Decimal

from e2e_support import BRANNOCH, DSN, ProgramRunCase
PGHOST = os.environ.get("BRANNOCH_TEST_PGHOST", "127.0.0.1")
PGPORT = os.environ.get("BRANNOCH_TEST_PGPORT", "55432")
LOGON = ["db2_server=" + DSN, "db2_username=db2inst1", "db2_password=secret"]
SCHEMA = f"SQLSCRIPT_{os.getpid()}"

# Every awkward value a script must carry through: quotes, apostrophes, backslashes, CR LF,
# non-ASCII, texts that look like placeholders or the "'&" pair, NULL numbers and dates,
# decimals and timestamps with fractions.
SOURCE_ROWS = [
    (1, 'say "hi"', "1234.50", "2023-01-05", "2023-01-05 10:11:12", "0.1", "it's"),
    (2, "C:\\dir\\ and \\'", "-0.01", "2023-02-28", "2023-02-28 23:59:59.123456", "1e20",
     "line1\r\nline2"),
    (3, "Grüße 日本語 😀", None, None, None, None, ":p_NAME_0 and :p_ID_0"),
    (4, "R&D '&' co", "0.00", "1999-12-31", "2000-01-01 00:00:00.5", "-2.5e-7", "'; --"),
]
COLUMNS = '"ID", "NAME", "AMOUNT", "D", "TS", "RATE", "NOTE"'


def sql_literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


class SqlScriptExport(ProgramRunCase):
    def setUp(self):
        super().setUp()
        rows = ",\n".join("(" + ",".join(sql_literal(v) for v in row) + ")"
                          for row in SOURCE_ROWS)
        self.psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."SRC" ("ID" integer PRIMARY KEY, "NAME" varchar(60) NOT NULL,
              "AMOUNT" decimal(12,2), "D" date, "TS" timestamp, "RATE" double precision,
              "NOTE" varchar(200) NOT NULL);
            INSERT INTO "{SCHEMA}"."SRC" ({COLUMNS}) VALUES {rows};
            CREATE TABLE "{SCHEMA}"."DST" (LIKE "{SCHEMA}"."SRC" INCLUDING ALL);
            """)

    def tearDown(self):
        self.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')
        super().tearDown()

    def psql(self, sql=None, script=None):
        command = ["psql", "-X", "-q", "-A", "-t", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1",
                   "-d", "sample", "-v", "ON_ERROR_STOP=1"]
        command += ["-f", script] if script else ["-c", sql]
        result = subprocess.run(command, capture_output=True, text=True,
                                env=dict(os.environ, PGPASSWORD="secret",
                                         PGOPTIONS="-c client_min_messages=warning"))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def export(self, name, extra, table="SRC"):
        dest = os.path.join(self.dir, name)
        session = os.path.join(self.dir, name + ".uld")
        lines = ["[Unload]", "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Sql",
                 f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
                 "Encoding=UTF-8", "ErrorsToAllow=0", *extra]
        with open(session, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        log = os.path.join(self.dir, name + ".log")
        result = subprocess.run([BRANNOCH, f"session={session}", f"logfile={log}", *LOGON],
                                capture_output=True, env=self.env, timeout=120)
        with open(log, encoding="utf-8") as f:
            log_text = f.read()
        self.assertEqual(result.returncode, 0, log_text)
        return dest, log_text

    def pg_export(self, name, mode, key=""):
        return self.export(name, ["DestDBType=PostgreSQL", f"DestSchema={SCHEMA}",
                                  "DestTable=DST", f"DestMode={mode}", f"DestUpdateKey={key}"])

    def differences(self):
        src, dst = f'"{SCHEMA}"."SRC"', f'"{SCHEMA}"."DST"'
        return self.psql(f"SELECT count(*) FROM (SELECT * FROM {src} EXCEPT SELECT * FROM {dst}) a;"
                         f"SELECT count(*) FROM (SELECT * FROM {dst} EXCEPT SELECT * FROM {src}) b;"
                         ).split()

    def test_postgresql_replace_script_reproduces_the_source_rows(self):
        # A row that the Replace mode's DELETE must remove.
        self.psql(f"""INSERT INTO "{SCHEMA}"."DST" ({COLUMNS})
                      VALUES (9, 'stale', 1, NULL, NULL, NULL, 'x');""")
        script, log = self.pg_export("replace.sql", "")
        with open(script, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(f'delete from "{SCHEMA}"."DST";\r\n'.encode()))
        self.assertEqual(data.count(b"\r\n  values ("), len(SOURCE_ROWS))
        self.assertIn(b"\r\n  values (1,'say \"hi\"',1234.50,", data)
        self.assertIn("Total Convert Records: 4", log)
        self.psql(script=script)
        self.assertEqual(self.differences(), ["0", "0"])

    def test_postgresql_update_script_restores_changed_rows(self):
        self.psql(f'INSERT INTO "{SCHEMA}"."DST" SELECT * FROM "{SCHEMA}"."SRC";'
                  f"""UPDATE "{SCHEMA}"."DST" SET "NAME" = 'changed', "AMOUNT" = 7,
                      "D" = '2001-01-01', "TS" = NULL, "NOTE" = '' WHERE "ID" IN (1, 3);""")
        self.assertNotEqual(self.differences(), ["0", "0"])
        script, _ = self.pg_export("update.sql", "Update", "ID")
        with open(script, "rb") as f:
            self.assertTrue(f.read().startswith(f'update "{SCHEMA}"."DST" set "NAME"='.encode()))
        self.psql(script=script)
        self.assertEqual(self.differences(), ["0", "0"])

    def test_postgresql_upsert_script_run_twice_leaves_the_same_rows(self):
        self.psql(f'INSERT INTO "{SCHEMA}"."DST" SELECT * FROM "{SCHEMA}"."SRC" WHERE "ID" < 3;'
                  f"""UPDATE "{SCHEMA}"."DST" SET "NAME" = 'changed' WHERE "ID" = 2;""")
        script, _ = self.pg_export("upsert.sql", "Upsert", "ID")
        for _ in range(2):
            self.psql(script=script)
            self.assertEqual(self.differences(), ["0", "0"])

    def test_update_with_a_key_that_is_no_column_writes_nothing(self):
        dest = os.path.join(self.dir, "bad.sql")
        with open(dest, "w") as f:
            f.write("earlier")
        session = os.path.join(self.dir, "bad.uld")
        with open(session, "w", encoding="utf-8") as f:
            f.write("\n".join([
                "[Unload]", "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Sql",
                f"SourceSchema={SCHEMA}", "SourceTable=SRC", f"DestFile={dest}",
                "Encoding=UTF-8", "DestDBType=PostgreSQL", "DestTable=DST", "DestMode=Update",
                "DestUpdateKey=CODE"]) + "\n")
        log = os.path.join(self.dir, "bad.log")
        result = subprocess.run([BRANNOCH, f"session={session}", f"logfile={log}", *LOGON],
                                capture_output=True, env=self.env, timeout=120)
        self.assertEqual(result.returncode, 1)
        with open(log, encoding="utf-8") as f:
            self.assertIn("The update key CODE is not a destination column", f.read())
        with open(dest) as f:
            self.assertEqual(f.read(), "earlier")

    def test_postgresql_script_with_date_formats_goes_through_to_timestamp(self):
        fields = "|".join(name + "##" + fmt + "#" for name, fmt in [
            ("ID", ""), ("NAME", ""), ("AMOUNT", ""), ("D", "yyyy-mm-dd"),
            ("TS", "yyyy-mm-dd hh24:mi:ss.ffffff"), ("RATE", ""), ("NOTE", "")])
        script, _ = self.export("dates.sql", [
            "DestDBType=PostgreSQL", f"DestSchema={SCHEMA}", "DestTable=DST", "DestMode=Insert",
            f"Fields={fields}"])
        with open(script, "rb") as f:
            self.assertIn(b"to_timestamp('2023-02-28 23:59:59.123456','YYYY-MM-DD HH24:MI:SS.US')",
                          f.read())
        self.psql(script=script)
        self.assertEqual(self.differences(), ["0", "0"])

    def test_sqlite_script_runs_in_the_sqlite3_shell(self):
        script, _ = self.export("lite.sql", ["DestDBType=SQLite", "DestTable=DST",
                                             "DestMode=Replace"])
        database = os.path.join(self.dir, "lite.db")
        with sqlite3.connect(database) as connection:
            connection.execute("CREATE TABLE DST (ID INTEGER PRIMARY KEY, NAME TEXT, "
                               "AMOUNT NUMERIC, D TEXT, TS TEXT, RATE REAL, NOTE TEXT)")
        # The shell's own file reading: the script runs as the shell reads it.
        result = subprocess.run(["sqlite3", "-bail", database, f".read {script}"],
                                capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        # The shell's line reader drops the CR of CR LF even inside a literal: the values are
        # compared after a run of the script as one SQL text (the DELETE makes it repeatable).
        with open(script, encoding="utf-8", newline="") as f:
            sql = f.read()
        result = subprocess.run(["sqlite3", "-bail", database, sql], capture_output=True,
                                text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with sqlite3.connect(database) as connection:
            rows = connection.execute("SELECT * FROM DST ORDER BY ID").fetchall()
        expected = [(row[0], row[1], None if row[2] is None else float(Decimal(row[2])),
                     row[3], row[4], None if row[5] is None else float(row[5]), row[6])
                    for row in SOURCE_ROWS]
        self.assertEqual(rows, expected)


if __name__ == "__main__":
    unittest.main()
