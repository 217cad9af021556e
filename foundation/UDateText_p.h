// Short forms of the text operations the date and number format units use at every step.
#pragma once

#include "foundation/UTextUtil.h"

#include <array>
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
  // Asked for every date value of a run: one look-up a byte.
  static constexpr std::array<bool, 256> kTaken = [] {
    std::array<bool, 256> taken{};
    for (char c = '0'; c <= '9'; ++c) taken[static_cast<unsigned char>(c)] = true;
    for (const char c : {'-', '/', ':', '.', ' '}) taken[static_cast<unsigned char>(c)] = true;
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
