"""Checks sstool's cells commands. Row vectors are decoded here by a reader written from the
byte layout alone (header, runs, skips, type bytes, XF prefix, payloads), so the store's bytes
and its walk are checked against an independent model of random writes."""
import hashlib
import random
import struct
import subprocess
import sys

SSTOOL = sys.argv[1]

SIZES = {1: 0, 2: 1, 3: 2, 4: 4, 5: 4, 6: 4, 7: 4, 8: 8, 9: 2, 10: 4, 11: 1, 12: 1}


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, "cells", *args], capture_output=True, text=True)
    assert result.returncode == expect, (args[:6], result.returncode, result.stdout, result.stderr)
    return result


def decode_row(data):
    """Cells of one row vector: {column: (kind, value)}; value is the number, the string index
    or None for a blank."""
    count, last_run = struct.unpack_from("<HI", data, 0)
    options, xf, outline, height = struct.unpack_from("<BHBH", data, 6)
    assert (options, xf, outline, height) == (0, 0, 0, 300)
    cells, at, column, run_at = {}, 12, 0, None
    while column < count:
        head = data[at]
        if head & 0x80:
            column += head & 0x7F
            at += 1
            continue
        run_at = at
        kind = data[at + 1]
        assert not kind & 0x80, "no formulas are written here"
        code, size = kind & 0x1F, SIZES[kind & 0x1F] + (2 if kind & 0x40 else 0)
        at += 2
        for _ in range(head):
            payload = data[at:at + size]
            if kind & 0x40:
                assert payload[:2] == b"\0\0"  # XF 0
                payload = payload[2:]
            value = {1: lambda p: None, 2: lambda p: struct.unpack("<b", p)[0],
                     3: lambda p: struct.unpack("<h", p)[0], 4: lambda p: struct.unpack("<i", p)[0],
                     5: lambda p: struct.unpack("<i", p)[0] / 100.0,
                     6: lambda p: struct.unpack("<i", p)[0] / 10000.0,
                     8: lambda p: struct.unpack("<d", p)[0], 9: lambda p: struct.unpack("<H", p)[0],
                     10: lambda p: struct.unpack("<i", p)[0]}[code](payload)
            kind_name = "blank" if code == 1 else "string" if code in (9, 10) else "number"
            cells[column] = (kind_name, value)
            column += 1
            at += size
    assert at == len(data), "the vector ends after its last run"
    assert column == count and run_at == last_run and count - 1 == max(cells)
    return cells


def col_name(col):
    name = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        name = chr(65 + rest) + name
    return name


def check_documented_examples():
    assert run("rowhex", "--set", "300,0,5", "--dump", "0").stdout == \
        "2D 01 0F 00 00 00 00 00 00 00 2C 01 FF FF AE 01 02 05\n"
    assert run("rowhex", "--set", "5,0,1", "--set", "0,0,1", "--dump", "0").stdout == \
        "06 00 10 00 00 00 00 00 00 00 2C 01 01 02 01 84 01 02 01\n"
    assert run("rowhex", "--set", "0,0,1", "--dump", "1").stdout == "\n"
    outside = run("rowhex", "--set", "16384,0,1", "--dump", "0", expect=2)
    assert outside.stderr == ("cell at column 16384, row 0 lies outside the sheet "
                              "(columns 0 to 16383, rows 0 to 1048575)\n"), outside.stderr
    run("rowhex", "--set", "1,2", "--dump", "0", expect=1)
    run("rowhex", "--set", "0,0,1", expect=1)

    walk = run("walk", "--text", "1,0,a,b", "--blank", "0,2", "--set", "3,0,0.1", "--set", "3,0,-2")
    assert walk.stdout == "B1\tstring\ta,b\nD1\tnumber\t-2\nA3\tblank\t\ndims 0 2 0 3\nlastrow 2\n"
    assert run("walk").stdout == "dims 0 0 0 0\nlastrow -1\n"


