#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSMask5.h"

#include "platform/FormatSettings.h"
#include "platform/LocaleInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr double kSecond = 1.0 / 86400;
constexpr double k20200618 = 44000;  // a Thursday

const platform::TLocaleDateWords& CWords() {
  static const platform::TLocaleDateWords words = platform::LocaleDateWords("C");
  return words;
}

std::string Render(const std::string& format, double value, bool date1904 = false) {
  TExcelMask mask(CWords());
  mask.SetDate1904(date1904);
  mask.SetMask(format);
  return mask.Format(value);
}

struct TCase {
  const char* Format;
  double Value;
  const char* Expected;
};

template <std::size_t N>
void CheckTable(const TCase (&cases)[N], bool date1904 = false) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " with " + std::to_string(c.Value));
    EXPECT_EQ(Render(c.Format, c.Value, date1904), c.Expected);
  }
}

TEST(ExcelMask, NumbersUnderDigitPlaceholders) {
  constexpr TCase kCases[] = {
      {"0.00", 1.5, "1.50"},
      {"0.00", -1.5, "-1.50"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 34, "34"},
      {"#,##0", -1234567, "-1,234,567"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"0.0,", 1500, "1.5"},  // a trailing comma divides by 1000 and groups nothing
      {"0.0,", 1500000, "1500.0"},
      {"0,,", 12345678, "12"},
      {"#,##0,", 1234567, "1,235"},
      {"0%", 0.256, "26%"},
      {"0.00%", 0.12345, "12.35%"},
      // Ties round away from zero on the shortest digits of the value.
      {"0.00", 1.005, "1.01"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 9.999, "10.00"},
      // "#" shows significant digits only, "?" a blank in place of an insignificant one.
      {"#.##", 0.5, ".5"},
      {"0.##", 1.5, "1.5"},
      {"#,###", 0, ""},
      {"0.0??", 1.2, "1.2  "},
      {"0.0??", 1.2345, "1.235"},
      {"???0", 12, "  12"},
      // Literals stay where they are among the digits.
      {"000-0000", 5551234, "555-1234"},
      {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {"#,##0.00\" kg\"", 2, "2.00 kg"},
      {"0 \"items\"", 5, "5 items"},
      {"\\(0\\)", 7, "(7)"},
      {"0_)", 7, "7 "},
      {"**0", 7, "7"},
      // Currency blocks keep their letter case; only a leading locale block is dropped.
      {"[$\xE2\x82\xAC-407]#,##0.00", 5,
       "\xE2\x82\xAC"
       "5.00"},
      {"[$kr-414] 0", 5, "kr 5"},
      {"[$-409]#,##0", 1000, "1,000"},
      {"[$USD] 0", 5, "$USD 5"},
      // Exponents: one digit before the point, the exponent's placeholders its least width.
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", -12345, "-1.23E+04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"0.00E+00", 1000, "1.00E+03"},
      {"0.0E-0", 12345, "1.2E4"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0E+00", 5e300, "5E+300"},
      // Large and tiny values have no fixed-size area to overflow.
      {"#,##0", 1e20, "100,000,000,000,000,000,000"},
      {"0.00", 1e-300, "0.00"},
  };
  CheckTable(kCases);
  EXPECT_EQ(Render("0", 1e300).size(), 301u);
  EXPECT_EQ(Render(std::string("0.") + std::string(253, '0'), 1).size(), 255u);
}

TEST(ExcelMask, Fractions) {
  constexpr TCase kCases[] = {
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?/?", 0.5, " 1/2"},  // no whole part: "#" shows nothing, the blank stays
      {"# ?/?", 2, "2    "},   // a whole number: blanks where the fraction would stand
      {"# ?/?", 0, "0    "},
      {"# ?/?", -1.25, "-1 1/4"},
      {"# ?/?", 1.99, "2    "},  // 1/1 carries into the whole part
      {"# ?\?/?\?", 3.14159, "3 14/99"},
      {"# ?\?/?\?", 0.3, "  3/10"},
      {"?/?", 2.5, "5/2"},  // no whole part: an improper fraction
      {"?/???", 0.5, "1/2  "},
      {"# ?/8", 1.3, "1 2/8"},
      {"# ?\?/16", 0.5, "  8/16"},
      {"0 ?/?;(0 ?/?)", -1.5, "(1 1/2)"},
      {R"(# ?/?\ "in")", 1.5, "1 1/2 in"},
      {"0/0", 0.75, "3/4"},
      {"0 0/0", 0.75, "0 3/4"},
  };
  CheckTable(kCases);
}

TEST(ExcelMask, SectionsGeneralAndText) {
  constexpr TCase kCases[] = {
      {"0;(0);\"zero\"", 5, "5"},
      {"0;(0);\"zero\"", -5, "(5)"},
      {"0;(0);\"zero\"", 0, "zero"},
      {"0.00;-0.00;0.00", 0, "0.00"},  // the zero section's "0" placeholders print 0
      {"#,##0;-#,##0;#,##0", 0, "0"},
      {"0;0", -3, "3"},                   // the negative section shows the magnitude
      {"0", -3, "-3"},                    // the positive section keeps the sign
      {"\"a;b\"0;\"neg\"0", -2, "neg2"},  // a quoted ";" separates nothing
      {"", 1.5, "1.5"},
      {";;", 3, "3"},
      {"General", 1.5, "1.5"},
      {"GENERAL", 0.1 + 0.2, "0.3"},  // at most 15 significant digits
      {"general", 1e20, "1E20"},
      {"General", 123456789012345678.0, "1.23456789012346E17"},
      {"@", 2, "2"},
      {"\\x@", 2, "x2"},
      {"0;-0;0;@", 4, "4"},  // the text section is never chosen
  };
  CheckTable(kCases);
}

TEST(ExcelMask, ColoursComeFromTheChosenSection) {
  TExcelMask mask(CWords());
  // The colour in front of the first section is part of it, not stripped with a locale block.
  mask.SetMask("[Red]0.00;[Blue]-0.00");
  EXPECT_EQ(mask.Format(-1.5), "-1.50");
  EXPECT_EQ(mask.Color(), 0xFF0000u);
  EXPECT_EQ(mask.Format(2), "2.00");
  EXPECT_TRUE(mask.HasColor());
  EXPECT_EQ(mask.Color(), 0x0000FFu);
  mask.SetMask("[$-409][green]0");
  EXPECT_EQ(mask.Format(1), "1");
  EXPECT_EQ(mask.Color(), 0x008000u);
  mask.SetMask("[Black]0;0");
  EXPECT_EQ(mask.Format(1), "1");
  EXPECT_TRUE(mask.HasColor());
  EXPECT_EQ(mask.Color(), 0u);
  EXPECT_EQ(mask.Format(-1), "1");
  EXPECT_FALSE(mask.HasColor());
  // Conditions and unknown codes are ignored.
  mask.SetMask("[>100][Magenta]0;[Cyan]0");
  EXPECT_EQ(mask.Format(5), "5");
  EXPECT_EQ(mask.Color(), 0x800080u);
}

TEST(ExcelMask, DatesAndTimes) {
  constexpr double kNoon = 0.5;
  constexpr double k1305 = (13 * 60 + 5) / 1440.0;
  constexpr double k1230 = (12 * 60 + 30) / 1440.0;
  constexpr double k0015 = 15 / 1440.0;
  constexpr TCase kCases[] = {
      {"yyyy-mm-dd", k20200618, "2020-06-18"},
      {"m/d/yy", k20200618, "6/18/20"},
      {"d-mmm-yy", k20200618, "18-Jun-20"},
      {"dddd, mmmm d, yyyy", k20200618, "Thursday, June 18, 2020"},
      {"ddd dd mmmmm", k20200618, "Thu 18 J"},
      {"yyyy-mm-dd hh:mm", k20200618 + k1305, "2020-06-18 13:05"},
      {"m/d/yyyy h:mm", k20200618 + 0.75, "6/18/2020 18:00"},
      {"mm:ss", 45 * kSecond, "00:45"},  // "mm" before seconds is the minute
      // Under AM/PM noon and midnight show as 12.
      {"h:mm AM/PM", k1305, "1:05 PM"},
      {"h:mm AM/PM", k1230, "12:30 PM"},
      {"h:mm AM/PM", kNoon, "12:00 PM"},
      {"h:mm AM/PM", k0015, "12:15 AM"},
      {"hh:mm:ss a/p", 0.75, "06:00:00 p"},
      {"h:mm am/pm", 0.25, "6:00 am"},
      {"[$-409]h:mm AM/PM;@", kNoon, "12:00 PM"},
      // Elapsed units: a leading [h] reaches the parser, "m" after it is the minute, and
      // the whole units gone by are shown (25.5 hours are 25 hours 30 minutes).
      {"[h]:mm", 1.0625, "25:30"},
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"[hh]:mm", (2 * 3600 + 59 * 60 + 59.9) * kSecond, "2:59"},
      {"[Red][h]:mm", 1.5, "36:00"},
      {"[mm]:ss", 0.0625, "90:00"},
      {"[ss]", 60 * kSecond, "60"},
      {"[h]", 0.999, "23"},
      // Fractions of a second: the digits after the point, cut like the second itself.
      {"mm:ss.0", 62.35 * kSecond, "01:02.3"},
      {"mm:ss.00", 62.35 * kSecond, "01:02.35"},
      {"h:mm:ss.000", 62.35 * kSecond, "0:01:02.350"},
      {"mm:ss.0\"s\"", 62.35 * kSecond, "01:02.3s"},
      {"ss.0000", 1.5 * kSecond, "01.500"},  // at most three digits
      {"d. mmm", k20200618, "18. Jun"},      // a point without zeros is a plain point
      // The 1900 system's first days: day 1 is 1 January 1900, day 60 its 29 February.
      {"yyyy-mm-dd ddd", 1, "1900-01-01 Sun"},
      {"yyyy-mm-dd", 59, "1900-02-28"},
      {"yyyy-mm-dd ddd", 60, "1900-02-29 Wed"},
      {"yyyy-mm-dd ddd", 61, "1900-03-01 Thu"},
      {"yyyy-mm-d", 0, "1900-01-0"},
      {"yyyy-mm-dd", 2958465, "9999-12-31"},
  };
  CheckTable(kCases);
  constexpr TCase k1904[] = {
      {"yyyy-mm-dd dddd", 0, "1904-01-01 Friday"},
      {"yyyy-mm-dd", 1462, "1908-01-02"},
      {"d mmm yyyy h:mm", 42538.5, "18 Jun 2020 12:00"},
  };
  CheckTable(k1904, true);
}

