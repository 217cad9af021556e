#include "platform/XmlName.h"

#include "platform/Utf16.h"

namespace platform {

namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A name without colons, in valid UTF-8.
bool IsXmlNcName(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = DecodeUtf8(text, pos);
    // DecodeUtf8 stands U+FFFD for a bad byte; only a real U+FFFD is a name character.
    if (c == 0xFFFD && text.substr(start, kReplacementChar.size()) != kReplacementChar)
      return false;
    if (start == 0 ? !IsXmlNameStartChar(c) : !IsXmlNameChar(c)) return false;
  }
  return true;
}

}  // namespace

bool IsXmlNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsXmlNameChar(char32_t c) {
  return IsXmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlQualifiedName(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return IsXmlNcName(text);
  return IsXmlNcName(text.substr(0, colon)) && IsXmlNcName(text.substr(colon + 1));
}

}  // namespace platform
