// Rows of finished sheets of an xls workbook written out of memory before the workbook: the file
// written later holds the cells the workbook kept in memory would have given.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::vector<std::uint8_t> FileBytes(sscore::TTessaroon5& book) {
  ssruntime::TMemoryStream stream;
  book.WriteToStream(stream);
  const std::vector<std::uint8_t> bytes = stream.TakeBytes();
  return bytes;
}

// Every sheet's name and every cell of it, one a line: "sheet!A1 <type> text".
std::vector<std::string> Cells(sscore::TTessaroon5& book) {
  std::vector<std::string> lines;
  for (int index = 0; index < book.Count(); ++index) {
    sscore::TXLSWorksheet& sheet = book.GetItems(index);
    lines.push_back("sheet " + sheet.GetName());
    sscore::TXLSCellMMU& cells = sheet.Cells();
    cells.BeginIterate(0);
    while (cells.IterateNext()) {
      const int col = cells.CurrentCol();
      const int row = cells.CurrentRow();
      lines.push_back(sheet.GetName() + "!" + std::to_string(col) + ":" + std::to_string(row) +
                      " " + std::to_string(sscore::TXLSCellMMU::GetCellType(cells.CurrentItem())) +
                      " " + sheet.GetAsString(col, row));
    }
  }
  return lines;
}

std::vector<std::string> CellsReadBack(sscore::TTessaroon5& book) {
  ssruntime::TMemoryStream stream;
  book.WriteToStream(stream);
  stream.SetPosition(0);
  sscore::TTessaroon5 back;
  back.ReadFromStream(stream);
  return Cells(back);
}

// Three sheets as an export fills them: texts shared between sheets and repeated, numbers of
// the RK forms and beyond, wide texts, gaps in rows and columns; enough rows that the records
// pass the copy's buffers.
void Fill(sscore::TTessaroon5& book, const std::function<void(int sheet, int row)>& afterRow = {}) {
  book.SetVersion(ssruntime::xvExcel97);
  book.GetItems(0).SetName("Data");
  book.Add().SetName("Data_2");
  book.Add().SetName("Data_3");
  for (int sheet = 0; sheet < 3; ++sheet) {
    sscore::TXLSWorksheet& cells = book.GetItems(sheet);
    cells.SetAsString(0, 0, "ID");
    cells.SetAsString(1, 0, "NAME");
    for (int row = 1; row < 30000 - sheet * 10000; ++row) {
      cells.SetAsFloat(0, row, row * 1.5 + sheet);
      cells.SetAsFloat(1, row, row / 7.0);
      cells.SetAsString(2, row, "name " + std::to_string(row % 97));
      if (row % 7 != 0)
        cells.SetAsString(4, row,
                          "row " + std::to_string(row) + " of " + std::to_string(sheet) +
                              (row % 5 == 0 ? " \xE6\x97\xA5" : ""));
      if (afterRow) afterRow(sheet, row);
    }
  }
  // A gap of empty rows before the last, in the last column an xls sheet has.
  book.GetItems(0).SetAsFloat(255, 40000, -0.25);
}

class XlsWriteOutRows : public ::testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }
};

// Finished sheets written out give the very bytes of the workbook kept in memory; the cells
// written out refer to shared strings whose places later texts do not take.
TEST_F(XlsWriteOutRows, AWorkbookWithFinishedSheetsWrittenOutIsTheOneFromMemory) {
  sscore::TTessaroon5 inMemory;
  Fill(inMemory);
  sscore::TTessaroon5 writtenOut;
  Fill(writtenOut);
  EXPECT_TRUE(writtenOut.WriteOutRows(0));
  EXPECT_TRUE(writtenOut.WriteOutRows(1));
  // A finished sheet is written out once.
  EXPECT_FALSE(writtenOut.WriteOutRows(1));
  EXPECT_EQ(writtenOut.GetItems(0).GetAsString(0, 1), "");
  writtenOut.GetItems(2).SetAsString(5, 0, "added after");
  inMemory.GetItems(2).SetAsString(5, 0, "added after");

  const std::vector<std::uint8_t> expected = FileBytes(inMemory);
  EXPECT_EQ(FileBytes(writtenOut), expected);
  // The rows are copied again for every write.
  EXPECT_EQ(FileBytes(writtenOut), expected);
}

