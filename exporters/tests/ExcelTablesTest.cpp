// The tables of the sheet an item's rows go to: a Replace keeps a table over the item's columns
// over the new rows (name, style, filter and totals row with it) and removes any other with a
// log line; an append under a table widens it; rows past a sheet leave the table on its sheet.
#include "exporters/UExcelWriter.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataTable5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include "WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exporters {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TCmdLineLogCapture;
using testing::TTempFolder;

struct TItem {
  std::string SaveType;
  int Rows = 0;  // 1, 2, ... in column N, "t" in column T
  int RecordLimit = 0;
};

void RunItem(const std::string& path, const TItem& item) {
  TDirectExcelWriter writer;
  writer.SetFileName(path);
  writer.SetFieldNames({"N", "T"});
  writer.SetSourceFieldNames({"N", "T"});
  writer.SetFieldType("N", foundation::TFieldType::ftInteger);
  writer.SetFieldType("T", foundation::TFieldType::ftString);
  writer.SetSheetName("Data");
  writer.SetSaveType(item.SaveType);
  writer.SetRecordLimit(item.RecordLimit);
  writer.BackupFile(false);
  writer.BeforeWork();
  for (int row = 1; row <= item.Rows; ++row) {
    writer.BeginRecord();
    writer.SetValue(0, std::to_string(row));
    writer.SetValue(1, "t");
    writer.Write();
  }
  writer.AfterWork();
}

void StoreFormula(sscore::TXLSWorksheet& sheet, int col, int row, const std::string& text) {
  sscore::TXLSFormulaHelper& formula = sheet.Cells().FormulaHelper();
  formula.Clear();
  formula.Col = col;
  formula.Row = row;
  formula.Formula = text;
  formula.SetNumResult(0);
  sheet.Cells().StoreFormula();
}

sscore::TXc12Table& AddTable(sscore::TXLSWorksheet& sheet, const std::string& name, int id,
                             ssruntime::TXLSCellArea ref, const std::vector<std::string>& columns) {
  sscore::TXc12Table& table = sheet.Model().Tables.Add();
  table.Id = id;
  table.Name = table.DisplayName = name;
  table.Ref = ref;
  table.StyleInfo.Name = "TableStyleMedium9";
  table.StyleInfo.ShowRowStripes = true;
  for (std::size_t at = 0; at < columns.size(); ++at) {
    sscore::TXc12TableColumn& column = table.Columns.Add();
    column.Id = static_cast<int>(at) + 1;
    column.Name = columns[at];
  }
  return table;
}

// Data: the header firstName, T and three rows, a table "Sales" over them (with a totals row
// when asked, a filter) and a table "Notes" beside them over D1:D2; Report sums Sales[N].
void MakeBook(const std::string& path, bool totalsRow, const std::string& firstName = "N") {
  sscore::TTessaroon5 book;
  sscore::TXLSWorksheet& data = book.GetItems(0);
  data.SetName("Data");
  data.SetAsString(0, 0, firstName);
  data.SetAsString(1, 0, "T");
  for (int row = 1; row <= 3; ++row) {
    data.SetAsFloat(0, row, 10 * row);
    data.SetAsString(1, row, "old");
  }
  const int last = totalsRow ? 4 : 3;
  sscore::TXc12Table& sales = AddTable(data, "Sales", 1, {0, last, 0, 1}, {firstName, "T"});
  sales.AutoFilter.Ref = {0, 3, 0, 1};
  if (totalsRow) {
    sales.TotalsRowCount = 1;
    sales.Columns.GetItems(0).TotalsRowLabel = "Total";
    sales.Columns.GetItems(1).TotalsRowFunction = 9;  // count
    data.SetAsString(0, 4, "Total");
    StoreFormula(data, 1, 4, "SUBTOTAL(103,Sales[T])");
  }
  data.SetAsString(3, 0, "Remark");
  data.SetAsString(3, 1, "mine");
  AddTable(data, "Notes", 2, {0, 1, 3, 3}, {"Remark"});
  sscore::TXLSWorksheet& report = book.Add();
  report.SetName("Report");
  StoreFormula(report, 0, 0, "SUM(Sales[N])");
  StoreFormula(report, 0, 1, "ROWS(Sales)");
  book.WriteToFile(path);
}

