"""sstool xls addshape and xls picture on a LibreOffice-made .xls (from an openpyxl workbook with a
picture and a comment): text boxes, notes, basic and auto shapes made from their templates and
pictures put into the store, next to what the file had. xlrd reads the notes and a shape's macro
name, LibreOffice
(through an xlsx conversion) and gnumeric (its own file format) find the shapes, their texts,
the pictures with the original bytes and the comments; the Office Drawing records stay
consistent (shape ids, clusters, picture reference counts). Failures write nothing."""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlrd
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from PIL import Image as PilImage

import xls_drawings
from xls_drawings import run, shapes, soffice, notes, check_drawing_records

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL


def base(folder):
    red = os.path.join(folder, "red.png")
    PilImage.new("RGB", (40, 30), (200, 10, 10)).save(red)
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data["A1"] = "kept"
    data["A1"].comment = Comment("first note", "Ann")
    data.add_image(Image(red), "F2")
    other = book.create_sheet("Other")
    other["A1"] = 1
    xlsx = os.path.join(folder, "base.xlsx")
    book.save(xlsx)
    return shutil.copy(soffice(folder, xlsx, "xls"), os.path.join(folder, "base.xls"))


def gnumeric_objects(folder, path):
    """The sheet objects gnumeric reads, per sheet: (kind, text or label) in file order."""
    target = os.path.join(folder, os.path.basename(path) + ".gnumeric")
    subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, target], check=True,
                   capture_output=True, timeout=xls_drawings.TIME_LIMIT)
    xml = gzip.open(target).read().decode("utf-8")
    out = {}
    for name, body in re.findall(r"<gnm:Sheet .*?<gnm:Name>(.*?)</gnm:Name>(.*?)</gnm:Sheet>",
                                 xml, re.S):
        out[name] = [(kind, (re.search(r'(?:Text|Label)="([^"]*)"', attrs) or [None, ""])[1])
                     for kind, attrs in re.findall(r"<gnm:(SheetObject\w+|CellComment)\b([^>]*)>",
                                                   body)]
    return out


