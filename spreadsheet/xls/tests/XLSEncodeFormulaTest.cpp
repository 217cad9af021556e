// The BIFF8 formula encoder: token bytes worked out by hand from the record layouts, decoded back
// by the BIFF8 decoder, and the texts it refuses with their messages.
#include "spreadsheet/xls/BIFF_EncodeFormula5.h"

#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "spreadsheet/xls/tests/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using testfiles::Hex;

// Sheets "Data" (entry 0) and "My Sheet" (entry 1); names "Rate" (0) and "Total" (1).
TEncodeFormula Encoder() {
  TEncodeFormula encoder;
  // Names arrive in upper case however they were typed, so "rate" is found as RATE. The index
  // returned counts from 0 and the token from 1, which makes Rate "43 01 00"; -1 means an unknown
  // name.
  encoder.OnGetName = [](const std::string& name) {
    return name == "RATE" ? 0 : name == "TOTAL" ? 1 : -1;
  };
  encoder.OnGetExternSheet = [](const std::string& path, const std::string&, bool,
                                const std::string&, const std::string& sheet) {
    TExternSheetAnswer answer;
    // An answer left as constructed means that the sheet is unknown. A reference with a path gets
    // that answer, as this workbook has only its own sheets.
    if (!path.empty()) return answer;
    // A sheet name without quotes arrives in upper case, a quoted one as it was typed; hence DATA
    // here and My Sheet below.
    if (sheet == "DATA") answer = {0, 0};
    if (sheet == "My Sheet") answer = {1, 1};
    return answer;
  };
  return encoder;
}

std::string EncodeHex(const std::string& text, std::uint8_t operandClass = 0) {
  TEncodeFormula encoder = Encoder();
  // The last argument is the capacity in bytes, here far more than the short formulas need.
  return Hex(encoder.Encode(text, operandClass, 1024));
}

TEST(XlsEncodeFormula, TokensAsWorkedOutByHand) {
  struct TCase {
    const char* Text;
    // The class wanted for the formula's own result. A lone cell is 44 under class 0 and 24 under
    // 0x20. Arguments follow their function instead: the range in SUM(A1:B2) is 25 even under
    // class 0.
    std::uint8_t Class;
    const char* Bytes;
  };
  // Operands come before their operator, so 1+2*3 ends in 05 for the product and then 03 for the
  // sum. In -2^2 the sign, 13, directly follows the first 2: it binds tighter than the power.
  // Whole numbers are 1E and two bytes, low byte first; 70000 does not fit and becomes 1F with an
  // eight-byte double. In the high byte of a column, 40 marks a relative column and 80 a relative
  // row, so B$3 has 40, $B3 has 80 and A1 has both, C0.
  const TCase cases[] = {
      {"1+2*3", 0, "1E 01 00 1E 02 00 1E 03 00 05 03"},
      {"-2^2", 0, "1E 02 00 13 1E 02 00 07"},
      {"5%*2", 0, "1E 05 00 14 1E 02 00 05"},
      {"--+1", 0, "1E 01 00 12 13 13"},
      {"(1+2)*3", 0, "1E 01 00 1E 02 00 03 15 1E 03 00 05"},
      {"1&\"ab\"", 0, "1E 01 00 17 02 01 61 00 62 00 08"},
      {"\"\"", 0, "17 00 00"},
      {"\"say \"\"hi\"\"\"", 0, "17 08 01 73 00 61 00 79 00 20 00 22 00 68 00 69 00 22 00"},
      {"1<>2", 0, "1E 01 00 1E 02 00 0E"},
      {"1>=2", 0, "1E 01 00 1E 02 00 0C"},
      {"1.5", 0, "1F 00 00 00 00 00 00 F8 3F"},
      {"70000", 0, "1F 00 00 00 00 00 17 F1 40"},
      {"true", 0, "1D 01"},
      {"SUM(A1:B2)", 0, "25 00 00 01 00 00 C0 01 C0 42 01 04 00"},
      {"NOW()+1", 0, "41 4A 00 1E 01 00 03"},
      {"IF(A1,,2)", 0, "44 00 00 00 C0 16 1E 02 00 42 03 01 00"},
      {"ABS(-1)", 0, "1E 01 00 13 41 18 00"},
      {"IV65536", 0, "44 FF FF FF C0"},
      {"$B$3", 0x20, "24 02 00 01 00"},
      {"B$3+$B3", 0, "44 02 00 01 40 44 02 00 01 80 03"},
      {"Data!A1", 0, "5A 00 00 00 00 00 C0"},
      {"'My Sheet'!$A$1:$B$2", 0x20, "3B 01 00 00 00 01 00 00 00 01 00"},
      {"rate*2", 0, "43 01 00 00 00 1E 02 00 05"},
      {"1 +2", 0, "1E 01 00 1E 02 00 19 40 00 01 03"},
      {"( 1)", 0, "19 40 00 01 1E 01 00 15"},
      // Error constants, and the blank between two references: their intersection, whose
      // operands are references whatever the formula's own class.
      {"#N/A", 0, "1C 2A"},
      {"IF(#DIV/0!,#REF!,#NULL!)", 0, "1C 07 1C 17 1C 00 42 03 01 00"},
      {"A1:B2 B1:C3", 0, "25 00 00 01 00 00 C0 01 C0 25 00 00 02 00 01 C0 02 C0 0F"},
      {"SUM(A1:A3  Data!A2:A3 rate)", 0,
       "25 00 00 02 00 00 C0 00 C0 3B 00 00 01 00 02 00 00 C0 00 C0 0F 23 01 00 00 00 0F "
       "42 01 04 00"},
      // Whole rows and columns: the sides the text leaves out are absolute and span the sheet.
      {"SUM($1:$1)", 0, "25 00 00 00 00 00 00 FF 00 42 01 04 00"},
      {"2:3", 0, "45 01 00 02 00 00 80 FF 80"},
      {"A:$B", 0, "45 00 00 FF FF 00 40 01 00"},
      {"Data!$A:$A", 0x20, "3B 00 00 00 00 FF FF 00 00 00 00"},
      {"'My Sheet'!$1:$2", 0x20, "3B 01 00 00 00 01 00 00 00 FF 00"},
      // Array constants: the token, then after all tokens columns - 1, rows - 1 and the values.
      {"{1,2;3,-4}", 0,
       "40 00 00 00 00 00 00 00 01 01 00 01 00 00 00 00 00 00 F0 3F 01 00 00 00 00 00 00 00 40 "
       "01 00 00 00 00 00 00 08 40 01 00 00 00 00 00 00 10 C0"},
      {"SUM({\"a\",true,#N/A})+{0.5}", 0,
       "60 00 00 00 00 00 00 00 42 01 04 00 40 00 00 00 00 00 00 00 03 02 00 00 02 01 00 01 61 00 "
       "04 01 00 00 00 00 00 00 00 10 2A 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 E0 "
       "3F"},
  };
  for (const TCase& test : cases)
    EXPECT_EQ(EncodeHex(test.Text, test.Class), test.Bytes) << test.Text;
}