struct TTableSeen {
  std::string Sheet;
  std::string Name;
  std::string Ref;
  std::string Filter;
  std::string Style;
  int TotalsRowCount = 0;
  std::string Columns;  // their names, each followed by ";"
  friend bool operator==(const TTableSeen&, const TTableSeen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TTableSeen& seen) {
    return out << seen.Sheet << "!" << seen.Name << " " << seen.Ref << " filter " << seen.Filter
               << " " << seen.Style << " totals " << seen.TotalsRowCount << " columns "
               << seen.Columns;
  }
};

std::vector<TTableSeen> ReadTables(const std::string& path) {
  sscore::TTessaroon5 book;
  book.SetFilename(path);
  book.Read();
  std::vector<TTableSeen> seen;
  for (int index = 0; index < book.Count(); ++index) {
    const sscore::TXc12Tables& tables = book.GetItems(index).Model().Tables;
    for (int at = 0; at < tables.Count(); ++at) {
      const sscore::TXc12Table& table = tables.GetItems(at);
      std::string columns;
      for (int column = 0; column < table.Columns.Count(); ++column)
        columns += table.Columns.GetItems(column).Name + ";";
      seen.push_back({book.GetItems(index).GetName(), table.Name, ssruntime::AreaToStr(table.Ref),
                      ssruntime::AreaToStr(table.AutoFilter.Ref), table.StyleInfo.Name,
                      table.TotalsRowCount, columns});
    }
  }
  return seen;
}

// The texts of a row of the sheet, formulas as "=" and their text.
std::vector<std::string> RowTexts(const std::string& path, const std::string& sheetName, int row) {
  sscore::TTessaroon5 book;
  book.SetFilename(path);
  book.Read();
  sscore::TXLSWorksheet& sheet = *book.SheetByName(sheetName);
  std::vector<std::string> texts;
  for (int col = 0; col < 2; ++col) {
    sscore::TXLSCellItem item;
    const bool formula = sheet.Cells().TryFindCell(col, row, item) &&
                         sscore::TXLSCellMMU::GetCellType(item) >= sscore::xctFloatFormula;
    texts.push_back(formula ? "=" + sheet.GetAsFormula(col, row) : sheet.GetAsString(col, row));
  }
  return texts;
}

