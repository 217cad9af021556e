"""Contract of `dbtool download` against a local HTTP server: the file arrives whole, and a failed
download leaves no file and replaces none."""
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

DBTOOL = sys.argv.pop(1)
STALL_SECONDS = 60  # the downloader's bound on a transfer without data


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        """/stall sends a little and then nothing, /silent never answers, /trickle sends a byte
        every two seconds; anything else is a file of the folder."""
        if self.path not in ("/stall", "/silent", "/trickle"):
            return super().do_GET()
        if self.path == "/silent":
            time.sleep(STALL_SECONDS + 30)
            return
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        try:
            if self.path == "/stall":
                self.wfile.write(b"x" * 10)
                self.wfile.flush()
                time.sleep(STALL_SECONDS + 30)
            else:
                for _ in range(STALL_SECONDS):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(2)
        except (BrokenPipeError, ConnectionResetError):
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

    def test_stalled_silent_and_trickling_servers_end_the_download(self):
        """Once these kept the downloader waiting without end. All three run at once: each ends
        a little after the bound, with its reason, and leaves nothing behind."""
        cases = [("stall", "no data for 60 s"), ("silent", "no data for 60 s"),
                 ("trickle", "less than 1 byte a second for 60 s")]
        started = time.monotonic()
        runs = [(name, reason, subprocess.Popen(
            [DBTOOL, "download", self.base + name, os.path.join(self.folder.name, name + ".bin")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)) for name, reason in cases]
        for name, reason, process in runs:
            with self.subTest(name):
                stdout, stderr = process.communicate(timeout=STALL_SECONDS + 60)
                self.assertEqual((process.returncode, stdout),
                                 (1, f"Download Failed: {reason}\n"), stderr)
                self.assertIn(self.base + name, stderr)
        self.assertLess(time.monotonic() - started, STALL_SECONDS + 30)
        self.assertEqual(os.listdir(self.folder.name), [])

    def test_partial_files_of_killed_downloads_go_with_the_next_download(self):
        """A download killed with SIGKILL left ".<name>.XXXXXX.part" that nothing removed. The
        next download of that file removes it; one still being written is left alone, and its
        file refused to a second download meanwhile."""
        target = os.path.join(self.folder.name, "copy.bin")
        other = os.path.join(self.folder.name, "other.bin")

        def start(url, path):
            return subprocess.Popen([DBTOOL, "download", url, path], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)

        def partials(name):
            return sorted(n for n in os.listdir(self.folder.name)
                          if n.startswith(f".{name}.") and n.endswith(".part"))

        def wait_for_partial(name, other_than=()):
            deadline = time.monotonic() + 30
            while not set(partials(name)) - set(other_than):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)

        # The second killed download removes what the first left, and leaves its own.
        left = []
        for _ in range(2):
            killed = start(self.base + "stall", target)
            wait_for_partial("copy.bin", left)
            killed.kill()
            killed.communicate()
            self.assertEqual(len(partials("copy.bin")), 1)
            self.assertNotEqual(partials("copy.bin"), left)
            left = partials("copy.bin")
        live = start(self.base + "stall", other)
        wait_for_partial("other.bin")
        try:
            busy = self.run_download(self.base + "data.bin", other)
            self.assertEqual(busy.returncode, 1)
            self.assertIn(f'Cannot write "{other}": another run is writing it', busy.stderr)
            result = self.run_download(self.base + "data.bin", target)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(partials("copy.bin"), [])
            self.assertEqual(len(partials("other.bin")), 1)
        finally:
            live.kill()
            live.communicate()
        with open(target, "rb") as handle:
            self.assertEqual(handle.read(), self.body)

    def test_a_link_planted_at_the_old_temporary_name_is_not_followed(self):
        victim = os.path.join(self.folder.name, "victim.txt")
        with open(victim, "w") as handle:
            handle.write("precious")
        target = os.path.join(self.folder.name, "copy.bin")
        os.symlink(victim, target + ".part")
        result = self.run_download(self.base + "data.bin", target)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(victim) as handle:
            self.assertEqual(handle.read(), "precious")
        self.assertEqual(sorted(os.listdir(self.folder.name)),
                         ["copy.bin", "copy.bin.part", "victim.txt"])


if __name__ == "__main__":
    unittest.main()