TEST(XlsEncodeFormula, DecodesBackToTheFormula) {
  struct TCase {
    const char* Text;
    const char* Decoded;
  };
  // Most texts come back as they went in. COUNT(A:B,3:3) does not: whole columns and rows are
  // stored as plain areas, so the decoder writes out the sheet's limits, with a $ on the sides the
  // text had left out.
  const TCase cases[] = {
      {"1+2*3", "1+2*3"},
      {"(A1+$B$2)/2", "(A1+$B$2)/2"},
      {"IF(A1>0,\"yes\",\"no\")", "IF(A1>0,\"yes\",\"no\")"},
      {"SUM(A1:C3,7)%", "SUM(A1:C3,7)%"},
      {"-(1.25)^2", "-(1.25)^2"},
      {"ROUND(PI(),3)", "ROUND(PI(),3)"},
      {"SUM({1,2;3,4})*{\"x\"}", "SUM({1,2;3,4})*{\"x\"}"},
      {"COUNT(A:B,3:3)", "COUNT(A$1:B$65536,$A3:$IV3)"},
      {"ISNA(#N/A)+SUM(A1:C3 B2:D4)", "ISNA(#N/A)+SUM(A1:C3 B2:D4)"},
  };
  for (const TCase& test : cases) {
    TEncodeFormula encoder = Encoder();
    std::vector<std::uint8_t> bytes = encoder.Encode(test.Text, 0, 1024);
    // The stored form: 0xFE and the size of the array values that follow the tokens.
    const std::size_t values = encoder.ArrayDataSize();
    // The size is two bytes, low byte first, and formulas without arrays get 0. In
    // SUM({1,2;3,4})*{"x"} the first array takes 3 + 4 * 9 = 39 bytes and the second 3 + 6 = 9, so
    // 48 follows the 0xFE. The size belongs to the last Encode, so it is read after that call.
    bytes.insert(bytes.begin(),
                 {0xFE, static_cast<std::uint8_t>(values), static_cast<std::uint8_t>(values >> 8)});
    EXPECT_EQ(ssruntime::DecodeFmla97(bytes, ',', nullptr, 0, 0), test.Decoded) << test.Text;
  }
}

