"""Integers, floats, dates, times and timestamps at their edges, NULLs, and texts with
characters past ASCII and one longer than a block's room for it, exported to CSV through a
session and read back with Python's csv beside psql's COPY of the same rows: a value read or
written wrong (a cut extreme integer, a lost fraction digit, a text cut inside a character)
shows as a wrong cell. Where the driver's own conversion gives other text than the server's
(a fraction a time does not hold), the cell is the driver's. The rows repeat past a block, so that blocks read ahead are in it too. Without
the database the tests skip, and fail under CI=true."""
import csv
import io
import os
import subprocess
import unittest

import e2e_support
from e2e_support import ProgramRunCase

SCHEMA = f"TYPEDVALUES_{os.getpid()}"
REPEATS = 130  # rows = REPEATS times the edge rows: more than a block of 2000

LONG_TEXT = "long " + "x" * 5000 + "\U0001F600" * 3000 + " end"

COLUMNS = [("ID", "int"), ("S", "smallint"), ("I", "integer"), ("B", "bigint"),
           ("F", "double precision"), ("R", "real"), ("D", "date"), ("T", "time"),
           ("TS", "timestamp"), ("TXT", "text")]
FLOATS = {"F", "R"}  # compared as the doubles they read as: the shortest text may differ

# The edge rows, a SQL literal a column.
EDGE_ROWS = [
    (1, "-32768", "-2147483648", "-9223372036854775808", "-1.7976931348623157e308",
     "-3.4028235e38", "'0001-01-01'", "'00:00:00'", "'0001-01-01 00:00:00'", "'plain'"),
    (2, "32767", "2147483647", "9223372036854775807", "1.7976931348623157e308", "3.4028235e38",
     "'9999-12-31'", "'23:59:59'", "'9999-12-31 23:59:59.999999'", "'Grüße – ¥ Ω'"),
    (3, "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"),
    (4, "0", "-1", "1", "'NaN'", "'Infinity'", "'2024-02-29'", "'24:00:00'", "'2024-02-29 24:00:00'",
     "'\U0001D11E clef, \U0001F600 face'"),
    (5, "-1", "0", "-1", "'-Infinity'", "1.1", "'2000-02-29'", "'01:02:03.5'", "'0001-01-01 00:00:00.000001'",
     "$$" + LONG_TEXT + "$$"),
    (6, "1", "1", "0", "'-0'", "1e-45", "'1999-12-31'", "'12:00:00'",
     "'1582-10-04 23:59:59'", "''"),
    (7, "2", "2", "2", "4.9e-324", "0.1", "'2024-01-02'", "'12:34:56'", "'2024-01-02 03:04:05'",
     "'a,b\"c'"),
]
# Fractions of one to six digits (the server keeps microseconds), trailing zeros and none.
FRACTIONS = ["1", "12", "123", "1234", "12345", "123456", "000001", "100000", "050000"]
for number, fraction in enumerate(FRACTIONS, start=8):
    EDGE_ROWS.append((number, str(number), str(-number), str(number * 1000000007),
                      f"{number}.0 / 7", f"{number}.0 / 3", "'1970-01-01'", "'00:00:01'",
                      f"'2024-06-30 23:59:59.{fraction}'", f"'row {number}'"))

# Cells where the program's text is the driver's conversion of the server's value and not the
# server's own text: a time whose fraction its type does not hold. (Only values a DB2 column can
# hold are here: the test server's infinite and BC timestamps have no DB2 counterpart.)
DRIVER_TEXT = {
    (5, "T"): "01:02:03",
}
# Where the columns lie in the rows read: "REPEAT" comes first.
AT = {name: at + 1 for at, (name, _) in enumerate(COLUMNS)}


def setUpModule():
    if e2e_support.DSN:
        values = ",\n".join(
            "(" + ", ".join(f"({value})::{kind}" for value, (_, kind) in zip(row, COLUMNS)) + ")"
            for row in EDGE_ROWS)
        columns = ", ".join(f'"{name}" {kind}' for name, kind in COLUMNS)
        e2e_support.psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."EDGES" ({columns});
            INSERT INTO "{SCHEMA}"."EDGES" VALUES {values};
            CREATE TABLE "{SCHEMA}"."ROWS" AS
              SELECT r AS "REPEAT", e.* FROM generate_series(1, {REPEATS}) r, "{SCHEMA}"."EDGES" e;
            """)


def tearDownModule():
    if e2e_support.DSN:
        e2e_support.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


class TypedValues(ProgramRunCase):
    def export(self, fetch):
        odbc_ini = os.path.join(self.dir, f"odbc-{fetch}.ini")
        with open(os.environ["ODBCINI"], encoding="utf-8") as source:
            lines = [line for line in source if not line.startswith("Fetch=")]
        with open(odbc_ini, "w", encoding="utf-8") as f:
            f.write("".join(lines) + (f"Fetch={fetch}\n" if fetch else ""))
        dest = os.path.join(self.dir, f"rows-{fetch}.csv")
        session = self.write_session(f"rows-{fetch}.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f'Sql=select * from "{SCHEMA}"."ROWS" order by "REPEAT", "ID"',
            f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,", 'DestQuotedBy="',
            "DestHeader=0", "ErrorsToAllow=0"])
        result = subprocess.run(
            [e2e_support.BRANNOCH, f"session={session}", f"logfile={self.log}",
             *e2e_support.LOGON],
            capture_output=True, env=dict(self.env, ODBCINI=odbc_ini), timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(dest, newline="", encoding="utf-8") as f:
            return list(csv.reader(f))

    def test_values_read_as_the_server_holds_them_at_any_prefetch(self):
        expected = list(csv.reader(io.StringIO(e2e_support.psql(
            f'COPY (SELECT * FROM "{SCHEMA}"."ROWS" ORDER BY "REPEAT", "ID") TO STDOUT CSV'))))
        self.assertEqual(len(expected), REPEATS * len(EDGE_ROWS))
        for row in expected:
            for (edge, column), text in DRIVER_TEXT.items():
                if row[AT["ID"]] == str(edge):
                    row[AT[column]] = text
        self.assertIn(LONG_TEXT, {row[AT["TXT"]] for row in expected})
        for fetch in (None, 1000):
            with self.subTest(fetch=fetch):
                rows = self.export(fetch)
                self.assertEqual(len(rows), len(expected))
                for got, want in zip(rows, expected):
                    for name in FLOATS:
                        at = AT[name]
                        if got[at] and want[at]:
                            got[at], want[at] = repr(float(got[at])), repr(float(want[at]))
                    self.assertEqual(got, want)


if __name__ == "__main__":
    unittest.main()
