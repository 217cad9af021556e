"""The independent readers of the corpus test, each run as a separate process under a time and
memory limit, so that a reader that hangs or crashes on one workbook costs that workbook only:

- openpyxl and xlrd through peer_worker.py, the npm `xlsx` package through npm_reader.js: one
  long-lived process per thread, fed one path a line, started again after a hang or a crash;
- LibreOffice: many workbooks converted by one `soffice --headless --convert-to` call, every
  sheet to a CSV file; a call that runs out of time is split in halves until the workbook that
  hangs it is found.

What a reader gives is reduced to sheet summaries (summary(), digest_cells()) that the baseline
stores and the outputs are compared with."""
import concurrent.futures
import csv
import hashlib
import json
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
NPM_XLSX_VERSION = "0.18.5"  # pinned: the verdicts of the baseline are this version's
MEMORY_LIMIT = 4 << 30  # bytes of address space a reader may take
NODE_HEAP_MB = 2048
ANSWER = b"@answer "  # what starts a reader worker's answer line
READ_TIMEOUT = 120  # seconds for one workbook
CSV_SIZE_LIMIT = 256 << 20  # bytes of one sheet's CSV file: a sheet past it is a reader's failure
CSV_CELLS_LIMIT = 32 << 20  # bytes of a CSV file whose cells are compared one by one
LIBREOFFICE_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def limit_memory(limit=MEMORY_LIMIT, file_size=None):
    """preexec_fn: caps the child's address space (and the size of a file it writes), and puts
    it in its own process group."""
    def apply():
        os.setsid()
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return apply


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    process.wait()


# --- Sheet summaries ---------------------------------------------------------------------------

def cell_line(cell):
    row, col, kind, value = cell[:4]
    return json.dumps([row, col, kind, value], ensure_ascii=True)


def digest_lines(lines):
    digest = hashlib.sha1()
    for line in sorted(lines):
        digest.update(line.encode("ascii") + b"\n")
    return digest.hexdigest()[:16]


def digest_cells(cells, skip=frozenset(), last_row=None):
    """The digest of the cells' values (kind "z", a formula without a value, has none); skip
    holds (row, col) of cells left out; last_row keeps the rows up to it only."""
    return digest_lines(cell_line(c) for c in cells
                        if c[2] != "z" and (c[0], c[1]) not in skip and
                        (last_row is None or c[0] <= last_row))


def formula_cells(sheet):
    return {(c[0], c[1]): c[4] for c in sheet["cells"] if len(c) > 4}


def summary(sheets, formulas=None):
    """[{name, cells, last, values, constants?, formulas?}] of a reader's sheets. formulas maps a
    sheet's name to its formula cells as the npm reader found them ({(row, col): text}); with it
    "constants" is the digest of the cells that are no formulas."""
    out = []
    for sheet in sheets:
        cells = [c for c in sheet["cells"] if c[2] != "z"]
        entry = {"name": sheet["name"], "cells": len(cells),
                 "last": max((c[0] for c in cells), default=-1),
                 "values": digest_cells(cells)}
        own = formula_cells(sheet)
        known = own if own else (formulas or {}).get(sheet["name"])
        if own:
            entry["formulas"] = digest_lines(json.dumps([r, c, f], ensure_ascii=True)
                                             for (r, c), f in own.items())
        if known is not None:
            entry["constants"] = digest_cells(cells, skip=set(known))
        out.append(entry)
    return out


# --- Long-lived readers ------------------------------------------------------------------------

