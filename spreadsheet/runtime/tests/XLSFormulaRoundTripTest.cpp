#include "platform/FormatSettings.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSEncodeFmla5.h"
#include "spreadsheet/runtime/XLSTokenizer5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace ssruntime {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Three sheets, a local and a global name, one external book and a table on Sheet1 (B2:D10 with
// a header row and a totals row, columns Region, Amount and "Odd [x]").
class FormulaTest : public ::testing::Test {
 protected:
  FormulaTest() {
    FModel.Sheets = {"Sheet1", "Sheet2", "My Sheet", "It's", "2024", "A1"};
    FModel.Names = {{"Rate", -1}, {"Local", 0}};
    FModel.Books = {{"Other.xlsx", {"Data", "More Data"}}};
    TXc12Tables tables;
    tables.Items.push_back({"Sales", 1, 9, 1, 3, 1, 1, {"Region", "Amount", "Odd [x]"}});
    FModel.Tables = {tables};
  }

  std::string Hex(const std::string& text, int sheet = 0) {
    const auto code = Encode(text, sheet);
    std::string hex;
    for (std::uint8_t byte : code) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%s%02X", hex.empty() ? "" : " ", byte);
      hex += digits;
    }
    return hex;
  }

  std::vector<std::uint8_t> Encode(const std::string& text, int sheet = 0, int col = -1,
                                   int row = -1) {
    TXLSTokenizer tokenizer(FModel.Errors());
    tokenizer.SetText(text);
    const auto tokens = tokenizer.Tokenize();
    std::vector<std::uint8_t> code;
    if (!tokens) return code;
    TXLSFormulaEncoder encoder(FModel);
    encoder.Encode(*tokens, code, sheet, col, row);
    return code;
  }

  std::string RoundTrip(const std::string& text, int sheet = 0) {
    const auto code = Encode(text, sheet);
    TXLSFormulaDecoder decoder(FModel);
    return decoder.Decode(nullptr, sheet, true, code);
  }

  TXLSFormulaSheets FModel;
};

TEST_F(FormulaTest, EncodesTheDocumentedByteLayouts) {
  struct TCase {
    const char* text;
    const char* hex;
  };
  const TCase cases[] = {
      {"1+2", "89 01 00 00 00 89 02 00 00 00 03"},
      {"TRUE", "1D 01"},
      {"#N/A", "1C 07"},
      {"'My Sheet'!$B$3", "A2 02 00 00 80 01 80 02"},
      {"SUM(A1,B1)", "84 00 00 00 00 00 00 84 00 00 00 00 01 00 82 02 04 00"},
      {"SUM()", "82 00 04 00"},
      {"PI()", "81 13 00"},
      {"(A1,B1)", "84 00 00 00 00 00 00 84 00 00 00 00 01 00 10 15"},
      {"A1,B1", "84 00 00 00 00 00 00 84 00 00 00 00 01 00 10"},
      {"IF(A1,,2)", "84 00 00 00 00 00 00 F1 89 02 00 00 00 82 03 01 00"},
      {"{1,2;3,4}",
       "89 01 00 00 00 89 02 00 00 00 89 03 00 00 00 89 04 00 00 00 80 02 00 02 00 00 00"},
      {"2^3^2", "89 02 00 00 00 89 03 00 00 00 07 89 02 00 00 00 07"},
      {"1=2<3", "89 01 00 00 00 89 02 00 00 00 89 03 00 00 00 09 0B"},
      {"MYFUNC(1)", "89 01 00 00 00 F2 01 06 00 4D 00 59 00 46 00 55 00 4E 00 43 00"},
      {"-2147483647", "89 FF FF FF 7F 13"},
      {"2147483648", "1F 00 00 00 00 00 00 E0 41"},
      {"\"a\"", "8A 01 00 61 00"},
      {"T.DIST(1,2,TRUE)", "89 01 00 00 00 89 02 00 00 00 1D 01 82 03 22 03"},
      {"A1 B1", "84 00 00 00 00 00 00 84 00 00 00 00 01 00 0F 01"},
      {"Rate", "83 00 00"},
      {"Nothing", "1C 05"},
      {"Sheet2!#REF!", "B0 00 00 00 00 00 00 04"},
      {"A:B", "86 00 00 00 00 FF FF 0F 00 00 00 01 00"},
      {"[1]Data!A1", "A4 00 00 00 00 00 00 00 00 00"},
      {"Sales[Amount]",
       "BD 00 00 01 00 86 02 00 00 00 08 00 00 00 02 00 02 00 BC 00 00 FF FF 01 86 02 00 00 00 08 "
       "00 00 00 01 00 03 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex(c.text), c.hex);
  }
}

TEST_F(FormulaTest, DecodingGivesBackTheText) {
  const char* const formulas[] = {
      "1+2*3",
      "(1+2)*3",
      "-A1^2",
      "2^-2",
      "A1&\"x\"",
      "1=2<3",
      "A1<>B1",
      "50%",
      "+A1",
      "A1:B2",
      "$A$1:B$2",
      "A:C",
      "$A:$C",
      "2:5",
      "$2:$5",
      "XFD1048576",
      "A1 B1",
      "(A1,B1)",
      "A1:OFFSET(A1,1,1)",
      "SUM(A1:A10)",
      "SUM()",
      "PI()",
      "IF(A1>0,\"yes\",\"no\")",
      "IF(A1,,2)",
      "ROUND(A1,2)",
      "VLOOKUP(A1,Sheet2!A:B,2,FALSE)",
      "LOG10(100)",
      "MYFUNC(1,2)",
      "_xlfn.STDEV.S(A1:A5)",
      "T.DIST(1,2,TRUE)",
      "ROUND(1)",
      "Sheet2!A1",
      "'My Sheet'!A1:B2",
      "'It''s'!A1",
      "'2024'!A1",
      "'A1'!B2",
      "Sheet1:Sheet2!A1",
      "'Sheet1:My Sheet'!A1:B2",
      "[1]Data!A1",
      "'[1]More Data'!$A$1:B2",
      "'[1]Data:More Data'!A1",
      "{1,2;3,4}",
      "{1,-2;-3,4}",
      "{\"a\",TRUE;#N/A,1.5}",
      "\"say \"\"hi\"\"\"",
      "#DIV/0!",
      "#NULL!",
      "#GETTING_DATA",
      "TRUE",
      "FALSE",
      "Rate*2",
      "Local",
      "1.5",
      "1E20",
      "1E-5",
      "0.001",
      "Sales[]",
      "Sales[Amount]",
      "Sales[[#Headers],[Amount]]",
      "Sales[[#Data],[Region]:[Amount]]",
      "Sales[#All]",
      "Sales[Odd '[x']]",
      "SUM(Sales[Amount])+1",
  };
  for (const char* text : formulas) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RoundTrip(text), text);
  }
}

