// Rows of finished sheets written out of memory before the workbook: the package written later
// is the one the cells in memory give, part by part.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sscore {
namespace {

using ::testing::HasSubstr;

// Every part of a package written to memory but the core properties (they hold the time).
std::map<std::string, std::string> Parts(TTessaroon5& workbook) {
  ssruntime::TMemoryStream bytes;
  workbook.WriteToStream(bytes);
  bytes.SetPosition(0);
  ssruntime::TXLSZipArchive zip;
  zip.OpenRead(bytes);
  std::map<std::string, std::string> parts;
  for (int index = 0; index < zip.Count(); ++index) {
    const std::string name = zip.GetItems(index).GetName();
    if (name == "docProps/core.xml") continue;
    ssruntime::TXLSOwnerStream stream(zip.GetItems(index));
    // A large part comes in several reads.
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    for (std::size_t done = 0; done < text.size();) {
      const std::size_t got = stream.Read(text.data() + done, text.size() - done);
      if (got == 0) throw std::runtime_error("part " + name + " ends early");
      done += got;
    }
    parts[name] = text;
  }
  return parts;
}

// A cell format of its own.
int AddMoneyFormat(TTessaroon5& book) {
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  TXc12XF& xf = styles.XFs().Add();
  styles.SetDefaultParts(xf);
  xf.SetNumFmt(&styles.NumFmts().StoreFormat("#,##0.00", 164));
  return xf.Index();
}

// Every kind of cell a sheet part holds, some with a cell format: booleans, blanks, errors,
// numbers of every written form, texts.
void FillKinds(TXLSCellMMU& cells, int row, int money) {
  static constexpr double kNumbers[] = {-0.0, 1e20, 1.5e-7, -123456789012345678.0, 0.1 + 0.2, 42};
  const int xf = row % 3 == 0 ? money : 0;
  cells.SetBoolean(5, row, row % 2 == 0, xf);
  cells.SetBlank(6, row, money);
  cells.StoreFloat(7, row, kNumbers[row % std::size(kNumbers)], xf);
  cells.SetError(8, row, ssruntime::errDiv0, xf);
  cells.StoreString(9, row, "formatted " + std::to_string(row), xf);
}

// Three sheets as an export fills them: texts shared between sheets and repeated, numbers,
// empty texts, gaps in rows and columns, and texts the XML must escape; in the first, cells of
// every kind, and past its middle shared strings beyond 65,535. Enough rows that the rendered
// rows pass the writers' buffers.
void Fill(TTessaroon5& book, const std::function<void(int sheet, int row)>& afterRow = nullptr) {
  book.GetItems(0).SetName("Data");
  book.Add().SetName("Data_2");
  book.Add().SetName("Data_3");
  const int money = AddMoneyFormat(book);
  for (int sheet = 0; sheet < 3; ++sheet) {
    TXLSWorksheet& cells = book.GetItems(sheet);
    cells.SetAsString(0, 0, "ID");
    cells.SetAsString(1, 0, "NAME <&>");
    for (int row = 1; row < 3000 - sheet * 1000; ++row) {
      cells.SetAsFloat(0, row, row * 1.5 + sheet);
      cells.SetAsString(1, row, "name " + std::to_string(row % 97));
      if (row % 7 != 0)
        cells.SetAsString(3, row,
                          "row " + std::to_string(row) + " of " + std::to_string(sheet) + "\x01\"");
      if (row % 11 == 0) cells.SetAsString(4, row, "");
      if (sheet == 0 && row % 5 == 0) FillKinds(cells.Cells(), row, money);
      if (sheet == 0 && row == 1500) {
        TXc12DataSST& strings = book.GetManager().GetSST();
        for (int n = 0; n < 66'000; ++n) strings.AddString("unused " + std::to_string(n));
      }
      if (afterRow) afterRow(sheet, row);
    }
  }
  // A gap of empty rows before the last.
  book.GetItems(0).SetAsFloat(2, 5000, -0.25);
}

class TTemporaryFolder {
 public:
  explicit TTemporaryFolder(const char* folder) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    ::setenv("TMPDIR", folder, 1);
  }
  ~TTemporaryFolder() {
    if (FOld.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", FOld.c_str(), 1);
  }

 private:
  std::string FOld;
};

TEST(XLSWriteOutRowsTest, APackageWithWrittenOutRowsEqualsTheOneFromMemory) {
  TTessaroon5 inMemory;
  inMemory.SetFilename("book.xlsx");
  Fill(inMemory);
  TTessaroon5 writtenOut;
  writtenOut.SetFilename("book.xlsx");
  Fill(writtenOut);
  EXPECT_TRUE(writtenOut.WriteOutRows(0));
  EXPECT_TRUE(writtenOut.WriteOutRows(1));
  // Only the rows left: strings added later keep the indexes those written out refer to.
  EXPECT_EQ(writtenOut.GetItems(0).GetAsString(0, 1), "");
  EXPECT_EQ(writtenOut.GetItems(0).GetAsString(1, 0), "");
  writtenOut.GetItems(2).SetAsString(5, 0, "added after");
  inMemory.GetItems(2).SetAsString(5, 0, "added after");

  const auto expected = Parts(inMemory);
  ASSERT_EQ(expected.size(), 11u);
  EXPECT_THAT(expected.at("xl/worksheets/sheet1.xml"), HasSubstr("<dimension ref=\"A1:J5001\" />"));
  EXPECT_EQ(Parts(writtenOut), expected);
  // The rows are read again for every write.
  EXPECT_EQ(Parts(writtenOut), expected);
}

TEST(XLSWriteOutRowsTest, RowsWrittenOutWhileTheSheetIsFilledGiveThePackageFromMemory) {
  TTessaroon5 inMemory;
  inMemory.SetFilename("book.xlsx");
  Fill(inMemory);
  const auto expected = Parts(inMemory);

  // After which rows of which sheet the rows so far are written out; the sheets go on taking
  // rows after each, and the last rows stay in the store unless the sheets are finished.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> steps;
    bool finish;
  } cases[] = {
      {"one step", {{0, 1500}}, false},
      {"many steps, two sheets open at once", {{0, 1}, {0, 2}, {0, 700}, {2, 5}, {2, 998}}, false},
      {"steps, then finished", {{0, 1000}, {0, 2000}, {1, 1999}, {2, 500}}, true},
      {"each of the first rows", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTessaroon5 book;
    book.SetFilename("book.xlsx");
    Fill(book, [&](int sheet, int row) {
      const bool step = c.steps.empty()
                            ? sheet == 0 && row < 300
                            : std::count(c.steps.begin(), c.steps.end(), std::pair{sheet, row}) > 0;
      if (step) {
        ASSERT_TRUE(book.WriteOutRowsSoFar(sheet));
      }
    });
    if (c.finish) {
      ASSERT_TRUE(book.WriteOutRows(0));
      ASSERT_TRUE(book.WriteOutRows(2));
    }
    EXPECT_EQ(book.GetItems(0).GetAsString(1, 1), "");  // not in memory any more
    EXPECT_EQ(Parts(book), expected);
    // Written again, the rows read again from their files.
    EXPECT_EQ(Parts(book), expected);
  }
}

TEST(XLSWriteOutRowsTest, CellsInRowsWrittenOutAlreadyAreRefusedAndNothingIsLost) {
  TTessaroon5 book;
  book.SetFilename("book.xlsx");
  book.GetItems(0).SetName("Open");
  for (int row = 0; row < 10; ++row) book.GetItems(0).SetAsFloat(0, row, row);
  ASSERT_TRUE(book.WriteOutRowsSoFar(0));
  // Into the last row written out: the sheet part could not hold it in its place.
  book.GetItems(0).SetAsString(1, 9, "late");
  try {
    book.WriteOutRowsSoFar(0);
    FAIL() << "a cell of a row written out was taken";
  } catch (const ssruntime::ESpreadsheet& error) {
    EXPECT_THAT(error.what(), HasSubstr("Sheet \"Open\" was given cells after its rows"));
  }
  ssruntime::TMemoryStream bytes;
  EXPECT_THROW(book.WriteToStream(bytes), ssruntime::ESpreadsheet);
  // Once the late cell is gone, the rows written out and those after them make the sheet.
  book.GetItems(0).Cells().Clear();
  book.GetItems(0).SetAsString(1, 10, "after");
  std::string sheet = Parts(book).at("xl/worksheets/sheet1.xml");
  std::erase(sheet, '\r');
  EXPECT_THAT(sheet, HasSubstr("<dimension ref=\"A1:B11\" />"));
  EXPECT_THAT(sheet, HasSubstr("<row r=\"10\" ><c r=\"A10\" ><v>9</v></c></row>"));
  EXPECT_THAT(sheet, HasSubstr("<row r=\"11\" ><c r=\"B11\" t=\"s\" ><v>"));
}

TEST(XLSWriteOutRowsTest, StringsPastTheBoundComeBackFromTheirFileIntoTheWorkbook) {
  TTessaroon5 inMemory;
  inMemory.SetFilename("book.xlsx");
  Fill(inMemory);
  TTessaroon5 spilled;
  spilled.SetFilename("book.xlsx");
  spilled.GetItems(0).SetAsString(7, 0, "held");
  // Every string after the first waits in the file, written-out rows referring to them too.
  spilled.SpillStringsPast(1);
  Fill(spilled);
  spilled.GetItems(0).SetAsString(7, 1, "held");
  ASSERT_TRUE(spilled.WriteOutRows(0));
  const auto parts = Parts(spilled);
  EXPECT_EQ(Parts(spilled), parts);  // read again for every write
  // Texts past the bound are not looked up again: "name 1" is stored once per use.
  EXPECT_GT(parts.at("xl/sharedStrings.xml").size(),
            Parts(inMemory).at("xl/sharedStrings.xml").size());

  const auto readBack = [](TTessaroon5& book, TTessaroon5& into) {
    ssruntime::TMemoryStream bytes;
    book.WriteToStream(bytes);
    bytes.SetPosition(0);
    into.ReadFromStream(bytes);
  };
  TTessaroon5 back;
  readBack(spilled, back);
  TTessaroon5 expected;
  readBack(inMemory, expected);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetItems(0).GetAsString(7, 0), "held");
  EXPECT_EQ(back.GetItems(0).GetAsString(7, 1), "held");
  for (int sheet = 0; sheet < 3; ++sheet) {
    for (int row = 0; row <= 5000; ++row) {
      for (int col = 0; col < 5; ++col) {
        ASSERT_EQ(back.GetItems(sheet).GetAsString(col, row),
                  expected.GetItems(sheet).GetAsString(col, row))
            << sheet << " " << col << " " << row;
      }
    }
  }
}

TEST(XLSWriteOutRowsTest, SheetsWhoseRowsMayStillChangeKeepThem) {
  TTessaroon5 book;
  book.GetItems(0).SetAsString(0, 0, "a");
  book.Add().SetAsFloat(0, 0, 1);
  // A formula is written as its text against the sheets of the moment.
  TXLSCellMMU& cells = book.GetItems(1).Cells();
  cells.FormulaHelper().Clear();
  cells.FormulaHelper().Col = 1;
  cells.FormulaHelper().Row = 0;
  cells.FormulaHelper().Formula = "A1*2";
  cells.FormulaHelper().SetNumResult(2);
  cells.StoreFormula();
  EXPECT_FALSE(book.WriteOutRows(1));
  EXPECT_EQ(book.GetItems(1).GetAsString(0, 0), "1");
  EXPECT_FALSE(book.WriteOutRows(5));
  ASSERT_TRUE(book.WriteOutRows(0));
  EXPECT_FALSE(book.WriteOutRows(0));
}

TEST(XLSWriteOutRowsTest, CellsGivenAfterTheRowsWentOutFailTheWriteRatherThanBeingLost) {
  TTessaroon5 book;
  book.SetFilename("book.xlsx");
  book.GetItems(0).SetName("Done");
  book.GetItems(0).SetAsString(0, 0, "a");
  ASSERT_TRUE(book.WriteOutRows(0));
  book.GetItems(0).SetAsString(0, 1, "late");
  ssruntime::TMemoryStream bytes;
  try {
    book.WriteToStream(bytes);
    FAIL() << "the late cell was dropped";
  } catch (const ssruntime::ESpreadsheet& error) {
    EXPECT_THAT(error.what(), HasSubstr("Sheet \"Done\" was given cells after its rows"));
  }
}

TEST(XLSWriteOutRowsTest, RowsThatDoNotComeBackWholeFailTheWrite) {
  // The deflated rows go into the package as they are: a temporary file that gives back
  // something else must not make a package that only a reader checking CRCs would refuse.
  constexpr std::size_t kTrailer = 16;
  const struct {
    const char* name;
    std::string (*damage)(const std::string& deflated);
  } cases[] = {
      {"cut short",
       [](const std::string& deflated) { return deflated.substr(0, deflated.size() / 2); }},
      {"one byte changed",
       [](const std::string& deflated) {
         std::string changed = deflated;
         changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
         return changed;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTessaroon5 book;
    book.SetFilename("book.xlsx");
    Fill(book);
    ASSERT_TRUE(book.WriteOutRows(0));
    auto& rows = *book.GetItems(0).Model().WrittenRows;
    ASSERT_EQ(rows.Blocks.size(), 1u);
    auto& block = rows.Blocks[0];
    std::string bytes(static_cast<std::size_t>(block.Length), '\0');
    rows.Data->SetPosition(block.Offset);
    rows.Data->ReadBuffer(bytes.data(), bytes.size());
    const std::string damaged =
        c.damage(bytes.substr(0, bytes.size() - kTrailer)) + bytes.substr(bytes.size() - kTrailer);
    rows.Data = std::make_shared<ssruntime::TSpillFile>();
    rows.Data->WriteBuffer(damaged.data(), damaged.size());
    block.Offset = 0;
    block.Length = static_cast<std::int64_t>(damaged.size());
    ssruntime::TMemoryStream out;
    try {
      book.WriteToStream(out);
      FAIL() << "a sheet was written with rows that did not come back whole";
    } catch (const ssruntime::ESpreadsheet& error) {
      EXPECT_THAT(error.what(), HasSubstr("The rows of sheet \"Data\" did not come back whole"));
    }
  }
}

TEST(XLSWriteOutRowsTest, ATemporaryFolderThatCanNotBeWrittenRaisesAndTheCellsStay) {
  TTessaroon5 book;
  book.SetFilename("book.xlsx");
  book.GetItems(0).SetAsString(0, 0, "kept");
  {
    TTemporaryFolder folder("/nonexistent-folder-for-rows");
    try {
      book.WriteOutRows(0);
      FAIL() << "no temporary file could be made";
    } catch (const ssruntime::ESpreadsheet& error) {
      EXPECT_THAT(error.what(), HasSubstr("Can not create a temporary file in "
                                          "/nonexistent-folder-for-rows: No such file"));
    }
  }
  EXPECT_EQ(book.GetItems(0).GetAsString(0, 0), "kept");
  EXPECT_THAT(Parts(book).at("xl/sharedStrings.xml"), HasSubstr("kept"));
}

}  // namespace
}  // namespace sscore
