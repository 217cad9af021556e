"""Macros of .xls shapes and controls point at defined names by their place among the names
written. A gnumeric workbook (names Gamma, Beta, Alpha and sheet names, cell formulas that use
them, a validation whose bounds are names) written as .xls by ssconvert gets a button with the
macro RunMe and a rectangle with the macro Paint; names deleted and added afterwards (sstool
xlsx edit delete-name, add-name, delete-sheet) must leave every macro on its own name, a macro
whose name went must go, and the cell formulas and the validation must keep their names. Read
back by a parser of our own (OBJ and NAME records), xlrd's name list, sstool xls controls and
LibreOffice."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import openpyxl
import xlrd

import xls_controls
import xls_drawings
from xls_drawings import run, records, soffice

SSTOOL = sys.argv[1] if len(sys.argv) > 1 else "sstool"
xls_drawings.SSTOOL = SSTOOL

BOOK = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
<gnm:SheetNameIndex><gnm:SheetName>Controls</gnm:SheetName><gnm:SheetName>Plain</gnm:SheetName>
</gnm:SheetNameIndex>
<gnm:Names>{names}</gnm:Names>
<gnm:Sheets>
<gnm:Sheet><gnm:Name>Controls</gnm:Name><gnm:MaxCol>8</gnm:MaxCol><gnm:MaxRow>10</gnm:MaxRow>
<gnm:Styles><gnm:StyleRegion startCol="3" startRow="0" endCol="3" endRow="3">
<gnm:Style HAlign="1" VAlign="2" WrapText="0" ShrinkToFit="0" Rotation="0" Shade="0" Indent="0"
  Locked="1" Hidden="0" Fore="0:0:0" Back="FFFF:FFFF:FFFF" PatternColor="0:0:0" Format="General">
<gnm:Font Unit="10" Bold="0" Italic="0" Underline="0" StrikeThrough="0" Script="0">Sans</gnm:Font>
<gnm:Validation Style="1" Type="1" Operator="0" AllowBlank="true" UseDropdown="false">
<gnm:Expression0>Alpha</gnm:Expression0><gnm:Expression1>Gamma</gnm:Expression1></gnm:Validation>
</gnm:Style></gnm:StyleRegion></gnm:Styles>
<gnm:Cells>
<gnm:Cell Row="0" Col="0" ValueType="40">1</gnm:Cell>
<gnm:Cell Row="1" Col="0" ValueType="40">2</gnm:Cell>
<gnm:Cell Row="2" Col="0" ValueType="40">3</gnm:Cell>
<gnm:Cell Row="0" Col="1">=Gamma*10</gnm:Cell>
<gnm:Cell Row="1" Col="1">=Alpha+Gamma</gnm:Cell>
</gnm:Cells><gnm:Objects>
<gnm:SheetWidgetCheckbox ObjectBound="C2:D3" ObjectOffset="0 0 0 0"
  ObjectAnchorType="16 16 16 16" Direction="17" Label="Tick me" Value="0" Input="Controls!$E$1"/>
</gnm:Objects></gnm:Sheet>
<gnm:Sheet><gnm:Name>Plain</gnm:Name><gnm:MaxCol>8</gnm:MaxCol><gnm:MaxRow>10</gnm:MaxRow>
<gnm:Cells/></gnm:Sheet>
</gnm:Sheets></gnm:Workbook>"""

NAME = ("<gnm:Name><gnm:name>{}</gnm:name><gnm:value>Controls!$A${}</gnm:value>"
        "<gnm:position>A1</gnm:position></gnm:Name>")


def fixture(folder):
    """The gnumeric workbook as .xls, then a button (macro RunMe) and a rectangle (macro Paint)
    added by sstool on the first sheet: both macro names come after the gnumeric ones."""
    source = os.path.join(folder, "names.gnumeric")
    with open(source, "w", encoding="utf-8") as out:
        out.write(BOOK.format(names="".join(
            NAME.format(name, row) for row, name in enumerate(("Alpha", "Beta", "Gamma"), 1))))
    plain = os.path.join(folder, "names.xls")
    subprocess.run(["ssconvert", source, plain], check=True, capture_output=True,
                   timeout=xls_drawings.TIME_LIMIT)
    button = os.path.join(folder, "button.xls")
    run("xls", "addcontrol", plain, button, "--sheet", "Controls", "--kind", "button", "--from",
        "B5", "--to", "C6", "--text", "Run", "--macro", "RunMe")
    # A macro needs a name: an empty one is refused and nothing is written.
    refused = os.path.join(folder, "no-name.xls")
    result = run("xls", "addcontrol", plain, refused, "--sheet", "Controls", "--kind", "button",
                 "--from", "B5", "--to", "C6", "--macro", "", expect=2)
    assert "Name is empty" in result.stderr.decode(), result.stderr
    assert not os.path.exists(refused)
    made = os.path.join(folder, "macros.xls")
    run("xls", "addshape", button, made, "Controls", "basic", "type=rectangle", "col1=5",
        "row1=1", "col2=7", "row2=4", "macro=Paint")
    return made


