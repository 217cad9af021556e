"""`dbtool dialect ... upsert` run twice in psql, `dbtool createtable --run` with DB2 types, and
dates as `dbtool date rewrite` prepares them for DB2, against the test database
(scripts/services/postgres.sh). Without it the tests skip, and fail under CI=true."""
import os
import subprocess
import sys
import tempfile
import unittest

DBTOOL = sys.argv.pop(1)
DSN = os.environ.get("BRANNOCH_TEST_DSN", "")
PARAMS = f"db2_server={DSN} db2_username=db2inst1 db2_password=secret"


def run(*args):
    """Runs dbtool; its output is decoded without newline translation (statements hold CR LF)."""
    done = subprocess.run([DBTOOL, *args], capture_output=True)
    return subprocess.CompletedProcess(done.args, done.returncode, done.stdout.decode("utf-8"),
                                       done.stderr.decode("utf-8"))


def psql(*args):
    return subprocess.run(
        ["psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-h", os.environ["BRANNOCH_TEST_PGHOST"],
         "-p", os.environ["BRANNOCH_TEST_PGPORT"], "-U", "db2inst1", "-d", "sample", *args],
        capture_output=True, text=True, env={**os.environ, "PGPASSWORD": "secret"})


class DatabaseDialect(unittest.TestCase):
    def setUp(self):
        if not DSN:
            if os.environ.get("CI") == "true":
                self.fail("the test database is not running (CI=true)")
            self.skipTest("the test database is not running")

    def run_statement(self, statement, **variables):
        """Runs the statement in psql, whose variables fill the :NAME placeholders."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "statement.sql")
            with open(path, "w", encoding="utf-8", newline="") as handle:
                handle.write(statement + ";\n")
            arguments = []
            for name, value in variables.items():
                arguments += ["-v", f"{name}={value}"]
            done = psql(*arguments, "-f", path)
            self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_postgres_upsert_inserts_then_updates(self):
        table = "public.dialect_upsert"
        self.assertEqual(psql("-c", f'drop table if exists {table}; create table {table} '
                                    '("ID" int primary key, "NAME" varchar(20))').returncode, 0)
        try:
            made = run("dialect", "PostgreSQL", "upsert", table, "ID", "ID,NAME")
            self.assertEqual(made.returncode, 0, made.stderr)
            self.run_statement(made.stdout, ID="1", NAME="'first'")
            self.run_statement(made.stdout, ID="1", NAME="'second'")
            self.run_statement(made.stdout, ID="2", NAME="'other'")
            self.assertEqual(psql("-c", f'select * from {table} order by 1').stdout,
                             "1|second\n2|other\n")
        finally:
            psql("-c", f"drop table if exists {table}")

    def test_postgres_upsert_of_a_key_only_table_inserts_once(self):
        table = "public.dialect_keys"
        self.assertEqual(psql("-c", f'drop table if exists {table}; '
                                    f'create table {table} ("K" int primary key)').returncode, 0)
        try:
            made = run("dialect", "Postgres", "upsert", table, "K", "K")
            self.assertEqual(made.returncode, 0, made.stderr)
            self.run_statement(made.stdout, K="7")
            self.run_statement(made.stdout, K="7")
            self.assertEqual(psql("-c", f"select * from {table}").stdout, "7\n")
        finally:
            psql("-c", f"drop table if exists {table}")

    def test_createtable_runs_the_db2_statements(self):
        columns = ["ID:integer:pk:auto", "NAME:varchar(40):notnull:default=it's", "NOTE:clob",
                   "FLAG:smallint:default=true", "AMOUNT:decimal(18, 2)",
                   "CREATED:timestamp:default=now", "DATA:blob", "RATE:double", "TITLE:vargraphic"]
        psql("-c", 'drop table if exists public."CREATED_BY_DBTOOL"')
        try:
            made = run("createtable", "public", "CREATED_BY_DBTOOL", *columns,
                       "--index", "IX:NAME:unique", "--index", "IX2:FLAG,AMOUNT",
                       "--params", PARAMS, "--run")
            self.assertEqual((made.returncode, made.stderr), (0, ""))
            self.assertTrue(made.stdout.startswith('create table "public"."CREATED_BY_DBTOOL" (\r\n'))
            inserted = psql("-c", 'insert into public."CREATED_BY_DBTOOL" ("NOTE") values (\'n\')',
                            "-c", 'select "ID", "NAME", "FLAG", "CREATED" is not null '
                                  'from public."CREATED_BY_DBTOOL"')
            self.assertEqual(inserted.stdout, "INSERT 0 1\n1|it's|1|t\n", inserted.stderr)
            indexes = psql("-c", "select indexname, indexdef like '%UNIQUE%' from pg_indexes "
                                 "where tablename = 'CREATED_BY_DBTOOL' order by 1")
            self.assertEqual(indexes.stdout,
                             "ix2_created_by_dbtool|f\nix_created_by_dbtool|t\n"
                             "pk_created_by_dbtool|t\n")
            again = run("createtable", "public", "CREATED_BY_DBTOOL", "ID:integer",
                        "--params", PARAMS, "--run")
            self.assertEqual(again.returncode, 1)
            self.assertIn('relation "CREATED_BY_DBTOOL" already exists', again.stderr)
        finally:
            psql("-c", 'drop table if exists public."CREATED_BY_DBTOOL"')

    def test_dates_rewritten_for_db2_are_stored_whole(self):
        # The value as `date rewrite` prepares it goes into a timestamp column; what the table
        # holds is the written time, its zone dropped and its own seconds and fraction kept.
        cases = [
            ("ISODATE", 'ISODate("2020-01-05T10:20:30")', "2020-01-05 10:20:30.000"),
            ("ISODATE", 'ISODate("2020-01-05T10:20:30.123")', "2020-01-05 10:20:30.123"),
            ("ISODATE", 'ISODate("2020-01-05T10:20:30.123-05:00")', "2020-01-05 10:20:30.123"),
            ("YYYY-MM-DD HH24:MI:SS TZR", "2020-01-05 10:20:30", "2020-01-05 10:20:30.000"),
            ("YYYY-MM-DD HH24:MI:SS TZR", "2020-01-05 10:20:30+02:00", "2020-01-05 10:20:30.000"),
        ]
        table = "public.dialect_dates"
        created = psql("-c", f"drop table if exists {table}; "
                             f"create table {table} (id int, stamp timestamp(3))")
        self.assertEqual(created.returncode, 0, created.stderr)
        try:
            for number, (date_format, value, expected) in enumerate(cases):
                with self.subTest(value=value, format=date_format):
                    made = run("date", "rewrite", "DB2", date_format, value)
                    self.assertEqual((made.returncode, made.stderr), (0, ""))
                    stored = psql("-c", f"insert into {table} values ({number}, "
                                        f"'{made.stdout.strip()}') returning "
                                        "to_char(stamp, 'YYYY-MM-DD HH24:MI:SS.MS')")
                    self.assertEqual((stored.returncode, stored.stderr), (0, ""))
                    self.assertEqual(stored.stdout.splitlines()[0], expected)
        finally:
            psql("-c", f"drop table if exists {table}")


if __name__ == "__main__":
    unittest.main()
