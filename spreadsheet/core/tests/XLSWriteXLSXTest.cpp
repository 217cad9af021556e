// The workbook component's sheet API and the XLSX package writer: sheet names and dimensions,
// number texts, and what a written package holds (read back with the zip reader).
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include "platform/FormatSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace sscore {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> SheetNames(const TXLSWorkbook& workbook) {
  std::vector<std::string> names;
  for (int index = 0; index < workbook.Count(); ++index)
    names.push_back(workbook.GetItems(index).GetName());
  return names;
}

// The parts of a package written to memory, by name.
class TWrittenPackage {
 public:
  explicit TWrittenPackage(TTessaroon5& workbook) {
    workbook.WriteToStream(FBytes);
    FBytes.SetPosition(0);
    FZip.OpenRead(FBytes);
  }
  std::string Part(const std::string& name) {
    const int index = FZip.IndexOf(name);
    if (index < 0) return "(no part " + name + ")";
    ssruntime::TXLSOwnerStream stream(FZip.GetItems(index));
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    // The writer ends every tag with a CR: without them the checks read as the XML does.
    std::erase(text, '\r');
    return text;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int index = 0; index < FZip.Count(); ++index)
      names.push_back(FZip.GetItems(index).GetName());
    return names;
  }

 private:
  ssruntime::TMemoryStream FBytes;
  ssruntime::TXLSZipArchive FZip;
};

// A stream that takes the first 600 bytes and refuses the rest.
class TFullDiskStream : public ssruntime::TMemoryStream {
 public:
  std::size_t Write(const void* buffer, std::size_t count) override {
    if (Position() + static_cast<std::int64_t>(count) > 600)
      throw ssruntime::ESpreadsheet("No space left on device");
    return TMemoryStream::Write(buffer, count);
  }
};

TEST(XLSSheetApiTest, NamesFollowTheWorkbookRules) {
  TTessaroon5 book;
  book.Errors().SetSaveToList(true);
  EXPECT_EQ(book.GetVersion(), ssruntime::xvExcel2007);
  EXPECT_EQ(SheetNames(book), std::vector<std::string>{"Sheet1"});
  book.Add();
  book.GetItems(1).SetName("sheet3");
  book.Add();  // "Sheet3" is taken without regard to case
  EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"Sheet1", "sheet3", "Sheet4"}));
  EXPECT_EQ(book.SheetByName("SHEET4"), &book.GetItems(2));

  book.GetItems(0).SetName("SHEET3");  // another sheet has it: warning, old name kept
  EXPECT_EQ(book.GetItems(0).GetName(), "Sheet1");
  ASSERT_EQ(book.Errors().WarningCount(), 1);
  EXPECT_THAT(book.Errors().List().back().Text, HasSubstr("There is allready a sheet"));
  // Its own name in another case is no clash (a replace once kept "Sheet1" for "sheet1").
  book.GetItems(1).SetName("SHEET3");
  EXPECT_EQ(book.GetItems(1).GetName(), "SHEET3");
  EXPECT_EQ(book.Errors().WarningCount(), 1);

  book.GetItems(0).SetName(std::string(40, 'x'));
  EXPECT_EQ(book.GetItems(0).GetName(), std::string(31, 'x'));
  // Characters a sheet name cannot hold become "_"; the name is cut in characters, not bytes.
  // An apostrophe at either end and the reserved "History" were once stored as given, and
  // spreadsheet programs refused the workbook.
  const std::pair<std::string, std::string> names[] = {
      {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
      {std::string(30, 'y') + "\xC3\xA9\xC3\xA9", std::string(30, 'y') + "\xC3\xA9"},
      {"'Sales", "_Sales"},
      {"Sales'", "Sales_"},
      {"'", "_"},
      {"it's", "it's"},
      {std::string(30, 'z') + "'s", std::string(30, 'z') + "_"},  // the cut leaves it at the end
      {"History", "History_"},
      {"Histories", "Histories"},
      {"HISTORY", "HISTORY_"},
  };
  for (const auto& [given, stored] : names) {
    SCOPED_TRACE(given);
    book.GetItems(0).SetName(given);
    EXPECT_EQ(book.GetItems(0).GetName(), stored);
  }
}

