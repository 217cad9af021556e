"""Checks sstool's runtime commands with independent readers: Python's zipfile and unzip."""
import os
import subprocess
import sys
import tempfile
import zipfile

SSTOOL = sys.argv[1]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def check_small_commands(folder):
    path = os.path.join(folder, "abc.txt")
    with open(path, "wb") as f:
        f.write(b"abc")
    assert run("crc32", path).stdout == "CADBBE3D\n"
    assert run("colname", "0").stdout == "A\n"
    assert run("colname", "16383").stdout == "XFD\n"
    assert run("parse-ref", "$AB10").stdout == "27 9 1 0\n"
    assert run("parse-ref", "XFE1", expect=1).stdout == ""
    assert run("parse-area", "Sheet1!B2:C3").stdout == "1 1 2 2\n"
    assert run("parse-area", "3:5").stdout == "0 2 16383 4\n"
    run("parse-area", "B:A", expect=1)
    assert run("rk", "3FF00001").stdout == "0.01\n"
    assert run("rk", "0x0000018F").stdout == "0.99\n"
    assert run("errtext", "7").stdout == "#DIV/0!\n"
    assert run("errtext", "8").stdout == "#???\n"
    missing = run("crc32", os.path.join(folder, "none"), expect=2)
    assert missing.stderr.startswith('Cannot open file "'), missing.stderr


def check_zip(folder):
    sheet = b"".join(b'<row r="%d"><c><v>%d</v></c></row>\r' % (i, i * 3) for i in range(1, 50000))
    files = {"[Content_Types].xml": b"<Types/>", "xl/worksheets/sheet1.xml": sheet, "empty.txt": b""}
    args = []
    for index, (name, data) in enumerate(files.items()):
        path = os.path.join(folder, "in%d" % index)
        with open(path, "wb") as f:
            f.write(data)
        args.append("%s=%s" % (name, path))
    ours = os.path.join(folder, "ours.zip")
    run("zip", "create", ours, *args)
    subprocess.run(["unzip", "-tq", ours], check=True, capture_output=True)
    with zipfile.ZipFile(ours) as archive:
        assert archive.testzip() is None
        assert {i.filename: archive.read(i) for i in archive.infolist()} == files
        expected = "".join(
            "%s\t%d\t%d\t%d\t%08X\n" % (i.filename, i.compress_type, i.file_size, i.compress_size, i.CRC)
            for i in archive.infolist())
    assert run("zip", "list", ours).stdout == expected
    assert "empty.txt\t0\t0\t0\t00000000" in expected

    theirs = os.path.join(folder, "theirs.zip")
    with zipfile.ZipFile(theirs, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("xl/worksheets/sheet1.xml", sheet)
        archive.writestr("stored.bin", bytes(range(256)) * 10, compress_type=zipfile.ZIP_STORED)
        archive.comment = b"#" * 20000
    out = os.path.join(folder, "out.bin")
    run("zip", "extract", theirs, "XL/Worksheets/Sheet1.xml", out)
    with open(out, "rb") as f:
        assert f.read() == sheet
    run("zip", "extract", theirs, "stored.bin", out)
    with open(out, "rb") as f:
        assert f.read() == bytes(range(256)) * 10

    absent = run("zip", "extract", theirs, "none.xml", os.path.join(folder, "none.out"), expect=2)
    assert absent.stderr == "Can not find file none.xml in ZIP\n", absent.stderr
    assert not os.path.exists(os.path.join(folder, "none.out"))

    # A flipped byte inside the stored entry's data: the CRC check rejects it, and no output stays.
    with open(theirs, "rb") as f:
        data = bytearray(f.read())
    at = data.find(bytes(range(256)))
    data[at + 100] ^= 0xFF
    damaged = os.path.join(folder, "damaged.zip")
    with open(damaged, "wb") as f:
        f.write(data)
    bad = run("zip", "extract", damaged, "stored.bin", os.path.join(folder, "bad.out"), expect=2)
    assert bad.stderr == "File is not a valid ZIP file\n", bad.stderr
    assert not os.path.exists(os.path.join(folder, "bad.out"))

    duplicate = run("zip", "create", os.path.join(folder, "dup.zip"), "a.xml=" + args[0].split("=", 1)[1],
                    "A.XML=" + args[0].split("=", 1)[1], expect=2)
    assert duplicate.stderr == 'Duplicate file "A.XML" in Zip\n', duplicate.stderr
    assert not os.path.exists(os.path.join(folder, "dup.zip"))


def check_zip64(folder):
    """ZIP64 records past the limit, lowered to 100 bytes: entries added and streamed in, sizes
    and offsets above it, a central directory beyond it; read by zipfile and unzip."""
    files = {"small.txt": b"small\n", "random.bin": os.urandom(3000),
             "rows.xml": b"".join(b"<row r=\"%d\"/>" % i for i in range(2000)), "empty": b""}
    args = []
    for index, (name, data) in enumerate(files.items()):
        path = os.path.join(folder, "z%d" % index)
        with open(path, "wb") as f:
            f.write(data)
        args.append("%s=%s" % (name, path))
    for mode in ([], ["--stream"]):
        out = os.path.join(folder, "zip64%s.zip" % len(mode))
        run("zip", "create", "--zip64-above", "100", *mode, out, *args)
        subprocess.run(["unzip", "-tq", out], check=True, capture_output=True)
        with zipfile.ZipFile(out) as archive:
            assert archive.testzip() is None
            assert {i.filename: archive.read(i) for i in archive.infolist()} == files
            large = [i.filename for i in archive.infolist() if i.extract_version == 45]
            assert "random.bin" in large and "rows.xml" in large, large
        with open(out, "rb") as f:
            assert b"PK\x06\x06" in f.read()  # the ZIP64 end record


with tempfile.TemporaryDirectory() as work:
    check_small_commands(work)
    check_zip(work)
    check_zip64(work)
print("ok")
