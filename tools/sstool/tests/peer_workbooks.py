"""Workbooks as other programs write them, for the tests that read, replace and append them:
openpyxl (formulas without cached results, data bars, icon sets, list validations, borders),
the same converted by LibreOffice (data bars with extension lists) and by gnumeric (borders
named start and end), and XlsxWriter (data bars and sparklines of a later edition, a macro
workbook with its VBA project); charts, pictures and a text box by XlsxWriter, openpyxl,
LibreOffice and gnumeric."""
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


def _as_gnumeric_writes_it(make, path):
    """The workbook `make` writes, saved again by gnumeric at `path`."""
    source = make(path + ".src.xlsx")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["ssconvert", source, path], check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, HOME=folder))
    os.remove(source)
    return path


def make_gnumeric(path):
    """The openpyxl workbook as gnumeric writes it."""
    return _as_gnumeric_writes_it(make_openpyxl, path)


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


def make_xlsxwriter_drawings(path, stock=False):
    """Charts of the main kinds, a combined chart, a picture and a text box on sheet A as
    XlsxWriter writes them: empty adjust lists and fill rectangles, empty macro and text link
    attributes; with stock, a stock chart of three series too."""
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
    # A combined chart: a line on a secondary axis over columns (bars first, then the line;
    # category, value, value, category axes).
    columns = wb.add_chart({"type": "column"})
    columns.add_series({"categories": "=A!$A$1:$A$5", "values": "=A!$B$1:$B$5"})
    line = wb.add_chart({"type": "line"})
    line.add_series({"categories": "=A!$A$1:$A$5", "values": "=A!$C$1:$C$5", "y2_axis": True})
    columns.combine(line)
    ws.insert_chart("E31", columns)
    if stock:
        chart = wb.add_chart({"type": "stock"})
        for column in "ABC":
            chart.add_series({"categories": "=A!$A$1:$A$5",
                              "values": f"=A!${column}$1:${column}$5"})
        ws.insert_chart("M31", chart)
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


def make_gnumeric_drawings(path, stock=False):
    """The XlsxWriter workbook with charts, a picture and a text box as gnumeric writes it:
    markers of the automatic symbol, empty shape properties, text bodies without a list style;
    with stock, a stock chart that gnumeric writes with an empty plot area."""
    source = make_xlsxwriter_drawings(path + ".src.xlsx", stock)
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["ssconvert", source, path], check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, HOME=folder))
    os.remove(source)
    return path


def make_xlsxwriter_drawing_forms(path):
    """On sheet A: a line chart over dates (a date axis) with a gradient fill, placed at A1
    without offsets; a column chart; a picture that links to a cell of sheet Data; a form
    button. Sheets Data and B after it."""
    import datetime
    import xlsxwriter

    image = _picture(path + ".png")
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("A")
    dates = wb.add_format({"num_format": "yyyy-mm-dd"})
    for row in range(6):
        ws.write_datetime(row, 10, datetime.date(2024, 1, 1) + datetime.timedelta(days=7 * row),
                          dates)
        ws.write_row(row, 11, [row * 3 + 1, row * 2 + 5])
    line = wb.add_chart({"type": "line"})
    line.add_series({"categories": "=A!$K$1:$K$6", "values": "=A!$L$1:$L$6",
                     "gradient": {"colors": ["#DDEBCF", "#156B13"]}})
    line.set_x_axis({"date_axis": True, "num_format": "dd/mm/yyyy"})
    line.set_chartarea({"gradient": {"colors": ["#FFEFD1", "#B69F66"]}})
    ws.insert_chart("A1", line)
    column = wb.add_chart({"type": "column"})
    column.add_series({"categories": "=A!$K$1:$K$6", "values": "=A!$M$1:$M$6"})
    ws.insert_chart("N1", column)
    ws.insert_image("N20", image, {"url": "internal:Data!A1"})
    ws.insert_button("A20", {"caption": "Press", "macro": "hello"})
    wb.add_worksheet("Data").write("A1", "old")
    wb.add_worksheet("B").write("A1", "after")
    wb.close()
    os.remove(image)
    return path


def make_libreoffice_drawing_forms(path):
    """XlsxWriter's drawing forms as LibreOffice writes them: the date axis with an element its
    schema lacks, the button as alternate content of a later edition."""
    return _as_libreoffice_writes_it(make_xlsxwriter_drawing_forms, path)


