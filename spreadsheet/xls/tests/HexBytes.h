// Bytes as the tests write them: two capital hex digits each, one space between.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ssxls::testfiles {

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
    text += digits;
  }
  return text;
}

}  // namespace ssxls::testfiles
