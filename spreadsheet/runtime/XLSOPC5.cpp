#include "spreadsheet/runtime/XLSOPC5.h"

#include "spreadsheet/runtime/xpgParseContentType.h"
#include "spreadsheet/runtime/xpgParseOPC.h"

#include <algorithm>
#include <unordered_set>

namespace ssruntime {

namespace {

constexpr const char* kContentTypesPart = "[Content_Types].xml";
constexpr const char* kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return lower;
}

// One leading and one trailing '/' removed.
std::string_view TrimSlashes(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// "a/b/../c" is "a/c"; a ".." with no directory before it is dropped.
std::string ResolveDotDot(std::string_view name) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string resolved;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved += segments[i];
  }
  if (!resolved.empty() && resolved.front() == '/') resolved.erase(0, 1);
  return resolved;
}

struct TStandardDefault {
  const char* Extension;
  const char* ContentType;
};

constexpr TStandardDefault kSpreadsheetDefaults[] = {
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"xml", "application/xml"},
    {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
    {"bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"wmf", "image/x-wmf"},
    {"emf", "image/x-emf"},
};

constexpr TStandardDefault kOtherDefaults[] = {
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"xml", "application/xml"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"wmf", "image/x-wmf"},
    {"emf", "image/x-emf"},
};

// The relationship types of a document and its parts: the same names in both forms, but for
// the two that lost their hyphen in Strict Open XML.
constexpr std::string_view kTransitionalRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kStrictRelTypes =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/";

struct TRelTypeName {
  std::string_view Transitional;
  std::string_view Strict;
};

constexpr TRelTypeName kRelTypeNames[] = {
    {"extended-properties", "extendedProperties"},
    {"custom-properties", "customProperties"},
};

}  // namespace

std::string OPCTransitionalRelType(std::string_view relType) {
  if (!relType.starts_with(kStrictRelTypes)) return std::string(relType);
  std::string_view name = relType.substr(kStrictRelTypes.size());
  for (const TRelTypeName& pair : kRelTypeNames)
    if (name == pair.Strict) name = pair.Transitional;
  return std::string(kTransitionalRelTypes) + std::string(name);
}

std::string OPCStrictRelType(std::string_view relType) {
  if (!relType.starts_with(kTransitionalRelTypes)) return std::string(relType);
  std::string_view name = relType.substr(kTransitionalRelTypes.size());
  for (const TRelTypeName& pair : kRelTypeNames)
    if (name == pair.Transitional) name = pair.Strict;
  return std::string(kStrictRelTypes) + std::string(name);
}

bool OPCSameText(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (LowerAscii(left[i]) != LowerAscii(right[i])) return false;
  return true;
}

// ----------------------------------------------------------------------------- TOPCItem

TOPCItem::TOPCItem(TOPCContainer& container, TOPCItem* parent)
    : FContainer(container), FParent(parent), FIndex(parent ? parent->Count() : -1) {}

TOPCItem::~TOPCItem() = default;

void TOPCItem::SetTarget(std::string_view target) {
  if (FTargetMode == kOPCTargetExternal) {
    FPath.clear();
    FName = std::string(target);
    return;
  }
  const std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) {
    FPath.clear();
    FName = std::string(target);
    return;
  }
  // "/name" is a part at the package root: its path is the root "/" rather than empty (which
  // would make it relative to the parent's folder).
  FPath = slash == 0 ? "/" : std::string(target.substr(0, slash));
  FName = std::string(target.substr(slash + 1));
}

std::string TOPCItem::GetTarget() const {
  if (FPath.empty()) return FName;
  if (FPath == "/") return "/" + FName;
  return FPath + "/" + FName;
}

std::string TOPCItem::GetFullName() const {
  if (!FPath.empty() && FPath.front() == '/') {
    const std::string_view dir = std::string_view(FPath).substr(1);
    return dir.empty() ? FName : std::string(dir) + "/" + FName;
  }
  std::string name(TrimSlashes(FName));
  for (const TOPCItem* item = this; item != nullptr; item = item->FParent) {
    if (item->FName.empty()) continue;  // the root
    const std::string_view dir = TrimSlashes(item->FPath);
    if (!dir.empty()) name = std::string(dir) + "/" + name;
    // An absolute target is where resolution ends: the ancestors above it add nothing.
    if (!item->FPath.empty() && item->FPath.front() == '/') break;
  }
  return ResolveDotDot(name);
}

