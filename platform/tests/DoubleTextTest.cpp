#include "platform/DoubleText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace platform {
namespace {

std::string TextOf(double value) {
  std::string text;
  AppendDoubleText(text, value);
  return text;
}

TEST(DoubleText, ShortestDigitsWithALowerCaseExponent) {
  struct TCase {
    double value;
    const char* text;
  };
  const TCase cases[] = {
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {1e20, "1e+20"},
      {123456789012345.0, "123456789012345"},
      {9007199254740991.0, "9007199254740991"},  // 2^53 - 1: every digit is needed
      // Whole numbers past 2^53 once came out with all their exact digits, more than a double's
      // shortest ones, and readers took them for numbers a double cannot hold.
      {144115188075855872.0, "1.4411518807585587e+17"},  // 2^57
      {4611686018427387904.0, "4.611686018427388e+18"},  // 2^62
      {333333333333333333.0, "3.333333333333333e+17"},
      {1.2345678901234568e20, "1.2345678901234568e+20"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextOf(c.value), c.text);
  }
}

TEST(DoubleText, ValuesWithoutANumberAndNegativeZero) {
  EXPECT_EQ(TextOf(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(TextOf(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(TextOf(-std::numeric_limits<double>::infinity()), "-Infinity");
  EXPECT_EQ(TextOf(0.0), "0");
  EXPECT_EQ(TextOf(-0.0), "-0");
}

// Every text reads back as the double it came from and fits the room the header names.
TEST(DoubleText, ReadsBackAndFitsItsRoom) {
  std::uint64_t bits = 0x9E3779B97F4A7C15ULL;
  for (int round = 0; round < 200000; ++round) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    char buffer[kMaxDoubleTextLength];
    char* end = PutDoubleText(buffer, value);
    ASSERT_LE(static_cast<std::size_t>(end - buffer), kMaxDoubleTextLength);
    double back = 0;
    const auto [parsed, error] = std::from_chars(buffer, end, back);
    ASSERT_EQ(error, std::errc());
    ASSERT_EQ(parsed, end);
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << std::string(buffer, end);
  }
}

}  // namespace
}  // namespace platform
