"""What the uitool suites share: a fresh home (registry store, application data) per test, a
script runner that returns the event lines, the dumps read back, screenshots kept under
<build>/screenshots/, and a local stand-in for the maker's web services."""
import configparser
import email
import email.policy
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

UITOOL = sys.argv.pop(1)
BRANNOCH = sys.argv.pop(1)
SHOTS = os.path.join(os.environ.get("BRANNOCH_BINARY_DIR", tempfile.gettempdir()), "screenshots")


class ServiceStandIn:
    """The version check answers `latest`; the report takes multipart POSTs and answers
    `answer`. Every request is recorded as (method, path, headers, body)."""

    def __init__(self, latest="0", answer=""):
        self.latest = latest
        self.answer = answer
        self.requests = []
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, body):
                data = body.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                stand_in.requests.append(("GET", self.path, dict(self.headers), b""))
                self.reply(stand_in.latest)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                stand_in.requests.append(("POST", self.path, dict(self.headers), body))
                self.reply(stand_in.answer)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def posts(self):
        """The report POSTs as lists of (name, content type, payload bytes), in order."""
        result = []
        for method, _, headers, body in self.requests:
            if method != "POST":
                continue
            head = "Content-Type: " + headers["Content-Type"] + "\r\n\r\n"
            message = email.message_from_bytes(head.encode() + body, policy=email.policy.HTTP)
            parts = []
            for part in message.iter_parts():
                parts.append((part.get_param("name", header="content-disposition"),
                              part.get_content_type(), part.get_payload(decode=True),
                              part.get("Content-Transfer-Encoding"),
                              part.get_content_charset()))
            result.append(parts)
        return result


class WindowCase(unittest.TestCase):
    """Each test runs in a fresh home with the offscreen platform and no service but the
    stand-in (when started)."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.home = self.folder.name
        self.env = dict(os.environ, HOME=self.home, QT_QPA_PLATFORM="offscreen",
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_RUNTIME_DIR=self.home,
                        BRANNOCH_SERVICE_URL="http://127.0.0.1:9/")
        self.env.pop("DISPLAY", None)
        self.service = None
        # The automatic update check is not the subject of most tests: not due today.
        self.set_registry("Software\\Tarvolin\\Brannoch", NotNotifyUpdate="-1")
        os.makedirs(SHOTS, exist_ok=True)

    def tearDown(self):
        if self.service is not None:
            self.service.close()
        self.folder.cleanup()

    def start_service(self, latest="0", answer=""):
        self.service = ServiceStandIn(latest, answer)
        self.env["BRANNOCH_SERVICE_URL"] = self.service.url
        return self.service

    @staticmethod
    def uitool_path():
        return UITOOL

    def path(self, name):
        return os.path.join(self.home, name)

    def shot(self, name):
        return os.path.join(SHOTS, name + ".png")

    def uitool(self, script, *args, timeout=20, expect=0):
        script_path = self.path("script.txt")
        with open(script_path, "w", encoding="utf-8") as handle:
            handle.write(script)
        result = subprocess.run([UITOOL, "--timeout", str(timeout), *args, script_path],
                                capture_output=True, text=True, env=self.env, timeout=180)
        if expect is not None:
            self.assertEqual(result.returncode, expect, result.stdout + result.stderr)
        return result

    def events(self, result):
        return [line.split("\t") for line in result.stdout.splitlines()]

    def dump(self, name):
        with open(self.path(name), encoding="utf-8") as handle:
            return json.load(handle)

    @staticmethod
    def widget(dump, name):
        for widget in dump["widgets"]:
            if widget["name"].lower() == name.lower():
                return widget
        raise AssertionError("no widget " + name)

    @staticmethod
    def action(dump, path):
        for action in dump["actions"]:
            if action["path"] == path:
                return action
        raise AssertionError("no action " + path)

    def registry(self):
        store = os.path.join(self.home, "config", "Tarvolin", "registry.ini")
        parser = configparser.RawConfigParser(delimiters=("=",))
        parser.optionxform = str
        if os.path.exists(store):
            parser.read(store, encoding="utf-8")
        return parser

    def set_registry(self, key, **values):
        store = os.path.join(self.home, "config", "Tarvolin", "registry.ini")
        os.makedirs(os.path.dirname(store), exist_ok=True)
        parser = self.registry()
        if not parser.has_section(key):
            parser.add_section(key)
        for name, value in values.items():
            parser.set(key, name, value)
        with open(store, "w", encoding="utf-8") as handle:
            parser.write(handle, space_around_delimiters=False)
        os.chmod(store, 0o600)

    def assert_no_overlap(self, dump, names):
        """The named widgets are visible, inside the window and do not overlap each other."""
        boxes = []
        for name in names:
            widget = self.widget(dump, name)
            self.assertTrue(widget["visible"], name)
            x, y, w, h = widget["geometry"]
            self.assertGreater(w, 0, name)
            self.assertGreater(h, 0, name)
            boxes.append((name, x, y, w, h))
        for index, (a, ax, ay, aw, ah) in enumerate(boxes):
            for b, bx, by, bw, bh in boxes[index + 1:]:
                overlap = ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah
                self.assertFalse(overlap, "%s overlaps %s" % (a, b))


class RealDisplay:
    """An X display of its own (Xvfb, a free display number) with a window manager (openbox),
    for what only real input and a window manager show: right-clicks, typed keys, the frames
    that windows are placed by. Every test that needs one starts it; nothing is skipped."""

    def __init__(self, width=1366, height=900):
        self.xvfb = None
        self.manager = None
        self.manager_log = None
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            with os.fdopen(read_end, "r") as pipe:
                read_end = -1
                number = pipe.readline().strip()
            if not number:
                raise RuntimeError("Xvfb gave no display number")
            self.display = ":" + number
            env = dict(os.environ, DISPLAY=self.display)
            self.manager_log = tempfile.TemporaryFile()
            # The manager is there once it names itself on the root window. On a loaded machine
            # that takes seconds, so wait by the clock; a manager that quits is started again,
            # twice at most, and what it said goes into the error.
            deadline = time.monotonic() + 60
            starts = 0
            while True:
                if self.manager is None or self.manager.poll() is not None:
                    if starts == 3:
                        self._manager_failed("it exited with %d" % self.manager.returncode)
                    starts += 1
                    self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                                    stdout=self.manager_log,
                                                    stderr=self.manager_log)
                probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                       capture_output=True, text=True)
                if "window id" in probe.stdout:
                    break
                if time.monotonic() > deadline:
                    self._manager_failed("no answer in 60 s")
                time.sleep(0.1)
        except BaseException:
            if write_end >= 0:
                os.close(write_end)
            if read_end >= 0:
                os.close(read_end)
            self.close()
            raise

    def _manager_failed(self, why):
        self.manager_log.seek(0)
        said = self.manager_log.read().decode("utf-8", "replace").strip()
        raise RuntimeError("the window manager did not start on %s (%s): %s" % (
            self.display, why, said or "it said nothing"))

    def close(self):
        if self.manager_log is not None:
            self.manager_log.close()
            self.manager_log = None
        for process in (self.manager, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    @classmethod
    def for_case(cls, case):
        """A display of the test case's own, which its windows go to; closed after the test."""
        display = cls()
        case.addCleanup(display.close)
        display.use(case)
        return display

    def use(self, case):
        """The test case's windows go to this display."""
        case.env["DISPLAY"] = self.display
        case.env.pop("QT_QPA_PLATFORM", None)