def make_gnumeric_drawing_forms(path):
    """XlsxWriter's drawing forms as gnumeric writes them: gradient stops as percentages."""
    return _as_gnumeric_writes_it(make_xlsxwriter_drawing_forms, path)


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
    '<v>3</v></c></row><row r="2"><c r="A2"><v>1</v></c><c r="B2" t="str"><f>" pad "&amp;""</f>'
    '<v xml:space="preserve"> pad </v></c><c r="C2" t="inlineStr"><is><t>_x0041_ '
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



REVISION = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision"
REVISION2 = "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2"
KEPT_NS = "urn:kept"


def make_hand_scoped_prefixes(path):
    """The hand-made workbook of sheets A, Data and B where attributes and elements kept as read
    use prefixes that an element below the document element declares: the workbook view's
    revision id under a prefix its view list declares; on sheet A, whose document element binds
    k and xr to another namespace, a hyperlink's revision id under xr bound again by the
    hyperlink list, and a view's extension under k bound again by the view list; on sheet B the
    same extension, k declared by the view list alone."""
    parts = hand_made_parts("", "<si><t>x</t></si><si><t>y</t></si>")
    xml = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    views = (f'<sheetViews xmlns:k="{KEPT_NS}"><sheetView workbookViewId="0"><extLst><ext '
             'uri="{6D4C7A1E-0000-4000-8000-0000000000EE}"><k:at place="view"><k:in/></k:at>'
             '</ext></extLst></sheetView></sheetViews>')
    parts["xl/worksheets/sheet1.xml"] = (
        f'{xml}<worksheet {HAND_NS} xmlns:k="urn:example:other" xmlns:xr="urn:example:other">'
        f'{views}<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><sheetData>'
        '<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'
        f'<hyperlinks xmlns:xr="{REVISION}"><hyperlink ref="A1" location="B!A1" display="B" '
        'xr:uid="{6D4C7A1E-0000-4000-8000-0000000000A1}"/></hyperlinks></worksheet>')
    parts["xl/worksheets/sheet3.xml"] = (
        f'{xml}<worksheet {HAND_NS}>{views}<sheetFormatPr defaultRowHeight="15" '
        'x14ac:dyDescent="0.25"/><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c></row>'
        '</sheetData></worksheet>')
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(
        "<sheets>", f'<bookViews xmlns:xr2="{REVISION2}"><workbookView xWindow="240" yWindow="120" '
                    'windowWidth="16000" windowHeight="9000" '
                    'xr2:uid="{6D4C7A1E-0000-4000-8000-0000000000B1}"/></bookViews><sheets>')
    return write_package(path, parts)

# A 1x1 PNG, the chart sheet's background picture.
PNG_1X1 = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8"
    "cfc0f01f0005000201e2b8a0a30000000049454e44ae426082")


def kept_ext(place):
    """An extension list whose one element names its place, for the tests that find it again."""
    return (f'<extLst><ext uri="{{6D4C7A1E-0000-4000-8000-0000000000EE}}" xmlns:k="urn:kept">'
            f'<k:at place="{place}"/></ext></extLst>')


