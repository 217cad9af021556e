"""Workbooks as other programs write them, for the tests that read, replace and append them:
openpyxl (formulas without cached results, data bars, icon sets, list validations, borders),
the same converted by LibreOffice (data bars with extension lists) and by gnumeric (borders
named start and end), and XlsxWriter (data bars and sparklines of a later edition, a macro
workbook with its VBA project); charts, pictures and a text box by XlsxWriter, openpyxl and
LibreOffice."""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.formatting.rule import DataBarRule, IconSetRule
from openpyxl.styles import Border, Side
from openpyxl.worksheet.datavalidation import DataValidation

# Sheet A's formula over the sheet that replace runs write: it has no cached result in the
# openpyxl file, 37.5 in the others.
SUM_FORMULA = "SUM(B1:B5)"
DATA_FORMULA = "SUM(Data!A1:A3)"


def make_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "A"
    for i in range(1, 6):
        ws.append([i, i * 2.5, f"t{i}"])
    ws["D1"] = "=" + SUM_FORMULA
    ws["D2"] = "=" + DATA_FORMULA
    ws["A1"].border = Border(left=Side(style="thin"), right=Side(style="thick"))
    ws.conditional_formatting.add(
        "A1:A5", DataBarRule(start_type="min", end_type="max", color="FF638EC6"))
    ws.conditional_formatting.add("B1:B5", IconSetRule("3Arrows", "percent", [0, 33, 67]))
    validation = DataValidation(type="list", formula1='"x,y,z"')
    ws.add_data_validation(validation)
    validation.add("C1:C5")
    data = wb.create_sheet("Data")
    data["A1"] = "old"
    wb.create_sheet("B")["A1"] = "after"
    wb.save(path)
    return path


def _as_libreoffice_writes_it(make, path):
    """The workbook `make` writes, saved again by LibreOffice at `path`."""
    source = make(path + ".src.xlsx")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder + "/p",
                        "--convert-to", "xlsx", "--outdir", folder, source],
                       check=True, capture_output=True, timeout=300)
        shutil.move(os.path.join(folder, os.path.basename(source)), path)
    os.remove(source)
    return path


def make_libreoffice(path):
    """The openpyxl workbook as LibreOffice writes it."""
    return _as_libreoffice_writes_it(make_openpyxl, path)


def make_gnumeric(path):
    """The openpyxl workbook as gnumeric writes it."""
    source = make_openpyxl(path + ".src.xlsx")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["ssconvert", source, path], check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, HOME=folder))
    os.remove(source)
    return path


def make_xlsxwriter(path, vba=None):
    """Data bars and sparklines of a later edition (extension lists of the sheet and of the
    conditional format's rule); with vba (the bytes of a VBA project) a macro workbook."""
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    for row in range(5):
        ws.write_row(row, 0, [row + 1, (row + 1) * 2.5, f"t{row + 1}"])
    ws.write_formula("D1", "=" + SUM_FORMULA, None, 37.5)
    ws.write_formula("D2", "=" + DATA_FORMULA, None, 0)
    ws.conditional_format("A1:A5", {"type": "data_bar", "bar_solid": True})
    ws.add_sparkline("E1", {"range": "A!A1:A5"})
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    if vba is not None:
        with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
            f.write(vba)
        wb.add_vba_project(f.name)
    wb.close()
    if vba is not None:
        os.remove(f.name)
    return path


def make_xlsxwriter_pictures(path):
    """A header picture (a VML drawing of the sheet with its image) and a background picture."""
    import xlsxwriter
    from PIL import Image

    image = path + ".png"
    Image.new("RGB", (4, 4), (255, 0, 0)).save(image)
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    ws.write("A1", 1)
    ws.write_url("B1", "https://example.com/")
    ws.set_header("&L&G", {"image_left": image})
    ws.set_background(image)
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    wb.close()
    os.remove(image)
    return path


def _picture(path):
    from PIL import Image

    Image.new("RGB", (8, 8), (0, 128, 255)).save(path)
    return path


