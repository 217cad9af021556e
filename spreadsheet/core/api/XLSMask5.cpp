/*
 * Turns a number into text by a spreadsheet number format. SetMask cuts the format into up to four
 * sections and a parser makes each into tokens, flags and counts; Format picks the section by the
 * value's sign and RenderSection sends it to the number, fraction, exponent or date renderer. The
 * renderers work from the parsed section and take digits from FixedDigits or calendar parts from
 * DecodeSerial. The 1904 setting chooses the day count for dates, and the colour of the section
 * used is kept on the object after a Format call. Separators come from the platform's settings at
 * rendering time.
 */
#include "spreadsheet/core/api/XLSMask5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <utility>

namespace sscore {

namespace {

constexpr std::size_t kMaxFormatLength = 255;  // UTF-16 units; longer formats are refused
constexpr int kMaxScaling = 4;
constexpr int kMaxSubSecondDigits = 3;
constexpr std::size_t kMaxFractionDigits = 4;  // denominators up to 9999
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// Serial numbers past 9999-12-31 name no date; 1900 system: 2958465 is 9999-12-31.
constexpr double kDateLimit1900 = 2958466.0;
constexpr std::int64_t kDays1904Offset = 1462;  // 1904-01-01 is day 1462 of the 1900 count
constexpr int kFakeLeapDay = 60;                // the 1900 system's 29 February 1900

struct TNamedColor {
  std::string_view Name;
  std::uint32_t Color;  // 0x00BBGGRR
};
constexpr TNamedColor kColors[] = {{"BLACK", 0x000000}, {"CYAN", 0xFFFF00},  {"MAGENTA", 0x800080},
                                   {"WHITE", 0xFFFFFF}, {"BLUE", 0xFF0000},  {"GREEN", 0x008000},
                                   {"RED", 0x0000FF},   {"YELLOW", 0x00FFFF}};

// Changes ASCII letters only, so the bytes of a UTF-8 character are left alone whatever the C
// locale.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsPlaceholder(TMaskKind kind) {
  return kind == mkDigitOptional || kind == mkDigitBlank || kind == mkDigitZero;
}

bool IsDigitPlaceholder(char c) {
  return c == '#' || c == '0' || c == '?';
}

// Every "general" (any letter case) becomes "@".
std::string ReplaceGeneral(std::string_view format) {
  constexpr std::string_view kGeneral = "general";
  std::string out;
  out.reserve(format.size());
  for (std::size_t pos = 0; pos < format.size();) {
    // The length test keeps the comparison inside the text. After a match the section parser meets
    // "@" where "General" stood, instead of letters it could take for format codes.
    bool match = pos + kGeneral.size() <= format.size();
    for (std::size_t i = 0; match && i < kGeneral.size(); ++i)
      match = AsciiLower(format[pos + i]) == kGeneral[i];
    if (match) {
      out += '@';
      pos += kGeneral.size();
    } else {
      out += format[pos++];
    }
  }
  return out;
}

// The length in bytes of the UTF-8 character at pos (1 for an invalid byte).
std::size_t CharLength(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  platform::DecodeUtf8(text, next);
  return next - pos;
}

// The texts of the sections: cut at ";" outside double quotes and not escaped by "\".
std::vector<std::string_view> SplitSections(std::string_view mask) {
  std::vector<std::string_view> sections;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < mask.size(); ++pos) {
    const char c = mask[pos];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && !quoted) {
      // The escaped character is skipped with its backslash, so "\;" does not cut. Inside quotes a
      // backslash is plain text.
      ++pos;
    } else if (c == ';' && !quoted) {
      sections.push_back(mask.substr(start, pos - start));
      start = pos + 1;
      // Text after a fourth ";" is dropped.
      if (sections.size() == 4) return sections;
    }
  }
  sections.push_back(mask.substr(start));
  if (sections.size() > 4) sections.resize(4);
  return sections;
}

// After one of these a run of "m" means minutes, as in "h:mm" and "[h]:mm".
bool IsHourKind(TMaskKind kind) {
  return kind == mkHour || kind == mkHour2 || kind == mkElapsedHours;
}

// Parses one section's text into its tokens and settings.
class TSectionParser {
 public:
  TSectionParser(TMaskSection& section, std::string_view text) : FSection(section), FText(text) {}

  // Step reads one item and moves FPos past it each time, which is what ends the loop. Finish
  // needs the complete token list, so it runs last.
  void Parse() {
    while (FPos < FText.size()) Step();
    Finish();
  }

 private:
  void Add(TMaskKind kind, std::string text = {}) {
    FSection.Tokens.push_back({kind, std::move(text)});
  }

  // The index is taken before Add, so it names the token about to be appended. Later letters look
  // back at it to settle whether an "m" is a month or a minute.
  void AddDateTime(TMaskKind kind) {
    FSection.Flags |= kMaskDateTime;
    FLastDateTime = static_cast<int>(FSection.Tokens.size());
    Add(kind);
  }

  TMaskKind LastDateTimeKind() const {
    return FLastDateTime < 0 ? mkNone
                             : FSection.Tokens[static_cast<std::size_t>(FLastDateTime)].Kind;
  }

  std::size_t RunLength(char letter) const {
    std::size_t end = FPos;
    while (end < FText.size() && AsciiLower(FText[end]) == letter) ++end;
    return end - FPos;
  }