def main():
    folder = tempfile.mkdtemp(prefix="xls-shape-items-")
    try:
        source = base(folder)
        blue = os.path.join(folder, "blue.png")
        PilImage.new("RGB", (64, 48), (10, 10, 220)).save(blue)
        before = shapes(source)
        work = os.path.join(folder, "work.xls")
        steps = [
            ["Data", "text", "text=Quarterly figures", "col1=1", "row1=5", "col2=4", "row2=9",
             "dx1=0.5", "dy1=0.25", "fliph=1"],
            ["Data", "note", "cell=C3", "text=Checked by the DBA", "author=Ines", "shown=1"],
            ["Data", "basic", "type=ellipse", "col1=6", "row1=10", "col2=8", "row2=14",
             "macro=Module1.Run"],
            ["Other", "auto", "type=1", "flipv=1"],
            ["Other", "basic", "type=arrow"],
        ]
        current = source
        for step in steps:
            run("xls", "addshape", current, work, *step)
            current = shutil.copy(work, os.path.join(folder, "step.xls"))
        run("xls", "picture", current, work, "--sheet", "Other", "--from", "B8", "--to", "D12",
            blue)

        listed = {s["name"]: s["shapes"] for s in shapes(work)["sheets"]}
        old = {s["name"]: s["shapes"] for s in before["sheets"]}
        data = listed["Data"]
        assert data[:len(old["Data"])] == old["Data"], (old["Data"], data)
        text, note, ellipse = data[len(old["Data"]):]
        assert (text["type"], text["obj"], text["text"]) == (202, 6, "Quarterly figures"), text
        assert text["anchor"] == [1, 512, 5, 64, 4, 0, 9, 0], text["anchor"]
        assert text["flags"] & 0xC0 == 0x40, text["flags"]
        assert note["obj"] == 25 and note["note"] == {"ref": "C3", "author": "Ines",
                                                      "shown": True}, note
        assert (ellipse["type"], ellipse["obj"]) == (3, 3), ellipse
        # The ellipse's properties, then those of its macro (447 set, 959 appended).
        assert [p[0] for p in ellipse["properties"]] == [191, 385, 447, 448, 959], ellipse
        sun, arrow, picture = listed["Other"]
        assert (sun["type"], sun["obj"], sun["flags"] & 0xC0) == (184, 30, 0x80), sun
        assert (arrow["type"], arrow["obj"]) == (20, 1), arrow
        assert [465, 1] in arrow["properties"], arrow
        assert (picture["type"], picture["obj"], picture["anchorFlags"]) == (75, 8, 2), picture
        assert picture["anchor"] == [1, 0, 7, 0, 3, 0, 11, 0], picture["anchor"]
        assert picture["pictureName"] == "blue.png", picture
        stored = shapes(work)["group"]["pictures"]
        assert picture["picture"] == len(stored), (picture, stored)
        assert stored[-1]["md4"] == xls_drawings.md4(open(blue, "rb").read()), stored
        refs, uses = check_drawing_records(work)
        assert refs == uses, (refs, uses)

        # xlrd: the ellipse's macro is a workbook name with the macro flag and no formula.
        book = xlrd.open_workbook(work, formatting_info=True, logfile=open(os.devnull, "w"))
        macros = [(n.name, n.macro, n.raw_formula) for n in book.name_obj_list]
        assert ("Module1.Run", 1, b"") in macros, macros
        assert [447, 0x00010001] in ellipse["properties"], ellipse

        # xlrd: the note added beside the one LibreOffice wrote.
        found = notes(work)["Data"]
        assert ((2, 2), "Checked by the DBA", "Ines", True) in found, found
        assert any(n[1] == "first note" for n in found), found

        # LibreOffice: shapes, texts, both pictures with their bytes, both comments.
        xlsx = soffice(folder, work, "xlsx")
        with zipfile.ZipFile(xlsx) as package:
            drawings = {n: package.read(n).decode("utf-8") for n in package.namelist()
                        if re.match(r"xl/drawings/drawing\d+\.xml$", n)}
            media = sorted(hashlib.sha256(package.read(n)).hexdigest()
                           for n in package.namelist() if "/media/" in n)
        everything = "".join(drawings.values())
        assert "Quarterly figures" in everything, drawings
        assert len(re.findall(r"<xdr:sp>|<xdr:sp ", everything)) >= 4, everything
        # The ellipse by its preset, the moon as a path of its own, the arrow with its head,
        # the flips where they were set.
        assert 'prst="ellipse"' in everything and "<a:custGeom>" in everything, everything
        assert 'prst="line"' in everything and 'type="triangle"' in everything, everything
        assert '<a:xfrm flipH="1">' in everything and '<a:xfrm flipV="1">' in everything
        originals = sorted(hashlib.sha256(open(p, "rb").read()).hexdigest()
                           for p in (os.path.join(folder, "red.png"), blue))
        assert len(media) == 2, media
        assert hashlib.sha256(open(blue, "rb").read()).hexdigest() in media, (media, originals)
        book = openpyxl.load_workbook(xlsx)
        comments = {c.coordinate: c.comment.text for row in book["Data"].iter_rows()
                    for c in row if c.comment}
        assert comments.get("C3") == "Checked by the DBA", comments
        assert comments.get("A1") == "first note", comments
        # The picture covers B8 up to the top-left corner of D12.
        image = next(i for i in book["Other"]._images)
        assert (image.anchor._from.col, image.anchor._from.row) == (1, 7), image.anchor._from

        # gnumeric: the comments, the text box with its text, the ellipse, the pictures and
        # the arrow (it has no object for the moon).
        objects = gnumeric_objects(folder, work)
        assert sorted(objects["Data"]) == sorted([
            ("CellComment", "first note"), ("CellComment", "Checked by the DBA"),
            ("SheetObjectImage", ""), ("SheetObjectFilled", "Quarterly figures"),
            ("SheetObjectFilled", "")]), objects
        assert sorted(kind for kind, _ in objects["Other"]) == [
            "SheetObjectGraphic", "SheetObjectImage"], objects

        # Failures: nothing is written.
        failed = os.path.join(folder, "failed.xls")
        fake = os.path.join(folder, "fake.bmp")
        shutil.copy(blue, fake)
        for args, message in (
                (["--sheet", "Nowhere", blue], b'No sheet "Nowhere" in the workbook'),
                (["--sheet", "Data", source], b"Unknown picture type xls"),
                (["--sheet", "Data", fake], b'The picture "fake.bmp" is not a bitmap (BMP) file')):
            result = run("xls", "picture", work, failed, "--from", "A1", "--to", "B2", *args,
                         expect=2)
            assert not os.path.exists(failed), args
            assert message in result.stderr, (args, result.stderr)
        result = run("xls", "addshape", work, failed, "Data", "note", "macro=Run", expect=2)
        assert b"Notes can not have macros assigned" in result.stderr, result.stderr
        assert not os.path.exists(failed)
        run("xls", "picture", work, failed, "--sheet", "Data", "--from", "A1", expect=1)
        print("xls shape items: ok")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
