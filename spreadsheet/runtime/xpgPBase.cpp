/*
 * Drives the reading of an XML part into a tree of objects and keeps the content no object claims,
 * so that it can be written again. For a start tag the reader saves the current object, maps names
 * to the prefixes the unit expects, lets the current object choose the object for the element, and
 * hands that one the attributes; the end tag restores the saved object. The stack of saved objects
 * also serves as the tag depth by which namespace bindings are scoped and undone. Kept elements
 * carry the declarations they need from above, while declarations meant for the document element
 * are gathered in a shared list. Lenient value parsers, which give a default for malformed text,
 * complete the support code.
 */
#include "spreadsheet/runtime/xpgPBase.h"

#include "spreadsheet/runtime/xpgPXMLUtils.h"

#include <algorithm>
#include <charconv>

namespace ssruntime {

namespace {

// Changes A to Z only, whatever the locale; bytes of multi-byte UTF-8 characters pass unchanged.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return lower;
}

}  // namespace

// Returning this keeps the same object current, so the children of an ignored element are offered
// to this object as well.
TXPGBase* TXPGBase::HandleElement(TXPGReader& reader) {
  reader.DropAttributes();
  return this;
}

TXPGBase* TXPGBase::UnknownElement(TXPGReader& reader) {
  reader.Errors().Error(TXpgPErrors::kUnknownElement, reader.GetQName(), 0);
  reader.DropAttributes();
  return this;
}

// Accepts any prefix but requires one: mc:AlternateContent matches, a bare AlternateContent does
// not. On null the attributes are left alone, so the caller can go on trying the element.
TXPGBase* TXPGAlternateContent::Enter(TXPGReader& reader) {
  const std::string_view name = reader.GetQName();
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || name.substr(colon + 1) != "AlternateContent")
    return nullptr;
  reader.DropAttributes();
  return this;
}

// Content of the Fallback branch goes to FFallback; any other branch goes to FDropped.
TXPGBase* TXPGAlternateContent::HandleElement(TXPGReader& reader) {
  reader.DropAttributes();
  return reader.LocalNameIs("Fallback") ? static_cast<TXPGBase*>(&FFallback) : &FDropped;
}

// Takes prefixed attributes that are not namespace declarations. False means the attribute was not
// stored and is still the caller's to deal with.
bool TXPGForeignAttributes::Take(std::string_view name, const std::string& value) {
  if (name.find(':') == std::string_view::npos || XpgIsDeclaration(name)) return false;
  FItems.emplace_back(std::string(name), value);
  return true;
}

// Must run before the element is begun, because the writer puts added attributes on the next
// element.
void TXPGForeignAttributes::Write(TXpgWriteXML& writer) const {
  for (const auto& [name, value] : FItems) writer.AddAttribute(name, value);
}

// An object without an owner, such as a kept element, has nowhere to report to and stays silent.
void TXPGBase::UnknownAttribute(std::string_view name) {
  if (FOwner != nullptr) FOwner->Errors().Error(TXpgPErrors::kUnknownAttribute, name, 0);
}

void TXPGBase::UnknownEnum(std::string_view prefix, std::string_view text) {
  if (FOwner == nullptr) return;
  std::string key(prefix);
  key.append(text);
  FOwner->Errors().Error(TXpgPErrors::kUnknownEnum, key, 0);
}

// Accepts the name with or without a leading T, so TCT_Row finds CT_Row. The T is cut only before
// CT_; other names starting with T are compared whole. The result points into Classes.
const TXPGClassInfo* TXPGUnitInfo::FindClass(std::string_view name) const {
  if (name.size() > 1 && name[0] == 'T' && (name.substr(1, 3) == "CT_")) name.remove_prefix(1);
  for (const auto& info : Classes)
    if (info.Name == name) return &info;
  return nullptr;
}

// The push comes first, so the stack size is the depth of this tag, 1 for the document element,
// and EndTag can return to the object that was current. Names are mapped before HandleElement,
// which compares them. Joining comes last, when handling the element may already have added
// declarations to FKept.
void TXPGReader::BeginTag() {
  FStack.push_back(FCurrent);
  FDropAttributes = false;
  MapTag();
  FCurrent = Substitute(FCurrent);
  Enter(FCurrent->HandleElement(*this));
  if (FDeclares) JoinDeclarations();
}

