#include "spreadsheet/runtime/XLSTokenizer5.h"

#include "platform/FormatSettings.h"
#include "spreadsheet/runtime/ESpreadsheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace ssruntime {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The tokens as "kind[value] kind[value] ...", values only where the token carries one.
std::string Describe(const TXLSTokenList& tokens) {
  std::ostringstream out;
  for (const auto& token : tokens.Items()) {
    if (out.tellp() > 0) out << ' ';
    out << TokenKindName(token.Kind);
    switch (token.ValueType) {
      case TXLSTokenValueType::Integer:
        out << '[' << token.AsInteger << ']';
        break;
      case TXLSTokenValueType::Float:
        out << '[' << token.AsFloat << ']';
        break;
      case TXLSTokenValueType::String:
        out << '[' << token.AsString << ']';
        break;
      case TXLSTokenValueType::Char:
        out << "[char]";
        break;
      case TXLSTokenValueType::None:
        break;
    }
  }
  return out.str();
}

std::string Tokens(const std::string& text, bool standard = true) {
  TXLSErrorManager errors;
  TXLSTokenizer tokenizer(errors);
  tokenizer.SetStdSeparators(standard);
  tokenizer.SetText(text);
  const auto tokens = tokenizer.Tokenize();
  return tokens ? Describe(*tokens) : "(none)";
}

