// The byte sets the text writers look for in their values, eight bytes at a time: every set a
// writer uses finds exactly the bytes a byte-by-byte scan finds, wherever they stand.
#include "conversion/UByteSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace conversion {
namespace {

// The first byte at or after `from` for which `member` holds, byte by byte.
template <typename Member>
std::size_t ScanFind(std::string_view text, std::size_t from, Member member) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (member(static_cast<unsigned char>(text[i]))) return i;
  return std::string_view::npos;
}

struct TSetCase {
  const char* Name;
  TByteSet Set;
  bool (*Member)(unsigned char);
};

TByteSet CDataSet() {
  TByteSet set(0x20, {']', 0xEF});
  set.Remove('\t');
  set.Remove('\n');
  return set;
}

const std::vector<TSetCase>& SetCases() {
  static const std::vector<TSetCase> cases = {
      {"delimited text", TByteSet(0, {'\r', '\n', '"', ','}),
       [](unsigned char c) { return c == '\r' || c == '\n' || c == '"' || c == ','; }},
      {"markup", TByteSet(0, {'&', '<', '>', '"'}),
       [](unsigned char c) { return c == '&' || c == '<' || c == '>' || c == '"'; }},
      {"string literal", TByteSet(0x20, {'"', '\\'}),
       [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }},
      {"XML text", TByteSet(0x20, {'&', '<', '>', '\'', '"', 0xEF}),
       [](unsigned char c) {
         return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '\'' || c == '"' || c == 0xEF;
       }},
      {"CDATA", CDataSet(),
       [](unsigned char c) {
         return (c < 0x20 && c != '\t' && c != '\n') || c == ']' || c == 0xEF;
       }},
      {"high bytes listed", TByteSet(0, {0x80, 0xFF, 0x00}),
       [](unsigned char c) { return c == 0x80 || c == 0xFF || c == 0x00; }},
      {"more listed than a word test takes",
       TByteSet(0, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}),
       [](unsigned char c) { return c >= '0' && c <= '9'; }},
  };
  return cases;
}

// Texts of every length up to 40 from a fixed sequence that mixes letters, digits, the bytes
// each set looks for, their neighbours (0x1F/0x20, 0x7F/0x80, 0xEE/0xF0) and multi-byte UTF-8.
std::vector<std::string> MixedTexts() {
  static constexpr unsigned char kBytes[] = {'a',  'Z',  '0',  '9',  ' ',  '\t', '\n', '\r', '"',
                                             '\'', '&',  '<',  '>',  ']',  '\\', ',',  0x00, 0x01,
                                             0x1F, 0x20, 0x7F, 0x80, 0xBF, 0xC3, 0xA9, 0xEE, 0xEF,
                                             0xF0, 0x9F, 0xFE, 0xFF, '=',  '[',  '^',  '.',  '-'};
  std::vector<std::string> texts;
  std::uint32_t state = 12345;
  for (int round = 0; round < 30; ++round) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245U + 12345U;
        // Mostly plain letters, so that runs of eight and more bytes hold no byte of a set.
        const std::uint32_t pick = (state >> 16) % 64;
        text += pick < sizeof kBytes ? static_cast<char>(kBytes[pick]) : 'x';
      }
      texts.push_back(std::move(text));
    }
  }
  // One byte of each value alone at every place of a longer plain run.
  for (int byte = 0; byte < 256; ++byte)
    for (std::size_t place = 0; place < 19; ++place) {
      std::string text(19, 'x');
      text[place] = static_cast<char>(byte);
      texts.push_back(std::move(text));
    }
  return texts;
}

TEST(ByteSetTest, FindsWhatAByteByByteScanFindsFromEveryPlace) {
  const std::vector<std::string> texts = MixedTexts();
  for (const TSetCase& set : SetCases()) {
    SCOPED_TRACE(set.Name);
    for (int c = 0; c < 256; ++c)
      ASSERT_EQ(set.Set.Contains(static_cast<unsigned char>(c)),
                set.Member(static_cast<unsigned char>(c)))
          << "byte " << c;
    for (const std::string& text : texts)
      for (std::size_t from = 0; from <= text.size(); ++from)
        ASSERT_EQ(set.Set.Find(text, from), ScanFind(text, from, set.Member))
            << "text of " << text.size() << " bytes from " << from;
  }
}

TEST(ByteSetTest, AnEmptySetFindsNothing) {
  const TByteSet none;
  EXPECT_EQ(none.Find(std::string(40, '\0')), std::string_view::npos);
  EXPECT_EQ(none.Find(""), std::string_view::npos);
}

}  // namespace
}  // namespace conversion