std::string TOPCItem::GetFullDir() const {
  const std::string fullName = GetFullName();
  const std::size_t slash = fullName.rfind('/');
  return slash == std::string::npos ? std::string() : fullName.substr(0, slash);
}

std::string TOPCItem::GetRelsName() const {
  std::string name = GetFullDir() + "/_rels/" + FName + ".rels";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

std::string TOPCItem::NewRId() const {
  for (int number = 1;; ++number) {
    std::string id = "rId" + std::to_string(number);
    if (FindById(id) == nullptr) return id;
  }
}

TOPCItem& TOPCItem::AppendChild(std::string id) {
  auto child = std::make_unique<TOPCItem>(FContainer, this);
  child->FRId = std::move(id);
  FById.emplace(LowerText(child->FRId), child.get());
  return *FChildren.emplace_back(std::move(child));
}

TOPCItem& TOPCItem::AddChild(std::string_view relType, std::string_view target) {
  if (TOPCItem* existing = FindByTarget(target)) return *existing;
  TOPCItem& child = AppendChild(NewRId());
  child.FRelType = std::string(relType);
  child.SetTarget(target);
  child.FState = kOPCStateWriting;
  return child;
}

TOPCItem& TOPCItem::AddExternalChild(std::string_view relType, std::string_view target) {
  TOPCItem& child = AppendChild(NewRId());
  child.FRelType = std::string(relType);
  child.FTargetMode = kOPCTargetExternal;
  child.SetTarget(target);
  child.FState = kOPCStateWriting;
  return child;
}

TOPCItem& TOPCItem::AddFromRelationship(const xpgParseOPC::TCT_Relationship& relationship) {
  TOPCItem& child = AppendChild(relationship.Id());
  if (relationship.TargetMode() != 255) child.FTargetMode = relationship.TargetMode();
  child.FRelType = OPCTransitionalRelType(relationship.Type());
  // The package is in the form its main document is named in. A transitional package may name
  // some other part the Strict way; it is still written back transitional.
  if (FParent == nullptr && child.FRelType != relationship.Type() &&
      child.FRelType == std::string(kTransitionalRelTypes) + "officeDocument")
    FContainer.FStrict = true;
  child.SetTarget(relationship.Target());
  child.FText = relationship.Text();
  return child;
}

TOPCItem* TOPCItem::FindById(std::string_view id) const {
  const auto found = FById.find(LowerText(id));
  return found == FById.end() ? nullptr : found->second;
}

std::string TOPCItem::TargetOfId(std::string_view id) const {
  const TOPCItem* item = FindById(id);
  return item ? item->GetTarget() : std::string();
}

TOPCItem* TOPCItem::FindByTarget(std::string_view target) const {
  for (const auto& child : FChildren)
    if (child->GetTarget() == target) return child.get();
  return nullptr;
}

bool TOPCItem::FindItemsOfType(std::string_view relType, std::vector<TOPCItem*>& list,
                               bool clearFirst) const {
  if (clearFirst) list.clear();
  for (const auto& child : FChildren)
    if (child->FRelType == relType) list.push_back(child.get());
  return !list.empty();
}

TOPCItem* TOPCItem::FindOneOfType(std::string_view relType) const {
  TOPCItem* found = nullptr;
  for (const auto& child : FChildren) {
    if (child->FRelType != relType) continue;
    if (found != nullptr)
      throw ESpreadsheet("OPC: only one item of type " + std::string(relType) + " excpected");
    found = child.get();
  }
  return found;
}

void TOPCItem::Clear() {
  FData.reset();
  FById.clear();
  FChildren.clear();
}

void TOPCItem::FlagTreeRead() {
  // The parts reachable from here form a graph that may hold cycles: each is visited once.
  std::vector<TOPCItem*> pending{&Part()};
  std::unordered_set<const TOPCItem*> seen;
  while (!pending.empty()) {
    TOPCItem* item = pending.back();
    pending.pop_back();
    if (!seen.insert(item).second) continue;
    item->FReadFlag = true;
    for (auto& child : item->FChildren) pending.push_back(&child->Part());
  }
}

void TOPCItem::ReadRels() {
  ReadRels(0);
}

void TOPCItem::ReadRels(int depth) {
  if (FContainer.State() != kOPCStateReading || IsExternal()) return;
  const std::string relsName = GetRelsName();
  if (!FContainer.HasPart(relsName)) return;
  if (depth >= kOPCMaxDepth)
    throw ESpreadsheet("OPC: relationships nested deeper than " + std::to_string(kOPCMaxDepth) +
                       " parts at " + relsName);
  xpgParseOPC::TXPGDocOPC doc;
  {
    const auto stream = FContainer.Adapter().OpenFile(relsName);
    doc.LoadFromStream(*stream);
  }
  auto& relationships = doc.GetRelationships().Relationship();
  for (int i = 0; i < relationships.Count(); ++i) {
    if (++FContainer.FRelationshipCount > kOPCMaxRelationships)
      throw ESpreadsheet("OPC: more than " + std::to_string(kOPCMaxRelationships) +
                         " relationships in the package, at " + relsName);
    TOPCItem& child = AddFromRelationship(relationships.GetItems(i));
    if (child.IsExternal()) continue;
    // A part that was reached before (also one of the ancestors: a cycle) is read once: a
    // package of parts that each link twice to the next would otherwise be read 2^N times.
    TOPCItem*& part = FContainer.FParts[LowerText(child.GetFullName())];
    if (part != nullptr) {
      child.FPart = part;
      continue;
    }
    part = &child;
    if (FContainer.FParts.size() > kOPCMaxParts + 1)  // the package itself is one entry
      throw ESpreadsheet("OPC: more than " + std::to_string(kOPCMaxParts) +
                         " parts in the package, at " + relsName);
    child.ReadRels(depth + 1);
  }
}

void TOPCItem::WriteRels() {
  if (FChildren.empty()) return;
  xpgParseOPC::TXPGDocOPC doc;
  if (!FContainer.RelationshipsNamespace().empty())
    doc.Root().Namespaces().AddNameValue("xmlns", FContainer.RelationshipsNamespace());
  auto& relationships = doc.GetRelationships().Relationship();
  for (const auto& child : FChildren) {
    auto& relationship = relationships.Add();
    relationship.SetId(child->FRId);
    relationship.SetType(FContainer.IsStrict() ? OPCStrictRelType(child->FRelType)
                                               : child->FRelType);
    if (child->IsExternal()) relationship.SetTargetMode(xpgParseOPC::kST_TargetMode_External);
    relationship.SetTarget(child->GetTarget());
  }
  TMemoryStream stream;
  doc.SaveToStream(stream);
  FContainer.Adapter().WriteFile(GetRelsName(), stream);
  for (auto& child : FChildren) child->WriteRels();
}

// -------------------------------------------------------------------- TOPC_ContentTypes

TOPC_ContentTypes::TOPC_ContentTypes(bool spreadsheet) : FSpreadsheet(spreadsheet) {
  Clear();
}

int TOPC_ContentTypes::Find(bool isDefault, std::string_view key) const {
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i]->IsDefault() == isDefault && OPCSameText(FEntries[i]->Key(), key))
      return static_cast<int>(i);
  return -1;
}

