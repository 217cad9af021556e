#include "spreadsheet/runtime/XLSFormula5.h"

#include "platform/FormatSettings.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace ssruntime {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

class TFakeCells : public TXLSCellMMU {
 public:
  std::map<std::pair<int, int>, TXLSCellFormula> Formulas;
  std::optional<TXLSCellFormula> FindFormula(int col, int row) const override {
    const auto found = Formulas.find({col, row});
    if (found == Formulas.end()) return std::nullopt;
    return found->second;
  }
};

class FormulaHandlerTest : public ::testing::Test {
 protected:
  FormulaHandlerTest() : FHandler(FModel) {
    FModel.Sheets = {"Sheet1", "Sheet2", "Sheet3", "Sheet4"};
    FModel.ExternSheets = {{0, 0}, {1, 2}, {300, 300}};
  }
  std::vector<std::uint8_t> Encode(const std::string& text, int sheet = 0) {
    std::vector<std::uint8_t> code;
    FHandler.EncodeFormula(text, code, sheet);
    return code;
  }
  std::string Decode(const std::vector<std::uint8_t>& code, const TXLSCellMMU* cells = nullptr) {
    return FHandler.DecodeFormula(cells, 0, code, true);
  }

  TXLSFormulaSheets FModel;
  TXLSFormulaHandler FHandler;
};

TEST_F(FormulaHandlerTest, EncodesAndDecodes) {
  std::vector<std::uint8_t> code;
  EXPECT_EQ(FHandler.EncodeFormula("   ", code, 0), 0);
  EXPECT_TRUE(code.empty());
  EXPECT_EQ(FHandler.EncodeFormula("SUM(A1:A2)", code, 0), 17);
  EXPECT_EQ(Decode(code), "SUM(A1:A2)");
  EXPECT_EQ(EncodeFormulaText(FModel, "Sheet2!A1", code, -1), 8);
  EXPECT_EQ(Decode(code), "Sheet2!A1");
}

TEST_F(FormulaHandlerTest, LocaleSeparatorsStayAfterACellFormula) {
  platform::TFormatSettingsGuard restore;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ListSeparator = ';';
  std::vector<std::uint8_t> code;
  ASSERT_GT(FHandler.EncodeCellFormula("ROUND(1,5;0)", code, 0, 0, 0, false), 0);
  ASSERT_GT(FHandler.EncodeFormula("MAX(2,5;1)", code, 0), 0);
  EXPECT_EQ(Decode(code), "MAX(2,5;1)");
}

TEST_F(FormulaHandlerTest, CollectedErrorsGiveNoCode) {
  FModel.Errors().SetSaveToList(true);
  std::vector<std::uint8_t> code;
  EXPECT_EQ(FHandler.EncodeFormula("Sheet9!A1", code, 0), 0);
  EXPECT_TRUE(code.empty());
  EXPECT_EQ(FModel.Errors().LastError(), 4016);
  EXPECT_EQ(FHandler.EncodeFormula("1+", code, 0), 0);
  EXPECT_EQ(FModel.Errors().LastError(), 4006);
}

TEST_F(FormulaHandlerTest, DecodesSharedFormulaReferences) {
  TFakeCells cells;
  cells.Formulas[{3, 4}] = {true, Encode("SUM(A1:A2)"), {}};
  cells.Formulas[{5, 6}] = {false, {}, "A1*2"};
  const std::vector<std::uint8_t> shared = {ptg::kStoredShared, 3, 0, 4, 0, 0, 0};
  EXPECT_EQ(Decode(shared, &cells), "SUM(A1:A2)");
  EXPECT_EQ(Decode({ptg::kStoredShared, 5, 0, 6, 0, 0, 0}, &cells), "A1*2");
  EXPECT_EQ(Decode({ptg::kSharedRef, 3, 0, 4, 0, 0, 0}, &cells), "SUM(A1:A2)");
  cells.Formulas[{7, 7}] = {true, {ptg::kSharedRef, 7, 0, 7, 0, 0, 0}, {}};
  EXPECT_THAT(
      [&] {
        Decode({ptg::kSharedRef, 7, 0, 7, 0, 0, 0}, &cells);
      },
      ThrowsMessage<ESpreadsheet>(StrEq("Shared formula refers to itself")));
}

