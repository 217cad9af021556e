// Conversions between UTF-8 and the single-byte "ANSI" code page (Windows-1252), and decoding of
// text files whose encoding is told by a byte-order mark or guessed. Files written elsewhere
// arrive as UTF-8, UTF-16 with a mark, or Windows-1252; inside the program all text is UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Encodes UTF-8 text as Windows-1252 in chunks, reusing one converter; for writers that encode
// every row. Characters the code page lacks become "?"; invalid UTF-8 bytes too.
class TWindows1252Encoder {
 public:
  TWindows1252Encoder();  // throws EPlatform when the system has no Windows-1252 converter
  ~TWindows1252Encoder();
  TWindows1252Encoder(const TWindows1252Encoder&) = delete;
  TWindows1252Encoder& operator=(const TWindows1252Encoder&) = delete;

  // Appends the encoded form of text to out; answers how many characters became "?".
  std::size_t Append(std::string_view text, std::string& out);

 private:
  struct THandles;
  std::unique_ptr<THandles> FHandles;
};

// The Windows-1252 form of UTF-8 text; unmappable characters become "?".
std::string Utf8ToWindows1252(std::string_view text);

// The UTF-8 form of Windows-1252 bytes. The five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same number, as Windows reads them,
// so no byte is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// The UTF-8 form of bytes in a Windows code page (a CODEPAGE number of an xls file: 1252, 1251,
// 932, 10000 for Mac Roman ...). 0, 1200, 367 and code pages the system cannot convert read as
// Windows-1252; a byte sequence the code page does not define becomes U+FFFD.
std::string CodePageToUtf8(int codePage, std::string_view bytes);

// The bytes of UTF-8 text in a Windows code page, as CodePageToUtf8 reads them back (the code
// pages it reads as Windows-1252 are written so too); false when a character has no byte form
// there (out then holds the text up to that character).
bool Utf8ToCodePage(int codePage, std::string_view text, std::string& out);

// The UTF-8 text of a file's bytes: a UTF-8 mark is dropped; a UTF-16 mark (FF FE little-endian,
// FE FF big-endian) selects UTF-16; unmarked bytes that are valid UTF-8 stay as they are;
// anything else is read as Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace platform
