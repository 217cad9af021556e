"""The picture store of an .xls: sstool xls picture puts a bitmap (BMP) and a PNG into a
LibreOffice-made workbook, the bitmap twice (the second time under its name in other letters).
The store holds the bitmap once, with two references (read here from the store entries' own
bytes), and a read workbook names each entry after the picture shapes showing it, so that a
different picture under a name the store uses is refused and nothing is written. LibreOffice and gnumeric show every picture; xls
convert writes the bitmap once as a .bmp media part with the bytes of the file, shown at both
places (openpyxl), and the read .xls names its pictures for PictureName after the round trip.
Store entries as another program wrote them (a JPEG record with a second digest and digests
that are not ours, the entry's tag, a metafile stored without compression) come back byte for
byte through a round trip and an append, and a second round trip gives the first one's bytes."""
import gzip
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import openpyxl
import xlrd
from PIL import Image as PilImage

import xls_drawings
import xls_shape_items
from xls_drawings import run, shapes, soffice, check_drawing_records, drawing_layer, walk, records
from xls_read import rec, save_xls

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL


def store_entries(path):
    """(picture type, cRef) of every store entry, from the BSE records' bytes."""
    group, _ = drawing_layer(path)
    return [(body[0], struct.unpack_from("<I", body, 24)[0])
            for fbt, _, body in walk(group) if fbt == 0xF007]


def digest(data):
    return hashlib.sha256(data).hexdigest()


def gnumeric_images(folder, path):
    target = os.path.join(folder, os.path.basename(path) + ".gnumeric")
    subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, target], check=True,
                   capture_output=True, timeout=xls_drawings.TIME_LIMIT)
    xml = gzip.open(target).read().decode("utf-8")
    return {name: len(re.findall(r"<gnm:SheetObjectImage\b", body))
            for name, body in re.findall(
                r"<gnm:Sheet .*?<gnm:Name>(.*?)</gnm:Name>(.*?)</gnm:Sheet>", xml, re.S)}


def office_records(data, pos=0, end=None):
    """Office Drawing records as [version and instance, fbt, data or children]."""
    end = len(data) if end is None else end
    out = []
    while pos < end:
        ver_inst, fbt, length = struct.unpack_from("<HHI", data, pos)
        body = data[pos + 8:pos + 8 + length]
        out.append([ver_inst, fbt, office_records(body) if ver_inst & 0xF == 0xF else body])
        pos += 8 + length
    return out


def office_bytes(nodes):
    out = b""
    for ver_inst, fbt, body in nodes:
        payload = office_bytes(body) if isinstance(body, list) else body
        out += struct.pack("<HHI", ver_inst, fbt, len(payload)) + payload
    return out


def restore_entries(path, target, change):
    """The workbook at path with each picture store entry (BSE data) replaced by change(data),
    the drawing group's containers and the sheets' positions made to fit."""
    recs = records(path)
    group, first, last = b"", None, None
    for index, (_, record_id, data) in enumerate(recs):
        if record_id == 0x00EB or (record_id == 0x003C and last == index - 1):
            group += data
            first = index if first is None else first
            last = index
    tree = office_records(group)
    for node in tree[0][2]:
        if node[1] == 0xF001:
            for entry in node[2]:
                entry[2] = change(entry[2])
    joined = office_bytes(tree)
    chunks = [joined[at:at + 8224] for at in range(0, len(joined), 8224)]
    kept = [rec(0x00EB, chunks[0])] + [rec(0x003C, chunk) for chunk in chunks[1:]]
    delta = sum(map(len, kept)) - sum(4 + len(r[2]) for r in recs[first:last + 1])
    out = b""
    for index, (_, record_id, data) in enumerate(recs):
        if first <= index <= last:
            if index == first:
                out += b"".join(kept)
            continue
        if record_id == 0x0085:  # BOUNDSHEET: the sheet's BOF moved with the group
            data = struct.pack("<I", struct.unpack_from("<I", data)[0] + delta) + data[4:]
        out += rec(record_id, data)
    save_xls(target, out)


# Bytes a Mac program leaves in a picture record after its stored metafile.
MAC_TAIL = b"\x16\x02\x70\x00\x00\x00\xe3\xf8\xff\xff" * 3


