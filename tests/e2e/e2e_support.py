"""What the end-to-end suites share: the program under test, the test database's data source,
and a test case that runs each test in a fresh folder that is also $HOME (so the bad-row files
under $HOME/Documents/Brannoch stay inside it), with no display."""
import os
import subprocess
import sys
import tempfile
import unittest

BRANNOCH = sys.argv.pop(1)
DSN = os.environ.get("BRANNOCH_TEST_DSN", "")
LOGON = ["db2_server=" + DSN, "db2_username=db2inst1", "db2_password=secret"]
PGHOST = os.environ.get("BRANNOCH_TEST_PGHOST", "127.0.0.1")
PGPORT = os.environ.get("BRANNOCH_TEST_PGPORT", "55432")


def psql(sql=None, script=None, user="db2inst1", separator="|"):
    """Runs SQL (or the script file) on the test database as USER; its rows, one per line,
    their values separated by SEPARATOR. An error of the server fails the test."""
    command = ["psql", "-X", "-q", "-A", "-t", "-F", separator, "-h", PGHOST, "-p", PGPORT,
               "-U", user, "-d", "sample", "-v", "ON_ERROR_STOP=1"]
    command += ["-f", script] if script else ["-c", sql]
    result = subprocess.run(command, capture_output=True, text=True,
                            env=dict(os.environ, PGPASSWORD="secret",
                                     PGOPTIONS="-c client_min_messages=warning"))
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout


class ProgramRunCase(unittest.TestCase):
    """Skips without the test database, and fails instead under CI=true."""

    extra_env = {}

    def setUp(self):
        if not DSN:
            if os.environ.get("CI") == "true":
                self.fail("the test database is not running (CI=true)")
            self.skipTest("the test database is not running")
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.log = os.path.join(self.dir, "run.log")
        self.env = dict(os.environ, HOME=self.dir, **self.extra_env)
        self.env.pop("DISPLAY", None)

    def tearDown(self):
        self.folder.cleanup()

    def write_session(self, name, lines, trailer=""):
        """A session file of one [Unload] section (plus any further sections in trailer)."""
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("[Unload]\n" + "\n".join(lines) + "\n" + trailer)
        return path

    def log_lines(self):
        with open(self.log, encoding="utf-8") as f:
            # "[yyyy-mm-dd hh:mm:ss:zzz] " precedes every line.
            return [line[26:].rstrip("\r\n") for line in f]

    @staticmethod
    def read_bytes(path):
        with open(path, "rb") as f:
            return f.read()
