/*
 * Stores a cached value as a kind plus a byte, a number or a string, and turns it into text on
 * request. Setters switch the kind and fill the matching field, and GetAsString reads just the
 * field that the kind selects. The lookups turn the book and sheet parts of a formula's external
 * reference into list positions.
 */
#include "spreadsheet/core/model/Xc12DataXLinks5.h"

#include "platform/FormatSettings.h"
#include "spreadsheet/core/model/Xc12ModelText_p.h"

#include <charconv>

namespace sscore {

namespace {

// Digits that fit 15 significant places, as the general number format shows them.
std::string GeneralNumberText(double value) {
  char digits[32];
  // Fifteen digits hide binary rounding, so 0.1 + 0.2 gives 0.3; 1e20 comes out as 1E+20 after the
  // loop below.
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  std::string text(digits, ec == std::errc() ? end : digits);
  for (char& ch : text) {
    if (ch == '.') ch = platform::FormatSettings().DecimalSeparator;
    if (ch == 'e') ch = 'E';
  }
  return text;
}

}  // namespace

// FNumber keeps its former value here, so callers must check Kind() before they trust a getter.
void TXc12XCellValue::SetAsBoolean(bool value) {
  FString.clear();
  FKind = kXValueBoolean;
  FByte = value ? 1 : 0;
}

void TXc12XCellValue::SetAsError(ssruntime::TXc12CellError value) {
  FString.clear();
  FKind = kXValueError;
  FByte = static_cast<std::uint8_t>(value);
}

void TXc12XCellValue::SetAsFloat(double value) {
  FString.clear();
  FKind = kXValueNumber;
  FNumber = value;
}

void TXc12XCellValue::SetAsString(std::string value) {
  FKind = kXValueString;
  FString = std::move(value);
}

// With none false the value stays a number and reads as "0"; with none true it reads as "".
void TXc12XCellValue::SetEmpty(bool none) {
  FString.clear();
  FString.shrink_to_fit();
  FNumber = 0;
  FByte = 0;
  FKind = none ? kXValueNone : kXValueNumber;
}

std::string TXc12XCellValue::GetAsString() const {
  switch (FKind) {
    case kXValueBoolean:
      return FByte != 0 ? "TRUE" : "FALSE";
    case kXValueError:
      return ssruntime::CellErrorToText(FByte);
    case kXValueNumber:
      return GeneralNumberText(FNumber);
    case kXValueString:
      return FString;
    default:
      return {};
  }
}

bool TXc12XCell::SetRef(std::string_view ref) {
  int col = 0;
  int row = 0;
  if (!ssruntime::RefStrToColRow(ref, col, row)) return false;
  Col = col;
  Row = row;
  return true;
}

int TXc12XExternalBook::FindSheet(std::string_view name) const {
  for (std::size_t i = 0; i < SheetNames.size(); ++i)
    if (SameAsciiIgnoringCase(SheetNames[i], name)) return static_cast<int>(i);
  return -1;
}

int TXc12DataXLinks::FindBook(std::string_view text) const {
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Text counts as a number only if all of it parses: with three links "2" gives 1 and "4" gives
  // -1 without a look at the targets, while "2.xlsx" or an overflowing number is compared with
  // them.
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size())
    return number >= 1 && number <= Count() ? number - 1 : -1;
  for (int i = 0; i < Count(); ++i)
    if (SameAsciiIgnoringCase(GetItems(i).ExternalBook.Target, text)) return i;
  return -1;
}

}  // namespace sscore