  // Placeholders after "E" count only towards the exponent's width, those after "." towards the
  // decimals: "0.00E+00" gives two decimals and two exponent digits.
  void DigitPlaceholder(TMaskKind kind) {
    Add(kind);
    if (FExponent) {
      ++FSection.ExponentDigits;
    } else if (FSection.Flags & kMaskDecimal) {
      ++FSection.Decimals;
    }
    // A placeholder cancels the commas before it: "#,##0,," counts one comma, drops it at the next
    // "#", and ends with two, a division by 1,000,000.
    FSection.Scaling = 0;
    ++FPos;
  }

  void Comma() {
    // A comma followed by a digit placeholder, before any ".", groups thousands; commas after
    // the last placeholder scale by 1000 each.
    const bool before = FPos + 1 < FText.size() && IsDigitPlaceholder(FText[FPos + 1]);
    if (before && !(FSection.Flags & kMaskDecimal)) FSection.Flags |= kMaskThousands;
    ++FSection.Scaling;
    // The token stays in the list for dates, which print the comma; the number renderer prints
    // none because GroupThousands has already put separators among the digits.
    Add(mkComma, ",");
    ++FPos;
  }

  void Bracket() {
    const std::size_t close = FText.find(']', FPos + 1);
    if (close == std::string_view::npos) {
      // Without a closing bracket the rest of the section is ignored.
      FPos = FText.size();
      return;
    }
    const std::string_view inner = FText.substr(FPos + 1, close - FPos - 1);
    FPos = close + 1;
    const std::string upper = AsciiUpper(inner);
    if (!upper.empty() && upper[0] == '$') {
      // The currency text keeps its letter case; the locale after "-" is not shown.
      const std::size_t dash = inner.find('-');
      // For "[$EUR-407]" the dash is at 4, so three characters from 1 are taken: "EUR".
      Add(mkText, std::string(dash == std::string_view::npos ? inner : inner.substr(1, dash - 1)));
    } else if (upper == "H" || upper == "HH") {
      AddDateTime(mkElapsedHours);
    } else if (upper == "M" || upper == "MM") {
      AddDateTime(mkElapsedMinutes);
    } else if (upper == "S" || upper == "SS") {
      AddDateTime(mkElapsedSeconds);
    } else {
      // A bracket that names no colour either leaves no token and shows nothing.
      for (const TNamedColor& named : kColors) {
        if (upper != named.Name) continue;
        FSection.Color = named.Color;
        FSection.HasColor = true;
      }
    }
  }

  void Letter(char letter) {
    const std::size_t run = RunLength(letter);
    FPos += run;
    switch (letter) {
      case 'd':
        AddDateTime(run == 1 ? mkDay : run == 2 ? mkDay2 : run == 3 ? mkDayShort : mkDayLong);
        break;
      case 'h':
        AddDateTime(run == 1 ? mkHour : mkHour2);
        break;
      case 'm':
        // Only the nearest date or time code counts: in "h:mm" it is the hour, so "mm" is minutes;
        // in "yyyy-mm" it is the year, so "mm" is a month.
        if (IsHourKind(LastDateTimeKind())) {
          AddDateTime(run == 1 ? mkMinute : mkMinute2);
        } else {
          AddDateTime(run == 1   ? mkMonth
                      : run == 2 ? mkMonth2
                      : run == 3 ? mkMonthShort
                      : run == 4 ? mkMonthLong
                                 : mkMonthLetter);
        }
        break;
      case 's':
        // A month right before seconds is the minute ("mm:ss").
        if (FLastDateTime >= 0) {
          // Changed in place, since the month was stored before the seconds were seen. Only one-
          // and two-letter months turn; "mmm" stays a month name.
          TMaskKind& last = FSection.Tokens[static_cast<std::size_t>(FLastDateTime)].Kind;
          if (last == mkMonth) last = mkMinute;
          if (last == mkMonth2) last = mkMinute2;
        }
        AddDateTime(run == 1 ? mkSecond : mkSecond2);
        break;
      default:  // 'y'
        AddDateTime(run > 2 ? mkYear4 : mkYear2);
        break;
    }
  }

  void AmPm() {
    const std::string_view rest = FText.substr(FPos);
    TMaskKind kind = mkChar;
    std::size_t length = 1;
    if (rest.starts_with("a/p")) {
      kind = mkAmPmLetter;
      length = 3;
    } else if (rest.starts_with("am/pm")) {
      kind = mkAmPmLower;
      length = 5;
    } else if (rest.starts_with("AM/PM")) {
      kind = mkAmPmUpper;
      length = 5;
    }
    if (kind == mkChar) {
      Add(mkChar, std::string(1, FText[FPos++]));
      return;
    }
    FPos += length;
    // The marker comes after the hour it changes, so the search runs backwards: in "h:mm AM/PM" it
    // passes the minutes and turns the hour into a 12-hour one, then stops, leaving earlier hours
    // as they were.
    for (auto it = FSection.Tokens.rbegin(); it != FSection.Tokens.rend(); ++it) {
      if (it->Kind == mkHour) it->Kind = mkHour12;
      if (it->Kind == mkHour2) it->Kind = mkHour12Two;
      if (it->Kind == mkHour12 || it->Kind == mkHour12Two) break;
    }
    Add(kind);
  }