TEST(XLSSheetApiTest, InsertPlacesBeforeAndDeleteRemovesARange) {
  TTessaroon5 book;
  book.GetItems(0).SetName("C");
  book.Insert(0, 2);
  book.GetItems(0).SetName("A");
  book.GetItems(1).SetName("B");
  EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"A", "B", "C"}));
  book.Delete(3, 1);  // index = Count: nothing
  book.Delete(0, 2);
  EXPECT_EQ(SheetNames(book), std::vector<std::string>{"C"});
  EXPECT_EQ(book.GetItems(0).Index(), 0);
  EXPECT_THROW(book.Insert(5, 1), ssruntime::ESpreadsheet);
  EXPECT_THROW(book.GetItems(1), ssruntime::ESpreadsheet);
  book.Clear(0);
  EXPECT_EQ(book.Count(), 0);
  book.Insert(0, 1);
  EXPECT_EQ(SheetNames(book), std::vector<std::string>{"Sheet1"});
}

TEST(XLSSheetApiTest, DimensionsAsStoredAndAsComputed) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  EXPECT_EQ(sheet.GetLastRow(), -1);
  sheet.CalcDimensions();
  EXPECT_EQ(sheet.GetLastRow(), -INT_MAX + 1);
  sheet.SetAsFloat(2, 9, 1.5);
  sheet.SetAsString(0, 4, "x");
  sheet.CalcDimensions();
  EXPECT_EQ(sheet.GetLastRow(), 9);
  EXPECT_EQ(sheet.GetLastCol(), 2);
  EXPECT_EQ(sheet.GetAsString(0, 4), "x");
  EXPECT_EQ(sheet.GetAsString(5, 5), "");
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(sheet.GetAsString(2, 9), "1,5");
}

TEST(XLSXNumberTextTest, ShortestTextThatReadsBackWithTheFixedOrExponentRule) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5e15, "1.5E15"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {-2.5, "-2.5"},
      {12.34, "12.34"},
      {1e300, "1E300"},
      {5e-324, "5E-324"},
      {0.0, "0"},
      // Written as "0" once, which every reader takes for a whole zero, losing the sign.
      {-0.0, "-0.0"},
  };
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';  // never reaches the file
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(XLSXNumberText(value), text) << text;
    char chars[kXLSXNumberRoom];
    EXPECT_EQ(std::string_view(chars, XLSXNumberChars(value, chars)), text) << text;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
    EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
  }
}

// The text put straight into a cell's element is the number text in every range (the cases of
// the test above, and these): whole numbers, written from their integer, up to the edge of
// fixed notation and past it, fractions at both edges, the largest magnitudes, and values
// that are no numbers.
TEST(XLSXNumberTextTest, TextMadeInPlaceIsTheNumberText) {
  const double values[] = {1.0,
                           -1.0,
                           42.0,
                           -1234567.0,
                           999'999'999'999'999.0,
                           -999'999'999'999'999.0,
                           -1e15,
                           9'007'199'254'740'993.0,
                           0.5,
                           -0.0001,
                           0.00009999999999999999,
                           999'999'999'999'999.9,
                           1.0 / 7.0,
                           -1e-300,
                           1.7976931348623157e308,
                           -1.7976931348623157e308,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double value : values) {
    const std::string expected = XLSXNumberText(value);
    SCOPED_TRACE(expected);
    char chars[kXLSXNumberRoom];
    EXPECT_EQ(std::string_view(chars, XLSXNumberChars(value, chars)), expected);
  }
}