// Null or the current object itself means no change of object, yet the attributes still go to the
// current one. Kept elements are exempt from the depth limit; they are written and destroyed
// without recursion.
void TXPGReader::Enter(TXPGBase* next) {
  if (next != nullptr && next != FCurrent) {
    // The tag depth bounds the object depth; only a deep part pays for the test.
    if (FStack.size() >= kXpgMaxObjectDepth && dynamic_cast<TXPGAnyElement*>(next) == nullptr)
      throw EXpgError("XML error: element objects nested deeper than " +
                      std::to_string(kXpgMaxObjectDepth) + " levels");
    FCurrent = next;
  }
  if (MappedAttributes().Count() == 0 || FDropAttributes) return;
  // Attributes an object takes as read (kept content drops them here and keeps them raw).
  if (FForeign > 0) MapForeignAttributes();
  FCurrent->HandleAttributes(MappedAttributes());
}

void TXPGReader::EndTag() {
  // The tokenizer does not match end tags to start tags; a stray end tag must not unwind
  // past the root.
  if (FStack.empty()) return;
  FCurrent = FStack.back();
  FStack.pop_back();
  // After the pop the stack size is the depth of the enclosing tag, so bindings deeper than that
  // belong to the tag just closed. Undoing them from the back keeps FBindings, the scope stacks
  // and both counters in step.
  while (!FBindings.empty() && FBindings.back().Depth > FStack.size()) {
    if (!FBindings.back().Identity) --FRebound;
    if (FBindings.back().Foreign) --FForeign;
    FScopes[FBindings.back().Prefix].pop_back();
    FBindings.pop_back();
  }
  // Called on the object that was current before the tag, not on the one that read it.
  FCurrent->AfterTag();
}

void TXPGReader::Reset() {
  FStack.clear();
  FBindings.clear();
  FScopes.clear();
  FRebound = 0;
  FForeign = 0;
  // Makes JoinDeclarations scan the kept list from its start again and clear its flags.
  FKeptScanned = 0;
  FCurrent = &FRoot;
}

// Gives the innermost binding of the prefix. A prefix whose bindings are all undone stays in the
// map with an empty list, hence the second test. The pointer is good only until the list of that
// prefix changes.
const TXPGReader::TScope* TXPGReader::Scope(std::string_view prefix) const {
  const auto found = FScopes.find(std::string(prefix));
  if (found == FScopes.end() || found->second.empty()) return nullptr;
  return &found->second.back();
}

const std::string* TXPGReader::Lookup(std::string_view prefix) const {
  const TScope* scope = Scope(prefix);
  return scope != nullptr ? &scope->Uri : nullptr;
}

bool TXPGReader::IsUsualPrefix(std::string_view prefix) const {
  for (const auto& space : FNamespaces)
    if (space.Prefix == prefix) return true;
  return false;
}

// Null means the namespace is not one of the unit's; a pointer to an empty string means it is the
// one used without a prefix. Callers must keep the two apart.
const std::string* TXPGReader::UsualPrefix(const std::string& uri) const {
  // A Strict Open XML namespace stands for its transitional twin: the same names.
  const std::string_view transitional = XpgTransitionalNamespace(uri);
  const std::string_view wanted = transitional.empty() ? std::string_view(uri) : transitional;
  for (const auto& space : FNamespaces)
    if (space.Uri == wanted) return &space.Prefix;
  return nullptr;
}

// Returns false when the name can stay as written. If x is bound to a namespace whose usual prefix
// is empty, x:row becomes row. If r is a usual prefix but bound here to the unlisted urn:x, r:id
// becomes {urn:x}id. A name without a colon is looked up under the default namespace, so
// attributes without a prefix must not be passed in.
bool TXPGReader::MapName(std::string_view name, std::string& mapped) const {
  const std::size_t colon = name.find(':');
  const std::string_view prefix =
      colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  const std::string* uri = Lookup(prefix);
  if (uri == nullptr) return false;  // unbound: as written
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  const std::string* usual = UsualPrefix(*uri);
  if (usual == nullptr) {
    // Another namespace under one of our usual prefixes: its names must not pass for ours.
    if (!IsUsualPrefix(prefix)) return false;
    mapped = "{" + *uri + "}";
    mapped.append(local);
    return true;
  }
  if (*usual == prefix) return false;
  mapped = *usual;
  if (!mapped.empty()) mapped += ':';
  mapped.append(local);
  return true;
}

