// Formats put on columns, rows and cells through the sheet's wrappers: a column range is split
// so that exactly one column takes the format, ranges stay in column order, and every range
// holds one use of its format.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSFormattedObj5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

// "B:D=5 w20" per range: first and last column letters, XF index, width.
std::string Ranges(const TXc12Columns& columns) {
  std::string text;
  for (int i = 0; i < columns.Count(); ++i) {
    const TXc12Column& range = columns.GetItems(i);
    if (!text.empty()) text += " ";
    text += ssruntime::ColToRefStr(range.Col1) + ":" + ssruntime::ColToRefStr(range.Col2) + "=" +
            std::to_string(range.XF->Index()) + " w" + std::to_string(range.Width);
  }
  return text;
}

TEST(XLSFormattedObjTest, AColumnFormatSplitsItsRangeAndKeepsTheRangesInOrder) {
  const struct {
    int Col;
    int XF;
    const char* Expected;
  } cases[] = {
      {2, 5, "B:B=0 w20.000000 C:C=5 w20.000000 D:D=0 w20.000000 H:H=3 w12.000000"},
      {1, 5, "B:B=5 w20.000000 C:D=0 w20.000000 H:H=3 w12.000000"},
      {3, 5, "B:C=0 w20.000000 D:D=5 w20.000000 H:H=3 w12.000000"},
      {5, 5, "B:D=0 w20.000000 F:F=5 w9.140625 H:H=3 w12.000000"},
      {0, 5, "A:A=5 w9.140625 B:D=0 w20.000000 H:H=3 w12.000000"},
      {9, 5, "B:D=0 w20.000000 H:H=3 w12.000000 J:J=5 w9.140625"},
      {7, 5, "B:D=0 w20.000000 H:H=5 w12.000000"},  // a range of one column
      {5, 0, "B:D=0 w20.000000 H:H=3 w12.000000"},  // XF 0 where no range is: nothing
      {7, 3, "B:D=0 w20.000000 H:H=3 w12.000000"},  // the range has that XF already
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.Col) + " XF " + std::to_string(c.XF));
    TTessaroon5 book;
    TXLSWorksheet& sheet = book.GetItems(0);
    TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
    while (styles.XFs().Count() < 6) styles.XFs().Add();
    TXc12Column& wide = sheet.Model().Columns.Add(styles.XFs().GetItems(0));
    wide.Col1 = 1;
    wide.Col2 = 3;
    wide.Width = 20;
    styles.XFEditor().UseXF(*wide.XF);
    TXc12Column& single = sheet.Model().Columns.Add(styles.XFs().GetItems(3));
    single.Col1 = single.Col2 = 7;
    single.Width = 12;
    styles.XFEditor().UseXF(*single.XF);
    const int usesBefore = styles.XFs().GetItems(5)->RefCount();
    int changed1 = -1, changed2 = -1;
    sheet.Columns().SetOnChange([&](int col1, int col2) {
      changed1 = col1;
      changed2 = col2;
    });

    TXLSColumn& column = sheet.Columns().GetItems(c.Col);
    column.SetXFIndex(c.XF);
    column.Apply();
    EXPECT_EQ(Ranges(sheet.Model().Columns), c.Expected);
    const bool applied = c.XF == 5;
    EXPECT_EQ(styles.XFs().GetItems(5)->RefCount() - usesBefore, applied ? 1 : 0);
    EXPECT_EQ(changed1, applied ? c.Col : -1);
    EXPECT_EQ(changed2, applied ? c.Col : -1);
    // The sheet's new cells take the column's format; the wrapper finds every range.
    EXPECT_EQ(sheet.GetDefaultXF(c.Col, 0), applied ? 5 : c.Col == 7 ? 3 : 0);
    for (int i = 0; i < sheet.Model().Columns.Count(); ++i) {
      const TXc12Column& range = sheet.Model().Columns.GetItems(i);
      EXPECT_EQ(sheet.Columns().FindIndex(range.Col1), i);
      EXPECT_EQ(sheet.Columns().FindIndex(range.Col2), i);
    }
  }
}

TEST(XLSFormattedObjTest, AFormatMovedOffAColumnGivesItsUseBack) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  while (styles.XFs().Count() < 6) styles.XFs().Add();
  const int uses4 = styles.XFs().GetItems(4)->RefCount();
  const int uses5 = styles.XFs().GetItems(5)->RefCount();
  TXLSColumn& column = sheet.Columns().GetItems(2);
  column.SetXFIndex(5);
  column.Apply();
  TXLSColumn& again = sheet.Columns().GetItems(2);
  EXPECT_EQ(again.GetXFIndex(), 5);
  again.SetXFIndex(4);
  again.Apply();
  EXPECT_EQ(styles.XFs().GetItems(5)->RefCount(), uses5);
  EXPECT_EQ(styles.XFs().GetItems(4)->RefCount(), uses4 + 1);
  EXPECT_THROW(again.SetXFIndex(99), ESpreadsheetCore);
}

TEST(XLSFormattedObjTest, RowAndCellFormats) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  while (styles.XFs().Count() < 6) styles.XFs().Add();
  sheet.SetAsFloat(1, 1, 7.5);
  for (const auto& [col, row] : {std::pair{1, 1}, std::pair{4, 6}}) {  // a value, no cell
    TXLSCell& cell = sheet.Cell(col, row);
    cell.SetXFIndex(5);
    cell.Apply();
    TXLSCellItem item;
    ASSERT_TRUE(sheet.Cells().TryFindCell(col, row, item));
    EXPECT_EQ(TXLSCellMMU::GetXF(item), 5);
  }
  EXPECT_EQ(sheet.GetAsString(1, 1), "7.5");  // the value stays
  TXLSRow& row = sheet.Rows().GetItems(9);
  row.SetXFIndex(4);
  row.Apply();
  EXPECT_EQ(sheet.GetDefaultXF(20, 9), 4);
}

}  // namespace
}  // namespace sscore
