"""Excel sessions (`brannoch session=...` against the test database) that replace or append to
a damaged or hostile workbook: sizes that overflow the zip reader, sheets of one name, cells
whose shared string is missing, a text of 1 GiB and a table of 100 million strings in a few
megabytes. Each run ends at once with exit 1 and one stderr line naming what is wrong, its peak
memory (measured by /usr/bin/time) stays small, and the workbook is left byte for byte as it
was, with nothing temporary beside it. Without the database the tests skip, and fail under
CI=true."""
import os
import re
import struct
import subprocess
import time
import unittest
import zipfile

import olefile
import xlsxwriter
import xlwt

from e2e_support import BRANNOCH, LOGON, ProgramRunCase
from test_excel_export import psql

SCHEMA = f"HOSTILE_{os.getpid()}"
MAX_RSS_KB = 900 * 1024  # an instrumented build doubles the program's own few hundred MB


def setUpModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}"; '
             f'CREATE TABLE "{SCHEMA}"."T" ("N" integer); '
             f'INSERT INTO "{SCHEMA}"."T" VALUES (1), (2);')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def plain_book(path):
    """XlsxWriter's workbook: sheets "Big" (texts in A1:A5 from the shared strings, numbers in
    B) and "Other"."""
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet("Big")
    for row in range(5):
        sheet.write_string(row, 0, "text %d" % (row + 1))
        sheet.write_number(row, 1, row + 1)
    book.add_worksheet("Other").write_string(0, 0, "kept")
    book.close()


def rewrite(src, dest, change, zip64=False):
    """Copies the package src to dest with change(name, bytes) -> bytes applied to each part;
    with zip64, sizes and offsets go to ZIP64 fields as large archives have them."""
    saved = zipfile.ZIP64_LIMIT
    if zip64:
        zipfile.ZIP64_LIMIT = 100
    try:
        with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
            for item in zin.infolist():
                zout.writestr(item.filename, change(item.filename, zin.read(item.filename)))
    finally:
        zipfile.ZIP64_LIMIT = saved


def declare_size(path, part, size):
    """The ZIP64 field of part's directory header says the part inflates to size bytes."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        name_length = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46:at + 46 + name_length] == part.encode():
            extra = at + 46 + name_length
            assert struct.unpack_from("<H", data, extra)[0] == 1
            struct.pack_into("<Q", data, extra + 4, size)
            with open(path, "wb") as f:
                f.write(data)
            return
        at = data.find(b"PK\x01\x02", at + 46)
    raise AssertionError(part)


def stream_part(dest, src, part, pieces):
    """dest is src with part replaced by the concatenated pieces, deflated as they come so that
    neither the part nor the test holds a gigabyte."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED,
                                                     compresslevel=9) as zout:
        for item in zin.infolist():
            if item.filename != part:
                zout.writestr(item.filename, zin.read(item.filename))
                continue
            with zout.open(part, "w", force_zip64=True) as out:
                for piece in pieces:
                    out.write(piece)


def huge_text(count_mib):
    yield b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>'
    block = b"x" * (1 << 20)
    for _ in range(count_mib):
        yield block
    yield b"</t></si></sst>"