void TXPGReader::MapTag() {
  FMappedName.clear();
  FMapped = false;
  FDeclares = false;
  auto& raw = Attributes();
  const std::size_t depth = FStack.size();
  // All declarations are registered before any name is mapped, since a declaration also applies to
  // the tag that carries it, wherever it stands among the attributes.
  for (int i = 0; i < raw.Count(); ++i) {
    const std::string& name = raw.GetAttributes(i);
    if (!XpgIsDeclaration(name)) continue;
    FDeclares = true;
    // The prefix starts after the six characters of xmlns: and is empty for a plain xmlns, the
    // default namespace.
    TBinding binding{name.size() > 6 ? name.substr(6) : std::string(), depth, true, false};
    const std::string& uri = raw.GetValues(i);
    const std::string* usual = UsualPrefix(uri);
    // A listed namespace is in order under its usual prefix only; an unlisted one is in order
    // unless it occupies a usual prefix. FRebound counts the bindings in force that break this.
    binding.Identity = usual != nullptr ? *usual == binding.Prefix : !IsUsualPrefix(binding.Prefix);
    // Foreign marks an unlisted namespace with a prefix, declared below the document element. Its
    // declaration would be lost if an attribute using it were written elsewhere.
    binding.Foreign = depth > 1 && usual == nullptr && !binding.Prefix.empty();
    if (!binding.Identity) ++FRebound;
    if (binding.Foreign) ++FForeign;
    FScopes[binding.Prefix].push_back({uri, depth});
    FBindings.push_back(std::move(binding));
  }
  // Every binding in force gives its usual prefix (the usual case): names as written.
  if (FRebound == 0 && !FDeclares) return;
  std::string mapped;
  if (FRebound > 0 && MapName(GetQName(), mapped)) FMappedName = std::move(mapped);
  // A tag with declarations always gets a mapped list, because that list leaves them out.
  // Otherwise it is built only once some attribute name is found to change.
  bool change = FDeclares;
  for (int i = 0; i < raw.Count() && !change && FRebound > 0; ++i) {
    const std::string& name = raw.GetAttributes(i);
    if (name.find(':') != std::string::npos && MapName(name, mapped)) change = true;
  }
  if (change) MapAttributes(false);
}

// Rebuilds the mapped list from the raw one, in the same order; KeptAttributeText counts on that
// order. With foreign set, a name is first tried as a foreign one and only then mapped to a usual
// prefix.
void TXPGReader::MapAttributes(bool foreign) {
  auto& raw = Attributes();
  std::string mapped;
  FMapped = true;
  FMappedAttributes.Clear();
  for (int i = 0; i < raw.Count(); ++i) {
    const std::string& name = raw.GetAttributes(i);
    if (XpgIsDeclaration(name)) continue;
    // Attributes without a prefix belong to no namespace: never mapped.
    if (name.find(':') != std::string::npos &&
        ((foreign && ForeignName(name, mapped)) || (FRebound > 0 && MapName(name, mapped))))
      FMappedAttributes.Add(mapped, raw.GetValues(i));
    else
      FMappedAttributes.Add(name, raw.GetValues(i));
  }
}

// A name in the {uri} form is not valid XML, so the text is taken from the raw attribute instead.
// With raw attributes xmlns:r, r:id and v, mapped index 1 is raw index 2: the declaration is
// skipped, r:id counts as 0 and v as 1.
std::string TXPGReader::KeptAttributeText(int index) {
  TXpgXMLAttributeList& mapped = MappedAttributes();
  const std::string& name = mapped.GetAttributes(index);
  if (name.empty() || name.front() != '{') return mapped.GetAttributeText(index);
  // The mapped list holds the raw attributes in order, declarations left out.
  auto& raw = Attributes();
  int at = -1;
  for (int i = 0; i < raw.Count(); ++i) {
    if (XpgIsDeclaration(raw.GetAttributes(i))) continue;
    if (++at == index) return raw.GetAttributeText(i);
  }
  return mapped.GetAttributeText(index);
}

