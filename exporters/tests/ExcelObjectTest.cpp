// The Excel page's workbook reader: which sheets it offers, the rows and header texts it counts,
// the 1-based cell getters over a workbook written to disk and read back, the message of a
// file it cannot read; and the Excel folder destination that fills each item's Excel options.
#include "exporters/EExporters.h"
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelFolderContainOptions.h"
#include "exporters/UExcelObject.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/URunNames.h"
#include "conversion/USessionObjectFactory.h"

#include "platform/FormatSettings.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace exporters {
namespace {

using testing::TTempFolder;
using TStrings = std::vector<std::string>;

// Sheets given by a script: name, row count and header texts.
class TScriptedExcelObject : public TExcelObject {
 public:
  struct TSheet {
    std::string Name;
    int Rows;
    TStrings Header;
  };
  std::vector<TSheet> Sheets;
  TStrings Calls;

  void OpenFile() override { Calls.push_back("OpenFile " + FileName()); }
  bool IsSheetEmpty(int index) override {
    return RowCount(SheetNames().at(static_cast<std::size_t>(index))) == 0;
  }
  void LoadSheetNames() override {
    Calls.push_back("LoadSheetNames");
    MutableSheetNames().clear();
    for (const TSheet& sheet : Sheets) MutableSheetNames().push_back(sheet.Name);
  }
  void AfterLoadSheetNames() override { Calls.push_back("AfterLoadSheetNames"); }
  int GetSheetRowCount(int index) override {
    Calls.push_back("Rows " + std::to_string(index));
    return Sheets.at(static_cast<std::size_t>(index)).Rows;
  }
  TStrings GetSheetColumnNames(int index) override {
    Calls.push_back("Header " + std::to_string(index));
    return Sheets.at(static_cast<std::size_t>(index)).Header;
  }
  void SetCurrentSheet(int index) override { SetCurrentSheetIndex(index); }
  void BeginRead() override {}
  void EndRead() override {}
  TCellVariant GetCellVariant(int, int) override { return std::uint8_t{0}; }
  std::string GetCellText(int, int) override { return ""; }
  std::string GetCellDisplayText(int, int) override { return ""; }
};

TEST(ExcelObject, AnalyzeOffersOnlySheetsWithRowsAndKeepsWhatItCountedOfTheOthers) {
  TScriptedExcelObject excel;
  excel.Sheets = {{"A", 0, {}}, {"B", 3, {"ID", "NAME"}}, {"C", 0, {"x"}}, {"D", 5, {}}};
  excel.Load("book.xlsx");
  EXPECT_EQ(excel.Calls, (TStrings{"OpenFile book.xlsx", "LoadSheetNames", "AfterLoadSheetNames",
                                   "Rows 0", "Rows 1", "Rows 2", "Rows 3", "Header 0", "Header 1",
                                   "Header 2", "Header 3"}));
  EXPECT_EQ(excel.SheetNames(), (TStrings{"B", "D"}));
  EXPECT_EQ(excel.TotalRows(), 8);
  EXPECT_EQ(excel.RowCount("D"), 5);
  EXPECT_EQ(excel.ColumnNames("B"), (TStrings{"ID", "NAME"}));
  // The sheets left out keep their entries.
  EXPECT_EQ(excel.RowCount("A"), 0);
  EXPECT_EQ(excel.ColumnNames("C"), TStrings{"x"});

  // A second load forgets the first one's sheets.
  excel.Sheets = {{"E", 0, {}}};
  excel.Load("other.xlsx");
  EXPECT_EQ(excel.FileName(), "other.xlsx");
  EXPECT_EQ(excel.SheetNames(), TStrings{});
  EXPECT_EQ(excel.TotalRows(), 0);
  EXPECT_EQ(excel.RowCount("D"), 0);
  EXPECT_EQ(excel.ColumnNames("B"), TStrings{});
}

// A workbook of four sheets: "Empty" without cells, "Data" with a header and two rows, "Gap"
// with one cell at C10 and "Blank" with a blank cell only.
std::string WriteWorkbook(const TTempFolder& folder) {
  sscore::TTessaroon5 book;
  book.Clear(4);
  const char* const names[] = {"Empty", "Data", "Gap", "Blank"};
  for (int i = 0; i < 4; ++i) book.GetItems(i).SetName(names[i]);
  sscore::TXLSWorksheet& data = book.GetItems(1);
  data.SetAsString(0, 0, "ID");
  data.SetAsString(1, 0, "NAME");
  data.SetAsString(2, 0, "OK");
  data.SetAsFloat(0, 1, 1.5);
  data.SetAsString(1, 1, "caf\u00e9");
  data.Cells().SetBoolean(2, 1, true, 0);
  data.SetAsFloat(0, 2, -2);
  data.Cells().SetBlankCell(1, 40, 0);  // a blank cell adds no row
  book.GetItems(2).SetAsString(2, 9, "far");
  book.GetItems(3).Cells().SetBlankCell(0, 0, 0);
  const std::string file = folder.File("book.xlsx");
  book.WriteToFile(file);
  return file;
}

TEST(NativeExcelObject, CountsRowsAndReadsCellsFromOneAsItsOwnWorkbookWroteThem) {
  const TTempFolder folder;
  TNativeExcelObject excel;
  excel.Load(WriteWorkbook(folder));
  EXPECT_EQ(excel.SheetNames(), (TStrings{"Data", "Gap"}));
  EXPECT_EQ(excel.TotalRows(), 13);
  const std::pair<const char*, int> rows[] = {{"Empty", 0}, {"Data", 3}, {"Gap", 10}, {"Blank", 0}};
  for (const auto& [name, count] : rows) EXPECT_EQ(excel.RowCount(name), count) << name;
  EXPECT_EQ(excel.ColumnNames("Data"), (TStrings{"ID", "NAME", "OK"}));
  EXPECT_EQ(excel.ColumnNames("Gap"), (TStrings{"", "", ""}));
  EXPECT_EQ(excel.ColumnNames("Empty"), TStrings{});

  // Row first, both counted from 1; the sheet index is the workbook's.
  excel.SetCurrentSheet(1);
  EXPECT_EQ(excel.CurrentSheet(), 1);
  struct TCase {
    int Row;
    int Column;
    TCellVariant Value;
    const char* Text;
  };
  const TCase cases[] = {
      {1, 1, std::string("ID"), "ID"},
      {1, 3, std::string("OK"), "OK"},
      {2, 1, 1.5, "1.5"},
      {2, 2, std::string("caf\u00e9"), "caf\u00e9"},
      {3, 1, -2.0, "-2"},
      {41, 2, std::uint8_t{0}, ""},  // blank
      {4, 1, std::uint8_t{0}, ""},   // no cell
      {0, 0, std::uint8_t{0}, ""},   // before the first row and column
      {1048577, 16385, std::uint8_t{0}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Column));
    EXPECT_EQ(excel.GetCellVariant(c.Row, c.Column), c.Value);
    EXPECT_EQ(excel.GetCellText(c.Row, c.Column), c.Text);
    EXPECT_EQ(excel.GetCellDisplayText(c.Row, c.Column), c.Text);
  }
  EXPECT_EQ(excel.GetCellVariant(2, 3), TCellVariant(true));
  excel.SetCurrentSheet(2);
  EXPECT_EQ(excel.GetCellText(10, 3), "far");
}

