/*
 * Decodes raw XML character data to UTF-8, maps namespace URIs between their transitional and
 * Strict forms, and implements the list that carries a tag's attributes. XpgAppendDecoded copies
 * plain input in one append and otherwise walks the bytes, handing each '&' to DecodeReference.
 * The two namespace lookups scan one constant table, and XpgStrictDeclarations uses them to
 * rewrite raw attribute text. The attribute list keeps its used count apart from its storage, so
 * entries past the count are spare room for later tags.
 */
#include "spreadsheet/runtime/xpgPXMLUtils.h"
#include "spreadsheet/runtime/xpgPXML_p.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include <algorithm>
#include <cstring>

namespace ssruntime {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':' || c >= 0x80;
}

// References are short; a longer run after '&' is not one and stays as text.
constexpr std::size_t kMaxReferenceLength = 32;

// Decodes the reference starting at raw[pos] == '&'. Returns the length consumed, or 0 when
// the bytes do not form a reference (the '&' is then kept as text).
std::size_t DecodeReference(std::string_view raw, std::size_t pos, std::string& out) {
  // The window includes the '&' itself, so the semicolon may sit at most 31 bytes after it.
  const std::size_t limit = std::min(raw.size(), pos + kMaxReferenceLength);
  std::size_t semicolon = pos + 1;
  while (semicolon < limit && raw[semicolon] != ';') ++semicolon;
  // Each return of 0 in this function comes before anything is appended, so the caller can add the
  // '&' itself without doubling output.
  if (semicolon >= limit) return 0;
  const std::string_view body = raw.substr(pos + 1, semicolon - pos - 1);
  // Counts both the '&' and the ';': for "&lt;" at position 0 the semicolon is at 3, the body is
  // "lt" and the length is 4.
  const std::size_t length = semicolon - pos + 1;
  if (body.size() >= 2 && body[0] == '#') {
    // XML allows a lower-case x here and no other. "&#X41;" is therefore read as decimal, fails on
    // the X and stays as text.
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t codePoint = 0;
    for (char c : digits) {
      const int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
      if (digit < 0) return 0;
      // "&#x41;" gives 4 * 16 + 1 = 65, the letter A. Once clamped to 0x110000 the next
      // hexadecimal step yields at most 0x110000F, which fits in 32 bits and is clamped again, so
      // an oversized number stays oversized however many digits follow.
      codePoint = codePoint * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (codePoint > 0x10FFFF) codePoint = 0x110000;  // keeps the value from wrapping
    }
    // NUL, surrogates and values past Unicode name no character: they become U+FFFD.
    platform::AppendUtf8(out, codePoint == 0 || codePoint > 0x10FFFF ? kReplacement : codePoint);
    return length;
  }
  // An empty body, or one with a byte no name holds, marks a plain ampersand: in "a & b;" the body
  // is " b" and the blank rules it out.
  if (body.empty()) return 0;
  for (unsigned char c : body)
    if (!IsNameByte(c)) return 0;
  if (body == "lt") {
    out += '<';
  } else if (body == "gt") {
    out += '>';
  } else if (body == "amp") {
    out += '&';
  } else if (body == "apos") {
    out += '\'';
  } else if (body == "quot") {
    out += '"';
  }
  // Any other entity is dropped: the reader resolves no DTD.
  return length;
}

// True when the bytes need more than a copy: references, line ends, non-ASCII bytes and in an
// attribute value LF and tab.
bool NeedsDecoding(std::string_view raw, bool attribute) {
  // The references flag is not consulted. CDATA text with '&' merely takes the slower loop, which
  // yields the same bytes.
  for (unsigned char c : raw)
    if (c == '&' || c >= 0x80 || c == '\r' || (attribute && (c == '\n' || c == '\t'))) return true;
  return false;
}

}  // namespace

// A decoded reference goes straight to out and is not scanned again. So "&#10;" in an attribute
// value stays a line feed while a raw one becomes a blank, and "&amp;lt;" yields the text "&lt;".
void XpgAppendDecoded(std::string_view raw, std::string& out, bool references, bool attribute) {
  if (!NeedsDecoding(raw, attribute)) {
    out.append(raw);
    return;
  }
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const unsigned char c = static_cast<unsigned char>(raw[pos]);
    if (c == '&' && references) {
      const std::size_t used = DecodeReference(raw, pos, out);
      if (used > 0) {
        pos += used;
        continue;
      }
      // Steps over the '&' alone, so a reference that starts right behind it is still found:
      // "&&lt;" becomes "&<".
      out += '&';
      ++pos;
    } else if (c == '\r') {
      out += attribute ? ' ' : '\n';
      ++pos;
      // Takes the LF of a CR LF pair along with the CR; left in place it would come out as a
      // second line end or blank.
      if (pos < raw.size() && raw[pos] == '\n') ++pos;
    } else if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
      ++pos;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
    } else {
      const std::size_t first = pos;
      const char32_t codePoint = platform::DecodeUtf8(raw, pos);
      // DecodeUtf8 advances pos. A replacement result after one byte means an invalid byte,
      // whereas a properly encoded U+FFFD takes three bytes and is copied like other text.
      if (codePoint == kReplacement && pos == first + 1) {
        platform::AppendUtf8(out, kReplacement);
      } else {
        out.append(raw.substr(first, pos - first));
      }
    }
  }
}

