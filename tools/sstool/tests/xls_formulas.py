"""Formulas and defined names that the model holds as text, written to .xls files as BIFF8
tokens: `sstool xls setformula` on a workbook that LibreOffice converted from openpyxl's (with a
defined name read from the file) and on a new one. LibreOffice and gnumeric recalculate the
written formulas (values through csv, formula texts through LibreOffice's xlsx conversion), xlrd
reads the names; names added through the workbook API (`sstool xlsx edit add-name`) are
compiled too, and a formula or name naming another workbook's sheet gets its book. A formula
that does not compile fails the write with its cell named and leaves no file behind."""
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
import xlrd
from openpyxl.workbook.defined_name import DefinedName

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xls_drawings import soffice  # noqa: E402

SSTOOL = sys.argv[1]
TIME_LIMIT = 240
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}

# (formula text, value LibreOffice and gnumeric compute, formula text LibreOffice writes back)
FORMULAS = [
    ("1+2*3", "7", "1+2*3"),
    ("-2^2", "4", "-2^2"),
    ("5%*2", "0.1", "5%*2"),
    ("SUM(A1:A3)", "10", "SUM(A1:A3)"),
    ("Rate*2", "6", "Rate*2"),
    ("'My Sheet'!B2+$A$1", "12", "'My Sheet'!B2+$A$1"),
    ('IF(A1>1,"big","small")', "big", 'IF(A1>1,"big","small")'),
    ("ROUND(PI(),3)", "3.142", "ROUND(PI(),3)"),
    ('CONCATENATE("a",A1)&"!"', "a2!", 'CONCATENATE("a",A1)&"!"'),
    ('COUNTIF(A1:A3,">2")', "2", 'COUNTIF(A1:A3,">2")'),
    ("(A2 + A3) / 2", "4", "(A2+A3)/2"),
    ("INDEX(A1:A3,3)", "5", "INDEX(A1:A3,3)"),
    ("SUM(A:A)", "10", "SUM(A:A)"),
    ("SUM({1,2;3,4})*2", "20", "SUM({1,2;3,4})*2"),
    ('INDEX({"x";"y"},2)&COUNT(Data!$A:$A)', "y3", 'INDEX({"x";"y"},2)&COUNT(Data!$A:$A)'),
    # The intersection operator: the blank between two references.
    ("SUM(A1:A3 A2:A3)", "8", "SUM(A1:A3 A2:A3)"),
]
# Error constants, with the values gnumeric computes (LibreOffice reads the error constants of
# .xls formulas as nothing, other than #N/A, whatever program wrote them).
ERROR_FORMULAS = [
    ("ISERROR(#DIV/0!)", "TRUE"),
    ('IF(ISERROR(#VALUE!),"e","")', "e"),
    ("ISNA(#N/A)+0", "1"),
    ("#REF!", "#REF!"),
    ("ISERR(#NUM!)*2", "2"),
]


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, text=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def lo_values(folder, path):
    with open(soffice(folder, path, "csv"), encoding="utf-8") as f:
        return list(csv.reader(f))