def other_writer(entry):
    """A store entry as other programs write it: a JPEG record with a second digest, digests
    not of the engine's making and tag 0; a metafile stored as it is, without compression, and
    followed by more bytes than its stored size."""
    ver_inst, fbt, length = struct.unpack_from("<HHI", entry, 36)
    blip = entry[44:44 + length]
    if fbt == 0xF01D:
        blip = b"\x11" * 16 + b"\x22" * 16 + blip[16:]
        ver_inst = 0x46B << 4
    elif fbt == 0xF01B:
        inflated = zlib.decompress(blip[50:])
        blip = (b"\x11" * 16 + blip[16:44] + struct.pack("<IBB", len(inflated), 0xFE, 0xFE) +
                inflated + MAC_TAIL)
    else:
        return entry
    head = bytearray(entry[:36])
    head[2:18] = b"\x11" * 16
    head[18:20] = b"\0\0"
    head[20:24] = struct.pack("<I", len(blip) + 8)
    return bytes(head) + struct.pack("<HHI", ver_inst, fbt, len(blip)) + blip


def damaged_metafile(entry):
    """A metafile entry whose deflated bytes do not inflate (an invalid block type), at their
    length: the rest of the workbook is whole."""
    ver_inst, fbt, length = struct.unpack_from("<HHI", entry, 36)
    if fbt != 0xF01B:
        return entry
    saved = 44 + 16 + 34
    return entry[:saved] + b"\x78\x9c" + b"\xff" * (len(entry) - saved - 2)


def entry_bytes(path):
    return [body for fbt, _, body in walk(drawing_layer(path)[0]) if fbt == 0xF007]


def wmf_file(path):
    """A placeable metafile of one rectangle."""
    records_ = (struct.pack("<IHH", 7, 0x041B, 0) + struct.pack("<4h", 40, 60, 0, 0) +
                struct.pack("<IH", 3, 0))
    header = struct.pack("<HHHIHH", 1, 9, 0x300, (18 + len(records_)) // 2, 0, 7) + b"\0\0"
    placeable = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 60, 40, 1440, 0)
    checksum = 0
    for at in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", placeable, at)[0]
    with open(path, "wb") as f:
        f.write(placeable + struct.pack("<H", checksum) + header + records_)


def check_entries_kept(folder, work):
    """Entries another program wrote come back byte for byte: a JPEG record with a second
    digest and foreign digests, the entry's tag of 0, a metafile stored without compression
    with bytes after its stored size (the write gave its own digests and tag, deflated the
    metafile again, dropped the second digest and the bytes after the stored size); a metafile
    that does not inflate (it refused the whole workbook). Our reader, xlrd and LibreOffice open
    every write."""
    photo = os.path.join(folder, "photo.jpg")
    PilImage.new("RGB", (32, 24), (230, 120, 20)).save(photo, quality=85)
    drawing = os.path.join(folder, "shape.wmf")
    wmf_file(drawing)
    with_jpeg, both = os.path.join(folder, "jpeg.xls"), os.path.join(folder, "both.xls")
    run("xls", "picture", work, with_jpeg, "--sheet", "Data", "--from", "H2", "--to", "I5", photo)
    run("xls", "picture", with_jpeg, both, "--sheet", "Other", "--from", "H2", "--to", "I5",
        drawing)
    source = os.path.join(folder, "elsewhere.xls")
    restore_entries(both, source, other_writer)
    read = entry_bytes(source)
    kinds = [struct.unpack_from("<HH", e, 36) for e in read]
    assert (0x46B << 4, 0xF01D) in kinds and (0x216 << 4, 0xF01B) in kinds, kinds
    jpeg = [e for e in read if struct.unpack_from("<H", e, 38)[0] == 0xF01D][0]
    assert jpeg[44 + 33:] == open(photo, "rb").read()
    assert [e for e in read if e.endswith(MAC_TAIL)], "the metafile entry ends in the tail"
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID\n1\n")
    once, twice, appended = (os.path.join(folder, n)
                             for n in ("once.xls", "twice.xls", "appended.xls"))
    run("xls", "roundtrip", source, once)
    run("xls", "roundtrip", once, twice)
    shutil.copy(source, appended)
    run("xls", "export", "--file", appended, "--sheet", "Other", "--mode", "append", "--csv",
        rows, "--numeric", "1")
    for path in (once, twice, appended):
        assert entry_bytes(path) == read, path
        run("xls", "sheets", path)
        xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    assert os.path.getsize(soffice(folder, appended, "xlsx")) > 0

    damaged, damaged_once = (os.path.join(folder, n) for n in ("damaged.xls", "damaged-w.xls"))
    restore_entries(both, damaged, damaged_metafile)
    result = run("xls", "roundtrip", damaged, damaged_once)
    assert b"Warning: picture 5 of the picture store: its metafile can not be inflated (" \
        b"ZLib decompress error): kept as stored" in result.stderr, result.stderr
    assert entry_bytes(damaged_once) == entry_bytes(damaged) != entry_bytes(both)
    book = xlrd.open_workbook(damaged_once, logfile=open(os.devnull, "w"))
    assert book.sheet_names() == ["Data", "Other"], book.sheet_names()
    assert os.path.getsize(soffice(folder, damaged_once, "xlsx")) > 0


