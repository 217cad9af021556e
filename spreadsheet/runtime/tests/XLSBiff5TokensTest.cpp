// BIFF5 formula tokens to BIFF8 and back: sizes and layouts change, the jumps of IF and CHOOSE
// follow, and what BIFF5 can not hold is refused instead of written wrong.
#include "spreadsheet/runtime/XLSDecodeFmla5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssruntime {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Sheet i of a 3-D reference is EXTERNSHEET entry 10 + i; texts are Latin-1 in the file.
int Xti(int first, int last) {
  return first == last ? 10 + first : -1;
}

bool Latin1(const std::u16string& units, std::string& bytes) {
  bytes.clear();
  for (const char16_t unit : units) {
    if (unit > 0xFF) return false;
    bytes.push_back(static_cast<char>(unit));
  }
  return true;
}

TBytes ToBiff8(const TBytes& biff5) {
  TBytes out;
  EXPECT_TRUE(Biff5TokensToBiff8(biff5, Xti, out));
  return out;
}

// IF(A1>1,"big","small") as BIFF5 tokens: the IF jump skips "big" and the GOTO, the GOTO
// skips "small" and the function token, less one.
const TBytes kIf5 = {0x24, 0x00, 0xC0, 0x00,                 // A1, relative
                     0x1E, 0x01, 0x00, 0x0D,                 // 1, >
                     0x19, 0x02, 9,    0x00,                 // IF jump
                     0x17, 0x03, 'b',  'i',  'g',            // "big"
                     0x19, 0x08, 10,   0x00,                 // GOTO
                     0x17, 0x05, 's',  'm',  'a', 'l', 'l',  // "small"
                     0x42, 0x03, 0x01, 0x00};                // IF, 3 arguments

// CHOOSE(2,B3:C4,"x") with its jump table of three offsets.
const TBytes kChoose5 = {0x1E, 0x02, 0x00,                                    // 2
                         0x19, 0x04, 0x02, 0x00, 6,    0,    17,   0, 24, 0,  // table
                         0x25, 0x02, 0xC0, 0x03, 0xC0, 0x01, 0x02,            // B3:C4
                         0x19, 0x08, 10,   0x00,                              // GOTO
                         0x17, 0x01, 'x',                                     // "x"
                         0x19, 0x08, 3,    0x00,                              // GOTO
                         0x42, 0x03, 0x64, 0x00};                             // CHOOSE

TEST(Biff5Tokens, JumpsAreMeasuredAgainInTheOtherForm) {
  const TBytes biff8 = ToBiff8(kIf5);
  // A1 takes 5 bytes, each text one flag byte more: IF skips 6 + 4, GOTO 8 + 4 - 1.
  const TBytes expected = {0x24, 0x00, 0x00, 0x00, 0xC0, 0x1E, 0x01, 0x00, 0x0D, 0x19, 0x02, 10,
                           0x00, 0x17, 0x03, 0x00, 'b',  'i',  'g',  0x19, 0x08, 11,   0x00, 0x17,
                           0x05, 0x00, 's',  'm',  'a',  'l',  'l',  0x42, 0x03, 0x01, 0x00};
  EXPECT_EQ(biff8, expected);
  EXPECT_EQ(DecodeFmla97(biff8, ',', nullptr, 0, 0), "IF(A1>1,\"big\",\"small\")");
  EXPECT_EQ(DecodeFmla97(ToBiff8(kChoose5), ',', nullptr, 0, 0), "CHOOSE(2,B3:C4,\"x\")");
}