def make_xlsxwriter_drawings(path):
    """Charts of the main kinds, a picture and a text box on sheet A as XlsxWriter writes them:
    empty adjust lists and fill rectangles, empty macro and text link attributes."""
    import xlsxwriter

    image = _picture(path + ".png")
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    for row in range(5):
        ws.write_row(row, 0, [f"c{row + 1}", row + 1, (row + 1) * 2.5])
    for kind, anchor in (("column", "E1"), ("line", "E16"), ("pie", "M1"), ("scatter", "M16"),
                         ("area", "U1"), ("bar", "U16")):
        chart = wb.add_chart({"type": kind})
        categories = "=A!$B$1:$B$5" if kind == "scatter" else "=A!$A$1:$A$5"
        chart.add_series({"categories": categories, "values": "=A!$C$1:$C$5", "name": kind})
        if kind != "pie":
            chart.add_series({"categories": categories, "values": "=A!$B$1:$B$5"})
        chart.set_title({"name": kind + " chart"})
        ws.insert_chart(anchor, chart)
    ws.insert_image("AC1", image)
    ws.insert_textbox("AC16", "a note", {"fill": {"color": "#FFFF00"}})
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    wb.close()
    os.remove(image)
    return path


def make_openpyxl_drawings(path):
    """Bar, line, pie and scatter charts and a picture on sheet A as openpyxl writes them."""
    from openpyxl.chart import BarChart, LineChart, PieChart, Reference, ScatterChart, Series
    from openpyxl.drawing.image import Image

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "A"
    for i in range(1, 6):
        ws.append([f"c{i}", i, i * 2.5])
    labels = Reference(ws, min_col=1, min_row=1, max_row=5)
    for kind, anchor in ((BarChart, "E1"), (LineChart, "E16"), (PieChart, "M1")):
        chart = kind()
        chart.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5))
        chart.set_categories(labels)
        ws.add_chart(chart, anchor)
    scatter = ScatterChart()
    scatter.series.append(Series(Reference(ws, min_col=3, min_row=1, max_row=5),
                                 Reference(ws, min_col=2, min_row=1, max_row=5), title="xy"))
    ws.add_chart(scatter, "M16")
    image = _picture(path + ".png")
    ws.add_image(Image(image), "U1")
    wb.create_sheet("Data")["A1"] = "old"
    wb.create_sheet("B")["A1"] = "after"
    wb.save(path)
    os.remove(image)
    return path


def make_libreoffice_drawings(path):
    """The openpyxl workbook with charts and a picture as LibreOffice writes it."""
    return _as_libreoffice_writes_it(make_openpyxl_drawings, path)


HAND_NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
           'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
           'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
           'mc:Ignorable="x14ac"')


def write_package(path, parts):
    """A package of the given parts (name: text), [Content_Types].xml first."""
    import zipfile

    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts, key=lambda n: n != "[Content_Types].xml"):
            z.writestr(name, parts[name])
    return path


def hand_made_parts(sheet_a, shared_strings):
    """The parts of a workbook of the sheets A, Data and B, where A's sheetData and the shared
    strings are the caller's; no program writes what the tests put there."""
    def sheet(data, extra=""):
        return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet {HAND_NS}>'
                f'<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>'
                f'<sheetData>{data}</sheetData>{extra}</worksheet>')
    main = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    return {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas'
            '.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType='
            '"application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
            'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="'
            f'{main}.sheet.main+xml"/>' + "".join(
                f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="{main}.worksheet'
                '+xml"/>' for i in (1, 2, 3)) +
            f'<Override PartName="/xl/styles.xml" ContentType="{main}.styles+xml"/><Override '
            f'PartName="/xl/sharedStrings.xml" ContentType="{main}.sharedStrings+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="'
            f'{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook {HAND_NS}><sheets>'
            '<sheet name="A" sheetId="1" r:id="rId1"/><sheet name="Data" sheetId="2" r:id="rId2"/>'
            '<sheet name="B" sheetId="3" r:id="rId3"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships">' + "".join(
                f'<Relationship Id="rId{i}" Type="{rel}/worksheet" Target="worksheets/sheet{i}.xml"'
                '/>' for i in (1, 2, 3)) +
            f'<Relationship Id="rId4" Type="{rel}/styles" Target="styles.xml"/><Relationship '
            f'Id="rId5" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="http://'
            'schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="2"><font><sz val='
            '"11"/><name val="Calibri"/></font><font><sz val="9"/><name val="Meiryo"/></font>'
            '</fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border>'
            '</borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"'
            '/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" '
            'borderId="0" xfId="0"/></cellXfs></styleSheet>',
        "xl/sharedStrings.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.'
            f'openxmlformats.org/spreadsheetml/2006/main">{shared_strings}</sst>',
        "xl/worksheets/sheet1.xml": sheet(sheet_a),
        "xl/worksheets/sheet2.xml": sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>old</t></is>'
                                          '</c></row>'),
        "xl/worksheets/sheet3.xml": sheet('<row r="1" x14ac:dyDescent="0.3"><c r="A1" t="s"><v>3'
                                          '</v></c></row>'),
    }


