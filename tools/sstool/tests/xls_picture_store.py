"""The picture store of an .xls: sstool xls picture puts a bitmap (BMP) and a PNG into a
LibreOffice-made workbook, the bitmap twice (the second time under its name in other letters).
The store holds the bitmap once, with two references (read here from the store entries' own
bytes), and a read workbook names each entry after the picture shapes showing it, so that a
different picture under a name the store uses is refused and nothing is written. LibreOffice and gnumeric show every picture; xls
convert writes the bitmap once as a .bmp media part with the bytes of the file, shown at both
places (openpyxl), and the read .xls names its pictures for PictureName after the round trip."""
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

import openpyxl
import xlrd
from PIL import Image as PilImage

import xls_drawings
import xls_shape_items
from xls_drawings import run, shapes, soffice, check_drawing_records, drawing_layer, walk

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
        print("xls picture store: ok")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
