#include "foundation/UNumberFormatParser.h"

#include "foundation/EConvertError.h"
#include "foundation/UDateText_p.h"

#include "platform/FormatSettings.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <charconv>
#include <cstdint>

namespace foundation {

namespace {

// The text read as a signed 64-bit hexadecimal number (16 digits at most, the top bit the
// sign), written with up to 15 significant digits.
std::string HexToDecimal(std::string_view text) {
  const std::string digits = TrimText(text);
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  const auto number = static_cast<double>(static_cast<std::int64_t>(value));
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

std::string WithoutFinalParenthesis(std::string text) {
  if (text.ends_with(')')) text.pop_back();
  return text;
}

}  // namespace

const char* NumberFormatName(TNumberFormat format) {
  switch (format) {
    case TNumberFormat::nfUndefined:
      return "nfUndefined";
    case TNumberFormat::nfNethedland:
      return "nfNethedland";
    case TNumberFormat::nfBoolean:
      return "nfBoolean";
    case TNumberFormat::nfHex:
      return "nfHex";
    case TNumberFormat::nfDollar:
      return "nfDollar";
    case TNumberFormat::nfNumberInt:
      return "nfNumberInt";
    case TNumberFormat::nfNumberLong:
      return "nfNumberLong";
    case TNumberFormat::nfNormal:
      return "nfNormal";
  }
  return "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser()
    : FDecimalSeparator(1, platform::FormatSettings().DecimalSeparator) {}

bool TNumberFormatParser::IsNetherlandsNumber(std::string_view text) const {
  if (text.ends_with('-')) return true;
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view after = text.substr(comma + 1);
  // A "." after the comma makes the comma a thousands separator (1,234.50), never a decimal one.
  if (after.empty() || datetext::Contains(after, ".")) return false;
  if (platform::Utf16Length(after) == 3) {
    return text.substr(0, comma) == "0" || FDecimalSeparator == ",";
  }
  return !datetext::Contains(after, ",");
}

bool TNumberFormatParser::IsBooleanText(std::string_view text) {
  const std::string word = platform::LowerCaseText(TrimText(text));
  for (const char* known : {"true", "false", "y", "n", "yes", "no", "是", "否"}) {
    if (word == known) return true;
  }
  return false;
}

bool TNumberFormatParser::IsHexNumber(std::string_view text) {
  return IsHexNumberText(text);
}

bool TNumberFormatParser::IsDollarNumber(std::string_view text) {
  const std::string trimmed = TrimText(text);
  return trimmed.starts_with("$") || trimmed.starts_with("US$");
}

bool TNumberFormatParser::IsNumberIntText(std::string_view text) {
  return TrimText(text).starts_with("NumberInt");
}

bool TNumberFormatParser::IsNumberLongText(std::string_view text) {
  return TrimText(text).starts_with("NumberLong");
}

TNumberFormat TNumberFormatParser::GetNumberFormat(std::string_view text) const {
  if (IsNetherlandsNumber(text)) return TNumberFormat::nfNethedland;
  if (IsBooleanText(text)) return TNumberFormat::nfBoolean;
  if (IsHexNumber(text)) return TNumberFormat::nfHex;
  if (IsDollarNumber(text)) return TNumberFormat::nfDollar;
  if (IsNumberIntText(text)) return TNumberFormat::nfNumberInt;
  if (IsNumberLongText(text)) return TNumberFormat::nfNumberLong;
  return TNumberFormat::nfNormal;
}

std::string TNumberFormatParser::Convert(std::string_view text, TNumberFormat format,
                                         bool databaseMode) const {
  const bool decimalComma = FDecimalSeparator == ",";
  // Plain numbers: "," groups thousands, unless the parameter goes out in a decimal-comma locale.
  const auto normal = [&](std::string_view number) {
    if (databaseMode && decimalComma) return datetext::ReplaceAll(number, ".", ",");
    return datetext::ReplaceAll(number, ",", "");
  };
  switch (format) {
    case TNumberFormat::nfNethedland: {
      std::string number(text);
      if (number.ends_with('-')) number = TextBefore(number, "-").insert(0, 1, '-');
      number = datetext::ReplaceAll(number, ".", "");
      // A decimal-comma parameter keeps its comma; the thousands points and the trailing minus
      // must still go, or the value is no number at all.
      return databaseMode && decimalComma ? number : datetext::ReplaceAll(number, ",", ".");
    }
    case TNumberFormat::nfBoolean: {
      const std::string word = platform::LowerCaseText(TrimText(text));
      return word == "true" || word == "y" || word == "yes" || word == "是" ? "1" : "0";
    }
    case TNumberFormat::nfHex:
      return HexToDecimal(text);
    // A column's format comes from its first value; a later value without the format's mark
    // ("7" in a column that began with "$1.50") is a plain number, not an empty one.
    case TNumberFormat::nfDollar:
      if (!datetext::Contains(text, "$")) break;
      return normal(TextAfter(text, "$"));
    case TNumberFormat::nfNumberInt:
      if (!datetext::Contains(text, "NumberInt(")) break;
      return WithoutFinalParenthesis(TextAfter(text, "NumberInt("));
    case TNumberFormat::nfNumberLong:
      if (!datetext::Contains(text, "NumberLong(")) break;
      return WithoutFinalParenthesis(TextAfter(text, "NumberLong("));
    case TNumberFormat::nfNormal:
    case TNumberFormat::nfUndefined:
      break;
  }
  return normal(text);
}

std::string TNumberFormatParser::ToNumberText(std::string_view text, TNumberFormat format,
                                              std::string_view mode) const {
  const bool databaseMode = mode == "DB";
  // A plain number (digits, sign, point, exponent) comes out as it is, unless it goes to the
  // database in a locale whose decimal separator is not the point: a row loop passes here for
  // every number.
  const bool plain = (format == TNumberFormat::nfNormal || format == TNumberFormat::nfUndefined) &&
                     !text.empty() &&
                     text.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
  if (plain && (!databaseMode || FDecimalSeparator == ".")) return std::string(text);
  std::string result = Convert(text, format, databaseMode);
  if (databaseMode && FDecimalSeparator != "," && FDecimalSeparator != " ") {
    result = datetext::ReplaceAll(result, ".", FDecimalSeparator);
  }
  result = DequoteText(result, '\'');
  result = DequoteText(result, '"');
  return TrimText(result);
}

}  // namespace foundation
