"""Contract of `dbtool filesource read`: delimited files written by Python's csv module come back
value for value, in every encoding the writers produce."""
import csv
import functools
import http.server
import io
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

DBTOOL = sys.argv.pop(1)

ROWS = [
    ["id", "name", "note"],
    ["1", "Müller, Anna", 'said "hi"'],
    ["2", "€ 5", "two\nlines\r\nand more"],
    ["3", "", "tab\there"],
]


def run(*args):
    return subprocess.run([DBTOOL, *args], capture_output=True, text=True)


def csv_text(rows, **options):
    out = io.StringIO(newline="")
    csv.writer(out, **options).writerows(rows)
    return out.getvalue()


def read_rows(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


class FileSourceRead(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def test_every_encoding_reads_back_the_written_rows(self):
        text = csv_text(ROWS)
        rows = ROWS
        cases = [
            ("utf8", text.encode("utf-8"), []),
            ("utf8bom", text.encode("utf-8-sig"), []),
            ("utf16le", b"\xff\xfe" + text.encode("utf-16-le"), []),
            ("utf16be", b"\xfe\xff" + text.encode("utf-16-be"), []),
            ("ansi", text.encode("cp1252"), ["--encoding", "ANSI"]),
            # A mark wins over the named encoding.
            ("markwins", text.encode("utf-8-sig"), ["--encoding", "ANSI"]),
            ("unmarked16", text.encode("utf-16-le"), ["--encoding", "Unicode"]),
        ]
        for name, data, options in cases:
            with self.subTest(name):
                result = run("filesource", "read", self.write(name + ".csv", data), *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read_rows(result), rows)

    def test_delimiter_quote_and_header_options(self):
        tab = csv_text(ROWS, delimiter="\t", quotechar="'")
        path = self.write("data.txt", tab.encode())
        result = run("filesource", "read", path, "--delimiter", "TAB", "--quote", "'")
        self.assertEqual(read_rows(result), ROWS)

        plain = self.write("plain.csv", b'a;"b"\r\nc;d\r\n')
        result = run("filesource", "read", plain, "--delimiter", ";", "--quote", "None",
                     "--header", "0")
        self.assertEqual(read_rows(result), [["Column1", "Column2"], ["a", '"b"'], ["c", "d"]])

    def test_short_rows_fill_and_blank_lines_are_skipped(self):
        path = self.write("short.csv", b"a,b,c\n1\n\n2,3,4")
        self.assertEqual(read_rows(run("filesource", "read", path)),
                         [["a", "b", "c"], ["1", "", ""], ["2", "3", "4"]])

    def test_file_name_column(self):
        path = self.write("orders.csv", csv_text(ROWS[:2]).encode())
        result = run("filesource", "read", path, "--filename-column")
        self.assertEqual(read_rows(result), [ROWS[0] + ["FileName"], ROWS[1] + ["orders.csv"]])
        result = run("filesource", "read", path, "--filename-column", "--no-ext")
        self.assertEqual(read_rows(result)[1][-1], "orders")

    def test_failures_print_a_message_and_exit_1(self):
        cases = [
            ("missing", [os.path.join(self.folder.name, "none.csv")], "none.csv"),
            ("open quote", [self.write("q.csv", b'a,b\n1,"never closed\n')], "not closed"),
            ("extra values", [self.write("x.csv", b"a,b\n1,2,3\n")], "Line 2"),
            ("bad encoding", [self.write("e.csv", b"a\n"), "--encoding", "KOI8"], "KOI8"),
            ("delimiter is quote", [self.write("d.csv", b"a\n"), "--delimiter", '"'],
             "quote character"),
            # Once read without end, growing until memory ran out.
            ("no line end", ["/dev/zero"], "Line 1 of /dev/zero is longer than 64 MB"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = run("filesource", "read", *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class FileSourceLoad(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.served = os.path.join(self.folder.name, "served")
        os.mkdir(self.served)
        handler = functools.partial(Quiet, directory=self.served)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def session(self, lines):
        path = os.path.join(self.folder.name, "run.ini")
        with open(path, "w") as handle:
            handle.write("[Unload]\n" + "".join(line + "\n" for line in lines))
        return path

    def test_data_file_key_is_the_fallback(self):
        local = os.path.join(self.folder.name, "orders.csv")
        result = run("filesource", "load", self.session(["DataFile=" + local]))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "sourceFile: %s\nsourceUrl: \nitemName: orders\n"
                                        "description: %s\n" % (local, local))

    def test_command_line_load_downloads_every_time(self):
        with open(os.path.join(self.served, "rows.csv"), "wb") as handle:
            handle.write(csv_text(ROWS).encode())
        local = os.path.join(self.folder.name, "rows.csv")
        with open(local, "w") as handle:
            handle.write("stale")
        log = os.path.join(self.folder.name, "cmd.log")
        url = self.base + "rows.csv"
        result = run("filesource", "load", self.session(["SourceFile=" + local, "SourceUrl=" + url]),
                     "--log", log)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("description: " + url + "\n", result.stdout)
        self.assertEqual(read_rows(run("filesource", "read", local)), ROWS)
        with open(log) as handle:
            text = handle.read()
        for line in ["Start download", "From " + url, "To " + local, "End download"]:
            self.assertIn(line, text)

    def test_failed_download_fails_the_load(self):
        local = os.path.join(self.folder.name, "gone.csv")
        url = self.base + "gone.csv"
        result = run("filesource", "load", self.session(["SourceFile=" + local, "SourceUrl=" + url]))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Download exception: HTTP GET " + url + ": status 404", result.stderr)
        self.assertFalse(os.path.exists(local))


if __name__ == "__main__":
    unittest.main()