  void Step() {
    const char c = FText[FPos];
    switch (c) {
      case '"': {
        const std::size_t close = FText.find('"', FPos + 1);
        // An unclosed quote drops the rest of the section, the quote included.
        if (close == std::string_view::npos) {
          FPos = FText.size();
          return;
        }
        Add(mkText, std::string(FText.substr(FPos + 1, close - FPos - 1)));
        FPos = close + 1;
        return;
      }
      case '#':
        return DigitPlaceholder(mkDigitOptional);
      case '0':
        return DigitPlaceholder(mkDigitZero);
      case '?':
        return DigitPlaceholder(mkDigitBlank);
      case '.':
        if (!FExponent) FSection.Flags |= kMaskDecimal;
        Add(mkDecimalPoint);
        ++FPos;
        return;
      case ',':
        return Comma();
      case '%':
        FSection.Flags |= kMaskPercent;
        Add(mkPercent);
        ++FPos;
        return;
      case '@':
        // Assignment, not "|=": "@" discards the flags met so far and makes this a text section.
        FSection.Flags = kMaskText;
        Add(mkNone);
        ++FPos;
        return;
      case '[':
        return Bracket();
      case '\\':
      case '_': {
        ++FPos;
        if (FPos >= FText.size()) return;
        const std::size_t length = CharLength(FText, FPos);
        // A backslash shows the next character itself; an underscore shows one space in its place.
        // CharLength keeps a multi-byte character whole.
        Add(mkChar, c == '\\' ? std::string(FText.substr(FPos, length)) : std::string(" "));
        FPos += length;
        return;
      }
      case '*':
        ++FPos;
        return;
      case 'E':
      case 'e':
        if (FPos + 1 < FText.size() && (FText[FPos + 1] == '+' || FText[FPos + 1] == '-')) {
          FSection.Flags |= kMaskExponent;
          FSection.ExponentPlusSign = FText[FPos + 1] == '+';
          FExponent = true;
          Add(mkNone);
          FPos += 2;
          return;
        }
        Add(mkChar, std::string(1, c));
        ++FPos;
        return;
      case 'A':
      case 'a':
        return AmPm();
      default:
        break;
    }
    const char letter = AsciiLower(c);
    if (letter == 'd' || letter == 'h' || letter == 'm' || letter == 's' || letter == 'y')
      return Letter(letter);
    // Characters with no meaning of their own, "/", ":" and the digits 1 to 9 among them, become
    // one token each; Finish and the renderers look for those texts.
    const std::size_t length = CharLength(FText, FPos);
    Add(mkChar, std::string(FText.substr(FPos, length)));
    FPos += length;
  }

  void Finish() {
    auto& tokens = FSection.Tokens;
    // The first placeholder or point marks where the number begins. The integer-rest token goes
    // right before it to take digits that outnumber the placeholders: with "0", 123 gives its 3 to
    // the placeholder and "12" to that token.
    const auto first = std::find_if(tokens.begin(), tokens.end(), [](const TMaskData& token) {
      return token.Kind == mkDigitOptional || token.Kind == mkDigitBlank ||
             token.Kind == mkDigitZero || token.Kind == mkDecimalPoint;
    });
    if (first != tokens.end()) {
      // A placeholder found first makes this a number and cancels date codes; a point found first
      // does not, so "ss.00" stays a time with a fraction.
      if (first->Kind != mkDecimalPoint)
        FSection.Flags &= static_cast<std::uint8_t>(~kMaskDateTime);
      // Inserting shifts the tokens, so the positions stored below are searched for only
      // afterwards.
      tokens.insert(first, TMaskData{mkIntegerRest, {}});
    }
    for (std::size_t index = 0; index < tokens.size(); ++index) {
      if (tokens[index].Kind != mkDecimalPoint) continue;
      FSection.DecimalPos = static_cast<int>(index);
      break;
    }
    FSection.Scaling = std::min(FSection.Scaling, kMaxScaling);
    // A "/" between a digit placeholder and a placeholder or a digit makes a fraction.
    if (FSection.Flags & (kMaskDateTime | kMaskExponent | kMaskDecimal)) return;
    // The bounds leave a token on both sides of the slash. "# ?/?" becomes integer-rest, "#",
    // space, "?", "/", "?", so FractionSlash is 4.
    for (std::size_t index = 1; index + 1 < tokens.size(); ++index) {
      const TMaskData& next = tokens[index + 1];
      const bool denominator =
          IsPlaceholder(next.Kind) || (next.Kind == mkChar && next.Text >= "1" && next.Text <= "9");
      if (tokens[index].Kind != mkChar || tokens[index].Text != "/" ||
          !IsPlaceholder(tokens[index - 1].Kind) || !denominator)
        continue;
      FSection.FractionSlash = static_cast<int>(index);
      return;
    }
  }

  TMaskSection& FSection;
  std::string_view FText;
  std::size_t FPos = 0;
  int FLastDateTime = -1;
  bool FExponent = false;
};

// Decimal digits of a finite magnitude rounded half away from zero to `decimals` places.
struct TFixedDigits {
  std::string Integer;   // no leading zeros; "0" for a value below 1
  std::string Fraction;  // exactly `decimals` digits
};

