"""Workbooks in ZIP64 archives, as large workbooks made elsewhere come: an openpyxl workbook
re-packed by Python's zipfile with its ZIP64 limits lowered (ZIP64 end record, sizes and offsets
in extra fields) and with ZIP64 local headers forced. `sstool xlsx sheets`, `dump` and
`roundtrip` read them like the original; openpyxl reads the round trip."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

SSTOOL = sys.argv[1]


def run(*args):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == 0, (args, result.returncode, result.stdout, result.stderr)
    return result.stdout


def repack(src, dest, forced):
    saved = (zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT)
    if not forced:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 100, 1
    try:
        with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as zout:
            for item in zin.infolist():
                if not forced:
                    zout.writestr(item.filename, zin.read(item.filename))
                    continue
                with zout.open(item.filename, "w", force_zip64=True) as f:
                    f.write(zin.read(item.filename))
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved
    with open(dest, "rb") as f:
        data = f.read()
    if forced:
        assert data[28:30] == b"\x14\x00", data[:40]  # the local ZIP64 field with both sizes
    else:
        assert b"PK\x06\x06" in data and b"PK\x06\x07" in data


def main():
    folder = tempfile.mkdtemp(prefix="sstool-xlsx-zip64-")
    try:
        source = os.path.join(folder, "plain.xlsx")
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Big"
        for row in range(1, 2001):
            ws.append([row, "text %d" % row, row / 7, "=A%d*2" % row])
        wb.create_sheet("Second")["B2"] = "second"
        wb.save(source)
        want = json.loads(run("xlsx", "dump", source))
        for forced in (False, True):
            packed = os.path.join(folder, "zip64-%s.xlsx" % forced)
            repack(source, packed, forced)
            assert run("xlsx", "sheets", packed).splitlines() == ["Big\t2000", "Second\t2"]
            assert json.loads(run("xlsx", "dump", packed)) == want
            out = os.path.join(folder, "out-%s.xlsx" % forced)
            run("xlsx", "roundtrip", packed, out)
            book = openpyxl.load_workbook(out)
            assert book["Big"]["D2000"].value == "=A2000*2"
            assert book["Big"]["C700"].value == 100 and book["Second"]["B2"].value == "second"
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
