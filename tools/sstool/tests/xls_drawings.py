"""The drawing layer of .xls workbooks through sstool xls shapes / roundtrip / export: pictures,
notes and shapes of workbooks made by LibreOffice (from openpyxl workbooks with PNG and JPEG
pictures and comments, one of them longer than a record) and gnumeric, read back by xlrd (note
texts, authors and shown flags), LibreOffice (pictures through an xlsx conversion, comments)
and gnumeric, and walked by an Office Drawing parser of our own: shape ids unique and inside
their drawing's clusters, drawing group counts, no MSODRAWING over 8,224 bytes, picture
reference counts, picture digests (MD4) against the files the pictures came from. A note shape
whose NOTE record is missing is written back without one."""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import olefile
import openpyxl
import xlrd
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from PIL import Image as PilImage

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"  # the e2e tests import the fixtures
TIME_LIMIT = 240
LONG_NOTE = "".join(chr(0x41 + i % 26) if i % 97 else "\u00e9" for i in range(5000))


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def shapes(path):
    return json.loads(run("xls", "shapes", path).stdout)


# --- MD4 (RFC 1320), for the picture digests ---------------------------------------------------

def md4(data):
    def rotl(x, n):
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF

    message = bytearray(data) + b"\x80"
    message += b"\x00" * ((56 - len(message) % 64) % 64) + struct.pack("<Q", len(data) * 8)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for chunk in range(0, len(message), 64):
        x = struct.unpack("<16I", message[chunk:chunk + 64])
        aa, bb, cc, dd = a, b, c, d
        f = lambda b, c, d: (b & c) | (~b & d)  # noqa: E731
        g = lambda b, c, d: (b & c) | (b & d) | (c & d)  # noqa: E731
        h = lambda b, c, d: b ^ c ^ d  # noqa: E731
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            a, b, c, d = d, rotl((a + f(b, c, d) + x[k]) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            a, b, c, d = d, rotl((a + g(b, c, d) + x[k] + 0x5A827999) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i]
            s = (3, 9, 11, 15)[i % 4]
            a, b, c, d = d, rotl((a + h(b, c, d) + x[k] + 0x6ED9EBA1) & 0xFFFFFFFF, s), b, c
        a, b, c, d = [(v + w) & 0xFFFFFFFF for v, w in ((a, aa), (b, bb), (c, cc), (d, dd))]
    return struct.pack("<4I", a, b, c, d).hex()


# --- Records and Office Drawing ----------------------------------------------------------------

def records(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook").read()
    ole.close()
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append((pos, record_id, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def mso_records(data, pos=0, end=None):
    """Office Drawing records as (fbt, instance, data or children)."""
    end = len(data) if end is None else end
    out = []
    while pos + 8 <= end:
        ver_inst, fbt, length = struct.unpack_from("<HHI", data, pos)
        body = pos + 8
        assert body + length <= end, (hex(fbt), pos, length, end)
        if ver_inst & 0xF == 0xF:
            out.append((fbt, ver_inst >> 4, mso_records(data, body, body + length)))
        else:
            out.append((fbt, ver_inst >> 4, data[body:body + length]))
        pos = body + length
    assert pos == end, (pos, end)
    return out


def walk(tree):
    for fbt, inst, body in tree:
        yield fbt, inst, body
        if isinstance(body, list):
            yield from walk(body)


def drawing_layer(path):
    """The drawing group and every sheet's drawing bytes joined across their CONTINUE records,
    with the picture reference of each shape."""
    recs = records(path)
    group, sheets, current, last = b"", [], None, None
    for _, record_id, data in recs:
        if record_id == 0x0809 and struct.unpack_from("<H", data, 2)[0] == 0x0010:
            current = bytearray()
            sheets.append(current)
        if record_id == 0x00EB or (record_id == 0x003C and last == 0x00EB):
            group += data
            last = 0x00EB
            continue
        if record_id in (0x00EC,) or (record_id == 0x003C and last == 0x00EC):
            assert len(data) <= 8224, len(data)
            current += data
            last = 0x00EC
            continue
        last = record_id if record_id != 0x003C else last
    return mso_records(group), [mso_records(bytes(s)) for s in sheets]


def check_drawing_records(path, strict=True):
    group, sheets = drawing_layer(path)
    atoms = [body for fbt, _, body in walk(group) if fbt == 0xF006]
    assert len(atoms) == 1, path
    spid_max, cidcl, csp_saved, cdg_saved = struct.unpack_from("<4I", atoms[0])
    clusters = [struct.unpack_from("<II", atoms[0], 16 + 8 * i) for i in range(cidcl - 1)]
    blips = [body for fbt, _, body in walk(group) if fbt == 0xF007]
    uses = [0] * len(blips)
    seen = set()
    drawings, owners = 0, {}
    for tree in sheets:
        if not tree:
            continue
        drawings += 1
        dgid = next(inst for fbt, inst, _ in walk(tree) if fbt == 0xF008)
        for fbt, inst, body in walk(tree):
            if fbt == 0xF00A:
                spid = struct.unpack_from("<I", body)[0]
                # Unique, counted by the group, and a block of 1,024 ids serves one sheet.
                if strict:
                    assert spid not in seen and spid <= spid_max, (path, spid, spid_max)
                    assert owners.setdefault(spid // 1024, drawings) == drawings, (path, spid)
                    # The id lies in a cluster the group gives this drawing.
                    block = spid // 1024 - 1
                    assert 0 <= block < len(clusters) and clusters[block][0] == dgid, \
                        (path, spid, dgid, clusters)
                seen.add(spid)
            if fbt == 0xF00B:
                for i in range(inst):
                    prop, value = struct.unpack_from("<Hi", body, 6 * i)
                    if prop & 0x3FFF == 260 and 0 < value <= len(uses):
                        uses[value - 1] += 1
        assert not strict or any(owner == dgid for owner, _ in clusters), (path, dgid, clusters)
    if strict:
        assert cdg_saved == drawings == len(clusters), (path, cdg_saved, drawings, clusters)
    refs = [struct.unpack_from("<I", body, 24)[0] for body in blips]
    return refs, uses


# --- Fixtures ----------------------------------------------------------------------------------

def soffice(folder, source, kind):
    """The file LibreOffice converts source to (kind "csv": its first sheet as UTF-8 CSV)."""
    out = tempfile.mkdtemp(dir=folder)
    filter_name = "csv:Text - txt - csv (StarCalc):44,34,76" if kind == "csv" else kind
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", filter_name, "--outdir", out, source],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + kind)


def fixtures(folder):
    red, green = os.path.join(folder, "red.png"), os.path.join(folder, "green.jpg")
    PilImage.new("RGB", (40, 30), (200, 10, 10)).save(red)
    PilImage.new("RGB", (50, 20), (10, 200, 10)).save(green, quality=90)
    book = openpyxl.Workbook()
    one = book.active
    one.title = "One"
    one["A1"], one["B2"] = "x", 5
    one.add_image(Image(red), "C3")
    one["A1"].comment = Comment("hello note", "Ann")
    one["D9"] = "long"
    one["D9"].comment = Comment(LONG_NOTE, "Bob")
    two = book.create_sheet("Two")
    two["A1"] = 1
    two.add_image(Image(green), "B2")
    two.add_image(Image(red), "E5")
    two["C3"] = "n"
    two["C3"].comment = Comment("second sheet", "Cy")
    three = book.create_sheet("Three")
    three["A1"] = "plain"
    xlsx = os.path.join(folder, "pictures.xlsx")
    book.save(xlsx)
    made = {"lo": shutil.copy(soffice(folder, xlsx, "xls"), os.path.join(folder, "lo.xls"))}
    gnumeric = os.path.join(folder, "gnumeric.xls")
    subprocess.run(["ssconvert", xlsx, gnumeric], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    made["gnumeric"] = gnumeric
    files = {md4(open(p, "rb").read()): p for p in (red, green)}
    return made, files


def show_first_note(path):
    """Sets the always-shown bit of the first NOTE record, in place."""
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream("Workbook").read())
    pos = next(p for p, record_id, _ in records(path) if record_id == 0x001C)
    data[pos + 8] |= 0x02
    ole.write_stream("Workbook", bytes(data))
    ole.close()


def notes(path):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    return {sheet.name: sorted((key, n.text, n.author.strip(), bool(n.show))
                               for key, n in sheet.cell_note_map.items())
            for sheet in book.sheets()}


# --- Checks ------------------------------------------------------------------------------------

def check_roundtrip(folder, label, path, files):
    before = shapes(path)
    for picture in before["group"]["pictures"]:
        assert picture["md4"] in files, (label, picture)
    target = os.path.join(folder, "rt-" + label + ".xls")
    run("xls", "roundtrip", path, target)
    after = shapes(target)
    for part, key in (("group", "pictures"), ("group", "clusters"), (None, "sheets")):
        old, new = (before, after) if part is None else (before[part], after[part])
        assert new[key] == old[key], (label, key, old[key], new[key])
    assert notes(target) == notes(path), (label, notes(target), notes(path))
    # gnumeric gives every drawing the same id and root shape id: kept as it wrote them.
    refs, uses = check_drawing_records(target, strict=label != "gnumeric")
    assert refs == uses, (label, refs, uses)
    # LibreOffice reads the pictures and the comments back as it read the file it made.
    if label == "lo":
        ours, theirs = soffice(folder, target, "xlsx"), soffice(folder, path, "xlsx")
        media = [{n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist() if "media" in n}
                 for z in (zipfile.ZipFile(ours), zipfile.ZipFile(theirs))]
        assert media[0] == media[1] and len(media[0]) == 2, media
        comments = [[c.comment.text if c.comment else None for row in sheet for c in row]
                    for sheet in openpyxl.load_workbook(ours).worksheets]
        assert "hello note" in comments[0] and LONG_NOTE in comments[0], label
    subprocess.run(["ssconvert", target, target + ".csv"], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    return before


def check_export(folder, label, path, before):
    """Replacing a sheet with a drawing drops its shapes and its cluster; appending to another
    sheet keeps every picture, note and shape of the others."""
    source = os.path.join(folder, "rows.csv")
    with open(source, "w", encoding="utf-8") as f:
        f.write("K,V\nk1,1\nk2,2\n")
    target = os.path.join(folder, "export-" + label + ".xls")
    shutil.copy(path, target)
    run("xls", "export", "--file", target, "--sheet", "One", "--mode", "replace", "--csv", source)
    run("xls", "export", "--file", target, "--sheet", "Three", "--mode", "append", "--csv", source)
    after = shapes(target)
    by_name = {s["name"]: s for s in after["sheets"]}
    assert by_name["One"]["shapes"] == [], by_name["One"]
    # Sheet Two keeps its shapes and pictures; where the cluster of One went, they take ids in
    # Two's own, and where a store entry of One's went, they name the entry of their picture
    # at its new place.
    two = next(s for s in before["sheets"] if s["name"] == "Two")
    def as_shown(sheet, group):
        md4 = [picture["md4"] for picture in group["pictures"]]
        def entry(index):
            return index and md4[index - 1]
        return {**sheet, "shapes": [
            {**shape, "spid": None, "picture": entry(shape["picture"]),
             "properties": [[key, entry(value) if key == 260 else value]
                            for key, value in shape["properties"]]}
            for shape in sheet["shapes"]]}
    assert as_shown(by_name["Two"], after["group"]) == as_shown(two, before["group"]), \
        (label, by_name["Two"], two)
    live = sorted(s["dgid"] for s in after["sheets"] if s["dgid"] is not None)
    one = next(s for s in before["sheets"] if s["name"] == "One")
    if label != "gnumeric":  # gnumeric gives every drawing the same id
        clusters = after["group"]["clusters"]
        assert sorted(c[0] for c in clusters) == live and one["dgid"] not in live, after
    # The store keeps the pictures Two shows; each counts the shapes that show it now.
    shown = {shape["picture"] and before["group"]["pictures"][shape["picture"] - 1]["md4"]
             for shape in two["shapes"]} - {None}
    assert {p["md4"] for p in after["group"]["pictures"]} == shown, (label, after["group"])
    kept = notes(target)
    assert kept["Two"] == notes(path)["Two"] and kept["One"] == [], kept
    refs, uses = check_drawing_records(target, strict=label != "gnumeric")
    assert refs == uses, (label, refs, uses)


def without_notes_of(folder, path, sheet_index):
    """A copy of path whose sheet (0-based) lost its NOTE records: its note shapes stay with their
    texts but have no cell, as in files found in the wild. The BOUNDSHEET offsets follow (they
    stand in the globals, before any NOTE); the stream goes into a new compound file."""
    data, dropped, sheet = bytearray(), [], -1
    for pos, record_id, body in records(path):
        if record_id == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x0010:
            sheet += 1
        if record_id == 0x001C and sheet == sheet_index:
            dropped.append((pos, 4 + len(body)))
            continue
        data += struct.pack("<HH", record_id, len(body)) + body
    assert dropped, (path, sheet_index)
    for pos, record_id, body in records(path):
        if record_id == 0x0085:
            offset = struct.unpack_from("<I", body)[0]
            moved = sum(size for at, size in dropped if at < offset)
            struct.pack_into("<I", data, pos + 4, offset - moved)
    stream = os.path.join(folder, "stream.bin")
    with open(stream, "wb") as f:
        f.write(bytes(data))
    out = os.path.join(folder, "note-without-record.xls")
    run("cfb", "put", out, "Workbook=" + stream)
    return out


def note_objects(path):
    """Per sheet (in order), the number of note objects (OBJ records of kind 0x19) and of NOTE
    records."""
    counts = []
    for _, record_id, body in records(path):
        if record_id == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x0010:
            counts.append([0, 0])
        elif record_id == 0x005D and struct.unpack_from("<HHH", body)[::2] == (0x15, 0x19):
            counts[-1][0] += 1
        elif record_id == 0x001C:
            counts[-1][1] += 1
    return counts


def check_note_without_record(folder, path):
    """A note shape read without its NOTE record is written back as it was: with its object and
    text, and without a NOTE that would show it as a comment on A1."""
    source = without_notes_of(folder, path, 1)
    before = notes(source)
    assert before["Two"] == [] and note_objects(source)[1] == [1, 0], (before, note_objects(source))
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("K,V\nk1,1\n")
    roundtrip = os.path.join(folder, "rt-without-record.xls")
    run("xls", "roundtrip", source, roundtrip)
    appended = os.path.join(folder, "append-without-record.xls")
    shutil.copy(source, appended)
    run("xls", "export", "--file", appended, "--sheet", "Two", "--mode", "append", "--csv", rows)
    for target in (roundtrip, appended):
        assert notes(target) == before, (target, notes(target)["Two"])
        assert note_objects(target) == note_objects(source), (target, note_objects(target))
        texts = [shape["text"] for shape in shapes(target)["sheets"][1]["shapes"]
                 if shape["note"]]
        assert texts == ["second sheet"], (target, texts)
        check_drawing_records(target)


def main():
    folder = tempfile.mkdtemp(prefix="xls-drawings-")
    try:
        made, files = fixtures(folder)
        show_first_note(made["lo"])
        assert notes(made["lo"])["One"][0][3] is True
        for label, path in made.items():
            before = check_roundtrip(folder, label, path, files)
            check_export(folder, label, path, before)
        check_note_without_record(folder, made["lo"])
        # The long note stays whole.
        assert any(n[1] == LONG_NOTE for n in notes(os.path.join(folder, "rt-lo.xls"))["One"])
        shown = shapes(os.path.join(folder, "rt-lo.xls"))["sheets"][0]["shapes"]
        assert [s["note"]["shown"] for s in shown if s["note"]] == [True, False], shown
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
