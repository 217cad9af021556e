// The test the database writers use to look at eight characters of a value at once.
#pragma once

#include <cstdint>

namespace conversion {

// The high bit of every byte of word that is no ASCII digit, the others clear. Below 0x80 no
// sum carries into the next byte; a byte at or above it is no digit.
inline std::uint64_t NonDigitBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t low = word & ~kHigh;
  return ~((low + kOnes * (0x80 - '0')) & ~(low + kOnes * (0x80 - '9' - 1)) & ~word) & kHigh;
}

}  // namespace conversion
