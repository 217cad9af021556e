// A workbook root and two worksheets filled as the XLSX writer fills them (members, list items,
// the streaming events bound; one document reused for both sheets with Clear between), saved
// with a minimal style sheet and shared strings into a package that openpyxl must read back with
// the same sheets, cells, formulas, names, merged areas, hyperlinks, widths and panes.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {
namespace {

namespace fs = std::filesystem;

// The helpers turn plain tables of rows, columns, merged areas and links into write events on one
// document object, and the test saves that object three times: once as workbook, twice as
// worksheet. Each save pulls its content through the events, so the tables must be complete and
// alive while it runs. The three XML texts are zipped with constant parts whose names,
// relationship ids, style indexes and string indexes must agree with what the tables use. A Python
// script then prints what openpyxl finds, and that printout is compared as one text.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each Override must name a part under exactly the path used when the archive is filled, with a
// leading slash. The .rels parts need no entry of their own because the Default for their
// extension covers them.
const std::string kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(</Types>)";
const std::string kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
// rId1 and rId2 are the ids the workbook's two sheets are given in the test; changing one side
// alone leaves a sheet without its part.
const std::string kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";
// Ids are local to the part they belong to, so this rId1 does not clash with the workbook's. The
// target is escaped as &amp;amp; here and comes back from openpyxl as a plain &amp;.
const std::string kSheetRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.com/?a=1&amp;b=2" TargetMode="External"/>)"
    R"(</Relationships>)";
// The order of the cellXfs entries matters, since a cell refers to them by position: 0 is the
// plain format, 1 uses number format 14, a built-in date. Cell D2 has S = 1, which is why its
// 45000 reads back as a date.
const std::string kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/>)"
    R"(</cellStyles></styleSheet>)";
// Shared-string cells hold a position in this list: "0" gives shared, "1" gives second <one> once
// the entities are resolved.
const std::string kStrings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2")"
    R"( uniqueCount="2"><si><t>shared</t></si><si><t>second &lt;one&gt;</t></si></sst>)";

// The type chosen as root decides which part the document renders, so the same object yields the
// workbook or a worksheet.
std::string Save(TXPGDocXLSX& doc, const std::type_info& root) {
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, root);
  return out.ToString();
}

// One cell as the writer hands it over.
struct TCellSpec {
  // The rows below fill this struct by position, so the order of the members is part of their
  // meaning; a new member belongs at the end, with a default.
  const char* R;
  int T;
  const char* V;
  const char* Formula = "";
  int FormulaType = kST_CellFormulaType_normal;
  const char* Ref = "";
  // Negative means no shared index. 0 is a real index, so the test for it has to be >= 0.
  int Si = -1;
  // Null means no inline string, which keeps an empty inline string distinguishable.
  const char* Inline = nullptr;
  int S = 0;
};

struct TRowSpec {
  int R;
  double Ht;
  std::vector<TCellSpec> Cells;
};

// Binds the write events of the worksheet to rows, columns, merged areas and hyperlinks.
class TSheetSource {
 public:
  std::vector<TRowSpec> Rows;
  // Whole numbers of this size are exact in a double, so the casts back to int for min and max
  // lose nothing.
  std::vector<std::array<double, 3>> Cols;  // min, max, width
  std::vector<std::string> Merged;
  struct TLink {
    std::string Ref, Id, Location;
  };
  std::vector<TLink> Links;

