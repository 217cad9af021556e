"""`dbtool dbwrite` into the test database (scripts/services/postgres.sh) and into SQLite files
(libsqliteodbc): every write strategy, NULL against the empty text, exact decimals, binary
values, failing rows that fail alone, Replace, Update and Upsert. What lands in the tables is
read back with psql and sqlite3. Without the database the PostgreSQL tests skip, and fail under
CI=true."""
import csv
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

DBTOOL = sys.argv.pop(1)
DSN = os.environ.get("BRANNOCH_TEST_DSN", "")
PARAMS = f"db2_server={DSN} db2_username=db2inst1 db2_password=secret"
SQLITE_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"


def target():
    # BoolsAsChar=0: booleans are described as booleans, not as texts.
    return ("DRIVER={PostgreSQL Unicode};SERVER=" + os.environ.get("BRANNOCH_TEST_PGHOST", "") +
            ";PORT=" + os.environ.get("BRANNOCH_TEST_PGPORT", "") +
            ";DATABASE=sample;UID=db2inst1;PWD=secret;BoolsAsChar=0;")


def run(*args):
    return subprocess.run([DBTOOL, "dbwrite", *args], capture_output=True, text=True)


def psql(sql):
    done = subprocess.run(
        ["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", os.environ["BRANNOCH_TEST_PGHOST"],
         "-p", os.environ["BRANNOCH_TEST_PGPORT"], "-U", "db2inst1", "-d", "sample", "-c", sql],
        capture_output=True, text=True, env={**os.environ, "PGPASSWORD": "secret"})
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return done.stdout


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as handle:
        csv.writer(handle).writerows(rows)


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as handle:
        return list(csv.reader(handle))


# Every kind of value, NULL (an empty field of a typed column) and the empty text apart.
HEADER = ["id", "name", "amount", "big", "ratio", "flag", "day", "stamp", "data", "order id"]
ROWS = [
    ["1", 'Ärger "x", \U0001F600', "12345678901234567890.1234567891", "9007199254740993", "0.1",
     "True", "2024-02-29", "2024-01-02 03:04:05.123456", "DEADBEEF", "7"],
    ["2", "", "", "", "", "", "", "", "", ""],
    ["3", "three", "-1.5", "-42", "1e300", "False", "1999-12-31", "2000-01-01 00:00:00", "00ff",
     "8"],
]
# The same rows as PostgreSQL values; NULL where the typed field was empty (empty binary data are
# empty bytes).
EXPECTED = """(1,'Ärger "x", \U0001F600',12345678901234567890.1234567891,9007199254740993,0.1,true,
  '2024-02-29','2024-01-02 03:04:05.123456','\\xdeadbeef'::bytea,7),
 (2,'',null,null,null,null,null,null,'\\x'::bytea,null),
 (3,'three',-1.5,-42,1e300,false,'1999-12-31','2000-01-01 00:00:00','\\x00ff'::bytea,8)"""
CREATE = ("create table {table} (id integer primary key, name varchar(40), amount numeric(30,10), "
          "big bigint, ratio double precision, flag boolean, day date, stamp timestamp(6), "
          "data bytea, \"order id\" integer)")