TEST(ExcelTables, AReplaceKeepsATableOverTheItemsColumnsOverTheNewRows) {
  struct TCase {
    const char* What;
    bool TotalsRow;
    int Rows;
    const char* Ref;
    const char* Filter;
    const char* FirstName = "N";
  };
  const TCase cases[] = {
      {"more rows", false, 6, "A1:B7", "A1:B7"},
      {"more rows under a totals row", true, 6, "A1:B8", "A1:B7"},
      {"fewer rows", true, 1, "A1:B3", "A1:B2"},
      // A table keeps a data row while the item has none.
      {"no rows", true, 0, "A1:B3", "A1:B2"},
      // Column names compare without case; the table takes the new header's spelling.
      {"a column in another case", false, 2, "A1:B3", "A1:B3", "n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TTempFolder folder;
    const std::string path = folder.File("book.xlsx");
    MakeBook(path, c.TotalsRow, c.FirstName);
    TCmdLineLogCapture log;
    RunItem(path, {"Replace", c.Rows});
    EXPECT_THAT(ReadTables(path),
                ElementsAre(TTableSeen{"Data", "Sales", c.Ref, c.Filter, "TableStyleMedium9",
                                       c.TotalsRow, "N;T;"}));
    EXPECT_THAT(log.Lines(),
                ElementsAre("[warn]\tTable Notes of sheet Data was removed with the sheet: its "
                            "columns are not those of table Data"));
    // The totals row under the new rows, its formula to be calculated by the reader.
    if (c.TotalsRow) {
      EXPECT_THAT(RowTexts(path, "Data", std::max(c.Rows, 1) + 1),
                  ElementsAre("Total", "=SUBTOTAL(103,Sales[T])"));
    }
    EXPECT_THAT(RowTexts(path, "Report", 0), ElementsAre("=SUM(Sales[N])", ""));
    EXPECT_THAT(RowTexts(path, "Report", 1), ElementsAre("=ROWS(Sales)", ""));
  }
}

// A defined name over the table is compiled when the workbook is read: the table's sheet in it
// follows the sheet that the Replace puts in another place (Data goes before the last sheet).
TEST(ExcelTables, ANameOverTheTableNamesItAfterTheSheetMoved) {
  const TTempFolder folder;
  const std::string path = folder.File("book.xlsx");
  MakeBook(path, false);
  {
    sscore::TTessaroon5 book;
    book.SetFilename(path);
    book.Read();
    book.AddName("SalesTotal", "SUM(Sales[N])", -1);
    book.Add().SetName("Other");
    book.WriteToFile(path);
  }
  RunItem(path, {"Replace", 2});
  sscore::TTessaroon5 book;
  book.SetFilename(path);
  book.Read();
  ASSERT_EQ(book.GetItems(1).GetName(), "Data");
  sscore::TXLSNames& names = *book.GetNames();
  const int found = names.Find("SalesTotal", -1);
  ASSERT_GE(found, 0);
  EXPECT_EQ(dynamic_cast<sscore::TXLSName&>(names.GetItems(found)).GetDefinition(),
            "SUM(Sales[N])");
}

TEST(ExcelTables, RowsPastTheSheetLeaveTheTableOnItsSheet) {
  const TTempFolder folder;
  const std::string path = folder.File("book.xlsx");
  MakeBook(path, true);
  RunItem(path, {"Replace", 5, 3});  // Data: header and 2 rows; Data_2 the same; Data_3 one row
  EXPECT_THAT(ReadTables(path), ElementsAre(TTableSeen{"Data", "Sales", "A1:B4", "A1:B3",
                                                       "TableStyleMedium9", 1, "N;T;"}));
  EXPECT_THAT(RowTexts(path, "Data", 3), ElementsAre("Total", "=SUBTOTAL(103,Sales[T])"));
  EXPECT_THAT(RowTexts(path, "Data_3", 2), ElementsAre("", ""));
}

TEST(ExcelTables, AnAppendUnderATableWidensIt) {
  const TTempFolder folder;
  const std::string path = folder.File("book.xlsx");
  MakeBook(path, false);
  TCmdLineLogCapture log;
  RunItem(path, {"Append", 2});
  // Notes ends above the last row: the rows go on under Sales alone.
  EXPECT_THAT(
      ReadTables(path),
      ElementsAre(TTableSeen{"Data", "Sales", "A1:B6", "A1:B6", "TableStyleMedium9", 0, "N;T;"},
                  TTableSeen{"Data", "Notes", "D1:D2", "", "TableStyleMedium9", 0, "Remark;"}));
  EXPECT_THAT(log.Lines(), IsEmpty());

  // A table that ends in a totals row stays as it is; the rows go on under it.
  MakeBook(path, true);
  RunItem(path, {"Append", 2});
  EXPECT_THAT(
      ReadTables(path),
      ElementsAre(TTableSeen{"Data", "Sales", "A1:B5", "A1:B4", "TableStyleMedium9", 1, "N;T;"},
                  TTableSeen{"Data", "Notes", "D1:D2", "", "TableStyleMedium9", 0, "Remark;"}));
  EXPECT_THAT(RowTexts(path, "Data", 5), ElementsAre("1", "t"));
  EXPECT_THAT(log.Lines(), ElementsAre("[warn]\tTable Sales of sheet Data ends in its totals "
                                       "row: the rows appended go on under it, outside the "
                                       "table"));

  // Appended rows that fill the sheet: the table reaches the last row of its sheet.
  MakeBook(path, false);
  RunItem(path, {"Append", 3, 6});
  EXPECT_THAT(
      ReadTables(path),
      ElementsAre(TTableSeen{"Data", "Sales", "A1:B6", "A1:B6", "TableStyleMedium9", 0, "N;T;"},
                  TTableSeen{"Data", "Notes", "D1:D2", "", "TableStyleMedium9", 0, "Remark;"}));
}

}  // namespace
}  // namespace exporters