TEST(Biff5Tokens, WhatBothFormsHoldComesBackByteForByte) {
  const std::vector<TBytes> cases = {
      kIf5,
      kChoose5,
      {0x44, 0x05, 0x00, 0x03, 0x1F, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0x05},  // $D$6*1.5
      {0x23, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // a defined name
      {0x2A, 0x00, 0x00, 0x00, 0x2B, 0, 0, 1, 0, 2, 3},                    // #REF! cell and area
      {0x1D, 0x01, 0x1C, 0x07, 0x16, 0x21, 0x22, 0x00},                    // TRUE, #DIV/0!, ...
      {0x20, 0, 0, 0, 0, 0, 0, 0},                                         // an array
  };
  for (const TBytes& biff5 : cases) {
    TBytes back;
    EXPECT_TRUE(Biff8TokensToBiff5(ToBiff8(biff5), Latin1, back));
    EXPECT_EQ(back, biff5);
  }
}

TEST(Biff5Tokens, WhatBiff5CanNotHoldIsRefused) {
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"row 16,384", {0x24, 0x00, 0x40, 0x00, 0xC0}},
      {"column 256", {0x24, 0x00, 0x00, 0x00, 0xC1}},
      {"3-D reference", {0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"external name", {0x39, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {"relative token of a shared formula", {0x2C, 0x00, 0x00, 0x00, 0xC0}},
      {"text beyond the code page", {0x17, 0x01, 0x01, 0x16, 0x04}},
      {"token cut short", {0x25, 0x00, 0x00}},
  };
  for (const auto& [what, biff8] : cases) {
    TBytes out;
    EXPECT_FALSE(Biff8TokensToBiff5(biff8, Latin1, out)) << what;
  }
}

// 3-D references name their sheets in BIFF5: entry 10 + i is sheet i, which the BIFF5 form
// names by EXTERNSHEET entry -(i + 1); entry 20 is a sheet that went, 30 another workbook's.
TEST(Biff5Tokens, ThreeDReferencesNameTheirSheetsInTheBiff5Form) {
  const TBiff8SheetsFn sheets = [](int xti, TBiff5Sheets& named) {
    if (xti == 30) return false;
    named.ExternSheet = static_cast<std::int16_t>(xti == 20 ? -1 : -(xti - 10 + 1));
    named.First = named.Last = xti == 20 ? -1 : xti - 10;
    return true;
  };
  // Other!$A$1 (sheet 2) and SUM(Sheet1!A1:B2) relative, as a file of BIFF5 holds them.
  const TBytes ref5 = {0x5A, 0xFD, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0x00, 0x00, 0x00};
  const TBytes area5 = {0x3B, 0xFF, 0xFF, 0, 0,    0,    0,    0,    0,    0,   0,
                        0,    0,    0,    0, 0x00, 0xC0, 0x01, 0xC0, 0x00, 0x01};
  for (const TBytes& biff5 : {ref5, area5}) {
    TBytes back;
    EXPECT_TRUE(Biff8TokensToBiff5(ToBiff8(biff5), Latin1, back, sheets));
    EXPECT_EQ(back, biff5);
  }
  // A sheet that went: the reference error of the same form and class.
  TBytes gone = ToBiff8(ref5);
  gone[1] = 20;
  TBytes back;
  ASSERT_TRUE(Biff8TokensToBiff5(gone, Latin1, back, sheets));
  EXPECT_EQ(back[0], 0x5C);
  EXPECT_EQ(TBytes(back.begin() + 1, back.begin() + 3), (TBytes{0xFF, 0xFF}));
  // Another workbook's sheet, and any 3-D reference without the sheets' names, are refused.
  TBytes external = ToBiff8(area5);
  external[1] = 30;
  EXPECT_FALSE(Biff8TokensToBiff5(external, Latin1, back, sheets));
  EXPECT_FALSE(Biff8TokensToBiff5(ToBiff8(area5), Latin1, back));
}

TEST(Biff5Tokens, ArrayConstantsTakeTheEightBitTextForm) {
  // One row of two values: 1.0 and "ab".
  const TBytes biff5 = {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x02, 0x02, 'a', 'b'};
  TBytes biff8;
  ASSERT_TRUE(Biff5ArrayConstantsToBiff8(
      biff5, [](std::string_view bytes) { return std::string(bytes); }, biff8));
  TBytes back;
  ASSERT_TRUE(Biff8ArrayConstantsToBiff5(biff8, Latin1, back));
  EXPECT_EQ(back, biff5);
  TBytes wide = {0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0x16, 0x04};  // one text: U+0416
  EXPECT_FALSE(Biff8ArrayConstantsToBiff5(wide, Latin1, back));
}

}  // namespace
}  // namespace ssruntime
