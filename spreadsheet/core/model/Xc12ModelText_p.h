// Text helpers shared by the model's units.
#pragma once

#include <algorithm>
#include <string_view>

namespace sscore {

// Equal when only the case of ASCII letters differs; other characters must match exactly
// (external books and comment authors compare this way).
inline bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
           if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
           return x == y;
         });
}

}  // namespace sscore