void TOPC_ContentTypes::AddDefault(std::string_view extension, std::string_view contentType) {
  if (FindDefault(extension) >= 0) return;
  FEntries.push_back(
      std::make_unique<TOPC_ContentTypeDefault>(std::string(extension), std::string(contentType)));
}

void TOPC_ContentTypes::AddOverride(std::string_view partName, std::string_view contentType) {
  std::string name(partName);
  if (name.empty() || name.front() != '/') name.insert(0, "/");
  if (FindOverride(name) >= 0) return;
  FEntries.push_back(
      std::make_unique<TOPC_ContentTypeOverride>(std::move(name), std::string(contentType)));
}

int TOPC_ContentTypes::FindDefault(std::string_view extension) const {
  return Find(true, extension);
}

void TOPC_ContentTypes::SetDefault(std::string_view extension, std::string_view contentType) {
  const int found = FindDefault(extension);
  if (found < 0) {
    AddDefault(extension, contentType);
    return;
  }
  FEntries[static_cast<std::size_t>(found)] =
      std::make_unique<TOPC_ContentTypeDefault>(std::string(extension), std::string(contentType));
}

int TOPC_ContentTypes::FindOverride(std::string_view partName) const {
  return Find(false, partName);
}

void TOPC_ContentTypes::Clear() {
  FEntries.clear();
  if (FSpreadsheet) {
    for (const auto& entry : kSpreadsheetDefaults) AddDefault(entry.Extension, entry.ContentType);
  } else {
    for (const auto& entry : kOtherDefaults) AddDefault(entry.Extension, entry.ContentType);
  }
}

