"""The corpus test: every workbook of the shared corpus (workbooks other projects publish with
their test suites) read, written back and written to as a session's writer does, each result
opened by independent readers and compared with what they read in the workbook itself.

    corpus_test.py SSTOOL [options]        (see --help)

For each .xlsx, .xlsm, .xltx and .xls file: whether we read it (`sstool xlsx|xls roundtrip`, and
`sheets` when that fails), then three writes: a round trip, an append of three rows to the first
worksheet (`export --mode append`) and a replace of it (`export --mode replace`), each on a copy.
Every write must open in our own reader and in every reader that read the workbook (openpyxl,
the npm `xlsx` package and LibreOffice for packages; xlrd, the npm package and LibreOffice for
.xls; an .xls of Excel 5.0/95 or older gets Latin-1 rows, which its code page holds), give each sheet it
did not write the values the reader found in the workbook (numbers bit-exact), the appended sheet
its old cells and the new rows, the replaced sheet the new rows only, and keep as many pictures,
charts, comments, names, merged areas, validations, conditional formats and hyperlinks and the
same macros (corpus_features.py). A package must have no part twice, no XML part an XML parser
refuses, no relationship to a missing part. A refusal must name the file and leave it as it was.

What the readers find in the corpus's own workbooks does not change: baseline.json holds it
(written by --refresh-baseline). known-failures.txt lists the checks that fail today, one a line:
PATH<TAB>STEP<TAB>REASON. The test fails on a crash or a hang of sstool, a refusal that changed
the file, and on any check that fails and is not listed; a listed check that passes now is reported, so that
its line can go."""
import argparse
import concurrent.futures
import hashlib
import json
import mmap
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import corpus_features
import corpus_peers

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ.get("BRANNOCH_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", ".."))
BASELINE = os.path.join(HERE, "baseline.json")
KNOWN = os.path.join(HERE, "known-failures.txt")
EXTENSIONS = {".xlsx": "xlsx", ".xlsm": "xlsx", ".xltx": "xlsx", ".xls": "xls"}
PEERS = {"xlsx": ("openpyxl", "npm"), "xls": ("xlrd", "npm")}
STEPS = ("read", "roundtrip", "append", "replace")
# Readers that show the results a file holds and calculate nothing.
STORED_RESULTS = ("openpyxl", "npm")
PEER_NAMES = {"openpyxl": "openpyxl", "xlrd": "xlrd", "npm": "the npm reader",
              "libreoffice": "LibreOffice"}
TOOL_TIMEOUT = 180  # seconds for one sstool call
TOOL_MEMORY_MB = 4096
ENGINE_ERROR_EXIT = 2  # sstool's exit status for a workbook it refuses
SERVE_COMMANDS = 200  # commands one `sstool serve` process runs before a fresh one takes over
LAST_ROW = {"xls": 65535, "xlsx": 1048575}  # 0-based: a sheet with a cell there is full

# The rows every append and replace writes: the header, then three records whose first and
# third columns are numbers.
ROWS = [["ID", "NAME", "AMOUNT"],
        [1, "Straße ✓", 0.1],
        [2, "line, two", -1234.5678901234567],
        [3, "日本語", 1e-300]]
# The rows of an .xls of Excel 5.0/95 or older, written back as BIFF5, whose texts are in its
# 8-bit code page: Latin-1 texts that the Windows and Mac code pages hold, so that its appends
# and replaces are checked too (the rows above make each of them refuse).
ROWS_LATIN1 = [["ID", "NAME", "AMOUNT"],
               [1, "Straße", 0.1],
               [2, "line, two", -1234.5678901234567],
               [3, "café", 1e-300]]


def expected_cells(first_row, rows):
    cells = []
    for offset, row in enumerate(rows):
        for col, value in enumerate(row):
            kind = "n" if isinstance(value, (int, float)) else "s"
            cells.append([first_row + offset, col, kind, float(value) if kind == "n" else value])
    return cells


def write_rows_csv(path, rows=ROWS):
    with open(path, "w", encoding="utf-8", newline="") as f:
        for row in rows:
            f.write(",".join(f'"{v}"' if isinstance(v, str) and "," in v else repr(v)
                             if isinstance(v, float) else str(v) for v in row) + "\r\n")


# --- The corpus and the baseline ---------------------------------------------------------------

def corpus_folder():
    return os.environ.get("BRANNOCH_CORPUS") or os.path.join(ROOT, "..", "shared", "corpus")


def corpus_files(folder):
    found = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            extension = os.path.splitext(name)[1].lower()
            if extension in EXTENSIONS:
                path = os.path.join(top, name)
                found.append((os.path.relpath(path, folder).replace(os.sep, "/"),
                              EXTENSIONS[extension]))
    return found


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def in_libreoffice_share(rel, every):
    """The deterministic part of the corpus that LibreOffice reads the writes of."""
    return every <= 1 or int(hashlib.sha1(rel.encode("utf-8")).hexdigest()[:8], 16) % every == 0