namespace {

struct TNamespacePair {
  std::string_view Strict;
  std::string_view Transitional;
};

// The namespaces of Strict Open XML a workbook package uses, each beside its transitional twin.
constexpr TNamespacePair kNamespacePairs[] = {
    {"http://purl.oclc.org/ooxml/spreadsheetml/main",
     "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"http://purl.oclc.org/ooxml/drawingml/main",
     "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/chart",
     "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"http://purl.oclc.org/ooxml/drawingml/chartDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/picture",
     "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"http://purl.oclc.org/ooxml/officeDocument/sharedTypes",
     "http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes"},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/customProperties",
     "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes",
     "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
};

}  // namespace

// The match is exact, byte for byte. The returned view points at a string literal, so it outlives
// the argument.
std::string_view XpgTransitionalNamespace(std::string_view uri) {
  for (const TNamespacePair& pair : kNamespacePairs)
    if (pair.Strict == uri) return pair.Transitional;
  return {};
}

std::string_view XpgStrictNamespace(std::string_view uri) {
  for (const TNamespacePair& pair : kNamespacePairs)
    if (pair.Transitional == uri) return pair.Strict;
  return {};
}

// Copies the text piecewise: at is where the next item is looked for, done is the end of what
// already reached result. For xmlns="T" with a known T, the seven bytes up to the opening quote
// are copied, the Strict URI is appended, and done moves to the closing quote, which goes out with
// the next piece.
std::string XpgStrictDeclarations(std::string_view attributes) {
  std::string result;
  std::size_t done = 0;
  std::size_t at = 0;
  while (at < attributes.size()) {
    const std::size_t equals = attributes.find('=', at);
    // An item without a quoted value right after '=' ends the scan; the final append then copies
    // the rest unchanged.
    if (equals == std::string_view::npos || equals + 1 >= attributes.size()) break;
    const char quote = attributes[equals + 1];
    if (quote != '"' && quote != '\'') break;
    const std::size_t first = equals + 2;
    const std::size_t last = attributes.find(quote, first);
    if (last == std::string_view::npos) break;
    const std::size_t nameFirst = std::min(attributes.find_first_not_of(" \t\r\n", at), equals);
    const std::string_view name = attributes.substr(nameFirst, equals - nameFirst);
    const std::string_view strict = XpgStrictNamespace(attributes.substr(first, last - first));
    // The colon is part of the prefix test, so a name such as "xmlnsfoo" is not taken for a
    // declaration.
    if ((name == "xmlns" || name.substr(0, 6) == "xmlns:") && !strict.empty()) {
      result.append(attributes, done, first - done).append(strict);
      done = last;
    }
    at = last + 1;
  }
  // When nothing was replaced, done is still 0 and the whole input comes back as it was.
  return result.append(attributes, done);
}

std::uint32_t TXpgXMLAttributeList::GetHashA(int index) const {
  return XmlByteSumHash(FItems[Slot(index)].Name);
}

std::uint32_t TXpgXMLAttributeList::GetHashB(int index) const {
  return XmlMultiplicativeHash(FItems[Slot(index)].Name);
}

std::string TXpgXMLAttributeList::GetAttributeText(int index) const {
  // Escaped again: the text is kept to be written back as raw attributes of a root element,
  // and a decoded '&' or '"' would make that tag ill-formed.
  const auto& item = FItems[Slot(index)];
  std::string text = item.Name + "=\"";
  XpgAppendEscaped(text, item.Value, true);
  return text + "\"";
}

// Capacity goes 0, 16, 32, 64, 128, 256, 511 and then on by 255. Growing can move the entries, so
// the returned reference holds only until the next append. A reused entry still has an earlier
// tag's strings and ranges, which the caller must overwrite.
TXpgXmlAttribute& TXpgXMLAttributeList::AppendEntry() {
  if (static_cast<std::size_t>(FCount) == FItems.size())
    FItems.resize(GrownAttributes(FItems.size()));
  return FItems[static_cast<std::size_t>(FCount++)];
}

void TXpgXMLAttributeList::Add(std::string_view name, std::string_view value) {
  auto& entry = AppendEntry();
  // These strings have no place in the read buffer, so ranges left from an earlier tag are zeroed.
  entry.NameFirst = entry.NameLength = entry.ValueFirst = entry.ValueLength = 0;
  entry.Name.assign(name);
  entry.Value.assign(value);
}

void TXpgXMLAttributeList::AddArray(const TXpgXmlAttributeArray& array, int count) {
  if (&array == &FItems) {  // appending to itself: growing would move the source entries
    const TXpgXmlAttributeArray copy(array);
    AddArray(copy, count);
    return;
  }
  // A count beyond the array is cut to its size, and a negative one adds nothing. The array may
  // hold spare entries, so count should be the number in use.
  for (int i = 0; i < count && static_cast<std::size_t>(i) < array.size(); ++i) {
    const auto& source = array[static_cast<std::size_t>(i)];
    Add(source.Name, source.Value);
  }
}

}  // namespace ssruntime
