// Unicode case mapping for UTF-8 text, independent of the process locale (nothing here calls
// setlocale): names of sheets, defined names and tables are compared through it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every character mapped to its simple upper-case form (one character for one); invalid UTF-8
// becomes U+FFFD.
std::string UnicodeUpperCase(std::string_view text);
// One code point's simple upper-case form (itself when it has none).
char32_t UnicodeUpperChar(char32_t codePoint);

}  // namespace platform
