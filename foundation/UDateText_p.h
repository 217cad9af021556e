// Short forms of the text operations the date and number format units use at every step.
#pragma once

#include "foundation/UTextUtil.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace foundation::datetext {

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Case-sensitive; an empty search text replaces nothing.
inline std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  return FastStringReplace(text, from, to, 0);
}
// Digits and the separators of numeric date and time layouts ("2020-01-05 10:20:30.5",
// "05/01/2020"): no letter, so no locale word, zone word, "T" separator or "Z" suffix.
inline bool IsDigitsAndSeparators(std::string_view text) {
  // Asked for every date value of a run: eight bytes a step where there are eight. The bytes
  // taken are the space and '-' to ':' ("-./0123456789:").
  static_assert('-' + 1 == '.' && '.' + 1 == '/' && '/' + 1 == '0' && '9' + 1 == ':');
  const char* const at = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // The high bit of each byte of the word that is taken: below 0x80 no sum carries into the
    // next byte, a byte at or above it is taken by none.
    const auto taken = [](std::uint64_t word) {
      const std::uint64_t low = word & ~kHigh;
      const std::uint64_t fromDash = low + kOnes * (0x80 - '-');
      const std::uint64_t pastColon = low + kOnes * (0x80 - ':' - 1);
      const std::uint64_t notSpace = (low ^ (kOnes * ' ')) + kOnes * 0x7F;
      return ((fromDash & ~pastColon) | ~notSpace) & ~word & kHigh;
    };
    std::uint64_t word = 0;
    for (std::size_t offset = 0; offset + 8 < size; offset += 8) {
      std::memcpy(&word, at + offset, 8);
      if (taken(word) != kHigh) return false;
    }
    std::memcpy(&word, at + size - 8, 8);  // the last eight, overlapping those before
    return taken(word) == kHigh;
  }
  static constexpr std::array<bool, 256> kTaken = [] {
    std::array<bool, 256> taken{};
    for (char c = '-'; c <= ':'; ++c) taken[static_cast<unsigned char>(c)] = true;
    taken[' '] = true;
    return taken;
  }();
  for (const char c : text)
    if (!kTaken[static_cast<unsigned char>(c)]) return false;
  return true;
}

inline std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return FastStringReplace(text, from, to, kReplaceAll);
}

}  // namespace foundation::datetext