TEST(NativeExcelObject, AFileItCannotReadNamesTheFileAndTheReason) {
  const TTempFolder folder;
  const std::string files[] = {folder.File("missing.xlsx"), folder.Write("text.xlsx", "no zip"),
                               folder.Write("empty.xlsx", "")};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TNativeExcelObject excel;
    try {
      excel.Load(file);
      ADD_FAILURE() << "read";
    } catch (const EExporters& error) {
      const std::string prefix = "Can not read file \"" + file + "\" as Excel file: ";
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      EXPECT_GT(message.size(), prefix.size()) << message;
    }
    EXPECT_EQ(excel.SheetNames(), TStrings{});
  }
}

TEST(ExcelFolderContainOptions, KeysDefaultsAndComparison) {
  const TTempFolder folder;
  TExcelFolderContainOptions empty;
  empty.LoadFromFile(folder.Write("e.ula", "[Unload]\n"), "Unload");
  EXPECT_EQ(empty.DestFolder() + empty.FileType(), "");
  EXPECT_EQ(empty.RecordLimit(), 65536);
  TExcelFolderContainOptions old;
  old.LoadFromFile(folder.Write("o.ula", "[Unload]\nDestFolder=\nDataFolder=/old\n"), "Unload");
  EXPECT_EQ(old.DestFolder(), "/old");

  const std::string file = folder.Write("s.ula", "[Unload]\nDestType=ExcelSet\n");
  TExcelFolderContainOptions saved;
  saved.SetDestFolder("/out");
  saved.SetFileType("Xlsx (Excel 2007)");
  saved.SetRecordLimit(1000);
  saved.SaveToFile(file, "Unload");
  const std::string text = TTempFolder::Read(file);
  for (const char* line : {"DestFolder=/out", "FileType=Xlsx (Excel 2007)", "RecordLimit=1000"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  TExcelFolderContainOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(saved));
  EXPECT_EQ(loaded.GetDestDescription(), "/out");
  loaded.SetRecordLimit(1);
  EXPECT_FALSE(loaded.SameAs(saved));
}

using ExcelFolderDestination = conversion::testing::TSessionFixture;

// Through the destination set a many-item session makes for "ExcelSet".
TEST_F(ExcelFolderDestination, EachItemWritesANewWorkbookWithOneSheetNamedAfterItsSource) {
  conversion::TNItemDestSetOptions set("Excel");
  auto& options = dynamic_cast<TExcelFolderContainOptions&>(set.ContainOptions());
  options.SetDestFolder("/out");
  options.SetRecordLimit(500);
  struct TCase {
    const char* FileType;
    const char* File;
  };
  const TCase cases[] = {
      {"Xlsx (Excel 2007)", "/out/dbo_orders.xlsx"},
      {"Xls (Excel)", "/out/dbo_orders.xls"},
      {"Csv", "/out/dbo_orders."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FileType);
    options.SetFileType(c.FileType);
    set.ConfigItem({"dbo/orders", "ORDERS"});
    const auto& dest = dynamic_cast<const conversion::TFileDestOptions&>(set.DestOptions());
    EXPECT_EQ(dest.GetDestFile(), c.File);
    const auto& excel = dynamic_cast<const TExcelExportOptions&>(dest.ExportOptions());
    EXPECT_EQ(excel.SheetName(), "ORDERS");
    EXPECT_EQ(excel.SaveType(), "Replace");
    EXPECT_TRUE(excel.ReplaceExistFile());
    EXPECT_EQ(excel.RecordLimit(), 500);
  }
  conversion::TFileDestOptions text("Txt");
  EXPECT_THROW(options.ConfigItem(text, {"a", "A"}), std::exception);
}

TEST_F(ExcelFolderDestination, ItemsOfOneRunNeverShareAWorkbook) {
  conversion::TNItemDestSetOptions set("Excel");
  auto& options = dynamic_cast<TExcelFolderContainOptions&>(set.ContainOptions());
  options.SetDestFolder("/out");
  options.SetFileType("Xlsx (Excel 2007)");
  const auto fileOf = [&](const std::string& item) {
    set.ConfigItem({item, item});
    return dynamic_cast<const conversion::TFileDestOptions&>(set.DestOptions()).GetDestFile();
  };
  const testing::TCmdLineLogCapture log;
  {
    const conversion::TRunScope run;
    EXPECT_EQ(fileOf("A/B"), "/out/A_B.xlsx");
    EXPECT_EQ(fileOf("A_B"), "/out/A_B (2).xlsx");
    EXPECT_EQ(fileOf("A\\B"), "/out/A_B (3).xlsx");
    EXPECT_EQ(fileOf("Ab"), "/out/Ab.xlsx");
    EXPECT_EQ(fileOf("AB"), "/out/AB.xlsx");  // file names tell letter case apart
  }
  EXPECT_EQ(log.Lines(), (TStrings{"[warn]\tFile name A_B (2).xlsx is used for table A_B",
                                   "[warn]\tFile name A_B (3).xlsx is used for table A\\B"}));
  // A new run starts from the names again.
  const conversion::TRunScope next;
  EXPECT_EQ(fileOf("A_B"), "/out/A_B.xlsx");
}

}  // namespace
}  // namespace exporters