// ------------------------------------------------------------------------ TOPCContainer

TOPCContainer::TOPCContainer()
    : FRoot(std::make_unique<TOPCItem>(*this, nullptr)), FContentTypes(false) {
  FRoot->FRelType = "__ROOT__";
}

TOPCContainer::~TOPCContainer() = default;

TXLSZipArchiveIntf& TOPCContainer::Adapter() const {
  if (!FAdapter) throw ESpreadsheet("OPC is not open");
  return *FAdapter;
}

bool TOPCContainer::HasPart(const std::string& name) const {
  return FAdapter && FAdapter->IndexOf(name) >= 0;
}

void TOPCContainer::Open(TStream& stream, bool usePlatformZip) {
  (void)usePlatformZip;  // one zip implementation serves both
  if (FState != kOPCStateClosed) throw ESpreadsheet("OPC is allready open");
  FAdapter = std::make_unique<TXLSZipArchiveIntfXLS>();
  Clear();
  FState = kOPCStateReading;
  try {
    FAdapter->OpenRead(stream);
    ReadContentTypes();
    FParts.emplace(std::string(), FRoot.get());  // the package itself
    FRoot->ReadRels();
  } catch (...) {
    // A package that cannot be read leaves the container closed, ready for another Open.
    FState = kOPCStateClosed;
    Clear();
    throw;
  }
}

void TOPCContainer::OpenWrite(TStream& stream, bool usePlatformZip) {
  (void)usePlatformZip;
  FWritten.clear();
  FAdapter = std::make_unique<TXLSZipArchiveIntfXLS>();
  FState = kOPCStateWriting;
  FAdapter->OpenWrite(stream);
}

void TOPCContainer::Close() {
  if (FState == kOPCStateWriting) {
    WriteContentTypes();
    FRoot->WriteRels();
    FAdapter->Close();
  }
  FState = kOPCStateClosed;
}

void TOPCContainer::Clear() {
  FStrict = false;
  FParts.clear();
  FRelationshipCount = 0;
  FRoot->Clear();
  FContentTypes.Clear();
}

void TOPCContainer::NoteWritten(const TOPCItem& item) {
  FWritten.insert(LowerText(item.GetFullName()));
}

std::string TOPCContainer::FreeTarget(const TOPCItem& parent, std::string_view target) const {
  const std::string dir = parent.GetFullDir();
  const auto fullName = [&](std::string_view name) {
    if (!name.empty() && name.front() == '/') return LowerText(ResolveDotDot(name.substr(1)));
    return LowerText(
        ResolveDotDot(dir.empty() ? std::string(name) : dir + "/" + std::string(name)));
  };
  if (FWritten.count(fullName(target)) == 0) return std::string(target);
  const std::size_t slash = target.rfind('/') == std::string_view::npos ? 0 : target.rfind('/') + 1;
  std::size_t dot = target.find('.', slash);
  if (dot == std::string_view::npos) dot = target.size();
  std::size_t digits = dot;
  while (digits > slash && target[digits - 1] >= '0' && target[digits - 1] <= '9') --digits;
  for (int number = 1;; ++number) {
    std::string candidate = std::string(target.substr(0, digits)) + std::to_string(number) +
                            std::string(target.substr(dot));
    if (FWritten.count(fullName(candidate)) == 0) return candidate;
  }
}