def many_strings(count):
    yield b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    block = b"<si><t/></si>" * 100000
    for _ in range(count // 100000):
        yield block
    yield b"</sst>"


class HostileWorkbooks(ProgramRunCase):
    def run_session(self, dest, save_type):
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={dest}", "SheetName=Big",
            f"SaveType={save_type}", "ErrorsToAllow=0"])
        started = time.monotonic()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", BRANNOCH, f"session={session}",
                                 *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=600)
        seconds = time.monotonic() - started
        lines = result.stderr.decode().splitlines()
        peak_kb = int(lines[-1])
        # /usr/bin/time's own line about the exit status is not the program's.
        lines = [line for line in lines[:-1] if not line.startswith("Command exited with")]
        return result.returncode, lines, peak_kb, seconds

    # The slowest refusal reads 16 million shared strings to their bound: some 20 s in an
    # instrumented build on a quiet machine, several times that on a loaded one. A run that
    # went on to read what the file declares would take hours, so the bound stays far from both.
    def expect_refused(self, dest, message, max_seconds=300):
        before = self.read_bytes(dest)
        for save_type in ("Replace", "Append"):
            with self.subTest(save_type):
                status, stderr, peak_kb, seconds = self.run_session(dest, save_type)
                self.assertEqual(status, 1, stderr)
                self.assertEqual(len(stderr), 1, stderr)
                self.assertIn(message, stderr[0])
                self.assertLess(peak_kb, MAX_RSS_KB)
                self.assertLess(seconds, max_seconds)
                self.assertEqual(self.read_bytes(dest), before)
                folder, name = os.path.split(dest)
                self.assertEqual([n for n in os.listdir(folder) if n.startswith("." + name)], [])
                self.assertFalse(os.path.exists(dest + ".bak"))

    def test_zip64_size_of_2_pow_63_is_refused_naming_the_part(self):
        source = os.path.join(self.dir, "plain.xlsx")
        plain_book(source)
        dest = os.path.join(self.dir, "book.xlsx")
        rewrite(source, dest, lambda name, data: data, zip64=True)
        declare_size(dest, "xl/worksheets/sheet1.xml", 1 << 63)
        self.assertLess(os.path.getsize(dest), 8000)
        self.expect_refused(dest, "File is not a valid ZIP file: xl/worksheets/sheet1.xml")

    def test_damaged_books_are_refused_naming_sheet_or_cell(self):
        source = os.path.join(self.dir, "plain.xlsx")
        plain_book(source)
        cases = [
            ("twice.xlsx", "xl/workbook.xml", rb'name="Other"', b'name="Big"',
             'Two sheets are named "Big" in the workbook (a damaged file)'),
            ("case.xlsx", "xl/workbook.xml", rb'name="Other"', b'name="big"',
             'Two sheets are named "Big" and "big" in the workbook (a damaged file)'),
            ("strings.xlsx", "xl/worksheets/sheet1.xml", rb'(<c r="A3"[^>]*t="s"[^>]*><v>)2<',
             rb"\g<1>77<", 'Sheet "Big", cell A3: shared string 77 does not exist'),
        ]
        for name, part, pattern, replacement, message in cases:
            with self.subTest(name):
                dest = os.path.join(self.dir, name)

                def change(item, data, part=part, pattern=pattern, replacement=replacement):
                    if item != part:
                        return data
                    changed = re.sub(pattern, replacement, data, count=1)
                    assert changed != data, data
                    return changed
                rewrite(source, dest, change)
                self.expect_refused(dest, message)

    def test_expansion_stops_at_its_bounds_quickly_and_in_little_memory(self):
        source = os.path.join(self.dir, "plain.xlsx")
        plain_book(source)
        cases = [
            ("text.xlsx", huge_text(1024),
             "xl/sharedStrings.xml is larger than 16 MiB in one text or tag"),
            ("strings.xlsx", many_strings(100_000_000),
             "xl/sharedStrings.xml is larger than 16777216 shared strings"),
        ]
        for name, pieces, message in cases:
            with self.subTest(name):
                dest = os.path.join(self.dir, name)
                stream_part(dest, source, "xl/sharedStrings.xml", pieces)
                self.assertLess(os.path.getsize(dest), 8 << 20)
                self.expect_refused(dest, f"{dest}: can not append to this workbook: {message} "
                                          "(a damaged or hostile file); the file was left as it "
                                          "was")
                os.remove(dest)

    def test_damaged_formula_tokens_of_an_xls_are_refused_naming_the_record(self):
        """A FORMULA whose tokens do not decode to their end (here a text longer than the
        tokens) was read as a plausible formula, and an append wrote it back with exit 0."""
        book = xlwt.Workbook()
        book.add_sheet("Big").write(0, 0, xlwt.Formula("1+2"))
        book.add_sheet("Other").write(0, 0, "kept")
        dest = os.path.join(self.dir, "formula.xls")
        book.save(dest)
        ole = olefile.OleFileIO(dest, write_mode=True)
        stream = ole.openstream("Workbook").read()
        tokens = b"\x1e\x01\x00\x1e\x02\x00\x03"  # 1 2 +
        self.assertEqual(stream.count(tokens), 1)
        ole.write_stream("Workbook", stream.replace(tokens, b"\x1e\x01\x00\x17\x10\x00a"))
        ole.close()
        self.expect_refused(
            dest, "FORMULA of A1: Formula token 17 at byte 3 runs past the end of the formula")


if __name__ == "__main__":
    unittest.main()
