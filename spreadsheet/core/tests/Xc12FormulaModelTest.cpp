/*
 * Checks that formula texts compile against a workbook model and decode back through it, and that
 * the model answers the lookups formulas need. The fixture fills one manager with sheets, tables,
 * defined names and an external book before each test. The expected indexes follow from the order
 * in which SetUp adds these, so a new item belongs at the end of its kind.
 */
#include "spreadsheet/core/model/Xc12Manager5.h"

#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormula5.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace sscore {
namespace {

void AddTable(TXc12DataWorksheet& sheet, const char* name, ssruntime::TXLSCellArea ref,
              std::initializer_list<const char*> columns) {
  // Column ids count from 1 in the order given, whereas the column lookups tested below count from
  // 0.
  TXc12Table& table = sheet.Tables.Add();
  table.Name = name;
  table.Ref = ref;
  int id = 0;
  for (const char* column : columns) {
    TXc12TableColumn& item = table.Columns.Add();
    item.Id = ++id;
    item.Name = column;
  }
}

// A workbook with two sheets, tables sharing a column name, names of both scopes and one
// external book.
class Xc12FormulaModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TXc12DataWorksheets& sheets = Manager.GetSheets();
    sheets.Add(-1).Name = "Sheet1";
    TXc12DataWorksheet& data = sheets.Add(-1);
    data.Name = "Data Sheet";
    // The area gives first and last row, then first and last column: 0 to 1 fits the two columns
    // of Orders, 4 to 6 the three of Refunds.
    AddTable(data, "Orders", {0, 5, 0, 1}, {"Id", "Amount"});
    AddTable(data, "Refunds", {0, 5, 4, 6}, {"Date", "Reason", "Amount"});
    TXc12DefinedNames& names = Manager.GetWorkbook().DefinedNames();
    // The workbook's Rate gets index 0 and the one local to sheet 1 gets index 1, which is how the
    // lookups tell them apart.
    names.Add("Rate", -1).SetContent("Sheet1!$A$1");
    names.Add("Rate", 1).SetContent("'Data Sheet'!$B$1");
    TXc12ExternalLink& link = Manager.GetXLinks().Add();
    link.ExternalBook.Target = "Prices.xlsx";
    link.ExternalBook.SheetNames = {"Q1", "Q2"};
  }

  std::string RoundTrip(const std::string& text, int sheetIndex) {
    std::vector<std::uint8_t> code;
    // Encoding and decoding use the same sheet, so a name local to that sheet resolves both ways.
    ssruntime::EncodeFormulaText(Manager, text, code, sheetIndex);
    return ssruntime::DecodeFormulaText(Manager, &Manager.GetSheets().GetItems(sheetIndex).Cells(),
                                        sheetIndex, code);
  }

  TXc12Manager Manager{nullptr};
};

TEST_F(Xc12FormulaModelTest, FormulasCompileAgainstTheModel) {
  struct TCase {
    const char* Text;
    int Sheet;
    const char* Decoded;
  };
  // The decoded text takes its spelling from the model, not from the input: "RATE" comes back as
  // "Rate", and [1], which counts books from 1, as the target Prices.xlsx.
  const TCase cases[] = {
      {"'data sheet'!A1+1", 0, "'Data Sheet'!A1+1"},
      {"SUM('sheet1:Data Sheet'!B2)", 0, "SUM('Sheet1:Data Sheet'!B2)"},
      {"Rate*2", 0, "Rate*2"},
      {"RATE*2", 1, "Rate*2"},
      // The column is looked up in the table the reference names: Refunds' third column, not
      // the position Amount has in Orders.
      {"SUM(Refunds[Amount])", 1, "SUM(Refunds[Amount])"},
      {"SUM(orders[AMOUNT])", 0, "SUM(Orders[Amount])"},
      {"[1]Q2!C3", 0, "'[Prices.xlsx]Q2'!C3"},
      {"'[prices.xlsx]q1'!A1", 0, "'[Prices.xlsx]Q1'!A1"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    EXPECT_EQ(RoundTrip(test.Text, test.Sheet), test.Decoded);
  }
}

TEST_F(Xc12FormulaModelTest, TheFormulaViewAnswersWhatTheModelHolds) {
  EXPECT_EQ(Manager.SheetCount(), 2);
  EXPECT_EQ(Manager.SheetName(1), "Data Sheet");
  EXPECT_EQ(Manager.SheetName(2), "");
  EXPECT_EQ(Manager.FindSheetByName("DATA SHEET"), 1);
  // A sheet without tables and a sheet index out of range both give null.
  EXPECT_EQ(Manager.SheetTables(0), nullptr);
  EXPECT_EQ(Manager.SheetTables(5), nullptr);
  const ssruntime::TXc12Tables* tables = Manager.SheetTables(1);
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->Items.size(), 2u);
  const ssruntime::TXc12TableInfo* first = &tables->Items[0];
  EXPECT_EQ(tables->FindColumn(1, "amount"), 2);
  // Asking again while nothing changed keeps what the caller holds.
  EXPECT_EQ(Manager.SheetTables(1), tables);
  EXPECT_EQ(&Manager.SheetTables(1)->Items[0], first);
  // A renamed column has to show in the next answer, so a list kept from an earlier call may only
  // be reused while the tables are unchanged.
  Manager.GetSheets().GetItems(1).Tables.GetItems(1).Columns.GetItems(0).Name = "When";
  EXPECT_EQ(Manager.SheetTables(1)->Items[1].Columns[0], "When");

  const ssruntime::TXc12Tables* found = nullptr;
  int sheet = -1;
  // Naming the class in the call runs its own FindTable, without virtual dispatch. The result is
  // the table's position on its sheet, and the sheet comes back through the last argument.
  EXPECT_EQ(Manager.ssruntime::TXc12FormulaModel::FindTable("REFUNDS", found, sheet), 1);
  EXPECT_EQ(sheet, 1);

  EXPECT_EQ(Manager.FindDefinedName("rate", 1), 1);
  // Sheet 0 has no Rate of its own, so the search falls back to the workbook's name at 0; the
  // local search does not fall back and gives -1.
  EXPECT_EQ(Manager.FindDefinedName("rate", 0), 0);
  EXPECT_EQ(Manager.FindLocalDefinedName("rate", 0), -1);
  EXPECT_EQ(Manager.DefinedNameText(1), "Rate");
  EXPECT_EQ(Manager.DefinedNameText(2), "");
  EXPECT_EQ(Manager.FindBook("prices.XLSX"), 0);
  EXPECT_EQ(Manager.BookFileName(0), "Prices.xlsx");
  EXPECT_EQ(Manager.FindBookSheet(0, "q2"), 1);
  EXPECT_EQ(Manager.BookSheetName(0, 1), "Q2");
  EXPECT_EQ(Manager.BookSheetName(1, 0), "");
  int firstSheet = 0;
  int lastSheet = 0;
  EXPECT_FALSE(Manager.ExternSheetRange(0, firstSheet, lastSheet));
  EXPECT_EQ(Manager.Errors().LastError(), 0);
}

}  // namespace
}  // namespace sscore
