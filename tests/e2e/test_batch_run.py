"""A batch file made by `dbtool batch make` runs its session the way cron starts it: through
sh, with an empty environment but HOME and PATH, the logon taken from the session's "SourceDB"
section and the data source from ~/.odbc.ini. The output is read back with Python's csv module."""
import csv
import glob
import io
import os
import subprocess
import sys
import unittest

from e2e_support import BRANNOCH, DSN, ProgramRunCase

DBTOOL = sys.argv.pop(1)


class BatchRun(ProgramRunCase):
    def setUp(self):
        super().setUp()
        # The data source as a user keeps it for cron, in a file of their own. unixODBC looks for
        # ~/.odbc.ini in the home of the password database, not in $HOME, and a test must not
        # write into the real home: so the run names the file through ODBCINI, which a crontab
        # line can set just as well.
        drivers = glob.glob("/usr/lib/*/odbc/psqlodbcw.so")
        self.assertTrue(drivers, "missing: psqlodbcw.so (Debian package odbc-postgresql)")
        with open(os.path.join(self.dir, ".odbc.ini"), "w") as f:
            f.write(f"[{DSN}]\nDriver={drivers[0]}\nServername=127.0.0.1\n"
                    f"Port={os.environ['BRANNOCH_TEST_PGPORT']}\nDatabase=sample\nCommLog=0\n")
        self.dest = os.path.join(self.dir, "out dir", "orders.csv")
        self.session = self.write_session("orders $1.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            'Sql=select "ID", "CUSTOMER" from "SALES"."ORDERS" order by "ID";',
            f"DestFile={self.dest}", "Encoding=UTF-8", "DestDelimiter=,", 'DestQuotedBy="',
            "DestHeader=1", "ErrorsToAllow=0"])

    def make_and_run(self, password):
        made = subprocess.run([DBTOOL, "batch", "make", "--exe", BRANNOCH, self.session,
                               f"db2_server={DSN}", "db2_username=db2inst1",
                               f"db2_password={password}"],
                              capture_output=True, text=True, env=self.env)
        self.assertEqual(made.returncode, 0, made.stderr)
        batch = os.path.join(self.dir, "orders $1.sh")
        self.assertEqual(made.stdout, f"File {batch} Created.\n")
        odbc_ini = os.path.join(self.dir, ".odbc.ini")
        return subprocess.run(["env", "-i", f"HOME={self.dir}", "PATH=/usr/bin:/bin",
                               f"ODBCINI={odbc_ini}", "sh", batch],
                              capture_output=True, cwd="/", timeout=120)

    def test_scheduled_run_exports_and_prints_nothing(self):
        run = self.make_and_run("secret")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))
        with open(self.dest, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [["ID", "CUSTOMER"], ["1", "Alpha"], ["2", "Müller & Söhne"],
                                ["3", "Nulls"]])
        with open(os.path.join(self.dir, "orders $1.log"), encoding="utf-8") as f:
            self.assertIn("End Convert", f.read())

    def test_wrong_password_in_the_logon_section_fails_the_run(self):
        run = self.make_and_run("wrong")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout, b"")
        # cron mails what a run prints: one line saying why, and nothing else.
        lines = run.stderr.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertTrue(lines[0].startswith("brannoch: "), lines[0])
        self.assertFalse(os.path.exists(self.dest))


if __name__ == "__main__":
    unittest.main()
