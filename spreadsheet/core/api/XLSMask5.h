// The number-format renderer: turns a cell's number into the text a spreadsheet user sees under
// the cell's number format, and reports the colour the format asks for. It understands its own
// subset of the number-format language (digit placeholders, thousands and scaling commas,
// percent, exponent, fractions, literal and quoted text, colours, elapsed and calendar date/time
// codes);
// conditions and other bracketed codes are ignored. Separators come from the process's format
// settings, month and day names from the user's locale.
#pragma once

#include "platform/LocaleInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

// Kinds of the tokens a section is parsed into.
enum TMaskKind : std::uint8_t {
  mkNone = 0,  // "@", or the "E+"/"E-" of an exponent (renders nothing)
  mkChar = 1,  // a literal character
  mkText = 2,  // quoted text or a currency part
  mkDigitOptional = 3,
  mkDigitBlank = 4,
  mkDigitZero = 5,
  mkYear2 = 6,
  mkYear4 = 7,
  mkMonth = 8,
  mkMonth2 = 9,
  mkMonthShort = 10,
  mkMonthLong = 11,
  mkMonthLetter = 12,
  mkDay = 13,
  mkDay2 = 14,
  mkDayShort = 15,
  mkDayLong = 16,
  mkHour = 17,
  mkHour2 = 18,
  mkHour12 = 19,
  mkHour12Two = 20,
  mkElapsedHours = 21,
  mkMinute = 22,
  mkMinute2 = 23,
  mkElapsedMinutes = 24,
  mkSecond = 25,
  mkSecond2 = 26,
  mkElapsedSeconds = 27,
  mkAmPmUpper = 28,
  mkAmPmLower = 29,
  mkAmPmLetter = 30,
  mkDecimalPoint = 31,
  mkPercent = 32,
  mkIntegerRest = 33,  // the integer digits the placeholders do not take
  mkComma = 34         // a comma: shown in a date or time, grouping or scaling among digits
};

struct TMaskData {
  TMaskKind Kind = mkNone;
  std::string Text;  // the character of mkChar, the text of mkText
};

// Section flags.
enum : std::uint8_t {
  kMaskText = 1,
  kMaskThousands = 2,
  kMaskDecimal = 4,
  kMaskPercent = 8,
  kMaskExponent = 16,
  kMaskDateTime = 32,
  kMaskZeroSection = 64
};

struct TMaskSection {
  std::vector<TMaskData> Tokens;  // empty when the section is absent or empty
  std::uint32_t Color = 0;        // 0x00BBGGRR of a colour name in brackets
  bool HasColor = false;
  std::uint8_t Flags = 0;
  int DecimalPos = -1;     // index of the "." token; -1 when there is none
  int Decimals = 0;        // digit placeholders after the "." (before an exponent)
  int Scaling = 0;         // commas after the last digit placeholder (each divides by 1000), <= 4
  int FractionSlash = -1;  // index of the "/" of a fraction; -1 when there is none
  int ExponentDigits = 0;  // digit placeholders after "E+"/"E-"
  bool ExponentPlusSign = false;  // "E+" (a sign always) rather than "E-" (only a minus)
};

class TExcelMask {
 public:
  // Month and day names of the user's locale (read once per process).
  TExcelMask();
  explicit TExcelMask(const platform::TLocaleDateWords& words);

  // Prepares the sections of a format. Raises "Format string more than 255 characthers" for a
  // format of 256 characters or more; the sections of the previous format then stay.
  void SetMask(std::string_view format);
  // The value under the prepared format; sets Color. Raises "'V' is not a valid date and time"
  // when a date or time section meets a value outside the workbook's date range.
  std::string Format(double value);
  void Clear();

  // The colour the section of the last Format asked for; 0 when it named none.
  std::uint32_t Color() const { return FColor; }
  bool HasColor() const { return FHasColor; }
  const std::string& Mask() const { return FMask; }
  const TMaskSection& Section(int index) const {
    return FSections[static_cast<std::size_t>(index)];
  }

  // Serial numbers count from 1904-01-01 (true) or in the 1900 date system (false, default).
  void SetDate1904(bool value) { FDate1904 = value; }

 private:
  std::string RenderSection(const TMaskSection& section, double value) const;
  std::string RenderNumber(const TMaskSection& section, double value) const;
  std::string RenderExponent(const TMaskSection& section, double value) const;
  std::string RenderFraction(const TMaskSection& section, double value) const;
  std::string RenderDateTime(const TMaskSection& section, double value) const;

  const platform::TLocaleDateWords& FWords;
  std::string FMask;
  std::array<TMaskSection, 4> FSections;  // positive, negative, zero, text
  std::uint32_t FColor = 0;
  bool FHasColor = false;
  bool FDate1904 = false;
};

// The "general" conversion of a number: at most 15 significant digits, fixed notation for
// decimal exponents -4..14, else "dE<exp>"; the process's decimal separator.
std::string GeneralNumberText(double value);

// The date and time layouts of the process's format settings applied to a serial date-time of
// the given date system (short date; long time; the short date followed by the long time when
// the value has a time of day).
std::string DateToText(double value, bool date1904);
std::string TimeToText(double value, bool date1904);
std::string DateTimeToText(double value, bool date1904);

}  // namespace sscore