  // Restarts all the counters and replaces the events bound before. The events capture this, so
  // the source must neither move nor be destroyed while the document may still call them.
  void Bind(TXPGDocXLSX& doc) {
    auto& sheet = doc.GetWorksheet();
    FCol = FRow = FCell = FMerge = FLink = 0;
    doc.SetOnWriteCol([this](TCT_Col* col, bool& more) {
      // Returning without touching more signals the end, which relies on the caller passing it in
      // as false. With an empty Cols the first call already ends here, and no cols element is
      // written.
      if (FCol == Cols.size()) return;
      const auto& c = Cols[FCol++];
      col->FMin = static_cast<int>(c[0]);
      col->FMax = static_cast<int>(c[1]);
      col->FWidth = c[2];
      col->FCustomWidth = true;
      more = true;
    });
    sheet.SheetData().SetOnWriteItem([this](TCT_Row* row, bool& more) {
      if (FRow == Rows.size()) return;
      // The same row object serves every row, so without this a value left from the previous row
      // could be written again.
      row->Clear();
      row->FR = Rows[FRow].R;
      row->FHt = Rows[FRow].Ht;
      // Height 0 stands for no height of its own: row 1 gets false, row 2 with 30.5 gets true.
      row->FCustomHeight = Rows[FRow].Ht != 0;
      // Each row starts its cells anew. FRow moves on right after, so while the cells are being
      // delivered it is already one past the current row.
      FCell = 0;
      ++FRow;
      more = true;
    });
    sheet.SheetData().Item().SetOnWriteItem([this](TCT_Cell* cell, bool& more) {
      // The row event must have run first, as it raises FRow to at least 1; with FRow still 0 the
      // unsigned subtraction would wrap.
      const auto& cells = Rows[FRow - 1].Cells;
      if (FCell == cells.size()) return;
      const auto& c = cells[FCell++];
      cell->FR = c.R;
      cell->FT = static_cast<std::uint8_t>(c.T);
      cell->FV = c.V;
      cell->FS = c.S;
      // A dependent cell of a shared formula has an index but no text, as C3 does with Si = 0, so
      // testing the text alone would drop its formula.
      if (*c.Formula != 0 || c.Si >= 0) {
        auto& f = cell->F();
        f.FText = c.Formula;
        f.FT = static_cast<std::uint8_t>(c.FormulaType);
        f.FRef = c.Ref;
        // SetSi also marks the index as set, and a set index is written whatever its value, so it
        // must not be called with the -1 that means none.
        if (c.Si >= 0) f.SetSi(c.Si);
      }
      if (c.Inline != nullptr) cell->Is().SetT(c.Inline);
      more = true;
    });
    sheet.MergeCells().SetOnWriteItem([this](TCT_MergeCell* item, bool& more) {
      // This event can be called with a null item merely to ask whether something is left. It must
      // then answer without advancing, or the first area would be lost.
      more = FMerge < Merged.size();
      if (item != nullptr && more) item->SetRef(Merged[FMerge++]);
    });
    sheet.Hyperlinks().SetOnWriteItem([this](TCT_Hyperlink* item, bool& more) {
      more = FLink < Links.size();
      if (item == nullptr || !more) return;
      item->SetRef(Links[FLink].Ref);
      item->SetId(Links[FLink].Id);
      item->SetLocation(Links[FLink].Location);
      ++FLink;
    });
  }

 private:
  std::size_t FCol = 0, FRow = 0, FCell = 0, FMerge = 0, FLink = 0;
};