# Shared strings with formatting runs, phonetic runs and phonetic properties, and the part's
# extension list; inline strings with the same.
PHONETIC_STRINGS = (
    '<si><r><rPr><b/><color rgb="FFFF0000"/><sz val="11"/><rFont val="Calibri"/></rPr><t>東京</t>'
    '</r><r><t xml:space="preserve"> to</t></r><rPh sb="0" eb="2"><t>トウキョウ</t></rPh>'
    '<phoneticPr fontId="1" type="Hiragana"/></si>'
    '<si><t>札幌</t><rPh sb="0" eb="2"><t>サッポロ</t></rPh><phoneticPr fontId="1"/></si>'
    '<si><t>plain</t></si><si><t>after</t></si>'
    '<extLst><ext uri="{6D2A01C6-0000-4C5D-9B7C-000000000001}" xmlns:k="urn:kept"><k:note v="1">'
    'kept</k:note></ext></extLst>')
PHONETIC_SHEET = (
    '<row r="1" spans="1:5" x14ac:dyDescent="0.25"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s">'
    '<v>1</v></c><c r="C1" t="inlineStr"><is><r><rPr><i/><sz val="11"/><rFont val="Calibri"/>'
    '</rPr><t>slanted</t></r><r><t xml:space="preserve"> upright</t></r></is></c>'
    '<c r="D1" t="inlineStr"><is><t>大阪</t><rPh sb="0" eb="2"><t>オオサカ</t></rPh>'
    '<phoneticPr fontId="1" type="halfwidthKatakana"/></is></c><c r="E1" t="s"><v>2</v></c></row>')


def make_hand_phonetic(path):
    """Rich and phonetic strings, shared and inline, and attributes of a later edition's
    namespace on rows and the sheet format."""
    return write_package(path, hand_made_parts(PHONETIC_SHEET, PHONETIC_STRINGS))


# What a recent edition writes besides the classic content: revision ids (xr:uid and the like)
# on the sheet, its validations, hyperlinks and filter and the workbook's window, the fonts'
# x14ac:knownFonts, the style sheet's slicer styles, a shape whose effects form a container with
# a type, and an inline string holding escaped characters.
LATER_NS = {
    "xr": "http://schemas.microsoft.com/office/spreadsheetml/2014/revision",
    "xr2": "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2",
    "xr6": "http://schemas.microsoft.com/office/spreadsheetml/2016/revision6",
    "xr10": "http://schemas.microsoft.com/office/spreadsheetml/2016/revision10",
    "x15": "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main",
    "x14": "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main",
}
LATER_DECLS = HAND_NS.replace('mc:Ignorable="x14ac"', 'mc:Ignorable="x14ac xr xr2 xr6 xr10 x15"') \
    + "".join(f' xmlns:{prefix}="{uri}"' for prefix, uri in LATER_NS.items())
# What a recent edition puts between the workbook's properties and its views: alternate content
# holding the folder the workbook was saved in, and the revision pointer.
LATER_WORKBOOK_HEAD = (
    '<mc:AlternateContent><mc:Choice Requires="x15"><x15ac:absPath url="C:\\Users\\db2\\" '
    'xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac"/></mc:Choice>'
    '</mc:AlternateContent><xr:revisionPtr revIDLastSave="0" documentId="8_{6B1C9E0A-0000-4C5D-'
    '9B7C-000000000006}" xr6:coauthVersionLast="47" xr6:coauthVersionMax="47" '
    'xr10:uidLastSave="{00000000-0000-0000-0000-000000000000}"/>')
