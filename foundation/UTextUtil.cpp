#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <charconv>
#include <limits>

namespace foundation {

namespace {

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// The unquoting of a text that starts with the quote, as the classic run-time library does it:
// pairs of quotes inside become one quote, the first single quote ends the text. Reports whether
// anything follows that closing quote.
struct TExtracted {
  std::string Text;
  bool TrailingText = false;
};

TExtracted ExtractQuoted(std::string_view text, char quote) {
  TExtracted result;
  if (text.empty() || text.front() != quote) {
    result.TrailingText = !text.empty();
    return result;
  }
  std::size_t pos = 1;
  std::size_t pairs = 0;
  bool closed = false;
  std::size_t afterClose = text.size();
  std::string inner;
  while (pos < text.size()) {
    const std::size_t next = text.find(quote, pos);
    if (next == std::string_view::npos) {
      inner.append(text.substr(pos));
      pos = text.size();
      break;
    }
    inner.append(text.substr(pos, next - pos));
    if (next + 1 < text.size() && text[next + 1] == quote) {
      inner += quote;
      ++pairs;
      pos = next + 2;
      continue;
    }
    closed = true;
    afterClose = next + 1;
    break;
  }
  // The library yields nothing for an empty body and, when the closing quote is missing, for a
  // body exactly one character longer than its quote pairs.
  const std::size_t rawLength = inner.size() + pairs;
  const bool empty = closed ? rawLength == 0 : (rawLength == 0 || rawLength == pairs + 2);
  if (!empty) result.Text = std::move(inner);
  result.TrailingText = afterClose < text.size();
  return result;
}

bool HasCaseVariants(std::string_view text) {
  return platform::UpperCaseText(text) != platform::LowerCaseText(text);
}

// Positions of the non-overlapping matches of needle in haystack (all, or the first only).
template <typename TChar>
std::vector<std::size_t> FindMatches(std::basic_string_view<TChar> haystack,
                                     std::basic_string_view<TChar> needle, bool all) {
  std::vector<std::size_t> positions;
  positions.reserve(32);
  for (std::size_t pos = haystack.find(needle); pos != haystack.npos;
       pos = haystack.find(needle, pos + needle.size())) {
    positions.push_back(pos);
    if (!all) break;
  }
  return positions;
}

// The text with oldLength units at each position replaced, built with one allocation (none
// beyond the copy when the lengths are equal).
template <typename TChar>
std::basic_string<TChar> BuildReplaced(std::basic_string_view<TChar> text, std::size_t oldLength,
                                       std::basic_string_view<TChar> replacement,
                                       const std::vector<std::size_t>& positions) {
  if (oldLength == replacement.size()) {
    std::basic_string<TChar> result(text);
    for (const std::size_t pos : positions) result.replace(pos, oldLength, replacement);
    return result;
  }
  std::basic_string<TChar> result;
  result.reserve(text.size() + positions.size() * replacement.size() -
                 std::min(text.size(), positions.size() * oldLength));
  std::size_t copied = 0;
  for (const std::size_t pos : positions) {
    result.append(text.substr(copied, pos - copied));
    result.append(replacement);
    copied = pos + oldLength;
  }
  result.append(text.substr(copied));
  return result;
}

// The upper-case form of a UTF-16 text, unit by unit, so every position stays where it was.
std::u16string UpperUnits(std::u16string_view text) {
  std::u16string upper(text);
  for (auto& unit : upper) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const char32_t mapped = platform::UpperCodePoint(unit);
    if (mapped <= 0xFFFF) unit = static_cast<char16_t>(mapped);
  }
  return upper;
}

}  // namespace

std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::string TrimText(std::string_view text) {
  return std::string(TrimmedView(text));
}

std::vector<std::string> SplitString(std::string_view text, char separator) {
  const std::string trimmed = TrimText(text);
  std::vector<std::string> list;
  std::string_view rest = trimmed;
  for (std::size_t pos = rest.find(separator); pos != std::string_view::npos;
       pos = rest.find(separator)) {
    list.emplace_back(rest.substr(0, pos));
    rest.remove_prefix(pos + 1);
  }
  list.emplace_back(rest);
  return list;
}

std::string DequoteText(std::string_view text, char quote) {
  const TExtracted extracted = ExtractQuoted(text, quote);
  std::string result = extracted.Text;
  if ((result.empty() || extracted.TrailingText) && !text.empty() &&
      (text.front() != quote || text.back() != quote)) {
    result = std::string(text);
  }
  if (!result.empty()) {
    const bool starts = result.front() == quote;
    const bool ends = result.back() == quote;
    if (starts && !ends) {
      result.erase(0, 1);
    } else if (ends && !starts) {
      result.pop_back();
    }
  }
  if (result == "\"\"" || result == "''") result.clear();
  return result;
}