def make_hand_extension_lists(path, chart_sheet_last=False):
    """openpyxl's workbook of sheets A, C (a chart sheet), Data and B (or A, Data, B, C), with
    extension lists of a later edition put where openpyxl writes none: sheet A's view list and
    view, filter, filter column, sort state, custom view, conditional format, value object of a
    data bar and ignored-error list; the chart sheet's view list and view and the sheet itself,
    beside its custom view, background picture and web-publish item. Sheet parts are named as
    the writer names them."""
    from openpyxl.chart import BarChart, Reference

    source = make_openpyxl(path + ".src.xlsx")
    wb = openpyxl.load_workbook(source)
    os.remove(source)
    ws = wb["A"]
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5))
    wb.create_chartsheet("C").add_chart(chart)
    if not chart_sheet_last:
        # A, C, Data, B: a replace of Data puts it back before the last sheet, where it was.
        wb.move_sheet("C", offset=-2)
    wb.save(path)
    import re
    import zipfile

    with zipfile.ZipFile(path) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    sheet = re.sub(r"(<sheetView [^>]*?)(/>|>(.*?)</sheetView>)",
                   lambda m: m.group(1) + ">" + (m.group(3) or "") + kept_ext("view") +
                   "</sheetView>", sheet, count=1)
    sheet = sheet.replace("</sheetViews>", kept_ext("views") + "</sheetViews>")
    # The filter, its column and sort state go after the cells, the custom view after those.
    sheet = sheet.replace(
        "</sheetData>",
        '</sheetData><autoFilter ref="A1:C5"><filterColumn colId="0"><filters><filter val="1"/>'
        f'</filters>{kept_ext("column")}</filterColumn><sortState ref="A2:C5"><sortCondition '
        f'ref="A2:A5"/>{kept_ext("sort")}</sortState>{kept_ext("filter")}</autoFilter>'
        '<customSheetViews><customSheetView guid="{6D4C7A1E-0000-4000-8000-0000000000C1}">'
        f'{kept_ext("custom view")}</customSheetView></customSheetViews>', 1)
    bar = re.search(r"<dataBar>.*?</dataBar>", sheet).group(0)
    sheet = sheet.replace(bar, bar.replace("/>", ">" + kept_ext("cfvo") + "</cfvo>", 1), 1)
    sheet = re.sub(r"(<conditionalFormatting [^>]*>.*?)(</conditionalFormatting>)",
                   lambda m: m.group(1) + kept_ext("conditional format") + m.group(2), sheet,
                   count=1)
    # The ignored errors come after the page settings.
    tail = ('<ignoredErrors><ignoredError sqref="C1:C5" numberStoredAsText="1"/>'
            f'{kept_ext("ignored errors")}</ignoredErrors>')
    sheet = re.sub(r"(<pageMargins[^>]*/>(?:<pageSetup[^>]*/>)?)", lambda m: m.group(1) + tail,
                   sheet, count=1)
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    chartsheet = next(n for n in parts if n.startswith("xl/chartsheets/sheet")
                      and n.endswith(".xml"))
    rels = chartsheet.replace("chartsheets/", "chartsheets/_rels/") + ".rels"
    cs = parts[chartsheet].decode()
    cs = re.sub(r"(<sheetView [^>]*?)/>", lambda m: m.group(1) + ">" + kept_ext("chart view") +
                "</sheetView>", cs, count=1)
    cs = cs.replace("</sheetViews>", kept_ext("chart views") + "</sheetViews>")
    # Custom views come before the page settings, the picture and web items after the drawing.
    cs = re.sub(r"(<pageMargins|<drawing)", lambda m: (
        '<customSheetViews><customSheetView guid="{6D4C7A1E-0000-4000-8000-0000000000C2}" '
        'scale="80"/></customSheetViews>' + m.group(1)), cs, count=1)
    cs = re.sub(r"(<drawing [^>]*/>)", lambda m: m.group(1) + '<picture r:id="rIdBg"/>'
                '<webPublishItems count="1"><webPublishItem id="1" divId="C_1" sourceType="chart" '
                'sourceRef="A1" sourceObject="Chart 1" '
                'destinationFile="C:\\web\\c.htm"/></webPublishItems>' + kept_ext("chart sheet"),
                cs, count=1)
    if "xmlns:r=" not in cs[cs.index("<chartsheet"):].split(">", 1)[0]:
        cs = cs.replace("<chartsheet ", '<chartsheet xmlns:r="http://schemas.openxmlformats.org/'
                        'officeDocument/2006/relationships" ', 1)
    parts[chartsheet] = cs.encode()
    parts[rels] = parts[rels].replace(
        b"</Relationships>",
        b'<Relationship Id="rIdBg" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        b'relationships/image" Target="../media/background.png"/></Relationships>')
    parts["xl/media/background.png"] = PNG_1X1
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"</Types>", b'<Override PartName="/xl/media/background.png" ContentType="image/png"/>'
                     b"</Types>")
    os.remove(path)
    return write_package(path, _sheets_named_as_written(parts))


def _sheets_named_as_written(parts):
    """The parts with each sheet's part (and its relationships) named as the writer names the
    sheet at that place: worksheets/sheetN.xml or chartsheets/sheetN.xml, N its position."""
    import re

    book = parts["xl/workbook.xml"].decode() if isinstance(parts["xl/workbook.xml"], bytes) \
        else parts["xl/workbook.xml"]
    rels = parts["xl/_rels/workbook.xml.rels"]
    rels = rels.decode() if isinstance(rels, bytes) else rels
    targets = dict(re.findall(r'<Relationship [^>]*?Id="(rId\d+)"[^>]*?Target="([^"]+)"', rels) +
                   [(i, t) for t, i in re.findall(
                       r'<Relationship [^>]*?Target="([^"]+)"[^>]*?Id="(rId\d+)"', rels)])
    renamed = {}
    for index, rid in enumerate(re.findall(r'<sheet [^>]*?r:id="(rId\d+)"', book)):
        old = "xl/" + targets[rid].lstrip("/").removeprefix("xl/")
        kind = old.split("/")[1]
        renamed[old] = f"xl/{kind}/sheet{index + 1}.xml"
    result = {}
    for name, data in parts.items():
        folder, base = name.rsplit("/", 1) if "/" in name else ("", name)
        source = f"{folder.removesuffix('/_rels')}/{base.removesuffix('.rels')}"
        if name in renamed:
            name = renamed[name]
        elif name.endswith(".rels") and source in renamed:
            new = renamed[source]
            name = new.rsplit("/", 1)[0] + "/_rels/" + new.rsplit("/", 1)[1] + ".rels"
        result[name] = data
    for name in ("[Content_Types].xml", "xl/_rels/workbook.xml.rels"):
        text = result[name].decode() if isinstance(result[name], bytes) else result[name]
        # Through placeholders: one sheet's new name may be another's old one.
        for at, old in enumerate(renamed):
            text = re.sub(rf'(["/]){re.escape(old.removeprefix("xl/"))}"', rf'\1@{at}@"', text)
        for at, new in enumerate(renamed.values()):
            text = text.replace(f"@{at}@", new.removeprefix("xl/"))
        result[name] = text
    return result