def npm_formulas(answer):
    if "sheets" not in answer:
        return None
    return {s["name"]: corpus_peers.formula_cells(s) for s in answer["sheets"]}


def write_formulas(found, places):
    """The formula cells of a write, {sheet: {(row, col): text or None}}: those the npm reader
    found (found), and those the written package holds (places), whose results an append or a
    replace leaves out, so that the npm reader lists none of them."""
    if places is None:
        return found
    merged = {name: dict(cells) for name, cells in (found or {}).items()}
    for name, cells in places.items():
        for place in cells:
            merged.setdefault(name, {}).setdefault(place, None)
    return merged


def verdict(answer, formulas=None):
    """What the baseline keeps of a reader's answer."""
    if "sheets" not in answer:
        return {"error": answer.get("error", "?")}
    return {"sheets": corpus_peers.summary(answer["sheets"], formulas)}


def target_sheet(entry):
    """The sheet the append and replace write: the first worksheet the readers found."""
    for peer in ("openpyxl", "xlrd", "npm", "libreoffice"):
        sheets = entry.get(peer, {}).get("sheets")
        if sheets:
            return sheets[0]["name"]
    return "Sheet1"


def refresh_baseline(path, files, folder, readers, office_reader, pool, keep_others):
    """Reads files with every reader and writes the baseline; keep_others keeps the entries of
    the files not read."""
    baseline = {"readers": corpus_peers.versions(), "files": {}}
    if keep_others and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            baseline["files"] = json.load(f)["files"]

    def one(item):
        rel, fmt = item
        path = os.path.join(folder, rel)
        entry = {"sha1": file_digest(path), "format": fmt}
        npm = readers["npm"].read(path)
        formulas = npm_formulas(npm)
        entry["npm"] = verdict(npm)
        own = PEERS[fmt][0]
        entry[own] = verdict(readers[own].read(path), formulas)
        entry["features"] = corpus_features.counts(path)
        return rel, entry

    # LibreOffice reads the workbooks while the other readers do.
    office = {}
    office_pool = concurrent.futures.ThreadPoolExecutor(1)
    office_done = office_pool.submit(
        office_reader.read_many, [os.path.join(folder, rel) for rel, _ in files],
        lambda path, answer: office.__setitem__(path, verdict(answer)))
    started = time.monotonic()
    for count, (rel, entry) in enumerate(pool.map(one, files), 1):
        baseline["files"][rel] = entry
        if count % 100 == 0:
            print(f"corpus_test: {count} files read, {time.monotonic() - started:.0f} s",
                  file=sys.stderr, flush=True)
    office_done.result()
    office_pool.shutdown()
    for rel, fmt in files:
        entry = baseline["files"][rel]
        entry["libreoffice"] = office[os.path.join(folder, rel)]
        entry["target"] = target_sheet(entry)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(baseline, f, ensure_ascii=False, indent=None, sort_keys=True,
                  separators=(",", ":"))
        f.write("\n")
    return baseline


def readers_of(entry):
    """The readers that read the workbook itself."""
    return [peer for peer in (*PEERS[entry["format"]], "libreoffice")
            if "sheets" in entry.get(peer, {})]


# --- Running sstool ----------------------------------------------------------------------------

