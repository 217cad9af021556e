"""Exports under faults, run as a user would: `brannoch session=...` against the test database
(scripts/services/postgres.sh) while the disk fills, the server ends the session or stops
answering, the destination is no regular file or another run writes it. After a failed run the
earlier file is byte for byte what it was, nothing temporary is left, the exit status is 1 and
stderr holds one line saying why; a successful run says nothing on stderr. Rows are counted with
Python's csv and xml parsers and compared with the log and the table. Without the database the
tests skip, and fail under CI=true.

A fault strikes at a point of the run that the test chooses, never at a time: the view GATED
waits at row GATE_ROW until the test opens its gate (an advisory lock the test holds), and a
proxy (stall_proxy) stops forwarding on the bytes it sees. No run can finish before its fault."""
import csv
import io
import os
import re
import stat
import subprocess
import time
import unittest
import xml.etree.ElementTree as ET

import e2e_support
from e2e_support import BRANNOCH, DSN, LOGON, PGHOST, PGPORT, ProgramRunCase
from stall_proxy import StallProxy

SCHEMA = f"FAULTS_{os.getpid()}"
BIG_ROWS = 200000  # about 8 MB of CSV: seconds of work, and more than the small disk holds
EARLIER = b"the earlier export\r\n"
LONG_ROWS = 100000  # about 1 KB of distinct text a row: past the shared strings kept in memory
GATED_ROWS = 3000
# The first row after the run's first block of 2000 rows, which the driver of the test database
# asks for in one answer (a block larger than its prefetch): the server stops there between two
# answers, before it sent any row of the second (that driver crashes when a connection ends in
# the middle of an answer: a fault of that driver). The run has handed out the whole blocks of
# its own before it, at most 2000 rows.
GATE_ROW = 2001
GATE_KEY = 7_000_000 + os.getpid()  # the advisory lock of this run's gate
# A row in the middle of the second answer: the server has sent part of it when it stops there.
MID_ANSWER_ROW = 2500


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
            CREATE TABLE "{SCHEMA}"."LONG" AS
              SELECT n AS "ID", repeat(md5(n::text), 30) AS "TEXT"
              FROM generate_series(1, {LONG_ROWS}) n;
            CREATE FUNCTION "{SCHEMA}"."GATE"(n integer, gate_row integer) RETURNS integer
              LANGUAGE plpgsql VOLATILE AS $$
              BEGIN
                IF n = gate_row THEN
                  -- The gate holds until the test opens it, whatever the run's statement
                  -- timeout (or a cancel) says: those end a wait here, and it starts again.
                  LOOP
                    BEGIN
                      PERFORM pg_advisory_lock_shared({GATE_KEY});
                      PERFORM pg_advisory_unlock_shared({GATE_KEY});
                      EXIT;
                    EXCEPTION WHEN query_canceled THEN
                    END;
                  END LOOP;
                END IF;
                RETURN n;
              END $$;
            CREATE VIEW "{SCHEMA}"."GATED" AS
              SELECT "{SCHEMA}"."GATE"(n, {GATE_ROW}) AS "ID", md5(n::text) AS "HASH"
              FROM generate_series(1, {GATED_ROWS}) n;
            CREATE VIEW "{SCHEMA}"."GATED_MID" AS
              SELECT "{SCHEMA}"."GATE"(n, {MID_ANSWER_ROW}) AS "ID", md5(n::text) AS "HASH"
              FROM generate_series(1, {GATED_ROWS}) n;
            CREATE TABLE "{SCHEMA}"."ok" ("V" varchar(10));
            CREATE TABLE "{SCHEMA}"."OK" ("V" varchar(10));
            INSERT INTO "{SCHEMA}"."ok" VALUES ('lower');
            INSERT INTO "{SCHEMA}"."OK" VALUES ('UPPER1'), ('UPPER2');""")


class Gate:
    """Holds GATE_KEY in a psql session of its own until opened (the session ends): a run that
    reads GATED waits at row GATE_ROW while the gate is shut."""

    def __enter__(self):
        self.process = subprocess.Popen(
            ["psql", "-X", "-q", "-A", "-t", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1", "-d",
             "sample", "-v", "ON_ERROR_STOP=1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True, env=dict(os.environ, PGPASSWORD="secret"))
        self.process.stdin.write(f"SELECT pg_advisory_lock({GATE_KEY}); SELECT 'shut';\n")
        self.process.stdin.flush()
        while self.process.stdout.readline().strip() != "shut":
            if self.process.poll() is not None:
                raise AssertionError("the gate's psql ended")
        return self

    def open(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=60)
            self.process.stdout.close()

    def __exit__(self, *_):
        self.open()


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

    def wait_at_gate(self, process):
        """The server process of the run, once it waits at the gate (row GATE_ROW of GATED)."""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and process.poll() is None:
            # This run's gate only: another test's wait on a lock of its own is not taken for it.
            pids = psql("SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                        f"AND classid = 0 AND objid = {GATE_KEY} AND objsubid = 1").split()
            if pids:
                self.assertEqual(len(pids), 1, pids)
                return int(pids[0])
            time.sleep(0.05)
        self.fail("the export did not reach the gate")

    def via_proxy(self, proxy):
        """The logon words that reach the test database through the proxy (a TCPIP logon)."""
        if not os.environ.get("BRANNOCH_ODBC_TCPIP"):
            if os.environ.get("CI") == "true":
                self.fail("no TCPIP connection template (CI=true)")
            self.skipTest("NOT RUN: no TCPIP connection template (BRANNOCH_ODBC_TCPIP)")
        return ["db2_protocol=TCPIP", "db2_hostname=127.0.0.1", f"db2_port={proxy.port}",
                "db2_server=sample", "db2_username=db2inst1", "db2_password=secret"]

    def query_session(self, name, dest, sql):
        return self.write_session(name, [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f"Sql={sql}", f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,",
            "DestQuotedBy=None", "ErrorsToAllow=0"])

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
        """The server ends the run's session while the run waits at the gate: it had rows, and
        could not finish before. Between two answers the driver reports the lost connection; in
        the middle of one the driver of the test database may crash (a fault of that driver):
        that run ended silently, with the temporary file and the lock left behind. Either way
        the run fails with its line."""
        # A crash is the program's to report, not the sanitizers'.
        options = [o for o in os.environ.get("ASAN_OPTIONS", "").split(":") if o]
        self.env["ASAN_OPTIONS"] = ":".join(options + ["handle_segv=0", "handle_abort=0"])
        for table, gate_row in (("GATED", GATE_ROW), ("GATED_MID", MID_ANSWER_ROW)):
            with self.subTest(table):
                dest = self.earlier_file(os.path.join(self.dir, "out", "gated.csv"))
                with Gate() as gate:
                    process = subprocess.Popen(
                        self.command(f"session={self.table_session(dest, table=table)}"),
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                    try:
                        psql(f"SELECT pg_terminate_backend({self.wait_at_gate(process)})")
                    finally:
                        gate.open()
                        stdout, stderr = process.communicate(timeout=120)
                result = subprocess.CompletedProcess(process.args, process.returncode, stdout,
                                                     stderr)
                self.assert_failed_cleanly(result, dest, f"Table: {SCHEMA}.{table}: ")
                line = stderr.decode().splitlines()[0]
                if "the run ended by signal" in line:
                    self.assertTrue(line.endswith(
                        f'the run ended by signal 11 (Segmentation fault) inside the database '
                        f'driver; "{dest}" was left as it was'), line)
                    self.assertEqual(self.log_lines()[-1],
                                     "[error]\t" + line[len("brannoch: "):])
                else:
                    failed = [line for line in self.log_lines()
                              if line.startswith("Failed after ")]
                    self.assertEqual(len(failed), 1)
                    self.assertIn(int(failed[0].split()[2]), range(1, gate_row))
                os.remove(self.log)

    def test_query_timeout_bounds_a_server_that_stops_answering(self):
        """A server that stopped answering held a scheduled run for ever, also with a query
        timeout, or crashed it: the guard cut the driver's sockets while the driver read them.
        The timeout bounds each wait for the server, the rollback that ends the read too: the
        driver is asked to cancel the call, and a call that still does not return is given up
        with its connection. The item fails, the log names what did not answer, the earlier
        file stays and nothing is left behind."""
        gated = f'select * from "{SCHEMA}"."GATED"'
        big = "select n, md5(n::text) as h from generate_series(1, 5000000) n"
        small = f'select * from "{SCHEMA}"."SMALL"'
        cases = [
            # (what stops, the query, the proxy or None, the message)
            # The gate answers neither the fetch nor its cancel: a server process that hangs.
            ("the server process, between two blocks", gated, None,
             "Query timeout: no further rows within 2 s after row "),
            # Nothing gets through, a cancel neither: a host that vanished from the network.
            ("everything, in the middle of a block", big,
             dict(after_server_bytes=200000), "Query timeout: no further rows within 2 s"),
            ("everything, at the rollback that ends the read", small,
             dict(on_client_text=b"ROLLBACK", after_client_text=b'close "SQL_CUR'),
             "Query timeout: no answer within 2 s to the ROLLBACK that ends the transaction"),
        ]
        for name, sql, stall, message in cases:
            with self.subTest(name):
                dest = self.earlier_file(os.path.join(self.dir, "out", "stalled.csv"))
                session = self.query_session("stalled.ulq", dest, sql)
                proxy = StallProxy(PGHOST, PGPORT, **stall) if stall else None
                logon = self.via_proxy(proxy) if proxy else LOGON
                with Gate() as gate:
                    process = subprocess.Popen(
                        [BRANNOCH, f"session={session}", *logon, f"logfile={self.log}",
                         "db2_querytimeout=2"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                    try:
                        stdout, stderr = process.communicate(timeout=300)
                    finally:
                        gate.open()
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                        if proxy:
                            proxy.close()
                result = subprocess.CompletedProcess(process.args, process.returncode, stdout,
                                                     stderr)
                self.assert_failed_cleanly(result, dest, message)
                log = self.log_lines()
                self.assertIn("Convert Failed", log)
                self.assertTrue(any(line.startswith(message) for line in log), log)
                found = re.search(r"Query timeout: no further rows within 2 s after row (\d+) of "
                                  r"the statement: (.*)", "\n".join(log))
                if "further rows" in message:
                    self.assertIsNotNone(found, log)
                    self.assertGreater(int(found.group(1)), 0)
                    self.assertEqual(found.group(2), sql)
                os.remove(self.log)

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
        # The first run waits at the gate, half written, while the second one tries.
        with Gate() as gate:
            first = subprocess.Popen(
                self.command(f"session={self.table_session(dest, table='GATED')}"),
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
            try:
                self.wait_at_gate(first)
                second = self.run_brannoch(f"session={self.table_session(dest, table='ok')}",
                                           log=False)
                self.assertEqual(first.poll(), None)
            finally:
                gate.open()
                stdout, stderr = first.communicate(timeout=300)
        self.assertEqual(second.returncode, 1)
        self.assertEqual(len(second.stderr.splitlines()), 1)
        self.assertIn(f'Cannot write "{dest}": another run is writing it', second.stderr.decode())
        self.assertEqual(first.returncode, 0, stderr)
        self.assertEqual(stderr, b"")
        # The first run's result is whole, and the file it replaced is the ".bak" copy.
        self.assertEqual(self.read_bytes(dest + ".bak"), EARLIER)
        with open(dest, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), GATED_ROWS)
        self.assertEqual(rows[-1][0], str(GATED_ROWS))
        self.assertIn(f"Total Convert Records: {len(rows)}", self.log_lines())
        self.assertEqual(int(psql(f'SELECT count(*) FROM "{SCHEMA}"."GATED"')), len(rows))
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
