// Which texts are XML names (XML 1.0 fifth edition, "Names and Tokens"), for the writers that
// make names and the readers that must not pass on names no XML reader accepts.
#pragma once

#include <string_view>

namespace platform {

// NameStartChar without the colon, and NameChar without the colon.
bool IsXmlNameStartChar(char32_t c);
bool IsXmlNameChar(char32_t c);

// A name in the sense of XML namespaces: a local name, or prefix ":" local name, each part a
// name without colons, in valid UTF-8.
bool IsXmlQualifiedName(std::string_view text);

}  // namespace platform
