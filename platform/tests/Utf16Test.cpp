#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf16, CountsCodeUnitsNotBytes) {
  struct TCase {
    const char* text;
    std::size_t units;
  };
  const TCase cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},  // "été": two-byte letters are one unit
      {"\xE2\x82\xAC", 1},       // euro sign: three bytes, one unit
      {"\xF0\x9F\x98\x80", 2},   // emoji: a surrogate pair
      {"\xFF", 1},               // a bad byte counts as one U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf16Length(c.text), c.units);
  }
}

TEST(Utf16, CutsNeverSplitACharacter) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z = 5 units
  EXPECT_EQ(Utf16Left(text, 2), "a\xC3\xA9");
  EXPECT_EQ(Utf16Right(text, 3), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf16Right(text, 9), text);
  EXPECT_EQ(Utf16Mid(text, 1, 1), "\xC3\xA9");
  EXPECT_EQ(Utf16Left(text, 3),
            "a\xC3\xA9\xF0\x9F\x98\x80");  // index inside the pair moves past it
}

TEST(Utf16, RoundTripsAndRepairsInvalidInput) {
  const std::string text = "x\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(SanitizeUtf8("a\xC0\x80"
                         "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");  // overlong NUL
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// Unit by unit, as the conversion is defined: a pair gives its character, a surrogate alone
// U+FFFD.
std::string ReferenceUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      unit = 0xFFFD;
    AppendUtf8(out, unit);
  }
  return out;
}

// ASCII is narrowed eight units at a step: other units at every place around the steps, runs of
// ASCII after them, pairs split across a step and surrogates alone come out as unit by unit, and
// what the output already held stays in front.
TEST(Utf16, AppendsAsUtf8AcrossTheAsciiSteps) {
  const std::u16string others[] = {u"\u00E9",
                                   u"\u20AC",
                                   u"\U0001F600",
                                   u"\x7F\u0080",
                                   std::u16string(1, char16_t(0xD800)),
                                   std::u16string(1, char16_t(0xDC00)),
                                   u"\uFFFF"};
  for (const std::u16string& other : others)
    for (std::size_t before = 0; before <= 17; ++before)
      for (const std::size_t after : {0, 1, 7, 8, 9, 16}) {
        std::u16string text(before, u'a');
        for (std::size_t i = 0; i < before; ++i) text[i] = static_cast<char16_t>(u'!' + i);
        text += other;
        text += std::u16string(after, u'z');
        text += other;
        std::string out = "kept";
        AppendUtf16AsUtf8(out, text);
        ASSERT_EQ(out, "kept" + ReferenceUtf8(text)) << before << " " << after;
        ASSERT_EQ(Utf16ToUtf8(text), ReferenceUtf8(text));
      }
  std::string out = "kept";
  AppendUtf16AsUtf8(out, u"");
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(ReferenceUtf8(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace platform
