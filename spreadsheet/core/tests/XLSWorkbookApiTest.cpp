// The sheet API over the workbook model: the format a new cell takes from its column and row.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <gtest/gtest.h>

namespace sscore {
namespace {

TEST(XLSWorkbookApiTest, ANewCellTakesItsColumnsFormatElseItsRowsElseTheDefault) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  while (styles.XFs().Count() < 6) styles.XFs().Add();
  // Ranges in column order, as a reader makes them: B:C with XF 5, E with XF 0, G:H with XF 4,
  // K with XF 3.
  const struct { int Col1, Col2, XF; } ranges[] = {{1, 2, 5}, {4, 4, 0}, {6, 7, 4}, {10, 10, 3}};
  for (const auto& range : ranges) {
    TXc12Column& column = sheet.Model().Columns.Add(&styles.XFs()[range.XF]);
    column.Col1 = range.Col1;
    column.Col2 = range.Col2;
  }
  sheet.Cells().InitRowAttrs(3, 2);  // row 4 formatted with XF 2
  sheet.Cells().InitRowAttrs(5, 0);  // row 6 holds attributes without a format

  const struct {
    int Col, Row, XF;
  } cases[] = {
      {0, 0, 0},     // no range, no row
      {1, 0, 5},     // first range
      {2, 3, 5},     // the column's format before the row's
      {4, 3, 2},     // a range with XF 0: the row's
      {4, 0, 0},     //   and without a row format, the default
      {3, 3, 2},     // between ranges
      {7, 5, 4},     // last column of a range, a row with XF 0
      {8, 5, 0},     // after it
      {10, 3, 3},    // the last range
      {11, 300, 0},  // beyond every range and every stored row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.Col) + ", row " + std::to_string(c.Row));
    EXPECT_EQ(sheet.GetDefaultXF(c.Col, c.Row), c.XF);
    sheet.SetAsString(c.Col, c.Row, "x");
    TXLSCellItem item;
    ASSERT_TRUE(sheet.Cells().TryFindCell(c.Col, c.Row, item));
    EXPECT_EQ(TXLSCellMMU::GetXF(item), c.XF);
  }
}

}  // namespace
}  // namespace sscore
