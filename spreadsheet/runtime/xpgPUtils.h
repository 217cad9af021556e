// Value converters between XML attribute text and numbers, booleans and dates, the name hashes
// that element dispatch switches on, and the error sink of one generated XML document.
// Every converter is locale-free: '.' is the decimal separator whatever the user's settings.
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ssruntime {

// Errors of the XML runtime itself (syntax, encoding, writer limits, bad converter input).
class EXpgError : public ESpreadsheet {
 public:
  using ESpreadsheet::ESpreadsheet;
};

// Collects the names a document does not recognise. Reporting never stops a parse: the last
// message is kept and the event, when set, is told.
class TXpgPErrors {
 public:
  using TErrorEvent = std::function<void(TXpgPErrors& sender)>;

  static constexpr std::uint8_t kUnknownAttribute = 0;
  static constexpr std::uint8_t kUnknownElement = 1;
  static constexpr std::uint8_t kUnknownEnum = 2;

  // Formats "Row <row>: Unknown Attribute \"<name>\"" (kind 0) or "... Unknown Element ..."
  // (kind 1) or "... Can not find enum \"<name>\"" (kind 2, name = prefix + literal); other
  // kinds keep the row prefix alone. Never throws on its own.
  void Error(std::uint8_t kind, std::string_view name, int row);
  // Passes on a message another sink formatted (a part read on behalf of this document); kept
  // when the content it names is written back as read all the same (a part kept whole).
  void Report(std::string message, bool kept = false);
  void SetOnError(TErrorEvent event) { FOnError = std::move(event); }
  const std::string& LastMessage() const { return FLastMessage; }
  // Whether the last message names content that a write keeps as read.
  bool LastKept() const { return FLastKept; }

 private:
  std::string FLastMessage;
  bool FLastKept = false;
  TErrorEvent FOnError;
};

// Date-times are serial days since 1899-12-30, the fraction being the time of day (for days
// before that origin the fraction still counts forward from midnight).

[[nodiscard]] bool TryXmlStrToFloat(std::string_view text, double& value);
// 0 when the text is not a number.
double XmlStrToFloat(std::string_view text);
// The shortest text that reads back to the same double; fixed notation for decimal exponents
// -4..14, else "dE<exp>" with an upper-case E and no '+' (1E-5, 1.5E20). NaN/INF as in xsd.
std::string XmlFloatToStr(double value);

// "true", "1", "t" / "false", "0", "f" in any case; anything else throws EXpgError
// "Invalid boolean value \"<text>\"".
bool XmlStrToBool(std::string_view text);
// Only "true" and "false" (any case) succeed.
[[nodiscard]] bool TryXmlStrToBool(std::string_view text, bool& value);
std::string XmlBoolToStr(bool value);

// Signed 32-bit integers: optional blanks and sign, decimal digits or a "$"/"0x" hexadecimal
// prefix (hexadecimal up to FFFFFFFF, read as its two's-complement value).
[[nodiscard]] bool TryXmlStrToInt(std::string_view text, std::int32_t& value);
// As TryXmlStrToInt; a text starting with '#' is the hexadecimal rest ("#FF0000").
std::int32_t XmlStrToIntDef(std::string_view text, std::int32_t defaultValue);
// Unsigned 32-bit decimal (or hexadecimal as above); negative values fail.
[[nodiscard]] bool TryXmlStrToLongword(std::string_view text, std::uint32_t& value);
std::string XmlIntToStr(std::int64_t value);
// Upper-case hexadecimal of at least 6 digits; negatives give their 8-digit two's complement.
std::string XmlIntToHex(std::int32_t value);
std::string XmlIntToHexDigits(std::int32_t value, int digits);

// ISO-8601 xsd:dateTime ("2000-01-01T12:00:00Z", fraction and zone offset optional; an offset
// is converted to UTC) or xsd:date; 0 when the text is neither.
double XmlStrToDateTime(std::string_view text);
// Always throws EXpgError "Not implemented: TryXmlStrToDateTime".
[[nodiscard]] bool TryXmlStrToDateTime(std::string_view text, double& value);
// "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ"; milliseconds dropped, no zone conversion.
std::string XmlDateTimeToStr(double value);
// Serial day of a calendar date and time (no range check beyond the calendar's own).
double XmlEncodeDateTime(int year, int month, int day, int hour, int minute, double second);

// The part of a qualified name after its first ':', the whole name without one.
std::string_view XmlStripPrefix(std::string_view name);
// Tabs removed, leading and trailing CR/LF dropped, every CR LF, LF CR, CR or LF made a blank.
std::string XmlNormalizeLineBreaks(std::string_view text);

// Byte-sum hash over the UTF-16 form of the text (both bytes of every code unit), the element
// dispatch key; for ASCII names the sum of the character codes ("Relationship" is 1266).
std::uint32_t XmlNameHashA(std::string_view text);
// Multiplicative hash over the UTF-16 code units: h = h * a + unit, a *= 378551, from a = 63689.
std::uint32_t XmlNameHashB(std::string_view text);
// The same two hashes over raw bytes, as the reader computes them from the read buffer.
std::uint32_t XmlByteSumHash(std::string_view bytes);
std::uint32_t XmlMultiplicativeHash(std::string_view bytes);

// 1-based position (in UTF-16 code units) of the first / last ASCII character; -1 when absent.
int XmlCharPos(char character, std::string_view text);
int XmlCharPosLast(char character, std::string_view text);
// head := text before the first character, text := the rest after it; without the character
// head := the whole text and text := "".
void XmlSplitAtChar(char character, std::string& text, std::string& head);

}  // namespace ssruntime
