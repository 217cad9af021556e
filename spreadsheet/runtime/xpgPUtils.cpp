#include "spreadsheet/runtime/xpgPUtils.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/XLSUtils5.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ssruntime {

namespace {

constexpr double kMillisecondsPerDay = 86'400'000.0;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Reads an optionally signed integer of decimal or "$"/"0x" hexadecimal digits into a 64-bit
// value; hexadecimal is limited to 32 bits, decimal to the 64-bit range.
bool ParseInteger(std::string_view text, std::int64_t& value, bool& wasHex) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16, text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16, text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  wasHex = base == 16;
  if (wasHex && magnitude > 0xFFFF'FFFFu) return false;
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-days algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

const std::int64_t kSerialOrigin = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` decimal digits at text[pos].
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool ParseIsoDateTime(std::string_view text, double& value) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
      !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day))
    return false;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  double fraction = 0;
  if (pos < text.size() && text[pos] == 'T') {
    ++pos;
    if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, second))
      return false;
    // 24:00:00 is the end of the day in xsd:dateTime.
    if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second))) return false;
    if (pos < text.size() && text[pos] == '.') {
      const std::size_t first = ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos == first) return false;
      const std::string digits = "0." + std::string(text.substr(first, pos - first));
      std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    }
  }
  int offsetMinutes = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '-' ? -1 : 1;
    int offsetHours = 0, offsetMins = 0;
    if (!ReadDigits(text, pos, 2, offsetHours) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, offsetMins) || offsetHours > 14 || offsetMins > 59)
      return false;
    offsetMinutes = sign * (offsetHours * 60 + offsetMins);
  }
  if (pos != text.size()) return false;
  value = XmlEncodeDateTime(year, month, day, hour, minute - offsetMinutes, second + fraction);
  return true;
}

}  // namespace

void TXpgPErrors::Error(std::uint8_t kind, std::string_view name, int row) {
  std::string message = "Row " + std::to_string(row) + ": ";
  if (kind == kUnknownAttribute) {
    message += "Unknown Attribute \"" + std::string(name) + "\"";
  } else if (kind == kUnknownElement) {
    message += "Unknown Element \"" + std::string(name) + "\"";
  } else if (kind == kUnknownEnum) {
    message += "Can not find enum \"" + std::string(name) + "\"";
  }
  FLastMessage = std::move(message);
  FLastKept = false;
  if (FOnError) FOnError(*this);
}

void TXpgPErrors::Report(std::string message, bool kept) {
  FLastMessage = std::move(message);
  FLastKept = kept;
  if (FOnError) FOnError(*this);
}

bool TryXmlStrToFloat(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (text == "INF" || text == "+INF") return value = std::numeric_limits<double>::infinity(), true;
  if (text == "-INF") return value = -std::numeric_limits<double>::infinity(), true;
  if (text == "NaN") return value = std::numeric_limits<double>::quiet_NaN(), true;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "inf"/"nan" spellings; only digits are numbers here.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
    return false;
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

double XmlStrToFloat(std::string_view text) {
  double value = 0;
  return TryXmlStrToFloat(text, value) ? value : 0.0;
}

std::string XmlFloatToStr(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // also -0: a signed zero means nothing to a spreadsheet
  // Between 1E-4 and 1E15 the text is the shortest fixed form, which has the same digits.
  if (const double magnitude = std::fabs(value); magnitude >= 1e-4 && magnitude < 1e15) {
    char fixed[48];
    const auto written =
        std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
    return std::string(fixed, written);
  }
  char scientific[32];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific);
  const std::string_view text(scientific, static_cast<std::size_t>(result.ptr - scientific));
  // text is "-d.ddde+XX": split it into sign, significant digits and decimal exponent.
  const bool negative = text.front() == '-';
  const std::size_t ePos = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  const std::string_view exponentText = text.substr(ePos + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);

  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent > 14) {
    out += digits.front();
    if (digits.size() > 1) out += '.' + digits.substr(1);
    out += 'E' + std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
    out += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + '.' +
           digits.substr(static_cast<std::size_t>(exponent) + 1);
  }
  return out;
}

bool XmlStrToBool(std::string_view text) {
  if (EqualsNoCase(text, "true") || text == "1" || EqualsNoCase(text, "t")) return true;
  if (EqualsNoCase(text, "false") || text == "0" || EqualsNoCase(text, "f")) return false;
  throw EXpgError("Invalid boolean value \"" + std::string(text) + "\"");
}

bool TryXmlStrToBool(std::string_view text, bool& value) {
  if (EqualsNoCase(text, "true")) return value = true, true;
  if (EqualsNoCase(text, "false")) return value = false, true;
  return false;
}

std::string XmlBoolToStr(bool value) {
  return value ? "1" : "0";
}

bool TryXmlStrToInt(std::string_view text, std::int32_t& value) {
  std::int64_t parsed = 0;
  bool wasHex = false;
  if (!ParseInteger(text, parsed, wasHex)) return false;
  if (wasHex) {
    // $FFFFFFFF is -1: hexadecimal texts carry 32-bit colour and hash patterns.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(parsed));
    return true;
  }
  if (parsed < std::numeric_limits<std::int32_t>::min() ||
      parsed > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

std::int32_t XmlStrToIntDef(std::string_view text, std::int32_t defaultValue) {
  std::int32_t value = 0;
  if (!text.empty() && text.front() == '#') {
    std::string hexadecimal = "$";
    hexadecimal.append(text.substr(1));
    return TryXmlStrToInt(hexadecimal, value) ? value : defaultValue;
  }
  return TryXmlStrToInt(text, value) ? value : defaultValue;
}

bool TryXmlStrToLongword(std::string_view text, std::uint32_t& value) {
  std::int64_t parsed = 0;
  bool wasHex = false;
  if (!ParseInteger(text, parsed, wasHex) || parsed < 0 || parsed > 0xFFFF'FFFF) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

std::string XmlIntToStr(std::int64_t value) {
  return std::to_string(value);
}

std::string XmlIntToHexDigits(std::int32_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%.*X", digits < 0 ? 0 : (digits > 16 ? 16 : digits),
                static_cast<unsigned>(value));
  return text;
}

std::string XmlIntToHex(std::int32_t value) {
  return XmlIntToHexDigits(value, 6);
}

double XmlEncodeDateTime(int year, int month, int day, int hour, int minute, double second) {
  const double days = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kSerialOrigin);
  double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Offsets may move the time past midnight either way; fold whole days into the date.
  const double wholeDays = std::floor(time);
  time -= wholeDays;
  const double date = days + wholeDays;
  return date >= 0 ? date + time : date - time;
}

bool TryXmlStrToDateTime(std::string_view, double&) {
  throw EXpgError("Not implemented: TryXmlStrToDateTime");
}

double XmlStrToDateTime(std::string_view text) {
  double value = 0;
  return ParseIsoDateTime(text, value) ? value : 0.0;
}

std::string XmlDateTimeToStr(double value) {
  // Round to whole milliseconds first so that 0.99999999 of a second is not shown as 59.
  const double date = std::trunc(value);
  const double time = std::fabs(value - date);
  auto milliseconds = static_cast<std::int64_t>(std::llround(time * kMillisecondsPerDay));
  auto days = static_cast<std::int64_t>(date);
  if (milliseconds >= static_cast<std::int64_t>(kMillisecondsPerDay)) {
    milliseconds -= static_cast<std::int64_t>(kMillisecondsPerDay);
    ++days;
  }
  int year = 0, month = 0, day = 0;
  CivilFromDays(days + kSerialOrigin, year, month, day);
  const auto seconds = static_cast<int>(milliseconds / 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", year, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

std::string_view XmlStripPrefix(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string XmlNormalizeLineBreaks(std::string_view text) {
  std::string withoutTabs;
  withoutTabs.reserve(text.size());
  for (char c : text)
    if (c != '\t') withoutTabs += c;
  std::string_view rest = withoutTabs;
  while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += ' ';
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < rest.size() && rest[i + 1] == partner) ++i;
  }
  return out;
}

std::uint32_t XmlByteSumHash(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (unsigned char c : bytes) sum += c;
  return sum;
}

std::uint32_t XmlMultiplicativeHash(std::string_view bytes) {
  std::uint32_t hash = 0, multiplier = 63689;
  for (unsigned char c : bytes) {
    hash = hash * multiplier + c;
    multiplier *= 378551;
  }
  return hash;
}

std::uint32_t XmlNameHashA(std::string_view text) {
  std::uint32_t sum = 0;
  for (char16_t unit : platform::Utf8ToUtf16(text)) sum += (unit & 0xFFu) + (unit >> 8);
  return sum;
}

std::uint32_t XmlNameHashB(std::string_view text) {
  std::uint32_t hash = 0, multiplier = 63689;
  for (char16_t unit : platform::Utf8ToUtf16(text)) {
    hash = hash * multiplier + unit;
    multiplier *= 378551;
  }
  return hash;
}

int XmlCharPos(char character, std::string_view text) {
  const std::size_t found = text.find(character);
  if (found == std::string_view::npos) return -1;
  return static_cast<int>(platform::Utf16Length(text.substr(0, found))) + 1;
}

int XmlCharPosLast(char character, std::string_view text) {
  const std::size_t found = text.rfind(character);
  if (found == std::string_view::npos) return -1;
  return static_cast<int>(platform::Utf16Length(text.substr(0, found))) + 1;
}

void XmlSplitAtChar(char character, std::string& text, std::string& head) {
  SplitAtChar(character, text, head);
}

}  // namespace ssruntime