void DequoteStrings(std::vector<std::string>& list, char quote) {
  for (auto& item : list) item = DequoteText(item, quote);
}

std::size_t CountOccurrences(std::string_view part, std::string_view text) {
  if (part.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + part.size())) {
    ++count;
  }
  return count;
}

std::string BytesToHex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0x0F];
  }
  return hex;
}

std::string TextAfter(std::string_view text, std::string_view separator) {
  const std::size_t pos = text.find(separator);
  if (pos == std::string_view::npos || separator.empty()) return {};
  return std::string(text.substr(pos + separator.size()));
}

std::string TextBefore(std::string_view text, std::string_view separator) {
  const std::size_t pos = text.find(separator);
  if (pos == std::string_view::npos || separator.empty()) return {};
  return std::string(text.substr(0, pos));
}

std::string TextBetween(std::string_view text, std::string_view first, std::string_view second) {
  return TextBefore(TextAfter(text, first), second);
}

std::string PadLeftWith(std::string_view text, std::size_t width, char fill) {
  const std::size_t length = platform::Utf16Length(text);
  if (length >= width) return std::string(text);
  return std::string(width - length, fill) + std::string(text);
}

std::string ShellDoubleQuoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  for (const char c : text) {
    if (c == '"' || c == '$' || c == '`' || c == '\\') result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

std::string LineBreaksToBlanks(std::string_view text) {
  std::string result(text);
  for (auto& c : result) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return result;
}

std::string RightChars(std::string_view text, std::size_t count) {
  return std::string(platform::Utf16Right(text, count));
}

std::string DropLastChars(std::string_view text, std::size_t count) {
  const std::size_t length = platform::Utf16Length(text);
  if (count >= length) return {};
  return std::string(platform::Utf16Left(text, length - count));
}

std::string RemoveTrailingChar(std::string_view text, char last) {
  if (!text.empty() && text.back() == last) text.remove_suffix(1);
  return std::string(text);
}

int IndexOfString(std::string_view text, const std::vector<std::string>& list) {
  for (std::size_t index = list.size(); index-- > 0;) {
    if (list[index] == text) return static_cast<int>(index);
  }
  return -1;
}

bool IsHexNumberText(std::string_view text) {
  bool hasLetter = false;
  for (const char c : text) {
    if (c >= 'A' && c <= 'F') {
      hasLetter = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return hasLetter;
}

std::string FastStringReplace(std::string_view text, std::string_view old,
                              std::string_view replacement, unsigned flags) {
  if (text.empty()) return {};
  if (old.empty()) return std::string(text);
  const bool all = (flags & kReplaceAll) != 0;
  if ((flags & kIgnoreCase) == 0 || !HasCaseVariants(old)) {
    const auto positions = FindMatches(text, old, all);
    if (positions.empty()) return std::string(text);
    return BuildReplaced(text, old.size(), replacement, positions);
  }
  // Upper-casing can change a UTF-8 character's byte length, not its UTF-16 length: search the
  // UTF-16 forms so that positions found in the upper-case text hold in the original.
  const std::u16string units = platform::Utf8ToUtf16(text);
  const std::u16string oldUnits = platform::Utf8ToUtf16(old);
  const std::u16string upper = UpperUnits(units);
  const std::u16string upperOld = UpperUnits(oldUnits);
  const auto positions = FindMatches<char16_t>(upper, upperOld, all);
  if (positions.empty()) return std::string(text);
  const std::u16string newUnits = platform::Utf8ToUtf16(replacement);
  return platform::Utf16ToUtf8(
      BuildReplaced<char16_t>(units, oldUnits.size(), newUnits, positions));
}

std::string NextNumberedName(std::string_view name, int maxLength, int width) {
  const auto baseLength = static_cast<std::size_t>(std::max(0, maxLength - width));
  const std::string_view base = platform::Utf16Left(name, baseLength);
  long long number = 1;
  const std::string_view rest = name.substr(base.size());
  if (rest.starts_with('_')) {
    std::string_view digits = rest.substr(1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      number = static_cast<long long>(value) + 1;
    }
  }
  const std::size_t digitCount = static_cast<std::size_t>(std::max(0, width - 1));
  return std::string(base) + "_" + PadLeftWith(std::to_string(number), digitCount, '0');
}

}  // namespace foundation
