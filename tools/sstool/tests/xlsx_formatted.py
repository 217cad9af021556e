"""Drives `sstool xlsx dump --formatted` on workbooks made by openpyxl (number formats of every
kind: numbers, percent, scientific, fractions, literal text, currency and locale blocks, colours,
conditions, sections, dates, times, elapsed times, the built-in date formats, both date
systems) and on the same workbooks converted by LibreOffice and gnumeric. Every cell's
`formatted` text is compared with a table of expected texts derived by hand; LibreOffice's CSV
export (the displayed texts) cross-checks the plain cases; a date outside the date range gives
the renderer's message in `error`."""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

SSTOOL = sys.argv[1]
ENV = dict(os.environ, LC_ALL="C")

SECOND = 1 / 86400
# (format, value, expected text, LibreOffice shows the same text)
CASES = [
    ("0.00", 1.5, "1.50", True),
    ("0.00", -1.5, "-1.50", True),
    ("#,##0", 1234567, "1,234,567", True),
    ("#,##0.00", 1234.5, "1,234.50", True),
    ("0.0,", 1500, "1.5", True),
    ("0%", 0.256, "26%", True),
    ("0.00%", 0.12345, "12.35%", True),
    ("0.00", 1.005, "1.01", False),
    ("#.##", 0.5, ".5", True),
    ("0.##", 1.5, "1.5", True),
    ("0.0??", 1.2345, "1.235", True),
    ("000-0000", 5551234, "555-1234", True),
    ('"$"#,##0.00', 1234.5, "$1,234.50", True),
    ('#,##0.00" kg"', 2, "2.00 kg", True),
    ("[$\u20ac-407]#,##0.00", 5, "\u20ac5.00", False),
    ("[$-409]#,##0", 1000, "1,000", True),
    ("0.00E+00", 12345, "1.23E+04", True),
    ("0.00E+00", 0.000123, "1.23E-04", True),
    ("# ?/?", 1.5, "1 1/2", True),
    ("# ??/??", 3.14159, "3 14/99", True),
    ("# ?/8", 1.3, "1 2/8", True),
    ("# ?/?", 2, "2    ", False),
    ("?/?", 2.5, "5/2", True),
    ("0;(0);\"zero\"", -5, "(5)", True),
    ("0;(0);\"zero\"", 0, "zero", True),
    ("[Red]0.00;[Blue]-0.00", -1.5, "-1.50", True),
    ("[Red]0.00;[Blue]-0.00", 2, "2.00", True),
    ("[>100][Green]0;[Magenta]0", 5, "5", False),  # conditions are ignored
    ("General", 0.1 + 0.2, "0.3", True),
    ("General", 1e20, "1E20", False),
    ("@", 2, "2", True),
    ("yyyy-mm-dd", 44000, "2020-06-18", True),
    ("d-mmm-yy", 44000, "18-Jun-20", True),
    ("dddd, mmmm d, yyyy", 44000, "Thursday, June 18, 2020", True),
    ("mmmmm", 44000, "J", True),
    ("m/d/yyyy h:mm", 44000.75, "6/18/2020 18:00", True),
    ("h:mm AM/PM", (13 * 60 + 5) / 1440, "1:05 PM", True),
    ("h:mm AM/PM", (12 * 60 + 30) / 1440, "12:30 PM", True),
    ("h:mm AM/PM", 15 / 1440, "12:15 AM", True),
    ("hh:mm:ss a/p", 0.75, "06:00:00 p", False),
    ("[$-409]h:mm AM/PM;@", 0.5, "12:00 PM", True),
    ("[h]:mm", 1.0625, "25:30", True),
    ("[h]:mm:ss", 1.5, "36:00:00", True),
    ("[Red][h]:mm", 1.5, "36:00", True),
    ("[mm]:ss", 0.0625, "90:00", True),
    ("[ss]", 60 * SECOND, "60", True),
    ("mm:ss.0", 62.35 * SECOND, "01:02.3", False),
    ("mm:ss", 45 * SECOND, "00:45", True),
    ("yyyy-mm-dd", 60, "1900-02-29", False),
    ("yyyy-mm-dd", 61, "1900-03-01", True),
]
# Built-in formats 14, 20 and 22: the process's own short date and long time (C locale).
BUILTINS = [
    ("mm-dd-yy", 44000.5, "6/18/2020"),
    ("h:mm", 44000.5, "12:00:00 PM"),
    ("m/d/yy h:mm", 44000.5, "6/18/2020 12:00:00 PM"),
    ("m/d/yy h:mm", 44000, "6/18/2020"),
]
DATES_1904 = [
    ("yyyy-mm-dd dddd", 0, "1904-01-01 Friday"),
    ("d mmm yyyy h:mm", 42538.5, "18 Jun 2020 12:00"),
]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True, env=ENV)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result


def formatted_cells(path):
    data = json.loads(run("xlsx", "dump", "--formatted", path).stdout)
    return {(sheet["name"], cell["ref"]): cell for sheet in data["sheets"] for cell in sheet["cells"]}