TEST(XLSTokenizer, SplitsFormulasIntoTokens) {
  struct TCase {
    const char* text;
    const char* tokens;
  };
  const TCase cases[] = {
      {"SUM(A1:B2)",
       "xttFunc[SUM] xttCol[0] xttRow[0] xttRefSep xttCol[1] xttRow[1] xttParenClose"},
      {"A1 B1", "xttCol[0] xttRow[0] xttIsect[1] xttCol[1] xttRow[0]"},
      {"SUM( A1 )", "xttFunc[SUM] xttSpace[1] xttCol[0] xttRow[0] xttSpace[1] xttParenClose"},
      {"-1", "xttNeg xttNumber[1]"},
      {"2-1", "xttNumber[2] xttSub xttNumber[1]"},
      {"'My Sheet'!$A$1", "xttSheet[My Sheet] xttSheetEnd xttColAbs[0] xttRowAbs[0]"},
      {"A1048577", "xttName[A1048577]"},
      {"XFE1", "xttName[XFE1]"},
      {"XFD1048576", "xttCol[16383] xttRow[1048575]"},
      {"=A1", "xttEQ xttCol[0] xttRow[0]"},
      {"{1,2;3,4}",
       "xttArrayOpen xttNumber[1] xttListSep xttNumber[2] xttRowSep xttNumber[3] xttListSep "
       "xttNumber[4] xttArrayClose"},
      {"{1,-2}", "xttArrayOpen xttNumber[1] xttListSep xttNeg xttNumber[2] xttArrayClose"},
      {"\"a\"\"b\"", "xttString[a\"b]"},
      {"  1", "xttSpace[2] xttNumber[1]"},
      {"   ", "(none)"},
      {"A:C", "xttCol[0] xttRefSep xttCol[2]"},
      {"$2:3", "xttRowAbs[1] xttRefSep xttRow[2]"},
      {"Sheet1:Sheet3!A1",
       "xttSheet[Sheet1] xttRefSep xttSheet[Sheet3] xttSheetEnd xttCol[0] xttRow[0]"},
      {"[1]Data!B2", "xttWorkbook[1] xttSheet[Data] xttSheetEnd xttCol[1] xttRow[1]"},
      {"'[Book 1.xlsx]Data'!B2",
       "xttWorkbook[Book 1.xlsx] xttSheet[Data] xttSheetEnd xttCol[1] xttRow[1]"},
      // The book's folder before its bracketed name belongs to the book, a colon in it too.
      {"'C:\\Data\\[Other.xls]Prices'!$B$2",
       "xttWorkbook[C:\\Data\\Other.xls] xttSheet[Prices] xttSheetEnd xttColAbs[1] xttRowAbs[1]"},
      {"'/srv/[It''s.xls]Jan:Feb'!A1",
       "xttWorkbook[/srv/It's.xls] xttSheet[Jan] xttRefSep xttSheet[Feb] xttSheetEnd xttCol[0] "
       "xttRow[0]"},
      {"'It''s'!A1", "xttSheet[It's] xttSheetEnd xttCol[0] xttRow[0]"},
      {"Sheet2!#REF!", "xttSheet[Sheet2] xttSheetEnd xttErrRef"},
      {"#N/A", "xttErrNA"},
      {"TRUE", "xttTrue"},
      {"TRUE()", "xttFunc[TRUE] xttParenClose"},
      {"LOG10(100)", "xttFunc[LOG10] xttNumber[100] xttParenClose"},
      {"_xlfn.STDEV.S(1)", "xttFunc[_xlfn.STDEV.S] xttNumber[1] xttParenClose"},
      {"Sales[Amount]", "xttTable[Sales] xttTableColumn[Amount] xttTableEnd"},
      {"Sales[[#Headers],[Amount]]",
       "xttTable[Sales] xttTableSpecial[Headers] xttListSep xttTableColumn[Amount] xttTableEnd"},
      {"[Amount]", "xttTableColumn[Amount] xttTableEnd"},
      {"Sales[]", "xttTable[Sales] xttTableEnd"},
      {"1.5E+3%", "xttNumber[1500] xttPercent"},
      {"A1:OFFSET(A1,1,1)",
       "xttCol[0] xttRow[0] xttRange xttFunc[OFFSET] xttCol[0] xttRow[0] "
       "xttListSep xttNumber[1] xttListSep xttNumber[1] xttParenClose"},
      {"IF(A1,,2)",
       "xttFunc[IF] xttCol[0] xttRow[0] xttListSep xttListSep xttNumber[2] xttParenClose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
}

TEST(XLSTokenizer, ReportsNumberedErrors) {
  struct TCase {
    const char* text;
    const char* message;
  };
  const TCase cases[] = {
      {"1.5E", "E4002: Invalid exponent value"},
      {".E1", "E4003: Invalid fractional number"},
      {"\"abc", "E4004: Missing end quote character"},
      {"{1,A1}", "E4005: Invalid array constant"},
      {"#FOO", "E4001: Unknown error constant \"#FOO\""},
      {"SUM(1", "E4007: Missing right paranthesis"},
      {"1+", "E4006: Error in formula"},
      {"'Sheet1!A1", "E4013: Missing \"'\""},
      {"'Sheet1'A1", "E4013: Missing \"!\""},
      {"''!A1", "E4011: Invalid sheet name"},
      {"'[]Sheet1'!A1", "E4012: Invalid workbook name"},
      {"'C:\\[]Sheet1'!A1", "E4012: Invalid workbook name"},
      {"'C:\\[Book.xls'!A1", "E4012: Invalid workbook name"},
      {"A:1", "E4010: Invalid cell reference"},
      {"-", "E4008: Invalid use of \"-\""},
      {")", "E4006: Error in formula"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT([&] { (void)Tokens(c.text); }, ThrowsMessage<ESpreadsheet>(StrEq(c.message)));
  }
}

TEST(XLSTokenizer, UsesLocaleSeparatorsWhenAsked) {
  platform::TFormatSettingsGuard restore;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ListSeparator = ';';
  EXPECT_EQ(Tokens("SUM(1,5;2)", false),
            "xttFunc[SUM] xttNumber[1.5] xttListSep xttNumber[2] xttParenClose");
  EXPECT_EQ(Tokens("SUM(1,5)", true),
            "xttFunc[SUM] xttNumber[1] xttListSep xttNumber[5] xttParenClose");
}

TEST(XLSTokenizer, RecordsPositionsOfTokens) {
  TXLSErrorManager errors;
  TXLSTokenizer tokenizer(errors);
  tokenizer.SetText("SUM(A1)");
  const auto tokens = tokenizer.Tokenize();
  ASSERT_EQ(tokens->Count(), 4);
  EXPECT_EQ((*tokens)[0].FirstPos, 1);
  EXPECT_EQ((*tokens)[0].LastPos, 3);
  EXPECT_EQ((*tokens)[1].FirstPos, 5);
  EXPECT_EQ((*tokens)[3].FirstPos, 7);
}

}  // namespace
}  // namespace ssruntime
