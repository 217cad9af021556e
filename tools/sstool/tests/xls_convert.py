"""sstool xls convert and xls dump on .xls workbooks with pictures and notes made by LibreOffice
(from an openpyxl workbook with PNG and JPEG pictures and comments) and gnumeric: the .xlsx
written holds every note as a comment (text and author, as xlrd reads the .xls) and every
picture with the bytes of the .xls's picture store, in the cells where LibreOffice puts it and
with the anchor's offsets in EMU from the sheet's column widths and row heights (xlrd); xls
dump lists the notes as comments."""
import json
import os
import shutil
import sys
import tempfile
import zipfile

import openpyxl
import xlrd

import xls_drawings

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL


def media(path):
    """The MD4 digests of the package's media, each once."""
    with zipfile.ZipFile(path) as package:
        return sorted({xls_drawings.md4(package.read(n)) for n in package.namelist()
                       if "/media/" in n})


def comments(path):
    book = openpyxl.load_workbook(path)
    return {sheet.title: sorted((c.coordinate, c.comment.text, c.comment.author.strip())
                                for row in sheet.iter_rows() for c in row if c.comment)
            for sheet in book.worksheets}


def anchors(path):
    """Per sheet, the sorted two-cell anchors of its pictures: (col, colOff, row, rowOff) of
    both corners."""
    book = openpyxl.load_workbook(path)
    out = {}
    for sheet in book.worksheets:
        found = []
        for image in sheet._images:
            a = image.anchor
            found.append(tuple((m.col, m.colOff, m.row, m.rowOff) for m in (a._from, a.to)))
        out[sheet.title] = sorted(found)
    return out


def cells(found):
    return {name: [tuple((c[0], c[2]) for c in anchor) for anchor in anchors]
            for name, anchors in found.items()}


def expected_offsets(path):
    """The xls anchors of the pictures with their offsets in EMU: 1/1,024 of the column's width
    (characters of a 7-pixel digit, as the sheet's column records say) and 1/256 of the row's
    height (points, 12,700 EMU each)."""
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    out = {}
    for sheet, listed in zip(book.sheets(), xls_drawings.shapes(path)["sheets"]):
        def column(col):
            info = sheet.colinfo_map.get(col)
            width = info.width / 256 if info else (sheet.defcolwidth or 8) + 5 / 7
            return int(((256 * width + 128 // 7) / 256) * 7) * 9525

        def row(index):
            info = sheet.rowinfo_map.get(index)
            twips = info.height if info else sheet.default_row_height
            return round(twips / 20 * 12700)

        found = []
        for shape in listed["shapes"]:
            if shape["type"] != 75:
                continue
            c1, dx1, r1, dy1, c2, dx2, r2, dy2 = shape["anchor"]

            def corner(col, dx, row_index, dy, first):
                # A top-left offset of the whole cell is the start of the next one.
                dx, dy = min(dx, 1024), min(dy, 256)
                col, dx = (col + 1, 0) if first and dx == 1024 else (col, dx)
                row_index, dy = (row_index + 1, 0) if first and dy == 256 else (row_index, dy)
                return (col, round(dx / 1024 * column(col)), row_index,
                        round(dy / 256 * row(row_index)))

            found.append((corner(c1, dx1, r1, dy1, True), corner(c2, dx2, r2, dy2, False)))
        out[sheet.name] = sorted(found)
    return out


def close(ours, theirs):
    """Same cells, offsets within an EMU of rounding."""
    if cells(ours) != cells(theirs):
        return False
    return all(abs(a - b) <= 1 for name in ours for mine, other in zip(ours[name], theirs[name])
               for corner, other_corner in zip(mine, other)
               for a, b in zip(corner, other_corner))


def check(folder, label, path):
    notes = xls_drawings.notes(path)
    expected = {name: sorted((f"{openpyxl.utils.get_column_letter(col + 1)}{row + 1}", text,
                              author) for (row, col), text, author, _ in found)
                for name, found in notes.items()}
    target = os.path.join(folder, label + "-converted.xlsx")
    xls_drawings.run("xls", "convert", path, target)
    assert comments(target) == expected, (label, comments(target), expected)
    dumped = json.loads(xls_drawings.run("xls", "dump", path).stdout)
    listed = {s["name"]: sorted((c["ref"], c["text"], c["author"].strip()) for c in s["comments"])
              for s in dumped["sheets"]}
    assert listed == expected, (label, listed)
    # The pictures: the bytes of the .xls store, where LibreOffice puts them.
    stored = sorted({p["md4"] for p in xls_drawings.shapes(path)["group"]["pictures"]})
    assert media(target) == stored, (label, media(target), stored)
    # Where the pictures lie: the xls anchors in EMU, in the cells LibreOffice puts them in.
    assert close(anchors(target), expected_offsets(path)), (label, anchors(target),
                                                          expected_offsets(path))
    lo = xls_drawings.soffice(folder, path, "xlsx")
    assert cells(anchors(target)) == cells(anchors(lo)), (label, anchors(target), anchors(lo))


def main():
    folder = tempfile.mkdtemp(prefix="xls-convert-")
    try:
        made, _ = xls_drawings.fixtures(folder)
        for label, path in made.items():
            check(folder, label, path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
