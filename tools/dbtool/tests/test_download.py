"""Contract of `dbtool download` against a local HTTP server: the file arrives whole, and a failed
download leaves no file and replaces none."""
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import unittest

DBTOOL = sys.argv.pop(1)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Download(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.served = tempfile.TemporaryDirectory()
        cls.body = os.urandom(3 * 1024 * 1024 + 17)
        with open(os.path.join(cls.served.name, "data.bin"), "wb") as handle:
            handle.write(cls.body)
        handler = functools.partial(Quiet, directory=cls.served.name)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d/" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.served.cleanup()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_download(self, url, target):
        return subprocess.run([DBTOOL, "download", url, target], capture_output=True, text=True)

    def test_download_arrives_whole(self):
        target = os.path.join(self.folder.name, "copy.bin")
        result = self.run_download(self.base + "data.bin", target)
        self.assertEqual((result.returncode, result.stdout), (0, "Download Complete.\n"))
        source = os.path.join(self.served.name, "data.bin")
        self.assertEqual(subprocess.run(["cmp", source, target]).returncode, 0)
        self.assertEqual(os.listdir(self.folder.name), ["copy.bin"])

    def test_failures_leave_no_file_and_keep_an_existing_one(self):
        cases = [
            ("http error", self.base + "missing.bin", "404"),
            ("no server", "http://127.0.0.1:9/data.bin", "127.0.0.1:9"),
            ("bad scheme", "ftp://127.0.0.1/data.bin", "ftp://"),
        ]
        for name, url, message in cases:
            with self.subTest(name):
                fresh = os.path.join(self.folder.name, "fresh.bin")
                result = self.run_download(url, fresh)
                self.assertEqual((result.returncode, result.stdout), (1, "Download Failed.\n"))
                self.assertIn(message, result.stderr)
                self.assertEqual(os.listdir(self.folder.name), [])

        kept = os.path.join(self.folder.name, "kept.bin")
        with open(kept, "wb") as handle:
            handle.write(b"old")
        self.assertEqual(self.run_download(self.base + "missing.bin", kept).returncode, 1)
        with open(kept, "rb") as handle:
            self.assertEqual(handle.read(), b"old")
        self.assertEqual(os.listdir(self.folder.name), ["kept.bin"])


if __name__ == "__main__":
    unittest.main()