// Works on decimal text rather than by multiplying and rounding. The digit string has an implied
// decimal point after the first "point" digits, a count that may be zero or negative for values
// below 1, and digitAt supplies zeros on either side of the string.
TFixedDigits FixedDigits(double magnitude, int decimals) {
  // The shortest digits that read back to the value: what the user typed, not its binary
  // neighbour, decides a tie (1.005 shows as 1.01 with two decimals).
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  // from_chars does not accept a leading plus sign, which to_chars writes.
  if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  int point = magnitude == 0 ? 1 : exponent + 1;  // digits before the decimal point
  // For 1.005 with two decimals the digits are "1005", point is 1 and keep is 3; the digit at 3 is
  // "5", so "100" becomes "101" and the result is "1" and "01".
  const int keep = point + decimals;
  if (keep < static_cast<int>(digits.size())) {
    // A negative keep means the value is below a tenth of the last place, so it cannot round up:
    // 0.05 with no decimals has keep -1.
    const bool roundUp = keep >= 0 && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(std::max(keep, 0)));
    if (roundUp) {
      int index = static_cast<int>(digits.size()) - 1;
      while (index >= 0 && digits[static_cast<std::size_t>(index)] == '9')
        digits[static_cast<std::size_t>(index--)] = '0';
      // All kept digits were 9, or none were kept: the carry becomes a new leading digit. 9.995
      // with two decimals goes from "999" to "1000" and point 2, that is 10.00; 0.5 with no
      // decimals goes from an empty string to "1".
      if (index < 0) {
        digits.insert(digits.begin(), '1');
        ++point;
      } else {
        ++digits[static_cast<std::size_t>(index)];
      }
    }
  }
  const auto digitAt = [&](int index) {
    return index >= 0 && index < static_cast<int>(digits.size())
               ? digits[static_cast<std::size_t>(index)]
               : '0';
  };
  TFixedDigits fixed;
  for (int index = 0; index < point; ++index) fixed.Integer += digitAt(index);
  const std::size_t nonZero = fixed.Integer.find_first_not_of('0');
  fixed.Integer = nonZero == std::string::npos ? "0" : fixed.Integer.substr(nonZero);
  for (int index = point; index < point + decimals; ++index) fixed.Fraction += digitAt(index);
  return fixed;
}

std::string GroupThousands(const std::string& integer) {
  const char separator = platform::FormatSettings().ThousandSeparator;
  std::string out;
  for (std::size_t index = 0; index < integer.size(); ++index) {
    // A separator goes before a digit when the count of digits left is a multiple of three:
    // "1234567" gets one at 1 and at 4.
    if (index > 0 && (integer.size() - index) % 3 == 0) out += separator;
    out += integer[index];
  }
  return out;
}