void TXPGReader::MapForeignAttributes() {
  auto& raw = Attributes();
  std::string mapped;
  for (int i = 0; i < raw.Count(); ++i) {
    const std::string& name = raw.GetAttributes(i);
    if (name.find(':') != std::string::npos && !XpgIsDeclaration(name) &&
        ForeignName(name, mapped)) {
      // The rebuild asks ForeignName about this attribute again. It gets the same prefix, because
      // the declaration added the first time is now found in FKept.
      MapAttributes(true);
      return;
    }
  }
}

// The name must contain a colon, which both callers test. False means that the prefix is unbound,
// bound by the document element, or bound to a namespace with a usual prefix, and nothing is added
// to FKept.
bool TXPGReader::ForeignName(std::string_view name, std::string& mapped) {
  const std::size_t colon = name.find(':');
  const std::string_view prefix = name.substr(0, colon);
  if (prefix == "xml") return false;
  const TScope* scope = Scope(prefix);
  if (scope == nullptr || scope->Depth <= 1 || UsualPrefix(scope->Uri) != nullptr) return false;
  // The element of the attribute is written without the declarations of the elements below the
  // document element: the prefix must be bound by the document element's, to this namespace.
  // One the unit uses or the document element binds to another namespace gives way to the first
  // free one of prefix1, prefix2, ...
  std::string value;
  // Escaped and closed with its quote, the value can be compared with the kept entries as a whole,
  // so a URI that merely begins alike does not match.
  XpgAppendEscaped(value, scope->Uri, true);
  value += '"';
  std::string candidate(prefix);
  for (int n = 1;; ++n) {
    if (!IsUsualPrefix(candidate)) {
      const std::string head = "xmlns:" + candidate + "=\"";
      bool other = false;
      bool same = false;
      // Stops at the first entry that binds the candidate. If a stands for urn:x here but FKept
      // has a for urn:y, a1 is tried next; if that is free, xmlns:a1="urn:x" is added and a:id
      // becomes a1:id.
      for (int k = 0; FKept != nullptr && k < FKept->GetCount() && !other && !same; ++k) {
        std::string_view item = FKept->GetItems(k);
        if (item.compare(0, head.size(), head) != 0) continue;
        item.remove_prefix(head.size());
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        (item == value ? same : other) = true;
      }
      if (!other) {
        if (!same && FKept != nullptr) FKept->Add(head + value);
        break;
      }
    }
    // Starts again from the original prefix, so the numbers do not pile up.
    candidate.assign(prefix);
    candidate += std::to_string(n);
  }
  mapped = candidate;
  mapped += name.substr(colon);
  return true;
}

// Adds to declarations what a kept element uses from tags between it and the document element. It
// must be called while the tag is the innermost open one, with its own declarations already in the
// list, so that these are not added twice.
void TXPGReader::OuterDeclarations(std::string_view name, TXpgXMLAttributeList& attributes,
                                   std::vector<std::pair<std::string, std::string>>& declarations) {
  // Bindings are undone innermost first: none below the document element, nothing to add.
  if (FBindings.empty() || FBindings.back().Depth <= 1) return;
  const auto need = [&](std::string_view prefix) {
    if (prefix == "xml") return;
    const TScope* scope = Scope(prefix);
    // The document element's declarations are kept with it, the tag's own are among its
    // attributes.
    if (scope == nullptr || scope->Depth <= 1 || scope->Depth >= FStack.size()) return;
    // FStack at index d holds the object that was current inside the tag of depth d. If that
    // object keeps its declarations, this one is already written above. The test before it
    // guarantees that the index exists.
    if (FStack[scope->Depth]->KeepsDeclarations()) return;
    std::string declaration =
        prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (const auto& item : declarations)
      if (item.first == declaration) return;
    declarations.emplace_back(std::move(declaration), scope->Uri);
    // From here on the kept element binds it: what it holds needs no declaration of its own.
    const std::string uri = scope->Uri;
    FScopes[std::string(prefix)].push_back({uri, FStack.size()});
    // Identity true and Foreign false, because neither counter was raised for this copy; EndTag
    // will then lower neither when it removes the binding.
    FBindings.push_back({std::string(prefix), FStack.size(), true, false});
  };
  const std::size_t colon = name.find(':');
  // An element name without a prefix depends on the default namespace, so it is looked up under
  // the empty prefix. Attributes without a prefix need nothing.
  need(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& attribute = attributes.GetAttributes(i);
    const std::size_t at = attribute.find(':');
    if (at != std::string::npos && !XpgIsDeclaration(attribute)) need(attribute.substr(0, at));
  }
}

