// The rows the spreadsheet benchmarks write and read: row i (1..N) has ten cells,
//   A i; B ((i * 7919) mod 100000) / 100; C "item-%03d" of (i * 37) mod 1000; D "name-" + i;
//   E 36526 + i mod 9000; F (i * 13) mod 1000; G i / 7.0; H "grp-%02d" of (i * 7) mod 100;
//   I the lower-case MD5 hex of the decimal text of i; J i mod 10,
// under the header "id amount category name date qty ratio group hash flag". C, D, H and I are
// texts, the others numbers. The peer program of scripts/bench-cells.sh writes the same rows.
#pragma once

#include "platform/Crypto.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace tools {

constexpr int kBenchColumns = 10;
constexpr std::array<std::string_view, kBenchColumns> kBenchHeader = {
    "id", "amount", "category", "name", "date", "qty", "ratio", "group", "hash", "flag"};
constexpr std::array<bool, kBenchColumns> kBenchIsText = {false, false, true, true, false,
                                                          false, false, true, true, false};

// One row at a time, into buffers it reuses: no allocation per row.
class TBenchRow {
 public:
  void Fill(std::int64_t i) {
    FNumbers[0] = static_cast<double>(i);
    FNumbers[1] = static_cast<double>((i * 7919) % 100000) / 100;
    FNumbers[4] = static_cast<double>(36526 + i % 9000);
    FNumbers[5] = static_cast<double>((i * 13) % 1000);
    FNumbers[6] = static_cast<double>(i) / 7.0;
    FNumbers[9] = static_cast<double>(i % 10);
    FTexts[2] = Compose(FCategory, "item-", (i * 37) % 1000, 3);
    FTexts[3] = Compose(FName, "name-", i, 1);
    FTexts[7] = Compose(FGroup, "grp-", (i * 7) % 100, 2);
    const std::string_view decimal = FTexts[3].substr(5);
    const platform::TMd5Digest digest = platform::Md5(decimal);
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t at = 0; at < digest.size(); ++at) {
      FHash[2 * at] = kHex[digest[at] >> 4];
      FHash[2 * at + 1] = kHex[digest[at] & 15];
    }
    FTexts[8] = std::string_view(FHash.data(), FHash.size());
  }
  double Number(int column) const { return FNumbers[static_cast<std::size_t>(column)]; }
  std::string_view Text(int column) const { return FTexts[static_cast<std::size_t>(column)]; }

 private:
  // prefix followed by the decimal digits of value, zero-padded to at least width digits.
  template <std::size_t N>
  static std::string_view Compose(std::array<char, N>& buffer, std::string_view prefix,
                                  std::int64_t value, int width) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const int count = static_cast<int>(end - digits);
    char* out = std::copy(prefix.begin(), prefix.end(), buffer.data());
    for (int pad = count; pad < width; ++pad) *out++ = '0';
    out = std::copy(digits, end, out);
    return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
  }

  std::array<double, kBenchColumns> FNumbers{};
  std::array<std::string_view, kBenchColumns> FTexts{};
  std::array<char, 16> FCategory{};
  std::array<char, 32> FName{};
  std::array<char, 16> FGroup{};
  std::array<char, 32> FHash{};
};

}  // namespace tools