class Worker:
    """A long-lived process that answers one request line at a time on its standard output."""

    def __init__(self, command, env=None, preexec_fn=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env,
                                        preexec_fn=preexec_fn or limit_memory())
        self.buffer = b""
        self.asked = 0

    def send(self, line):
        """False when the worker is gone."""
        self.asked += 1
        try:
            self.process.stdin.write(line.encode("utf-8", "surrogateescape") + b"\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            return False
        return True

    def _fill(self, enough, deadline):
        fd = self.process.stdout.fileno()
        while not enough():
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return False
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                return False
            self.buffer += chunk
        return True

    def line(self, deadline):
        """The next line of output without its end; None at a hang or the worker's end."""
        if not self._fill(lambda: b"\n" in self.buffer, deadline):
            return None
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def take(self, count, deadline):
        """The next count bytes of output; None at a hang or the worker's end."""
        if not self._fill(lambda: len(self.buffer) >= count, deadline):
            return None
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def ask(self, path, timeout):
        """A reader's answer for path; None after a hang or a crash (the worker is gone then)."""
        if not self.send(path):
            return None
        deadline = time.monotonic() + timeout
        while True:
            line = self.line(deadline)
            if line is None:
                return None
            # What a reader prints by itself (xlrd's warnings) is no answer.
            if line.startswith(ANSWER):
                return json.loads(line[len(ANSWER):])

    def close(self):
        kill_group(self.process)


class Reader:
    """One peer; read(path) gives {"sheets": [...]} or {"error": TEXT} (with "hang": True or
    "crash": True when the reader did not answer). Safe to call from many threads."""

    def __init__(self, name, command, env=None, timeout=READ_TIMEOUT):
        self.name = name
        self.command = command
        self.env = env
        self.timeout = timeout
        self.idle = []
        self.lock = threading.Lock()

    def read(self, path):
        with self.lock:
            worker = self.idle.pop() if self.idle else None
        if worker is None:
            worker = Worker(self.command, self.env)
        answer = worker.ask(os.path.abspath(path), self.timeout)
        if answer is None:
            alive = worker.process.poll() is None
            worker.close()
            if alive:
                return {"error": f"no answer within {self.timeout} s", "hang": True}
            return {"error": f"the reader ended ({worker.process.returncode})", "crash": True}
        with self.lock:
            self.idle.append(worker)
        return answer

    def close(self):
        with self.lock:
            for worker in self.idle:
                worker.close()
            self.idle = []


def python_reader(name):
    return Reader(name, [PYTHON, os.path.join(HERE, "peer_worker.py"), name])


def npm_modules(cache):
    """The node_modules folder holding the pinned npm `xlsx` package, installed into cache
    from the npm registry when it is not there yet."""
    modules = os.path.join(cache, "node_modules")
    manifest = os.path.join(modules, "xlsx", "package.json")
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            if json.load(f).get("version") == NPM_XLSX_VERSION:
                return modules
    os.makedirs(cache, exist_ok=True)
    result = subprocess.run(["npm", "install", "--prefix", cache, "--no-save", "--no-audit",
                             "--no-fund", "--no-package-lock", "--loglevel=error",
                             f"xlsx@{NPM_XLSX_VERSION}"],
                            capture_output=True, text=True, timeout=600)
    if result.returncode != 0 or not os.path.exists(manifest):
        raise RuntimeError(f"npm could not install xlsx@{NPM_XLSX_VERSION} into {cache}: "
                           f"{result.stderr.strip()[-1000:]}")
    return modules


def npm_reader(cache):
    return Reader("npm", ["node", f"--max-old-space-size={NODE_HEAP_MB}",
                          os.path.join(HERE, "npm_reader.js"), npm_modules(cache)])


# --- LibreOffice -------------------------------------------------------------------------------

class LibreOffice:
    """Converts workbooks to one CSV file per sheet; read_many(paths, handle) hands, for each
    path, {"sheets": [...]} as the other readers give it (every cell a text "s", as LibreOffice
    shows it) or {"error": ...} over. As many calls as there are slots run at once, each in a profile of its own."""

    def __init__(self, folder, slots=2, batch=20):
        self.folder = folder
        self.slots = slots
        self.batch = batch
        self.free = list(range(slots))
        self.lock = threading.Lock()

    def _profile(self):
        with self.lock:
            return self.free.pop()

    def _release(self, slot):
        with self.lock:
            self.free.append(slot)

    def _convert(self, paths, slot):
        """One call over paths, handing every answer over; when the call runs out of time or
        ends early, what went wrong (nothing is handed over then)."""
        work = os.path.join(self.folder, f"lo-{slot}")
        shutil.rmtree(work, ignore_errors=True)
        inputs = os.path.join(work, "in")
        outputs = os.path.join(work, "out")
        os.makedirs(inputs)
        os.makedirs(outputs)
        # Each workbook under a name of its own, so that equal names of two folders don't meet.
        staged = {}
        for index, path in enumerate(paths):
            name = f"w{index:04d}" + os.path.splitext(path)[1].lower()
            os.symlink(os.path.abspath(path), os.path.join(inputs, name))
            staged[os.path.join(inputs, name)] = path
        profile = os.path.join(self.folder, f"lo-profile-{slot}")
        # Generous: a busy machine must not make a slow workbook look like a hang.
        timeout = 120 + 6 * len(paths)
        process = subprocess.Popen(
            ["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
             "--convert-to", LIBREOFFICE_FILTER, "--outdir", outputs, *sorted(staged)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            env=dict(os.environ, HOME=work),
            preexec_fn=limit_memory(6 << 30, CSV_SIZE_LIMIT))
        try:
            log, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(process)
            shutil.rmtree(work, ignore_errors=True)
            return "no answer in time"
        if process.returncode != 0:
            # Ended before it came to the end of the list (a sheet past the size limit).
            shutil.rmtree(work, ignore_errors=True)
            return f"ended by signal {-process.returncode}" if process.returncode < 0 else \
                f"ended with exit status {process.returncode}"
        loaded = set()
        sheets = {}
        current = None
        for line in log.decode("utf-8", "replace").splitlines():
            found = re.match(r"convert (.*) using filter : ", line)
            if found:
                current = found.group(1)
                if current in staged:
                    loaded.add(current)
                    sheets[current] = []
                continue
            found = re.match(r"Writing sheet (.*) -> (.*)$", line)
            if found and current in staged:
                # A workbook of one nameless sheet shows the name of its file there.
                sheet = found.group(1)
                if sheet == os.path.splitext(os.path.basename(current))[0]:
                    sheet = "(named after the file)"
                sheets[current].append((sheet, found.group(2)))
        # One workbook's cells at a time: handle keeps what it needs of them.
        for name, path in staged.items():
            if name not in loaded:
                self.handle(path, {"error": "LibreOffice could not load it"})
                continue
            self.handle(path, {"sheets": [{"name": sheet, "cells": _csv_cells(out)}
                                          for sheet, out in sheets[name]]})
        shutil.rmtree(work, ignore_errors=True)
        return None

    def _convert_split(self, paths):
        slot = self._profile()
        try:
            failure = self._convert(paths, slot)
        finally:
            self._release(slot)
        if failure is None:
            return
        if len(paths) == 1:
            self.handle(paths[0], {"error": "LibreOffice " + failure,
                                   "hang": failure == "no answer in time"})
            return
        half = len(paths) // 2
        self._convert_split(paths[:half])
        self._convert_split(paths[half:])

    def read_many(self, paths, handle):
        """Calls handle(path, answer) for every path, from the threads that convert."""
        self.handle = handle
        batches = [paths[at:at + self.batch] for at in range(0, len(paths), self.batch)]
        with concurrent.futures.ThreadPoolExecutor(self.slots) as pool:
            list(pool.map(self._convert_split, batches))


def _csv_cells(path):
    if os.path.getsize(path) > CSV_CELLS_LIMIT:
        # Too many cells to hold: the sheet is compared as the digest of its text.
        digest = hashlib.sha1()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        return [[-1, -1, "h", digest.hexdigest()]]
    cells = []
    csv.field_size_limit(1 << 30)
    try:
        with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
            for row, values in enumerate(csv.reader(f)):
                for col, value in enumerate(values):
                    if value != "":
                        cells.append([row, col, "s", value])
    except (OSError, csv.Error) as error:
        cells.append([-1, -1, "e", f"{type(error).__name__}: {error}"])
    return cells


def versions():
    """The versions of the readers, for the baseline's record."""
    import openpyxl
    import xlrd

    office = subprocess.run(["soffice", "--version"], capture_output=True, text=True,
                            timeout=120).stdout.strip()
    return {"openpyxl": openpyxl.__version__, "xlrd": xlrd.__version__,
            "npm xlsx": NPM_XLSX_VERSION, "libreoffice": office}
