#include "platform/DoubleText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

char* PutWord(char* at, std::string_view word) {
  return std::copy(word.begin(), word.end(), at);
}

// Significant digits of a number text: its digits without the leading and trailing zeros
// (the exponent of a scientific text excluded).
std::size_t SignificantDigits(std::string_view text) {
  text = text.substr(0, text.find('e'));
  std::string_view::size_type first = text.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const std::string_view::size_type last = text.find_last_of("123456789");
  std::size_t count = 0;
  for (std::size_t at = first; at <= last; ++at)
    if (text[at] != '.') ++count;
  return count;
}

}  // namespace

char* PutDoubleText(char* at, double value) {
  if (std::isnan(value)) return PutWord(at, "NaN");
  if (std::isinf(value)) return PutWord(at, value > 0 ? "Infinity" : "-Infinity");
  // The plain form picks the shorter of the fixed and the scientific text, but its fixed text is
  // the exact value: past 2^53 a whole number shows digits beyond the shortest ones
  // (2^57 as "144115188075855872"), which readers take for a number a double cannot hold.
  // Below 2^53 the spacing of doubles is at most 1, so no whole number has shorter digits than
  // its exact ones and the fixed text is already the shortest: the check is skipped there.
  char plain[kMaxDoubleTextLength + 8];
  const char* plainEnd = std::to_chars(plain, plain + sizeof plain, value).ptr;
  const std::string_view plainText(plain, static_cast<std::size_t>(plainEnd - plain));
  constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53
  if (std::fabs(value) >= kExactWholeLimit && plainText.find('e') == std::string_view::npos) {
    char scientific[kMaxDoubleTextLength + 8];
    const char* scientificEnd = std::to_chars(scientific, scientific + sizeof scientific, value,
                                              std::chars_format::scientific)
                                    .ptr;
    const std::string_view scientificText(scientific,
                                          static_cast<std::size_t>(scientificEnd - scientific));
    if (SignificantDigits(plainText) > SignificantDigits(scientificText))
      return PutWord(at, scientificText);
  }
  return PutWord(at, plainText);
}

void AppendDoubleText(std::string& out, double value) {
  char buffer[kMaxDoubleTextLength];
  out.append(buffer, static_cast<std::size_t>(PutDoubleText(buffer, value) - buffer));
}

}  // namespace platform
