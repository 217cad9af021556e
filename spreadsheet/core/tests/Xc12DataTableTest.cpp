/*
 * Tests how tables are found by name, by cell and across the sheets of a workbook, and how a
 * column name from a reference is matched. Lookups return zero-based positions and -1 when nothing
 * fits. Areas are written as first row, last row, first column, last column, whereas FindByCell
 * takes the column before the row.
 */
#include "spreadsheet/core/model/Xc12DataTable5.h"

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace sscore {
namespace {

// Ids run from 1 in the order given, so they are one higher than the positions that FindColumn
// returns. The reference belongs to the list.
TXc12Table& AddTable(TXc12Tables& tables, const char* name, ssruntime::TXLSCellArea ref,
                     std::initializer_list<const char*> columns) {
  TXc12Table& table = tables.Add();
  table.Name = name;
  table.Ref = ref;
  int id = 0;
  for (const char* column : columns) {
    TXc12TableColumn& item = table.Columns.Add();
    item.Id = ++id;
    item.Name = column;
  }
  return table;
}

TEST(Xc12DataTableTest, ColumnsAreLookedUpInTheTableTheReferenceNamed) {
  TXc12Tables tables;
  AddTable(tables, "Orders", {0, 10, 0, 2}, {"Id", "Amount", "It's"});
  AddTable(tables, "Refunds", {0, 10, 5, 8}, {"Date", "Id", "#Total", "Amount"});
  struct TCase {
    int Table;
    const char* Text;
    int Column;
  };
  // In a reference an apostrophe escapes the character after it: "It''s" stands for It's and
  // "'#Total" for #Total. Case is ignored, and a table index outside the list gives -1 instead of
  // an exception.
  const TCase cases[] = {
      {1, "Amount", 3},  // Refunds' own column, not Orders' position 1
      {1, "id", 1},      {0, "AMOUNT", 1},   {0, "It''s", 2}, {0, "IT''S", 2},
      {1, "'#Total", 2}, {1, "Missing", -1}, {2, "Id", -1},  // no such table
      {-1, "Id", -1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    EXPECT_EQ(tables.FindColumn(test.Table, test.Text), test.Column);
  }
  // Read from the left, '' gives ', then 'b gives b and '[ gives [, which leaves a'b[c.
  EXPECT_EQ(TXc12Tables::UnquoteColumnName("a'''b'[c"), "a'b[c");
}

TEST(Xc12DataTableTest, TablesAreFoundByNameAndByAnyCellOfTheirArea) {
  TXc12Tables tables;
  TXc12Table& table = AddTable(tables, "Sales", {2, 12, 1, 3}, {"A"});
  table.TotalsRowCount = 1;
  AddTable(tables, "Ärger", {20, 22, 1, 1}, {"B"});
  EXPECT_EQ(tables.FindByName("SALES"), 0);
  EXPECT_EQ(tables.FindByName("ärger"), 1);
  EXPECT_EQ(tables.FindByName("Sale"), -1);
  // The area covers rows 2 to 12 and columns 1 to 3, so this is its last cell. Column 4 below is
  // the first one outside.
  EXPECT_EQ(tables.FindByCell(3, 12), 0);  // the totals row
  EXPECT_EQ(tables.FindByCell(1, 2), 0);   // the header row
  EXPECT_EQ(tables.FindByCell(4, 5), -1);
  EXPECT_EQ(tables.FindByCell(1, 21), 1);
  EXPECT_EQ(table.HeaderRowCount, 1);
  EXPECT_TRUE(table.TotalsRowShown);
  EXPECT_TRUE(table.QueryTable().IsEmpty());
}

TEST(Xc12DataTableTest, ManagerFindsTablesOnEverySheet) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheets& sheets = manager.GetSheets();
  sheets.Add(-1);
  TXc12DataWorksheet& second = sheets.Add(-1);
  AddTable(second.Tables, "Other", {0, 1, 0, 0}, {"X"});
  AddTable(second.Tables, "Table1", {0, 1, 2, 2}, {"Y"});
  TXc12Tables* tables = nullptr;
  // A value no search would produce, which shows further down that a failed search leaves both
  // output arguments untouched.
  int sheetIndex = -7;
  // The result is the position within the second sheet's own list. The search has to pass the
  // first sheet, which has no tables.
  EXPECT_EQ(manager.FindTable("table1", tables, sheetIndex), 1);
  EXPECT_EQ(tables, &second.Tables);
  EXPECT_EQ(sheetIndex, 1);
  tables = nullptr;
  sheetIndex = -7;
  EXPECT_EQ(manager.FindTable("Table2", tables, sheetIndex), -1);
  EXPECT_EQ(tables, nullptr);
  EXPECT_EQ(sheetIndex, -7);
}

}  // namespace
}  // namespace sscore