TEST(XlsEncodeFormula, RefusesWithItsMessages) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // Most messages repeat the formula as typed and give the reason after a \r, while a name in the
  // reason is in upper case, as in OTHER. Cells beyond column IV or row 65536 are no references,
  // so IW1 and A65537 are looked up as names and fail as unknown ones. The texts are compared
  // whole, spelling included.
  const TCase cases[] = {
      // Left-over operands and error constants are refused, never dropped.
      {"1 2", "Error in formula"},
      {"#BAD!", "Error in formula"},
      {"A1 2", "Error in formula"},
      {"1)", "Error in formula"},
      {"SUM(1 2)", "Error in formula"},
      {"{1,2", "Error in formula"},
      {"SUM(1)}", "Error in formula"},
      {"{1,2;3}", "Error in formula {1,2;3}\rInvalid constant {1,2;3}"},
      {"{A1,2}", "Error in formula {A1,2}\rInvalid constant A1"},
      {"{1,,2}", "Error in formula {1,,2}\rInvalid constant "},
      {"{#BAD}", "Error in formula {#BAD}\rInvalid constant #BAD"},
      {"IW:IW", "Error in formula IW:IW\rUnknown name IW:IW"},
      {"ABS(1,2)", "Error in formula ABS(1,2)\rWrong number of arguments for function ABS"},
      {"NOSUCH(1)", "Error in formula NOSUCH(1)\rInvalid function name NOSUCH"},
      {"GOTO(A1)", "Error in formula GOTO(A1)\rInvalid function name GOTO"},
      {"=A1", "Error in formula =A1\rInvalid constant ="},
      {"A1B", "Error in formula A1B\rUnknown name A1B"},
      {"A65537", "Error in formula A65537\rUnknown name A65537"},
      {"IW1", "Error in formula IW1\rUnknown name IW1"},
      {"Other!A1", "Error in formula Other!A1\rUnknown name OTHER"},
      {"(1+2", "Error in formula (1+2\rMissmatching parantheses"},
      {"SUM(1,2", "Error in formula SUM(1,2\rClosing paranthese missing in function"},
      {"\"open", "Error in formula \"open\rMissing quote characther in string \"open"},
      {"1.2.3", "Error in formula 1.2.3\rIllegal number"},
      {"1E5", "Error in formula 1E5\rIllegal number"},
      {".5", "Illegal use of decimal separator"},
      {"  ", "Error in formula   \rEmpty formula"},
      {"1+", "Error in formula 1+\rInvalid constant "},
  };
  for (const TCase& test : cases) {
    TEncodeFormula encoder = Encoder();
    // Encoding without an exception is a failure in itself. Only ESpreadsheetXls is caught, so an
    // exception of an unrelated type fails the test too.
    try {
      encoder.Encode(test.Text, 0, 1024);
      ADD_FAILURE() << test.Text << " encoded";
    } catch (const ESpreadsheetXls& error) {
      EXPECT_EQ(std::string(error.what()), test.Message) << test.Text;
    }
  }
}

TEST(XlsEncodeFormula, StringLengthAndCapacityBounds) {
  // This encoder has no lookups and serves all the calls below, also those that follow a refused
  // formula.
  TEncodeFormula encoder;
  const std::string longest = "\"" + std::string(255, 'x') + "\"";
  // The 3 bytes are the token, the length and a flag byte; each character then takes two. The
  // length is a single byte, so 255 characters are the most it can hold and 256 are refused.
  EXPECT_EQ(encoder.Encode(longest, 0, 1024).size(), 3u + 2 * 255);
  EXPECT_THROW(encoder.Encode("\"" + std::string(256, 'x') + "\"", 0, 1024), ESpreadsheetXls);
  // 1+2 needs 7 bytes: the exact capacity is filled, one byte less overflows.
  EXPECT_EQ(encoder.Encode("1+2", 0, 7).size(), 7u);
  // The seven bytes are 3 for each number and 1 for the plus, so with a capacity of 6 it is the
  // operator at the end that no longer fits.
  try {
    encoder.Encode("1+2", 0, 6);
    ADD_FAILURE() << "overflow not raised";
  } catch (const ESpreadsheetXls& error) {
    EXPECT_STREQ(error.what(), "Formula buffer overflow.");
  }
  // The values of array constants count against the capacity: {1} needs 8 + 3 + 9 bytes.
  EXPECT_EQ(encoder.Encode("{1}", 0, 20).size(), 20u);
  // Of the 20 bytes only the array's values count here, 3 for its size and 9 for the number; the 8
  // bytes of its token do not.
  EXPECT_EQ(encoder.ArrayDataSize(), 12u);
  EXPECT_THROW(encoder.Encode("{1}", 0, 19), ESpreadsheetXls);
  // Without lookups names and sheet references are unknown; the encoder starts clean again.
  EXPECT_THROW(encoder.Encode("Data!A1", 0, 1024), ESpreadsheetXls);
  EXPECT_THROW(encoder.Encode("Rate", 0, 1024), ESpreadsheetXls);
  // Nothing of the refused formulas may be left over: the bytes are those of the number alone, and
  // the array size from {1} is back to 0.
  EXPECT_EQ(Hex(encoder.Encode("1", 0, 1024)), "1E 01 00");
  EXPECT_EQ(encoder.ArrayDataSize(), 0u);
}

}  // namespace
}  // namespace ssxls
