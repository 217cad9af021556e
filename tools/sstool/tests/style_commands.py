"""Drives sstool's shared-string and style-sheet commands and checks their answers; the texts
are read back with Python's json module."""
import json
import os
import subprocess
import sys
import tempfile

SSTOOL = sys.argv[1]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result.stdout.decode("utf-8").splitlines(), result.stderr.decode("utf-8")


def check_sst_run():
    cases = [
        (["+a", "+b", "+a", "#"], ["0", "1", "0", "count 2 free 0"]),
        # Release to zero frees: the last slot lowers the count, a middle one leaves a nil slot
        # that the next new text takes.
        (["+a", "+b", "+c", "-1", "#", "?1", "+d", "?1", "-2", "#"],
         ["0", "1", "2", "count 3 free 1", "nil", "1", '"d"', "count 2 free 0"]),
        (["+a", "+a", "-0", "?0", "-0", "#"], ["0", "0", '"a"', "count 0 free 0"]),
        (["+_x0041_", "?0"], ["0", json.dumps("_x005F_x0041_")]),
        (["--xls", "+_x0041_", "?0"], ["0", json.dumps("_x0041_")]),
        (["+", "+", "?0"], ["0", "0", '""']),
    ]
    for args, expected in cases:
        lines, _ = run("sst", "run", *args)
        assert lines == expected, (args, lines)

    lines, err = run("sst", "run", "+a", "-0", "+b", "?5", expect=2)
    assert lines == ["0", "0"] and err.strip() == "Index out of range", (lines, err)
    run("sst", "run", "x", expect=1)
    run("sst", "run", "-z", expect=1)


def check_sst_texts_from_files():
    with tempfile.TemporaryDirectory() as folder:
        # A long text with characters outside the BMP, quotes and control characters survives
        # whole; JSON decoding is the independent check.
        text = ("\U0001F600\"\\\t\u00e9" * 15000) + "end"
        path = os.path.join(folder, "long.txt")
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        lines, _ = run("sst", "run", "+@" + path, "+@" + path, "?0")
        assert lines[:2] == ["0", "0"]
        assert json.loads(lines[2]) == text

        lines_path = os.path.join(folder, "lines.txt")
        rows = [f"row-{i % 700}" for i in range(5000)] + ["", ""]
        with open(lines_path, "w", encoding="utf-8", newline="") as out:
            out.write("\n".join(rows) + "\n")
        lines, _ = run("sst", "lines", lines_path)
        assert lines == [f"lines {len(rows)} entries {len(set(rows))}"], lines
        _, err = run("sst", "lines", os.path.join(folder, "missing.txt"), expect=2)
        assert "missing.txt" in err


def check_styles_run():
    fresh = ["numfmts 50", "fonts Calibri", "fills none gray125", "borders 1", "xfs 0:Calibri",
             "stylexfs 0:Calibri", "cellstyles Normal"]
    lines, _ = run("styles", "run", "dump")
    assert lines == fresh, lines

    # Fonts: Arial is shared by a run font of another case; Verdana is added for a run.
    lines, _ = run("styles", "run", "font=Arial", "runfont=ARIAL", "runfont=Verdana",
                   "numfmt=164:0.000", "numfmt=2:0.0", "numfmt=3:#,##0", "dump")
    assert lines == ["1", "1", "2", "numfmts 165 custom 2:0.0 custom 164:0.000",
                     "fonts Calibri Arial Verdana"] + fresh[2:], lines

    # Purge: unused cell XFs at the end go, those in the middle leave nil slots, and fonts that a
    # surviving XF points at stay (B through the kept XF 0, C through a cell-style XF, E through
    # a used XF); D lost its only XF, F is last and never examined.
    lines, _ = run("styles", "run", "font=B", "font=C", "font=D", "font=E", "font=F",
                   "xf0=1", "sxf=2", "xf=3", "xf=4", "xf=3", "use=2", "purge", "dump")
    assert lines[:9] == ["1", "2", "3", "4", "5", "1", "1", "2", "3"], lines
    assert lines[9:] == ["numfmts 50", "fonts Calibri B C E F", "fills none gray125",
                         "borders 1", "xfs 0:B 1:- 2:E", "stylexfs 0:Calibri 1:C",
                         "cellstyles Normal"], lines

    # use/release balance: a released XF is purged.
    lines, _ = run("styles", "run", "xf=0", "use=1", "release=1", "purge", "dump")
    assert lines[5] == "xfs 0:Calibri", lines

    _, err = run("styles", "run", "use=4", expect=2)
    assert err.strip() == "Cell format 4 does not exist", err
    _, err = run("styles", "run", "xf=9", expect=2)
    assert err.strip() == "List index out of bounds (9)", err
    run("styles", "run", "bogus", expect=1)
    run("styles", "run", "numfmt=x:0", expect=1)


check_sst_run()
check_sst_texts_from_files()
check_styles_run()
print("ok")