// When a tag declares one of the unit's namespaces and the kept list has no entry for its usual
// prefix, one is added. Names mapped to that prefix then have a declaration when the part is
// written.
void TXPGReader::JoinDeclarations() {
  if (FKept == nullptr) return;
  // The kept list only grows during a parse: each of its entries is looked at once.
  FKeptUsual.resize(FNamespaces.size());
  // A list shorter than what was already scanned is not the one seen before, so the scan and its
  // flags start over.
  if (FKeptScanned > FKept->GetCount()) FKeptScanned = 0;
  if (FKeptScanned == 0) std::fill(FKeptUsual.begin(), FKeptUsual.end(), false);
  if (FKeptScanned < FKept->GetCount()) {
    // The equals sign and quote belong to the head, so that the head for r does not match an entry
    // for r1.
    std::vector<std::string> heads;  // xmlns:p=" per namespace
    for (const auto& space : FNamespaces)
      heads.push_back((space.Prefix.empty() ? std::string("xmlns") : "xmlns:" + space.Prefix) +
                      "=\"");
    for (; FKeptScanned < FKept->GetCount(); ++FKeptScanned) {
      const std::string& item = FKept->GetItems(FKeptScanned);
      for (std::size_t k = 0; k < heads.size(); ++k)
        if (item.compare(0, heads[k].size(), heads[k]) == 0) FKeptUsual[k] = true;
    }
  }
  auto& raw = Attributes();
  for (int i = 0; i < raw.Count(); ++i) {
    if (!XpgIsDeclaration(raw.GetAttributes(i))) continue;
    // A Strict Open XML namespace is declared under the usual prefix of its twin, as read.
    const std::string_view twin = XpgTransitionalNamespace(raw.GetValues(i));
    const std::string_view uri = twin.empty() ? std::string_view(raw.GetValues(i)) : twin;
    for (std::size_t k = 0; k < FNamespaces.size(); ++k) {
      if (FKeptUsual[k] || FNamespaces[k].Uri != uri) continue;
      const std::string& prefix = FNamespaces[k].Prefix;
      // As the root keeps the declarations it reads (no blank after the value), so that the
      // part reads back to the same kept text.
      std::string item = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
      item += "=\"";
      XpgAppendEscaped(item, raw.GetValues(i), true);
      item += '"';
      FKept->Add(std::move(item));
      FKeptUsual[k] = true;
      // The entry just added is flagged directly and need not be scanned later.
      FKeptScanned = FKept->GetCount();
    }
  }
}

TXPGAnyElement::TXPGAnyElement(TXPGReader& reader)
    : TXPGBase(nullptr, 0, 0),
      FName(reader.GetQName()),
      FText(reader.HasText() ? reader.GetText() : "") {
  // As written, declarations included, and those of the elements above it that it needs: the
  // kept content stays self-contained.
  auto& raw = reader.Attributes();
  for (int i = 0; i < raw.Count(); ++i)
    FAttributes.emplace_back(raw.GetAttributes(i), raw.GetValues(i));
  // Comes after the copy of the tag's own attributes, so that declarations already among them are
  // recognised.
  reader.OuterDeclarations(FName, raw, FAttributes);
  reader.DropAttributes();
  FAssigned = kXpgAvailable;
}

// Takes the tree apart with a list instead of recursion, since kept content has no depth limit and
// nested destructors could exhaust the call stack. Grandchildren move to the list before their
// parent is destroyed, so each nested destructor finds no children.
TXPGAnyElement::~TXPGAnyElement() {
  std::vector<std::unique_ptr<TXPGAnyElement>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::unique_ptr<TXPGAnyElement> last = std::move(pending.back());
    pending.pop_back();
    for (auto& child : last->FChildren) pending.push_back(std::move(child));
    last->FChildren.clear();
  }
}

TXPGBase* TXPGAnyElement::HandleElement(TXPGReader& reader) {
  // The parent owns the child. The returned pointer survives growth of the vector, because the
  // elements live on the heap.
  return FChildren.emplace_back(std::make_unique<TXPGAnyElement>(reader)).get();
}

