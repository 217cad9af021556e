// The driver's text of numbers, dates, times and timestamps read back into their C types. A
// column of these kinds is fetched as text, which the driver hands out far more cheaply than its
// own conversion; what is read here must be exactly what that conversion gives, so only the
// plain forms are taken: anything else is left for the driver to convert.
#include "platform/Odbc_p.h"

#include <charconv>

namespace platform::odbc {

namespace {

// count digits at text[at...] as a number; false when one is not a digit.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "yyyy-mm-dd" at the start of text, a day of the calendar in years 1 to 9999.
bool ReadDate(std::string_view text, SQL_DATE_STRUCT& out) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned year = 0, month = 0, day = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ReadDigits(text, 0, 4, year) ||
      !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day))
    return false;
  if (year == 0 || month == 0 || month > 12 || day == 0) return false;
  if (day > kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return false;
  out.year = static_cast<SQLSMALLINT>(year);
  out.month = static_cast<SQLUSMALLINT>(month);
  out.day = static_cast<SQLUSMALLINT>(day);
  return true;
}

// "hh:mm:ss" at text[at...], a time of day (no leap second, no 24:00:00).
bool ReadTime(std::string_view text, std::size_t at, SQL_TIME_STRUCT& out) {
  unsigned hour = 0, minute = 0, second = 0;
  if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':' ||
      !ReadDigits(text, at, 2, hour) || !ReadDigits(text, at + 3, 2, minute) ||
      !ReadDigits(text, at + 6, 2, second))
    return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  out.hour = static_cast<SQLUSMALLINT>(hour);
  out.minute = static_cast<SQLUSMALLINT>(minute);
  out.second = static_cast<SQLUSMALLINT>(second);
  return true;
}

// The whole of text as one number; out is left alone unless it is.
template <typename TNumber>
bool ReadWhole(std::string_view text, TNumber& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  TNumber value{};
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return false;
  out = value;
  return true;
}

}  // namespace

bool ParseIntegerText(std::string_view text, SQLBIGINT& out) {
  // Digits with an optional minus sign and nothing else; from_chars takes no plus sign, no
  // blank and no base prefix, and refuses a value past the 64-bit range.
  return ReadWhole(text, out);
}

bool ParseDoubleText(std::string_view text, SQLDOUBLE& out) {
  // A sign, digits, a point and an exponent only: no "NaN" or "Infinity", no blank, no hex.
  for (const char c : text)
    if ((c < '0' || c > '9') && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
      return false;
  // from_chars rounds correctly, as the driver's own read does; a value past the range of a
  // double (or below its smallest) is left to the driver.
  return ReadWhole(text, out);
}

bool ParseDateText(std::string_view text, SQL_DATE_STRUCT& out) {
  return text.size() == 10 && ReadDate(text, out);
}

bool ParseTimeText(std::string_view text, SQL_TIME_STRUCT& out) {
  return text.size() == 8 && ReadTime(text, 0, out);
}

bool ParseTimestampText(std::string_view text, SQL_TIMESTAMP_STRUCT& out) {
  SQL_DATE_STRUCT date;
  SQL_TIME_STRUCT time;
  if (text.size() < 19 || text[10] != ' ' || !ReadDate(text, date) || !ReadTime(text, 11, time))
    return false;
  // A fraction of one to nine digits (nanoseconds at most), nothing after it.
  unsigned fraction = 0;
  if (text.size() > 19) {
    const std::size_t digits = text.size() - 20;
    if (text[19] != '.' || digits == 0 || digits > 9 || !ReadDigits(text, 20, digits, fraction))
      return false;
    for (std::size_t pad = digits; pad < 9; ++pad) fraction *= 10;
  }
  out.year = date.year;
  out.month = date.month;
  out.day = date.day;
  out.hour = time.hour;
  out.minute = time.minute;
  out.second = time.second;
  out.fraction = fraction;
  return true;
}

}  // namespace platform::odbc