// Rows written out while the sheets are filled (a block of rows each time, the rows after them
// still taken), with the shared strings past a bound in their own temporary file: read back,
// the workbook holds every cell the one from memory holds.
TEST_F(XlsWriteOutRows, RowsWrittenOutWhileSheetsAreFilledComeBackWhole) {
  sscore::TTessaroon5 inMemory;
  Fill(inMemory);
  const std::vector<std::string> expected = CellsReadBack(inMemory);
  ASSERT_GT(expected.size(), 200000u);

  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish);
    sscore::TTessaroon5 writtenOut;
    writtenOut.SpillStringsPast(16 * 1024);
    Fill(writtenOut, [&](int sheet, int row) {
      if (row % 4000 == 0) {
        EXPECT_TRUE(writtenOut.WriteOutRowsSoFar(sheet));
      }
      // The first sheet takes a last cell after its rows: it is never finished.
      if (finish && sheet > 0 && row == 29999 - sheet * 10000) {
        EXPECT_TRUE(writtenOut.WriteOutRows(sheet));
      }
    });
    EXPECT_EQ(CellsReadBack(writtenOut), expected);
  }
}

TEST_F(XlsWriteOutRows, WhatCanNotBeWrittenOutIsRefusedOrKept) {
  // A cell the sheet can not hold fails where the rows are written out, naming it; the cells
  // stay, and the workbook's own write names it again.
  sscore::TTessaroon5 book;
  Fill(book);
  book.GetItems(1).SetAsString(3, 65536, "beyond");
  const char* beyond =
      "Cell D65537 of sheet \"Data_2\" lies beyond the last row (65536) or column (IV) of an xls "
      "sheet";
  EXPECT_THAT([&] { book.WriteOutRows(1); }, ThrowsMessage<std::exception>(StrEq(beyond)));
  EXPECT_EQ(book.GetItems(1).GetAsString(2, 1), "name 1");
  book.GetItems(2).SetAsString(3, 7, std::string(32768, 'y'));
  EXPECT_THAT([&] { book.WriteOutRowsSoFar(2); },
              ThrowsMessage<std::exception>(
                  StrEq("The text of cell D8 of sheet \"Data_3\" is longer than the 32767 "
                        "characters an xls cell holds")));

  // A sheet with formulas keeps its rows.
  sscore::TTessaroon5 formulas;
  formulas.SetVersion(ssruntime::xvExcel97);
  formulas.GetItems(0).SetAsFloat(0, 0, 2);
  sscore::TXLSCellMMU& cells = formulas.GetItems(0).Cells();
  cells.FormulaHelper().Clear();
  cells.FormulaHelper().Col = 1;
  cells.FormulaHelper().Row = 0;
  cells.FormulaHelper().Formula = "A1*2";
  cells.FormulaHelper().SetNumResult(4);
  cells.StoreFormula();
  EXPECT_FALSE(formulas.WriteOutRows(0));
  EXPECT_EQ(formulas.GetItems(0).GetAsString(0, 0), "2");

  // Cells given to rows already written out fail the write rather than being lost.
  sscore::TTessaroon5 late;
  Fill(late);
  ASSERT_TRUE(late.WriteOutRowsSoFar(0));
  late.GetItems(0).SetAsString(0, 5, "late");
  EXPECT_THAT([&] { FileBytes(late); },
              ThrowsMessage<std::exception>(
                  StrEq("Sheet \"Data\" was given cells after its rows were written out")));
}

std::unique_ptr<sscore::TTessaroon5> ReadBack(const std::vector<std::uint8_t>& bytes,
                                              bool writeOutRows) {
  ssruntime::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  auto book = std::make_unique<sscore::TTessaroon5>();
  book->SetWriteOutRowsOnRead(writeOutRows);
  book->ReadFromStream(stream);
  return book;
}