TEST(XLSWriteXLSXTest, PackageOrderAndANewWorkbooksParts) {
  TTessaroon5 book;
  book.SetFilename("book.xlsx");
  book.GetItems(0).SetName("A");
  book.Add().SetName("B");
  book.GetItems(0).SetAsString(0, 0, " lead");
  book.GetItems(1).SetAsFloat(1, 1, 0.1 + 0.2);
  TWrittenPackage package(book);
  EXPECT_EQ(package.Names(),
            (std::vector<std::string>{"docProps/core.xml", "docProps/app.xml", "xl/styles.xml",
                                      "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                      "xl/sharedStrings.xml", "xl/workbook.xml",
                                      "xl/theme/theme1.xml", "[Content_Types].xml", "_rels/.rels",
                                      "xl/_rels/workbook.xml.rels"}));
  const std::string app = package.Part("docProps/app.xml");
  EXPECT_THAT(
      app, HasSubstr("<vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>2</vt:i4>"));
  EXPECT_THAT(app, HasSubstr("<vt:lpstr>A</vt:lpstr><vt:lpstr>B</vt:lpstr>"));
  const std::string styles = package.Part("xl/styles.xml");
  for (const char* list : {"<fonts count=\"1\"", "<fills count=\"2\"", "<borders count=\"1\"",
                           "<cellStyleXfs count=\"1\"", "<cellXfs count=\"1\"",
                           "<cellStyles count=\"1\"", "name=\"Normal\""})
    EXPECT_THAT(styles, HasSubstr(list));
  EXPECT_EQ(styles.find("<numFmt"), std::string::npos);
  EXPECT_THAT(package.Part("xl/sharedStrings.xml"),
              HasSubstr("count=\"1\" ><si><t xml:space=\"preserve\" > lead</t></si>"));
  const std::string sheet2 = package.Part("xl/worksheets/sheet2.xml");
  EXPECT_THAT(sheet2, HasSubstr("<c r=\"B2\" ><v>0.30000000000000004</v></c>"));
  EXPECT_THAT(sheet2, HasSubstr("paperSize=\""));
  EXPECT_EQ(sheet2.find("paperSize=\"0\""), std::string::npos);
  // Containers without children are invalid: none is written.
  for (const char* empty : {"<cols", "<mergeCells", "<hyperlinks", "<definedNames"}) {
    EXPECT_EQ(sheet2.find(empty), std::string::npos) << empty;
    EXPECT_EQ(package.Part("xl/workbook.xml").find(empty), std::string::npos) << empty;
  }
  const std::string workbook = package.Part("xl/workbook.xml");
  EXPECT_THAT(workbook, HasSubstr("<sheet name=\"A\" sheetId=\"1\" r:id=\"rId2\" />"));
  EXPECT_THAT(workbook, HasSubstr("<sheet name=\"B\" sheetId=\"2\" r:id=\"rId3\" />"));
}

TEST(XLSWriteXLSXTest, TextsOfAReadWorkbookAreSharedByTheCellsWrittenAfter) {
  // The read leaves building the string lookup to the first text written: that text still
  // finds the entry the file had, also after the lookup has grown well past its first size.
  TTessaroon5 book;
  book.SetFilename("book.xlsx");
  for (int row = 0; row < 3000; ++row)
    book.GetItems(0).SetAsString(0, row, "t" + std::to_string(row));
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  bytes.SetPosition(0);
  TTessaroon5 read;
  read.SetFilename("book.xlsx");
  read.ReadFromStream(bytes);
  TXLSWorksheet& sheet = read.GetItems(0);
  const int strings = read.GetManager().GetSST().Count();
  EXPECT_EQ(strings, 3000);
  for (int row = 0; row < 3000; row += 7) sheet.SetAsString(1, row, "t" + std::to_string(row));
  sheet.SetAsString(2, 0, "new");
  EXPECT_EQ(read.GetManager().GetSST().Count(), strings + 1);
  EXPECT_EQ(sheet.GetAsString(1, 2996), "t2996");
}

TEST(XLSWriteXLSXTest, EmptyStringTableWritesNoPartAndMacroWorkbooksTheirContentType) {
  TTessaroon5 book;
  book.SetFilename("macro.XLSM");
  book.GetItems(0).SetAsFloat(0, 0, 1);
  TWrittenPackage package(book);
  for (const std::string& name : package.Names()) EXPECT_NE(name, "xl/sharedStrings.xml");
  EXPECT_EQ(package.Part("xl/_rels/workbook.xml.rels").find("sharedStrings"), std::string::npos);
  EXPECT_THAT(package.Part("[Content_Types].xml"),
              HasSubstr("application/vnd.ms-excel.sheet.macroEnabled.main+xml"));
}

// Unused cell formats before a used one are purged into empty slots: each still gets an xf, so
// the used one keeps its index.
TEST(XLSWriteXLSXTest, PurgedCellFormatsKeepTheLaterIndexes) {
  TTessaroon5 book;
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  styles.XFs().Add();
  styles.XFs().Add();
  TXc12XF& used = styles.XFs().Add();
  used.SetNumFmt(styles.NumFmts().GetItems(2));
  used.SetApply(1);
  ASSERT_EQ(used.Index(), 3);
  book.GetItems(0).Cells().SetFloat(0, 0, 3, 2.5);
  TWrittenPackage package(book);
  ASSERT_EQ(styles.XFs().GetItems(1), nullptr);  // purged, slot kept
  const std::string xml = package.Part("xl/styles.xml");
  EXPECT_THAT(xml, HasSubstr("<cellXfs count=\"4\""));
  EXPECT_THAT(xml, HasSubstr("numFmtId=\"2\""));
  EXPECT_THAT(package.Part("xl/worksheets/sheet1.xml"), HasSubstr("<c r=\"A1\" s=\"3\" >"));
}