class PostgresTest(unittest.TestCase):
    def setUp(self):
        if not DSN:
            if os.environ.get("CI") == "true":
                self.fail("the test database is not running (CI=true)")
            self.skipTest("the test database is not running")
        self.folder = tempfile.mkdtemp()
        psql("create schema if not exists dbwrite")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def fresh(self, table, create=CREATE):
        psql(f"drop table if exists dbwrite.child; drop table if exists {table} cascade; " +
             create.format(table=table))

    def assert_same_rows(self, table, expected_values):
        """EXCEPT both ways against the expected rows in a table of the same types, with NULL
        compared as NULL (is not distinct from)."""
        counts = psql(f"create temp table e as select * from {table} limit 0; "
                      f"insert into e values {expected_values}; "
                      f"select (select count(*) from e where not exists (select 1 from {table} t "
                      f"where (t.*) is not distinct from (e.*))), (select count(*) from {table} t "
                      f"where not exists (select 1 from e where (t.*) is not distinct from (e.*)))")
        self.assertEqual(counts, "0|0\n")

    def assert_every_array_mode_writes(self, source, table, create, expected_values, rows):
        """The rows of SOURCE written into a fresh TABLE one by one, in arrays and by the loader:
        every row goes in and the table holds EXPECTED_VALUES."""
        for mode in ("one_by_one", "batch_operate", "loader"):
            with self.subTest(mode=mode):
                self.fresh(table, create)
                done = run("--file", source, "--target", target(), "--engine", "DB2", "--table",
                           table, "--write-mode", mode)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, f"Success {rows} 0\n", ""))
                self.assert_same_rows(table, expected_values)

    def test_every_strategy_writes_every_kind_of_value(self):
        source = os.path.join(self.folder, "values.txt")
        write_csv(source, [HEADER, *ROWS])
        # values_array and simple_upsert write SQL literals: they take the target's own dialect.
        for engine, mode in (("DB2", ""), ("DB2", "one_by_one"), ("DB2", "batch_operate"),
                             ("DB2", "loader"), ("Postgres", "values_array"),
                             ("Postgres", "simple_upsert"), ("Postgres", "")):
            with self.subTest(engine=engine, mode=mode):
                self.fresh("dbwrite.kinds")
                extra = ["--write-mode", mode, "--key", "id"] if mode else []
                done = run("--file", source, "--target", target(), "--engine", engine, "--table",
                           "dbwrite.kinds", *extra)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, "Success 3 0\n", ""))
                self.assert_same_rows("dbwrite.kinds", EXPECTED)

    def test_values_past_the_first_rows_land_as_in_the_first(self):
        # Past the first rows of a run most values take a shorter road: every kind of value
        # after thirty rows of plain ones (texts beyond ASCII after ASCII ones in one array)
        # lands as it does in the first rows.
        source = os.path.join(self.folder, "later.txt")
        filler = [[str(10 + n)] + ROWS[2][1:] for n in range(30)]
        later = [[str(100 + int(row[0]))] + row[1:] for row in ROWS]
        write_csv(source, [HEADER, *ROWS, *filler, *later])
        columns = ['"' + name + '"' for name in HEADER[1:]]
        first = ", ".join("a." + column for column in columns)
        again = ", ".join("b." + column for column in columns)
        for mode in ("one_by_one", "batch_operate", "loader"):
            with self.subTest(mode=mode):
                self.fresh("dbwrite.later")
                done = run("--file", source, "--target", target(), "--engine", "DB2", "--table",
                           "dbwrite.later", "--write-mode", mode)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, f"Success {len(ROWS) * 2 + 30} 0\n", ""))
                psql("drop table if exists dbwrite.later_first; create table dbwrite.later_first "
                     "as select * from dbwrite.later where id < 10")
                self.assert_same_rows("dbwrite.later_first", EXPECTED)
                self.assertEqual(psql(
                    "select count(*) from dbwrite.later a join dbwrite.later b on b.id = a.id + 100 "
                    f"where row({first}) is not distinct from row({again})"), f"{len(ROWS)}\n")

    def test_numbers_and_texts_keep_every_digit_and_character(self):
        # The extreme integers, doubles of 17 digits and at the ends of their range, NaN and
        # infinity among finite ones, and ASCII texts with and without other texts beside them
        # in one array: the same values whether rows go alone or in arrays.
        source = os.path.join(self.folder, "numbers.txt")
        write_csv(source, [
            ["id", "n", "big", "ratio", "name", "code"],
            ["1", "-2147483648", "-9223372036854775808", "0.30000000000000004", "plain", "A"],
            ["2", "2147483647", "9223372036854775807", "-1e-300", "Grüße 日本", "B"],
            ["3", "0", "0", "1.7976931348623157e308", "x", "C"],
            ["4", "7", "-1", "Infinity", "", "D"],
            ["5", "", "", "NaN", "😀", ""],
        ])
        expected = """(1,-2147483648,-9223372036854775808,0.30000000000000004,'plain','A'),
          (2,2147483647,9223372036854775807,-1e-300,'Grüße 日本','B'),
          (3,0,0,1.7976931348623157e308,'x','C'), (4,7,-1,'Infinity','','D'),
          (5,null,null,'NaN','😀','')"""
        self.assert_every_array_mode_writes(
            source, "dbwrite.numbers", "create table {table} (id integer, n integer, big bigint, "
            "ratio double precision, name varchar(20), code varchar(2))", expected, 5)

    def test_numbers_after_a_dollar_amount_keep_their_value(self):
        # The column's notation is taken from its first value ("$1.50"); later values without
        # the dollar sign are numbers all the same, not empty texts.
        source = os.path.join(self.folder, "dollars.txt")
        write_csv(source, [["id", "amount"], ["1", "$1.50"], ["2", "7"], ["3", "US$2,000.25"],
                           ["4", "-0.5"], ["5", ""]])
        expected = "(1,1.50),(2,7),(3,2000.25),(4,-0.5),(5,null)"
        self.assert_every_array_mode_writes(
            source, "dbwrite.dollars", "create table {table} (id integer, amount numeric(12,2))",
            expected, 5)

    def test_a_failing_row_fails_alone(self):
        # PostgreSQL aborts the transaction at a failed statement: without care every later row
        # fails until the commit, which then rolls back the rows counted as written.
        self.fresh("dbwrite.alone", "create table {table} (id integer primary key, "
                                     "name varchar(10) not null)")
        source = os.path.join(self.folder, "rows.txt")
        bad = {5, 1000, 1500, 2500}
        write_csv(source, [["id", "name"]] + [[str(i), "far too long" if i in bad else f"n{i}"]
                                              for i in range(1, 2501)])
        # The driver's rollback level on errors: 0 leaves the server's aborted transaction as it
        # is, 1 rolls the whole transaction back, 2 (its default) only the statement.
        cases = [("DB2", "one_by_one", level) for level in ("0", "1", "2")] + [
            ("DB2", "batch_operate", "0"), ("DB2", "loader", "1"),
            ("Postgres", "values_array", "0"), ("Postgres", "one_by_one", "0")]
        for engine, mode, level in cases:
            with self.subTest(engine=engine, mode=mode, level=level):
                psql("truncate dbwrite.alone")
                log = os.path.join(self.folder, f"{mode}.log")
                done = run("--file", source, "--target", target() + f"Protocol=7.4-{level};",
                           "--engine", engine, "--table", "dbwrite.alone", "--write-mode", mode,
                           "--log", log)
                self.assertEqual((done.returncode, done.stdout), (2, "Partly 2496 4\n"),
                                 done.stderr)
                self.assertEqual(psql("select count(*), sum(id) from dbwrite.alone"),
                                 f"2496|{sum(range(1, 2501)) - sum(bad)}\n")
                self.assertEqual(read_csv(os.path.join(self.folder, "rows_bad.csv")),
                                 [["id", "name"]] + [[str(i), "far too long"] for i in sorted(bad)])
                with open(log, encoding="utf-8") as handle:
                    self.assertIn("value too long for type character varying(10)", handle.read())

    def test_the_insert_names_its_columns_unless_they_are_the_tables_in_order(self):
        # The statement of a failing row shows in the log. The table's own columns in its order
        # go by position; another order, a part of the columns or a table with one more column
        # keep the list. Every value lands in its column.
        create = ("create table {table} (id integer primary key, name varchar(10), "
                  "\"Code\" varchar(3))")
        cases = [
            ("", create, [["id", "name", "Code"], ["1", "one", "a"], ["2", "far too long", "b"],
                          ["3", "three", "c"]],
             '"lists" values', "1|one|a\n3|three|c\n"),
            ("Code,name,id", create, [["Code", "name", "id"], ["a", "one", "1"],
                                      ["b", "far too long", "2"], ["c", "three", "3"]],
             '"lists" ("Code","name","id")', "1|one|a\n3|three|c\n"),
            ("id,name", create, [["id", "name"], ["1", "one"], ["2", "far too long"],
                                 ["3", "three"]],
             '"lists" ("id","name")', "1|one|\n3|three|\n"),
            ("id,name,Code", create[:-1] + ", extra integer default 7)",
             [["id", "name", "Code"], ["1", "one", "a"], ["2", "far too long", "b"],
              ["3", "three", "c"]],
             '"lists" ("id","name","Code")', "1|one|a|7\n3|three|c|7\n"),
        ]
        for mode in ("one_by_one", "batch_operate", "loader"):
            for columns, table, rows, head, expected in cases:
                with self.subTest(mode=mode, columns=columns, head=head):
                    self.fresh("dbwrite.lists", table)
                    source = os.path.join(self.folder, "lists.txt")
                    write_csv(source, rows)
                    log = os.path.join(self.folder, "lists.log")
                    if os.path.exists(log):
                        os.remove(log)
                    extra = ["--columns", columns] if columns else []
                    done = run("--file", source, "--target", target(), "--engine", "DB2",
                               "--table", "dbwrite.lists", "--write-mode", mode, "--log", log,
                               *extra)
                    self.assertEqual(done.stdout, "Partly 2 1\n", done.stderr)
                    self.assertEqual(psql("select * from dbwrite.lists order by id"), expected)
                    with open(log, encoding="utf-8", newline="") as handle:
                        self.assertIn('insert into "dbwrite".' + head, handle.read())

    def test_values_the_columns_cannot_take_are_row_errors(self):
        self.fresh("dbwrite.checks", "create table {table} (id integer, flag boolean, data bytea)")
        source = os.path.join(self.folder, "checks.txt")
        write_csv(source, [["id", "flag", "data"], ["1", "yes", "00"], ["2", "1", "0G"],
                           ["3", "0", "ABC"], ["4", "true", "0a0B"], ["12.5", "1", ""]])
        for mode in ("one_by_one", "batch_operate"):
            with self.subTest(mode=mode):
                psql("truncate dbwrite.checks")
                done = run("--file", source, "--target", target(), "--engine", "DB2", "--table",
                           "dbwrite.checks", "--write-mode", mode)
                # A boolean that does not convert is not False; bad hex is not text.
                self.assertEqual(done.stdout, "Partly 1 4\n", done.stderr)
                self.assertEqual(psql("select id, flag, encode(data, 'hex') from dbwrite.checks"),
                                 "4|t|0a0b\n")

    def test_columns_mode_replace_update_and_upsert(self):
        self.fresh("dbwrite.modes", "create table {table} (id integer primary key, "
                                    "\"full name\" varchar(20), note varchar(20))")
        psql("insert into dbwrite.modes values (1, 'old', 'keep'), (9, 'gone', 'x')")
        source = os.path.join(self.folder, "modes.txt")
        write_csv(source, [["k", "n"], ["1", "one"], ["2", "two"]])
        common = ["--file", source, "--target", target(), "--table", "dbwrite.modes",
                  "--columns", "id,full name"]
        done = run(*common, "--engine", "Postgres", "--mode", "Upsert", "--key", "id")
        self.assertEqual(done.stdout, "Success 2 0\n", done.stderr)
        self.assertEqual(psql("select * from dbwrite.modes order by id"),
                         "1|one|keep\n2|two|\n9|gone|x\n")
        write_csv(source, [["k", "n"], ["2", "TWO"], ["3", "none"]])
        done = run(*common, "--engine", "DB2", "--mode", "Update", "--key", "id")
        self.assertEqual(done.stdout, "Success 2 0\n", done.stderr)
        self.assertEqual(psql("select * from dbwrite.modes order by id"),
                         "1|one|keep\n2|TWO|\n9|gone|x\n")
        # A table another one refers to cannot be truncated: Replace deletes its rows instead.
        psql("create table dbwrite.child (id integer references dbwrite.modes(id))")
        done = run(*common, "--engine", "DB2", "--mode", "Replace")
        self.assertEqual(done.stdout, "Success 2 0\n", done.stderr)
        self.assertEqual(psql("select * from dbwrite.modes order by id"), "2|TWO|\n3|none|\n")

    def test_db2_reader_source_keeps_null_and_the_empty_text(self):
        self.fresh("dbwrite.fromdb", "create table {table} (a integer, b varchar(10))")
        done = subprocess.run(
            [DBTOOL, "dbwrite", "--params", PARAMS, "--sql",
             "select 1 as a, '' as b union all select null, null union all select 3, 'x'",
             "--target", target(), "--engine", "DB2", "--table", "dbwrite.fromdb"],
            capture_output=True, text=True)
        self.assertEqual(done.stdout, "Success 3 0\n", done.stderr)
        self.assertEqual(psql("select count(*) from dbwrite.fromdb where (a, b) is not distinct "
                              "from (1, '') or (a, b) is not distinct from (null, null) or "
                              "(a, b) = (3, 'x')"), "3\n")

    def test_error_limit_and_failures(self):
        self.fresh("dbwrite.limit", "create table {table} (id integer primary key)")
        source = os.path.join(self.folder, "limit.txt")
        write_csv(source, [["id"], ["1"], ["1"], ["1"], ["1"], ["2"]])
        done = run("--file", source, "--target", target(), "--engine", "DB2", "--table",
                   "dbwrite.limit", "--errors", "1")
        self.assertEqual(done.stdout, "Partly 1 2\n", done.stderr)
        self.assertEqual(psql("select id from dbwrite.limit"), "1\n")
        cases = [
            (["--table", "dbwrite.missing"], "has no columns in the destination's catalog"),
            (["--table", "dbwrite.limit", "--write-mode", "values_array", "--mode", "Upsert",
              "--key", "id"], "values_array writes INSERT statements only"),
            (["--table", "dbwrite.limit", "--columns", "nope"], "Column nope is not a column"),
        ]
        for extra, message in cases:
            with self.subTest(message=message):
                done = run("--file", source, "--target", target(), "--engine", "DB2", *extra)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)


    def test_a_destination_that_takes_no_row_fails_the_item(self):
        """A read-only session and a user without INSERT privilege: once every row was tried and
        logged as bad (exit 2, a bad-row file as large as the source, nothing on stderr)."""
        source = os.path.join(self.folder, "many.txt")
        write_csv(source, [["id"]] + [[str(i)] for i in range(1, 5001)])
        read_only = target() + "ConnSettings=SET default_transaction_read_only = on;"
        for name, connection, reason in (
                ("read-only", read_only, "read-only transaction"),
                ("no privilege", target(), "permission denied")):
            for engine, mode in (("DB2", "one_by_one"), ("DB2", "batch_operate"),
                                 ("DB2", "loader"), ("Postgres", "values_array")):
                with self.subTest(name=name, mode=mode):
                    self.fresh("dbwrite.refusing", "create table {table} (id integer primary key)")
                    if name == "no privilege":  # the owner gives up its own right to insert
                        psql("revoke insert on dbwrite.refusing from db2inst1")
                    bad = os.path.join(self.folder, "many_bad.csv")
                    if os.path.exists(bad):
                        os.remove(bad)
                    done = run("--file", source, "--target", connection, "--engine", engine,
                               "--table", "dbwrite.refusing", "--write-mode", mode)
                    self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertIn(reason, done.stderr)
                    self.assertEqual(psql("select count(*) from dbwrite.refusing"), "0\n")
                    rows = read_csv(bad)[1:] if os.path.exists(bad) else []
                    self.assertEqual(rows, [])

    def replace_run(self, source, log, extra=()):
        return subprocess.Popen(
            [DBTOOL, "dbwrite", "--file", source, "--target", target(), "--engine", "Postgres",
             "--table", "dbwrite.rep", "--mode", "Replace", "--log", log, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait_for_replace_lock(self, holders=1):
        """Until that many runs hold or wait for the Replace's lock on the table."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if psql("select count(*) from pg_locks where relation = 'dbwrite.rep'::regclass "
                    "and mode = 'ShareRowExclusiveLock'") == f"{holders}\n":
                return
            time.sleep(0.05)
        self.fail("no run took the table")

    def test_replace_is_one_transaction(self):
        """Replace once emptied the table and committed before the first row: a killed run left
        it emptied and partly filled, and two runs at once interleaved their rows."""
        self.fresh("dbwrite.rep", "create table {table} (id integer primary key, "
                                  "name varchar(10) not null)")
        psql("insert into dbwrite.rep select i, 'old' from generate_series(1, 3) i")
        count = 60000
        sources = {}
        for name in ("a", "b"):
            sources[name] = os.path.join(self.folder, f"{name}.txt")
            write_csv(sources[name], [["id", "name"]] + [[str(i), name] for i in
                                                         range(1, count + 1)])
        # Killed mid-way: the table keeps its rows, and readers see them while the run writes.
        # The run is held at its row 30000 (a trigger waits for a lock this test holds), so that
        # it is killed mid-way however fast it writes.
        psql("create function dbwrite.hold_row() returns trigger language plpgsql as "
             "$$ begin perform pg_advisory_xact_lock_shared(4242); return new; end $$; "
             "create trigger hold_row before insert on dbwrite.rep for each row "
             "when (new.id = 30000) execute function dbwrite.hold_row()")
        holder = subprocess.Popen(
            ["psql", "-X", "-q", "-At", "-h", os.environ["BRANNOCH_TEST_PGHOST"], "-p",
             os.environ["BRANNOCH_TEST_PGPORT"], "-U", "db2inst1", "-d", "sample"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            env={**os.environ, "PGPASSWORD": "secret"})
        holder.stdin.write("select pg_advisory_lock(4242); select 'held';\n")
        holder.stdin.flush()
        while holder.stdout.readline().strip() != "held":
            pass
        run_a = self.replace_run(sources["a"], os.path.join(self.folder, "killed.log"))
        deadline = time.monotonic() + 60
        while (psql("select count(*) from pg_locks where locktype = 'advisory' and not granted")
               != "1\n"):
            self.assertIsNone(run_a.poll(), "the run ended before its row 30000")
            self.assertLess(time.monotonic(), deadline, "the run never reached its row 30000")
            time.sleep(0.05)
        self.assertEqual(psql("select count(*), min(name) from dbwrite.rep"), "3|old\n")
        run_a.kill()
        run_a.communicate()
        holder.communicate("select pg_advisory_unlock(4242);\n")
        psql("drop trigger hold_row on dbwrite.rep; drop function dbwrite.hold_row()")
        self.assertEqual(psql("select count(*), min(name) from dbwrite.rep"), "3|old\n")

        # Two runs at once: the second waits for the first, then replaces its rows whole.
        logs = [os.path.join(self.folder, f"{name}.log") for name in ("a", "b")]
        first = self.replace_run(sources["a"], logs[0])
        self.wait_for_replace_lock()
        second = self.replace_run(sources["b"], logs[1])
        for done in (first.communicate(), second.communicate()):
            self.assertEqual(done, (f"Success {count} 0\n", ""))
        self.assertEqual(psql("select count(*), count(distinct id), min(name), max(name) "
                              "from dbwrite.rep"), f"{count}|{count}|b|b\n")
        with open(logs[1], encoding="utf-8") as handle:
            self.assertIn("table is being replaced by another run", handle.read())

        # The DB2 dialect empties the table at once, as documented: a run that fails after that
        # leaves it emptied, and the log says so.
        psql("revoke insert on dbwrite.rep from db2inst1")
        log = os.path.join(self.folder, "db2.log")
        done = run("--file", sources["a"], "--target", target(), "--engine", "DB2", "--table",
                   "dbwrite.rep", "--mode", "Replace", "--log", log)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(psql("select count(*) from dbwrite.rep"), "0\n")
        with open(log, encoding="utf-8") as handle:
            self.assertIn("the run failed after the table was emptied; it holds only the rows "
                          "written before the failure", handle.read())

    def test_replace_keeps_failing_rows_apart_inside_its_transaction(self):
        """A row the database refuses fails alone within the Replace's transaction, whatever
        the driver does at a failed statement; when the driver ends the whole transaction, the
        item fails and the table keeps its rows."""
        self.fresh("dbwrite.rep", "create table {table} (id integer primary key, "
                                  "name varchar(10) not null)")
        source = os.path.join(self.folder, "rows.txt")
        bad = {5, 1000, 1500, 2500}
        write_csv(source, [["id", "name"]] + [[str(i), "far too long" if i in bad else f"n{i}"]
                                              for i in range(1, 2501)])
        for mode in ("one_by_one", "batch_operate", "loader", "values_array", "simple_upsert"):
            for level in ("0", "2"):
                with self.subTest(mode=mode, level=level):
                    psql("truncate dbwrite.rep; insert into dbwrite.rep values (9999, 'old')")
                    log = os.path.join(self.folder, f"{mode}{level}.log")
                    done = run("--file", source, "--target", target() + f"Protocol=7.4-{level};",
                               "--engine", "Postgres", "--table", "dbwrite.rep", "--mode",
                               "Replace", "--write-mode", mode, "--key", "id", "--log", log)
                    self.assertEqual((done.returncode, done.stdout), (2, "Partly 2496 4\n"),
                                     done.stderr)
                    self.assertEqual(psql("select count(*), sum(id) from dbwrite.rep"),
                                     f"2496|{sum(range(1, 2501)) - sum(bad)}\n")
                    self.assertEqual(read_csv(os.path.join(self.folder, "rows_bad.csv"))[1:],
                                     [[str(i), "far too long"] for i in sorted(bad)])
                    if mode == "one_by_one":
                        # Only rows the engine lost are written again: none when the driver
                        # took back the failed statement alone (level 2).
                        with open(log, encoding="utf-8") as handle:
                            replays = handle.read().count("rows are written again")
                        self.assertEqual(replays, len(bad) if level == "0" else 0)
        psql("truncate dbwrite.rep; insert into dbwrite.rep values (9999, 'old')")
        done = run("--file", source, "--target", target() + "Protocol=7.4-1;", "--engine",
                   "Postgres", "--table", "dbwrite.rep", "--mode", "Replace")
        self.assertEqual((done.returncode, done.stdout), (1, "Failed 0 0\n"), done.stderr)
        self.assertIn("ended the transaction that replaces the table", done.stderr)
        self.assertEqual(psql("select id, name from dbwrite.rep"), "9999|old\n")


class SqliteTest(unittest.TestCase):
    """The SQLite ODBC driver: another driver, another dialect, read back with sqlite3."""

    def setUp(self):
        if not os.path.exists(SQLITE_DRIVER):
            self.fail(f"missing: {SQLITE_DRIVER} (Debian package libsqliteodbc)")
        self.folder = tempfile.mkdtemp()
        self.database = os.path.join(self.folder, "target.db")
        with sqlite3.connect(self.database) as connection:
            connection.execute("create table t (id integer primary key, name text, "
                               "amount numeric, data blob, stamp timestamp)")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_strategies_into_sqlite(self):
        source = os.path.join(self.folder, "rows.txt")
        write_csv(source, [["id", "name", "amount", "data", "stamp"],
                           ["1", "", "12.25", "DEADBEEF", "2024-01-02 03:04:05.5"],
                           ["2", "two", "", "", ""], ["1", "dup", "1", "00", ""],
                           ["3", "three", "-3", "0102", "2024-01-02"]])
        for mode in ("one_by_one", "batch_operate", "values_array"):
            with self.subTest(mode=mode):
                with sqlite3.connect(self.database) as connection:
                    connection.execute("delete from t")
                log = os.path.join(self.folder, mode + ".log")
                done = run("--file", source, "--target",
                           f"DRIVER={SQLITE_DRIVER};Database={self.database}", "--engine",
                           "SQLite", "--table", "t", "--write-mode", mode, "--log", log)
                self.assertEqual(done.stdout, "Partly 3 1\n", done.stderr)
                with open(log, encoding="utf-8") as handle:
                    # SQLite keeps the transaction at a failed row: nothing is written again.
                    self.assertNotIn("rows are written again", handle.read())
                with sqlite3.connect(self.database) as connection:
                    rows = connection.execute(
                        "select id, name, typeof(name), amount, hex(data), typeof(data), stamp "
                        "from t order by id").fetchall()
                self.assertEqual(rows[0][:6], (1, "", "text", 12.25, "DEADBEEF", "blob"))
                self.assertEqual(rows[0][6], "2024-01-02 03:04:05.5")
                self.assertEqual(rows[1][1:3], ("two", "text"))
                self.assertEqual(rows[1][3:6], (None, "", "blob"))
                self.assertEqual(rows[2][:5], (3, "three", "text", -3, "0102"))

    def test_replace_is_one_transaction(self):
        """Killed mid-way, the table keeps its rows; two runs at once leave one run's rows whole;
        a disk that fills mid-way leaves the table as it was."""
        with sqlite3.connect(self.database) as connection:
            connection.execute("create table r (id integer primary key, name text not null)")
            connection.executemany("insert into r values (?, 'old')", [(i,) for i in (1, 2, 3)])
        count = 100000
        sources = {}
        for name in ("a", "b"):
            sources[name] = os.path.join(self.folder, f"{name}.txt")
            write_csv(sources[name], [["id", "name"]] + [[str(i), name] for i in
                                                         range(1, count + 1)])

        def start(name, database=self.database, mode="one_by_one"):
            return subprocess.Popen(
                [DBTOOL, "dbwrite", "--file", sources[name], "--target",
                 f"DRIVER={SQLITE_DRIVER};Database={database}", "--engine", "SQLite", "--table",
                 "r", "--mode", "Replace", "--write-mode", mode],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def journal_exists():
            return os.path.exists(self.database + "-journal")

        def wait_for_journal(process):
            deadline = time.monotonic() + 30
            while not journal_exists() and time.monotonic() < deadline and process.poll() is None:
                time.sleep(0.01)
            self.assertIsNone(process.poll(), "the run ended before its transaction was seen")

        def table():
            connection = sqlite3.connect(self.database)
            rows = connection.execute("select count(*), count(distinct id), min(name), "
                                      "max(name) from r").fetchone()
            connection.close()
            return rows

        # A reader's transaction keeps the run from committing (it waits for the reader), so
        # that it is killed mid-way however fast it writes.
        reader = sqlite3.connect(self.database, isolation_level=None)
        reader.execute("begin")
        self.assertEqual(reader.execute("select count(*) from r").fetchone(), (3,))
        killed = start("a")
        wait_for_journal(killed)
        self.assertEqual(reader.execute("select count(*), min(name) from r").fetchone(),
                         (3, "old"))
        killed.kill()
        killed.communicate()
        reader.execute("rollback")
        reader.close()
        self.assertEqual(table(), (3, 3, "old", "old"))

        first = start("a")
        wait_for_journal(first)
        second = start("b", mode="batch_operate")
        for done in (first.communicate(), second.communicate()):
            self.assertEqual(done, (f"Success {count} 0\n", ""))
        rows = table()
        self.assertEqual(rows[:2], (count, count))
        self.assertEqual(rows[2], rows[3])

        # A writer that holds the database past the driver's busy timeout: the run fails saying
        # why, and the table is untouched.
        holder = sqlite3.connect(self.database, isolation_level=None)
        holder.execute("begin immediate")
        done = run("--file", sources["b"], "--target",
                   f"DRIVER={SQLITE_DRIVER};Database={self.database};Timeout=500", "--engine",
                   "SQLite", "--table", "r", "--mode", "Replace")
        holder.execute("rollback")
        holder.close()
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn('"r": table is being replaced by another run', done.stderr)
        self.assertEqual(table(), rows)

        # Rows wide enough to fill the disk mid-way.
        write_csv(sources["a"], [["id", "name"]] + [[str(i), "a" * 200]
                                                    for i in range(1, 20001)])
        folder = self.mount("1m")
        database = os.path.join(folder, "full.db")
        for mode in ("one_by_one", "batch_operate", "values_array"):
            with self.subTest(mode=mode):
                if os.path.exists(database):
                    os.remove(database)
                connection = sqlite3.connect(database)
                with connection:
                    connection.execute("create table r (id integer primary key, name text)")
                    connection.executemany("insert into r values (?, 'old')",
                                           [(i,) for i in range(1, 1001)])
                connection.close()
                done = start("a", database, mode).communicate()
                self.assertEqual(done[0], "Failed 0 0\n", done[1])
                self.assertRegex(done[1], "disk is full")
                connection = sqlite3.connect(database)
                self.assertEqual(connection.execute("select count(*), min(name), max(name) "
                                                    "from r").fetchone(), (1000, "old", "old"))
                connection.close()

    def mount(self, size):
        folder = os.path.join(self.folder, "small")
        os.makedirs(folder, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.fail("mounting a small tmpfs needs root: " + mounted.stderr)
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        return folder

    def test_a_full_or_read_only_database_fails_the_item_keeping_each_row_once(self):
        """SQLite ends the transaction by itself when the disk fills: the rows since the last
        commit were once counted as written, rows went both into the table and the bad-row
        file, and the arrays kept their failed rows (time growing with the square of the rows).
        Now the item fails at once, no row is in both places and no row lacks a reason."""
        source = os.path.join(self.folder, "wide.txt")
        count = 20000
        write_csv(source, [["id", "name"]] + [[str(i), "n%d-" % i + "x" * 200]
                                              for i in range(1, count + 1)])
        folder = self.mount("1m")
        database = os.path.join(folder, "full.db")
        for case in ("full disk", "read-only"):
            for mode in ("one_by_one", "batch_operate", "loader", "values_array"):
                with self.subTest(case=case, mode=mode):
                    if case == "read-only":
                        subprocess.run(["mount", "-o", "remount,rw", folder], check=True)
                    if os.path.exists(database):
                        os.remove(database)
                    connection = sqlite3.connect(database)
                    with connection:
                        connection.execute("create table t (id integer primary key, name text)")
                        if case == "read-only":
                            connection.execute("insert into t values (0, 'kept')")
                    connection.close()
                    if case == "read-only":
                        subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
                    bad = os.path.join(self.folder, "wide_bad.csv")
                    if os.path.exists(bad):
                        os.remove(bad)
                    started = time.monotonic()
                    done = run("--file", source, "--target",
                               f"DRIVER={SQLITE_DRIVER};Database={database}", "--engine",
                               "SQLite", "--table", "t", "--write-mode", mode)
                    self.assertLess(time.monotonic() - started, 60)
                    self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertRegex(done.stderr, "disk is full|readonly|read-only")
                    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
                    in_table = {row[0] for row in connection.execute("select id from t")}
                    connection.close()
                    rows = read_csv(bad)[1:] if os.path.exists(bad) else []
                    self.assertEqual(rows, [])
                    self.assertTrue(in_table <= set(range(0, count + 1)))
                    if case == "read-only":
                        self.assertEqual(in_table, {0})
                    else:
                        self.assertLess(len(in_table), count)
        subprocess.run(["mount", "-o", "remount,rw", folder], check=True)


if __name__ == "__main__":
    unittest.main()
