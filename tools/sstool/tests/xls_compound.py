"""Checks sstool's cfb and xls commands against independent readers and writers: compound files
written by libgsf (both sector sizes, nested storages, streams around the mini-stream cutoff,
files large enough for DIFAT sectors), .xls files from LibreOffice, gnumeric (BIFF8 and BIFF5)
and xlwt, plain BIFF2-4 files written here; what sstool writes is read back by olefile, xlrd and
gsf, and its directory is checked to hold valid red-black trees. Damaged files made from good
ones must end in a message within a time limit."""
import ctypes
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

import gi
import olefile
import openpyxl
import xlrd
import xlwt

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402

SSTOOL = sys.argv[1]
TIME_LIMIT = 60  # seconds; a damaged file must fail long before

ENDOFCHAIN = 0xFFFFFFFE
NOSTREAM = 0xFFFFFFFF


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:], result.stderr)
    return result


def pattern(size, seed):
    return bytes((seed + i * 7 + i // 251) & 0xFF for i in range(size))


# --- Fixtures written by libgsf ---------------------------------------------------------------

def gsf_file(path, sector_size, tree):
    """tree: {name: bytes | dict} written with libgsf's compound-file writer."""
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, sector_size, 64)
    ole.set_class_id(bytes(range(16)))

    def fill(parent, items):
        for name, value in items.items():
            child = parent.new_child(name, isinstance(value, dict))
            if isinstance(value, dict):
                fill(child, value)
            elif value:
                child.write(value)
            child.close()

    fill(ole, tree)
    ole.close()


def sample_tree(large):
    tree = {
        "\x05SummaryInformation": pattern(300, 1),
        "Outer": {
            "Inner": {"deep": pattern(5000, 2), "empty": b""},
            "a": pattern(1, 3),
        },
        "Many": {f"n{i:03d}{'x' * (i % 9)}": pattern(i * 13, i) for i in range(40)},
        "Workbook": pattern(100, 4),
    }
    for size in (0, 1, 63, 64, 4095, 4096, 4097, 100000):
        tree[f"s{size}"] = pattern(size, size & 0xFF)
    if large:
        # 109 FAT sectors of 512 bytes map about 7 MB: a larger file needs DIFAT sectors.
        tree["huge"] = pattern(8_000_000, 5)
    return tree


# --- An independent reading of compound files -------------------------------------------------

def listing(path):
    """{path: (type, size)} and per entry (clsid, state bits, ctime, mtime), read by olefile."""
    ole = olefile.OleFileIO(path)
    entries = {}
    details = {"": (ole.root.clsid, ole.root.dwUserFlags)}
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        kind = ole.get_type(name)
        entry = ole.direntries[ole._find(name)]
        size = ole.get_size(name) if kind == olefile.STGTY_STREAM else 0
        entries[name] = ("stream" if kind == olefile.STGTY_STREAM else "storage", size)
        details[name] = (entry.clsid, entry.dwUserFlags, entry.createTime, entry.modifyTime)
    ole.close()
    return entries, details


def stream_bytes(path, name):
    ole = olefile.OleFileIO(path)
    data = ole.openstream(name).read()
    ole.close()
    return data


def cfb_upper(name):
    return "".join(c.upper() if len(c.upper()) == 1 else c for c in name)


def cfb_less(a, b):
    """Shorter names first, then by upper-cased UTF-16 code units."""
    if len(a.encode("utf-16-le")) != len(b.encode("utf-16-le")):
        return len(a.encode("utf-16-le")) < len(b.encode("utf-16-le"))
    return cfb_upper(a).encode("utf-16-be") < cfb_upper(b).encode("utf-16-be")


def check_red_black(path):
    """Parses the directory of a version 3 file with struct and checks that every storage's
    children form a binary search tree by the format's name order, with no red node under a
    red one and the same number of black nodes on every path."""
    data = open(path, "rb").read()
    assert data[:8] == b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
    major, shift = struct.unpack_from("<HxxH", data, 26)[0], struct.unpack_from("<H", data, 30)[0]
    assert (major, shift) == (3, 9), (major, shift)
    assert len(data) % 512 == 0, len(data)
    fat_count, first_dir = struct.unpack_from("<II", data, 44)
    first_difat, difat_count = struct.unpack_from("<II", data, 68)
    fat_sectors = list(struct.unpack_from("<109I", data, 76))[:fat_count]
    difat = first_difat
    while len(fat_sectors) < fat_count:
        words = struct.unpack_from("<128I", data, 512 * (difat + 1))
        fat_sectors += words[:127]
        difat = words[127]
    fat_sectors = fat_sectors[:fat_count]
    fat = []
    for sector in fat_sectors:
        fat += struct.unpack_from("<128I", data, 512 * (sector + 1))
    # Every sector after the header is described, and the file ends with the last one.
    used = len(data) // 512 - 1
    assert all(entry == NOSTREAM for entry in fat[used:]), "FAT entries past the end"
    assert fat_sectors == [i for i, e in enumerate(fat) if e == 0xFFFFFFFD], "FATSECT marks"
    directory = b""
    sector = first_dir
    while sector != ENDOFCHAIN:
        directory += data[512 * (sector + 1):512 * (sector + 2)]
        sector = fat[sector]
    entries = []
    for offset in range(0, len(directory), 128):
        raw = directory[offset:offset + 128]
        length, kind, color, left, right, child = struct.unpack_from("<HBBIII", raw, 64)
        name = raw[:max(length - 2, 0)].decode("utf-16-le")
        entries.append((name, kind, color, left, right, child))
    assert entries[0][1] == 5 and entries[0][0] == "Root Entry"

    def black_height(node, low, high):
        if node == NOSTREAM:
            return 1
        name, kind, color, left, right, child = entries[node]
        assert low is None or cfb_less(low, name), (low, name)
        assert high is None or cfb_less(name, high), (name, high)
        for sibling in (left, right):
            if color == 0 and sibling != NOSTREAM:
                assert entries[sibling][2] == 1, ("red under red", name)
        heights = {black_height(left, low, name), black_height(right, name, high)}
        assert len(heights) == 1, ("black heights differ under", name)
        if kind == 1:
            check_storage(child)
        return heights.pop() + (1 if color == 1 else 0)

    def check_storage(top):
        if top != NOSTREAM:
            assert entries[top][2] == 1, "a sibling tree's root is black"
            black_height(top, None, None)

    check_storage(entries[0][5])


def gsf_listing(path):
    result = subprocess.run(["gsf", "list", path], capture_output=True, text=True, check=True,
                            timeout=TIME_LIMIT)
    out = {}
    for line in result.stdout.splitlines()[1:]:
        # "d  2023-10-16 07:11:36     0 Name": storages with times show them.
        match = re.match(r"^([df])\s+(?:\S+ \S+\s+)?(\d+) (.*)$", line)
        kind, size, name = match.groups()
        if name != "*root*":
            out[name] = ("storage" if kind == "d" else "stream", int(size) if kind == "f" else 0)
    return out


def check_list_and_copy(folder, source, label):
    entries, details = listing(source)
    listed = json.loads(run("cfb", "list", source).stdout)
    assert {e["path"]: (e["type"], e["size"]) for e in listed} == entries, label
    paths = [e["path"] for e in listed]
    for index, path in enumerate(paths):  # a storage before its children
        if "/" in path:
            assert path.rsplit("/", 1)[0] in paths[:index], (label, path)

    copy = os.path.join(folder, label + ".copy.cfb")
    run("cfb", "copy", source, copy)
    copied, copied_details = listing(copy)
    assert copied == entries, label
    assert copied_details == details, label
    for path, (kind, _) in entries.items():
        if kind == "stream":
            assert stream_bytes(copy, path) == stream_bytes(source, path), (label, path)
    # gsf shows control characters of names its own way; the tree and the sizes must agree.
    assert len(gsf_listing(copy)) == len(entries), label
    assert {k: v for k, v in gsf_listing(copy).items() if k.isprintable()} == \
        {k: v for k, v in entries.items() if k.isprintable()}, label
    check_red_black(copy)
    return copy


def set_entry_properties(path):
    """Gives every storage of a file a CLSID, state bits and times (libgsf writes none)."""
    ole = olefile.OleFileIO(path)
    sector_size = ole.sector_size
    storages = [ole._find(name) for name in ("Outer", "Outer/Inner", "Many")]
    directory_start = ole.first_dir_sector
    fat = ole.fat
    ole.close()
    data = bytearray(open(path, "rb").read())
    header = 512 if sector_size == 512 else 4096
    chain = [directory_start]
    while fat[chain[-1]] != ENDOFCHAIN:
        chain.append(fat[chain[-1]])
    per_sector = sector_size // 128
    for n, sid in enumerate(storages):
        offset = header + chain[sid // per_sector] * sector_size + (sid % per_sector) * 128
        data[offset + 80:offset + 96] = bytes((n * 16 + i) & 0xFF for i in range(16))
        struct.pack_into("<IQQ", data, offset + 96, 0x100 + n, 0x01D9000000000000 + n,
                         0x01DA000000000000 + n)
    open(path, "wb").write(bytes(data))


def check_gsf_files(folder):
    for sector_size, large in ((512, True), (4096, False)):
        label = f"gsf{sector_size}"
        source = os.path.join(folder, label + ".cfb")
        gsf_file(source, sector_size, sample_tree(large))
        set_entry_properties(source)
        copy = check_list_and_copy(folder, source, label)
        if large:
            assert struct.unpack_from("<I", open(copy, "rb").read(), 72)[0] > 0, "DIFAT sectors"


def check_put(folder):
    files = {}
    args = []
    for path, size in (("top", 0), ("A/small", 4095), ("A/cut", 4096), ("A/B/over", 4097),
                       ("A/B/big", 200000), ("\x05Props", 10), ("Z/huge", 7_500_000)):
        name = os.path.join(folder, f"in{len(files)}")
        files[path] = pattern(size, len(files))
        open(name, "wb").write(files[path])
        args.append(f"{path}={name}")
    out = os.path.join(folder, "put.cfb")
    run("cfb", "put", out, *args)
    entries, _ = listing(out)
    assert {p for p, (kind, _) in entries.items() if kind == "stream"} == set(files), entries
    assert {p for p, (kind, _) in entries.items() if kind == "storage"} == {"A", "A/B", "Z"}
    for path, data in files.items():
        assert stream_bytes(out, path) == data, path
    assert len(gsf_listing(out)) == len(entries)
    check_red_black(out)
    # A tree of many names in one storage: every size of sibling tree is a valid red-black tree.
    args = []
    empty = os.path.join(folder, "empty")
    open(empty, "wb").close()
    for i in range(70):
        args.append(f"S{i}/{'n' * (1 + i % 7)}{i}={empty}")
        for j in range(i % 12):
            args.append(f"S{i}/k{j}{'Q' * (j % 5)}={empty}")
    out = os.path.join(folder, "names.cfb")
    run("cfb", "put", out, *args)
    check_red_black(out)
    assert len(listing(out)[0]) == len(args) + 70


# --- Workbook streams -------------------------------------------------------------------------

def rec(record_id, data=b""):
    return struct.pack("<HH", record_id, len(data)) + data


def workbook_stream(path):
    """The workbook stream of an .xls file as olefile reads it, or the whole plain file."""
    if olefile.isOleFile(path):
        ole = olefile.OleFileIO(path)
        name = "Workbook" if ole.exists("Workbook") else "Book"
        data = ole.openstream(name).read()
        ole.close()
        return data
    return open(path, "rb").read()


def records(data):
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append((pos, record_id, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def xlrd_values(path):
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    return {s.name: [s.row_values(r) for r in range(s.nrows)] for s in book.sheets()}


def make_xls_fixtures(folder):
    fixtures = {}
    book = xlwt.Workbook()
    sheet = book.add_sheet("First")
    for r in range(60):
        sheet.write(r, 0, r * 1.5)
        sheet.write(r, 1, f"text {r} é")
    book.add_sheet("Second").write(2, 2, "x")
    fixtures["xlwt"] = (os.path.join(folder, "xlwt.xls"), "xvExcel97")
    book.save(fixtures["xlwt"][0])

    xlsx = os.path.join(folder, "made.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "Data"
    for r in range(1, 200):
        wb.active.append([r, f"row {r}", r / 7])
    wb.create_sheet("Other")["B2"] = "ünïcødé"
    wb.save(xlsx)
    lo = os.path.join(folder, "lo")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", "xls", "--outdir", lo, xlsx],
                   check=True, capture_output=True, timeout=240)
    fixtures["libreoffice"] = (os.path.join(lo, "made.xls"), "xvExcel97")
    gnumeric = os.path.join(folder, "gnumeric.xls")
    subprocess.run(["ssconvert", xlsx, gnumeric], check=True, capture_output=True, timeout=240)
    fixtures["gnumeric"] = (gnumeric, "xvExcel97")
    biff5 = os.path.join(folder, "gnumeric5.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", xlsx, biff5],
                   check=True, capture_output=True, timeout=240)
    fixtures["gnumeric-biff5"] = (biff5, "xvExcel50")

    # Plain BIFF2-4 worksheets: BOF, DIMENSIONS, a number, a label, EOF.
    plain = {
        "biff2": (rec(0x0009, struct.pack("<HH", 0x0200, 0x0010)) +
                  rec(0x0000, struct.pack("<HHHH", 0, 2, 0, 2)) +
                  rec(0x0003, struct.pack("<HH3sd", 0, 0, b"\0\0\0", 1.5)) +
                  rec(0x0004, struct.pack("<HH3sB", 1, 1, b"\0\0\0", 2) + b"hi"), "xvExcel21"),
        "biff3": (rec(0x0209, struct.pack("<HHH", 0x0300, 0x0010, 0)) +
                  rec(0x0200, struct.pack("<HHHHH", 0, 2, 0, 2, 0)) +
                  rec(0x0203, struct.pack("<HHHd", 0, 0, 0, 2.5)) +
                  rec(0x0204, struct.pack("<HHHH", 1, 1, 0, 3) + b"abc"), "xvExcel30"),
        "biff4": (rec(0x0409, struct.pack("<HHH", 0x0400, 0x0010, 0)) +
                  rec(0x0200, struct.pack("<HHHHH", 0, 2, 0, 2, 0)) +
                  rec(0x0203, struct.pack("<HHHd", 0, 0, 0, 3.5)) +
                  rec(0x0204, struct.pack("<HHHH", 1, 1, 0, 3) + b"xyz"), "xvExcel40"),
    }
    for name, (data, version) in plain.items():
        path = os.path.join(folder, name + ".xls")
        open(path, "wb").write(data + rec(0x000A))
        fixtures[name] = (path, version)
    return fixtures


def check_workbook_streams(folder, fixtures):
    for label, (path, version) in fixtures.items():
        assert run("xls", "version", path).stdout.decode().strip() == version, label
        stream = workbook_stream(path)
        want = [f"{pos} {rid:04X} {struct.unpack_from('<H', stream, pos + 2)[0]}"
                for pos, rid, _ in records(stream)]
        assert run("xls", "records", path).stdout.decode().splitlines() == want, label

        copy = os.path.join(folder, label + ".rawcopy.xls")
        run("xls", "rawcopy", path, copy)
        assert workbook_stream(copy) == stream, label
        assert xlrd_values(copy) == xlrd_values(path), label
        if olefile.isOleFile(path):
            before, _ = listing(path)
            after, _ = listing(copy)
            kept = {p: v for p, v in before.items() if p not in ("Workbook", "Book")}
            # The stream read is written back under its own name; never a second one.
            kept["Workbook" if version == "xvExcel97" else "Book"] = (
                "stream", len(stream))
            assert after == kept, (label, before, after)
            for name, (kind, _) in kept.items():
                if kind == "stream" and name not in ("Workbook", "Book"):
                    assert stream_bytes(copy, name) == stream_bytes(path, name), (label, name)
            check_red_black(copy)
        else:
            assert open(copy, "rb").read() == open(path, "rb").read(), label


GLOBAL_DEFAULTS = [0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013,
                   0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001,
                   0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A]
SHEET_DEFAULTS = [0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A,
                  0x0082, 0x0080, 0x0225, 0x0081, 0x8101, 0x8102, 0x8103, 0x0083, 0x0084,
                  0x00A1, 0x0012, 0x0055, 0x0200, 0x8104, 0x8105, 0x023E, 0x8106, 0x000A]
GLOBAL_STORED = set(GLOBAL_DEFAULTS) - {0x8001, 0x8002, 0x8003, 0x8004, 0x8005}
SHEET_STORED = set(SHEET_DEFAULTS) - {0x8101, 0x8102, 0x8103, 0x8104, 0x8105, 0x8106}


def check_storage(fixtures):
    """Each globals and worksheet substream through the record lists: the records without a
    default stay in file order, every default is there once in the default order, and stored
    records keep the length the file gave them."""
    for label, (path, _) in fixtures.items():
        lists = {}
        for line in run("xls", "storage", path).stdout.decode().splitlines():
            name, rid, length = line.split()
            lists.setdefault(name, []).append((int(rid, 16), int(length)))
        substreams, current = [], None
        for _, rid, data in records(workbook_stream(path)):
            if rid & 0xFF == 0x09:
                kind = struct.unpack_from("<H", data, 2)[0]
                current = [] if kind in (0x0005, 0x0010) else None
                if current is not None:
                    substreams.append((kind, current))
            if current is not None:
                current.append((0x0809 if rid & 0xFF == 0x09 else rid, len(data)))
                if rid == 0x000A:
                    current = None
        sheet_number = 0
        names = set()
        for kind, recs in substreams:
            if kind == 0x0005:
                name, defaults, stored = "G", GLOBAL_DEFAULTS, GLOBAL_STORED
            else:
                name, defaults, stored = f"S{sheet_number}", SHEET_DEFAULTS, SHEET_STORED
                sheet_number += 1
            names.add(name)
            got = lists[name]
            assert [r for r in got if r[0] not in defaults] == [r for r in recs if r[0] not in stored], \
                (label, name)
            assert [r[0] for r in got if r[0] in defaults] == defaults, (label, name, got)
            for rid, length in recs:
                if rid in stored:
                    assert (rid, length) in got, (label, name, hex(rid))
        assert set(lists) == names, (label, lists.keys())


def check_storage_order(folder):
    """A small BIFF8 workbook written with libgsf: its globals lack REFRESHALL and put CODEPAGE
    after WINDOW1; its sheet starts with a BIFF5-sized BOF."""
    bof = struct.pack("<HHHHII", 0x0600, 5, 0, 1997, 0, 6)
    stream = (rec(0x0809, bof) + rec(0x00E1, b"\xb0\x04") + rec(0x003D, bytes(18)) +
              rec(0x0042, b"\xe4\x04") + rec(0x00DA, b"\0\0") + rec(0x0031, b"font") +
              rec(0x0085, b"sheet") + rec(0x000A) +
              rec(0x0809, struct.pack("<HHHH", 0x0500, 0x10, 0, 0)) + rec(0x0081, b"\x01\x04") +
              rec(0x0203, bytes(14)) + rec(0x000A))
    path = os.path.join(folder, "order.xls")
    gsf_file(path, 512, {"Workbook": stream})
    lines = run("xls", "storage", path).stdout.decode().split("\n")
    assert lines == [
        "G 0809 16", "G 00E1 2", "G 005C 112", "G 0042 2", "G 0161 2", "G 013D 0", "G 009C 2",
        "G 0019 2", "G 0012 2", "G 0013 2", "G 01AF 2", "G 003D 18", "G 0040 2", "G 008D 2",
        "G 0022 2", "G 000E 2", "G 01B7 2", "G 00DA 2", "G 0031 4", "G 0085 5", "G 8001 0",
        "G 8002 0", "G 008C 4", "G 01C1 8", "G 8003 0", "G 8004 0", "G 8005 0", "G 000A 0",
        "S0 0809 8", "S0 000D 2", "S0 000C 2", "S0 000F 2", "S0 0011 2", "S0 0010 8",
        "S0 005F 2", "S0 002B 2", "S0 002A 2", "S0 0082 2", "S0 0080 8", "S0 0225 4",
        "S0 0081 2", "S0 0203 14", "S0 8101 0", "S0 8102 0", "S0 8103 0", "S0 0083 2",
        "S0 0084 2", "S0 00A1 34", "S0 0012 2", "S0 0055 2", "S0 0200 14", "S0 8104 0",
        "S0 8105 0", "S0 023E 18", "S0 8106 0", "S0 000A 0", ""], lines
    # The same records with CODEPAGE grown to 4 bytes, as some writers leave it: read as the
    # peers read it, and kept with the length it had.
    grown = os.path.join(folder, "grown-codepage.xls")
    gsf_file(grown, 512, {"Workbook": stream.replace(rec(0x0042, b"\xe4\x04"),
                                                      rec(0x0042, b"\xe4\x04\0\0"))})
    lines = run("xls", "storage", grown).stdout.decode().split("\n")
    assert "G 0042 4" in lines and "G 0042 2" not in lines, lines


# --- Damaged and unusual input ----------------------------------------------------------------

def check_damaged(folder):
    source = os.path.join(folder, "good.cfb")
    gsf_file(source, 512, {"a": pattern(6000, 1), "b": {"c": pattern(3000, 2)}})
    good = open(source, "rb").read()
    ole = olefile.OleFileIO(source)
    fat, first_dir = ole.fat, ole.first_dir_sector
    a_start = ole.direntries[ole._find("a")].isectStart
    a_index = ole._find("a")
    b_index = ole._find("b")
    ole.close()
    fat_offset = 512 * (struct.unpack_from("<I", good, 76)[0] + 1)
    entry = 512 * (first_dir + 1)  # the first directory sector holds entries 0-3

    def patched(*changes):
        data = bytearray(good)
        for offset, value in changes:
            struct.pack_into("<I", data, offset, value)
        return bytes(data)

    second = fat[a_start]
    cases = {
        "cut short": (good[:300], "the header is cut short (300 bytes)"),
        "cut in the middle": (good[:len(good) // 2], "past the end of the file"),
        "FAT chain loop": (patched((fat_offset + 4 * second, a_start)), "twice"),
        # Both sibling links of "a" lead to "b": whichever is the top, one is met twice.
        "directory loop": (patched((entry + 128 * a_index + 68, b_index),
                                   (entry + 128 * a_index + 72, b_index)), "twice"),
        "sector past the end": (patched((entry + 128 * a_index + 116, 50000)),
                                "sector 50000 lies past the end of the file"),
        "stream longer than its chain": (patched((entry + 128 * a_index + 120, 9000)),
                                         "is 9000 bytes long but its chain holds"),
        "size beyond the file": (patched((entry + 128 * a_index + 120, 0x7FFFFFF0)),
                                 "more than the file"),
    }
    for label, (data, message) in cases.items():
        path = os.path.join(folder, "damaged.cfb")
        open(path, "wb").write(data)
        result = run("cfb", "list", path, expect=2)
        assert message in result.stderr.decode(), (label, result.stderr)
        assert result.stdout == b"", label
        run("xls", "version", path, expect=2)

    not_xls = os.path.join(folder, "other.cfb")
    gsf_file(not_xls, 512, {"WordDocument": b"x"})
    result = run("xls", "version", not_xls, expect=2)
    assert result.stderr.decode().strip() == "The file is not an Excel workbook"
    run("cfb", "list", expect=1)
    run("cfb", "put", os.path.join(folder, "x.cfb"), "no-equals-sign", expect=1)
    run("cfb", "frob", source, expect=1)
    run("xls", "rawcopy", source, expect=1)
    run("cfb", "put", os.path.join(folder, "x.cfb"), "a=" + os.path.join(folder, "missing"),
        expect=2)


def freexl_sheets(path):
    """The number of sheets FreeXL finds, or None where it opens no workbook."""
    lib = ctypes.CDLL("libfreexl.so.1")
    lib.freexl_open_info.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.freexl_get_info.argtypes = [ctypes.c_void_p, ctypes.c_ushort,
                                    ctypes.POINTER(ctypes.c_uint)]
    lib.freexl_close.argtypes = [ctypes.c_void_p]
    handle = ctypes.c_void_p()
    if lib.freexl_open_info(path.encode(), ctypes.byref(handle)) != 0 or not handle.value:
        return None
    count = ctypes.c_uint()
    lib.freexl_get_info(handle, 32010, ctypes.byref(count))  # FREEXL_BIFF_SHEET_COUNT
    lib.freexl_close(handle)
    return count.value


def check_small_workbook_stream(folder):
    """A workbook stream under the 4,096-byte cutoff beside other small streams (LibreOffice
    writes its Ole and CompObj streams so): the largest stream starts the mini stream, where
    FreeXL looks for the workbook."""
    book = xlwt.Workbook()
    book.add_sheet("Small").write(0, 0, 1.5)
    made = os.path.join(folder, "small-xlwt.xls")
    book.save(made)
    data = workbook_stream(made)
    # xlwt pads the stream to the cutoff: it ends after its last EOF record here.
    data = data[:max(pos + 4 for pos, record_id, _ in records(data) if record_id == 0x000A)]
    assert len(data) < 4096, len(data)
    source, written = os.path.join(folder, "small.xls"), os.path.join(folder, "small-w.xls")
    gsf_file(source, 512, {"\x01Ole": pattern(20, 3), "\x01CompObj": pattern(73, 4),
                           "Workbook": data})
    run("xls", "roundtrip", source, written)
    assert freexl_sheets(written) == 1, written
    assert xlrd_values(written) == {"Small": [[1.5]]}


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_gsf_files(folder)
        check_put(folder)
        fixtures = make_xls_fixtures(folder)
        check_workbook_streams(folder, fixtures)
        check_storage(fixtures)
        check_storage_order(folder)
        check_small_workbook_stream(folder)
        check_damaged(folder)
    print("ok")


if __name__ == "__main__":
    main()
