/*
 * Checks the cell store from the bytes up: the codes chosen for numbers, the layout of a row's
 * entries, the use counts of shared strings and XFs, position checks, row and cell walks, and
 * formula entries. Tests write through the store of a TCellStoreFixture, then read back either the
 * raw row as hex or a cell item from Find, which the static TXLSCellMMU functions decode. Formulas
 * take a further step: the store's own helper is filled first and StoreFormula turns it into an
 * entry, while LoadFormula goes the other way. Items are looked up again after writes, because an
 * entry can change size and move.
 */
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include "spreadsheet/core/tests/CellStoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <variant>

namespace sscore {
namespace {

using ssruntime::TXLSCellArea;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Gives just the Size bytes in use, so a one-byte integer such as 5 reads "05" and not a padded
// buffer.
std::string PayloadHex(const TXLSEncodedFloat& encoded) {
  return HexBytes({encoded.Bytes, encoded.Size});
}

// A shorter code is allowed only if decoding it returns the same double. Codes 2, 3 and 4 hold
// integers of one, two and four bytes; codes 5 and 6 hold a four-byte count of hundredths and of
// ten-thousandths; code 8 keeps the double.
TEST(CellStoreNumbers, EncodingPicksTheSmallestExactCode) {
  struct TCase {
    double value;
    int code;
    const char* payload;  // null: the value's own eight bytes
  };
  // Low bytes come first: 300 is 2C 01. 56.78 becomes 5678 hundredths, 2E 16 00 00, and 3.1416
  // becomes 31416 ten-thousandths, B8 7A 00 00. The edges matter on both sides: 127 fits one byte
  // and 128 needs two, while -2147483646 is the lowest integer expected in code 4. Zero and -0.5
  // are expected as doubles, although 0.5 takes code 5.
  const TCase cases[] = {
      {0, 8, nullptr},
      {-0.5, 8, nullptr},
      {1e-9, 8, nullptr},
      {5, 2, "05"},
      {-128, 2, "80"},
      {127, 2, "7F"},
      {128, 3, "80 00"},
      {-129, 3, "7F FF"},
      {300, 3, "2C 01"},
      {32767, 3, "FF 7F"},
      {32768, 4, "00 80 00 00"},
      {100000, 4, "A0 86 01 00"},
      {2147483647, 4, "FF FF FF 7F"},
      {-2147483646, 4, "02 00 00 80"},
      {-2147483647, 8, nullptr},
      {1.25, 5, "7D 00 00 00"},
      {56.78, 5, "2E 16 00 00"},
      {0.5, 5, "32 00 00 00"},
      {-1.25, 5, "83 FF FF FF"},
      {3.1416, 6, "B8 7A 00 00"},
      {0.0001, 6, "01 00 00 00"},
      {7.65432, 8, nullptr},
      // Kept as doubles: a compact code would not give the same number back.
      {3 + 4e-13, 8, nullptr},
      {1.23456789012345, 8, nullptr},
      {0.1 + 0.2, 8, nullptr},
      {1e15, 8, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const TXLSEncodedFloat encoded = TXLSCellMMU::EncodeFloat(c.value);
    EXPECT_EQ(encoded.Code, c.code);
    // For code 8 the payload must equal the double's bytes as they lie in memory, so the expected
    // hex is built from the value itself.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(c.value);
    const auto* own = reinterpret_cast<const std::uint8_t*>(&bits);
    EXPECT_EQ(PayloadHex(encoded), c.payload != nullptr ? c.payload : HexBytes({own, 8}));
  }
}

// Decoding must undo EncodeFloat for any double, not just for the tabled ones. The fixed seed
// makes a failing value come up again on the next run.
TEST(CellStoreNumbers, EveryValueComesBackBitExact) {
  std::mt19937_64 random(20261212);
  // Special values and the limits of the scaled codes: 214748.3647 is 2147483647 ten-thousandths
  // and 21474836.47 is 2147483647 hundredths, the largest signed four-byte integer.
  std::vector<double> values = {-0.0,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                1e308,
                                -1e-308,
                                214748.3647,
                                -214748.3646,
                                21474836.47,
                                -21474836.46};
  // One step either side of each integer limit, in both signs; 127 + 1 negated gives -128 and 128
  // + 1 negated gives -129, where one byte stops being enough.
  for (const double boundary : {127.0, 128.0, 32767.0, 32768.0, 2147483647.0, 2147483646.0})
    for (const double delta : {-1.0, 0.0, 1.0})
      for (const double sign : {1.0, -1.0}) values.push_back(sign * (boundary + delta));
  std::uniform_int_distribution<std::int64_t> digits(-99'999'999'999, 99'999'999'999);
  // Raw 64-bit patterns reach odd exponents and NaN payloads. The second value has zero to six
  // decimals, as at % 7 picks the power of ten, so both scaled codes and numbers too fine for them
  // come up.
  for (int at = 0; at < 20000; ++at) {
    values.push_back(std::bit_cast<double>(random()));
    values.push_back(static_cast<double>(digits(random)) / std::pow(10.0, at % 7));
  }
  for (const double value : values) {
    const TXLSEncodedFloat encoded = TXLSCellMMU::EncodeFloat(value);
    const double back = TXLSCellMMU::DecodeFloat(encoded.Code, encoded.Bytes);
    // Bits are compared, not doubles: NaN never equals itself and -0.0 equals 0.0, so a plain
    // comparison would fail on the one and miss a lost sign on the other.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value))
        << value << " code " << int(encoded.Code);
  }
}

// Pins the exact bytes of a row, so a change of layout shows up here even if reading and writing
// still agree with each other.
TEST(CellStoreLayout, EntriesOfTheStoreOperations) {
  struct TCase {
    const char* name;
    std::function<void(TCellStoreFixture&)> write;
    const char* bytes;
  };
  // Twelve bytes precede the entries. The first word is one above the highest column: 2D 01 is 301
  // for column 300. The second is the offset of the last entry: 0F is 15, twelve plus three gap
  // bytes. Skipped columns stand in bytes with the high bit set, up to 127 in each, so FF FF AE
  // skips 127 + 127 + 46 = 300. A code with 40 added is followed by the XF word, as in 45 01 00
  // for code 5 with XF 1.
  const TCase cases[] = {
      {"a number at column 300", [](auto& f) { f.Store.SetFloat(300, 0, 0, 5); },
       "2D 01 0F 00 00 00 00 00 00 00 2C 01 FF FF AE 01 02 05"},
      {"column 0 after column 5",
       [](auto& f) {
         f.Store.SetFloat(5, 0, 0, 1);
         f.Store.SetFloat(0, 0, 0, 1);
       },
       "06 00 10 00 00 00 00 00 00 00 2C 01 01 02 01 84 01 02 01"},
      {"a blank with XF 0 keeps its XF prefix", [](auto& f) { f.Store.SetBlank(0, 0, 0); },
       "01 00 0C 00 00 00 00 00 00 00 2C 01 01 41 00 00"},
      {"a number with a non-zero XF", [](auto& f) { f.Store.SetFloat(0, 0, 1, 2.5); },
       "01 00 0C 00 00 00 00 00 00 00 2C 01 01 45 01 00 FA 00 00 00"},
      {"a text is a string index", [](auto& f) { f.Store.SetString(1, 0, 0, "abc"); },
       "02 00 0D 00 00 00 00 00 00 00 2C 01 81 01 09 00 00"},
      {"booleans and errors",
       [](auto& f) {
         f.Store.SetBoolean(0, 0, true, 0);
         f.Store.SetError(1, 0, ssruntime::errDiv0, 0);
       },
       "02 00 0F 00 00 00 00 00 00 00 2C 01 01 0B 01 01 0C 02"},
      {"a row holding only attributes", [](auto& f) { f.Store.InitRowAttrs(0, 1); },
       "00 00 0C 00 00 00 00 01 00 00 2C 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCellStoreFixture fixture;
    // Two cases name XF 1, which has to exist before they write.
    fixture.Styles.XFs().Add();
    c.write(fixture);
    EXPECT_EQ(fixture.RowHex(0), c.bytes);
  }
}

// Indexes up to 65535 fit the two-byte code 09; the next one needs code 0A, and the entry has to
// be resized in place.
TEST(CellStoreLayout, StringIndexAbove65535TakesFourBytes) {
  TCellStoreFixture f;
  for (int index = 0; index < 65536; ++index) f.SST.AppendString("s" + std::to_string(index));
  // The loop fills indexes 0 to 65535. The hash is rebuilt before the first SetString, which must
  // find the appended "s5" at index 5 and not add it again.
  f.SST.RebuildHash();
  f.Store.SetString(0, 0, 0, "s5");
  EXPECT_EQ(f.RowHex(0), "01 00 0C 00 00 00 00 00 00 00 2C 01 01 09 05 00");
  f.Store.SetString(0, 0, 0, "new");  // index 65536: the entry grows by two bytes
  EXPECT_EQ(f.RowHex(0), "01 00 0C 00 00 00 00 00 00 00 2C 01 01 0A 00 00 01 00");
  EXPECT_EQ(f.Store.GetStringText(f.Find(0, 0)), "new");
  EXPECT_EQ(f.StringUses("new"), 1);
  EXPECT_EQ(f.StringUses("s5"), -1);  // its last use went: the entry is freed
}

// Each overwrite must release what the old cell held and take what the new one needs, exactly
// once. A count too high keeps dead strings; one too low frees a string that a cell still shows.
TEST(CellStoreUses, OverwritesKeepStringAndXFCountsRight) {
  TCellStoreFixture f;
  f.Styles.XFs().Add();
  // Taken before any row exists, so that later checks count just what the writes add to XF 0.
  const int defaultUses = f.XFUses(0);

  f.Store.SetString(0, 0, 1, "text");
  EXPECT_EQ(f.StringUses("text"), 1);
  EXPECT_EQ(f.XFUses(1), 1);
  EXPECT_EQ(f.XFUses(0), defaultUses + 1);  // the new row's attribute record

  f.Store.SetFloat(0, 0, 0, 7);  // a number over a string: the string's use goes, XF 1 stays
  EXPECT_EQ(f.StringUses("text"), -1);
  EXPECT_EQ(TXLSCellMMU::GetXF(f.Find(0, 0)), 1);
  EXPECT_EQ(f.XFUses(1), 1);

  f.Store.SetString(0, 0, 0, "other");  // a string over a number keeps the non-zero XF
  EXPECT_EQ(TXLSCellMMU::GetXF(f.Find(0, 0)), 1);
  EXPECT_EQ(f.XFUses(1), 1);
  // Writing the same text again takes a use and gives one back, so the count stays 1.
  f.Store.SetString(0, 0, 0, "other");
  EXPECT_EQ(f.StringUses("other"), 1);

  f.Store.SetString(1, 0, 0, "");  // an empty text is a string cell of the empty string
  EXPECT_EQ(TXLSCellMMU::GetCellType(f.Find(1, 0)), xctString);
  EXPECT_EQ(f.StringUses(""), 1);

  // The blank also keeps XF 1 although 0 is passed; only the string's use is released.
  f.Store.SetBlankCell(0, 0, 0);
  EXPECT_EQ(f.StringUses("other"), -1);
  EXPECT_EQ(f.XFUses(1), 1);
  EXPECT_EQ(TXLSCellMMU::GetCellType(f.Find(0, 0)), xctBlank);

  // This string entry had no XF word and gains one here. The item is read after the call, so it
  // must still lead to the cell once the entry has grown.
  TXLSCellItem item = f.Find(1, 0);
  f.Store.SetCellXF(1, 0, 1, item);
  EXPECT_EQ(f.XFUses(1), 2);
  EXPECT_EQ(f.StringUses(""), 1);
  EXPECT_EQ(f.Store.GetStringText(item), "");
  // Just the row's attribute record remains on XF 0, now that both cells use XF 1.
  EXPECT_EQ(f.XFUses(0), defaultUses + 1);
}

// A write that throws must leave no trace: the row's first word still says one column, and the
// existing string keeps its single use.
TEST(CellStoreUses, AnXFThatDoesNotExistLeavesTheStoreAsItWas) {
  TCellStoreFixture f;
  f.Store.SetString(0, 0, 0, "kept");
  EXPECT_ANY_THROW(f.Store.SetFloat(1, 0, 5, 1));
  EXPECT_ANY_THROW(f.Store.SetString(2, 0, 5, "lost"));
  EXPECT_EQ(f.RowHex(0), "01 00 0C 00 00 00 00 00 00 00 2C 01 01 09 00 00");
  EXPECT_EQ(f.StringUses("kept"), 1);
  // The text may have been added without a use, 0, or not at all, -1; either is accepted, but not
  // a use with no cell behind it.
  EXPECT_LE(f.StringUses("lost"), 0);
}

// The position is checked before anything changes, for numbers, texts and blanks alike, and the
// message names the column and row as they were passed.
TEST(CellStorePositions, WritesOutsideTheSheetAreRefused) {
  struct TCase {
    int col;
    int row;
    const char* message;
  };
  const TCase cases[] = {
      {16384, 0,
       "cell at column 16384, row 0 lies outside the sheet (columns 0 to 16383, rows 0 "
       "to 1048575)"},
      {65535, 3,
       "cell at column 65535, row 3 lies outside the sheet (columns 0 to 16383, rows 0 "
       "to 1048575)"},
      {-1, 0,
       "cell at column -1, row 0 lies outside the sheet (columns 0 to 16383, rows 0 to "
       "1048575)"},
      {0, -1,
       "cell at column 0, row -1 lies outside the sheet (columns 0 to 16383, rows 0 to "
       "1048575)"},
      {0, 1048576,
       "cell at column 0, row 1048576 lies outside the sheet (columns 0 to 16383, "
       "rows 0 to 1048575)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TCellStoreFixture f;
    // One stored cell gives the refused writes a row they could spoil, and a last row of 0 that
    // they could wrongly raise.
    f.Store.SetFloat(2, 0, 0, 1);
    const std::string before = f.RowHex(0);
    const auto refused = ThrowsMessage<ssruntime::ESpreadsheet>(StrEq(c.message));
    EXPECT_THAT([&] { f.Store.SetFloat(c.col, c.row, 0, 1); }, refused);
    EXPECT_THAT([&] { f.Store.SetString(c.col, c.row, 0, "x"); }, refused);
    EXPECT_THAT([&] { f.Store.StoreFloat(c.col, c.row, 1, 0); }, refused);
    EXPECT_THAT([&] { f.Store.SetBlank(c.col, c.row, 0); }, refused);
    EXPECT_EQ(f.RowHex(0), before);
    EXPECT_EQ(f.Store.GetLastRow(), 0);
    // Stricter than for a missing XF: the text must not even reach the string table.
    EXPECT_EQ(f.StringUses("x"), -1);
  }
  // The last column and the last row are themselves still inside the sheet.
  TCellStoreFixture f;
  EXPECT_NO_THROW(f.Store.SetFloat(16383, 1048575, 0, 1));
  EXPECT_EQ(f.Store.GetLastRow(), 1048575);
}

// A row with attributes and no cells counts for GetLastRow and for the row walk, but not for the
// used area. Dimension is read after CalcDimensions each time.
TEST(CellStoreWalk, RowsCellsAndUsedArea) {
  {
    TCellStoreFixture empty;
    EXPECT_EQ(empty.Store.GetLastRow(), -1);
    empty.Store.CalcDimensions();
    EXPECT_EQ(empty.Store.Dimension(), (TXLSCellArea{0, 0, 0, 0}));
    empty.Store.BeginIterate(0);
    EXPECT_FALSE(empty.Store.IterateNext());
  }
  TCellStoreFixture f;
  f.Store.SetFloat(3, 10, 0, 1);
  f.Store.SetFloat(1, 600, 0, 2);
  f.Store.InitRowAttrs(300, 0);
  f.Store.CalcDimensions();
  // The area lists first row, last row, first column, last column; row 300 has no cells and does
  // not affect it.
  EXPECT_EQ(f.Store.Dimension(), (TXLSCellArea{10, 600, 1, 3}));
  EXPECT_EQ(f.Store.GetLastRow(), 600);

  std::vector<std::string> rows;
  // Starts one before row 0, since IterateNextRow moves on before it reports a row.
  f.Store.SetIterateRow(-1);
  while (f.Store.IterateNextRow()) {
    std::string row = std::to_string(f.Store.CurrentRow()) + ":";
    while (f.Store.IterateNextCol()) row += " " + std::to_string(f.Store.CurrentCol());
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"10: 3", "300:", "600: 1"}));

  // Clear leaves one block, and the store must take new rows afterwards.
  f.Store.Clear();
  EXPECT_EQ(f.Store.GetLastRow(), -1);
  EXPECT_EQ(f.Store.BlockCount(), 1);
  f.Store.SetFloat(0, 5, 0, 1);
  EXPECT_EQ(f.Store.GetLastRow(), 5);

  TCellStoreFixture attributesOnly;
  attributesOnly.Store.InitRowAttrs(7, 0);
  attributesOnly.Store.CalcDimensions();
  EXPECT_EQ(attributesOnly.Store.Dimension(), (TXLSCellArea{0, 0, 0, 0}));
  EXPECT_EQ(attributesOnly.Store.GetLastRow(), 7);
}

// Random writes over several blocks against a plain map: every cell, the walk order and the
// used area must agree, and every string use must be accounted for.
TEST(CellStoreWalk, RandomWritesAgreeWithAMap) {
  using TValue = std::variant<std::monostate, double, std::string>;  // blank, number, text
  std::mt19937 random(29);
  for (int round = 0; round < 4; ++round) {
    TCellStoreFixture f;
    std::map<std::pair<int, int>, TValue> expected;  // (row, column)
    // Even rounds stay within 41 columns, where overwrites are more frequent. Odd rounds go up to
    // column 400, where a gap can pass 127 columns and need several gap bytes.
    std::uniform_int_distribution<int> rowOf(0, 700), colOf(0, round % 2 == 0 ? 40 : 400);
    std::uniform_int_distribution<int> kindOf(0, 9), smallInt(-40000, 40000);
    for (int write = 0; write < 6000; ++write) {
      const int row = rowOf(random), col = colOf(random);
      const int kind = kindOf(random);
      // Kind 0 gives hundredths that suit a compact code; kinds 1 to 3 give sevenths, which mostly
      // stay doubles. Texts run from "t-49" to "t49", 99 in all, so many cells share a string.
      if (kind < 4) {
        const double value = kind == 0 ? smallInt(random) / 100.0 : smallInt(random) * 1.0 / 7;
        f.Store.SetFloat(col, row, 0, value);
        expected[{row, col}] = value;
      } else if (kind < 8) {
        const std::string text = "t" + std::to_string(smallInt(random) % 50);
        f.Store.SetString(col, row, 0, text);
        expected[{row, col}] = text;
      } else {
        f.Store.SetBlankCell(col, row, 0);
        expected[{row, col}] = std::monostate{};
      }
    }
    std::map<std::pair<int, int>, TValue> walked;
    f.Store.BeginIterate(0);
    std::pair<int, int> previous{-1, -1};
    while (f.Store.IterateNext()) {
      const std::pair<int, int> at{f.Store.CurrentRow(), f.Store.CurrentCol()};
      // Strictly rising (row, column) pairs prove the order and also that no cell is handed out
      // twice.
      ASSERT_LT(previous, at);
      previous = at;
      const TXLSCellItem& item = f.Store.CurrentItem();
      switch (TXLSCellMMU::GetCellType(item)) {
        case xctFloat:
          walked[at] = TXLSCellMMU::GetFloat(item);
          break;
        case xctString:
          walked[at] = f.Store.GetStringText(item);
          break;
        case xctBlank:
          walked[at] = std::monostate{};
          break;
        default:
          FAIL() << "unexpected cell type";
      }
    }
    ASSERT_EQ(walked, expected);

    // Uses are counted from the cells that survive, not from the writes, so each overwritten text
    // must have been released. Blanks count towards the used area.
    std::map<std::string, int> uses;
    int minRow = INT_MAX, maxRow = -1, minCol = INT_MAX, maxCol = -1;
    for (const auto& [at, value] : expected) {
      if (const auto* text = std::get_if<std::string>(&value)) ++uses[*text];
      minRow = std::min(minRow, at.first), maxRow = std::max(maxRow, at.first);
      minCol = std::min(minCol, at.second), maxCol = std::max(maxCol, at.second);
    }
    for (const auto& [text, count] : uses) EXPECT_EQ(f.StringUses(text), count) << text;
    f.Store.CalcDimensions();
    EXPECT_EQ(f.Store.Dimension(), (TXLSCellArea{minRow, maxRow, minCol, maxCol}));
    EXPECT_EQ(f.Store.GetLastRow(), maxRow);
  }
}

// Begin clears the store's one helper before placing it; otherwise a result, reference or token
// list from the formula before would go into the next entry.
class CellStoreFormula : public ::testing::Test {
 protected:
  TCellStoreFixture F;
  TXLSFormulaHelper& Helper() { return F.Store.FormulaHelper(); }
  void Begin(int col, int row, int xf) {
    Helper().Clear();
    Helper().Col = col;
    Helper().Row = row;
    Helper().XF = xf;
  }
};

// Covers a text formula with a reference and a compiled one in the same row. The second is stored
// at column 0, ahead of the first, which must survive being moved.
TEST_F(CellStoreFormula, EntriesReadBackAsTheyWereStored) {
  F.Styles.XFs().Add();
  Begin(2, 0, 1);
  Helper().SetNumResult(3.5);
  Helper().Formula = "SUM(A1:B1)";
  Helper().SetRefText("C1:C3");
  F.Store.StoreFormula();
  // The length word 24 00 is 36 and leaves itself out: options 1, XF 2, result 8, text size 2,
  // marker 1, text 10 and reference area 12. The size 0A 00 does not include the marker 01.
  EXPECT_EQ(F.RowHex(0),
            "03 00 0D 00 00 00 00 00 00 00 2C 01 82 01 D4 24 00 40 01 00 00 00 00 00 00 00 0C "
            "40 0A 00 01 53 55 4D 28 41 31 3A 42 31 29 02 00 00 00 00 00 02 00 02 00 00 00");

  Begin(0, 0, 0);
  const std::uint8_t tokens[] = {0x1E, 0x05, 0x00};
  Helper().SetPtgs(tokens, 3);
  Helper().SetStrResult("h\xC3\xA9");
  F.Store.StoreFormula();

  TXLSCellItem item = F.Find(0, 0);
  EXPECT_EQ(TXLSCellMMU::GetCellType(item), xctStringFormula);
  EXPECT_EQ(TXLSCellMMU::GetFormulaStrResult(item), "h\xC3\xA9");
  EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(item));
  const std::uint8_t* ptgs = nullptr;
  // Three tokens come back as four bytes, because the raw read includes the FF marker of a
  // compiled body; FindFormula strips it.
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(item, ptgs), 4);
  EXPECT_EQ(HexBytes({ptgs, 4}), "FF 1E 05 00");
  const auto formula = F.Store.FindFormula(0, 0);
  ASSERT_TRUE(formula.has_value());
  EXPECT_TRUE(formula->Compiled);
  EXPECT_EQ(HexBytes(formula->Ptgs), "1E 05 00");