// Runs the script inside the folder, so it can open the workbook by its bare name. Error output is
// merged into the result, so a Python traceback shows up in the failed comparison. The folder is
// put in single quotes for the shell and must not contain one itself.
std::string RunPython(const std::string& script, const std::string& folder) {
  const std::string path = folder + "/read.py";
  std::FILE* file = std::fopen(path.c_str(), "w");
  std::fputs(script.c_str(), file);
  std::fclose(file);
  const std::string command = "cd '" + folder + "' && /usr/bin/python3 read.py 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

TEST(XlsxFillAndSave, OpenpyxlReadsWhatTheClassesWrote) {
  TXPGDocXLSX doc;
  // The namespaces are added once, before the first save, and all three saves rely on them.
  doc.Root().Namespaces().AddNameValue("xmlns", kMain);
  doc.Root().Namespaces().AddNameValue("xmlns:r", kRelationships);

  // The workbook.
  auto& book = doc.GetWorkbook();
  book.Clear();
  book.WorkbookPr().SetDefaultThemeVersion(124226);
  auto& view = book.BookViews().WorkbookView().Add();
  view.SetXWindow(120);
  view.SetWindowWidth(18000);
  view.SetWindowHeight(9000);
  for (const auto& [name, id, state] :
       {std::tuple{"Data", "rId1", kST_SheetState_visible},
        std::tuple{"Notes & more", "rId2", kST_SheetState_hidden}}) {
    auto& sheet = book.Sheets().Sheet().Add();
    sheet.SetName(name);
    // Count is taken after Add, so the sheets get the ids 1 and 2.
    sheet.SetSheetId(book.Sheets().Sheet().Count());
    sheet.SetId(id);
    sheet.SetState(state);
  }
  struct TName {
    const char* Name;
    const char* Formula;
    int Local;
  };
  const std::vector<TName> names = {{"Everywhere", "Data!$A$1:$B$3", -1},
                                    {"FirstOnly", "Data!$C$2", 0},
                                    {"SecondOnly", "'Notes & more'!$A$1", 1}};
  std::size_t nextName = 0;
  bool namesAsked = false;
  book.SetOnWriteDefinedNames([&](TCT_DefinedNames*, bool& more) {
    // Answers yes once and no from then on, so a single definedNames container is delivered.
    // Neither this flag nor nextName is reset, so a second save of the workbook would find no
    // names left.
    more = !namesAsked;
    namesAsked = true;
  });
  book.DefinedNames().SetOnWriteItem([&](TCT_DefinedName* item, bool& more) {
    if (nextName == names.size()) return;
    item->Clear();
    item->SetName(names[nextName].Name);
    item->SetText(names[nextName].Formula);
    // The number is the zero-based position of the sheet, not its sheet id: 1 means Notes & more.
    // -1 marks a name valid for the whole workbook, which openpyxl reports as None.
    item->SetLocalSheetId(names[nextName].Local);
    ++nextName;
    more = true;
  });
  const std::string workbookXml = Save(doc, typeid(TCT_Workbook));

  // The first sheet: values as text, shared-string indexes, inline strings, formulas.
  auto& sheet = doc.GetWorksheet();
  sheet.Dimension().SetRef("A1:D4");
  auto& sheetView = sheet.SheetViews().SheetView().Add();
  sheetView.SetTabSelected(true);
  auto& pane = sheetView.Pane();
  // One frozen row puts the first scrolling cell at A2, and that is what openpyxl returns as
  // freeze_panes.
  pane.SetYSplit(1);
  pane.SetTopLeftCell("A2");
  pane.SetActivePane(kST_Pane_bottomLeft);
  pane.SetState(kST_PaneState_frozen);
  sheetView.Selection().Add().SetPane(kST_Pane_bottomLeft);
  sheet.SheetFormatPr().SetDefaultRowHeight(15);
  sheet.PageMargins().SetLeft(0.5);
  TSheetSource first;
  sheet.Cols().Add();  // the columns come through the document's events
  // The second record spans columns 3 to 4, and openpyxl files such a span under its first letter,
  // so the script asks for C and gets 9.25. Column 2 has no record.
  first.Cols = {{1, 1, 20.5}, {3, 4, 9.25}};
  // Each cell covers a case of its own. B2 exceeds 32 bits and must survive as text. C2 holds the
  // shared formula A2*2 for C2:C3, while C3 gives only index 0, from which openpyxl derives A3*2.
  // D3 needs escaping in both value and formula, and A4 has a formula without a value.
  first.Rows = {
      {1,
       0,
       {{"A1", kST_CellType_s, "0"},
        {"B1", kST_CellType_s, "1"},
        {"C1", kST_CellType_inlineStr, "", "", 0, "", -1, "  edge blanks  "},
        {"D1", kST_CellType_b, "1"}}},
      {2,
       30.5,
       {{"A2", kST_CellType_n, "1.5"},
        {"B2", kST_CellType_n, "-12345678901"},
        {"C2", kST_CellType_n, "3", "A2*2", kST_CellFormulaType_shared, "C2:C3", 0},
        {"D2", kST_CellType_n, "45000", "", 0, "", -1, nullptr, 1}}},
      {3,
       0,
       {{"A3", kST_CellType_n, "2.25"},
        {"C3", kST_CellType_n, "4.5", "", kST_CellFormulaType_shared, "", 0},
        {"D3", kST_CellType_str, "a<b", R"(CONCATENATE("a<","b"))"}}},
      {4, 0, {{"A4", kST_CellType_n, "", "SUM(A2:A3)"}}},
  };
  first.Merged = {"B3:B4"};
  // A1 points outside through the relationship rId1, B1 inside the workbook through a location
  // alone. The empty string on the other side must read back as None.
  first.Links = {{"A1", "rId1", ""}, {"B1", "", "'Notes & more'!A1"}};
  first.Bind(doc);
  const std::string sheet1Xml = Save(doc, typeid(TCT_Worksheet));

  // The second sheet starts from the defaults.
  sheet.Clear();
  TSheetSource second;
  second.Rows = {{1, 0, {{"A1", kST_CellType_s, "1"}}}};
  second.Bind(doc);
  const std::string sheet2Xml = Save(doc, typeid(TCT_Worksheet));

  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("xlsx-fill-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    // The enclosing block ends the life of the archive and then the file before Python opens the
    // workbook.
    ssruntime::TFileStream file((folder / "filled.xlsx").string(), ssruntime::TFileMode::fmCreate);
    ssruntime::TXLSZipArchive zip;
    zip.OpenWrite(file);
    // Every pair must deduce to the same type, a C string and a std::string, or the braced list
    // does not compile.
    for (const auto& [name, text] :
         {std::pair{"[Content_Types].xml", kContentTypes}, std::pair{"_rels/.rels", kRootRels},
          std::pair{"xl/workbook.xml", workbookXml},
          std::pair{"xl/_rels/workbook.xml.rels", kWorkbookRels},
          std::pair{"xl/worksheets/sheet1.xml", sheet1Xml},
          std::pair{"xl/worksheets/_rels/sheet1.xml.rels", kSheetRels},
          std::pair{"xl/worksheets/sheet2.xml", sheet2Xml}, std::pair{"xl/styles.xml", kStyles},
          std::pair{"xl/sharedStrings.xml", kStrings}}) {
      auto stream = zip.BeginFile(name);
      stream->WriteBuffer(text.data(), text.size());
      zip.EndFile(std::move(stream));
    }
    zip.Close();
  }
  // The names are sorted so that the comparison does not depend on the order in which openpyxl
  // lists them.
  const std::string read = RunPython(
      "import openpyxl\n"
      "wb = openpyxl.load_workbook('filled.xlsx')\n"
      "print([(ws.title, ws.sheet_state) for ws in wb.worksheets])\n"
      "print(sorted((d.name, d.localSheetId, d.attr_text) for d in "
      "wb.defined_names.definedName))\n"
      "ws = wb['Data']\n"
      "for row in ws.iter_rows():\n"
      "  for c in row:\n"
      "    if c.value is not None: print(c.coordinate, repr(c.value))\n"
      "print(ws.freeze_panes, [str(r) for r in ws.merged_cells.ranges])\n"
      "print([(c.coordinate, c.hyperlink.target, c.hyperlink.location) for row in ws.iter_rows()"
      " for c in row if c.hyperlink])\n"
      "print(ws.column_dimensions['A'].width, ws.column_dimensions['C'].width, "
      "ws.row_dimensions[2].height, ws.page_margins.left)\n"
      "print([(c.coordinate, c.value) for row in wb['Notes & more'].iter_rows() for c in row])\n",
      folder.string());
  // Formula cells show their formula, not the stored value, since load_workbook keeps formulas by
  // default; the 3 given for C2 therefore appears nowhere.
  EXPECT_EQ(read,
            "[('Data', 'visible'), ('Notes & more', 'hidden')]\n"
            "[('Everywhere', None, 'Data!$A$1:$B$3'), ('FirstOnly', 0, 'Data!$C$2'), "
            "('SecondOnly', 1, \"'Notes & more'!$A$1\")]\n"
            "A1 'shared'\n"
            "B1 'second <one>'\n"
            "C1 '  edge blanks  '\n"
            "D1 True\n"
            "A2 1.5\n"
            "B2 -12345678901\n"
            "C2 '=A2*2'\n"
            "D2 datetime.datetime(2023, 3, 15, 0, 0)\n"
            "A3 2.25\n"
            "C3 '=A3*2'\n"
            "D3 '=CONCATENATE(\"a<\",\"b\")'\n"
            "A4 '=SUM(A2:A3)'\n"
            "A2 ['B3:B4']\n"
            "[('A1', 'http://example.com/?a=1&b=2', None), ('B1', None, \"'Notes & more'!A1\")]\n"
            "20.5 9.25 30.5 0.5\n"
            "[('A1', 'second <one>')]\n");
  // EXPECT_EQ lets the test go on after a mismatch, so the folder is removed in that case too.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace spreadsheetml::xpgParserXLSX
