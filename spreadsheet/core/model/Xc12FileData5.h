// What belongs to an XLSX package rather than to the workbook: the package container, its
// content types, the app and core properties, and the parts of a read package that no reader
// consumed, kept to be written back byte for byte.
#pragma once

#include "spreadsheet/runtime/UStream.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ssruntime {
class TOPCItem;
class TOPC_XLSX;
class TStream;
class TXpgSimpleDOM;
}  // namespace ssruntime
namespace ssruntime::xpgParseContentType {
class TXPGDocContentType;
}
namespace spreadsheetml::xpgParseDocPropsApp {
class TXPGDocDocPropsApp;
}

namespace sscore {

// An external target a kept part relates (a link, a file path).
struct TXLSSavedLink {
  std::string RelType;
  std::string RelId;
  std::string Target;
};

// One kept part: how its parent related it and its bytes, with the parts and targets it relates
// itself, each under the id its bytes refer to it by.
struct TXLSSavedFileData {
  std::string RelType;
  std::string RelId;        // the id its parent's other parts refer to it by
  std::string Target;       // as the relationship held it
  std::string ContentType;  // its Override; empty when the extension's Default applied
  // Null for a part the package lacked: only the relationship is written back (the content that
  // names it keeps a valid id, leading where it led).
  std::unique_ptr<ssruntime::TMemoryStream> Data;
  // The kept parts this part relates (a kept drawing's charts), written back under it with
  // their ids, and the external targets it relates.
  std::vector<std::unique_ptr<TXLSSavedFileData>> Children;
  std::vector<TXLSSavedLink> Links;
};

class TXLSSavedFileDataList {
 public:
  TXLSSavedFileData& Add(std::unique_ptr<TXLSSavedFileData> item);
  // The first kept part of that relationship type; null when none.
  TXLSSavedFileData* FindByRelType(std::string_view relType) const;
  // The kept part its parent related by that id; null when none.
  TXLSSavedFileData* FindByRelId(std::string_view relId) const;
  // Takes the kept part its parent related by that id out of the list; null when none.
  std::unique_ptr<TXLSSavedFileData> Take(std::string_view relId);
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSSavedFileData& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSSavedFileData>> FItems;
};

// The kept parts of one worksheet or chartsheet: tables apart from the rest.
struct TXLSSavedFileDataSheet {
  TXLSSavedFileDataList Parts;
  TXLSSavedFileDataList Tables;
  // What the sheet's legacy (VML) drawing relates (the pictures of embedded objects): the
  // drawing is made anew, these go under it with the ids its shapes name them by.
  TXLSSavedFileDataList VmlParts;
};

// The core-properties document of a new workbook: empty creator and last writer, both dates
// 2000-01-01T12:00:00Z (replaced before a write).
inline constexpr std::string_view kCoreTemplateDate = "2000-01-01T12:00:00Z";
// The theme written when the package kept none of its own.
const std::string& BuiltInTheme();

class TXc12FileData {
 public:
  TXc12FileData();
  ~TXc12FileData();
  TXc12FileData(const TXc12FileData&) = delete;
  TXc12FileData& operator=(const TXc12FileData&) = delete;

  // Forgets the package, the kept parts and the properties; the templates come back.
  void Clear();

  // Opens the package on stream (not owned), reads its content types and core properties.
  void BeginRead(ssruntime::TStream& stream);
  // Registers the worksheet relationship ids in sheet order.
  void AddSheetId(std::string_view relId);
  // Keeps every internal part no reader opened, except calcChain.xml, app.xml and printer
  // settings of the parts that are read. A kept part keeps the parts and external targets it
  // relates, whatever they are. A part of a worksheet whose id was never registered raises
  // "Unknown OPC sheet id \"ID\"".
  // A relationship to a part the package lacks is kept as a relationship alone where content
  // kept as read names it (NameRelationship).
  void SaveUnreadParts();
  // Content kept as read under the sheet of that relationship id (empty: the workbook part)
  // names the relationship id: read before SaveUnreadParts.
  void NameRelationship(std::string_view sheetRelId, std::string_view id);
  // The content type the read package's Default entry gives the part's extension; empty when
  // none.
  std::string DefaultContentType(std::string_view partName) const;
  // The kept parts (by the last word of their relationship type, each kind once) that relate a
  // part a reader consumed or a part kept elsewhere: those relationships are not written back.
  const std::vector<std::string>& KeptWithLostLinks() const { return FLostLinks; }
  // Whether the relationship id of the read sheet (by its id in the workbook part) leads to a
  // part that stays under the sheet with that id: one no reader consumed and that is not made
  // afresh (printer settings), or one the package lacks, whose relationship alone stays. Valid
  // once the sheet's readers ran.
  bool KeepsSheetRelationship(std::string_view sheetRelId, std::string_view id) const;

