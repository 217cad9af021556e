"""Checks sstool part worksheet with independent writers and readers: worksheets made by
openpyxl and converted by LibreOffice, each sheet part rewritten, put back into its package and
read by openpyxl, which must find the same cells, merged areas, hyperlinks, column widths and
row heights. Elements whose classes the worksheet does not hold yet may be reported as unknown;
nothing else may."""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

SSTOOL = sys.argv[1]
# Worksheet children whose classes are not built yet: reported and dropped.
NOT_YET = {"tableParts", "tablePart", "legacyDrawing", "drawing"}


def make_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = 1.5
    ws["B1"] = "shared"
    ws["C1"] = "=A1*2"
    ws["D1"] = True
    ws["A2"] = "  edge blanks  "
    ws["B2"] = -12345678901
    ws["C2"] = '=CONCATENATE("a<b",B1)'
    ws.merge_cells("E1:F2")
    ws["G1"] = "out"
    ws["G1"].hyperlink = "http://example.com/a?b=1&c=2"
    ws["G2"] = "in"
    ws["G2"].hyperlink = "#Data!A1"
    ws.column_dimensions["B"].width = 21.5
    ws.column_dimensions["C"].hidden = True
    ws.row_dimensions[3].height = 31.25
    for row in range(5, 60):
        for col in range(1, 8):
            ws.cell(row=row, column=col, value=row * col if col % 2 else f"s{row % 7}")
    wb.create_sheet("Empty")
    wb.save(path)


def snapshot(path):
    wb = openpyxl.load_workbook(path)
    out = {}
    for ws in wb.worksheets:
        cells = {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}
        links = {c.coordinate: (c.hyperlink.target, c.hyperlink.location)
                 for row in ws.iter_rows() for c in row if c.hyperlink is not None}
        widths = {k: (round(d.width, 4), d.hidden) for k, d in ws.column_dimensions.items()
                  if d.customWidth or d.hidden}
        heights = {k: d.height for k, d in ws.row_dimensions.items() if d.height}
        out[ws.title] = (cells, sorted(str(r) for r in ws.merged_cells.ranges), links, widths,
                         heights)
    return out


def rewrite_package(source, target, work):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename.startswith("xl/worksheets/sheet") and item.filename.endswith(".xml"):
                part_in = os.path.join(work, "in.xml")
                part_out = os.path.join(work, "out.xml")
                with open(part_in, "wb") as f:
                    f.write(data)
                result = subprocess.run([SSTOOL, "part", "worksheet", part_in, part_out],
                                        capture_output=True, text=True)
                assert result.returncode == 0, (item.filename, result.stderr)
                for line in result.stderr.splitlines():
                    name = line.split('"')[1] if '"' in line else line
                    assert "Unknown Element" in line and name in NOT_YET, (item.filename, line)
                with open(part_out, "rb") as f:
                    data = f.read()
            zout.writestr(item, data)


def main():
    work = tempfile.mkdtemp(prefix="sstool-worksheet-")
    try:
        made = os.path.join(work, "made.xlsx")
        make_openpyxl(made)
        sources = [made]
        office = os.path.join(work, "office")
        os.mkdir(office)
        converted = subprocess.run(
            ["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile",
             "--convert-to", "xlsx", "--outdir", office, made],
            capture_output=True, text=True, timeout=180)
        assert converted.returncode == 0, converted.stderr
        sources.append(os.path.join(office, "made.xlsx"))
        for source in sources:
            back = os.path.join(work, "back.xlsx")
            rewrite_package(source, back, work)
            expected, actual = snapshot(source), snapshot(back)
            assert expected == actual, (source, expected, actual)
        print("worksheet parts: ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