TEST_F(FormulaHandlerTest, OffsetsRelativeReferences) {
  struct TCase {
    const char* text;
    int colDelta;
    int rowDelta;
    const char* moved;
  };
  const TCase cases[] = {
      {"A1", 1, 2, "B3"},           {"A1", -1, 0, "#REF!"},      {"$A$1", 5, 5, "$A$1"},
      {"A$1+$A1", 1, 1, "B$1+$A2"}, {"A1:B2", 2, 0, "C1:D2"},    {"A1:B2", 0, -1, "#REF!"},
      {"A:B", 1, 5, "B:C"},         {"3:4", 7, 1, "4:5"},        {"Sheet2!A1", 1, 1, "Sheet2!A1"},
      {"XFD1", 1, 0, "#REF!"},      {"A1048576", 0, 1, "#REF!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto code = Encode(c.text);
    OffsetRelativeRefs(code, {.ColDelta = c.colDelta, .RowDelta = c.rowDelta});
    EXPECT_EQ(Decode(code), c.moved);
  }
}

TEST_F(FormulaHandlerTest, MovesFormulaTextKeepingItsLayout) {
  struct TCase {
    const char* text;
    int colDelta;
    int rowDelta;
    const char* moved;  // null: a reference would leave the sheet
  };
  const TCase cases[] = {
      {"CELL(\"width\",B:B )", 1, 0, "CELL(\"width\",C:C )"},
      {"B1\r\n+B2", 0, 2, "B3\r\n+B4"},
      {"TEXT(C17, CONCATENATE(\";;;\", B17))", 0, 1, "TEXT(C18, CONCATENATE(\";;;\", B18))"},
      {"Sheet2!A1+'My Sheet'!b$2+[1]Ext!A1", 2, 3, "Sheet2!C4+'My Sheet'!D$2+[1]Ext!C4"},
      {"$A$1+A$1+$A1+SUM(3:4)", 1, 1, "$A$1+B$1+$A2+SUM(4:5)"},
      {"\"A1\"&A1&Name1&LOG10(A1)", 0, 1, "\"A1\"&A2&Name1&LOG10(A2)"},
      {"Straße!A1 + \"日本\"", 1, 0, "Straße!B1 + \"日本\""},
      {"A1", 0, 0, "A1"},
      {"A1", -1, 0, nullptr},
      {"XFD1", 1, 0, nullptr},
      {"A1048576", 0, 1, nullptr},
  };
  TXLSTokenizer tokenizer(FModel.Errors());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TXLSMovableFormulaText text;
    ASSERT_TRUE(text.Assign(tokenizer, c.text));
    const std::optional<std::string> moved =
        text.Moved({.ColDelta = c.colDelta, .RowDelta = c.rowDelta});
    if (c.moved == nullptr)
      EXPECT_FALSE(moved.has_value()) << *moved;
    else
      EXPECT_EQ(moved.value_or("(none)"), c.moved);
  }
  TXLSMovableFormulaText blank;
  EXPECT_FALSE(blank.Assign(tokenizer, "  "));
}

