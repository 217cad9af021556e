// Character counting for UTF-8 text. Where the program counts, cuts or positions characters
// (value limits, name cuts, right-hand parts, positions), a character is one UTF-16 code unit,
// so counts agree with the file formats and limits that were defined over UTF-16 text.
// All helpers accept invalid UTF-8: each bad byte counts as one U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// Number of UTF-16 code units the text would take (2 for characters above U+FFFF).
std::size_t Utf16Length(std::string_view text);

// Byte offset in text where the given UTF-16 unit index starts; text.size() when past the end.
// An index that falls inside a surrogate pair moves to the end of that character.
std::size_t Utf16ToByteOffset(std::string_view text, std::size_t unitIndex);

// The first count units (never splitting a character).
std::string_view Utf16Left(std::string_view text, std::size_t count);
// The last count units (never splitting a character).
std::string_view Utf16Right(std::string_view text, std::size_t count);
// count units from the 0-based unit index start.
std::string_view Utf16Mid(std::string_view text, std::size_t start, std::size_t count);

// Converts between UTF-8 and UTF-16 (host order); invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// As Utf16ToUtf8, appending to out. Runs of ASCII are narrowed eight units at a time: readers
// call it for every text value of a result.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD (unchanged when valid).
std::string SanitizeUtf8(std::string_view text);
// As SanitizeUtf8, appending to out.
void AppendSanitizedUtf8(std::string& out, std::string_view text);

// Decodes one code point at text[pos]; advances pos. Invalid sequences give U+FFFD, one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Whether every byte is below 0x80 (no byte of a character beyond ASCII). Asked for every text
// value a database writer sends: its bytes are looked at eight at a time, a short text's in two
// overlapping reads.
inline bool IsAsciiText(std::string_view text) {
  const char* const at = text.data();
  const std::size_t size = text.size();
  std::uint64_t bits = 0;
  if (size >= 8) {
    std::uint64_t word = 0;
    for (std::size_t offset = 0; offset + 8 < size; offset += 8) {
      std::memcpy(&word, at + offset, 8);
      if ((word & 0x8080808080808080ULL) != 0) return false;
    }
    std::memcpy(&word, at + size - 8, 8);
    bits = word;
  } else if (size >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, at, 4);
    std::memcpy(&tail, at + size - 4, 4);
    bits = head | tail;
  } else if (size > 0) {
    bits = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[size / 2]) |
           static_cast<unsigned char>(at[size - 1]);
  }
  return (bits & 0x8080808080808080ULL) == 0;
}

}  // namespace platform