def names_of(path):
    """The NAME records' texts in file order (xlrd), and sheet names' scopes."""
    book = xlrd.open_workbook(path)
    return [(n.name, n.scope) for n in book.name_obj_list]


def macros_of_records(path):
    """Per OBJ with an ftMacro or of a button or rectangle: (object type, the name its macro's
    name token points at, or None)."""
    names = [name for name, _ in names_of(path)]
    out = []
    for _, record_id, data in records(path):
        if record_id != 0x005D:
            continue
        subs = dict(xls_controls.sub_records(data))
        obj_type = struct.unpack_from("<H", subs[0x15])[0]
        macro = subs.get(0x04)
        if macro is None:
            if obj_type in (2, 7):
                out.append((obj_type, None))
            continue
        assert macro[6] == 0x39 and len(macro) >= 11, macro.hex()  # a name token (ptgNameX)
        index = struct.unpack_from("<H", macro, 9)[0]
        assert 1 <= index <= len(names), (index, names)
        out.append((obj_type, names[index - 1]))
    return out


def lo_formulas(folder, path):
    """LibreOffice's B1 and B2 formulas and the bounds of the validation of D1:D4."""
    book = openpyxl.load_workbook(soffice(folder, path, "xlsx"))
    sheet = book["Controls"]
    rules = [(str(d.sqref), d.formula1, d.formula2) for d in sheet.data_validations.dataValidation]
    return sheet["B1"].value, sheet["B2"].value, rules


def button_macros(path):
    return [c["macro"] for c in xls_controls.controls(path) if c["kind"] == "button"]


def main():
    folder = tempfile.mkdtemp(prefix="xls-control-names-")
    try:
        made = fixture(folder)
        # gnumeric writes its names last first and adds its own (Click for the check box, the
        # sheet titles and print areas, local to their sheets).
        listed = names_of(made)
        assert [n for n, _ in listed[:3]] == ["Gamma", "Beta", "Alpha"], listed
        assert listed[-2:] == [("RunMe", -1), ("Paint", -1)], listed
        assert ("Print_Area", 1) in listed, listed
        assert macros_of_records(made) == [(7, "RunMe"), (2, "Paint")], macros_of_records(made)
        assert lo_formulas(folder, made) == ("=Gamma*10", "=Alpha+Gamma",
                                             [("D1:D4", "Alpha", "Gamma")])

        cases = [
            # A name before the macros' names goes: they move down with their names.
            (["delete-name", "Beta"], [(7, "RunMe"), (2, "Paint")], ("Beta", -1), None),
            # The sheet names of a deleted sheet go with it.
            (["delete-sheet", "1"], [(7, "RunMe"), (2, "Paint")], ("Print_Area", 1), None),
            # A macro's own name goes: the button loses its macro; a name added afterwards takes
            # the freed place and is no macro of anything.
            (["delete-name", "RunMe", "add-name", "Zeta", "Controls!$A$4"],
             [(7, None), (2, "Paint")], ("RunMe", -1), "Zeta"),
            # Names added into the places of deleted ones come before the macros' names.
            (["delete-name", "Beta", "delete-name", "Alpha", "add-name", "Zeta", "Controls!$A$4",
              "add-name", "Eta", "Controls!$A$5"], [(7, "RunMe"), (2, "Paint")], ("Beta", -1),
             "Eta"),
        ]
        for index, (commands, expected, gone, added) in enumerate(cases):
            out = os.path.join(folder, f"edited-{index}.xls")
            run("xlsx", "edit", made, out, *commands)
            found = macros_of_records(out)
            assert found == expected, (commands, found)
            assert button_macros(out) == [expected[0][1]], (commands, button_macros(out))
            written = names_of(out)
            assert gone not in written and (added is None or (added, -1) in written), written
            first, second, rules = lo_formulas(folder, out)
            assert first == "=Gamma*10" and [(r[0], r[2]) for r in rules] == [("D1:D4", "Gamma")]
            if ("Alpha", -1) in written:
                assert second == "=Alpha+Gamma" and rules[0][1] == "Alpha", (second, rules)
        run("xlsx", "edit", made, os.path.join(folder, "refused.xls"), "delete-name", "Nothing",
            expect=2)
        assert not os.path.exists(os.path.join(folder, "refused.xls"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
