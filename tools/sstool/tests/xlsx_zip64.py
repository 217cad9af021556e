"""Workbooks in ZIP64 archives, as large workbooks made elsewhere come: an openpyxl workbook
re-packed by Python's zipfile with its ZIP64 limits lowered (ZIP64 end record, sizes and offsets
in extra fields) and with ZIP64 local headers forced. `sstool xlsx sheets`, `dump` and
`roundtrip` read them like the original; openpyxl reads the round trip."""
import json
import os
import shutil
import struct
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


def declare_huge_size(src, dest, part):
    """Copies src with the ZIP64 field of part's directory header claiming an uncompressed size
    of 2^63: once a negative length inside the reader and a crash (exit 134)."""
    with open(src, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        name_length, extra_length = struct.unpack_from("<HH", data, at + 28)
        name = bytes(data[at + 46:at + 46 + name_length]).decode()
        if name == part:
            extra = at + 46 + name_length
            assert struct.unpack_from("<H", data, extra)[0] == 1, name
            struct.pack_into("<Q", data, extra + 4, 1 << 63)
            with open(dest, "wb") as f:
                f.write(data)
            return
        at = data.find(b"PK\x01\x02", at + 46)
    raise AssertionError("no directory header for " + part)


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
        hostile = os.path.join(folder, "hostile.xlsx")
        declare_huge_size(os.path.join(folder, "zip64-False.xlsx"), hostile,
                          "xl/worksheets/sheet1.xml")
        for command in ("sheets", "dump"):
            result = subprocess.run([SSTOOL, "xlsx", command, hostile], capture_output=True,
                                    text=True)
            assert result.returncode == 2, (command, result.returncode, result.stderr)
            assert "File is not a valid ZIP file: xl/worksheets/sheet1.xml" in result.stderr, \
                result.stderr
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
