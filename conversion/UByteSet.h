// The bytes a text writer must treat apart (markup, quotes, line breaks, controls), found in a
// value eight bytes at a time: most values hold none of them and are copied whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace conversion {

class TByteSet {
 public:
  TByteSet() = default;
  // The bytes below `below` (0: none, at most 0x80) and the bytes listed.
  constexpr TByteSet(unsigned char below, std::initializer_list<unsigned char> listed) {
    for (unsigned c = 0; c < below; ++c) FMember[c] = true;
    FBelow = below;
    for (const unsigned char c : listed) Add(c);
  }

  constexpr void Add(unsigned char c) {
    if (FMember[c]) return;
    FMember[c] = true;
    if (c < FBelow) return;
    if (FListedCount == kMaxListed) {
      FEveryWord = true;  // too many to test a word for: every word is looked at byte by byte
      return;
    }
    FListed[FListedCount++] = kOnes * c;
  }
  // Takes a byte out of the set; the eight-byte test still stops at it (a word that holds it
  // is looked at byte by byte), so it should be a rare byte.
  constexpr void Remove(unsigned char c) { FMember[c] = false; }
  constexpr bool Contains(unsigned char c) const { return FMember[c]; }
  constexpr bool Contains(char c) const { return FMember[static_cast<unsigned char>(c)]; }

  // The position of the first byte of the set at or after `from`; npos when there is none.
  std::size_t Find(std::string_view text, std::size_t from = 0) const {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t at = from;
    // A short text is looked at byte by byte: testing words costs more than it saves there.
    if (size - std::min(from, size) >= kWordsFrom) {
      for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        if (!MayHold(word)) continue;
        for (std::size_t i = at; i < at + 8; ++i)
          if (Contains(data[i])) return i;
      }
    }
    for (; at < size; ++at)
      if (Contains(data[at])) return at;
    return std::string_view::npos;
  }

  static constexpr std::size_t kMaxListed = 8;
  static constexpr std::size_t kWordsFrom = 16;  // bytes from which words are tested

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

  // True when some byte of the word may be in the set (never false when one is): a byte below
  // FBelow, or a byte equal to a listed one (a zero byte after the exclusive or).
  bool MayHold(std::uint64_t word) const {
    if (FEveryWord) return true;
    std::uint64_t hits = FBelow == 0 ? 0 : (word - kOnes * FBelow) & ~word;
    for (std::size_t i = 0; i < FListedCount; ++i) {
      const std::uint64_t other = word ^ FListed[i];
      hits |= (other - kOnes) & ~other;
    }
    return (hits & kHighBits) != 0;
  }

  std::array<bool, 256> FMember{};
  std::array<std::uint64_t, kMaxListed> FListed{};  // each listed byte in all eight places
  std::size_t FListedCount = 0;
  unsigned FBelow = 0;
  bool FEveryWord = false;
};

}  // namespace conversion