TEST_F(FormulaHandlerTest, AdjustsSheetReferences) {
  struct TCase {
    const char* text;
    int index;
    int delta;
    const char* adjusted;
  };
  const TCase cases[] = {
      {"Sheet2!A1", 1, -1, "#REF!"},
      {"Sheet3!A1", 1, -1, "Sheet3!A1"},  // same sheet, now at index 1
      {"Sheet1!A1:B2", 1, -1, "Sheet1!A1:B2"},
      {"Sheet2!A1:B2", 1, -1, "#REF!"},
      {"Sheet2!A1", 1, 2, "Sheet4!A1"},
      {"Sheet1:Sheet2!A1", 1, -1, "Sheet1:Sheet1!A1"},
      {"Sheet2:Sheet4!A1", 1, -2, "Sheet4:Sheet4!A1"},
      {"Sheet2:Sheet3!A1", 1, -2, "#REF!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto code = Encode(c.text);
    AdjustSheetRefs(code, {.SheetIndex = c.index, .Delta = c.delta});
    if (c.delta < 0)
      FModel.Sheets.erase(FModel.Sheets.begin() + c.index,
                          FModel.Sheets.begin() + c.index - c.delta);
    EXPECT_EQ(Decode(code), c.adjusted);
    FModel.Sheets = {"Sheet1", "Sheet2", "Sheet3", "Sheet4"};
  }
}

TEST_F(FormulaHandlerTest, RedirectsReferencesFromOneSheetToAnother) {
  struct TCase {
    const char* text;
    const char* redirected;
    bool changed;
  };
  // Sheet2's references name Sheet4; the others stay.
  const TCase cases[] = {
      {"Sheet2!A1", "Sheet4!A1", true},
      {"SUM(Sheet2!A1:B2)+Sheet1!A1", "SUM(Sheet4!A1:B2)+Sheet1!A1", true},
      {"Sheet1:Sheet2!A1", "Sheet1:Sheet4!A1", true},
      {"Sheet2:Sheet3!A1:B2", "Sheet4:Sheet3!A1:B2", true},
      {"Sheet3!A1+A1", "Sheet3!A1+A1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto code = Encode(c.text);
    EXPECT_EQ(RedirectSheetRefs(code, 1, 3), c.changed);
    EXPECT_EQ(Decode(code), c.redirected);
  }
}

// A structured reference to a table of another sheet names the table by the index of its sheet:
// the index follows sheets inserted and deleted and a sheet taking another's place; a table
// whose sheet went reads back as #REF!.
TEST_F(FormulaHandlerTest, ReferencesToTablesOfOtherSheetsFollowTheirSheets) {
  const auto reset = [&] {
    FModel.Sheets = {"Sheet1", "Sheet2", "Sheet3", "Sheet4"};
    FModel.Tables.assign(4, {});
    FModel.Tables[1].Items.push_back({"Sales", 0, 10, 0, 1, 1, 0, {"ID", "AMT"}});
  };
  struct TCase {
    int index;
    int delta;
    const char* adjusted;
    bool changed;
  };
  const char* kText = "SUM(Sales[AMT])+ROWS(Sales[])";
  const TCase cases[] = {
      {0, 2, kText, false},  // two sheets before the table's
      {2, 1, kText, false},  // one after it
      {0, -1, kText, false},
      {2, -2, kText, false},
      {1, -1, "SUM(#REF!)+ROWS(#REF!)", true},
      {0, -3, "SUM(#REF!)+ROWS(#REF!)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.delta));
    reset();
    auto code = Encode(kText);
    EXPECT_EQ(AdjustSheetRefs(code, {.SheetIndex = c.index, .Delta = c.delta}), c.changed);
    if (c.delta < 0) {
      FModel.Sheets.erase(FModel.Sheets.begin() + c.index,
                          FModel.Sheets.begin() + c.index - c.delta);
      FModel.Tables.erase(FModel.Tables.begin() + c.index,
                          FModel.Tables.begin() + c.index - c.delta);
    } else {
      FModel.Sheets.insert(FModel.Sheets.begin() + c.index, c.delta, "New");
      FModel.Tables.insert(FModel.Tables.begin() + c.index, c.delta, {});
    }
    EXPECT_EQ(Decode(code), c.adjusted);
  }

  reset();
  auto code = Encode(kText);
  EXPECT_TRUE(RedirectSheetRefs(code, 1, 3));
  std::swap(FModel.Tables[1], FModel.Tables[3]);
  EXPECT_EQ(Decode(code), kText);
  EXPECT_FALSE(RedirectSheetRefs(code, 1, 2));
}

TEST_F(FormulaHandlerTest, FindsPlainReferences) {
  TXLSPtgsArea area;
  EXPECT_EQ(PtgsToArea(FModel, Encode("Sheet1!A1:B2"), area), xpaArea);
  EXPECT_EQ(area.SheetIndex, 0);
  EXPECT_EQ(area.Row1, 0);
  EXPECT_EQ(area.Row2, 1);
  EXPECT_EQ(area.Col1, 0);
  EXPECT_EQ(area.Col2, 1);
  EXPECT_EQ(PtgsToArea(FModel, Encode("Sheet2!$C$3"), area), xpaCell);
  EXPECT_EQ(area.Col1, 0x8002);
  EXPECT_EQ(area.Row1, static_cast<int>(0x80000002u));
  EXPECT_EQ(PtgsToArea(FModel, Encode("A1+1"), area), xpaNone);
  // BIFF8 ptgRef3d through EXTERNSHEET entries 1 and 2.
  EXPECT_EQ(PtgsToArea(FModel, std::vector<std::uint8_t>{0xFF, 0x3A, 1, 0, 4, 0, 2, 0xC0}, area),
            xpaCell);
  EXPECT_EQ(area.SheetIndex, 1);
  EXPECT_EQ(PtgsToArea(FModel, std::vector<std::uint8_t>{0xFF, 0x3A, 2, 0, 4, 0, 2, 0xC0}, area),
            xpaExternal);
  EXPECT_EQ(PtgsToArea(FModel, std::vector<std::uint8_t>{0xFF, 0x3A, 9, 0, 4, 0, 2, 0xC0}, area),
            xpaNone);
}

TEST_F(FormulaHandlerTest, WalksTokens) {
  const auto code = Encode("SUM(A1,\"ab\")+MYF()");
  std::vector<int> ids;
  TXLSIteratePtgs walk(code);
  while (walk.Next()) ids.push_back(walk.Current()[0]);
  EXPECT_THAT(ids, ElementsAre(0x84, 0x8A, 0x82, 0xF2, 0x03));
  const std::vector<std::uint8_t> damaged = {0x84, 0x00};
  TXLSIteratePtgs broken(damaged);
  EXPECT_THROW(broken.Next(), ESpreadsheet);
  const std::vector<std::uint8_t> unknown = {0x8B};
  TXLSIteratePtgs stranger(unknown);
  EXPECT_THAT([&] { stranger.Next(); }, ThrowsMessage<ESpreadsheet>(StrEq("Unknown ptgs 8B")));
}

TEST(DecodeFmla97, ReadsBiff8Tokens) {
  struct TCase {
    std::vector<std::uint8_t> tokens;
    const char* text;
  };
  const TCase cases[] = {
      {{0xFF, 0x1E, 1, 0, 0x1E, 2, 0, 0x03}, "1+2"},
      {{0x24, 0, 0, 0, 0xC0}, "A1"},
      {{0x24, 2, 0, 3, 0x00}, "$D$3"},
      {{0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0, 0x22, 1, 4, 0}, "SUM(A1:B2)"},
      {{0x17, 3, 0, 'a', '"', 'b'}, "\"a\"\"b\""},
      {{0x1C, 0x07, 0x1D, 1, 0x10}, "#DIV/0!,TRUE"},
      // The intersection operator is one byte in a file, also as the formula's last token.
      {{0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0, 0x25, 0, 0, 1, 0, 1, 0xC0, 2, 0xC0, 0x0F},
       "A1:B2 B1:C2"},
      {{0x1F, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.5"},
      {{0x3A, 0, 0, 0, 0, 0, 0xC0}, "[ExternSheet]A1"},
      {{0x23, 1, 0, 0, 0}, "[EXTERNNAME]"},
      {{0x2C, 0xFF, 0xFF, 0x01, 0xC0}, "C4"},  // one row up, one column right of C5... of B5
      {{0x1E, 5, 0, 0x1E, 6, 0, 0x21, 0x1B, 0}, "ROUND(5,6)"},
      {{0x02, 0, 0}, "Unknown ptg[02]"},
      {{0x03}, "<Val missing>"},
      {{}, "[ERROR]"},
      {{0xFE, 21, 0, 0x40, 0, 0,    0,    0,    0, 0, 0, 1, 0, 0, 0x01, 0,
        0,    0,  0, 0,    0, 0xF0, 0x3F, 0x04, 1, 0, 0, 0, 0, 0, 0,    0},
       "{1,TRUE}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeFmla97(c.tokens, ',', nullptr, 1, 4), c.text);
  }
  EXPECT_THAT(
      [] {
        DecodeFmla97(std::vector<std::uint8_t>{0x22, 2, 4, 0}, ',', nullptr, 0, 0);
      },
      ThrowsMessage<ESpreadsheet>(StrEq("Function arguments missing")));
  const TFmla97NameFn names = [](int kind, int index1, int) {
    return kind == 2 ? "Data!" : "Name" + std::to_string(index1);
  };
  EXPECT_EQ(
      DecodeFmla97(std::vector<std::uint8_t>{0x3A, 0, 0, 0, 0, 0, 0xC0, 0x23, 3, 0, 0, 0, 0x03},
                   ',', names, 0, 0),
      "Data!A1+Name3");
}

TEST(DecodeFmla97, MemoryTokensPushNothingAndKeepTheirAreasFromLaterArrays) {
  // tMemNoMem once ended the formula as "Unknown ptg[28]"; a tMemArea's area list, which
  // precedes the array constants in the trailing data, was read as the array.
  const std::vector<std::uint8_t> noMem = {0x28, 0, 0, 0, 0, 3, 0, 0x1E, 7, 0};
  EXPECT_EQ(DecodeFmla97(noMem, ',', nullptr, 0, 0), "7");
  std::vector<std::uint8_t> memArea = {0xFE, 22, 0, 0x26, 0, 0, 0, 0, 8, 0};
  memArea.insert(memArea.end(), {0x60, 0, 0, 0, 0, 0, 0, 0});                 // tArray
  memArea.insert(memArea.end(), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});              // one area (not read)
  memArea.insert(memArea.end(), {0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40});  // {2}
  EXPECT_EQ(DecodeFmla97(memArea, ',', nullptr, 0, 0), "{2}");
}

TEST(CheckFmla97, RefusesTokensThatDoNotDecodeToTheirEnd) {
  // Tokens as a FORMULA record holds them: tokenLength bytes, then the trailing data.
  struct TCase {
    const char* label;
    std::vector<std::uint8_t> data;
    std::size_t tokenLength;
    const char* message;  // empty: accepted
  };
  const std::vector<std::uint8_t> array = {0x60, 0, 0, 0, 0, 0, 0, 0};
  const auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const TCase cases[] = {
      {"sum", {0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0, 0x22, 1, 4, 0}, 13, ""},
      {"string, wide", {0x17, 2, 1, 'a', 0, 'b', 0}, 7, ""},
      {"choose", {0x1E, 1, 0, 0x19, 0x04, 1, 0, 4, 0, 8, 0, 0x1E, 2, 0, 0x19, 0x08, 3, 0}, 18, ""},
      {"shared", {0x01, 0, 0, 0, 0}, 5, ""},
      {"data table", {0x02, 0, 0, 0, 0}, 5, ""},
      {"name", {0x23, 2, 0, 0, 0}, 5, ""},
      {"names of other books", {0x39, 0, 0, 9, 0, 0, 0}, 7, ""},
      {"memory", {0x28, 0, 0, 0, 0, 3, 0, 0x1E, 7, 0}, 10, ""},
      {"array, text and number",
       join(array, {1, 0, 0, 0x02, 2, 0, 0, 'h', 'i', 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), 8, ""},
      {"memory area, then array",
       join(join({0x26, 0, 0, 0, 0, 0, 0}, array),
            {1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0x04, 1, 0, 0, 0, 0, 0, 0, 0}),
       15, ""},
      {"extended", {0x18, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 15, ""},
      {"string past the tokens",
       {0x17, 16, 0, 'a', 'b', 'c'},
       6,
       "Formula token 17 at byte 0 runs past the end of the formula"},
      {"cut reference",
       {0x1E, 1, 0, 0x24, 0, 0},
       6,
       "Formula token 24 at byte 3 runs past the end of the formula"},
      {"choose of 65,535 offsets",
       {0x1E, 1, 0, 0x19, 0x04, 0xFF, 0xFF, 0x1E, 1, 0},
       10,
       "Formula token 19 at byte 3 runs past the end of the formula"},
      {"attribute cut",
       {0x19, 0x40},
       2,
       "Formula token 19 at byte 0 runs past the end of the formula"},
      {"zero byte", {0x1E, 1, 0, 0x00}, 4, "Formula token 00 at byte 3 is no token"},
      {"gap of the ids", {0x3E}, 1, "Formula token 3E at byte 0 is no token"},
      {"our own id", {0x89, 1, 0, 0, 0}, 5, "Formula token 89 at byte 0 is no token"},
      {"shared later",
       {0x1E, 1, 0, 0x01, 0, 0, 0, 0},
       8,
       "Formula token 01 at byte 3 is no token here"},
      {"unknown extended token",
       {0x18, 0x55, 0, 0, 0, 0},
       6,
       "Formula token 18 at byte 0 holds unknown extended token 55"},
      {"array without constant", array, 8,
       "Formula token 60 at byte 0 has no whole array constant"},
      {"array constant cut", join(array, {1, 1, 0, 0x01, 0, 0}), 8,
       "Formula token 60 at byte 0 has no whole array constant"},
      {"array value of no type", join(array, {0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}), 8,
       "Formula token 60 at byte 0 has no whole array constant"},
      {"memory area without its list",
       {0x26, 0, 0, 0, 0, 0, 0},
       7,
       "Formula token 26 at byte 0 has no whole memory area"},
      {"name 0", {0x23, 0, 0, 0, 0}, 5, "Formula token 23 at byte 0 names defined name 0 of 2"},
      {"name 0x80000000",
       {0x43, 0, 0, 0, 0x80, 0, 0},
       7,
       "Formula token 43 at byte 0 names defined name 2147483648 of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (*c.message == '\0') {
      EXPECT_NO_THROW(CheckFmla97(c.data, c.tokenLength, 2));
      // The token sizes that writers walk by step through the same tokens to their end.
      std::size_t pos = 0;
      while (pos < c.tokenLength) {
        const std::size_t size = Fmla97TokenSize(c.data.data() + pos, c.tokenLength - pos);
        ASSERT_GT(size, 0u) << "at byte " << pos;
        pos += size;
      }
      EXPECT_EQ(pos, c.tokenLength);
    } else {
      EXPECT_THAT([&] { CheckFmla97(c.data, c.tokenLength, 2); },
                  ThrowsMessage<ESpreadsheet>(StrEq(c.message)));
    }
  }
}

TEST(XLSFormulaHandler, DefinedNameIndexesOutsideTheTableDecodeAsUnknown) {
  // A tName of index 0x80000000 read from an .xls file overflowed "index - 1" (signed).
  TXLSFormulaSheets model;
  TXLSFormulaHandler handler(model);
  for (const std::uint32_t index : {0x80000000u, 0u, 0xFFFFFFFFu, 7u}) {
    SCOPED_TRACE(index);
    const std::vector<std::uint8_t> code = {0xFF,
                                            0x23,
                                            static_cast<std::uint8_t>(index),
                                            static_cast<std::uint8_t>(index >> 8),
                                            static_cast<std::uint8_t>(index >> 16),
                                            static_cast<std::uint8_t>(index >> 24)};
    EXPECT_EQ(handler.DecodeFormula(nullptr, 0, code, false), "[EXTERNNAME]");
  }
}

TEST(FixupSharedFormula, MakesRelativeTokensConcrete) {
  // ptgRefN (value class) one row down, one column left; ptgAreaN with an absolute corner.
  std::vector<std::uint8_t> tokens = {0x4C, 1, 0, 0xFF, 0xC0, 0x2D, 0, 0, 5, 0, 0, 0xC0, 7, 0x00};
  FixupSharedFormula(true, tokens, 3, 10);
  EXPECT_THAT(tokens, ElementsAre(0x44, 11, 0, 2, 0xC0, 0x25, 10, 0, 5, 0, 3, 0xC0, 7, 0x00));
  std::vector<std::uint8_t> unknown = {0x02, 0, 0, 0, 0};
  EXPECT_THAT([&] { FixupSharedFormula(true, unknown, 0, 0); },
              ThrowsMessage<ESpreadsheet>(StrEq("Unknown ptg[02] in Shared Formula")));
}

}  // namespace
}  // namespace ssruntime
