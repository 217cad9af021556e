// Direct read and direct write: cells handed to the application one by one instead of going
// through the cell store, and the order the writer insists on.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sscore {
namespace {

// "Sheet!A1 type value [= formula]" per cell read.
std::vector<std::string> ReadDirect(ssruntime::TMemoryStream& bytes) {
  std::vector<std::string> cells;
  TTessaroon5 read;
  read.SetDirectRead(true);
  read.SetOnReadCell([&cells](TXLSEventCell& cell) {
    std::string text =
        cell.SheetName + "!" + ssruntime::ColRowToRefStr(cell.GetCol(), cell.GetRow());
    switch (cell.GetCellType()) {
      case xctFloat:
      case xctFloatFormula:
        text += " n " + std::to_string(cell.GetAsFloat());
        break;
      case xctString:
      case xctStringFormula:
        text += " s " + cell.GetAsString();
        break;
      case xctBoolean:
      case xctBooleanFormula:
        text += cell.GetAsBoolean() ? " b 1" : " b 0";
        break;
      default:
        text += " ?";
    }
    if (cell.IsFormula()) text += " = " + cell.GetFormula();
    cells.push_back(text);
  });
  bytes.SetPosition(0);
  read.ReadFromStream(bytes);
  // Nothing was kept.
  for (int i = 0; i < read.Count(); ++i) EXPECT_TRUE(read.GetItems(i).IsEmpty());
  return cells;
}

TEST(XLSDirectTest, DirectReadHandsOverEveryCellAndKeepsNone) {
  TTessaroon5 book;
  TXLSWorksheet& first = book.GetItems(0);
  first.SetName("One");
  first.SetAsFloat(0, 0, 1.5);
  first.SetAsString(2, 0, "text");
  first.Cells().SetBoolean(1, 3, true, 0);
  first.Cells().SetBlank(3, 3, 0);  // only a format: not handed over
  TXLSFormulaHelper& formula = first.Cells().FormulaHelper();
  formula.Clear();
  formula.Col = 0;
  formula.Row = 4;
  formula.Formula = "A1*2";
  formula.SetNumResult(3);
  first.Cells().StoreFormula();
  book.Add().SetName("Two");
  book.GetItems(1).SetAsString(0, 9, "last");
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  EXPECT_EQ(ReadDirect(bytes),
            (std::vector<std::string>{"One!A1 n 1.500000", "One!C1 s text", "One!B4 b 1",
                                      "One!A5 n 3.000000 = A1*2", "Two!A10 s last"}));
}

TEST(XLSDirectTest, DirectReadHandsOverStringsPastTheBoundKeptInMemory) {
  // 20,000 texts of 1,000 bytes pass the 16 MB of strings a direct read keeps; texts that
  // repeat, and texts read again out of order, come from either side.
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  sheet.SetName("S");
  const auto text = [](int n) {
    return std::to_string(n) + std::string(1'000, static_cast<char>('a' + n % 26));
  };
  std::vector<std::string> expected;
  for (int row = 0; row < 20'000; ++row) {
    sheet.SetAsString(0, row, text(row));
    sheet.SetAsString(1, row, text(row % 7));
    sheet.SetAsString(2, row, text((row * 7919) % (row + 1)));
    for (int col = 0; col < 3; ++col)
      expected.push_back("S!" + ssruntime::ColRowToRefStr(col, row) + " s " +
                         sheet.GetAsString(col, row));
  }
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  const std::vector<std::string> cells = ReadDirect(bytes);
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t at = 0; at < cells.size(); ++at) ASSERT_EQ(cells[at], expected[at]) << at;
}

// The application fills each cell the writer asks for; the cells of row r are r*10 + column.
void FillCells(TTessaroon5& book, int lastRow, int lastCol) {
  TXLSEventCell& event = book.GetManager().GetEventCell();
  event.SheetIndex = 0;
  event.FirstRow = 0;
  event.LastRow = lastRow;
  event.FirstCol = 0;
  event.LastCol = lastCol;
  book.SetDirectWrite(true);
}

TEST(XLSDirectTest, DirectWriteAsksForTheCellsRowByRow) {
  TTessaroon5 book;
  book.GetItems(0).SetAsString(5, 5, "stored");  // not written: the application gives the cells
  FillCells(book, 2, 1);
  std::vector<std::string> asked;
  book.SetOnWriteCell([&asked](TXLSEventCell& cell) {
    asked.push_back(ssruntime::ColRowToRefStr(cell.GetCol(), cell.GetRow()));
    if (cell.GetCol() == 1 && cell.GetRow() == 1)
      cell.SetAsString("b2");
    else
      cell.SetAsFloat(cell.GetRow() * 10 + cell.GetCol());
  });
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  EXPECT_EQ(asked, (std::vector<std::string>{"A1", "B1", "A2", "B2", "A3", "B3"}));
  EXPECT_EQ(ReadDirect(bytes),
            (std::vector<std::string>{"Sheet1!A1 n 0.000000", "Sheet1!B1 n 1.000000",
                                      "Sheet1!A2 n 10.000000", "Sheet1!B2 s b2",
                                      "Sheet1!A3 n 20.000000", "Sheet1!B3 n 21.000000"}));
}

// A cell at or before the one written last is error 1005. A cell outside the sheet was that error
// too, whose text ("can not be the same as previous") said nothing of what was wrong: it is an
// invalid cell reference naming the cell. A write to a file refused either way leaves no file.
TEST(XLSDirectTest, ACellOutOfOrderIsError1005AndOneOutsideTheSheetAnInvalidReference) {
  const struct {
    const char* Title;
    int LastCol;
    void (*Move)(TXLSEventCell&);
    const char* Message;
  } cases[] = {
      {"the application moves back to the row's first cell", 3,
       [](TXLSEventCell& cell) {
         if (cell.GetRow() == 1 && cell.GetCol() == 2) cell.SetCol(0);
       },
       "E1005: Direct write: Cell columna and row can not be the same as previous"},
      {"the application repeats the cell before", 3,
       [](TXLSEventCell& cell) {
         if (cell.GetRow() == 1 && cell.GetCol() == 2) cell.SetCol(1);
       },
       "E1005: Direct write: Cell columna and row can not be the same as previous"},
      {"a column past the sheet's last", 16384, [](TXLSEventCell&) {},
       "E3004: Invalid cell reference \"XFE1\""},
      {"a column before the first", 3,
       [](TXLSEventCell& cell) {
         if (cell.GetRow() == 0 && cell.GetCol() == 0) cell.SetCol(-1);
       },
       "E3004: Invalid cell reference \"R1C0\""},
  };
  const std::string folder = ::testing::TempDir() + "direct-refused";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    for (const bool toFile : {false, true}) {
      TTessaroon5 book;
      FillCells(book, 3, c.LastCol);
      const auto move = c.Move;
      book.SetOnWriteCell([move](TXLSEventCell& cell) {
        cell.SetAsFloat(1);
        move(cell);
      });
      ssruntime::TMemoryStream bytes;
      const std::string file = folder + "/refused.xlsx";
      EXPECT_THAT([&] { toFile ? book.WriteToFile(file) : book.WriteToStream(bytes); },
                  ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(::testing::StrEq(c.Message)));
      EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
  }
}

}  // namespace
}  // namespace sscore
