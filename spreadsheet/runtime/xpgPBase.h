// The frame of the generated element classes: the element base with its assigned bits, the
// owning element lists, the document base with its error sink, the reader that walks an
// element tree along the tags of a part, and the enumeration tables.
//
// The element classes themselves are generated from descriptions (tools/xpgcodegen); every unit
// of generated classes stands on this frame.
#pragma once

#include "spreadsheet/runtime/xpgPLists.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ssruntime {

class TXPGDocBase;
class TXPGReader;

// Bits of TXPGBase::FAssigned.
constexpr std::uint8_t kXpgAssignedElements = 1;
constexpr std::uint8_t kXpgAssignedAttributes = 2;
constexpr std::uint8_t kXpgAssignedText = 4;
constexpr std::uint8_t kXpgAvailable = 8;  // the element stood in the input

// The unset value of integers without a default in the DrawingML-flavoured units.
constexpr std::int32_t kXpgIntUnset = 0x7FFFFFF0;

// Element objects count, write and free their children recursively: a part whose element
// objects would nest deeper than this (effect containers in containers, groups in groups) is
// refused. Kept content is held without recursion and may nest at any depth.
constexpr std::size_t kXpgMaxObjectDepth = 1000;

// Attributes of other namespaces that an element's class does not model (a later edition's
// "x14ac:dyDescent"), as read (qualified name, value), written back after the element's own.
// Their prefixes are those the part's document element declares.
class TXPGForeignAttributes {
 public:
  using TItems = std::vector<std::pair<std::string, std::string>>;
  // Takes a prefixed attribute other than a declaration; false (not taken) for any other.
  bool Take(std::string_view name, const std::string& value);
  void Write(TXpgWriteXML& writer) const;
  bool Empty() const { return FItems.empty(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  const TItems& Items() const { return FItems; }
  void SetItems(TItems items) { FItems = std::move(items); }

 private:
  TItems FItems;
};

class TXPGBase {
 public:
  TXPGBase(TXPGDocBase* owner, int elementCount, int attributeCount)
      : FOwner(owner), FElementCount(elementCount), FAttributeCount(attributeCount) {}
  virtual ~TXPGBase() = default;
  TXPGBase(const TXPGBase&) = delete;
  TXPGBase& operator=(const TXPGBase&) = delete;

  // Recomputes the assigned bits of the subtree; returns how many members are assigned.
  virtual int CheckAssigned() { return 1; }
  // Returns the object that takes the tag the reader is on. A class without children takes
  // the children of its element itself, dropping their attributes.
  virtual TXPGBase* HandleElement(TXPGReader& reader);
  virtual void HandleAttributes(TXpgXMLAttributeList& attributes) { (void)attributes; }
  // One of the object's child elements (or an element it absorbed) has just ended.
  virtual void AfterTag() {}
  // Whether the object writes the namespace declarations of its tag back as read (kept content
  // does); what it holds may then use them.
  virtual bool KeepsDeclarations() const { return false; }
  // Whether alternate content among the object's children is kept whole, as read, by the
  // object itself (a drawing's anchors), rather than read through its Fallback by a unit's
  // reader.
  virtual bool KeepsAlternateContent() const { return false; }

  bool Assigned() const { return FAssigned != 0; }
  bool Available() const { return (FAssigned & kXpgAvailable) != 0; }
  std::uint8_t AssignedBits() const { return FAssigned; }
  void SetAssignedBits(std::uint8_t bits) { FAssigned = bits; }
  int ElementCount() const { return FElementCount; }
  int AttributeCount() const { return FAttributeCount; }
  TXPGDocBase* Owner() const { return FOwner; }

 protected:
  // Reports the tag as an unknown element and keeps this object current for its content;
  // the tag's attributes are dropped so that none of them lands in one of our members.
  TXPGBase* UnknownElement(TXPGReader& reader);
  void UnknownAttribute(std::string_view name);
  // Reports a literal that is no value of its enumeration ("Can not find enum \"KEY\"", KEY
  // being prefix + text); the member keeps its value.
  void UnknownEnum(std::string_view prefix, std::string_view text);
  // Marks a child just selected by a tag as present in the input and returns it.
  static TXPGBase* Hit(TXPGBase* child) {
    child->FAssigned = kXpgAvailable;
    return child;
  }

  TXPGDocBase* FOwner;
  int FElementCount;
  int FAttributeCount;
  std::uint8_t FAssigned = 0;
};

// Alternate content (markup compatibility) met among the children of an element, read as a
// consumer that understands none of its choices reads it: each child of its Fallback is read as
// a child of the element, its Choices are dropped without a report. Written back, the element
// holds what the Fallback held, in the block's place.
class TXPGAlternateContent : public TXPGBase {
 public:
  explicit TXPGAlternateContent(TXPGBase& parent)
      : TXPGBase(nullptr, 0, 0), FFallback(parent), FDropped(nullptr, 0, 0) {}
  // This object when the reader is on an AlternateContent tag (of any prefix), null otherwise:
  // the element's hook for elements it does not know returns it.
  TXPGBase* Enter(TXPGReader& reader);
  TXPGBase* HandleElement(TXPGReader& reader) override;

 private:
  class TFallback : public TXPGBase {
   public:
    explicit TFallback(TXPGBase& parent) : TXPGBase(nullptr, 0, 0), FParent(parent) {}
    TXPGBase* HandleElement(TXPGReader& reader) override { return FParent.HandleElement(reader); }

   private:
    TXPGBase& FParent;
  };
  TFallback FFallback;
  TXPGBase FDropped;  // takes a Choice and all it holds, attributes dropped
};

// Base of the generated lists of one element class: owns its items, knows the owner document.
class TXPGBaseObjectList {
 public:
  explicit TXPGBaseObjectList(TXPGDocBase* owner) : FOwner(owner) {}
  virtual ~TXPGBaseObjectList() = default;
  TXPGBaseObjectList(const TXPGBaseObjectList&) = delete;
  TXPGBaseObjectList& operator=(const TXPGBaseObjectList&) = delete;

  bool Assigned() const { return FAssigned; }
  TXPGDocBase* Owner() const { return FOwner; }

 protected:
  TXPGDocBase* FOwner;
  bool FAssigned = false;
};

template <typename T>
class TXPGObjectList : public TXPGBaseObjectList {
 public:
  using TXPGBaseObjectList::TXPGBaseObjectList;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Index must lie in 0..Count()-1.
  T& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  T& Add() { return *FItems.emplace_back(std::make_unique<T>(FOwner)); }
  void Clear() { FItems.clear(); }
  // The sum of the items' counts; the list is assigned when it is above 0.
  int CheckAssigned() {
    int sum = 0;
    for (auto& item : FItems) sum += item->CheckAssigned();
    FAssigned = sum > 0;
    return sum;
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

// An object list that owns its items, of any element class, without owner document: for items
// the owning element creates itself.
class TXPGBaseList {
 public:
  TXPGBaseList() = default;
  TXPGBaseList(const TXPGBaseList&) = delete;
  TXPGBaseList& operator=(const TXPGBaseList&) = delete;

  // Takes the item over and returns it.
  TXPGBase& Add(std::unique_ptr<TXPGBase> item) { return *FItems.emplace_back(std::move(item)); }
  // Runs every item's CheckAssigned, in list order.
  void CheckAssigned() {
    for (auto& item : FItems) item->CheckAssigned();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TXPGBase& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXPGBase>> FItems;
};

// A namespace a unit's names belong to, by its usual prefix ("" = no prefix).
struct TXPGNamespace {
  std::string Prefix;
  std::string Uri;
};

// An element class of a unit, for reading any element as one of its objects.
struct TXPGClassInfo {
  std::string Name;  // "CT_Font"
  std::function<std::unique_ptr<class TXPGBase>(class TXPGDocBase* owner)> Create;
  // Queues the attributes and writes the element under that name, as a parent writes it.
  std::function<void(TXPGBase& element, TXpgWriteXML& writer, std::string_view name)> Write;
};

struct TXPGUnitInfo {
  std::string Name;  // "xpgParseOPC"
  std::vector<TXPGNamespace> Namespaces;
  std::vector<TXPGClassInfo> Classes;
  // The class of that name ("CT_Font" or "TCT_Font"); null when the unit has none.
  const TXPGClassInfo* FindClass(std::string_view name) const;
};

// The document of one part: error sink, element tree, reader and writer (in the generated
// document classes).
class TXPGDocBase {
 public:
  TXPGDocBase() = default;
  virtual ~TXPGDocBase() = default;
  TXPGDocBase(const TXPGDocBase&) = delete;
  TXPGDocBase& operator=(const TXPGDocBase&) = delete;

  TXpgPErrors& Errors() { return FErrors; }

 private:
  TXpgPErrors FErrors;
};

// Walks an element tree along the tags: the object returned by the current object's
// HandleElement becomes current at a start tag, and its parent again at the end tag.
//
// Names are matched by namespace: a prefix bound to one of the unit's namespaces is read as that
// namespace's usual prefix (QName, QNameHash, MappedAttributes), so `x:worksheet` with x bound to
// the SpreadsheetML namespace is dispatched as `worksheet`; an element whose prefix is bound to
// another namespace never matches. Declarations never reach HandleAttributes; one binding a
// unit's namespace joins the kept declarations (the root's) when its usual prefix is missing
// there, so that what is written back is declared. Without declarations in the part, names are
// taken as written.
class TXPGReader : public TXpgReadXML {
 public:
  TXPGReader(TXpgPErrors& errors, TXPGBase& root) : FErrors(errors), FRoot(root), FCurrent(&root) {}

  void BeginTag() override;
  void EndTag() override;
  // Back to the root with an empty stack and no namespace bindings (before a new parse).
  void Reset();
  // The attributes of the tag being delivered go to no object.
  void DropAttributes() { FDropAttributes = true; }
  TXpgPErrors& Errors() { return FErrors; }
  TXPGBase* Current() const { return FCurrent; }

  void SetNamespaces(std::vector<TXPGNamespace> namespaces) { FNamespaces = std::move(namespaces); }
  void SetKeptDeclarations(TStringXpgList* kept) { FKept = kept; }
  // The current tag's name with its prefix mapped, and its byte sum.
  std::string_view QName() const { return FMappedName.empty() ? GetQName() : FMappedName; }
  std::uint32_t QNameHash() const {
    return FMappedName.empty() ? GetQNameHashA() : XmlByteSumHash(FMappedName);
  }
  // The tag's attributes without declarations, prefixes mapped.
  TXpgXMLAttributeList& MappedAttributes() { return FMapped ? FMappedAttributes : Attributes(); }
  // The text of the mapped attribute at that index as an element keeps it: a name of another
  // namespace under one of the unit's usual prefixes ("{uri}local") is kept as written, since the
  // declarations it needs are kept with the document element.
  std::string KeptAttributeText(int index);
  // For content kept as written (the tag's name and attributes as read): the declarations
  // (name, value) of the prefixes it uses that an element above it declared, one below the
  // document element that does not write its declarations back. Kept with the content, they
  // keep it bound to the namespaces it was read in.
  void OuterDeclarations(std::string_view name, TXpgXMLAttributeList& attributes,
                         std::vector<std::pair<std::string, std::string>>& declarations);

 protected:
  // Makes next current (a null next keeps the current object); hands it the tag's attributes.
  void Enter(TXPGBase* next);
  // A reader of a unit may put another object in the place of the current one for the tag
  // being delivered (alternate content): it becomes current, its HandleElement takes the tag,
  // and the end tag returns to the object it replaced.
  virtual TXPGBase* Substitute(TXPGBase* current) { return current; }

 private:
  struct TBinding {
    std::string Prefix;
    std::size_t Depth;
    bool Identity;  // the prefix is its namespace's usual one (or a foreign one of its own)
    bool Foreign;   // a prefix bound below the document element to a namespace of no unit
  };
  struct TScope {
    std::string Uri;
    std::size_t Depth;  // of the tag that declares it; 1 for the document element
  };
  void MapTag();
  const std::string* Lookup(std::string_view prefix) const;
  const TScope* Scope(std::string_view prefix) const;
  // An attribute of a namespace of no unit whose prefix an element below the document element
  // binds: true with the name it is kept and written under, its prefix declared among the kept
  // declarations with that namespace (another prefix when they bind its own to another one).
  bool ForeignName(std::string_view name, std::string& mapped);
  // The mapped attributes anew from the tag's, with foreign names (ForeignName) or not.
  void MapAttributes(bool foreign);
  // Foreign names for the attributes an object takes.
  void MapForeignAttributes();
  // The usual prefix of a namespace of the unit, null for another namespace.
  const std::string* UsualPrefix(const std::string& uri) const;
  bool IsUsualPrefix(std::string_view prefix) const;
  // False when the name keeps its form, else true with the mapped name.
  bool MapName(std::string_view name, std::string& mapped) const;
  void JoinDeclarations();

  TXpgPErrors& FErrors;
  TXPGBase& FRoot;
  TXPGBase* FCurrent;
  std::vector<TXPGBase*> FStack;  // the objects above the current one
  bool FDropAttributes = false;
  std::vector<TXPGNamespace> FNamespaces;
  TStringXpgList* FKept = nullptr;
  std::vector<TBinding> FBindings;  // in declaration order, to be undone at end tags
  // The namespaces each prefix is bound to, innermost last: a lookup costs the same however
  // many prefixes a part declares.
  std::unordered_map<std::string, std::vector<TScope>> FScopes;
  int FRebound = 0;  // bindings in force that are not identities
  int FForeign = 0;  // foreign bindings in force
  // Which usual prefixes the kept declarations hold, from the first FKeptScanned of them.
  std::vector<bool> FKeptUsual;
  int FKeptScanned = 0;
  std::string FMappedName;
  bool FMapped = false;
  bool FDeclares = false;
  TXpgXMLAttributeList FMappedAttributes;
};

// Kept unknown content: an element the classes do not know, kept as read (its name as written,
// its attributes and namespace declarations, the text after its start tag and its child
// elements at any depth) to be written back as it came. Owned by no document.
class TXPGAnyElement : public TXPGBase {
 public:
  // The element the reader is on.
  explicit TXPGAnyElement(TXPGReader& reader);
  // Writing and freeing walk the kept tree without recursion: any depth is safe.
  ~TXPGAnyElement() override;

  int CheckAssigned() override { return 1; }
  bool KeepsDeclarations() const override { return true; }
  // Every child element is kept too.
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void Write(TXpgWriteXML& writer) const;

  const std::string& Name() const { return FName; }
  const std::string& Text() const { return FText; }
  const std::vector<std::pair<std::string, std::string>>& Attributes() const { return FAttributes; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  const TXPGAnyElement& GetItems(int index) const {
    return *FChildren.at(static_cast<std::size_t>(index));
  }

 private:
  // Queues the attributes and writes the element: empty, or a start tag (true).
  bool Open(TXpgWriteXML& writer) const;

  std::string FName;
  std::string FText;
  std::vector<std::pair<std::string, std::string>> FAttributes;
  std::vector<std::unique_ptr<TXPGAnyElement>> FChildren;
};

// The kept elements of one holder (an extension, any element that keeps what it does not know),
// in reading order.
class TXPGAnyElements {
 public:
  // Keeps the element the reader is on and returns its holder, to be made current.
  TXPGBase* Add(TXPGReader& reader);
  void Write(TXpgWriteXML& writer) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TXPGAnyElement& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXPGAnyElement>> FItems;
};

// The enumeration identifiers of one unit ("sttmExternal"), compared without regard to ASCII
// case, with their ordinals.
class TXPGEnumTable {
 public:
  // Throws EXpgError "Duplicate enum \"KEY\"" for an identifier already present.
  void Add(std::string_view key, int ordinal);
  std::optional<int> Find(std::string_view key) const;
  // The literals of one enumeration with their positions as ordinals.
  template <std::size_t N>
  static TXPGEnumTable FromLiterals(const std::array<std::string_view, N>& literals) {
    TXPGEnumTable table;
    for (std::size_t i = 0; i < N; ++i) table.Add(literals[i], static_cast<int>(i));
    return table;
  }

 private:
  std::unordered_map<std::string, int> FOrdinals;  // keys in lower case
};

// Value conversions of the generated classes' attribute readers.
// Integer text to a signed 32-bit value; 0 when it is not one.
std::int32_t XpgReadInt(std::string_view text);
// Hexadecimal text to 32 bits (eight digits with the top bit set read as negative); 0 when bad.
std::int32_t XpgReadHex(std::string_view text);
std::uint32_t XpgReadUInt(std::string_view text);
// Signed 64-bit decimal text; 0 when it is not one.
std::int64_t XpgReadInt64(std::string_view text);
// Whether a text needs xml:space="preserve" to come back as it is: it begins or ends with a
// blank, tab, CR or LF.
bool XpgNeedsPreserve(std::string_view text);
// Whether an attribute name is a namespace declaration (xmlns, xmlns:p).
inline bool XpgIsDeclaration(std::string_view name) {
  return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}
// Float text with '.' as decimal separator; 0 when it is not a number.
double XpgReadFloat(std::string_view text);
// "true", "1", "t" in any case give true; "false", "0", "f" false; any other text otherValue.
bool XpgReadBool(std::string_view text, bool otherValue);

// Throws EXpgError "Enum NAME has no value of ordinal N".
[[noreturn]] void XpgThrowEnumOrdinal(std::string_view enumName, unsigned ordinal);
// The literal written for an ordinal; an ordinal past the literals (an unset sentinel written
// by mistake) raises rather than writing text that no reader accepts.
template <std::size_t N>
std::string_view XpgEnumLiteral(const std::array<std::string_view, N>& literals, unsigned ordinal,
                                std::string_view enumName) {
  if (ordinal >= N) XpgThrowEnumOrdinal(enumName, ordinal);
  return literals[ordinal];
}

}  // namespace ssruntime
