#include "platform/UnicodeCase.h"

#include "platform/Utf16.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {
// The C.UTF-8 locale carries the full Unicode case tables whatever the user's locale is.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}
}  // namespace

std::string UnicodeUpperCase(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // ASCII needs no tables
      result +=
          (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : static_cast<char>(byte);
      ++pos;
      continue;
    }
    AppendUtf8(result, UnicodeUpperChar(DecodeUtf8(text, pos)));
  }
  return result;
}

char32_t UnicodeUpperChar(char32_t codePoint) {
  if (codePoint < 0x80) return (codePoint >= 'a' && codePoint <= 'z') ? codePoint - 32 : codePoint;
  const locale_t locale = CaseLocale();
  if (locale == static_cast<locale_t>(0)) return codePoint;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(codePoint), locale));
}

}  // namespace platform