// True means the element was left open and the caller owes an EndElement after the children; false
// means it is already complete.
bool TXPGAnyElement::Open(TXpgWriteXML& writer) const {
  for (const auto& [name, value] : FAttributes) writer.AddAttribute(name, value);
  if (FChildren.empty()) {
    if (!FText.empty()) writer.SetPendingText(FText);
    writer.EmptyElement(FName);
    return false;
  }
  // Before child elements only text that is more than the line break between tags.
  if (FText.find_first_not_of(" \t\r\n") != std::string::npos)
    writer.BeginElementWithText(FName, FText);
  else
    writer.BeginElement(FName);
  return true;
}

// Walks the tree in document order with its own stack, so the nesting depth costs heap memory and
// not call stack. Next is the index of the child to write when the frame is on top again.
void TXPGAnyElement::Write(TXpgWriteXML& writer) const {
  struct TFrame {
    const TXPGAnyElement* Element;
    std::size_t Next;
  };
  std::vector<TFrame> open;
  if (Open(writer)) open.push_back({this, 0});
  while (!open.empty()) {
    TFrame& frame = open.back();
    if (frame.Next == frame.Element->FChildren.size()) {
      writer.EndElement();
      open.pop_back();
      continue;
    }
    // Next is advanced before the push below, which may move the frames and leave the reference
    // dangling. The child itself does not move.
    const TXPGAnyElement& child = *frame.Element->FChildren[frame.Next++];
    if (child.Open(writer)) open.push_back({&child, 0});
  }
}

TXPGBase* TXPGAnyElements::Add(TXPGReader& reader) {
  return FItems.emplace_back(std::make_unique<TXPGAnyElement>(reader)).get();
}

void TXPGAnyElements::Write(TXpgWriteXML& writer) const {
  for (const auto& item : FItems) item->Write(writer);
}

// Keys are stored in lower case, so Auto and auto are the same key, and adding both throws.
void TXPGEnumTable::Add(std::string_view key, int ordinal) {
  if (!FOrdinals.emplace(LowerAscii(key), ordinal).second)
    throw EXpgError("Duplicate enum \"" + std::string(key) + "\"");
}

std::optional<int> TXPGEnumTable::Find(std::string_view key) const {
  const auto found = FOrdinals.find(LowerAscii(key));
  if (found == FOrdinals.end()) return std::nullopt;
  return found->second;
}

// Malformed text reads as 0 and cannot be told from a real zero.
std::int32_t XpgReadInt(std::string_view text) {
  std::int32_t value = 0;
  return TryXmlStrToInt(text, value) ? value : 0;
}

// Takes one to eight digits without a prefix or sign; anything else gives 0. 1F is 1 * 16 + 15 =
// 31, and FFFFFFFF comes back as -1, because the 32 bits are kept and only the type changes.
std::int32_t XpgReadHex(std::string_view text) {
  if (text.empty() || text.size() > 8) return 0;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t XpgReadInt64(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars does not accept a leading plus, so it is skipped here.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used up: 12a gives 0, as do empty text and a number out of range.
  return error == std::errc() && end == last && first != last ? value : 0;
}

// Looks at the two ends only; blanks inside the text do not count, and empty text needs nothing.
bool XpgNeedsPreserve(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

std::uint32_t XpgReadUInt(std::string_view text) {
  std::uint32_t value = 0;
  return TryXmlStrToLongword(text, value) ? value : 0;
}

double XpgReadFloat(std::string_view text) {
  double value = 0;
  return TryXmlStrToFloat(text, value) ? value : 0;
}

// Letter case does not matter. Empty or unrecognised text gives otherValue, so the caller decides
// the default.
bool XpgReadBool(std::string_view text, bool otherValue) {
  const std::string lower = LowerAscii(text);
  if (lower == "true" || lower == "1" || lower == "t") return true;
  if (lower == "false" || lower == "0" || lower == "f") return false;
  return otherValue;
}

void XpgThrowEnumOrdinal(std::string_view enumName, unsigned ordinal) {
  throw EXpgError("Enum " + std::string(enumName) + " has no value of ordinal " +
                  std::to_string(ordinal));
}

}  // namespace ssruntime
