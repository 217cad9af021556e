/*
 * Tests the model of links to other workbooks and the cell values cached for them. Books are found
 * by number or target, sheets by name, and a cached value is turned into text whatever kind it
 * holds. Each test builds its own data in memory, so no file is read and the tests share no state.
 */
#include "spreadsheet/core/model/Xc12DataXLinks5.h"

#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace sscore {
namespace {

TEST(Xc12DataXLinksTest, BooksAreFoundByNumberOrByTarget) {
  TXc12DataXLinks links;
  links.Add().ExternalBook.Target = "Prices.xlsx";
  links.Add().ExternalBook.Target = "Ärger.xlsx";
  struct TCase {
    const char* Text;
    int Link;
  };
  // Numbers count from 1, so "2" gives link 1, while "3", "0" and "-1" lie outside the two links.
  // In targets only ASCII letters fold: "Ärger.XLSX" finds link 1, but "ärger.xlsx" does not.
  const TCase cases[] = {{"1", 0},           {"2", 1},          {"3", -1},
                         {"0", -1},          {"-1", -1},        {"PRICES.XLSX", 0},
                         {"ärger.xlsx", -1}, {"ÄRGER.XLSX", 1}, {"Ärger.XLSX", 1},
                         {"", -1},           {"Prices", -1}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    EXPECT_EQ(links.FindBook(test.Text), test.Link);
  }
  TXc12XExternalBook& book = links.GetItems(0).ExternalBook;
  book.SheetNames = {"Sheet1", "Größe"};
  EXPECT_EQ(book.FindSheet("SHEET1"), 0);
  EXPECT_EQ(book.FindSheet("größe"), 1);
  EXPECT_EQ(book.FindSheet("GRÖSSE"), -1);
  EXPECT_EQ(book.FindSheet("GRößE"), 1);
}

TEST(Xc12DataXLinksTest, CachedValuesGiveTheirTexts) {
  TXc12XCellValue value;
  EXPECT_EQ(value.Kind(), kXValueNumber);
  EXPECT_EQ(value.GetAsString(), "0");
  value.SetAsString("text");
  EXPECT_EQ(value.GetAsString(), "text");
  value.SetAsFloat(0.1 + 0.2);
  EXPECT_EQ(value.GetAsString(), "0.3");  // 15 significant digits
  value.SetAsString("again");
  value.SetAsBoolean(true);
  EXPECT_EQ(value.GetAsString(), "TRUE");
  value.SetAsError(ssruntime::errDiv0);
  EXPECT_EQ(value.GetAsString(), "#DIV/0!");
  value.SetAsFloat(1e20);
  EXPECT_EQ(value.GetAsString(), "1E+20");
  value.SetEmpty(true);
  EXPECT_EQ(value.Kind(), kXValueNone);
  EXPECT_EQ(value.GetAsString(), "");
  // Leaving the empty state gives the number 0; the 1E+20 set earlier does not come back.
  value.SetEmpty(false);
  EXPECT_EQ(value.GetAsString(), "0");

  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  value.SetAsFloat(2.5);
  EXPECT_EQ(value.GetAsString(), "2,5");
}

TEST(Xc12DataXLinksTest, ExternalCellsKeepTheirReference) {
  TXc12DataXLinks links;
  TXc12XRow& row = links.Add().ExternalBook.SheetDataSet.Add().Add();
  TXc12XCell& cell = row.Add();
  ASSERT_TRUE(cell.SetRef("B3"));
  EXPECT_EQ(cell.Col, 1);
  EXPECT_EQ(cell.Row, 2);
  EXPECT_EQ(cell.GetRef(), "B3");
  // A text that is no reference is refused and leaves row and column untouched.
  EXPECT_FALSE(cell.SetRef("not a cell"));
  EXPECT_EQ(cell.GetRef(), "B3");
  // Compares addresses, because the accessors must hand out the stored cell itself and not a copy.
  EXPECT_EQ(&links.GetItems(0).ExternalBook.SheetDataSet.GetSheetData(0).GetRows(0).GetCells(0),
            &cell);
}

}  // namespace
}  // namespace sscore