TEST_F(FormulaTest, ReportsEncoderErrors) {
  struct TCase {
    const char* text;
    const char* message;
  };
  const TCase cases[] = {
      {"(1,2)", "E4018: Invalid use of operator"},
      {"{1,2;3}", "E4022: Array constant columns not the same on each row"},
      {"{1,2,3;4}", "E4022: Array constant columns not the same on each row"},
      {"Sheet9!A1", "E4016: Uknown sheet name \"Sheet9\""},
      {"[Nope.xlsx]Data!A1", "E4012: Invalid workbook name"},
      // A book number beyond int once escaped as std::out_of_range (found by fuzzing).
      {"'[3333333333332]Data'!A1", "E4012: Invalid workbook name"},
      {"[0]Data!A1", "E4012: Invalid workbook name"},
      {"Nope[Amount]", "E4024: Unknown table \"Nope\""},
      {"Sales[Price]", "E4025: Unknown table columns \"Price\""},
      {"Sales[#Sums]", "E4026: Unknown table special \"Sums\""},
      {"Sales[[#All],[#Data]]", "E4026: Unknown table special \"All\""},
      {"Sales[[Amount],[#Data]]", "E4030: Table specials must be first in expression"},
      {"[Amount]", "E4024: Unknown table \"at no cell\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT([&] { (void)Encode(c.text); }, ThrowsMessage<ESpreadsheet>(StrEq(c.message)));
  }
}

// The encoder once stored formulas that the decoder then refused with "Out of decode stack":
// both now hold the same limit of pending values, and the last formula within it round-trips.
TEST_F(FormulaTest, EncoderRefusesWhatTheDecoderCouldNotRead) {
  const auto repeated = [](int count, const std::string& head, const std::string& tail) {
    std::string text;
    for (int i = 0; i < count; ++i) text += head;
    text += "1";
    for (int i = 0; i < count; ++i) text += tail;
    return text;
  };
  const auto array = [](int items) {
    std::string text = "{1";
    for (int i = 1; i < items; ++i) text += ",1";
    return text + "}";
  };
  const std::string tooComplex = "E4034: Formula is too complex: more than 256 values pending";
  for (const std::string& text : {array(300), array(257), repeated(300, "1+(", ")")}) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_THAT([&] { (void)Encode(text); }, ThrowsMessage<ESpreadsheet>(StrEq(tooComplex)));
  }
  for (const std::string& text : {array(256), repeated(255, "1+(", ")"), repeated(300, "(", ")")}) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(RoundTrip(text), text);
  }
}