def make_hand_kept_sheets(path):
    """The hand-made workbook of sheets A, the dialog sheet Dialog1, B, Data and the macro sheet
    Macro1 (no program at hand writes either): the dialog sheet relates a VML drawing of its
    controls, a defined name points into the macro sheet. A replace of Data puts it back before
    the last sheet, where it was."""
    parts = hand_made_parts('<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
                            "<si><t>x</t></si><si><t>y</t></si><si><t>ID</t></si>"
                            "<si><t>after</t></si>")
    xml = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    main = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    # Data moves to the fourth place: its part is named as the writer names it there.
    parts["xl/worksheets/sheet4.xml"] = parts.pop("xl/worksheets/sheet2.xml")
    parts["xl/dialogsheets/sheet2.xml"] = (
        f'{xml}<dialogsheet {HAND_NS}><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" '
        'footer="0.3"/><legacyDrawing r:id="rId1"/></dialogsheet>')
    parts["xl/dialogsheets/_rels/sheet2.xml.rels"] = (
        f'{xml}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
        '</Relationships>')
    parts["xl/drawings/vmlDrawing1.vml"] = (
        '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:'
        'office" xmlns:x="urn:schemas-microsoft-com:office:excel"><v:shape id="_x0000_s1025" '
        'type="#_x0000_t201" style="position:absolute;width:120pt;height:40pt"><x:ClientData '
        'ObjectType="Button"><x:FmlaMacro>[0]!Hello</x:FmlaMacro></x:ClientData></v:shape></xml>')
    parts["xl/macrosheets/sheet5.xml"] = (
        f'{xml}<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><sheetData><row r="1">'
        '<c r="A1" t="str"><f>ALERT("hello")</f><v>TRUE</v></c></row><row r="2"><c r="A2" '
        't="b"><f>RETURN()</f><v>1</v></c></row></sheetData></xm:macrosheet>')
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        "/xl/worksheets/sheet2.xml", "/xl/worksheets/sheet4.xml").replace(
        "</Types>",
        '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.'
        f'vmlDrawing"/><Override PartName="/xl/dialogsheets/sheet2.xml" ContentType="{main}.'
        'dialogsheet+xml"/><Override PartName="/xl/macrosheets/sheet5.xml" ContentType="'
        'application/vnd.ms-excel.macrosheet+xml"/></Types>')
    parts["xl/_rels/workbook.xml.rels"] = parts["xl/_rels/workbook.xml.rels"].replace(
        "worksheets/sheet2.xml", "worksheets/sheet4.xml").replace(
        "</Relationships>",
        f'<Relationship Id="rId6" Type="{rel}/dialogsheet" Target="dialogsheets/sheet2.xml"/>'
        '<Relationship Id="rId7" Type="http://schemas.microsoft.com/office/2006/relationships/'
        'xlMacrosheet" Target="macrosheets/sheet5.xml"/></Relationships>')
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(
        '<sheet name="Data" sheetId="2" r:id="rId2"/><sheet name="B" sheetId="3" r:id="rId3"/>'
        '</sheets>',
        '<sheet name="Dialog1" sheetId="2" r:id="rId6"/><sheet name="B" sheetId="3" r:id="rId3"/>'
        '<sheet name="Data" sheetId="4" r:id="rId2"/><sheet name="Macro1" sheetId="5" '
        'state="hidden" r:id="rId7"/></sheets><definedNames>'
        '<definedName name="Hello" function="1" xlm="1">Macro1!$A$1</definedName>'
        '</definedNames>')
    return write_package(path, parts)