  // Whether the package read was Strict Open XML: it is written back in that form (its
  // relationship types here, the namespaces of its parts by the writer).
  bool IsStrict() const { return FStrict; }

  // Starts a package on stream (not owned) and writes the core properties.
  void BeginWrite(ssruntime::TStream& stream);
  // Writes the kept parts of the sheet at that index under the sheet's item, each under the
  // relationship id it was read with (the sheet's oleObjects, controls and customProperties
  // refer to them by it). Call it first after creating the sheet's item, before any other part
  // of the sheet takes an id.
  void WriteSheetParts(int sheetIndex, ssruntime::TOPCItem& sheetItem);
  // The same for kept parts the caller holds (a model sheet's); nothing when parts is null.
  void WriteSheetParts(const TXLSSavedFileDataSheet* parts, ssruntime::TOPCItem& sheetItem);
  // The parts kept for the sheet's legacy drawing, under the drawing written anew.
  void WriteVmlParts(const TXLSSavedFileDataSheet* parts, ssruntime::TOPCItem& vmlItem);
  // Writes a sheet kept whole (a dialog or macro sheet) with its kept parts under the workbook;
  // returns its new relationship id.
  std::string WriteKeptSheet(TXLSSavedFileData& kept);
  // Writes the kept workbook part the workbook related by relId under the workbook now (content
  // of the workbook part kept as read names it), once per write, and gives the id it is related
  // by in the new package; empty when no such part is kept.
  std::string WriteWorkbookPartNow(std::string_view relId);
  // The built-in theme when none was kept, the kept package and workbook parts (but those
  // written already), then closes.
  void EndWrite();

  ssruntime::TOPC_XLSX& GetContainer() { return *FContainer; }
  ssruntime::xpgParseContentType::TXPGDocContentType& GetContentTypes() { return *FContentTypes; }
  spreadsheetml::xpgParseDocPropsApp::TXPGDocDocPropsApp& GetAppDocument() { return *FApp; }
  ssruntime::TXpgSimpleDOM& GetCoreProperties() { return *FCore; }
  TXLSSavedFileDataList& GetPackageParts() { return FPackageParts; }
  TXLSSavedFileDataList& GetWorkbookParts() { return FWorkbookParts; }
  int SheetIdCount() const { return static_cast<int>(FSheetIds.size()); }
  // The kept parts of that sheet; null when it has none.
  TXLSSavedFileDataSheet* GetSheetParts(int sheetIndex) const;
  // The same, shared: a model sheet holds them from the read on.
  std::shared_ptr<TXLSSavedFileDataSheet> ShareSheetParts(int sheetIndex) const;

 private:
  void SetDefaults();
  std::unique_ptr<TXLSSavedFileData> MakeKept(ssruntime::TOPCItem& item) const;
  void WriteKept(ssruntime::TOPCItem& parent, const TXLSSavedFileDataList& list, bool keepIds);
  ssruntime::TOPCItem& WriteKeptPart(ssruntime::TOPCItem& parent, TXLSSavedFileData& kept,
                                     bool keepId);

  std::unique_ptr<ssruntime::xpgParseContentType::TXPGDocContentType> FContentTypes;
  std::unique_ptr<spreadsheetml::xpgParseDocPropsApp::TXPGDocDocPropsApp> FApp;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FCore;
  std::unique_ptr<ssruntime::TOPC_XLSX> FContainer;
  TXLSSavedFileDataList FPackageParts;
  TXLSSavedFileDataList FWorkbookParts;
  // Worksheet relationship ids in sheet order, each with its kept parts once there are any.
  std::vector<std::pair<std::string, std::shared_ptr<TXLSSavedFileDataSheet>>> FSheetIds;
  std::unordered_map<std::string, std::size_t> FSheetIndex;
  bool FPlatformZip = false;
  bool FStrict = false;
  std::vector<std::string> FLostLinks;
  // (sheet relationship id or empty for the workbook, relationship id) named by kept content.
  std::set<std::pair<std::string, std::string>> FNamedIds;
  // The kept workbook parts this write has written before the end, with their new ids.
  std::vector<std::pair<const TXLSSavedFileData*, std::string>> FWrittenNow;
};

}  // namespace sscore