TEST_F(FormulaTest, BareColumnFindsTheTableOfTheCell) {
  TXLSFormulaDecoder decoder(FModel);
  EXPECT_EQ(decoder.Decode(nullptr, 0, true, Encode("[Amount]*2", 0, 2, 4)), "[Amount]*2");
}

TEST_F(FormulaTest, DecodesWithTheCurrentSeparators) {
  platform::TFormatSettingsGuard restore;
  const auto code = Encode("SUM(1.5,A1,B1)");
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ListSeparator = ';';
  TXLSFormulaDecoder decoder(FModel);
  EXPECT_EQ(decoder.Decode(nullptr, 0, true, code), "SUM(1,5;A1;B1)");
}

TEST_F(FormulaTest, DecoderRejectsDamagedCode) {
  TXLSFormulaDecoder decoder(FModel);
  const auto decode = [&](std::vector<std::uint8_t> code) {
    return decoder.Decode(nullptr, 0, true, code);
  };
  EXPECT_THAT([&] { decode({0x03}); }, ThrowsMessage<ESpreadsheet>(StrEq("Empty decode stack")));
  EXPECT_THAT([&] { decode({0x00}); }, ThrowsMessage<ESpreadsheet>(StrEq("Illegal ptgs 00")));
  EXPECT_THAT([&] { decode({0x77}); }, ThrowsMessage<ESpreadsheet>(StrEq("Unknown Ptg \"77\"")));
  EXPECT_THAT(
      [&] {
        decode({0x84, 0x00});
      },
      ThrowsMessage<ESpreadsheet>(
          StrEq("Formula token 84 at byte 0 runs past the end of the formula")));
  EXPECT_THAT(
      [&] {
        decode({0x8A, 0xFF, 0x00, 0x41});
      },
      ThrowsMessage<ESpreadsheet>(
          StrEq("Formula token 8A at byte 0 runs past the end of the formula")));
  EXPECT_THAT(
      [&] {
        decode({0xB8, 0, 0, 0, 0, 0, 0});
      },
      ThrowsMessage<ESpreadsheet>(StrEq("Decode formula with ACells = Nil")));
  std::vector<std::uint8_t> deep;
  for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {0x1D, 0x01});
  EXPECT_THAT([&] { decode(deep); }, ThrowsMessage<ESpreadsheet>(StrEq("Out of decode stack")));
  EXPECT_EQ(decode({}), "");
  EXPECT_EQ(decode({0x84, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00}), "C$1");
  EXPECT_EQ(decode({0x86, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "A1:A1");
}

// Row 0x7FFFFFFF once overflowed into "$AVLH$-2147483648": coordinates beyond the sheet are no
// cell and decode as #REF!; the sheet's last cell still decodes.
TEST_F(FormulaTest, CoordinatesBeyondTheSheetDecodeAsRefError) {
  TXLSFormulaDecoder decoder(FModel);
  struct TCase {
    const char* what;
    std::vector<std::uint8_t> code;
    const char* text;
  };
  const TCase cases[] = {
      {"row 0x7FFFFFFF, column 0x7FFF", {0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "#REF!"},
      {"row 1048576", {0x84, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}, "#REF!"},
      {"column 16384", {0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}, "#REF!"},
      {"last cell", {0x84, 0xFF, 0xFF, 0x0F, 0x00, 0xFF, 0x3F}, "XFD1048576"},
      {"area ending beyond", {0x86, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0}, "#REF!"},
      {"3-D reference", {0xA2, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 1}, "Sheet2!#REF!"},
      {"data table input",
       {0xBA, 0x08, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
       "TABLE(#REF!,)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoder.Decode(nullptr, 0, true, c.code), c.text);
  }
}

TEST(QuoteSheetName, QuotesWhatTheTokenizerCouldNotReadBare) {
  struct TCase {
    const char* name;
    const char* text;
  };
  const TCase cases[] = {
      {"Sheet1", "Sheet1"}, {"Data 2024", "'Data 2024'"}, {"It's", "'It''s'"}, {"2024", "'2024'"},
      {"AB12", "'AB12'"},   {"Sheet_1", "'Sheet_1'"},     {"", "''"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteSheetName(c.name), c.text);
  }
}

}  // namespace
}  // namespace ssruntime