def main():
    folder = tempfile.mkdtemp(prefix="xls-picture-store-")
    try:
        source = xls_shape_items.base(folder)  # Data: a PNG at F2 and a note; Other
        dot = os.path.join(folder, "dot.bmp")
        PilImage.new("RGB", (24, 16), (20, 160, 40)).save(dot)
        other_letters = os.path.join(folder, "upper")
        os.mkdir(other_letters)
        shutil.copy(dot, os.path.join(other_letters, "DOT.BMP"))
        blue = os.path.join(folder, "blue.png")
        PilImage.new("RGB", (30, 20), (10, 10, 220)).save(blue)

        one, two, work = (os.path.join(folder, n) for n in ("one.xls", "two.xls", "work.xls"))
        run("xls", "picture", source, one, "--sheet", "Data", "--from", "B2", "--to", "C5", dot)
        run("xls", "picture", one, two, "--sheet", "Other", "--from", "D2", "--to", "E5",
            os.path.join(other_letters, "DOT.BMP"))
        run("xls", "picture", two, work, "--sheet", "Other", "--from", "B8", "--to", "C10", blue)

        # The store: LibreOffice's PNG, the bitmap once (two references), the blue PNG; each
        # entry named by its file.
        entries = store_entries(work)
        assert entries[1:] == [(7, 2), (6, 1)], entries
        refs, uses = check_drawing_records(work)
        assert refs == uses, (refs, uses)
        listed = shapes(work)
        assert [p["name"] for p in listed["group"]["pictures"][1:]] == ["dot.bmp", "blue.png"], listed
        pictures = {s["name"]: [x["picture"] for x in s["shapes"] if x["type"] == 75]
                    for s in listed["sheets"]}
        assert pictures == {"Data": [1, 2], "Other": [2, 3]}, pictures

        # A different picture under a name the store holds (even after the round trip) is
        # refused and nothing is written.
        fake = os.path.join(folder, "fake", "dot.bmp")
        os.mkdir(os.path.dirname(fake))
        PilImage.new("RGB", (24, 16), (1, 2, 3)).save(fake)
        failed = os.path.join(folder, "failed.xls")
        result = run("xls", "picture", work, failed, "--sheet", "Data", "--from", "A1",
                     "--to", "B2", fake, expect=2)
        assert b"A picture with this name already exists." in result.stderr, result.stderr
        assert not os.path.exists(failed)

        # xlrd opens it; LibreOffice and gnumeric show all four pictures.
        xlrd.open_workbook(work, logfile=open(os.devnull, "w"))
        assert gnumeric_images(folder, work) == {"Data": 2, "Other": 2}, \
            gnumeric_images(folder, work)
        theirs = openpyxl.load_workbook(soffice(folder, work, "xlsx"))
        assert [len(theirs[n]._images) for n in ("Data", "Other")] == [2, 2]

        # xls convert: the bitmap is one media part with the file's bytes, shown twice.
        xlsx = os.path.join(folder, "work.xlsx")
        run("xls", "convert", work, xlsx)
        with zipfile.ZipFile(xlsx) as package:
            media = {n: package.read(n) for n in package.namelist() if "/media/" in n}
            types = package.read("[Content_Types].xml").decode("utf-8")
        bitmaps = [n for n in media if n.endswith(".bmp")]
        assert len(bitmaps) == 1 and len(media) == 3, sorted(media)
        assert media[bitmaps[0]] == open(dot, "rb").read()
        assert digest(open(blue, "rb").read()) in {digest(d) for d in media.values()}
        assert 'Extension="bmp" ContentType="image/bmp"' in types, types
        book = openpyxl.load_workbook(xlsx)
        corners = {n: sorted((i.anchor._from.col, i.anchor._from.row) for i in book[n]._images)
                   for n in ("Data", "Other")}
        assert corners["Data"][0] == (1, 1) and corners["Other"] == [(1, 7), (3, 1)], corners
        sizes = sorted(i.width for n in ("Data", "Other") for i in book[n]._images)
        assert sizes.count(24) == 2, sizes
        check_entries_kept(folder, work)
        print("xls picture store: ok")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