def make_workbook(folder):
    path = os.path.join(folder, "formats.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Formats"
    for row, (fmt, value, _, _) in enumerate(CASES, start=1):
        ws.cell(row=row, column=1, value=value).number_format = fmt
    builtins = wb.create_sheet("Builtins")
    for row, (fmt, value, _) in enumerate(BUILTINS, start=1):
        builtins.cell(row=row, column=1, value=value).number_format = fmt
    others = wb.create_sheet("Others")
    others["A1"] = "text"
    others["A1"].number_format = "0.00"
    others["A2"] = True
    others["A3"] = "#DIV/0!"
    others["A4"] = -1
    others["A4"].number_format = "yyyy-mm-dd"
    others["A5"] = "=1+1"
    others["A6"] = 7
    wb.save(path)
    return path


def make_1904(folder):
    path = os.path.join(folder, "mac.xlsx")
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    for row, (fmt, value, _) in enumerate(DATES_1904, start=1):
        ws.cell(row=row, column=1, value=value).number_format = fmt
    wb.save(path)
    return path


def check_cases(cells, label, skip=()):
    failures = []
    for row, (fmt, value, expected, _) in enumerate(CASES, start=1):
        if fmt in skip:
            continue
        cell = cells[("Formats", f"A{row}")]
        if cell.get("formatted") != expected:
            failures.append((label, fmt, value, expected, cell))
    assert not failures, "\n".join(map(repr, failures))


def check_openpyxl(folder):
    path = make_workbook(folder)
    cells = formatted_cells(path)
    check_cases(cells, "openpyxl")
    for row, (fmt, _, expected) in enumerate(BUILTINS, start=1):
        assert cells[("Builtins", f"A{row}")]["formatted"] == expected, (fmt, cells)
    assert cells[("Others", "A1")]["formatted"] == "text"
    assert cells[("Others", "A2")]["formatted"] == "TRUE"
    assert cells[("Others", "A3")]["formatted"] == "#DIV/0!"
    bad = cells[("Others", "A4")]
    assert bad["error"] == "'-1' is not a valid date and time" and "formatted" not in bad, bad
    assert cells[("Others", "A6")]["formatted"] == "7"
    # Without --formatted the dump is as before.
    plain = json.loads(run("xlsx", "dump", path).stdout)
    assert all("formatted" not in c and "error" not in c for s in plain["sheets"] for c in s["cells"])
    run("xlsx", "dump", "--formated", path, expect=1)

    mac = formatted_cells(make_1904(folder))
    for row, (fmt, _, expected) in enumerate(DATES_1904, start=1):
        assert mac[("Sheet", f"A{row}")]["formatted"] == expected, (fmt, mac)
    return path


def soffice(folder, source, target_format, out_dir):
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/lo-profile",
                    "--convert-to", target_format, "--outdir", out_dir, source],
                   check=True, capture_output=True, timeout=240, env=ENV)


def check_libreoffice_displayed_texts(folder, path):
    """LibreOffice's CSV export writes what a cell shows: the plain cases must agree."""
    out_dir = os.path.join(folder, "csv")
    # Options: comma, double quote, UTF-8, from line 1, ..., save cell contents as shown.
    soffice(folder, path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true",
            out_dir)
    with open(os.path.join(out_dir, "formats.csv"), newline="", encoding="utf-8") as f:
        shown = [row[0] if row else "" for row in csv.reader(f)]
    ours = formatted_cells(path)
    differ = []
    for row, (fmt, value, _, same) in enumerate(CASES, start=1):
        if same and shown[row - 1] != ours[("Formats", f"A{row}")]["formatted"]:
            differ.append((fmt, value, shown[row - 1], ours[("Formats", f"A{row}")]))
    assert not differ, "\n".join(map(repr, differ))


def check_conversions(folder, path):
    lo_dir = os.path.join(folder, "lo")
    os.makedirs(lo_dir)
    source = os.path.join(lo_dir, "source.xlsx")
    shutil.copy(path, source)
    soffice(folder, source, "ods", lo_dir)
    os.remove(source)
    soffice(folder, os.path.join(lo_dir, "source.ods"), "xlsx", lo_dir)
    # LibreOffice writes some formats in its own form: the currency block, conditions, "mmmmm"
    # as "mmm" and "a/p" as "AM/PM".
    check_cases(formatted_cells(os.path.join(lo_dir, "source.xlsx")), "LibreOffice",
                skip={"[$\u20ac-407]#,##0.00", "[>100][Green]0;[Magenta]0", "mmmmm",
                      "hh:mm:ss a/p"})

    gnumeric = os.path.join(folder, "gnumeric.xlsx")
    subprocess.run(["ssconvert", path, gnumeric], check=True, capture_output=True, timeout=240,
                   env=ENV)
    check_cases(formatted_cells(gnumeric), "gnumeric")


def main():
    folder = tempfile.mkdtemp(prefix="sstool-formatted-")
    try:
        path = check_openpyxl(folder)
        check_libreoffice_displayed_texts(folder, path)
        check_conversions(folder, path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