// The broken-down serial date-time of a workbook's date system.
struct TSerialParts {
  std::int64_t TotalMs = 0;  // the whole value in milliseconds (elapsed units)
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 0 = Sunday
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The calendar date of a day counted from 1899-12-30 (1 is 1899-12-31), for days from
// 1900 to 9999: whole 400-, 100-, 4- and 1-year cycles from 0001-01-01, then the months.
void SerialDayToDate(std::int64_t serialDay, int& year, int& month, int& day) {
  constexpr std::int64_t kDaysBeforeOrigin = 693593;  // 0001-01-01 .. 1899-12-30
  constexpr std::int64_t kYear = 365, kFourYears = 4 * kYear + 1;
  constexpr std::int64_t kCentury = 25 * kFourYears - 1, kFourCenturies = 4 * kCentury + 1;
  // Day 61 gives 693654: four 400-year cycles leave 109266, two centuries 36218, 24 four-year
  // groups 1154 and three years 59. The year is 1600 + 200 + 96 + 3 + 1 = 1900, and 59 days past 1
  // January is 1 March.
  std::int64_t rest = serialDay + kDaysBeforeOrigin;  // days after 0001-01-01
  std::int64_t years = rest / kFourCenturies * 400;
  rest %= kFourCenturies;
  // The last day of a 400-year cycle divides to 4, because the cycle is one day longer than four
  // centuries; the cap keeps it in the fourth century. The cap on single years does the same for
  // 31 December of a leap year.
  const std::int64_t centuries = std::min<std::int64_t>(rest / kCentury, 3);
  rest -= centuries * kCentury;
  years += centuries * 100 + rest / kFourYears * 4;
  rest %= kFourYears;
  const std::int64_t single = std::min<std::int64_t>(rest / kYear, 3);
  rest -= single * kYear;
  year = static_cast<int>(years + single + 1);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  month = 1;
  while (rest >= lengths[month - 1]) rest -= lengths[month++ - 1];
  day = static_cast<int>(rest + 1);
}

[[noreturn]] void RaiseInvalidDate(double value) {
  throw ESpreadsheetCore("'" + GeneralNumberText(value) + "' is not a valid date and time");
}

TSerialParts DecodeSerial(double value, bool date1904) {
  // The 1904 count starts 1462 days later, so its last date comes at a smaller number: the limit
  // is 2957004.
  const double limit =
      date1904 ? kDateLimit1900 - static_cast<double>(kDays1904Offset) : kDateLimit1900;
  // Written as a negated test so that NaN, which fails both comparisons, is refused too.
  if (!(value >= 0 && value < limit)) RaiseInvalidDate(value);
  TSerialParts parts;
  parts.TotalMs = std::llround(value * static_cast<double>(kMillisecondsPerDay));
  std::int64_t days = parts.TotalMs / kMillisecondsPerDay;
  // Rounding to milliseconds can carry a value just under the limit into the next day, so the
  // whole day is tested again.
  if (static_cast<double>(days) >= limit) RaiseInvalidDate(value);
  const std::int64_t ms = parts.TotalMs % kMillisecondsPerDay;
  parts.Hour = static_cast<int>(ms / 3'600'000);
  parts.Minute = static_cast<int>(ms / 60'000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  if (date1904) {
    parts.DayOfWeek = static_cast<int>((days + 5) % 7);  // 1904-01-01 was a Friday
    SerialDayToDate(days + kDays1904Offset, parts.Year, parts.Month, parts.Day);
    return parts;
  }
  // The 1900 system counts 1900-01-01 as day 1 and has a 29 February 1900 (day 60); day 0
  // shows as 0 January 1900. Weekdays follow the count, so day 1 is a Sunday.
  parts.DayOfWeek = static_cast<int>((days + 6) % 7);
  if (days == 0) {
    parts.Year = 1900, parts.Month = 1, parts.Day = 0;
  } else if (days == kFakeLeapDay) {
    parts.Year = 1900, parts.Month = 2, parts.Day = 29;
  } else {
    // SerialDayToDate counts from 1899-12-30, one day off this system before the leap day: day 1
    // becomes 2, which is 1900-01-01. From day 61 the two counts agree.
    if (days < kFakeLeapDay) ++days;
    SerialDayToDate(days, parts.Year, parts.Month, parts.Day);
  }
  return parts;
}

std::string TwoDigits(std::int64_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string FirstCharacter(const std::string& text) {
  return text.substr(0, text.empty() ? 0 : CharLength(text, 0));
}

// The tokens [begin, end) rendered right to left with the digits taken from the right: a
// placeholder takes the next digit, else "0" pads with a zero and "?" with a blank; the
// integer-rest token takes the digits left and the sign. With restAtFirst the first placeholder
// of the range takes every digit left.
std::string FillRightToLeft(const std::vector<TMaskData>& tokens, std::size_t begin,
                            std::size_t end, std::string_view digits, std::string_view sign,
                            bool restAtFirst) {
  std::size_t first = end;
  // A numerator has no integer-rest token in its range, so its first placeholder must take the
  // surplus: "?/?" shows 12.5 as "25/2".
  for (std::size_t index = begin; index < end && restAtFirst; ++index) {
    if (!IsPlaceholder(tokens[index].Kind)) continue;
    first = index;
    break;
  }
  // Everything is appended back to front, literal bytes included, and the final reversal puts it
  // right; that is why texts go through appendReversed. "00-00" with "12345" collects "54-32",
  // then the rest "1", and yields "123-45".
  std::string reversed;
  std::size_t left = digits.size();  // digits not taken yet
  const auto appendReversed = [&](std::string_view text) {
    reversed.append(text.rbegin(), text.rend());
  };
  for (std::size_t index = end; index-- > begin;) {
    const TMaskData& token = tokens[index];
    switch (token.Kind) {
      case mkChar:
      case mkText:
        appendReversed(token.Text);
        break;
      case mkPercent:
        reversed += '%';
        break;
      case mkDigitOptional:
      case mkDigitBlank:
      case mkDigitZero:
        if (left > 0) {
          reversed += digits[--left];
          if (index == first)
            while (left > 0) reversed += digits[--left];
        } else if (token.Kind != mkDigitOptional) {
          reversed += token.Kind == mkDigitZero ? '0' : ' ';
        }
        break;
      case mkIntegerRest:
        while (left > 0) reversed += digits[--left];
        appendReversed(sign);
        break;
      default:
        break;
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

// The fraction closest to value (below 1 when it has a whole part) with a denominator of at
// most maxDenominator; the smaller denominator wins a tie.
std::pair<double, double> ClosestFraction(double value, double maxDenominator) {
  // Starts from the nearest whole number and tries each larger denominator, stopping at an exact
  // hit. 0.3 with at most 9 improves from 0/1 to 1/2, 1/3 and 2/7, and 2/7 is kept.
  double bestNumerator = std::round(value), bestDenominator = 1;
  double bestError = std::fabs(value - bestNumerator);
  for (double denominator = 2; denominator <= maxDenominator && bestError > 0; ++denominator) {
    const double numerator = std::round(value * denominator);
    const double error = std::fabs(value - numerator / denominator);
    if (error >= bestError) continue;
    bestNumerator = numerator;
    bestDenominator = denominator;
    bestError = error;
  }
  return {bestNumerator, bestDenominator};
}

const platform::TLocaleDateWords& UserDateWords() {
  // Read from the platform once, at the first use, and kept for the rest of the run.
  static const platform::TLocaleDateWords words = platform::LocaleDateWords();
  return words;
}

std::string RenderLayout(const std::string& layout, double value, bool date1904) {
  // The platform's layout is treated as a cell format, so the date and time functions share the
  // parser and renderers of cells.
  TExcelMask mask;
  mask.SetDate1904(date1904);
  mask.SetMask(layout);
  return mask.Format(value);
}

}  // namespace

std::string GeneralNumberText(double value) {
  if (!std::isfinite(value)) return ssruntime::XmlFloatToStr(value);
  // At most 15 significant digits: 0.1 + 0.2 shows as 0.3.
  char buffer[64];
  // The precision counts digits after the first one, so 14 means 15 in all; the text is read back
  // as a number so that XmlFloatToStr chooses the layout.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  double rounded = 0;
  std::from_chars(buffer, result.ptr, rounded);
  std::string text = ssruntime::XmlFloatToStr(rounded);
  const char point = platform::FormatSettings().DecimalSeparator;
  for (char& c : text)
    if (c == '.') c = point;
  return text;
}

std::string DateToText(double value, bool date1904) {
  // floor drops the time of day before rendering; rounding to milliseconds could otherwise carry
  // 23:59:59.9999 into the next day.
  return RenderLayout(platform::FormatSettings().ShortDateFormat, std::floor(value), date1904);
}

// Subtracting the floor gives a fraction of a day for negative values too: -0.25 leaves 0.75,
// which is 18:00.
std::string TimeToText(double value, bool date1904) {
  // Only the time of day: a value before the date range still has one.
  return RenderLayout(platform::FormatSettings().LongTimeFormat, value - std::floor(value),
                      date1904);
}

std::string DateTimeToText(double value, bool date1904) {
  std::string text = DateToText(value, date1904);
  if (value != std::floor(value)) text += " " + TimeToText(value, date1904);
  return text;
}

TExcelMask::TExcelMask() : FWords(UserDateWords()) {}

TExcelMask::TExcelMask(const platform::TLocaleDateWords& words) : FWords(words) {}

void TExcelMask::Clear() {
  for (TMaskSection& section : FSections) section = TMaskSection{};
}

void TExcelMask::SetMask(std::string_view format) {
  // Tested before anything changes, so a refused format leaves the previous mask in place.
  if (platform::Utf16Length(format) > kMaxFormatLength)
    throw ESpreadsheetCore("Format string more than 255 characthers");
  std::string mask = ReplaceGeneral(format);
  // A leading locale block ("[$-409]") only says which language the format was made in; every
  // other bracket (colours, elapsed units, currency) belongs to the sections.
  if (mask.starts_with("[$-")) {
    const std::size_t close = mask.find(']');
    if (close != std::string::npos) mask.erase(0, close + 1);
  }
  // The sections below are views into FMask, so it has to hold its final text before they are cut.
  FMask = std::move(mask);
  Clear();
  const std::vector<std::string_view> texts = SplitSections(FMask);
  for (std::size_t index = 0; index < texts.size(); ++index) {
    TMaskSection& section = FSections[index];
    if (texts[index].empty()) continue;
    TSectionParser(section, texts[index]).Parse();
    // Set after parsing, because an "@" in the section overwrites the flags.
    if (index == 2) section.Flags |= kMaskZeroSection;
  }
}

std::string TExcelMask::Format(double value) {
  const TMaskSection* section = &FSections[0];
  double shown = value;
  // The second section brings its own marks for a negative, so it gets the magnitude: -5 with
  // "0;(0)" shows "(5)". Without a second section the first one gets the signed value, and the
  // renderer adds the "-" itself.
  if (!FSections[1].Tokens.empty() && (value < 0 || std::isnan(value))) {
    section = &FSections[1];
    shown = std::fabs(value);
  } else if (!FSections[2].Tokens.empty() && value == 0) {
    section = &FSections[2];
  }
  FColor = section->Color;
  FHasColor = section->HasColor;
  return RenderSection(*section, shown);
}

std::string TExcelMask::RenderSection(const TMaskSection& section, double value) const {
  if (section.Tokens.empty()) return GeneralNumberText(value);
  if (section.Flags & kMaskText) {
    std::string text;
    for (const TMaskData& token : section.Tokens)
      if (token.Kind == mkChar) text += token.Text;
    return text + GeneralNumberText(value);
  }
  // Tested before the finite check: NaN and infinity in a date section reach DecodeSerial, which
  // raises an error, while the number layouts below get only finite values.
  if (section.Flags & kMaskDateTime) return RenderDateTime(section, value);
  if (!std::isfinite(value)) return GeneralNumberText(value);
  if (section.Flags & kMaskExponent) return RenderExponent(section, value);
  if (section.FractionSlash >= 0) return RenderFraction(section, value);
  return RenderNumber(section, value);
}

std::string TExcelMask::RenderNumber(const TMaskSection& section, double value) const {
  const char decimalSeparator = platform::FormatSettings().DecimalSeparator;
  // The digits: none for the zero section, whose "0" placeholders all print "0".
  std::string sign, integer, fraction;
  if (!(section.Flags & kMaskZeroSection)) {
    double x = value;
    // Each trailing comma divides by 1000: "0.0,," divides 1234567 by 10 to the 6th and shows
    // "1.2".
    if (section.Scaling > 0) x /= std::pow(10.0, 3 * section.Scaling);
    // Multiplied before rounding, so that the decimals count in the shown percentage: 0.1256 with
    // "0.0%" is 12.56 and shows "12.6%".
    if (section.Flags & kMaskPercent) x *= 100;
    const TFixedDigits fixed = FixedDigits(std::fabs(x), section.Decimals);
    if (x < 0) sign = "-";
    // A lone "0" before the point is no significant digit: "#" shows nothing for it.
    if (fixed.Integer != "0")
      integer = (section.Flags & kMaskThousands) ? GroupThousands(fixed.Integer) : fixed.Integer;
    fraction = fixed.Fraction;
  }

  // Integer part, right to left from the "." (or the last token).
  const auto& tokens = section.Tokens;
  const std::size_t end =
      section.DecimalPos >= 0 ? static_cast<std::size_t>(section.DecimalPos) + 1 : tokens.size();
  std::string text = FillRightToLeft(tokens, 0, end, integer, sign, false);
  if (section.DecimalPos < 0) return text;

  // Fraction part, left to right from the ".": trailing zeros facing "#" are not significant.
  const std::size_t lastSignificant = fraction.find_last_not_of('0');
  std::size_t taken = 0;
  for (std::size_t index = static_cast<std::size_t>(section.DecimalPos); index < tokens.size();
       ++index) {
    const TMaskData& token = tokens[index];
    switch (token.Kind) {
      case mkDecimalPoint:
        text += decimalSeparator;
        break;
      case mkChar:
      case mkText:
        text += token.Text;
        break;
      case mkPercent:
        text += '%';
        break;
      case mkDigitOptional:
      case mkDigitBlank:
      case mkDigitZero: {
        // 2.5 with "0.0##" has the fraction "500" and its last significant digit at 0, so the
        // first placeholder shows "5" and both "#" show nothing: "2.5". "?" in their place gives
        // two blanks and keeps columns aligned.
        const bool significant = lastSignificant != std::string::npos && taken <= lastSignificant;
        const char digit = taken < fraction.size() ? fraction[taken] : '0';
        ++taken;
        if (token.Kind == mkDigitZero || significant)
          text += digit;
        else if (token.Kind == mkDigitBlank)
          text += ' ';
        break;
      }
      default:
        break;
    }
  }
  return text;
}

std::string TExcelMask::RenderFraction(const TMaskSection& section, double value) const {
  const auto& tokens = section.Tokens;
  const auto slash = static_cast<std::size_t>(section.FractionSlash);
  // Walks back from the slash over the numerator's placeholders; one further left means a separate
  // whole part. "# ?/?" shows 2.5 as "2 1/2", "?/?" as "5/2".
  std::size_t numeratorBegin = slash;
  while (numeratorBegin > 0 && IsPlaceholder(tokens[numeratorBegin - 1].Kind)) --numeratorBegin;
  bool wholePart = false;
  for (std::size_t index = 0; index < numeratorBegin; ++index)
    wholePart = wholePart || IsPlaceholder(tokens[index].Kind);
  // The denominator: placeholders (the closest fraction) or a fixed number ("# ?/8").
  std::size_t denominatorEnd = slash + 1;
  std::string fixedDenominator;
  while (denominatorEnd < tokens.size() && IsPlaceholder(tokens[denominatorEnd].Kind))
    ++denominatorEnd;
  if (denominatorEnd == slash + 1) {
    while (denominatorEnd < tokens.size() && tokens[denominatorEnd].Kind == mkChar &&
           tokens[denominatorEnd].Text >= "0" && tokens[denominatorEnd].Text <= "9" &&
           fixedDenominator.size() < kMaxFractionDigits)
      fixedDenominator += tokens[denominatorEnd++].Text;
  }

  const double magnitude = std::fabs(value);
  double whole = wholePart ? std::floor(magnitude) : 0;
  const double part = magnitude - whole;
  double numerator = 0, denominator = 1;
  if (!fixedDenominator.empty()) {
    std::from_chars(fixedDenominator.data(), fixedDenominator.data() + fixedDenominator.size(),
                    denominator);
    // With "# ?/8", 0.4 times 8 is 3.2, which rounds to 3 and shows as 3/8.
    numerator = std::round(part * denominator);
  } else {
    // Two placeholders allow denominators up to 10 squared less 1, that is 99; the cap on digits
    // limits the search to 9999.
    const auto digits = std::min(denominatorEnd - slash - 1, kMaxFractionDigits);
    std::tie(numerator, denominator) = ClosestFraction(part, std::pow(10.0, digits) - 1);
  }
  // Rounding can fill the fraction up: 2.99 with "# ?/?" finds 1/1, which becomes 3 with no
  // fraction. Without a whole part there is nowhere to carry, and the fraction stays.
  if (wholePart && numerator >= denominator) {
    whole += 1;
    numerator = 0;
  }
  const auto digitsOf = [](double number) { return FixedDigits(number, 0).Integer; };
  const std::string sign = value < 0 ? "-" : "";
  // Below 1 the whole part hands over no digits, so "#" stays empty beside the fraction.
  std::string wholeDigits = whole == 0 && numerator != 0 ? "" : digitsOf(whole);
  std::string text = FillRightToLeft(tokens, 0, numeratorBegin, wholeDigits, sign, false);
  if (wholePart && numerator == 0) {
    // A whole number: blanks where the fraction would stand.
    text.append(denominatorEnd - numeratorBegin, ' ');
  } else {
    text += FillRightToLeft(tokens, numeratorBegin, slash, digitsOf(numerator), "", true);
    text += '/';
    const std::string denominatorDigits = digitsOf(denominator);
    if (!fixedDenominator.empty()) {
      text += denominatorDigits;
    } else {
      // Denominator digits from the left; the placeholders left over pad as usual.
      std::size_t taken = 0;
      for (std::size_t index = slash + 1; index < denominatorEnd; ++index) {
        if (taken < denominatorDigits.size())
          text += denominatorDigits[taken++];
        else if (tokens[index].Kind != mkDigitOptional)
          text += tokens[index].Kind == mkDigitZero ? '0' : ' ';
      }
    }
  }
  return text + FillRightToLeft(tokens, denominatorEnd, tokens.size(), "", "", false);
}

std::string TExcelMask::RenderExponent(const TMaskSection& section, double value) const {
  // One digit before the point, the mantissa's placeholders after it, then the exponent with
  // at least as many digits as it has placeholders.
  const int decimals = section.Decimals;
  int exponent = 0;
  TFixedDigits fixed = FixedDigits(0, decimals);
  // 12345 with "0.00E+00": the logarithm's floor is 4, 1.2345 rounds to "1" and "23", and the
  // result is "1.23E+04". Zero has no logarithm, so it keeps exponent 0.
  if (value != 0) {
    exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    fixed = FixedDigits(std::fabs(value) / std::pow(10.0, exponent), decimals);
    if (fixed.Integer.size() > 1) {  // 9.99 rounded up to 10.0
      ++exponent;
      fixed = FixedDigits(std::fabs(value) / std::pow(10.0, exponent), decimals);
    } else if (fixed.Integer == "0") {  // log10 just below a power of ten
      --exponent;
      fixed = FixedDigits(std::fabs(value) / std::pow(10.0, exponent), decimals);
    }
  }
  std::string text = value < 0 ? "-" : "";
  text += fixed.Integer;
  if (decimals > 0) text += platform::FormatSettings().DecimalSeparator + fixed.Fraction;
  text += 'E';
  // "E-" formats show a sign only for a negative exponent, "E+" formats for both.
  if (exponent < 0)
    text += '-';
  else if (section.ExponentPlusSign)
    text += '+';
  std::string digits = std::to_string(std::abs(exponent));
  const auto width = static_cast<std::size_t>(std::max(section.ExponentDigits, 1));
  // A longer exponent is shown in full: an exponent of 100 under "0E+00" keeps its three digits.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return text + digits;
}

std::string TExcelMask::RenderDateTime(const TMaskSection& section, double value) const {
  const TSerialParts parts = DecodeSerial(value, FDate1904);
  const platform::TFormatSettings& settings = platform::FormatSettings();
  const auto month = static_cast<std::size_t>(parts.Month < 1 ? 0 : parts.Month - 1);
  const auto weekday = static_cast<std::size_t>(parts.DayOfWeek);
  const int hour12 = parts.Hour % 12 == 0 ? 12 : parts.Hour % 12;  // noon and midnight show 12
  const bool morning = parts.Hour < 12;
  std::string text;
  const auto& tokens = section.Tokens;
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    const TMaskData& token = tokens[index];
    switch (token.Kind) {
      case mkChar:
        // The system's separators replace only unquoted "/" and ":"; quoted text comes as mkText
        // and stays as written.
        text += token.Text == "/"   ? std::string(1, settings.DateSeparator)
                : token.Text == ":" ? std::string(1, settings.TimeSeparator)
                                    : token.Text;
        break;
      case mkText:
      case mkComma:
        text += token.Text;
        break;
      case mkYear2:
        text += TwoDigits(parts.Year % 100);
        break;
      case mkYear4:
        text += std::to_string(parts.Year);
        break;
      case mkMonth:
        text += std::to_string(parts.Month);
        break;
      case mkMonth2:
        text += TwoDigits(parts.Month);
        break;
      case mkMonthShort:
        text += FWords.ShortMonthNames[month];
        break;
      case mkMonthLong:
        text += FWords.LongMonthNames[month];
        break;
      case mkMonthLetter:
        text += FirstCharacter(FWords.ShortMonthNames[month]);
        break;
      case mkDay:
        text += std::to_string(parts.Day);
        break;
      case mkDay2:
        text += TwoDigits(parts.Day);
        break;
      case mkDayShort:
        text += FWords.ShortDayNames[weekday];
        break;
      case mkDayLong:
        text += FWords.LongDayNames[weekday];
        break;
      case mkHour:
        text += std::to_string(parts.Hour);
        break;
      case mkHour2:
        text += TwoDigits(parts.Hour);
        break;
      case mkHour12:
        text += std::to_string(hour12);
        break;
      case mkHour12Two:
        text += TwoDigits(hour12);
        break;
      // Elapsed units are whole units gone by: 25.5 hours show as 25.
      case mkElapsedHours:
        // The total is used instead of the hour of the day: 1.5 days show as 36.
        text += std::to_string(parts.TotalMs / 3'600'000);
        break;
      case mkElapsedMinutes:
        text += std::to_string(parts.TotalMs / 60'000);
        break;
      case mkElapsedSeconds:
        text += std::to_string(parts.TotalMs / 1000);
        break;
      case mkMinute:
        text += std::to_string(parts.Minute);
        break;
      case mkMinute2:
        text += TwoDigits(parts.Minute);
        break;
      case mkSecond:
        text += std::to_string(parts.Second);
        break;
      case mkSecond2:
        text += TwoDigits(parts.Second);
        break;
      case mkAmPmUpper:
        text += morning ? "AM" : "PM";
        break;
      case mkAmPmLower:
        text += morning ? "am" : "pm";
        break;
      case mkAmPmLetter:
        text += morning ? "a" : "p";
        break;
      case mkDecimalPoint: {
        std::size_t zeros = 0;
        // The zeros after the point belong to the fraction, so index moves past them here and the
        // main loop does not meet them again.
        while (index + 1 < tokens.size() && tokens[index + 1].Kind == mkDigitZero) {
          ++zeros;
          ++index;
        }
        const int digits = std::min(static_cast<int>(zeros), kMaxSubSecondDigits);
        if (digits == 0) {  // "d. mmmm": a point of the date itself
          text += '.';
          break;
        }
        // The fraction of the second is cut, as the second itself is.
        std::string fraction = std::to_string(1000 + parts.Millisecond).substr(1);
        // Adding 1000 and cutting the first digit keeps leading zeros: 89 milliseconds become
        // "089", and "ss.00" shows "08" after the separator.
        text += settings.DecimalSeparator + fraction.substr(0, static_cast<std::size_t>(digits));
        break;
      }
      default:
        break;
    }
  }
  return text;
}

}  // namespace sscore
