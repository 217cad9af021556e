"""Exports under faults, run as a user would: `brannoch session=...` against the test database
(scripts/services/postgres.sh) while the disk fills, the server ends the session, the
destination is no regular file or another run writes it. After a failed run the earlier file
is byte for byte what it was, nothing temporary is left, the exit status is 1 and stderr holds
one line saying why; a successful run says nothing on stderr. Rows are counted with Python's
csv and xml parsers and compared with the log and the table. Without the database the tests
skip, and fail under CI=true."""
import csv
import io
import os
import re
import signal
import stat
import subprocess
import time
import unittest
import xml.etree.ElementTree as ET

import e2e_support
from e2e_support import BRANNOCH, DSN, LOGON, ProgramRunCase

SCHEMA = f"FAULTS_{os.getpid()}"
BIG_ROWS = 200000  # about 8 MB of CSV: seconds of work, and more than the small disk holds
EARLIER = b"the earlier export\r\n"
LONG_ROWS = 100000  # about 1 KB of distinct text a row: past the shared strings kept in memory


def psql(sql):
    return e2e_support.psql(sql).strip()


def setUpModule():
    if DSN:
        psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."BIG" AS
              SELECT n AS "ID", md5(n::text) AS "HASH" FROM generate_series(1, {BIG_ROWS}) n;
            CREATE TABLE "{SCHEMA}"."SMALL" AS SELECT * FROM "{SCHEMA}"."BIG" WHERE "ID" <= 3;
            -- The rows of BIG, the server half a minute on the middle one: an export of it is
            -- still running when the test acts on it, however fast the rows before it came.
            CREATE VIEW "{SCHEMA}"."SLOWBIG" AS SELECT * FROM "{SCHEMA}"."BIG" WHERE CASE
              WHEN "ID" = {BIG_ROWS // 2} THEN (SELECT true FROM pg_sleep(30 + "ID" * 0))
              ELSE true END;
            CREATE TABLE "{SCHEMA}"."LONG" AS
              SELECT n AS "ID", repeat(md5(n::text), 30) AS "TEXT"
              FROM generate_series(1, {LONG_ROWS}) n;
            CREATE TABLE "{SCHEMA}"."ok" ("V" varchar(10));
            CREATE TABLE "{SCHEMA}"."OK" ("V" varchar(10));
            INSERT INTO "{SCHEMA}"."ok" VALUES ('lower');
            INSERT INTO "{SCHEMA}"."OK" VALUES ('UPPER1'), ('UPPER2');""")


def tearDownModule():
    if DSN:
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


class ExportFaults(ProgramRunCase):
    def setUp(self):
        super().setUp()
        self.mounts = []

    def tearDown(self):
        for folder in self.mounts:
            subprocess.run(["umount", folder], check=True)
        super().tearDown()

    def table_session(self, dest, table="BIG", dest_type="Csv"):
        return self.write_session(f"{table}.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", f"DestType={dest_type}",
            f"FileType={dest_type}", f"SourceSchema={SCHEMA}", f"SourceTable={table}",
            f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,", "DestQuotedBy=None",
            "ErrorsToAllow=0"])

    def set_session(self, items, dest_lines, dest_type="Csv", name="set.uls"):
        many = any(line.startswith("DestFolder=") for line in dest_lines)
        return self.write_session(name, [
            f"ConvertType=TableSetToSelectFile{'Set' if many else ''}", "SourceType=TableSet",
            f"DestType={dest_type}{'Set' if many else ''}", f"SourceSchema={SCHEMA}",
            f"SelectedItems={','.join(items)}", "Encoding=UTF-8", "DestDelimiter=,",
            "DestQuotedBy=None", *dest_lines])

    def command(self, *params, log=True):
        return [BRANNOCH, *params, *LOGON] + ([f"logfile={self.log}"] if log else [])

    def run_brannoch(self, *params, log=True):
        return subprocess.run(self.command(*params, log=log), capture_output=True, env=self.env,
                              timeout=300)

    def earlier_file(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(EARLIER)
        os.chmod(path, 0o640)
        return path

    def assert_failed_cleanly(self, result, dest, reason):
        """Exit 1, one stderr line naming the reason, the earlier file as it was, nothing else
        left in its folder."""
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("brannoch: "), lines)
        self.assertIn(reason, lines[0])
        self.assertEqual(self.read_bytes(dest), EARLIER)
        self.assertEqual(stat.S_IMODE(os.stat(dest).st_mode), 0o640)
        self.assertEqual(os.listdir(os.path.dirname(dest)), [os.path.basename(dest)])

    def mount_small_disk(self, size="2m"):
        folder = os.path.join(self.dir, "small")
        os.mkdir(folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            if os.environ.get("CI") == "true":
                self.fail("cannot mount a small tmpfs (CI=true): " + mounted.stderr)
            self.skipTest("NOT RUN: mounting a small tmpfs needs root: " + mounted.stderr.strip())
        self.mounts.append(folder)
        return folder

    def wait_for_rows(self, dest, process):
        """Until the run's temporary file beside dest holds written rows."""
        folder, name = os.path.split(dest)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            for entry in os.listdir(folder):
                if (entry.startswith("." + name + ".") and not entry.endswith(".lock")
                        and os.path.getsize(os.path.join(folder, entry)) > 0):
                    return
            time.sleep(0.02)
        self.fail("the export wrote no rows in time")

    def excel_session(self, dest):
        return self.write_session("excel.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=BIG", f"DestFile={dest}", "SheetName=Data",
            "RecordLimit=30000", "ReplaceExistFile=1", "ErrorsToAllow=0"])

    def test_full_disk_fails_the_item_and_keeps_the_earlier_file(self):
        """The message names the file the user chose: once the workbooks' read 'Cannot write
        file ".../.big.xls.sCAiST". No space left on device', the run's hidden file."""
        folder = self.mount_small_disk("512k")
        cases = [
            ("big.csv", lambda dest: self.table_session(dest), True),
            # Several tables into one XML file: the first fits, the second fills the disk. The
            # file must not be closed as if whole.
            ("all.xml", lambda dest: self.set_session(["SMALL", "BIG"], [f"DestFile={dest}"],
                                                       dest_type="Xml"), True),
            # Workbooks are written whole when their item ends.
            ("big.xlsx", self.excel_session, False),
            ("big.xls", self.excel_session, False),
        ]
        for name, make_session, rows_fail in cases:
            with self.subTest(name):
                dest = self.earlier_file(os.path.join(folder, name))
                result = self.run_brannoch(f"session={make_session(dest)}")
                self.assert_failed_cleanly(result, dest, f'Cannot write file "{dest}"')
                self.assertIn("No space left on device", result.stderr.decode())
                log = self.log_lines()
                if rows_fail:
                    self.assertTrue(any(line.startswith("Failed after ") for line in log), log)
                self.assertIn("Total Convert Records: 0", log)
                self.assertFalse(any("rows can not convert" in line for line in log), log)
                os.remove(dest)
                os.remove(self.log)

    def test_read_only_file_system_is_named_with_the_destination(self):
        """Once "I/O error 30: Read-only file system" alone."""
        folder = self.mount_small_disk()
        dests = [self.earlier_file(os.path.join(folder, name))
                 for name in ("ro.csv", "ro.xlsx", "ro.xls")]
        subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        for dest in dests:
            with self.subTest(dest):
                make = self.excel_session if dest.endswith(("xls", "xlsx")) else \
                    lambda dest: self.table_session(dest, table="ok")
                result = self.run_brannoch(f"session={make(dest)}", log=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f'I/O error 30: Read-only file system ("{dest}")',
                              result.stderr.decode())
                self.assertEqual(self.read_bytes(dest), EARLIER)
        self.assertEqual(sorted(os.listdir(folder)), ["ro.csv", "ro.xls", "ro.xlsx"])

    def test_full_temporary_folder_fails_an_excel_export_and_keeps_the_earlier_file(self):
        """Full sheets of an Excel export, and shared strings past the bound kept in memory,
        leave memory for the temporary folder (TMPDIR): when that fills, the item fails with the
        folder's reason and the workbook stays as it was."""
        small = self.mount_small_disk("64k")
        self.env["TMPDIR"] = small
        # Rows of full sheets; long distinct texts in one sheet.
        for table, record_limit in [("BIG", 1000), ("LONG", 0)]:
            with self.subTest(table):
                dest = self.earlier_file(os.path.join(self.dir, "out", "big.xlsx"))
                session = self.write_session("big.uld", [
                    "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
                    f"SourceSchema={SCHEMA}", f"SourceTable={table}", f"DestFile={dest}",
                    "Encoding=UTF-8", "SheetName=Data", f"RecordLimit={record_limit}",
                    "ReplaceExistFile=1", "ErrorsToAllow=0"])
                result = self.run_brannoch(f"session={session}")
                self.assert_failed_cleanly(result, dest, "Can not write a temporary file in "
                                           f"{small}: No space left on device")
                self.assertTrue(any(line.startswith("Failed after ")
                                    for line in self.log_lines()))
                # The temporary file has no name: nothing stays behind in the folder.
                self.assertEqual(os.listdir(small), [])
                os.remove(self.log)

    def test_server_ending_the_session_fails_the_item_and_keeps_the_earlier_file(self):
        dest = self.earlier_file(os.path.join(self.dir, "out", "big.csv"))
        process = subprocess.Popen(self.command(f"session={self.table_session(dest, 'SLOWBIG')}"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        self.wait_for_rows(dest, process)
        psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'sample' "
             "AND pid <> pg_backend_pid() AND application_name <> 'psql'")
        stdout, stderr = process.communicate(timeout=120)
        result = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
        self.assert_failed_cleanly(result, dest, f"Table: {SCHEMA}.SLOWBIG: ")
        failed = [line for line in self.log_lines() if line.startswith("Failed after ")]
        self.assertEqual(len(failed), 1)
        self.assertGreater(int(failed[0].split()[2]), 0)

    def test_query_timeout_bounds_a_server_that_stops_after_the_first_rows(self):
        """A server stopped in mid-fetch (its process stopped by SIGSTOP) held a scheduled run
        for ever, also with a query timeout. The timeout bounds the wait for each further block
        of rows as it does the first answer: the item fails, the log names the statement and
        the rows it had given, and the earlier file stays."""
        dest = self.earlier_file(os.path.join(self.dir, "out", "stalled.csv"))
        sql = "select n, md5(n::text) as h from generate_series(1, 5000000) n"
        session = self.write_session("stalled.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f"Sql={sql}", f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,",
            "DestQuotedBy=None", "ErrorsToAllow=0"])
        process = subprocess.Popen(self.command(f"session={session}", "db2_querytimeout=2"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        stopped = []
        try:
            self.wait_for_rows(dest, process)
            # The run's own server process: every other session of the database is this test's
            # psql (the test runs alone).
            pids = psql("SELECT pid FROM pg_stat_activity WHERE datname = 'sample' "
                        "AND pid <> pg_backend_pid() AND application_name <> 'psql' "
                        "AND backend_type = 'client backend'").split()
            self.assertEqual(len(pids), 1, pids)
            os.kill(int(pids[0]), signal.SIGSTOP)
            stopped.append(int(pids[0]))
            started = time.monotonic()
            stdout, stderr = process.communicate(timeout=60)
            waited = time.monotonic() - started
        finally:
            for pid in stopped:
                os.kill(pid, signal.SIGCONT)
            if process.poll() is None:
                process.kill()
                process.wait()
        result = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
        self.assert_failed_cleanly(result, dest, "Query timeout: no further rows within 2 s")
        self.assertLess(waited, 30)
        log = "\n".join(self.log_lines())
        found = re.search(r"Query timeout: no further rows within 2 s after row (\d+) of the "
                          r"statement: (.*)", log)
        self.assertIsNotNone(found, log)
        self.assertGreater(int(found.group(1)), 0)
        self.assertEqual(found.group(2), sql)

    def test_every_row_arrives_once_in_order_and_a_failure_after_many_blocks_fails_the_item(self):
        # A result of many block fetches: every row arrives once and in the server's order, and
        # a server failure after many blocks (rows already written) still fails the item and
        # keeps the earlier file.
        dest = os.path.join(self.dir, "out", "big.csv")
        result = self.run_brannoch(f"session={self.table_session(dest)}")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(dest, newline="", encoding="utf-8") as f:
            written = list(csv.reader(f))
        self.assertIn(len(written), (BIG_ROWS, BIG_ROWS + 1))
        expected = list(csv.reader(io.StringIO(
            psql(f'COPY (SELECT * FROM "{SCHEMA}"."BIG") TO STDOUT CSV'))))
        self.assertEqual(len(expected), BIG_ROWS)
        self.assertEqual(written[-BIG_ROWS:], expected)

        failing = self.earlier_file(os.path.join(self.dir, "failing", "failing.csv"))
        session = self.write_session("failing.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f"Sql=select n, 100 / ({BIG_ROWS - 10} - n) as q from generate_series(1, {BIG_ROWS}) n",
            f"DestFile={failing}", "Encoding=UTF-8", "DestDelimiter=,", "DestQuotedBy=None",
            "ErrorsToAllow=0"])
        self.assert_failed_cleanly(self.run_brannoch(f"session={session}"), failing,
                                   "division by zero")

    def test_destination_that_is_no_regular_file_is_refused_untouched(self):
        folder = os.path.join(self.dir, "dest")
        os.mkdir(folder)
        os.mkdir(os.path.join(folder, "dir"))
        with open(os.path.join(folder, "dir", "inside.txt"), "wb") as f:
            f.write(EARLIER)
        with open(os.path.join(folder, "target.csv"), "wb") as f:
            f.write(EARLIER)
        os.symlink(os.path.join(folder, "target.csv"), os.path.join(folder, "link.csv"))
        names = ["dir", "link.csv"]
        try:
            os.mknod(os.path.join(folder, "null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            names.append("null")
        except PermissionError:
            print("NOT RUN: a device node at the destination needs root")
        before = sorted(os.listdir(folder))
        for name in names:
            with self.subTest(name):
                dest = os.path.join(folder, name)
                result = self.run_brannoch(f"session={self.table_session(dest, table='ok')}",
                                           log=False)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(), [
                    f"brannoch: {self.dir}/ok.uld: DB: db2inst1@{DSN}, Table: {SCHEMA}.ok: "
                    f'Cannot write "{dest}": it exists and is not a regular file'])
        self.assertEqual(sorted(os.listdir(folder)), before)
        self.assertEqual(self.read_bytes(os.path.join(folder, "dir", "inside.txt")), EARLIER)
        self.assertEqual(self.read_bytes(os.path.join(folder, "target.csv")), EARLIER)
        self.assertTrue(os.path.islink(os.path.join(folder, "link.csv")))

    def test_second_run_on_a_destination_being_written_fails_at_once(self):
        dest = self.earlier_file(os.path.join(self.dir, "out", "big.csv"))
        first = subprocess.Popen(self.command(f"session={self.table_session(dest, 'SLOWBIG')}"),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        self.wait_for_rows(dest, first)
        second = self.run_brannoch(f"session={self.table_session(dest, table='ok')}", log=False)
        self.assertEqual(first.poll(), None, "the second run had to meet the first one running")
        self.assertEqual(second.returncode, 1)
        self.assertEqual(len(second.stderr.splitlines()), 1)
        self.assertIn(f'Cannot write "{dest}": another run is writing it', second.stderr.decode())
        stdout, stderr = first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0, stderr)
        self.assertEqual(stderr, b"")
        # The first run's result is whole, and the file it replaced is the ".bak" copy.
        self.assertEqual(self.read_bytes(dest + ".bak"), EARLIER)
        with open(dest, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), BIG_ROWS)
        self.assertEqual(rows[-1][0], str(BIG_ROWS))
        self.assertIn(f"Total Convert Records: {len(rows)}", self.log_lines())
        self.assertEqual(int(psql(f'SELECT count(*) FROM "{SCHEMA}"."BIG"')), len(rows))
        self.assertEqual(sorted(os.listdir(os.path.dirname(dest))), ["big.csv", "big.csv.bak"])

    def test_tables_whose_names_differ_only_in_case_each_get_their_rows(self):
        out = os.path.join(self.dir, "tables")
        result = self.run_brannoch(
            f"session={self.set_session(['ok', 'OK'], [f'DestFolder={out}'])}", log=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read_bytes(os.path.join(out, "ok.csv")), b"lower\r\n")
        self.assertEqual(self.read_bytes(os.path.join(out, "OK.csv")), b"UPPER1\r\nUPPER2\r\n")

    def test_shared_xml_output_of_a_good_run_holds_every_record(self):
        dest = self.earlier_file(os.path.join(self.dir, "all.xml"))
        session = self.set_session(["ok", "OK"], [f"DestFile={dest}"], dest_type="Xml")
        result = self.run_brannoch(f"session={session}")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        records = ET.parse(dest).getroot()
        self.assertEqual([r.findtext("V") for r in records], ["lower", "UPPER1", "UPPER2"])
        self.assertIn("Total Convert Records: 3", self.log_lines())
        self.assertEqual(self.read_bytes(dest + ".bak"), EARLIER)

    def test_command_line_failures_say_why_in_one_line_without_a_log_file(self):
        junk = os.path.join(self.dir, "junk.uld")
        with open(junk, "wb") as f:
            f.write(b"\x00\x01 not a session\r\nConvertType=\r\n")
        plain = os.path.join(self.dir, "plain")
        with open(plain, "wb") as f:
            f.write(EARLIER)
        missing = os.path.join(self.dir, "missing.uld")
        fine = self.table_session(os.path.join(self.dir, "x.csv"), table="ok")
        cases = [
            ([f"session={missing}", *LOGON], f"brannoch: session file: {missing} not exists."),
            ([f"session={junk}", *LOGON],
             f"brannoch: invalid session file: {junk} (it has no [Unload] section)"),
            ([f"session={self.table_session(os.path.join(plain, 'x.csv'), table='ok')}", *LOGON],
             "I/O error 20: Not a directory"),
            ([f"session={fine}", f"db2_server={DSN}", "db2_username=db2inst1",
              "db2_password=wrong"], "brannoch: Can not via cmd login database "),
        ]
        for params, expected in cases:
            with self.subTest(expected):
                result = subprocess.run([BRANNOCH, *params], capture_output=True,
                                        env=self.env, timeout=120)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(expected, lines[0])
        for params in (["bogus=1"], LOGON):
            with self.subTest(params):
                result = subprocess.run([BRANNOCH, *params], capture_output=True, env=self.env,
                                        timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertIn("usage: brannoch session=FILE", result.stderr.decode())
        ok = self.run_brannoch(
            f"session={self.table_session(os.path.join(self.dir, 'fine.csv'), table='ok')}",
            log=False)
        self.assertEqual((ok.returncode, ok.stderr, ok.stdout), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
