#include "platform/DoubleText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

// The text the rule above defines, by its definition: the plain text, unless it is fixed and
// has more significant digits than the scientific text, which then goes out instead.
std::string ReferenceText(double value) {
  char plain[64];
  const std::string plainText(plain, std::to_chars(plain, plain + sizeof plain, value).ptr);
  if (plainText.find('e') != std::string::npos) return plainText;
  char scientific[64];
  const std::string scientificText(scientific,
                                   std::to_chars(scientific, scientific + sizeof scientific, value,
                                                 std::chars_format::scientific)
                                       .ptr);
  const auto significant = [](std::string digits) {
    digits = digits.substr(0, digits.find('e'));
    std::erase(digits, '.');
    std::erase(digits, '-');
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return std::size_t{0};
    return digits.find_last_not_of('0') - first + 1;
  };
  return significant(plainText) > significant(scientificText) ? scientificText : plainText;
}

// Where the plain text is fixed (about 1e-5 to 1e21), whole numbers on both sides of 2^53 and
// values with a fraction, of either sign, agree with the rule's definition.
TEST(DoubleText, FixedRangeAgreesWithTheRule) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-5,
                                9.999999999999999e-6,
                                1e21,
                                9.999999999999999e20,
                                5e-324,
                                2.2250738585072014e-308,
                                2.225073858507201e-308};
  // The 64 doubles on either side of edges around 2^53.
  for (const double edge : {0x1p50, 0x1p52, 0x1p53, 0x1p54, 0x1p56, 1e16, 1e17}) {
    double below = edge;
    double above = edge;
    for (int step = 0; step < 64; ++step) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
    }
  }
  // Spread over the fixed range by exponent; every other one a whole number.
  std::uint64_t bits = 0x2545F4914F6CDD1DULL;
  for (int round = 0; round < 200000; ++round) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    const double unit = static_cast<double>(bits >> 11) * 0x1p-53;
    const double value = std::pow(10.0, -6.0 + 28.0 * unit);
    values.push_back(round % 2 == 0 ? value : std::floor(value));
  }
  for (const double value : values)
    for (const double signedValue : {value, -value}) {
      char buffer[kMaxDoubleTextLength];
      const std::string text(buffer, PutDoubleText(buffer, signedValue));
      ASSERT_EQ(text, ReferenceText(signedValue));
    }
}

}  // namespace
}  // namespace platform