// A workbook read to be written back with its worksheets' rows moved out as they are read is
// written back byte for byte as the one read into memory; a sheet whose rows can not go (one
// with a formula, one with formatted empty rows after its last cell) stays in memory. What tells
// whose a sheet is stays known where the rows went: its first row's texts and its last row and
// column holding a cell. Rows added after each sheet's last cell come back with the rest.
TEST_F(XlsWriteOutRows, AWorkbookReadWithItsRowsWrittenOutIsWrittenBackAsRead) {
  sscore::TTessaroon5 source;
  Fill(source);
  sscore::TXLSWorksheet& formulas = source.Add();
  formulas.SetName("Formulas");
  formulas.SetAsFloat(0, 0, 2);
  sscore::TXLSCellMMU& formulaCells = formulas.Cells();
  formulaCells.FormulaHelper().Clear();
  formulaCells.FormulaHelper().Col = 1;
  formulaCells.FormulaHelper().Row = 0;
  formulaCells.FormulaHelper().Formula = "A1*2";
  formulaCells.FormulaHelper().SetNumResult(4);
  formulaCells.StoreFormula();
  sscore::TXLSWorksheet& formatted = source.Add();
  formatted.SetName("Formatted");
  formatted.SetAsString(0, 0, "first");
  formatted.SetAsString(0, 1, "last");
  formatted.Cells().InitRowAttrs(5, 0)[0] = 1;  // a hidden empty row after the last cell
  source.Add().SetName("Empty");
  sscore::TXLSWorksheet& numbers = source.Add();
  numbers.SetName("Numbers");
  numbers.SetAsFloat(0, 0, 3.5);
  numbers.SetAsString(2, 0, "x");
  numbers.SetAsString(6, 2, "wider below");
  source.Add().SetName("NoFirstRow");
  source.GetItems(7).SetAsString(1, 4, "under an empty first row");
  const std::vector<std::uint8_t> bytes = FileBytes(source);

  const std::unique_ptr<sscore::TTessaroon5> readInMemory = ReadBack(bytes, false);
  const std::unique_ptr<sscore::TTessaroon5> readWrittenOut = ReadBack(bytes, true);
  sscore::TTessaroon5& inMemory = *readInMemory;
  sscore::TTessaroon5& writtenOut = *readWrittenOut;
  ASSERT_EQ(writtenOut.Count(), 8);
  struct TCase {
    int sheet;
    int lastCellRow;
    int lastCellCol;
    const char* firstCell;              // A2 as the API sees it: empty where the rows went out
    std::vector<std::string> firstRow;  // A1, B1, C1
  };
  const TCase cases[] = {
      {0, 40000, 255, "", {"ID", "NAME", ""}}, {1, 19999, 4, "", {"ID", "NAME", ""}},
      {2, 9999, 4, "", {"ID", "NAME", ""}},    {3, 0, 1, "2", {"2", "4", ""}},
      {4, 1, 0, "last", {"first", "", ""}},    {5, -1, -1, "", {"", "", ""}},
      {6, 2, 6, "", {"3.5", "", "x"}},         {7, 4, 1, "", {"", "", ""}}};
  for (const TCase& row : cases) {
    SCOPED_TRACE(writtenOut.GetItems(row.sheet).GetName());
    for (sscore::TTessaroon5* book : {&writtenOut, &inMemory}) {
      sscore::TXLSWorksheet& sheet = book->GetItems(row.sheet);
      EXPECT_EQ(sheet.LastCellRow(), row.lastCellRow);
      EXPECT_EQ(sheet.LastCellCol(), row.lastCellCol);
      EXPECT_EQ((std::vector<std::string>{sheet.FirstRowText(0), sheet.FirstRowText(1),
                                          sheet.FirstRowText(2)}),
                row.firstRow);
    }
    EXPECT_EQ(writtenOut.GetItems(row.sheet).GetAsString(0, row.sheet == 3 ? 0 : 1), row.firstCell);
  }
  EXPECT_EQ(FileBytes(writtenOut), FileBytes(inMemory));

  for (sscore::TTessaroon5* book : {&inMemory, &writtenOut}) {
    for (int index = 0; index < book->Count(); ++index) {
      sscore::TXLSWorksheet& sheet = book->GetItems(index);
      const int row = sheet.LastCellRow() + 1;
      sheet.SetAsString(0, row, "appended");
      sheet.SetAsFloat(3, row, 0.5);
    }
  }
  EXPECT_EQ(CellsReadBack(writtenOut), CellsReadBack(inMemory));
}

}  // namespace
}  // namespace ssxls