// What the model sheet holds besides cells reaches the sheet part in schema order.
TEST(XLSWriteXLSXTest, SheetChildrenFromTheModelSheet) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  sheet.SetAsFloat(2, 9, 1);
  sheet.Model().MergedCells().AddArea({0, 1, 0, 1});  // rows 0-1, columns 0-1
  TXc12Column& column = sheet.Model().Columns.Add(nullptr);
  column.Col1 = 1;
  column.Col2 = 2;
  column.Width = 20;
  column.Options = 4;
  sheet.SetPaperSize(0);
  TWrittenPackage package(book);
  const std::string xml = package.Part("xl/worksheets/sheet1.xml");
  const std::vector<std::string> order = {
      "<dimension ref=\"C10\" />",
      "<cols><col min=\"2\" max=\"3\" width=\"20\"",
      "<sheetData>",
      "<mergeCells count=\"1\" ><mergeCell ref=\"A1:B2\" /></mergeCells>",
      "<pageMargins",
      "<pageSetup paperSize=\"9\""};
  std::size_t at = 0;
  for (const std::string& piece : order) {
    const std::size_t found = xml.find(piece);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << xml;
    EXPECT_GT(found, at) << piece;
    at = found;
  }
}

// Formula cells of every result type, an array formula over E1:E2 and a shared one over H1:H2,
// beside a number and a shared string, read from a package.
void ReadFormulaCells(TTessaroon5& book) {
  TTessaroon5 made;
  made.GetItems(0).SetAsString(0, 5, "text");
  ssruntime::TMemoryStream bytes;
  made.WriteToStream(bytes);
  ssruntime::TParts parts = ssruntime::ReadZip(bytes);
  std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  const std::size_t start = sheet.find("<sheetData");
  const std::size_t end = sheet.find("</sheetData>");
  ASSERT_NE(end, std::string::npos) << sheet;
  sheet.replace(start, end - start,
                "<sheetData><row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c>"
                "<c r=\"B1\" t=\"str\"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>"
                "<c r=\"C1\" t=\"b\"><f>1&lt;2</f><v>1</v></c>"
                "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                "<c r=\"E1\" s=\"0\"><f t=\"array\" ref=\"E1:E2\">ROW(A1:A2)</f><v>1</v></c>"
                "<c r=\"F1\"><v>5</v></c><c r=\"G1\" t=\"s\"><v>0</v></c>"
                "<c r=\"H1\"><f t=\"shared\" ref=\"H1:H2\" si=\"0\">A1*2</f><v>4</v></c>"
                "</row><row r=\"2\"><c r=\"E2\"><v>2</v></c>"
                "<c r=\"H2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>");
  ssruntime::TMemoryStream formulas;
  ssruntime::BuildZip(parts, formulas);
  book.ReadFromStream(formulas);
}

// The element of the cell at ref in a written sheet part, without its line breaks.
std::string CellElement(const std::string& sheet, const std::string& ref) {
  std::smatch found;
  const std::regex cell("<c r=\"" + ref + "\"[^>/]*(/>|>.*?</c>)");
  return std::regex_search(sheet, found, cell) ? found.str() : "(no cell " + ref + ")";
}

