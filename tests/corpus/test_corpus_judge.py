"""The corpus test's own judgement, on a small corpus made here and a stand-in for sstool whose
behaviour each workbook's first cell chooses: a write that keeps everything passes; a changed
value of an untouched sheet is found and named by its cell; a crash, a hang and a refusal that
changed the file fail the run even when their checks are listed; a listed check that still
fails does not, and one that passes now is reported; the sheet LibreOffice shows under a name of
its own is found."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"

# The stand-in: roundtrip, sheets and export as sstool takes them; openpyxl does the writing.
STAND_IN = textwrap.dedent('''\
    import os, shutil, signal, sys, time
    import openpyxl
    import openpyxl.cell._writer as cell_writer

    # openpyxl writes 16 significant digits; a double may need 17 to read back the same.
    plain = cell_writer.safe_string
    cell_writer.safe_string = lambda v: repr(v) if isinstance(v, float) else plain(v)

    def behaviour(path):
        return openpyxl.load_workbook(path).worksheets[0]["A1"].value

    args = sys.argv[2:]
    if args[0] == "sheets":
        sys.exit(0)
    if args[0] == "roundtrip":
        book = openpyxl.load_workbook(args[1])
        if behaviour(args[1]) == "changes":
            book["Other"]["C3"] = 0.2
        book.save(args[2])
        sys.exit(0)
    options = dict(zip(args[1::2], args[2::2]))
    dest, mode = options["--file"], options["--mode"]
    kind = behaviour(dest)
    if kind == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    if kind == "hang":
        time.sleep(600)
    if kind == "spoils":
        with open(dest, "ab") as f:
            f.write(b"spoilt")
        print("Can not write " + dest, file=sys.stderr)
        sys.exit(2)
    if kind == "refuses":
        print("Can not write the workbook", file=sys.stderr)
        sys.exit(2)
    book = openpyxl.load_workbook(dest)
    sheet = book[options["--sheet"]]
    if mode == "replace":
        sheet.delete_rows(1, sheet.max_row)
    rows = [["ID", "NAME", "AMOUNT"], [1, "Straße ✓", 0.1], [2, "line, two", -1234.5678901234567],
            [3, "日本語", 1e-300]]
    first = 1 if mode == "replace" else sheet.max_row + 1
    for offset, row in enumerate(rows):
        for col, value in enumerate(row):
            sheet.cell(first + offset, col + 1, value)
    book.save(dest)
    ''')


def make_workbook(path, behaviour, title="Data"):
    book = openpyxl.Workbook()
    data = book.active
    data.title = title
    data["A1"] = behaviour
    data["A2"] = 1.5
    other = book.create_sheet("Other")
    other["B2"] = "Bob"
    other["C3"] = 0.1
    other.merge_cells("D4:E5")
    book.save(path)


class Judgement(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="corpus-judge-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.corpus = os.path.join(self.folder, "corpus")
        os.makedirs(self.corpus)
        for behaviour in ("keeps", "changes", "crash", "hang", "spoils", "refuses"):
            make_workbook(os.path.join(self.corpus, behaviour + ".xlsx"), behaviour)
        # LibreOffice shows the sheet "sheet1" as "sheet1 -1".
        make_workbook(os.path.join(self.corpus, "lower.xlsx"), "keeps", title="sheet1")
        self.tool = os.path.join(self.folder, "sstool")
        with open(self.tool, "w", encoding="utf-8") as f:
            f.write(f"#!{PYTHON}\n" + STAND_IN)
        os.chmod(self.tool, 0o755)
        self.baseline = os.path.join(self.folder, "baseline.json")
        self.known = os.path.join(self.folder, "known.txt")

    def corpus_test(self, *options):
        env = dict(os.environ, BRANNOCH_CORPUS=self.corpus,
                   BRANNOCH_NPM_CACHE=os.environ.get("BRANNOCH_NPM_CACHE") or os.path.join(
                       os.environ.get("BRANNOCH_BINARY_DIR") or self.folder, "corpus-npm"))
        return subprocess.run(
            [PYTHON, os.path.join(HERE, "corpus_test.py"), self.tool, "--baseline",
             self.baseline, "--known-failures", self.known, "--tool-timeout", "10",
             "--jobs", "3", *options], capture_output=True, text=True, env=env, timeout=900)

    def test_what_fails_and_what_is_allowed_to(self):
        made = self.corpus_test("--refresh-baseline")
        self.assertEqual(made.returncode, 0, made.stderr)
        # Listed: the refusal of a workbook the readers read, the changed value, and an append
        # that passes.
        with open(self.known, "w", encoding="utf-8") as f:
            f.write("# known\n"
                    "refuses.xlsx\tappend\trefused\n"
                    "refuses.xlsx\treplace\trefused\n"
                    "changes.xlsx\troundtrip\tC3\n"
                    "keeps.xlsx\tappend\tonce failed\n"
                    "spoils.xlsx\tappend\tchanged\n")
        run = self.corpus_test("--libreoffice-every", "1")
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        regressions = run.stdout.split("REGRESSIONS")[1].splitlines()[1:]
        self.assertEqual(sorted(line.split(":")[0].strip() for line in regressions), [
            "crash.xlsx append", "crash.xlsx replace", "hang.xlsx append", "hang.xlsx replace",
            "spoils.xlsx append", "spoils.xlsx replace"], run.stdout)
        report = run.stdout
        self.assertIn("crash.xlsx append: crash: signal 11", report)
        self.assertIn("hang.xlsx append: hang: no end within 10", report)
        self.assertIn("spoils.xlsx append: the refused workbook was changed", report)
        # The value is found by every reader, named by its cell where the reader has numbers.
        for reader in ("openpyxl", "the npm reader"):
            self.assertIn(f'changes.xlsx roundtrip: {reader}: sheet "Other" changed: '
                          "C3 is 0.2, was 0.1", report)
        self.assertIn('changes.xlsx roundtrip: LibreOffice: sheet "Other" changed', report)
        self.assertIn("refuses.xlsx append: the message does not name the file", report)
        # Passing now, so its line can go; the writes of keeps.xlsx pass every check.
        self.assertIn("keeps.xlsx\tappend", report.split("can leave known-failures.txt:")[1])
        self.assertNotRegex(report, r"(keeps|lower)\.xlsx (read|roundtrip|append|replace):")
        self.assertIn(".xlsx/.xlsm/.xltx: 7 files, a reader reads 7", report)
        self.assertIn("round trip 6/7 (85.7 %); append 3/7 (42.9 %)", report)


class WrittenSheet(unittest.TestCase):
    """The written sheet is asked of a reader that lists the workbook's sheets; one that lists
    none of the workbook (openpyxl and a Strict Open XML package) is asked for none of the write,
    but a write it sees sheets of must hold the written one."""

    def test_the_written_sheet_is_asked_of_readers_that_list_sheets(self):
        sys.path.insert(0, HERE)
        import corpus_test
        # An empty sheet "Other" as the baseline holds it and as a reader answers.
        known = {"name": "Other", "cells": 0, "last": -1,
                 "values": corpus_test.corpus_peers.digest_cells([])}
        read = {"name": "Other", "cells": []}
        cases = (
            ([], [], []),
            ([], [read], ['openpyxl finds no sheet "Data"']),
            ([known], [read], ['openpyxl finds no sheet "Data"']),
        )
        for before, after, problems in cases:
            with self.subTest(before=len(before), after=len(after)):
                entry = {"target": "Data", "openpyxl": {"sheets": before}}
                found = corpus_test.compare_values("append", "openpyxl", entry,
                                                   {"sheets": after}, None, lambda: None)
                self.assertEqual([p for p in found if "finds no sheet" in p], problems)


class EncryptedSheets(unittest.TestCase):
    """The sheets of an encrypted .xls go by their places (their names are encrypted): a replace
    leaves out the written sheet's counts even when LibreOffice is the only reader that lists
    the sheets, and still finds a feature lost on another sheet."""

    @staticmethod
    def record_stream(path, notes):
        """A plain record stream: encrypted globals, then a sheet per count of NOTE records."""
        import struct

        def record(rid, body=b""):
            return struct.pack("<HH", rid, len(body)) + body

        def bof(kind):
            return record(0x0809, struct.pack("<HH", 0x0600, kind) + bytes(12))

        data = bof(0x0005) + record(0x002F, bytes(54)) + record(0x000A)
        for count in notes:
            data += bof(0x0010) + record(0x001C, bytes(12)) * count + record(0x000A)
        with open(path, "wb") as f:
            f.write(data)

    def test_the_written_sheet_is_found_by_its_place(self):
        sys.path.insert(0, HERE)
        import corpus_test
        sheets = [{"name": name, "cells": 0, "last": -1} for name in ("One", "Two")]
        entry = {"format": "xls", "target": "One", "xlrd": {"error": "encrypted"},
                 "npm": {"error": "password-protected"}, "libreoffice": {"sheets": sheets},
                 "features": {"book": {}, "sheets": {"#1": {"comments": 1},
                                                     "#2": {"comments": 1}}}}
        cases = (
            ("replace", [0, 1], []),
            ("replace", [0, 0], ['sheet "#2" comments: 0, was 1']),
            ("append", [0, 1], ['sheet "#1" comments: 0, was 1']),
        )
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "write.xls")
            for step, notes, problems in cases:
                with self.subTest(step=step, notes=notes):
                    self.record_stream(path, notes)
                    self.assertEqual(corpus_test.compare_features(step, entry, path), problems)


class AppendedSheet(unittest.TestCase):
    """A sheet with a cell in its last row gets the appended rows, with a header, in a new sheet
    "<name>_2"; a formula over the appended rows, on the sheet appended to or another, may show a
    new result (LibreOffice calculates it again), a cell that is no formula may not change."""

    def test_full_sheets_and_new_results(self):
        sys.path.insert(0, HERE)
        import corpus_test
        peers = corpus_test.corpus_peers
        rows = corpus_test.ROWS

        def known(name, cells, formulas=()):
            return {"name": name, "cells": len(cells), "last": max(c[0] for c in cells),
                    "values": peers.digest_cells(cells),
                    "constants": peers.digest_cells(cells, skip=set(formulas))}

        def judge(peer, fmt, before, after, formulas=None):
            entry = {"target": "Data", "format": fmt, peer: {"sheets": before}}
            answer = {"sheets": [{"name": name, "cells": cells} for name, cells in after]}
            return corpus_test.compare_values("append", peer, entry, answer, formulas,
                                              lambda: None)

        full = [[0, 0, "s", "top"], [65535, 0, "s", "bottom"]]
        other = [[0, 0, "n", 7.0]]
        before = [known("Data", full), known("Other", other)]
        spilled = corpus_test.expected_cells(0, rows)
        cases = (
            ("the rows in Data_2", [("Data", full), ("Data_2", spilled), ("Other", other)], []),
            ("no Data_2", [("Data", full), ("Other", other)],
             ['xlrd: sheet "Data_2" does not hold just the written rows (0 cells)']),
            ("Data_2 without its header", [("Data", full), ("Data_2", spilled[3:]),
                                           ("Other", other)],
             ['xlrd: sheet "Data_2" does not hold just the written rows (9 cells)']),
        )
        for what, after, problems in cases:
            with self.subTest(what):
                self.assertEqual(judge("xlrd", "xls", before, after), problems)
        # Row 65536 is not the last row of an .xlsx sheet: the rows go below it.
        below = corpus_test.expected_cells(65536, rows[1:])
        self.assertEqual(judge("openpyxl", "xlsx", before, [("Data", full + below),
                                                              ("Other", other)]), [])

        # A2 sums column A: LibreOffice shows it with the appended IDs (1 + 1 + 2 + 3).
        data = [[0, 0, "n", 1.0], [1, 0, "n", 1.0]]
        before = [known("Data", data, formulas=[(1, 0)])]
        appended = corpus_test.expected_cells(2, rows[1:])
        formulas = {"Data": {(1, 0): "SUM(A:A)"}}
        lost = 'sheet "Data" lost its cells: A1 is {}, was empty'
        cases = (
            ("a formula's new result", "libreoffice", [[0, 0, "n", 1.0], [1, 0, "n", 7.0]],
             formulas, []),
            ("a changed constant", "libreoffice", [[0, 0, "n", 2.0], [1, 0, "n", 7.0]], formulas,
             ["LibreOffice: " + lost.format(2.0)]),
            ("no formulas known", "libreoffice", [[0, 0, "n", 1.0], [1, 0, "n", 7.0]], None,
             ["LibreOffice: " + lost.format(1.0)]),
            # A reader that shows the stored result finds the one read.
            ("a stored result changed", "xlrd", [[0, 0, "n", 1.0], [1, 0, "n", 7.0]], formulas,
             ["xlrd: " + lost.format(1.0)]),
        )
        for what, peer, cells, known_formulas, problems in cases:
            with self.subTest(what):
                self.assertEqual(judge(peer, "xls", before, [("Data", cells + appended)],
                                       known_formulas), problems)

        # Report's A2 sums Data's column A, which the rows were appended to.
        report = [[0, 0, "s", "total"], [1, 0, "n", 1.0]]
        before = [known("Data", data[:1]), known("Report", report, formulas=[(1, 0)])]
        formulas = {"Report": {(1, 0): "SUM(Data!A:A)"}}
        changed = 'sheet "Report" changed: {} cells, were 2'
        cases = (
            ("a formula's new result", "libreoffice", [[0, 0, "s", "total"], [1, 0, "n", 7.0]],
             formulas, []),
            ("a changed constant", "libreoffice", [[0, 0, "s", "sum"], [1, 0, "n", 7.0]],
             formulas, ["LibreOffice: " + changed.format(2)]),
            ("no formulas known", "libreoffice", [[0, 0, "s", "total"], [1, 0, "n", 7.0]], None,
             ["LibreOffice: " + changed.format(2)]),
        )
        for what, peer, cells, known_formulas, problems in cases:
            with self.subTest("another sheet: " + what):
                self.assertEqual(judge(peer, "xls", before, [("Data", data[:1] + appended),
                                                             ("Report", cells)],
                                       known_formulas), problems)


class FormulasWithoutResults(unittest.TestCase):
    """An append or a replace writes the formula cells of a package without their results (they
    were those of the rows that were there): a reader that shows stored results may miss such a
    cell or show another value there, when the written package holds it as a formula. Any other
    cell, a formula text the reader does list, and a round trip are judged as before."""

    def test_formula_cells_of_the_written_package_may_lose_their_results(self):
        sys.path.insert(0, HERE)
        import corpus_test
        peers = corpus_test.corpus_peers
        rows = corpus_test.ROWS
        # Data's A2 sums column A; Report's B1 sums Data's column A.
        data = [[0, 0, "n", 1.0], [1, 0, "n", 1.0, "SUM(A1)"]]
        report = [[0, 0, "s", "total"], [0, 1, "n", 1.0, "SUM(Data!A:A)"]]
        original = {"Data": data, "Report": report}
        before = peers.summary([{"name": n, "cells": c} for n, c in original.items()])
        appended = corpus_test.expected_cells(2, rows[1:])
        replaced = corpus_test.expected_cells(0, rows)
        places = {"Data": {(1, 0)}, "Report": {(0, 1)}}

        def judge(step, peer, after, written):
            entry = {"target": "Data", "format": "xlsx", peer: {"sheets": before}}
            answer = {"sheets": [{"name": name, "cells": cells} for name, cells in after]}
            found = corpus_test.compare_values(step, peer, entry, answer, None,
                                               lambda: original, written)
            return [p.split(":")[1].strip() for p in found]

        lost = 'sheet "Data" lost its cells'
        formulas = 'the formulas of sheet "{}" changed'
        cases = (
            ("append: no results", "append", "npm",
             [("Data", data[:1] + appended), ("Report", report[:1])], places, []),
            ("append: new results", "append", "openpyxl",
             [("Data", [data[0], [1, 0, "n", 7.0]] + appended), ("Report",
                                                                [report[0], [0, 1, "n", 7.0]])],
             places, []),
            ("replace: no result", "replace", "npm", [("Data", replaced), ("Report", report[:1])],
             places, []),
            ("the package holds no formula there", "append", "npm",
             [("Data", data[:1] + appended), ("Report", report[:1])], {"Data": set()},
             [lost, formulas.format("Data"), 'sheet "Report" changed',
              formulas.format("Report")]),
            ("the formula cells of the package unknown", "append", "npm",
             [("Data", data[:1] + appended), ("Report", report)], None,
             [lost, formulas.format("Data")]),
            ("a plain cell changed", "append", "npm",
             [("Data", [[0, 0, "n", 2.0]] + appended), ("Report", [[0, 0, "s", "sum"]])],
             places, [lost, 'sheet "Report" changed']),
            ("a formula text changed", "append", "npm",
             [("Data", data[:1] + appended), ("Report", [report[0],
                                                         [0, 1, "n", 1.0, "SUM(Data!B:B)"]])],
             places, [formulas.format("Report")]),
            ("a round trip", "roundtrip", "openpyxl",
             [("Data", data[:1]), ("Report", report[:1])], places,
             ['sheet "Data" changed', 'sheet "Report" changed']),
        )
        for what, step, peer, after, written, problems in cases:
            with self.subTest(what):
                self.assertEqual(judge(step, peer, after, written), problems)

        # LibreOffice calculates those cells: the package's formula cells join those the npm
        # reader lists as the cells that may show a new result.
        def office(after, formulas):
            entry = {"target": "Data", "format": "xlsx", "libreoffice": {"sheets": before}}
            answer = {"sheets": [{"name": name, "cells": cells} for name, cells in after]}
            found = corpus_test.compare_values("replace", "libreoffice", entry, answer,
                                               formulas, lambda: None)
            return [p.split(":")[1].strip() for p in found]

        shown = [("Data", replaced), ("Report", [report[0], [0, 1, "n", 3.0]])]
        self.assertEqual(office(shown, corpus_test.write_formulas({"Report": {}}, places)), [])
        self.assertEqual(office(shown, corpus_test.write_formulas(None, places)), [])
        self.assertEqual(office(shown, corpus_test.write_formulas({"Report": {}}, None)),
                         ['sheet "Report" changed'])
        self.assertEqual(corpus_test.write_formulas({"Report": {(0, 1): "SUM(Data!A:A)"}},
                                                    {"Report": {(0, 1), (5, 5)}}),
                         {"Report": {(0, 1): "SUM(Data!A:A)", (5, 5): None}})


if __name__ == "__main__":
    sys.exit(unittest.main())
