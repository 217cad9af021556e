// Short forms of the text operations the date and number format units use at every step.
#pragma once

#include "foundation/UTextUtil.h"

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
  for (const char c : text) {
    if ((c < '0' || c > '9') && c != '-' && c != '/' && c != ':' && c != '.' && c != ' ')
      return false;
  }
  return true;
}

inline std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return FastStringReplace(text, from, to, kReplaceAll);
}

}  // namespace foundation::datetext
