#include "platform/TextCodec.h"

#include "platform/TextCase.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextCodec, Windows1252RoundTripsItsCharacters) {
  // é, euro sign (0x80 in the code page), left double quote (0x93)
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C";
  const std::string ansi = Utf8ToWindows1252(utf8);
  EXPECT_EQ(ansi, "caf\xE9 \x80 \x93");
  EXPECT_EQ(Windows1252ToUtf8(ansi), utf8);
}

TEST(TextCodec, UnmappableCharactersBecomeQuestionMarks) {
  // Greek alpha and an emoji have no Windows-1252 form; a bad UTF-8 byte neither.
  EXPECT_EQ(Utf8ToWindows1252("a\xCE\xB1"
                              "b\xF0\x9F\x98\x80"
                              "c\xFF"
                              "d"),
            "a?b?c?d");
}

TEST(TextCodec, UndefinedWindows1252BytesAreKeptAsControlCharacters) {
  EXPECT_EQ(Windows1252ToUtf8("a\x81z"), "a\xC2\x81z");
}

TEST(TextCodec, CodePagesOfOldWorkbooks) {
  struct TCase {
    int CodePage;
    const char* Bytes;
    const char* Utf8;
  };
  const TCase cases[] = {
      {1252, "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
      {0, "\x80", "\xE2\x82\xAC"},      // none stated: Windows-1252
      {1200, "\x80", "\xE2\x82\xAC"},   // UTF-16 stated for 8-bit bytes
      {32769, "\x80", "\xE2\x82\xAC"},  // BIFF2's Windows-1252 number
      {1251, "\xC0\xE1", "\xD0\x90\xD0\xB1"},
      {10000, "\x8A", "\xC3\xA4"},        // Mac Roman
      {932, "\x82\xA0", "\xE3\x81\x82"},  // Shift-JIS: a two-byte character
      {932, "a\x82", "a\xEF\xBF\xBD"},    // cut off in the middle of one
      {4711, "\x80", "\xE2\x82\xAC"},     // unknown to the system
      // Vietnamese: a combining mark joins the letter before it, and the last letter, which
      // the converter holds back for a mark that could follow, is not lost.
      {1258, "Vi\xEA\xF2t", "Vi\xE1\xBB\x87t"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CodePageToUtf8(c.CodePage, c.Bytes), c.Utf8) << c.CodePage;
}

TEST(TextCodec, CodePagesWrittenForOldWorkbooksReadBack) {
  struct TCase {
    int CodePage;
    const char* Utf8;
    bool Whole;
  };
  const TCase cases[] = {
      {1252, "\xE2\x82\xAC caf\xC3\xA9", true},
      {1252, "a\xC2\x81z", true},  // an undefined byte read as its control character
      {0, "\xE2\x82\xAC", true},
      {1251, "\xD0\x90\xD0\xB1", true},
      {932, "\xE3\x81\x82", true},
      {10000, "\xC3\xA4", true},
      {1252, "ok \xD0\x90", false},           // Cyrillic has no Windows-1252 byte
      {1251, "\xE2\x82\xAC\xC3\xA9", false},  // nor e-acute a Windows-1251 one
      {1252, "\xF0\x9F\x98\x80", false},
  };
  for (const TCase& c : cases) {
    std::string bytes;
    EXPECT_EQ(Utf8ToCodePage(c.CodePage, c.Utf8, bytes), c.Whole) << c.CodePage << " " << c.Utf8;
    if (c.Whole) {
      EXPECT_EQ(CodePageToUtf8(c.CodePage, bytes), c.Utf8) << c.CodePage;
    }
  }
}

TEST(TextCodec, EncoderIsReusableAcrossChunksAndCountsWhatItReplaced) {
  TWindows1252Encoder encoder;
  std::string out;
  EXPECT_EQ(encoder.Append("\xC3\xA9\xE2\x82\xAC", out), 0u);  // é and the euro sign fit
  // alpha, U+0081 (a byte the code page leaves undefined), an emoji and a stray byte: 4 losses.
  EXPECT_EQ(encoder.Append("x\xCE\xB1\xC2\x81\xF0\x9F\x98\x80\xFF", out), 4u);
  EXPECT_EQ(out, "\xE9\x80x????");
}

TEST(TextCodec, DecodesFilesByMarkOrGuess) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const TCase cases[] = {
      {"utf-8 with mark",
       "\xEF\xBB\xBF"
       "a\xC3\xA9",
       "a\xC3\xA9"},
      {"utf-8 without mark", "a\xC3\xA9", "a\xC3\xA9"},
      {"utf-16le",
       std::string("\xFF\xFE"
                   "a\0\xE9\0",
                   6),
       "a\xC3\xA9"},
      {"utf-16be", std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9"},
      {"windows-1252", "a\xE9", "a\xC3\xA9"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeTextFile(c.bytes), c.text);
  }
}

TEST(TextCase, ComparesUnicodeLettersWithoutCase) {
  EXPECT_EQ(UpperCaseText("abc \xC3\xA9\xCE\xB1"), "ABC \xC3\x89\xCE\x91");
  EXPECT_EQ(LowerCaseText("ABC \xC3\x89"), "abc \xC3\xA9");
  EXPECT_TRUE(SameTextIgnoringCase("Global", "gLOBAL"));
  EXPECT_TRUE(SameTextIgnoringCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
  EXPECT_FALSE(SameTextIgnoringCase("abc", "abcd"));
}

}  // namespace
}  // namespace platform
