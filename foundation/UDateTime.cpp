#include "foundation/UDateTime.h"

#include "foundation/EConvertError.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace foundation {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// Days from 0000-03-01 (the proleptic Gregorian epoch of DaysFromCivil) to 1899-12-30.
constexpr std::int64_t kSerialEpochShift = 693'899;

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Days since 0000-03-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t shiftedYear = month <= 2 ? year - 1 : year;
  const std::int64_t era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
  const std::int64_t yearOfEra = shiftedYear - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Up to 15 significant digits, exponent form only beyond them.
std::string GeneralText(double value) {
  char digits[40];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  return error == std::errc() ? std::string(digits, end) : std::string("?");
}

void AppendNumber(std::string& out, int value, int width) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<int>(end - digits);
  if (error != std::errc()) return;
  for (int pad = length; pad < width; ++pad) out.push_back('0');
  out.append(digits, static_cast<std::size_t>(length));
}

char Lower(char letter) {
  return (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter + 32) : letter;
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) - kSerialEpochShift);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      millisecond < 0 || millisecond >= 1000) {
    return false;
  }
  const std::int64_t milliseconds =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<double>(milliseconds) / static_cast<double>(kMillisecondsPerDay);
  return true;
}

TDateTime EncodeDateTime(const TDateTimeParts& parts) {
  TDateTime date = 0;
  if (!TryEncodeDate(parts.Year, parts.Month, parts.Day, date)) {
    throw EConvertError("Invalid argument to date encode");
  }
  TDateTime time = 0;
  if (!TryEncodeTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond, time)) {
    throw EConvertError("Invalid argument to time encode");
  }
  // Before the epoch the day counts down while the time still counts up from midnight.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) {
    throw EConvertError("'" + GeneralText(value) + "' is not a valid date and time");
  }
  std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
  std::int64_t milliseconds =
      std::llround(std::fabs(value - static_cast<double>(days)) * kMillisecondsPerDay);
  if (milliseconds >= kMillisecondsPerDay) {  // rounding reached the next midnight
    milliseconds -= kMillisecondsPerDay;
    days += value < 0 ? -1 : 1;
  }
  TDateTimeParts parts;
  CivilFromDays(days + kSerialEpochShift, parts.Year, parts.Month, parts.Day);
  parts.Millisecond = static_cast<int>(milliseconds % 1000);
  parts.Second = static_cast<int>(milliseconds / 1000 % 60);
  parts.Minute = static_cast<int>(milliseconds / 60'000 % 60);
  parts.Hour = static_cast<int>(milliseconds / 3'600'000);
  return parts;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  const TDateTimeParts parts = DecodeDateTime(value);
  const auto days = static_cast<std::int64_t>(std::floor(value));
  // 1899-12-30 was a Saturday.
  const int weekday = static_cast<int>(((days % 7) + 7 + 6) % 7);
  std::string out;
  bool afterHour = false;
  std::size_t pos = 0;
  while (pos < format.size()) {
    const char letter = format[pos];
    const char lower = Lower(letter);
    std::size_t run = 1;
    while (pos + run < format.size() && Lower(format[pos + run]) == lower) ++run;
    if (letter == '"' || letter == '\'') {
      const std::size_t close = format.find(letter, pos + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(pos + 1, end - pos - 1));
      pos = end == format.size() ? end : end + 1;
      continue;
    }
    if (lower == 'a' && (format.substr(pos, 5) == "am/pm" || format.substr(pos, 5) == "AM/PM")) {
      out.append(parts.Hour < 12 ? "AM" : "PM");
      pos += 5;
      continue;
    }
    switch (lower) {
      case 'y':
        if (run <= 2)
          AppendNumber(out, parts.Year % 100, 2);
        else
          AppendNumber(out, parts.Year, 4);
        break;
      case 'm':
        if (afterHour && run <= 2) {
          AppendNumber(out, parts.Minute, static_cast<int>(run));
        } else if (run <= 2) {
          AppendNumber(out, parts.Month, static_cast<int>(run));
        } else {
          out.append(run == 3 ? kShortMonths[parts.Month - 1] : kLongMonths[parts.Month - 1]);
        }
        break;
      case 'd':
        if (run <= 2)
          AppendNumber(out, parts.Day, static_cast<int>(run));
        else
          out.append(run == 3 ? kShortDays[weekday] : kLongDays[weekday]);
        break;
      case 'h':
        AppendNumber(out, parts.Hour, run >= 2 ? 2 : 1);
        break;
      case 'n':
        AppendNumber(out, parts.Minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        AppendNumber(out, parts.Second, run >= 2 ? 2 : 1);
        break;
      case 'z':
        AppendNumber(out, parts.Millisecond, run >= 3 ? 3 : 1);
        break;
      default:
        out.append(format.substr(pos, run));
        break;
    }
    if (lower == 'h')
      afterHour = true;
    else if (lower == 'm' || lower == 'd' || lower == 'y' || lower == 'n' || lower == 's')
      afterHour = false;
    pos += run;
  }
  return out;
}

}  // namespace foundation
