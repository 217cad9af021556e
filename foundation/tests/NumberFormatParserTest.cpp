#include "foundation/UNumberFormatParser.h"

#include "foundation/EConvertError.h"

#include "platform/FormatSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace foundation {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct TCase {
  const char* text;
  TNumberFormat format;
  const char* sql;  // mode "SQL"
  const char* db;   // mode "DB"
};

void CheckCases(char decimalSeparator, std::initializer_list<TCase> cases) {
  const platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = decimalSeparator;
  const TNumberFormatParser parser;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with decimal '" + decimalSeparator + "'");
    const TNumberFormat format = parser.GetNumberFormat(c.text);
    EXPECT_STREQ(NumberFormatName(format), NumberFormatName(c.format));
    EXPECT_EQ(parser.ToNumberText(c.text, format, "SQL"), c.sql);
    EXPECT_EQ(parser.ToNumberText(c.text, format, "DB"), c.db);
  }
}

TEST(NumberFormatParser, PointLocale) {
  using enum TNumberFormat;
  CheckCases('.',
             {
                 {"1.234,56-", nfNethedland, "-1234.56", "-1234.56"},
                 {"0,123", nfNethedland, "0.123", "0.123"},
                 {"1,234", nfNormal, "1234", "1234"},
                 {"8,642,975", nfNormal, "8642975", "8642975"},
                 {"1,234.50", nfNormal, "1234.50",
                  "1234.50"},  // not a decimal comma: not 1000 times smaller
                 {"Yes", nfBoolean, "1", "1"},
                 {"是", nfBoolean, "1", "1"},
                 {"TRUE", nfBoolean, "1", "1"},
                 {"no", nfBoolean, "0", "0"},
                 {"否", nfBoolean, "0", "0"},
                 {"1A", nfHex, "26", "26"},
                 {"FFFFFFFFFFFFFFFF", nfHex, "-1", "-1"},
                 {"1a", nfNormal, "1a", "1a"},
                 {"US$12.50", nfDollar, "12.50", "12.50"},
                 {"$1,234", nfDollar, "1234", "1234"},  // thousands commas go as in plain numbers
                 {"NumberLong(42)", nfNumberLong, "42", "42"},
                 {"NumberInt(7)", nfNumberInt, "7", "7"},
                 {"'3.5'", nfNormal, "3.5", "3.5"},
                 {" 12.5 ", nfNormal, "12.5", "12.5"},
             });
}

TEST(NumberFormatParser, CommaLocale) {
  using enum TNumberFormat;
  CheckCases(',', {
                      {"1,234", nfNethedland, "1.234", "1,234"},
                      {"12.5", nfNormal, "12.5", "12,5"},
                      {"1.234,56-", nfNethedland, "-1234.56", "-1234,56"},
                  });
}

// A column's format is taken from its first value; later values that lack the format's mark
// keep their number instead of going out empty.
TEST(NumberFormatParser, ValuesWithoutTheirColumnsMarkStayNumbers) {
  using enum TNumberFormat;
  const TNumberFormatParser parser;
  const struct {
    const char* text;
    TNumberFormat format;
    const char* sql;
  } cases[] = {
      {"7", nfDollar, "7"},         {"1,234.5", nfDollar, "1234.5"},
      {"-0.25", nfDollar, "-0.25"}, {"$7", nfDollar, "7"},
      {"42", nfNumberInt, "42"},    {"NumberInt(42)", nfNumberInt, "42"},
      {"9e3", nfNumberLong, "9e3"}, {"NumberLong(-5)", nfNumberLong, "-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parser.ToNumberText(c.text, c.format, "SQL"), c.sql);
    EXPECT_EQ(parser.ToNumberText(c.text, c.format, "DB"), c.sql);
  }
}

TEST(NumberFormatParser, MaybeIsNoBooleanWordButConvertsToZeroInABooleanColumn) {
  const TNumberFormatParser parser;
  EXPECT_EQ(parser.GetNumberFormat("maybe"), TNumberFormat::nfNormal);
  EXPECT_EQ(parser.ToNumberText("maybe", TNumberFormat::nfBoolean, "SQL"), "0");
}

TEST(NumberFormatParser, NonHexValueOfAHexColumnIsAConversionError) {
  const TNumberFormatParser parser;
  EXPECT_THAT([&] { parser.ToNumberText("XYZ", TNumberFormat::nfHex, "SQL"); },
              ThrowsMessage<EConvertError>(StrEq("'XYZ' is not a valid integer value")));
  EXPECT_THAT(
      [&] { parser.ToNumberText("1FFFFFFFFFFFFFFFF", TNumberFormat::nfHex, "SQL"); },
      ThrowsMessage<EConvertError>(StrEq("'1FFFFFFFFFFFFFFFF' is not a valid integer value")));
}

}  // namespace
}  // namespace foundation