class Tool:
    """Runs sstool commands. They go to long-lived `sstool serve` processes, one per thread,
    since the program's start costs more than most commands; a command that ends or hangs
    such a process runs again alone, and that run's outcome counts."""

    def __init__(self, path, timeout):
        self.path = os.path.abspath(path)
        self.timeout = timeout
        with open(self.path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
            self.sanitized = m.find(b"__asan_init") >= 0
        env = dict(os.environ)
        if self.sanitized:
            # The sanitizer reserves its shadow memory as address space: its own limit instead.
            options = env.get("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
            env["ASAN_OPTIONS"] = options + f":hard_rss_limit_mb={TOOL_MEMORY_MB}"
        self.env = env
        self.limit = os.setsid if self.sanitized else \
            corpus_peers.limit_memory(TOOL_MEMORY_MB << 20)
        self.idle = []
        self.lock = threading.Lock()
        self.serves = self._serves()

    def _serves(self):
        """Whether this sstool has the serve command."""
        worker = corpus_peers.Worker([self.path, "serve"], self.env, self.limit)
        try:
            return worker.send("unknown-command") and \
                (worker.line(time.monotonic() + 120) or b"").startswith(b"@exit ")
        finally:
            worker.close()

    def run(self, args):
        """(exit status, stderr text, trouble): trouble names a crash or a hang, else None."""
        if not self.serves:
            return self.run_alone(args)
        with self.lock:
            worker = self.idle.pop() if self.idle else None
        if worker is None:
            worker = corpus_peers.Worker([self.path, "serve"], self.env, self.limit)
        answer = None
        if worker.send("\t".join(args)):
            deadline = time.monotonic() + self.timeout
            head = worker.line(deadline)
            words = head.split() if head else []
            if len(words) == 3 and words[0] == b"@exit":
                text = worker.take(int(words[2]), deadline)
                if text is not None:
                    answer = (int(words[1]), text.decode("utf-8", "replace"))
        if answer is None:
            worker.close()
            return self.run_alone(args)
        with self.lock:
            if worker.asked < SERVE_COMMANDS:
                self.idle.append(worker)
            else:
                worker.close()
        code, text = answer
        if code not in (0, ENGINE_ERROR_EXIT):
            return code, text, f"crash: exit status {code}: {_first_line(text)}"
        return code, text, None

    def run_alone(self, args):
        process = subprocess.Popen([self.path, *args], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   env=self.env, preexec_fn=self.limit)
        try:
            _, err = process.communicate(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            corpus_peers.kill_group(process)
            return None, "", f"hang: no end within {self.timeout} s"
        text = err.decode("utf-8", "replace")
        code = process.returncode
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:",
                       "out of memory", "hard_rss_limit"):
            if marker in text:
                return code, text, "crash: " + _line_with(text, marker)
        if code < 0:
            return code, text, f"crash: signal {-code}"
        if code not in (0, ENGINE_ERROR_EXIT):
            return code, text, f"crash: exit status {code}: {_first_line(text)}"
        return code, text, None

    def close(self):
        with self.lock:
            for worker in self.idle:
                worker.close()
            self.idle = []


def _first_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[0][:300] if lines else "(no message)"


def _line_with(text, marker):
    return next((line.strip()[:300] for line in text.splitlines() if marker in line), marker)


# --- Checking one write ------------------------------------------------------------------------

def first_difference(want, got):
    """The first cell (in row order) where two cell lists differ, as text."""
    a = {(c[0], c[1]): c for c in want if c[2] != "z"}
    b = {(c[0], c[1]): c for c in got if c[2] != "z"}
    for key in sorted(set(a) | set(b)):
        if a.get(key, [None] * 4)[2:4] != b.get(key, [None] * 4)[2:4]:
            ref = _ref(*key)
            was = repr(a[key][3]) if key in a else "empty"
            now = repr(b[key][3]) if key in b else "empty"
            return f"{ref} is {now[:80]}, was {was[:80]}"
    return "the same cells"


def _ref(row, col):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return f"{letters}{row + 1}"


def peer_target(peer, entry):
    """The name under which a reader shows the sheet the writes go to. LibreOffice gives a sheet
    named as its own first sheet in another case another name ("sheet1" becomes "sheet1 -1"), in
    the workbook and in every write alike: there the sheet is found by its place."""
    target = entry["target"]
    shown = [s["name"] for s in entry.get(peer, {}).get("sheets", [])]
    if peer != "libreoffice" or target in shown:
        return target
    for other in ("openpyxl", "npm"):
        names = [s["name"] for s in entry.get(other, {}).get("sheets", [])]
        if target in names and len(names) == len(shown):
            return shown[names.index(target)]
    return target


def _same_but_formulas(before, after, places, last_row=None):
    """Whether two lists of a sheet's cells agree on every cell not in places."""
    return before is not None and corpus_peers.digest_cells(before, skip=places,
                                                            last_row=last_row) == \
        corpus_peers.digest_cells(after, skip=places, last_row=last_row)


def compare_values(step, peer, entry, answer, out_formulas, reread, package_formulas=None):
    """Problems of one reader's view of a write against its view of the workbook.
    package_formulas maps the sheets of a written package to the cells it holds as formulas: an append or a replace
    leaves their results out (they were those of the rows that were there), so a reader that
    shows stored results may miss such a cell or show it with another value."""
    problems = []
    unstored = step in ("append", "replace") and peer in STORED_RESULTS and \
        package_formulas is not None
    name = PEER_NAMES[peer]
    target = peer_target(peer, entry)
    rows = entry.get("rows") or ROWS
    before = entry[peer]["sheets"]
    after = {s["name"]: s for s in answer["sheets"]}
    after_order = [s["name"] for s in answer["sheets"]]
    want_order = [s["name"] for s in before]
    # A sheet with a cell in the last row takes no appended row: they go with a header into the
    # next numbered sheet, as the rows of a session that fill a sheet do.
    last_row = LAST_ROW.get(entry.get("format"))
    full = step == "append" and any(s["name"] == target and s["last"] == last_row for s in before)
    written = {target, f"{target}_2"} if full else {target}
    # The other sheets, in their order; the written one may be new.
    if [n for n in after_order if n not in written] != [n for n in want_order if n not in written]:
        problems.append(f"{name} finds the sheets {after_order}, was {want_order}")
    input_cells = None
    for sheet in before:
        got = after.get(sheet["name"])
        if got is None:
            continue
        cells = [c for c in got["cells"] if c[2] != "z"]
        if step != "roundtrip" and sheet["name"] == target:
            if step == "append":
                old = corpus_peers.digest_cells(cells, last_row=sheet["last"])
                if old != sheet["values"] and peer == "libreoffice" and "constants" in sheet \
                        and out_formulas and sheet["name"] in out_formulas:
                    # LibreOffice calculates a formula over the rows below (SUM(C:C)) again; the
                    # other readers show the result the write kept.
                    if corpus_peers.digest_cells(cells, skip=set(out_formulas[sheet["name"]]),
                                                 last_row=sheet["last"]) == sheet["constants"]:
                        old = sheet["values"]
                if old != sheet["values"] and unstored:
                    input_cells = input_cells or reread() or {}
                    if _same_but_formulas(input_cells.get(target), cells,
                                          package_formulas.get(target, set()), sheet["last"]):
                        old = sheet["values"]
                if old != sheet["values"]:
                    input_cells = input_cells or reread() or {}
                    problems.append(f'{name}: sheet "{target}" lost its cells: ' +
                                    first_difference(input_cells.get(target, []),
                                                     [c for c in cells if c[0] <= sheet["last"]]))
                if full:
                    spill = [c for c in after.get(f"{target}_2", {}).get("cells", [])
                             if c[2] != "z"]
                    problems += replaced_rows(name, f"{target}_2", spill, peer, rows)
                else:
                    problems += appended_rows(name, target, cells, sheet["last"], peer, rows)
                problems += changed_formulas(name, sheet, got, peer, package_formulas if unstored else None,
                                             reread)
            else:
                problems += replaced_rows(name, target, cells, peer, rows)
            continue
        same = corpus_peers.digest_cells(cells) == sheet["values"]
        if not same and step != "roundtrip" and "constants" in sheet and \
                out_formulas is not None and sheet["name"] in out_formulas:
            # A formula over the replaced sheet, or over the rows appended (a write asks for
            # every formula to be calculated again on opening), may have a new result: the other
            # cells count.
            skip = set(out_formulas[sheet["name"]])
            same = corpus_peers.digest_cells(cells, skip=skip) == sheet["constants"]
        if not same and unstored:
            input_cells = input_cells or reread()
            same = _same_but_formulas((input_cells or {}).get(sheet["name"]), cells,
                                      package_formulas.get(sheet["name"], set()))
        if not same:
            input_cells = input_cells or reread()
            where = first_difference(input_cells.get(sheet["name"], []), cells) \
                if input_cells else f'{len(cells)} cells, were {sheet["cells"]}'
            problems.append(f'{name}: sheet "{sheet["name"]}" changed: {where}')
        problems += changed_formulas(name, sheet, got, peer, package_formulas if unstored else None, reread)
    # A reader that lists no sheet of the workbook (openpyxl knows none of the names of a Strict
    # Open XML package) is asked for none of the write either: its view is the same.
    if step != "roundtrip" and target not in after and (before or after):
        problems.append(f'{name} finds no sheet "{target}"')
    return problems


def changed_formulas(name, sheet, got, peer, package_formulas=None, reread=None):
    """The npm reader's formula texts of a sheet that kept its cells, against the workbook's.
    With package_formulas (the formula cells of the written package), a formula cell the package holds
    may be missing: the reader lists no formula without a result."""
    if "formulas" not in sheet or peer != "npm":
        return []
    own = corpus_peers.formula_cells(got)
    digest = corpus_peers.digest_lines(json.dumps([r, c, f], ensure_ascii=True)
                                       for (r, c), f in own.items())
    if digest == sheet["formulas"]:
        return []
    if package_formulas is not None:
        before = (reread() or {}).get(sheet["name"])
        places = package_formulas.get(sheet["name"], set())
        if before is not None:
            was = corpus_peers.formula_cells({"cells": before})
            if {k: f for k, f in was.items() if k in own or k not in places} == own:
                return []
    return [f'{name}: the formulas of sheet "{sheet["name"]}" changed']


def _rows_match(peer, cells, first_row, rows):
    """Whether cells hold rows from first_row on (LibreOffice: their texts)."""
    have = {(c[0], c[1]): c for c in cells}
    for want in expected_cells(first_row, rows):
        got = have.get((want[0], want[1]))
        if got is None:
            return False
        if peer == "libreoffice":
            if want[2] == "s" and got[3] != want[3]:
                return False
        elif got[2:4] != want[2:4]:
            return False
    return True


def appended_rows(name, target, cells, last, peer, rows=ROWS):
    """The records below the sheet's last row (a sheet that had cells gets no header)."""
    for first in sorted({c[0] for c in cells if c[0] > last and c[1] == 0}):
        if _rows_match(peer, cells, first, rows[1:]):
            return []
    return [f'{name}: the appended rows are not below the last row of "{target}"']


def replaced_rows(name, target, cells, peer, rows=ROWS):
    if len(cells) == sum(len(r) for r in rows) and _rows_match(peer, cells, 0, rows):
        return []
    return [f'{name}: sheet "{target}" does not hold just the written rows ' +
            f"({len(cells)} cells)"]


def compare_features(step, entry, path):
    before = entry.get("features")
    if before is None:
        return []
    after = corpus_features.counts(path)
    if after is None:
        return ["the features of the write can not be counted"]
    problems = []
    for key in sorted(set(before["book"]) | set(after["book"])):
        if before["book"].get(key) != after["book"].get(key):
            problems.append(f"workbook {key}: {after['book'].get(key, 0)}, "
                            f"was {before['book'].get(key, 0)}")
    # A sheet of an encrypted workbook goes by its place: the written sheet's place, in the
    # sheets of any reader that lists them (LibreOffice alone opens most encrypted .xls).
    places = [s["name"] for s in next((entry[p]["sheets"]
                                       for p in PEERS[entry["format"]] + ("libreoffice",)
                                       if "sheets" in entry.get(p, {})), [])]
    target = f"#{places.index(entry['target']) + 1}" if entry["target"] in places else None
    for sheet, counts in sorted(before["sheets"].items()):
        if step == "replace" and sheet in (entry["target"], target):
            continue
        now = after["sheets"].get(sheet)
        if now is None:
            if counts and not sheet.startswith("#"):
                problems.append(f'sheet "{sheet}" is gone with its {counts}')
            continue
        for key in sorted(set(counts) | set(now)):
            if counts.get(key, 0) != now.get(key, 0):
                problems.append(f'sheet "{sheet}" {key}: {now.get(key, 0)}, '
                                f'was {counts.get(key, 0)}')
    return problems


# --- One workbook ------------------------------------------------------------------------------

class Result:
    def __init__(self, rel, fmt):
        self.rel = rel
        self.fmt = fmt
        self.steps = {}  # step -> [problem, ...] (empty: passed)
        self.trouble = {}  # step -> crash, hang or changed file: never allowed
        self.outputs = {}  # step -> path of the write, kept for LibreOffice
        self.formulas = {}  # step -> the write's formula cells (write_formulas)
        self.peers_ran = set()
        self.rows = ROWS  # the rows its appends and replaces write

    def fail(self, step, problem):
        self.steps.setdefault(step, []).append(problem)

    def passed(self, step):
        return step in self.steps and not self.steps[step]


def check_workbook(rel, fmt, entry, ctx):
    result = Result(rel, fmt)
    source = os.path.join(ctx.corpus, rel)
    work = os.path.join(ctx.work, hashlib.sha1(rel.encode("utf-8")).hexdigest()[:12])
    os.makedirs(work, exist_ok=True)
    extension = os.path.splitext(rel)[1].lower()
    readers = readers_of(entry)
    peer_reads = bool(readers)
    # What the workbook holds beside its values is counted from the file, as the writes are.
    counted = corpus_features.counts(source)
    result.rows = ROWS_LATIN1 if fmt == "xls" and corpus_features.old_edition(source) else ROWS
    entry = dict(entry, rows=result.rows,
                 **({"features": counted} if counted is not None else {}))

    def refusal(step, code, err, dest):
        if peer_reads:
            result.fail(step, f"refused (exit {code}) what {', '.join(map(PEER_NAMES.get, readers))}"
                              f" read: {_first_line(err)}")
        if dest is not None and os.path.basename(dest) not in err:
            result.fail(step, f"the message does not name the file: {_first_line(err)}")

    # Read, and the round trip.
    out = os.path.join(work, "roundtrip" + extension)
    code, err, trouble = ctx.tool.run([fmt, "roundtrip", source, out])
    result.steps["read"] = []
    result.steps["roundtrip"] = []
    if trouble:
        result.trouble["roundtrip"] = trouble
        result.fail("roundtrip", trouble)
    elif code != 0:
        code_read, err_read, trouble_read = ctx.tool.run([fmt, "sheets", source])
        if trouble_read:
            result.trouble["read"] = trouble_read
            result.fail("read", trouble_read)
        elif code_read != 0:
            refusal("read", code_read, err_read, source)
        refusal("roundtrip", code, err, source)
    else:
        result.outputs["roundtrip"] = out

    # The writer of a session, on a copy.
    csv_path = os.path.join(ctx.work, "rows-latin1.csv" if result.rows is ROWS_LATIN1
                            else "rows.csv")
    for mode in ("append", "replace"):
        dest = os.path.join(work, mode + extension)
        shutil.copyfile(source, dest)
        code, err, trouble = ctx.tool.run([fmt, "export", "--file", dest, "--sheet",
                                           entry["target"], "--mode", mode, "--csv", csv_path,
                                           "--numeric", "1,3"])
        result.steps[mode] = []
        if trouble:
            result.trouble[mode] = trouble
            result.fail(mode, trouble)
        if code not in (0, None) or trouble:
            if file_digest(dest) != entry["sha1"]:
                result.trouble[mode] = (trouble + "; " if trouble else "") + \
                    "the refused workbook was changed"
                result.fail(mode, "the refused workbook was changed")
            if not trouble:
                refusal(mode, code, err, dest)
        else:
            result.outputs[mode] = dest

    # Every write, read by our own reader first: a write that it refuses is a broken one.
    for step, path in result.outputs.items():
        code, err, trouble = ctx.tool.run([fmt, "sheets", path])
        if trouble or code != 0:
            result.fail(step, f"our own reader refuses it: {trouble or _first_line(err)}")
        if trouble:
            result.trouble[step] = trouble

    # Every write, read by the readers that read the workbook; what they find in the workbook
    # itself is read once, when a write needs it.
    originals = {}
    for step, path in result.outputs.items():
        if not peer_reads:
            continue
        if fmt == "xlsx":
            for problem in corpus_features.package_problems(path, source):
                result.fail(step, problem)
        for problem in compare_features(step, entry, path):
            result.fail(step, problem)
        # The npm reader first: the formula cells it finds serve the other readers.
        answers = {peer: ctx.readers[peer].read(path)
                   for peer in sorted(PEERS[fmt], key=lambda p: p != "npm") if peer in readers}
        written = corpus_features.formula_places(path) if step != "roundtrip" else None
        formulas = write_formulas(npm_formulas(answers["npm"]) if "npm" in answers else None,
                                  written)
        result.formulas[step] = formulas
        for peer, answer in answers.items():
            if "sheets" not in answer:
                result.fail(step, f"{PEER_NAMES[peer]} can not open it: {answer.get('error')}")
                continue

            def reread(peer=peer):
                if peer not in originals:
                    again = ctx.readers[peer].read(source)
                    originals[peer] = {s["name"]: s["cells"] for s in again.get("sheets", [])} \
                        if "sheets" in again else None
                return originals[peer]
            for problem in compare_values(step, peer, entry, answer, formulas, reread, written):
                result.fail(step, problem)
    # LibreOffice also reads the writes of the files it failed on before, so that a mended one
    # is reported.
    keep = (in_libreoffice_share(rel, ctx.libreoffice_every) or rel in ctx.office_listed) and \
        "libreoffice" in readers
    if not keep:
        for path in result.outputs.values():
            os.remove(path)
        result.outputs = {}
    return result


def check_libreoffice(results, baseline, ctx):
    """LibreOffice opens the kept writes, and finds the values it found in the workbooks."""
    jobs = [(result, step, path) for result in results for step, path in result.outputs.items()]
    if not jobs:
        return
    by_path = {path: (result, step) for result, step, path in jobs}

    differing = {}  # path -> LibreOffice's answer, of the writes that differ from the baseline

    def handle(path, answer):
        result, step = by_path[path]
        result.peers_ran.add("libreoffice")
        if "sheets" not in answer:
            result.fail(step, f"LibreOffice can not open it: {answer.get('error')}")
        elif compare_values(step, "libreoffice", dict(baseline["files"][result.rel],
                                                      rows=result.rows), answer,
                            result.formulas.get(step), lambda: None):
            differing[path] = answer
    ctx.office.read_many(list(by_path), handle)
    for path in by_path:
        os.remove(path)
    # LibreOffice calculates every formula again when it loads a workbook: where one calls
    # TODAY(), NOW() or RAND(), itself or through a name, the workbook shows other values on
    # another day than the baseline's, and a formula over the rows written has a new result. A
    # write that differs is compared with what LibreOffice finds in the workbook itself on this
    # run, its formula cells (write_formulas) apart.
    sources = sorted({os.path.join(ctx.corpus, by_path[path][0].rel) for path in differing})
    today = {}
    if sources:
        ctx.office.read_many(sources, today.__setitem__)
    for path, answer in differing.items():
        result, step = by_path[path]
        entry = dict(baseline["files"][result.rel], rows=result.rows)
        now = today.get(os.path.join(ctx.corpus, result.rel), {})
        formulas = result.formulas.get(step)
        cells = None
        if "sheets" in now:
            entry = dict(entry, libreoffice=verdict(now, formulas))
            cells = {s["name"]: s["cells"] for s in now["sheets"]}
        for problem in compare_values(step, "libreoffice", entry, answer, formulas,
                                      lambda cells=cells: cells):
            result.fail(step, problem)


# --- Known failures, rates, the report ---------------------------------------------------------

def load_known(path):
    known = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            rel, step, reason = (line.rstrip("\n").split("\t") + ["", ""])[:3]
            known[(rel, step)] = reason
    return known


def write_known(path, results, old, checked_by_office):
    header = []
    with open(path, encoding="utf-8") as f:
        header = [line for line in f if line.startswith("#")]
    entries = {}
    for result in results:
        for step, problems in result.steps.items():
            if problems:
                entries[(result.rel, step)] = problems[0]
    # A line that names LibreOffice stays while LibreOffice has not read that write this run.
    for key, reason in old.items():
        if key not in entries and "LibreOffice" in reason and key[0] not in checked_by_office:
            entries[key] = reason
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(header)
        for (rel, step), reason in sorted(entries.items(), key=lambda item: (
                item[0][0], STEPS.index(item[0][1]))):
            f.write(f"{rel}\t{step}\t{' '.join(reason.split())}\n")


def rates(results, baseline):
    lines = []
    for fmt, label in (("xlsx", ".xlsx/.xlsm/.xltx"), ("xls", ".xls")):
        mine = [r for r in results if r.fmt == fmt]
        if not mine:
            continue
        readable = [r for r in mine if readers_of(baseline["files"][r.rel])]
        total = len(readable)

        def share(step):
            count = sum(1 for r in readable if r.passed(step))
            return f"{count}/{total} ({100.0 * count / total:.1f} %)" if total else "0/0"
        by_peer = ", ".join(
            f"{PEER_NAMES[p]} {sum(1 for r in mine if 'sheets' in baseline['files'][r.rel].get(p, {}))}"
            for p in (*PEERS[fmt], "libreoffice"))
        lines.append(f"{label}: {len(mine)} files, a reader reads {total} ({by_peer})")
        lines.append(f"  we read {share('read')}; round trip {share('roundtrip')}; "
                     f"append {share('append')}; replace {share('replace')} "
                     f"(writes that open in every reader and keep everything)")
    return lines


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Modes: by default every file is checked with openpyxl, xlrd and the npm reader, "
               "and LibreOffice reads the writes of every 8th file (a fixed share, so that a "
               "run takes minutes); --full has LibreOffice read every write. The corpus is "
               "BRANNOCH_CORPUS, else <repo>/../shared/corpus. The npm package is installed "
               "into BRANNOCH_NPM_CACHE, else <build>/corpus-npm (or ~/.cache/brannoch/corpus-"
               "npm). Exit status 1 on a regression, 0 otherwise.")
    parser.add_argument("sstool", help="the sstool program to test")
    parser.add_argument("--full", action="store_true",
                        help="LibreOffice reads every write, not a share of them")
    parser.add_argument("--libreoffice-every", type=int, default=8, metavar="N",
                        help="LibreOffice reads the writes of every Nth file (default 8)")
    parser.add_argument("--only", metavar="TEXT", action="append",
                        help="check only the files whose path holds TEXT (repeatable)")
    parser.add_argument("--jobs", type=int, default=max(1, min(8, os.cpu_count() or 1)),
                        help="workbooks checked at once")
    parser.add_argument("--refresh-baseline", action="store_true",
                        help="read the corpus with every reader again and write baseline.json "
                             "(with --only: those files' entries)")
    parser.add_argument("--update-known-failures", action="store_true",
                        help="write known-failures.txt from this run's failures")
    parser.add_argument("--baseline", default=BASELINE, metavar="FILE",
                        help="the readers' verdicts on the corpus (default: baseline.json here)")
    parser.add_argument("--known-failures", default=KNOWN, metavar="FILE",
                        help="the checks known to fail (default: known-failures.txt here)")
    parser.add_argument("--tool-timeout", type=float, default=TOOL_TIMEOUT, metavar="SECONDS",
                        help=f"time for one call of sstool (default {TOOL_TIMEOUT})")
    parser.add_argument("--report", metavar="FILE",
                        help="also write the rates and the reasons to FILE")
    args = parser.parse_args()

    folder = corpus_folder()
    if not os.path.isdir(folder):
        print(f"corpus_test: no corpus at {folder} (set BRANNOCH_CORPUS)", file=sys.stderr)
        return 1
    files = corpus_files(folder)
    if args.only:
        files = [(rel, fmt) for rel, fmt in files if any(t in rel for t in args.only)]
    binary = os.environ.get("BRANNOCH_BINARY_DIR")
    cache = os.environ.get("BRANNOCH_NPM_CACHE") or (
        os.path.join(binary, "corpus-npm") if binary else
        os.path.join(os.path.expanduser("~"), ".cache", "brannoch", "corpus-npm"))
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="brannoch-corpus-") as work:
        ctx = argparse.Namespace(corpus=folder, work=work, tool=Tool(args.sstool, args.tool_timeout),
                                 libreoffice_every=1 if args.full else args.libreoffice_every)
        ctx.readers = {"openpyxl": corpus_peers.python_reader("openpyxl"),
                       "xlrd": corpus_peers.python_reader("xlrd"),
                       "npm": corpus_peers.npm_reader(cache)}
        ctx.office = corpus_peers.LibreOffice(work, slots=max(1, min(3, args.jobs // 2)))
        ctx.pool = concurrent.futures.ThreadPoolExecutor(args.jobs)
        try:
            if args.refresh_baseline:
                refresh_baseline(args.baseline, files, folder, ctx.readers, ctx.office, ctx.pool,
                                 bool(args.only))
                print(f"corpus_test: baseline of {len(files)} files written to {args.baseline}")
                return 0
            return run_checks(args, files, ctx, started)
        finally:
            ctx.pool.shutdown()
            for reader in ctx.readers.values():
                reader.close()
            ctx.tool.close()


def run_checks(args, files, ctx, started):
    with open(args.baseline, encoding="utf-8") as f:
        baseline = json.load(f)
    stale = [rel for rel, _ in files if rel not in baseline["files"] or
             file_digest(os.path.join(ctx.corpus, rel)) != baseline["files"][rel]["sha1"]]
    if stale:
        print(f"corpus_test: the baseline does not know {len(stale)} corpus files as they are "
              f"(first: {stale[0]}); run with --refresh-baseline", file=sys.stderr)
        return 1
    write_rows_csv(os.path.join(ctx.work, "rows.csv"))
    write_rows_csv(os.path.join(ctx.work, "rows-latin1.csv"), ROWS_LATIN1)
    known = load_known(args.known_failures)
    ctx.office_listed = {rel for (rel, _), reason in known.items() if "LibreOffice" in reason}

    def one(item):
        rel, fmt = item
        try:
            return check_workbook(rel, fmt, baseline["files"][rel], ctx)
        except Exception as error:  # the test's own fault: said, and the other files go on
            result = Result(rel, fmt)
            result.trouble["read"] = "the corpus test failed on it: " + \
                "".join(traceback.format_exception_only(error)).strip()
            result.steps["read"] = [result.trouble["read"]]
            print(f"corpus_test: {rel}:\n{traceback.format_exc()}", file=sys.stderr)
            return result
    results = []
    for count, result in enumerate(ctx.pool.map(one, files), 1):
        results.append(result)
        if count % 100 == 0:
            print(f"corpus_test: {count} of {len(files)} files checked, "
                  f"{time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
    check_libreoffice(results, baseline, ctx)

    regressions, leaving, report = [], [], []
    office_checked = {r.rel for r in results if "libreoffice" in r.peers_ran}
    for result in results:
        for step in STEPS:
            problems = result.steps.get(step)
            if problems is None:
                continue
            key = (result.rel, step)
            if result.trouble.get(step):
                regressions.append(f"{result.rel} {step}: {result.trouble[step]}")
            elif problems and key not in known:
                regressions.append(f"{result.rel} {step}: {problems[0]}")
            elif not problems and key in known and (
                    "LibreOffice" not in known[key] or result.rel in office_checked):
                leaving.append(f"{result.rel}\t{step}")
            for problem in problems:
                report.append(f"{result.rel} {step}: {problem}")
    lines = rates(results, baseline)
    lines.append(f"  LibreOffice read the writes of {len(office_checked)} files; "
                 f"{time.monotonic() - started:.0f} s")
    text = "\n".join(["Reasons, per file and step:", *report, "", "Rates:", *lines]) + "\n"
    print(text)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write(text)
    if args.update_known_failures:
        write_known(args.known_failures, results, known, office_checked)
        print(f"corpus_test: {args.known_failures} written")
    if leaving:
        print(f"These {len(leaving)} checks pass now; their lines can leave known-failures.txt:")
        print("\n".join("  " + line for line in leaving))
    if regressions and not args.update_known_failures:
        print(f"\nREGRESSIONS ({len(regressions)}):")
        print("\n".join("  " + line for line in regressions))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