TOPCItem& TOPCContainer::CreateItem(TOPCItem& parent, std::string_view relType,
                                    std::string_view contentType, std::string_view target) {
  TOPCItem& item = parent.AddChild(relType, target);
  item.FState = kOPCStateWriting;
  NoteWritten(item);
  if (!contentType.empty()) FContentTypes.AddOverride(item.GetFullName(), contentType);
  return item;
}

TOPCItem& TOPCContainer::CreateItemWithId(TOPCItem& parent, std::string_view relType,
                                          std::string_view contentType, std::string_view target,
                                          std::string_view id) {
  if (id.empty() || parent.FindById(id) != nullptr || parent.FindByTarget(target) != nullptr)
    return CreateItem(parent, relType, contentType, target);
  TOPCItem& item = parent.AppendChild(std::string(id));
  item.FRelType = std::string(relType);
  item.SetTarget(target);
  item.FState = kOPCStateWriting;
  NoteWritten(item);
  if (!contentType.empty()) FContentTypes.AddOverride(item.GetFullName(), contentType);
  return item;
}

TOPCItem& TOPCContainer::CreateExternalItem(TOPCItem& parent, std::string_view relType,
                                            std::string_view target) {
  TOPCItem& item = parent.AddExternalChild(relType, target);
  item.FState = kOPCStateWriting;
  return item;
}

TOPCItem& TOPCContainer::CreateExternalItemWithId(TOPCItem& parent, std::string_view relType,
                                                  std::string_view target, std::string_view id) {
  if (id.empty() || parent.FindById(id) != nullptr)
    return CreateExternalItem(parent, relType, target);
  TOPCItem& item = parent.AppendChild(std::string(id));
  item.FRelType = std::string(relType);
  item.FTargetMode = kOPCTargetExternal;
  item.SetTarget(target);
  item.FState = kOPCStateWriting;
  return item;
}

TOPCItem& TOPCContainer::CreateLinkWithId(TOPCItem& parent, std::string_view relType,
                                          std::string_view target, std::string_view id) {
  TOPCItem& item = parent.AppendChild(
      id.empty() || parent.FindById(id) != nullptr ? parent.NewRId() : std::string(id));
  item.FRelType = std::string(relType);
  item.SetTarget(target);
  return item;
}

std::unique_ptr<TStream> TOPCContainer::CreateItemStream(TOPCItem& item) {
  if (item.FState != kOPCStateWriting) throw ESpreadsheet("OPC Item is not opened for writing.");
  return Adapter().CreateFileInDir(item.GetFullDir(), item.FName);
}

void TOPCContainer::CloseWriteStream(TOPCItem& item, std::unique_ptr<TStream> stream) {
  (void)item;
  Adapter().CloseFile(std::move(stream));
}

void TOPCContainer::WriteItem(TOPCItem& item, TStream& stream) {
  if (item.FState != kOPCStateWriting) throw ESpreadsheet("OPC Item is not opened for writing.");
  Adapter().WriteFileInDir(item.GetFullDir(), item.FName, stream);
}

TOPCItem* TOPCContainer::OpenItemById(TOPCItem& parent, std::string_view relType,
                                      std::string_view id) {
  TOPCItem* item = parent.FindById(id);
  if (item == nullptr) return nullptr;
  if (item->FRelType != relType)
    throw ESpreadsheet("OPC Item is not of excpected type \"" + std::string(relType) + "\"");
  TOPCItem& part = item->Part();
  part.FState = kOPCStateReading;
  return &part;
}

TOPCItem* TOPCContainer::OpenItemByType(TOPCItem& parent, std::string_view relType) {
  TOPCItem* item = parent.FindOneOfType(relType);
  if (item == nullptr) return nullptr;
  TOPCItem& part = item->Part();
  part.FState = kOPCStateReading;
  return &part;
}

