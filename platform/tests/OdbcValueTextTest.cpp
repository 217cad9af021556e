// The driver's text of numbers, dates, times and timestamps read back into their C types: the
// plain forms give the value, every other form is refused (the driver then converts the value
// itself), never a value guessed from a text that resembles one.
#include "platform/Odbc_p.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform::odbc {
namespace {

TEST(OdbcValueText, IntegersInTheirPlainFormOnly) {
  struct TCase {
    const char* Text;
    bool Taken;
    SQLBIGINT Value;
  };
  const TCase cases[] = {
      {"0", true, 0},
      {"-1", true, -1},
      {"32767", true, 32767},
      {"-32768", true, -32768},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},  // past the range
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"0x10", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    SQLBIGINT value = 77;
    EXPECT_EQ(ParseIntegerText(c.Text, value), c.Taken);
    EXPECT_EQ(value, c.Taken ? c.Value : 77);
  }
}

TEST(OdbcValueText, DoublesFromPlainDecimalTextOnly) {
  struct TCase {
    const char* Text;
    bool Taken;
    double Value;
  };
  const TCase cases[] = {
      {"0", true, 0.0},
      {"-0", true, -0.0},
      {"0.1", true, 0.1},
      {"-1.5", true, -1.5},
      {".5", true, 0.5},
      {"1e-320", true, 1e-320},  // subnormal
      {"4.9e-324", true, 4.9e-324},
      {"2.2250738585072014e-308", true, 2.2250738585072014e-308},
      {"1.7976931348623157e+308", true, 1.7976931348623157e308},
      {"1.7976931348623157E308", true, 1.7976931348623157e308},
      {"0.10000000000000001", true, 0.1},  // seventeen digits read to the same double
      {"1.1000000238418579", true, 1.1000000238418579},
      {"1e999", false, 0},  // past the range: the driver decides
      {"1e-999", false, 0},
      {"NaN", false, 0},
      {"Infinity", false, 0},
      {"-Infinity", false, 0},
      {"inf", false, 0},
      {"0x1p3", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1,5", false, 0},
      {"1.5.1", false, 0},
      {"", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    SQLDOUBLE value = 77;
    EXPECT_EQ(ParseDoubleText(c.Text, value), c.Taken);
    if (c.Taken) {
      EXPECT_EQ(std::memcmp(&value, &c.Value, sizeof value), 0) << value;
    } else {
      EXPECT_EQ(value, 77);
    }
  }
}

std::string DateOf(const char* text) {
  SQL_DATE_STRUCT date{};
  if (!ParseDateText(text, date)) return "refused";
  return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
         std::to_string(date.day);
}

std::string TimeOf(const char* text) {
  SQL_TIME_STRUCT time{};
  if (!ParseTimeText(text, time)) return "refused";
  return std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
         std::to_string(time.second);
}

std::string TimestampOf(const char* text) {
  SQL_TIMESTAMP_STRUCT stamp{};
  if (!ParseTimestampText(text, stamp)) return "refused";
  return std::to_string(stamp.year) + "/" + std::to_string(stamp.month) + "/" +
         std::to_string(stamp.day) + " " + std::to_string(stamp.hour) + ":" +
         std::to_string(stamp.minute) + ":" + std::to_string(stamp.second) + "." +
         std::to_string(stamp.fraction);
}

TEST(OdbcValueText, DatesAndTimesOfTheCalendarOnly) {
  struct TCase {
    std::string (*Read)(const char*);
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {DateOf, "2024-02-29", "2024/2/29"},
      {DateOf, "0001-01-01", "1/1/1"},
      {DateOf, "9999-12-31", "9999/12/31"},
      {DateOf, "2023-02-29", "refused"},  // not a leap year
      {DateOf, "1900-02-29", "refused"},
      {DateOf, "2000-02-29", "2000/2/29"},
      {DateOf, "2024-04-31", "refused"},
      {DateOf, "0000-00-00", "refused"},  // what a driver shows for a date it can not hold
      {DateOf, "2024-13-01", "refused"},
      {DateOf, "2024-01-00", "refused"},
      {DateOf, "12345-01-01", "refused"},
      {DateOf, "0044-03-15 BC", "refused"},
      {DateOf, "-0044-03-15", "refused"},
      {DateOf, "infinity", "refused"},
      {DateOf, "2024-1-02", "refused"},
      {DateOf, "2024/01/02", "refused"},
      {DateOf, "16.12.2026", "refused"},
      {TimeOf, "00:00:00", "0:0:0"},
      {TimeOf, "23:59:59", "23:59:59"},
      {TimeOf, "24:00:00", "refused"},
      {TimeOf, "12:60:00", "refused"},
      {TimeOf, "12:00:60", "refused"},
      {TimeOf, "01:02:03.5", "refused"},  // a fraction the C type can not hold
      {TimeOf, "01:02:03+02", "refused"},
      {TimeOf, "1:02:03", "refused"},
      {TimestampOf, "2024-01-02 03:04:05", "2024/1/2 3:4:5.0"},
      {TimestampOf, "2024-01-02 03:04:05.1", "2024/1/2 3:4:5.100000000"},
      {TimestampOf, "2024-01-02 03:04:05.123456", "2024/1/2 3:4:5.123456000"},
      {TimestampOf, "2024-01-02 03:04:05.000000001", "2024/1/2 3:4:5.1"},
      {TimestampOf, "2024-01-02 03:04:05.999999999", "2024/1/2 3:4:5.999999999"},
      {TimestampOf, "2024-01-02 03:04:05.1234567891", "refused"},  // past nanoseconds
      {TimestampOf, "2024-01-02 03:04:05.", "refused"},
      {TimestampOf, "2024-01-02 03:04:05+02", "refused"},
      {TimestampOf, "2024-01-02 03:04:05.5+02", "refused"},
      {TimestampOf, "9999-01-01 00:00:00 BC", "refused"},
      {TimestampOf, "0000-00-00 00:00:00", "refused"},
      {TimestampOf, "2024-01-02T03:04:05", "refused"},
      {TimestampOf, "2024-01-02-03.04.05.123456", "refused"},
      {TimestampOf, "2024-01-02 24:00:00", "refused"},
      {TimestampOf, "2024-01-02", "refused"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Read(c.Text), c.Expected);
  }
}

}  // namespace
}  // namespace platform::odbc