LATER_SHEET = (
    '<sheetPr filterMode="0"/><dimension ref="A1:B3"/><sheetFormatPr defaultRowHeight="15" '
    'x14ac:dyDescent="0.25"/><sheetData><row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="s">'
    '<v>3</v></c></row><row r="2"><c r="A2"><v>1</v></c><c r="C2" t="inlineStr"><is><t>_x0041_ '
    'or _x005F_x0042_</t></is></c></row></sheetData>'
    '<autoFilter ref="A1:B2" xr:uid="{6B1C9E0A-0000-4C5D-9B7C-000000000001}"/>'
    '<dataValidations count="1"><dataValidation type="list" allowBlank="1" showInputMessage="1" '
    'showErrorMessage="1" sqref="A2" xr:uid="{6B1C9E0A-0000-4C5D-9B7C-000000000002}"><formula1>'
    '"1,2,3"</formula1></dataValidation></dataValidations><hyperlinks><hyperlink ref="B1" '
    'location="\'B\'!A1" display="to B" xr:uid="{6B1C9E0A-0000-4C5D-9B7C-000000000003}"/>'
    '</hyperlinks><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" '
    'footer="0.3"/><drawing r:id="rId1"/>')
LATER_DRAWING = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<xdr:wsDr xmlns:xdr="http://schemas.'
    'openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.'
    'org/drawingml/2006/main"><xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0'
    '</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>6'
    '</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
    '<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="Box"/><xdr:cNvSpPr/>'
    '</xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x="1828800" y="190500"/><a:ext cx="1828800" '
    'cy="952500"/></a:xfrm><a:prstGeom prst="rect"/><a:solidFill>'
    '<a:srgbClr val="4472C4"/></a:solidFill><a:effectDag type="sib"><a:blur rad="12700"/>'
    '</a:effectDag></xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>')


def make_hand_later_editions(path):
    """The hand-made workbook of sheets A, Data and B with what a recent edition adds."""
    parts = hand_made_parts("", "<si><t>x</t></si><si><t>y</t></si><si><t>ID</t></si>"
                                "<si><t>Link</t></si>")
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    xml = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    parts["xl/worksheets/sheet1.xml"] = (
        f'{xml}<worksheet {LATER_DECLS} xr:uid="{{6B1C9E0A-0000-4C5D-9B7C-000000000000}}">'
        f'{LATER_SHEET}</worksheet>')
    parts["xl/worksheets/_rels/sheet1.xml.rels"] = (
        f'{xml}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/drawing" Target="../drawings/drawing1.xml"/>'
        '</Relationships>')
    parts["xl/drawings/drawing1.xml"] = LATER_DRAWING
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        "</Types>", '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.'
                    'openxmlformats-officedocument.drawing+xml"/></Types>')
    parts["xl/workbook.xml"] = (
        f'{xml}<workbook {LATER_DECLS}><fileVersion appName="xl" lastEdited="7" '
        'lowestEdited="7" rupBuild="27328"/><workbookPr defaultThemeVersion="166925"/>'
        f'{LATER_WORKBOOK_HEAD}<bookViews><workbookView '
        'xWindow="-120" yWindow="-120" windowWidth="29040" windowHeight="15840" xr2:uid="{6B1C9E0A-'
        '0000-4C5D-9B7C-000000000005}"/></bookViews><sheets><sheet name="A" sheetId="1" r:id="rId1"'
        '/><sheet name="Data" sheetId="2" r:id="rId2"/><sheet name="B" sheetId="3" r:id="rId3"/>'
        '</sheets><definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" '
        'hidden="1">A!$A$1:$B$2</definedName></definedNames><calcPr calcId="191029"/></workbook>')
    parts["xl/styles.xml"] = parts["xl/styles.xml"].replace(
        '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">',
        f'<styleSheet {LATER_DECLS}>').replace(
        '<fonts count="2">', '<fonts count="2" x14ac:knownFonts="1">').replace(
        "</styleSheet>",
        '<extLst><ext uri="{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}"><x14:slicerStyles '
        'defaultSlicerStyle="SlicerStyleLight1"/></ext></extLst></styleSheet>')
    return write_package(path, parts)
