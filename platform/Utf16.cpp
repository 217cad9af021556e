#include "platform/Utf16.h"

namespace platform {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

std::size_t UnitsOf(char32_t codePoint) {
  return codePoint > 0xFFFF ? 2 : 1;
}

// Appends the run of ASCII units from text[from] on, narrowed, and returns where it ends (the
// first other unit, or the end). The run is found eight units at a step while none of them is
// above 0x7F, then copied: the output grows by the run alone, so text that alternates ASCII and
// other characters costs no more than its length.
std::size_t AppendAsciiRun(std::string& out, std::u16string_view text, std::size_t from) {
  constexpr std::size_t kStep = 8;
  std::size_t end = from;
  for (; end + kStep <= text.size(); end += kStep) {
    char16_t bits = 0;
    for (std::size_t k = 0; k < kStep; ++k) bits |= text[end + k];
    if (bits >= 0x80) break;
  }
  while (end < text.size() && text[end] < 0x80) ++end;
  if (end == from) return end;
  const std::size_t start = out.size();
  out.resize(start + (end - from));
  char* target = out.data() + start;
  for (std::size_t at = from; at < end; ++at) *target++ = static_cast<char>(text[at]);
  return end;
}
}  // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return codePoint;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    codePoint = kReplacement;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos, ++units;
      continue;
    }
    units += UnitsOf(DecodeUtf8(text, pos));
  }
  return units;
}

std::size_t Utf16ToByteOffset(std::string_view text, std::size_t unitIndex) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size() && units < unitIndex) units += UnitsOf(DecodeUtf8(text, pos));
  return pos;
}

std::string_view Utf16Left(std::string_view text, std::size_t count) {
  return text.substr(0, Utf16ToByteOffset(text, count));
}

std::string_view Utf16Right(std::string_view text, std::size_t count) {
  const std::size_t length = Utf16Length(text);
  if (count >= length) return text;
  return text.substr(Utf16ToByteOffset(text, length - count));
}

std::string_view Utf16Mid(std::string_view text, std::size_t start, std::size_t count) {
  const std::size_t begin = Utf16ToByteOffset(text, start);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, Utf16ToByteOffset(rest, count));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t codePoint = DecodeUtf8(text, pos);
    if (codePoint > 0xFFFF) {
      codePoint -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      out += static_cast<char16_t>(codePoint);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16AsUtf8(out, text);
  return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = AppendAsciiRun(out, text, i);
    if (i == text.size()) return;
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = kReplacement;
    }
    AppendUtf8(out, unit);
  }
}

void AppendSanitizedUtf8(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII runs are copied whole; only the other bytes are decoded.
    std::size_t run = pos;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    out.append(text.data() + pos, run - pos);
    pos = run;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80)
      AppendUtf8(out, DecodeUtf8(text, pos));
  }
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSanitizedUtf8(out, text);
  return out;
}

}  // namespace platform