std::unique_ptr<TStream> TOPCContainer::OpenItemStream(TOPCItem& item) {
  auto stream = Adapter().OpenFile(item.GetFullName());
  if (FFlagOpenedAsRead) item.FlagRead();
  return stream;
}

void TOPCContainer::CloseItem(TOPCItem& item) {
  if (item.FState != kOPCStateReading && item.FState != kOPCStateWriting)
    throw ESpreadsheet("Close on not open OPC Item.");
  item.FState = kOPCStateClosed;
}

std::unique_ptr<TStream> TOPCContainer::GetContentTypesStream() {
  if (!FAdapter || FAdapter->IndexOf(kContentTypesPart) < 0) return nullptr;
  return FAdapter->OpenFile(kContentTypesPart);
}

void TOPCContainer::ReadContentTypes() {
  xpgParseContentType::TXPGDocContentType doc;
  {
    const auto stream = Adapter().OpenFile(kContentTypesPart);
    doc.LoadFromStream(*stream);
  }
  auto& types = doc.GetTypes();
  for (int i = 0; i < types.Default().Count(); ++i) {
    const auto& entry = types.Default().GetItems(i);
    FContentTypes.SetDefault(entry.Extension(), entry.ContentType());
  }
  for (int i = 0; i < types.Override().Count(); ++i) {
    const auto& entry = types.Override().GetItems(i);
    FContentTypes.AddOverride(entry.PartName(), entry.ContentType());
  }
}

void TOPCContainer::WriteContentTypes() {
  xpgParseContentType::TXPGDocContentType doc;
  doc.Root().Namespaces().AddNameValue("xmlns", kContentTypesNamespace);
  auto& types = doc.GetTypes();
  for (int i = 0; i < FContentTypes.Count(); ++i) {
    const auto& entry = FContentTypes.GetItems(i);
    if (entry.IsDefault()) {
      auto& added = types.Default().Add();
      added.SetExtension(entry.Key());
      added.SetContentType(entry.ContentType());
    } else {
      auto& added = types.Override().Add();
      added.SetPartName(entry.Key());
      added.SetContentType(entry.ContentType());
    }
  }
  TMemoryStream stream;
  doc.SaveToStream(stream);
  Adapter().WriteFile(kContentTypesPart, stream);
}

void TOPCContainer::CollectUnread(TOPCItem& item, TOPCItemList& list) {
  for (auto& child : item.FChildren) {
    if (child->FPart != nullptr) continue;  // listed where the part was first reached
    if (!child->FName.empty() && !child->FReadFlag) list.push_back(child.get());
    CollectUnread(*child, list);
  }
}

void TOPCContainer::GetUnreadItems(TOPCItemList& list) {
  CollectUnread(*FRoot, list);
}

std::string TOPCContainer::ContentTypeOf(const TOPCItem& item) const {
  const std::string name = item.GetFullName();
  int index = FContentTypes.FindOverride("/" + name);
  if (index < 0) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos)
      index = FContentTypes.FindDefault(std::string_view(name).substr(dot + 1));
  }
  return index >= 0 ? FContentTypes.GetItems(index).ContentType() : std::string();
}

void TOPCContainer::LoadItemData(TOPCItem& item) {
  const std::string fullName = item.GetFullName();
  if (!HasPart(fullName)) return;
  try {
    auto data = std::make_unique<TMemoryStream>();
    const auto stream = FAdapter->OpenFile(fullName);
    data->CopyFrom(*stream, 0);
    item.FData = std::move(data);
    const int index = FContentTypes.FindOverride("/" + fullName);
    if (index >= 0) item.FContentType = FContentTypes.GetItems(index).ContentType();
  } catch (const ESpreadsheet&) {
    // A damaged part is not kept; the rest of the package still is.
    item.FData.reset();
  }
}

void TOPCContainer::LoadUnreadItems(TOPCItemList& list) {
  GetUnreadItems(list);
  for (TOPCItem* item : list)
    if (!item->IsExternal()) LoadItemData(*item);
}

}  // namespace ssruntime
