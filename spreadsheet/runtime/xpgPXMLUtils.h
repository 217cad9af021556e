// The attributes of the tag the XML reader is delivering, raw (byte ranges in the read buffer)
// and decoded (strings), as the element classes' attribute handlers receive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

// One attribute. The byte ranges point into the reader's buffer and are valid only while the
// hook that received the tag runs; Name and Value are the decoded forms.
struct TXpgXmlAttribute {
  std::size_t NameFirst = 0;
  std::size_t NameLength = 0;
  std::size_t ValueFirst = 0;
  std::size_t ValueLength = 0;
  std::string Name;
  std::string Value;
};

using TXpgXmlAttributeArray = std::vector<TXpgXmlAttribute>;

// Decodes character data as the reader delivers it: the five predefined entities by name,
// decimal and hexadecimal character references, other references dropped, and invalid UTF-8
// replaced by U+FFFD. Appends to out. A _xHHHH_ in the text stays as it is: the workbook model
// decodes the texts it owns.
// Without references (CDATA content) '&' is an ordinary character.
// Line ends are read as XML reads them: CR LF and a lone CR become LF. In an attribute value
// (attribute = true) CR LF, CR, LF and tab become one blank each, as conforming readers
// normalise them; a character reference keeps its character in both.
void XpgAppendDecoded(std::string_view raw, std::string& out, bool references = true,
                      bool attribute = false);

// The transitional namespace a Strict Open XML one maps onto one to one ("http://purl.oclc.org/
// ooxml/spreadsheetml/main" is the SpreadsheetML main namespace); empty for any other.
std::string_view XpgTransitionalNamespace(std::string_view uri);
// The other way: the Strict Open XML twin of a transitional namespace; empty for any other.
std::string_view XpgStrictNamespace(std::string_view uri);
// Attribute text as a start tag holds it (name="value" items apart by blanks or line ends) with
// every namespace declaration of a transitional namespace naming its Strict twin instead.
std::string XpgStrictDeclarations(std::string_view attributes);

class TXpgXMLAttributeList {
 public:
  // Entries are added in steps of this many, so a tag's attributes rarely reallocate.
  static constexpr std::size_t kGrowBy = 255;

  TXpgXMLAttributeList() = default;

  int Count() const { return FCount; }
  // Index must be below Count(); names are as written, prefix included ("r:id").
  const std::string& GetAttributes(int index) const { return FItems[Slot(index)].Name; }
  const std::string& GetValues(int index) const { return FItems[Slot(index)].Value; }
  // Byte sum and multiplicative hash of the name as written (the attribute dispatch keys).
  std::uint32_t GetHashA(int index) const;
  std::uint32_t GetHashB(int index) const;
  // name="value" with the value escaped as the writer escapes attribute values (how a root
  // keeps its namespace declarations to write them back).
  std::string GetAttributeText(int index) const;

  void Add(std::string_view name, std::string_view value);
  // Appends the decoded pairs of the first count entries of another array.
  void AddArray(const TXpgXmlAttributeArray& array, int count);
  // Count := 0; the entries keep their storage for the next tag.
  void Clear() { FCount = 0; }

 private:
  friend class TXpgReadXML;

  std::size_t Slot(int index) const { return static_cast<std::size_t>(index); }
  // Makes room for one more entry and returns it (storage of earlier tags is reused).
  TXpgXmlAttribute& AppendEntry();

  TXpgXmlAttributeArray FItems;
  int FCount = 0;
};

}  // namespace ssruntime
