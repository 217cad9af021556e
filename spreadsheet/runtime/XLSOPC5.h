// The Open Packaging Conventions layer (ECMA-376 Part 2) over the engine's zip archive: parts as
// nodes of the relationship tree, the content-type list, and the container that opens, reads,
// writes and closes a package.
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ssruntime {

namespace xpgParseOPC {
class TCT_Relationship;
}

class TOPCContainer;

constexpr std::uint8_t kOPCTargetExternal = 0;
constexpr std::uint8_t kOPCTargetInternal = 1;

constexpr std::uint8_t kOPCStateClosed = 0;
constexpr std::uint8_t kOPCStateReading = 1;
constexpr std::uint8_t kOPCStateWriting = 2;

// A relationship tree deeper than this is taken for a damaged package.
constexpr int kOPCMaxDepth = 64;
// Limits of a package being read: a zip archive holds at most 65,535 entries, and a million
// relationships is far beyond any workbook (each sheet's hyperlinks count).
constexpr std::size_t kOPCMaxParts = 65'535;
constexpr std::size_t kOPCMaxRelationships = 1'000'000;

// One relationship and the part it leads to; the root stands for the package. A package read
// from a file is a graph: the first relationship that reaches a part holds the part (its own
// relationships, read flag and kept data); a later relationship to the same part refers to
// that item through Part() and has no children of its own, so each part is read once.
class TOPCItem {
 public:
  TOPCItem(TOPCContainer& container, TOPCItem* parent);
  ~TOPCItem();
  TOPCItem(const TOPCItem&) = delete;
  TOPCItem& operator=(const TOPCItem&) = delete;

  // Internal targets split at their last '/' into path and name; external ones are kept whole
  // as the name.
  void SetTarget(std::string_view target);
  // The target as the relationship holds it.
  std::string GetTarget() const;
  // The part name inside the archive, without a leading '/', "../" resolved.
  std::string GetFullName() const;
  std::string GetFullDir() const;
  // "<full dir>/_rels/<name>.rels"; "_rels/.rels" for the root.
  std::string GetRelsName() const;
  // The lowest "rIdN" (N from 1) that no child has, so that new ids never collide with ids
  // read from a file.
  std::string NewRId() const;

  // The child with that target when there is one, else a new one open for writing.
  TOPCItem& AddChild(std::string_view relType, std::string_view target);
  TOPCItem& AddExternalChild(std::string_view relType, std::string_view target);
  // A child keyed by the relationship's Id, with its target mode, type, target and text.
  // ReadRels then reads the child's own relationships, unless the package's graph already has
  // the part (a part reached twice, or a cyclic package).
  TOPCItem& AddFromRelationship(const xpgParseOPC::TCT_Relationship& relationship);

  // Id lookups ignore case; nil / empty when none.
  TOPCItem* FindById(std::string_view id) const;
  std::string TargetOfId(std::string_view id) const;
  TOPCItem* FindByTarget(std::string_view target) const;
  // Appends the children of exactly that type; true when the list is not empty afterwards.
  bool FindItemsOfType(std::string_view relType, std::vector<TOPCItem*>& list,
                       bool clearFirst) const;
  // The only child of that type, nil when none; raises "OPC: only one item of type %s
  // excpected" when there are more.
  TOPCItem* FindOneOfType(std::string_view relType) const;
  const std::string& GetRId() const { return FRId; }

  int Count() const { return static_cast<int>(FChildren.size()); }
  TOPCItem& GetItems(int index) const { return *FChildren.at(static_cast<std::size_t>(index)); }
  void Clear();
  void Close() { FState = kOPCStateClosed; }
  void FlagRead() { Part().FReadFlag = true; }
  // Flags the part and every part reachable from it.
  void FlagTreeRead();
  // The item that holds the part: this one, or the item that read the part first.
  TOPCItem& Part() { return FPart != nullptr ? *FPart : *this; }
  const TOPCItem& Part() const { return FPart != nullptr ? *FPart : *this; }

  // Reads the item's relationship part, when the archive being read has one.
  void ReadRels();
  // Writes the relationship parts of this item and its descendants.
  void WriteRels();

  TOPCContainer& Container() const { return FContainer; }
  TOPCItem* Parent() const { return FParent; }
  int Index() const { return FIndex; }
  std::uint8_t State() const { return FState; }
  void SetState(std::uint8_t state) { FState = state; }
  const std::string& Path() const { return FPath; }
  const std::string& Name() const { return FName; }
  const std::string& RelType() const { return FRelType; }
  std::uint8_t TargetMode() const { return FTargetMode; }
  bool IsExternal() const { return FTargetMode == kOPCTargetExternal; }
  const std::string& Text() const { return FText; }
  bool ReadFlag() const { return FReadFlag; }
  // The bytes of a part kept unread (LoadItemData), nil otherwise.
  TMemoryStream* Data() const { return FData.get(); }
  std::unique_ptr<TMemoryStream> TakeData() { return std::move(FData); }
  const std::string& ContentType() const { return FContentType; }

 private:
  friend class TOPCContainer;
  TOPCItem& AppendChild(std::string id);
  void ReadRels(int depth);

  TOPCContainer& FContainer;
  TOPCItem* FParent;
  int FIndex;
  std::string FRId;
  std::vector<std::unique_ptr<TOPCItem>> FChildren;
  std::unordered_map<std::string, TOPCItem*> FById;  // lower-case ids; the first child wins
  std::uint8_t FState = kOPCStateClosed;
  std::string FPath;
  std::string FName;
  std::string FRelType;
  std::uint8_t FTargetMode = kOPCTargetInternal;
  std::string FText;
  bool FReadFlag = false;
  std::unique_ptr<TMemoryStream> FData;
  std::string FContentType;
  TOPCItem* FPart = nullptr;  // the item that read this part first; nil when it is this one
};

// Result lists of searches; the items belong to their tree.
using TOPCItemList = std::vector<TOPCItem*>;

class TOPC_ContentType {
 public:
  TOPC_ContentType(std::string key, std::string contentType)
      : FKey(std::move(key)), FContentType(std::move(contentType)) {}
  virtual ~TOPC_ContentType() = default;
  virtual bool IsDefault() const = 0;
  const std::string& Key() const { return FKey; }
  const std::string& ContentType() const { return FContentType; }

 private:
  std::string FKey;
  std::string FContentType;
};

// Key: the file extension without its dot.
class TOPC_ContentTypeDefault : public TOPC_ContentType {
 public:
  using TOPC_ContentType::TOPC_ContentType;
  bool IsDefault() const override { return true; }
};

// Key: the part name with a leading '/'.
class TOPC_ContentTypeOverride : public TOPC_ContentType {
 public:
  using TOPC_ContentType::TOPC_ContentType;
  bool IsDefault() const override { return false; }
};

// The entries of [Content_Types].xml in insertion order. Extensions and part names compare
// without regard to ASCII case, as part names do in a package.
class TOPC_ContentTypes {
 public:
  explicit TOPC_ContentTypes(bool spreadsheet);

  void AddDefault(std::string_view extension, std::string_view contentType);
  // The package's own Default for the extension, in place of a standard one (a file whose
  // .bin parts are VBA projects, not printer settings).
  void SetDefault(std::string_view extension, std::string_view contentType);
  // A name without a leading '/' gets one.
  void AddOverride(std::string_view partName, std::string_view contentType);
  int FindDefault(std::string_view extension) const;
  int FindOverride(std::string_view partName) const;
  // Empties the list and adds the standard Defaults of the package kind again.
  void Clear();
  void SetSpreadsheet(bool spreadsheet) { FSpreadsheet = spreadsheet; }
  int Count() const { return static_cast<int>(FEntries.size()); }
  const TOPC_ContentType& GetItems(int index) const {
    return *FEntries.at(static_cast<std::size_t>(index));
  }

 private:
  int Find(bool isDefault, std::string_view key) const;
  bool FSpreadsheet;
  std::vector<std::unique_ptr<TOPC_ContentType>> FEntries;
};

class TOPCContainer {
 public:
  TOPCContainer();
  virtual ~TOPCContainer();
  TOPCContainer(const TOPCContainer&) = delete;
  TOPCContainer& operator=(const TOPCContainer&) = delete;

  // Reads the archive on stream (not owned; it must outlive the reading), its content types
  // and the whole relationship graph, each part once. Raises "OPC is allready open" when not
  // closed; a missing [Content_Types].xml raises the archive's "Can not find file ... in ZIP";
  // more than kOPCMaxParts parts or kOPCMaxRelationships relationships raise a message
  // naming the limit.
  virtual void Open(TStream& stream, bool usePlatformZip);
  // Starts a new archive on stream; the tree is kept.
  virtual void OpenWrite(TStream& stream, bool usePlatformZip);
  // Writing: [Content_Types].xml, every relationship part (root first, depth first), the
  // central directory.
  virtual void Close();
  void Clear();

  TOPCItem& CreateItem(TOPCItem& parent, std::string_view relType, std::string_view contentType,
                       std::string_view target);
  // As CreateItem, under the relationship id given when the parent has no child of that id yet
  // (parts written back keep the ids other parts refer to them by).
  TOPCItem& CreateItemWithId(TOPCItem& parent, std::string_view relType,
                             std::string_view contentType, std::string_view target,
                             std::string_view id);
  TOPCItem& CreateExternalItem(TOPCItem& parent, std::string_view relType, std::string_view target);
  // The target, or when a part of this write already has that name, the same name with the
  // first free number in place of its trailing digits ("../drawings/drawing3.xml" becomes
  // "../drawings/drawing7.xml"): a part written back must not take the name of another.
  std::string FreeTarget(const TOPCItem& parent, std::string_view target) const;
  // As CreateExternalItem, under the relationship id given when the parent has no child of that
  // id yet (else a new id).
  TOPCItem& CreateExternalItemWithId(TOPCItem& parent, std::string_view relType,
                                     std::string_view target, std::string_view id);
  // A relationship to a target inside the package that the package does not hold, written
  // back as it was read (a program's link to "#Sheet1!A1" without the external mode), so that
  // content naming it by id keeps naming it. Under the id given when the parent has no child of
  // that id yet (else a new id); no part is written for it.
  TOPCItem& CreateLinkWithId(TOPCItem& parent, std::string_view relType, std::string_view target,
                             std::string_view id);
  // Raise "OPC Item is not opened for writing." unless the item is in state 2.
  std::unique_ptr<TStream> CreateItemStream(TOPCItem& item);
  void CloseWriteStream(TOPCItem& item, std::unique_ptr<TStream> stream);
  void WriteItem(TOPCItem& item, TStream& stream);
  // Nil when the parent has no such child; "OPC Item is not of excpected type \"%s\"" when the
  // child has another type. Both return the item that holds the part (TOPCItem::Part).
  TOPCItem* OpenItemById(TOPCItem& parent, std::string_view relType, std::string_view id);
  TOPCItem* OpenItemByType(TOPCItem& parent, std::string_view relType);
  std::unique_ptr<TStream> OpenItemStream(TOPCItem& item);
  // Raises "Close on not open OPC Item." unless the item is in state 1 or 2.
  void CloseItem(TOPCItem& item);
  std::unique_ptr<TStream> GetContentTypesStream();
  void ReadContentTypes();
  void WriteContentTypes();
  // Every part below the root whose stream was never opened, parents before children; a part
  // reached by several relationships is listed once.
  void GetUnreadItems(TOPCItemList& list);
  void LoadItemData(TOPCItem& item);
  void LoadUnreadItems(TOPCItemList& list);

  // The content type of a part read: its Override, else the Default of its extension.
  std::string ContentTypeOf(const TOPCItem& item) const;

  std::uint8_t State() const { return FState; }
  TOPCItem& Root() { return *FRoot; }
  TOPC_ContentTypes& ContentTypes() { return FContentTypes; }
  // Whether the archive holds an entry of that name (ASCII case ignored).
  bool HasPart(const std::string& name) const;
  TXLSZipArchiveIntf& Adapter() const;
  const std::string& RelationshipsNamespace() const { return FRelsNamespace; }
  void SetRelationshipsNamespace(std::string value) { FRelsNamespace = std::move(value); }
  void SetFlagOpenedAsRead(bool value) { FFlagOpenedAsRead = value; }
  // Whether the package names its relationships as Strict Open XML does: found by Open, set
  // before a write to give the package that form (WriteRels writes the Strict types).
  bool IsStrict() const { return FStrict; }
  void SetStrict(bool value) { FStrict = value; }

 protected:
  std::uint8_t FState = kOPCStateClosed;
  std::unique_ptr<TXLSZipArchiveIntf> FAdapter;
  bool FFlagOpenedAsRead = false;
  std::unique_ptr<TOPCItem> FRoot;
  std::string FRelsNamespace;
  TOPC_ContentTypes FContentTypes;

 private:
  friend class TOPCItem;
  void CollectUnread(TOPCItem& item, TOPCItemList& list);
  // The parts of the package being read by lower-case full name, and its relationship count.
  std::unordered_map<std::string, TOPCItem*> FParts;
  std::size_t FRelationshipCount = 0;
  bool FStrict = false;
  // Lower-case full names of the parts created since OpenWrite.
  std::unordered_set<std::string> FWritten;
  void NoteWritten(const TOPCItem& item);
};

// A relationship type of Strict Open XML as its transitional twin, and the other way; any other
// type as it is.
std::string OPCTransitionalRelType(std::string_view relType);
std::string OPCStrictRelType(std::string_view relType);

// ASCII case-insensitive equality (part names, extensions, ids).
bool OPCSameText(std::string_view left, std::string_view right);

}  // namespace ssruntime