// A workbook whose cells were changed after its results were calculated (as a replace or an
// append leaves it) holds its formulas without results: programs that show the results they
// find would show those of the rows that were there. Formulas, their text, format and place
// stay; values of plain cells stay. A workbook that merely is to be calculated on opening, as
// read, keeps every result.
TEST(XLSWriteXLSXTest, FormulasOfAWorkbookCalculatedOnOpeningHaveNoStaleResults) {
  struct TCase {
    const char* ref;
    const char* withResult;     // as written when results stay
    const char* withoutResult;  // as written when they go
  };
  const TCase cases[] = {
      {"A1", "<c r=\"A1\" ><f>1+1</f><v>2</v></c>", "<c r=\"A1\" ><f>1+1</f></c>"},
      {"B1", "<c r=\"B1\" t=\"str\" ><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>",
       "<c r=\"B1\" ><f>&quot;a&quot;&amp;&quot;b&quot;</f></c>"},
      {"C1", "<c r=\"C1\" t=\"b\" ><f>1&lt;2</f><v>1</v></c>", "<c r=\"C1\" ><f>1&lt;2</f></c>"},
      {"D1", "<c r=\"D1\" t=\"e\" ><f>1/0</f><v>#DIV/0!</v></c>", "<c r=\"D1\" ><f>1/0</f></c>"},
      {"E1", "<c r=\"E1\" ><f t=\"array\" ref=\"E1:E2\" >ROW(A1:A2)</f><v>1</v></c>",
       "<c r=\"E1\" ><f t=\"array\" ref=\"E1:E2\" >ROW(A1:A2)</f></c>"},
      {"E2", "<c r=\"E2\" ><v>2</v></c>", "<c r=\"E2\" />"},
      {"H1", "<c r=\"H1\" ><f>A1*2</f><v>4</v></c>", "<c r=\"H1\" ><f>A1*2</f></c>"},
      {"H2", "<c r=\"H2\" ><f>A2*2</f><v>0</v></c>", "<c r=\"H2\" ><f>A2*2</f></c>"},
      {"F1", "<c r=\"F1\" ><v>5</v></c>", "<c r=\"F1\" ><v>5</v></c>"},
      {"G1", "<c r=\"G1\" t=\"s\" ><v>0</v></c>", "<c r=\"G1\" t=\"s\" ><v>0</v></c>"},
  };
  struct TState {
    const char* name;
    bool calculateOnLoad;
    bool outdated;
  };
  const TState states[] = {{"as read", false, false},
                           {"calculated on opening", true, false},
                           {"cells changed", true, true}};
  for (const TState& state : states) {
    SCOPED_TRACE(state.name);
    const bool dropped = state.outdated;
    TTessaroon5 book;
    ReadFormulaCells(book);
    book.GetManager().GetWorkbook().CalcPr.FullCalcOnLoad = state.calculateOnLoad;
    book.GetManager().GetWorkbook().ResultsOutdated = state.outdated;
    TWrittenPackage package(book);
    const std::string sheet = package.Part("xl/worksheets/sheet1.xml");
    for (const TCase& c : cases)
      EXPECT_EQ(CellElement(sheet, c.ref), dropped ? c.withoutResult : c.withResult) << sheet;
    EXPECT_EQ(package.Part("xl/workbook.xml").find("fullCalcOnLoad=\"1\"") != std::string::npos,
              state.calculateOnLoad);

    // Read again, the formulas are whole, the array's members members of it.
    ssruntime::TMemoryStream bytes;
    book.WriteToStream(bytes);
    TTessaroon5 again;
    again.ReadFromStream(bytes);
    TWrittenPackage twice(again);
    const std::string rewritten = twice.Part("xl/worksheets/sheet1.xml");
    for (const TCase& c : cases)
      EXPECT_EQ(CellElement(rewritten, c.ref), dropped ? c.withoutResult : c.withResult)
          << rewritten;
  }
}

TEST(XLSWriteXLSXTest, FormatSettingsComeBackAfterAWriteAndAFailedOne) {
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ListSeparator = ';';
  TTessaroon5 book;
  book.GetItems(0).SetAsFloat(0, 0, 1.5);
  TWrittenPackage package(book);
  EXPECT_THAT(package.Part("xl/worksheets/sheet1.xml"), HasSubstr("<v>1.5</v>"));
  EXPECT_EQ(platform::FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(platform::FormatSettings().ListSeparator, ';');
  TFullDiskStream stream;
  EXPECT_THROW(book.WriteToStream(stream), ssruntime::ESpreadsheet);
  EXPECT_EQ(platform::FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(platform::FormatSettings().ListSeparator, ';');
}

TEST(TTessaroon5Test, WithoutTheXlsEngineTheXlsStateIsRefusedAndNothingChanges) {
  TTessaroon5 book;
  EXPECT_STREQ(TTessaroon5::kComponentVersion, "5.1.0");
  try {
    book.SetVersion(ssruntime::xvExcel97);
    FAIL() << "no xls state is registered";
  } catch (const ssruntime::ESpreadsheet& error) {
    EXPECT_STREQ(error.what(),
                 "Xls (Excel) output is not available yet, please try Xlsx (Excel 2007) format.");
  }
  EXPECT_EQ(book.GetVersion(), ssruntime::xvExcel2007);
  EXPECT_THROW(book.ReadFromFile("in.xlsx"), ssruntime::ESpreadsheet);
  EXPECT_EQ(book.Count(), 1);
}

}  // namespace
}  // namespace sscore