def gnumeric_values(path):
    target = path + ".gnumeric.csv"
    subprocess.run(["ssconvert", "--recalc", path, target], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    with open(target, encoding="utf-8") as f:
        return list(csv.reader(f))


def lo_xlsx(folder, path):
    """Formula texts of the first sheet and the defined names, from LibreOffice's xlsx."""
    with zipfile.ZipFile(soffice(folder, path, "xlsx")) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
        workbook = ET.fromstring(package.read("xl/workbook.xml"))
    formulas = {c.get("r"): c.find("m:f", NS).text for c in sheet.iter("{%s}c" % NS["m"])
                if c.find("m:f", NS) is not None}
    names = {(n.get("name"), n.get("localSheetId")): n.text
             for n in workbook.iter("{%s}definedName" % NS["m"])}
    return formulas, names


def fixtures(folder):
    """Data (A1:A3 = 2, 3, 5) and "My Sheet" (B2 = 10) with the name Rate = Data!$A$2, made by
    openpyxl and converted to .xls by LibreOffice and by gnumeric."""
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    for row, value in enumerate((2, 3, 5), start=1):
        data.cell(row, 1, value)
    book.create_sheet("My Sheet")["B2"] = 10
    book.defined_names.append(DefinedName("Rate", attr_text="Data!$A$2"))
    source = os.path.join(folder, "fixture.xlsx")
    book.save(source)
    produced = soffice(folder, source, "xls")
    made = {"libreoffice": os.path.join(folder, "libreoffice.xls"),
            "gnumeric": os.path.join(folder, "gnumeric.xls")}
    shutil.move(produced, made["libreoffice"])
    subprocess.run(["ssconvert", source, made["gnumeric"]], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    return made


def check_formulas(folder, source):
    out = os.path.join(folder, os.path.basename(source) + "-formulas.xls")
    cells = ["Data!C%d=%s" % (row, text) for row, (text, _, _) in enumerate(FORMULAS, start=1)]
    run("xls", "setformula", source, out, *cells)
    expected = [value for _, value, _ in FORMULAS]
    for reader, rows in (("LibreOffice", lo_values(folder, out)),
                         ("gnumeric", gnumeric_values(out))):
        got = [row[2] for row in rows[:len(FORMULAS)]]
        assert got == expected, (reader, got, expected)
    formulas, names = lo_xlsx(folder, out)
    for row, (_, _, text) in enumerate(FORMULAS, start=1):
        assert formulas.get("C%d" % row) == text, (row, formulas.get("C%d" % row), text)
    assert names[("Rate", None)] == "Data!$A$2", names
    book = xlrd.open_workbook(out)
    assert book.name_map["rate"][0].result.text == "Data!$A$2"
    assert book.sheet_by_name("Data").col_values(0) == [2.0, 3.0, 5.0] + [""] * (len(FORMULAS) - 3)

    errors = os.path.join(folder, os.path.basename(source) + "-errors.xls")
    cells = ["Data!D%d=%s" % (row, text) for row, (text, _) in enumerate(ERROR_FORMULAS, start=1)]
    run("xls", "setformula", source, errors, *cells)
    got = [row[3] for row in gnumeric_values(errors)[:len(ERROR_FORMULAS)]]
    assert got == [value for _, value in ERROR_FORMULAS], got


def check_refused(folder, source):
    """Left-over operands, unknown error constants and unknown functions or names: the write
    fails with the cell and the reason, and no file is left."""
    out = os.path.join(folder, "refused.xls")
    for text, reason in (("1 2", "Error in formula"), ("#WRONG!+1", "Error in formula"),
                         ("A1 2", "Error in formula"),
                         ("NOSUCH(1)", "Invalid function name NOSUCH"),
                         ("Nowhere*2", "Unknown name NOWHERE"),
                         ("Other!A1", "Unknown name OTHER"),
                         ("SUM({1,2;3})", "Invalid constant {1,2;3}")):
        result = run("xls", "setformula", source, out, "Data!B1=1", "Data!C4=" + text, expect=2)
        assert 'The formula of cell C4 of sheet "Data" (%s)' % text in result.stderr, result.stderr
        assert reason in result.stderr, (text, result.stderr)
        assert not os.path.exists(out), text


def check_other_workbooks(folder, source):
    """A formula and a name that name a sheet of a workbook the file does not refer to yet: the
    write adds its book, and LibreOffice finds the reference in both."""
    formulas = os.path.join(folder, "external-formula.xls")
    run("xls", "setformula", source, formulas, "Data!D1='C:\\Data\\[Other.xls]Prices'!B2*2")
    out = os.path.join(folder, "external.xls")
    run("xlsx", "edit", formulas, out, "add-name", "Price", "'C:\\Data\\[Other.xls]Prices'!$B$2")
    with zipfile.ZipFile(soffice(folder, out, "xlsx")) as package:
        links = [name for name in package.namelist() if name.startswith("xl/externalLinks/")]
        rels = [package.read(name).decode() for name in links if name.endswith(".rels")]
        link = ET.fromstring(package.read("xl/externalLinks/externalLink1.xml"))
    # The path is encoded as the format has it: LibreOffice finds the directory and the file.
    assert any("C:/Data/Other.xls" in text for text in rels), rels
    sheets = [s.get("val") for s in link.iter("{%s}sheetName" % NS["m"])]
    assert sheets == ["Prices"], sheets
    formulas, names = lo_xlsx(folder, out)
    assert formulas["D1"] == "[1]Prices!B2*2", formulas
    assert names[("Price", None)] == "[1]Prices!$B$2", names


def check_new_workbook_and_names(folder):
    """Names added through the API are compiled, sheet-local ones included, and formulas of a
    new workbook resolve them."""
    first = os.path.join(folder, "new.xls")
    run("xls", "setformula", "-", first, "Sheet1!A1=4", "Sheet1!A2=6")
    named = os.path.join(folder, "named.xls")
    run("xlsx", "edit", first, named, "add-name", "Both", "Sheet1!$A$1:$A$2",
        "add-name", "Local", "Sheet1!$A$2", "0", "add-name", "_xlnm.Print_Titles", "Sheet1!$1:$1",
        "0")
    out = os.path.join(folder, "named-formulas.xls")
    run("xls", "setformula", named, out, "Sheet1!B1=SUM(Both)*Local", "Sheet1!B2=Sheet1!A1-1")
    assert [row[1] for row in lo_values(folder, out)[:2]] == ["60", "3"]
    assert [row[1] for row in gnumeric_values(out)[:2]] == ["60", "3"]
    book = xlrd.open_workbook(out)
    names = {(n.name, n.scope): n.result.value[0].coords for n in book.name_obj_list}
    # Whole rows: the print titles of an .xlsx workbook can be written to an .xls file.
    assert names == {("Both", -1): (0, 1, 0, 2, 0, 1), ("Local", 0): (0, 1, 1, 2, 0, 1),
                     ("Print_Titles", 0): (0, 1, 0, 1, 0, 256)}, names
    _, lo_names = lo_xlsx(folder, out)
    assert lo_names == {("Both", None): "Sheet1!$A$1:$A$2", ("Local", "0"): "Sheet1!$A$2",
                        ("_xlnm.Print_Titles", "0"): "Sheet1!$1:$1"}, lo_names


def check_replace_keeps_name_references(folder):
    """A replaced sheet takes its print area with it (a setting of the old sheet); formulas of
    the other sheets still reach their names (the NAME records after the deleted one move up,
    also behind the memory tokens that LibreOffice writes before an intersection or a range of
    names), and a name of the replaced sheet's cells names the new sheet's. A name that names
    another sheet's name (Keep!Beta, an external-name token of this workbook's own book) follows
    it too: gnumeric writes the sheets' own names in sheet order, so Beta moves up past Data's
    print area; one that named the replaced sheet's own name (Data!Alpha) names the new
    sheet's."""
    book = openpyxl.Workbook()
    book.active.title = "Data"
    book.active["A1"] = 1
    book.active.print_area = "A1:B2"
    keep = book.create_sheet("Keep")
    keep["A1"] = 5
    keep["B1"] = "=Beta*2"
    keep["B2"] = "=Gamma*3"
    keep["C1"] = "=SUM(Delta Epsilon)"
    keep["C2"] = "=SUM(Delta:Epsilon)"
    keep["D1"], keep["D2"], keep["E2"] = 2, 3, 4
    book.defined_names.append(DefinedName("Alpha", attr_text="Data!$A$1", localSheetId=0))
    book.defined_names.append(DefinedName("Beta", attr_text="Keep!$A$1", localSheetId=1))
    book.defined_names.append(DefinedName("Gamma", attr_text="Data!$A$1"))
    book.defined_names.append(DefinedName("Delta", attr_text="Keep!$D$1:$D$2", localSheetId=1))
    book.defined_names.append(DefinedName("Epsilon", attr_text="Keep!$D$2:$E$2", localSheetId=1))
    book.defined_names.append(DefinedName("Zeta", attr_text="Keep!Beta*2.5"))
    book.defined_names.append(DefinedName("Eta", attr_text="Data!Alpha*2"))
    source = os.path.join(folder, "names.xlsx")
    book.save(source)
    made = [soffice(folder, source, "xls"), os.path.join(folder, "names-gnumeric.xls")]
    subprocess.run(["ssconvert", source, made[1]], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("ID\n1\n")

    def keep_rows(path):
        subprocess.run(["ssconvert", "--recalc", "-S", path, path + "-%n.csv"], check=True,
                       capture_output=True, timeout=TIME_LIMIT)
        with open(path + "-1.csv", encoding="utf-8") as f:
            return list(csv.reader(f))[:2]
    for path in made:
        before = keep_rows(path)
        # gnumeric writes no range of names into an .xls: C2 is an error in its own file.
        assert before[0] == ["5", "10", "3", "2", ""] and before[1][1] == "3", (path, before)
        assert path != made[0] or before[1][2] == "9", before
        assert "Print_Area" in [n.name for n in xlrd.open_workbook(path).name_obj_list], path
        run("xls", "export", "--file", path, "--sheet", "Data", "--mode", "replace", "--csv", rows)
        # Gamma names the new Data's A1, its header "ID".
        before[1][1] = "#VALUE!"
        assert keep_rows(path) == before, (path, before)
        book = xlrd.open_workbook(path)
        listed = book.name_obj_list
        names = {n.name: n for n in listed if not n.builtin}
        data = book.sheet_names().index("Data")
        # The built-in names of the old Data (its print area, gnumeric's sheet title) went.
        assert not [n.name for n in listed if n.builtin and n.scope == data], path
        assert names["Beta"].result.text == "Keep!$A$1", path
        assert names["Alpha"].scope == data and names["Gamma"].result.text == "Data!$A$1", path
        # The token's name index (1-based, after its sheet entry) is Beta's place among the
        # NAME records written (gnumeric shows such a name as #REF! even in its own file).
        # Eta's names the new Data's Alpha.
        for name, wanted in (("Zeta", ("Beta", 1)), ("Eta", ("Alpha", data))):
            code = names[name].raw_formula
            assert code[0] in (0x39, 0x59, 0x79), code.hex()
            named = listed[struct.unpack_from("<H", code, 3)[0] - 1]
            assert (named.name, named.scope) == wanted, (path, name, named.name, named.scope)
        _, lo_names = lo_xlsx(folder, path)
        # LibreOffice writes the local name with or without its sheet.
        assert lo_names[("Zeta", None)] == "Beta*2.5" and \
            lo_names[("Eta", None)] in ("Alpha*2", "Data!Alpha*2"), (path, lo_names)


def main():
    folder = tempfile.mkdtemp(prefix="xls-formulas-")
    try:
        for source in fixtures(folder).values():
            check_formulas(folder, source)
        check_refused(folder, source)
        check_other_workbooks(folder, source)
        check_new_workbook_and_names(folder)
        check_replace_keeps_name_references(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