TEST(ExcelMask, DateOutsideTheRangeRaises) {
  for (const auto& [value, text] : {std::pair{-1.0, "'-1' is not a valid date and time"},
                                    std::pair{2958466.0, "'2958466' is not a valid date and time"},
                                    std::pair{1e300, "'1E300' is not a valid date and time"}}) {
    SCOPED_TRACE(text);
    EXPECT_THAT([&] { Render("yyyy-mm-dd", value); }, ThrowsMessage<ESpreadsheetCore>(StrEq(text)));
  }
  EXPECT_THAT([&] { Render("d", 2958466.0 - 1462, true); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("'2957004' is not a valid date and time")));
}

TEST(ExcelMask, FormatLengthIsLimited) {
  TExcelMask mask(CWords());
  mask.SetMask("0.0");
  EXPECT_NO_THROW(mask.SetMask(std::string(255, '0')));
  mask.SetMask("0.0");
  EXPECT_THAT([&] { mask.SetMask(std::string(256, '0')); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Format string more than 255 characthers")));
  EXPECT_EQ(mask.Format(2), "2.0");  // the earlier format stays
  // Characters count as UTF-16 units, not bytes.
  std::string euros;
  for (int i = 0; i < 255; ++i) euros += "\xE2\x82\xAC";
  EXPECT_NO_THROW(mask.SetMask(euros));
}

TEST(ExcelMask, SeparatorsAndNamesComeFromTheSettings) {
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ThousandSeparator = '.';
  platform::FormatSettings().DateSeparator = '.';
  platform::FormatSettings().TimeSeparator = '-';
  EXPECT_EQ(Render("#,##0.00", 1234.5), "1.234,50");
  EXPECT_EQ(Render("General", 1.5), "1,5");
  EXPECT_EQ(Render("0.00E+00", 12345), "1,23E+04");
  EXPECT_EQ(Render("d/m/yyyy h:mm", k20200618 + 0.5), "18.6.2020 12-00");
  EXPECT_EQ(Render("ss.00", 1.25 * kSecond), "01,25");

  platform::TLocaleDateWords german = CWords();
  german.ShortMonthNames[5] = "Jun.";
  german.LongMonthNames[5] = "Juni";
  german.ShortDayNames[4] = "Do";
  german.LongDayNames[4] = "Donnerstag";
  TExcelMask mask(german);
  mask.SetMask("dddd, d. mmmm yyyy (ddd, mmm)");
  EXPECT_EQ(mask.Format(k20200618), "Donnerstag, 18. Juni 2020 (Do, Jun.)");
}

TEST(ExcelMask, LocaleCGivesEnglishNames) {
  const platform::TLocaleDateWords& words = CWords();
  EXPECT_EQ(words.ShortMonthNames[0], "Jan");
  EXPECT_EQ(words.ShortMonthNames[11], "Dec");
  EXPECT_EQ(words.LongMonthNames[8], "September");
  EXPECT_EQ(words.ShortDayNames[0], "Sun");
  EXPECT_EQ(words.LongDayNames[6], "Saturday");
}

TEST(ExcelMask, ProcessLayoutsForTheBuiltinDateFormats) {
  EXPECT_EQ(DateToText(k20200618 + 0.5, false), "6/18/2020");
  EXPECT_EQ(TimeToText(k20200618 + 0.5, false), "12:00:00 PM");
  EXPECT_EQ(DateTimeToText(k20200618 + 0.5, false), "6/18/2020 12:00:00 PM");
  EXPECT_EQ(DateTimeToText(k20200618, false), "6/18/2020");
  EXPECT_EQ(DateToText(0, true), "1/1/1904");
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  platform::FormatSettings().LongTimeFormat = "hh:mm:ss";
  EXPECT_EQ(DateTimeToText(k20200618 + 0.75, false), "2020-06-18 18:00:00");
}

}  // namespace
}  // namespace sscore
