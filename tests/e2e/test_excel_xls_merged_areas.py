"""An Excel session (`brannoch session=...` against the test database) into an .xls workbook
whose Report sheet lists merged areas that an .xls sheet can not hold (made by xlwt, then a
column past IV and crossed corners put into its MERGEDCELLS record): the run succeeds, the areas
it leaves out are named in the log with their sheet, and the others stay (xlrd). Without the
database the tests skip, and fail under CI=true."""
import os
import struct
import subprocess
import unittest

import xlrd
import xlwt

import e2e_support
from e2e_support import BRANNOCH, LOGON, ProgramRunCase

SCHEMA = f"MERGED_{os.getpid()}"
MERGED_CELLS = 0x00E5


def setUpModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        e2e_support.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE; CREATE SCHEMA "{SCHEMA}";'
                         f'CREATE TABLE "{SCHEMA}"."T" ("ID" integer);'
                         f'INSERT INTO "{SCHEMA}"."T" VALUES (1), (2);')


def tearDownModule():
    if os.environ.get("BRANNOCH_TEST_DSN"):
        e2e_support.psql(f'DROP SCHEMA IF EXISTS "{SCHEMA}" CASCADE;')


def make_book(path, changed):
    """Data and Report with three merged areas; changed maps an area (first row, last row,
    first column, last column) to what the file is to say instead, as xlwt refuses to write
    it."""
    book = xlwt.Workbook()
    book.add_sheet("Data").write(0, 0, "ID")
    report = book.add_sheet("Report")
    report.write(0, 0, "title")
    for area in [(0, 1, 0, 1), *changed]:
        report.merge(*area)
    book.save(path)
    with open(path, "rb") as f:
        raw = bytearray(f.read())
    at = raw.find(struct.pack("<HHH", MERGED_CELLS, 2 + 8 * (1 + len(changed)), 1 + len(changed)))
    assert at >= 0, "xlwt wrote no MERGEDCELLS record of the areas"
    for index in range(1 + len(changed)):
        place = at + 6 + 8 * index
        area = struct.unpack_from("<HHHH", raw, place)
        struct.pack_into("<HHHH", raw, place, *changed.get(area, area))
    with open(path, "wb") as f:
        f.write(raw)


class MergedAreas(ProgramRunCase):
    def test_areas_an_xls_sheet_can_not_hold_are_named_in_the_log(self):
        path = os.path.join(self.dir, "book.xls")
        make_book(path, {(3, 4, 2, 3): (3, 4, 2, 300), (6, 7, 5, 6): (6, 5, 5, 6)})
        session = self.write_session("s.uld", [
            "ConvertType=TableToSelectFile", "SourceType=Table", "DestType=Excel",
            f"SourceSchema={SCHEMA}", "SourceTable=T", f"DestFile={path}", "SheetName=Data",
            "SaveType=Replace", "ErrorsToAllow=0"])
        result = subprocess.run([BRANNOCH, f"session={session}", *LOGON, f"logfile={self.log}"],
                                capture_output=True, env=self.env, timeout=300)
        log = self.log_lines()
        self.assertEqual(result.returncode, 0, "\n".join(log) + result.stderr.decode())
        # In the order of the file's record, which xlwt writes last area first.
        self.assertEqual(sorted(line for line in log if "merged" in line), [
            '[warn]\tsheet "Report": the merged area C4:KO5 lies beyond the last column (IV) of '
            'an .xls sheet: left out',
            '[warn]\tsheet "Report": the merged area F7:G6 has its corners crossed: left out'])
        book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
        self.assertEqual(book.sheet_by_name("Report").merged_cells, [(0, 2, 0, 2)])
        self.assertEqual(book.sheet_by_name("Data").col_values(0), ["ID", 1, 2])


if __name__ == "__main__":
    unittest.main()