def check_random_writes_against_a_model():
    rng = random.Random(29)
    numbers = [0, -0.5, 5, 300, 100000, 2147483647, -2147483647, 1.25, 56.78, 3.1416, 0.0001,
               1.23456789012345, 3 + 4e-13, 1e300, -7, 0.1, 12345.6789]
    for round_ in range(3):
        model, args = {}, []
        for _ in range(400):
            col = rng.choice([rng.randrange(0, 12), rng.randrange(0, 400)])
            row = rng.randrange(0, 700)
            pick = rng.random()
            if pick < 0.5:
                value = rng.choice(numbers + [rng.uniform(-1e6, 1e6), rng.randrange(-99999, 99999) / 100])
                args += ["--set", f"{col},{row},{value!r}"]
                model[(row, col)] = ("number", float(value))
            elif pick < 0.85:
                text = rng.choice(["x", "y,z", "", "longer text", "ü"])
                args += ["--text", f"{col},{row},{text}"]
                model[(row, col)] = ("string", text)
            else:
                args += ["--blank", f"{col},{row}"]
                model[(row, col)] = ("blank", None)

        expected = []
        for (row, col), (kind, value) in sorted(model.items()):
            expected.append((f"{col_name(col)}{row + 1}", kind, value))
        lines = run("walk", *args).stdout.split("\n")
        assert lines[-1] == ""
        walked = []
        for line in lines[:-3]:
            ref, kind, value = line.split("\t")
            walked.append((ref, kind, float(value) if kind == "number" else value or None))
            if kind == "number":
                assert repr(float(value)) == repr(walked[-1][2])
        walked = [(r, k, v if k != "string" else v or "") for r, k, v in walked]
        expected = [(r, k, v) for r, k, v in expected]
        assert walked == expected, (round_, [w for w in zip(walked, expected) if w[0] != w[1]][:3])
        rows = sorted({r for r, _ in model})
        cols = sorted({c for _, c in model})
        assert lines[-3] == f"dims {rows[0]} {rows[-1]} {cols[0]} {cols[-1]}", lines[-3]
        assert lines[-2] == f"lastrow {rows[-1]}"

        # The bytes of some rows, read by the decoder above.
        index_of_text = {}
        for row in rng.sample(rows, 8):
            hex_line = run("rowhex", *args, "--dump", str(row)).stdout.strip()
            cells = decode_row(bytes.fromhex(hex_line))
            want = {c: v for (r, c), v in model.items() if r == row}
            assert sorted(cells) == sorted(want), row
            for col, (kind, value) in cells.items():
                assert kind == want[col][0], (row, col)
                if kind == "number":
                    assert struct.pack("<d", value) == struct.pack("<d", want[col][1]), (row, col, value)
                elif kind == "string":
                    assert index_of_text.setdefault(want[col][1], value) == value


def check_areas_and_links():
    cases = [
        (["A1:D4", "delete", "B2:C3"], "A1:D1 A4:D4 A2:A3 D2:D3"),
        (["A1 B2:C3", "add", "A1:B2"], "A1 B2"),
        (["A5:B6", "shift", "A5:XFD1048576", "0", "1"], "A6:B7"),
        (["--merged", "A1:D4", "delete", "A4:D4"], "A1:D3"),
        (["--merged", "A1:C3", "add", "B2:D4"], "A1:D4"),
    ]
    for args, text in cases:
        assert run("areas", *args).stdout == text + "\n", args
    assert run("areas", "--merged", "A1:D4", "delete", "C3", expect=2).stderr == \
        "Can not change part of a merged cell\n"
    assert "no cell reference" in run("areas", "A1 junk", "delete", "A1", expect=2).stderr
    run("areas", "A1", "rotate", "A1", expect=1)

    links = [
        (["http://example.com/a b"], "1\thttp://example.com/a%20b\t"),
        (["https://x/s?q=a b&t=c+d"], "1\thttps://x/s?q=a%20b&t=c%2Bd\t"),
        (["--sheets", "Data,Other", "Other!B2"], "4\tOther!B2\t#Other!B2"),
        (["Other!B2"], "2\tOther!B2\t"),
        (["\\\\srv\\share\\a.xlsx"], "3\tfile:///\\\\srv\\share\\a.xlsx\t"),
        (["--stored", "https://x/doc#sec"], "1\thttps://x/doc#sec\t"),
        (["--stored", "https://x/?q=a+b"], "1\thttps://x/?q=a+b\t"),
        (["--stored", "--sheets", "Data", "Data!A1"], "4\tData!A1\t#Data!A1"),
    ]
    for args, line in links:
        assert run("link", *args).stdout == line + "\n", (args, run("link", *args).stdout)


def check_bench():
    """The benchmark rows as the issue defines them, summed in walk order: numbers added up,
    strings by their table index (first seen, first numbered)."""
    result = run("bench", "--rows", "1000")
    out = result.stdout.split()
    assert out[:3] == ["rows", "1000", "store_bytes"]
    assert int(out[3]) <= 8 * 10 * 1001, out
    index, numbers, strings = {}, 0.0, 0
    header = "id amount category name date qty ratio group hash flag".split()
    rows = [header] + [[float(i), ((i * 7919) % 100000) / 100, "item-%03d" % ((i * 37) % 1000),
                        "name-%d" % i, float(36526 + i % 9000), float((i * 13) % 1000), i / 7.0,
                        "grp-%02d" % ((i * 7) % 100), hashlib.md5(str(i).encode()).hexdigest(),
                        float(i % 10)] for i in range(1, 1001)]
    for row in rows:
        for value in row:
            if isinstance(value, str):
                strings += index.setdefault(value, len(index))
            else:
                numbers += value
    assert result.stderr == f"walk checksum {numbers!r} {strings}\n", (result.stderr, numbers, strings)


check_documented_examples()
check_random_writes_against_a_model()
check_areas_and_links()
check_bench()
print("ok")