  item = F.Find(2, 0);
  EXPECT_EQ(TXLSCellMMU::GetXF(item), 1);
  EXPECT_EQ(TXLSCellMMU::GetFormulaNumResult(item), 3.5);
  F.Store.LoadFormula(item);
  EXPECT_EQ(Helper().Formula, "SUM(A1:B1)");
  EXPECT_EQ(Helper().GetRefText(), "C1:C3");
  EXPECT_EQ(F.Store.FindFormula(2, 0)->Source, "SUM(A1:B1)");
  EXPECT_FALSE(F.Store.FindFormula(1, 0).has_value());
  std::string source;
  EXPECT_THAT([&] { TXLSCellMMU::GetFormulaSource(F.Find(0, 0), source); },
              ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Formula is compiled")));
}

// Over a formula cell, SetString and SetFloat replace the result and leave the formula and XF
// alone. A string result is held in the entry itself, so it takes no use in the string table.
TEST_F(CellStoreFormula, ResultsChangeWithoutLosingUses) {
  F.Styles.XFs().Add();
  Begin(0, 0, 1);
  Helper().SetStrResult("old");
  Helper().Formula = "A2&\"\"";
  F.Store.StoreFormula();
  EXPECT_EQ(F.XFUses(1), 1);

  F.Store.SetString(0, 0, 0, "new");  // only the result changes; no shared string is used
  TXLSCellItem item = F.Find(0, 0);
  EXPECT_EQ(TXLSCellMMU::GetFormulaStrResult(item), "new");
  EXPECT_EQ(F.StringUses("new"), -1);
  F.Store.SetFloat(0, 0, 0, 2);  // the cell becomes a number formula
  item = F.Find(0, 0);
  EXPECT_EQ(TXLSCellMMU::GetCellType(item), xctFloatFormula);
  EXPECT_EQ(TXLSCellMMU::GetFloat(item), 2);
  EXPECT_EQ(F.XFUses(1), 1);
  F.Store.LoadFormula(item);
  EXPECT_EQ(Helper().Formula, "A2&\"\"");

  item = F.Find(1, 0);
  EXPECT_THAT([&] { F.Store.SetFormulaNumResult(item, 1, 1, 0); },
              ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Cell is not formula")));
  // Begin sets no result, and without one there is no cell type to store.
  Begin(1, 0, 0);
  EXPECT_THAT([&] { F.Store.StoreFormula(); },
              ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Invalid formula cell type")));
  EXPECT_THAT([&] { Helper().SetErrorResult(0); },
              ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Invalid error value")));
}

// An entry's length is one 16-bit word, so an overlong result has to give way to the formula text
// behind it. 32,756 two-byte units take 65,512 of at most 65,535 bytes.
TEST_F(CellStoreFormula, AStringResultTooLongForTheEntryIsCut) {
  Begin(0, 0, 0);
  Helper().Formula = "REPT(\"ab\",40000)";
  // 80,000 units, cut to 32,756: the last one kept would be the first half of the pair.
  Helper().SetStrResult(std::string(32755, 'a') + "\xF0\x9F\x98\x80" + std::string(47243, 'b'));
  F.Store.StoreFormula();
  const TXLSCellItem item = F.Find(0, 0);
  const int length = MMUGetU16(item.Data);
  EXPECT_LE(length, 0xFFFF);
  const std::string result = TXLSCellMMU::GetFormulaStrResult(item);
  // The lone half of the pair is dropped as well, which leaves 32,755 letters and valid text.
  EXPECT_EQ(result, std::string(32755, 'a'));
  F.Store.LoadFormula(item);
  EXPECT_EQ(Helper().Formula, "REPT(\"ab\",40000)");
  F.Store.SetFloat(1, 0, 0, 9);  // the row goes on after the long entry
  EXPECT_EQ(TXLSCellMMU::GetFloat(F.Find(1, 0)), 9);
}

}  // namespace
}  // namespace sscore

namespace sscore {
namespace {

// Pins the message for each misuse of a formula entry, then replaces a formula's text by tokens
// and finally damages an entry.
TEST_F(CellStoreFormula, MessagesOfTheFormulaEntries) {
  const auto raises = [](const char* message) {
    return ThrowsMessage<ssruntime::ESpreadsheet>(StrEq(message));
  };
  Begin(0, 0, 0);
  Helper().SetBoolResult(true);
  Helper().Formula = "A2>1";
  F.Store.StoreFormula();
  F.Store.SetFloat(1, 0, 0, 4);
  TXLSCellItem formula = F.Find(0, 0);
  const TXLSCellItem number = F.Find(1, 0);
  const std::uint8_t* ptgs = nullptr;
  std::string text;
  EXPECT_TRUE(TXLSCellMMU::GetFormulaBoolResult(formula));
  EXPECT_THAT([&] { TXLSCellMMU::XLateCellType(13); }, raises("Invalid XLate code"));
  EXPECT_THAT([&] { TXLSCellMMU::GetFormulaPtgs(formula, ptgs); },
              raises("Formula is not compiled"));
  EXPECT_THAT([&] { TXLSCellMMU::GetFormulaSource(number, text); }, raises("Invalid XLate code"));
  TXLSCellItem none;
  EXPECT_THAT([&] { F.Store.ReplaceFormulaPtgs(2, 0, 1, ptgs, none); }, raises("Invalid formula"));

  // Compiled in place of the text: the cell keeps its result and XF, the entry moves.
  const std::uint8_t compiled[] = {0xFF, 0x1D, 0x01};
  F.Store.ReplaceFormulaPtgs(0, 0, 3, compiled, formula);
  EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(formula));
  EXPECT_TRUE(TXLSCellMMU::GetFormulaBoolResult(formula));
  // The body shrinks from five bytes, marker and "A2>1", to three, so the neighbour's entry has to
  // be found at its new place.
  EXPECT_EQ(TXLSCellMMU::GetFloat(F.Find(1, 0)), 4);

  Begin(2, 0, 0);
  Helper().SetErrorResult(ssruntime::errNA);
  Helper().Formula = "NA()";
  F.Store.StoreFormula();
  TXLSCellItem damaged = F.Find(2, 0);
  EXPECT_EQ(TXLSCellMMU::GetFormulaErrorResult(damaged), ssruntime::errNA);
  // With XF 0 the entry has no XF word, which puts the marker at offset 6. The value 7 is neither
  // 01 for text nor FF for tokens, so both readers must refuse it.
  damaged.Data[2 + 1 + 1 + 2] = 7;  // the body's text marker: length word, options, result, size
  EXPECT_THAT([&] { F.Store.LoadFormula(damaged); }, raises("Invalid stored formula"));
  EXPECT_THAT([&] { TXLSCellMMU::GetFormulaSource(damaged, text); }, raises("Invalid formula"));
}

}  // namespace
}  // namespace sscore
