"""Round trips of an export to the server, counted by a proxy between `brannoch` and the test
database (scripts/services/postgres.sh) that reads the client's protocol messages: a run must
never ask the server more often than the loop a user writes against ODBC (256 rows a block, set
before the statement runs), whatever the driver's own prefetch (psqlODBC's Fetch: 100 unless
set, and 1000). A table with an unbounded text column, whose rows are wide as bound, was read in
blocks that each took two round trips. The rows written are checked against psql's COPY of the
table. Without the database the tests skip, and fail under CI=true."""
import csv
import io
import math
import os
import socket
import struct
import subprocess
import threading
import unittest

import e2e_support
from e2e_support import PGHOST, PGPORT, ProgramRunCase

SCHEMA = f"ROUNDTRIPS_{os.getpid()}"
ROWS = 20000
PLAIN_BLOCK = 256  # the rows per block of the user's plain loop

# Startup packets that come before the startup message itself, which carry no type byte.
PRE_STARTUP = {80877102, 80877103, 80877104}  # cancel, SSL and GSS encryption requests


class CountingProxy:
    """Forwards connections from a local port to the server and counts the client's requests
    that wait for an answer: simple queries ('Q') and the syncs ('S') that end extended ones."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.requests = 0
        self.sockets = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection((PGHOST, int(PGPORT)))
            with self.lock:
                self.sockets += [client, server]
            threading.Thread(target=self.pump, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, False),
                             daemon=True).start()

    def pump(self, source, target, from_client):
        pending = b""
        started = False
        try:
            while data := source.recv(65536):
                if from_client:
                    pending, started = self.count(pending + data, started)
                target.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def count(self, data, started):
        """Counts the whole messages of data; the rest and whether the startup is past."""
        while True:
            if not started:
                if len(data) < 8 or len(data) < struct.unpack("!I", data[:4])[0]:
                    return data, started
                length, code = struct.unpack("!II", data[:8])
                data = data[length:]
                started = code not in PRE_STARTUP
                continue
            if len(data) < 5:
                return data, started
            kind, length = data[:1], struct.unpack("!I", data[1:5])[0]
            if len(data) < 1 + length:
                return data, started
            data = data[1 + length:]
            if kind in (b"Q", b"S"):
                with self.lock:
                    self.requests += 1

    def taken(self):
        with self.lock:
            return self.requests

    def close(self):
        self.listener.close()
        with self.lock:
            for end in self.sockets:
                end.close()


def setUpModule():
    if e2e_support.DSN:
        e2e_support.psql(f"""
            DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;
            CREATE SCHEMA "{SCHEMA}";
            CREATE TABLE "{SCHEMA}"."WIDE" AS
              SELECT n AS "ID", (n * 1.25)::numeric(14,2) AS "PRICE",
                ('name ' || n)::varchar(30) AS "NAME",
                timestamp '2020-01-01 00:00:00' + n * interval '1 second' AS "STAMP",
                ('note ' || n || ' ' || repeat(chr(97 + n % 26), n % 40))::text AS "NOTE",
                CASE WHEN n % 7 = 0 THEN NULL ELSE md5(n::text) END AS "HASH"
              FROM generate_series(1, {ROWS}) n;""")


def tearDownModule():
    if e2e_support.DSN:
        e2e_support.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


class ExportRoundTrips(ProgramRunCase):
    def setUp(self):
        super().setUp()
        self.proxy = CountingProxy()
        self.addCleanup(self.proxy.close)

    def data_source(self, fetch):
        """An odbc.ini of its own whose DSN reaches the server through the proxy; fetch None
        leaves the driver's prefetch at its default."""
        path = os.path.join(self.dir, f"odbc-{fetch}.ini")
        with open(path, "w", encoding="utf-8") as f:
            f.write("[COUNTED]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n"
                    f"Port={self.proxy.port}\nDatabase=sample\nUseDeclareFetch=1\n"
                    + (f"Fetch={fetch}\n" if fetch else ""))
        return path

    def export(self, odbc_ini, where, dest):
        """Requests the run sent for the table's rows that meet where."""
        session = self.write_session("wide.ulq", [
            "ConvertType=QueryToSelectFile", "SourceType=Query", "DestType=Csv", "FileType=Csv",
            f'Sql=select * from "{SCHEMA}"."WIDE" where {where} order by "ID"',
            f"DestFile={dest}", "Encoding=UTF-8", "DestDelimiter=,", 'DestQuotedBy="',
            "DestHeader=0", "ErrorsToAllow=0"])
        before = self.proxy.taken()
        result = subprocess.run(
            [e2e_support.BRANNOCH, f"session={session}", "db2_server=COUNTED",
             "db2_username=db2inst1", "db2_password=secret", f"logfile={self.log}"],
            capture_output=True, env=dict(self.env, ODBCINI=odbc_ini), timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.proxy.taken() - before

    def test_rows_take_no_more_round_trips_than_the_plain_loop_at_any_prefetch(self):
        expected = list(csv.reader(io.StringIO(e2e_support.psql(
            f'COPY (SELECT * FROM "{SCHEMA}"."WIDE" ORDER BY "ID") TO STDOUT CSV'))))
        self.assertEqual(len(expected), ROWS)
        for fetch in (None, 1000):
            with self.subTest(fetch=fetch):
                odbc_ini = self.data_source(fetch)
                dest = os.path.join(self.dir, f"wide-{fetch}.csv")
                # The same run without rows: its logon, count and statement requests.
                empty = self.export(odbc_ini, "false", os.path.join(self.dir, "empty.csv"))
                whole = self.export(odbc_ini, "true", dest)
                # The plain loop asks once a block of 256 rows, or once a prefetch of the
                # driver's where that is larger; one more to learn that the rows ended.
                bound = math.ceil(ROWS / max(PLAIN_BLOCK, fetch or 100)) + 1
                self.assertLessEqual(whole - empty, bound, (fetch, whole, empty))
                with open(dest, newline="", encoding="utf-8") as f:
                    self.assertEqual(list(csv.reader(f)), expected)


if __name__ == "__main__":
    unittest.main()
