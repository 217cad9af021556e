#include "spreadsheet/core/model/Xc12FileData5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/runtime/xpgPXMLUtils.h"
#include "spreadsheet/runtime/xpgParseContentType.h"
#include "spreadsheet/spreadsheetml/xpgParseDocPropsApp.h"

#include <algorithm>

namespace sscore {

namespace {

constexpr std::string_view kCoreTemplate =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>)"
    R"(<dcterms:created xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:created>)"
    R"(<dcterms:modified xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:modified>)"
    R"(</cp:coreProperties>)";

constexpr std::string_view kExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr std::string_view kDocPropsVTypesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr std::string_view kPrinterSettingsPrefix = "printerSettings";

// Parts never written back: the calculation chain is rebuilt by readers, app.xml and printer
// settings are written afresh.
bool NeverKept(const std::string& name) {
  return name == "calcChain.xml" || name == "app.xml" ||
         name.compare(0, kPrinterSettingsPrefix.size(), kPrinterSettingsPrefix) == 0;
}

}  // namespace

TXLSSavedFileData& TXLSSavedFileDataList::Add(std::unique_ptr<TXLSSavedFileData> item) {
  return *FItems.emplace_back(std::move(item));
}

TXLSSavedFileData* TXLSSavedFileDataList::FindByRelType(std::string_view relType) const {
  for (const auto& item : FItems)
    if (item->RelType == relType) return item.get();
  return nullptr;
}

TXLSSavedFileData* TXLSSavedFileDataList::FindByRelId(std::string_view relId) const {
  for (const auto& item : FItems)
    if (item->RelId == relId) return item.get();
  return nullptr;
}

std::unique_ptr<TXLSSavedFileData> TXLSSavedFileDataList::Take(std::string_view relId) {
  for (auto at = FItems.begin(); at != FItems.end(); ++at)
    if ((*at)->RelId == relId) {
      std::unique_ptr<TXLSSavedFileData> taken = std::move(*at);
      FItems.erase(at);
      return taken;
    }
  return nullptr;
}

TXc12FileData::TXc12FileData()
    : FContentTypes(std::make_unique<ssruntime::xpgParseContentType::TXPGDocContentType>()),
      FApp(std::make_unique<spreadsheetml::xpgParseDocPropsApp::TXPGDocDocPropsApp>()),
      FCore(std::make_unique<ssruntime::TXpgSimpleDOM>()),
      FContainer(std::make_unique<ssruntime::TOPC_XLSX>()) {
  SetDefaults();
}

TXc12FileData::~TXc12FileData() = default;

void TXc12FileData::SetDefaults() {
  FCore->Clear();
  FCore->LoadFromString(kCoreTemplate);
  FApp = std::make_unique<spreadsheetml::xpgParseDocPropsApp::TXPGDocDocPropsApp>();
  FApp->Root().Namespaces().AddNameValue("xmlns", kExtendedPropertiesNamespace);
  FApp->Root().Namespaces().AddNameValue("xmlns:vt", kDocPropsVTypesNamespace);
}

void TXc12FileData::Clear() {
  FStrict = false;
  FLostLinks.clear();
  FNamedIds.clear();
  FPackageParts.Clear();
  FWorkbookParts.Clear();
  FSheetIds.clear();
  FSheetIndex.clear();
  FContainer->Clear();
  FContentTypes = std::make_unique<ssruntime::xpgParseContentType::TXPGDocContentType>();
  SetDefaults();
}

void TXc12FileData::BeginRead(ssruntime::TStream& stream) {
  FContainer->Open(stream, FPlatformZip);
  FStrict = FContainer->IsStrict();
  if (auto types = FContainer->GetContentTypesStream()) FContentTypes->LoadFromStream(*types);
  if (auto core = FContainer->ReadDocPropsCore()) {
    FCore->Clear();
    FCore->Parse(*core);
  }
}

void TXc12FileData::AddSheetId(std::string_view relId) {
  FSheetIndex.emplace(std::string(relId), FSheetIds.size());
  FSheetIds.emplace_back(std::string(relId), nullptr);
}

TXLSSavedFileDataSheet* TXc12FileData::GetSheetParts(int sheetIndex) const {
  if (sheetIndex < 0 || sheetIndex >= SheetIdCount()) return nullptr;
  return FSheetIds[static_cast<std::size_t>(sheetIndex)].second.get();
}

std::shared_ptr<TXLSSavedFileDataSheet> TXc12FileData::ShareSheetParts(int sheetIndex) const {
  if (sheetIndex < 0 || sheetIndex >= SheetIdCount()) return nullptr;
  return FSheetIds[static_cast<std::size_t>(sheetIndex)].second;
}

void TXc12FileData::SaveUnreadParts() {
  ssruntime::TOPCItemList unread;
  FContainer->LoadUnreadItems(unread);
  FLostLinks.clear();
  // Parents come before their children in the list: a part a kept part relates is kept under it.
  std::unordered_map<const ssruntime::TOPCItem*, TXLSSavedFileData*> keptItems;
  std::vector<std::pair<const ssruntime::TOPCItem*, const TXLSSavedFileData*>> keptInOrder;
  for (ssruntime::TOPCItem* item : unread) {
    const ssruntime::TOPCItem* parent = item->Parent();
    const std::string& parentType = parent != nullptr ? parent->RelType() : std::string();
    const bool sheetPart =
        parentType == ssruntime::kRelWorksheet || parentType == ssruntime::kRelChartsheet;
    // A sheet's legacy drawing is read and made anew: what it relates stays under it, not at the
    // package's root (where "../media/image1.emf" named another part).
    const ssruntime::TOPCItem* sheetOfVml =
        parentType == ssruntime::kRelVmlDrawing && parent->Part().ReadFlag() ? parent->Parent()
                                                                             : nullptr;
    if (sheetOfVml != nullptr && (sheetOfVml->RelType() == ssruntime::kRelWorksheet ||
                                  sheetOfVml->RelType() == ssruntime::kRelChartsheet)) {
      const auto found = FSheetIndex.find(sheetOfVml->GetRId());
      if (item->IsExternal() || item->Data() == nullptr || found == FSheetIndex.end()) continue;
      auto& sheet = FSheetIds[found->second].second;
      if (!sheet) sheet = std::make_shared<TXLSSavedFileDataSheet>();
      TXLSSavedFileData& kept = sheet->VmlParts.Add(MakeKept(*item));
      keptItems.emplace(item, &kept);
      keptInOrder.emplace_back(item, &kept);
      continue;
    }
    const bool listed = sheetPart || parentType == ssruntime::kRelOfficeDocument;
    // A part the package lacks (not one that failed to load) leaves its relationship: kept
    // where the content that names it is kept.
    const bool missing = !item->IsExternal() && !FContainer->HasPart(item->GetFullName());
    const auto keptParent = keptItems.find(parent);
    if (!listed && keptParent != keptItems.end()) {
      TXLSSavedFileData& owner = *keptParent->second;
      if (item->IsExternal()) {
        owner.Links.push_back({item->RelType(), item->GetRId(), item->GetTarget()});
        continue;
      }
      if (item->Data() == nullptr && !missing) continue;
      TXLSSavedFileData& kept = *owner.Children.emplace_back(MakeKept(*item));
      keptItems.emplace(item, &kept);
      keptInOrder.emplace_back(item, &kept);
      continue;
    }
    if (missing) {
      const std::string owner = sheetPart ? parent->GetRId() : std::string();
      if (!listed || FNamedIds.count({owner, item->GetRId()}) == 0) continue;
    } else if (item->IsExternal() || item->Data() == nullptr || NeverKept(item->Name())) {
      continue;
    }
    TXLSSavedFileDataList* list = &FPackageParts;
    if (sheetPart) {
      const auto found = FSheetIndex.find(parent->GetRId());
      if (found == FSheetIndex.end())
        throw ESpreadsheetCore("Unknown OPC sheet id \"" + parent->GetRId() + "\"");
      auto& sheet = FSheetIds[found->second].second;
      if (!sheet) sheet = std::make_shared<TXLSSavedFileDataSheet>();
      list = item->RelType() == ssruntime::kRelTable ? &sheet->Tables : &sheet->Parts;
    } else if (parentType == ssruntime::kRelOfficeDocument) {
      list = &FWorkbookParts;
    }
    TXLSSavedFileData& kept = list->Add(MakeKept(*item));
    keptItems.emplace(item, &kept);
    keptInOrder.emplace_back(item, &kept);
  }
  // A kept part that relates a part read (and written anew) or kept elsewhere would lose that
  // relationship.
  for (const auto& [item, kept] : keptInOrder) {
    for (int index = 0; index < item->Count(); ++index) {
      const ssruntime::TOPCItem& child = item->GetItems(index);
      // An unread part without bytes is one the package does not hold: nothing to lose.
      const bool elsewhere = &child.Part() != &child || child.ReadFlag();
      if (child.IsExternal() || keptItems.count(&child) != 0 || !elsewhere) continue;
      const std::string& type = kept->RelType;
      const std::string what = type.substr(type.rfind('/') + 1);
      if (std::find(FLostLinks.begin(), FLostLinks.end(), what) == FLostLinks.end())
        FLostLinks.push_back(what);
      break;
    }
  }
}

bool TXc12FileData::KeepsSheetRelationship(std::string_view sheetRelId, std::string_view id) const {
  const ssruntime::TOPCItem* workbook =
      FContainer->Root().FindOneOfType(ssruntime::kRelOfficeDocument);
  const ssruntime::TOPCItem* sheet = workbook ? workbook->FindById(sheetRelId) : nullptr;
  const ssruntime::TOPCItem* child = sheet ? sheet->Part().FindById(id) : nullptr;
  if (child == nullptr || child->IsExternal()) return false;
  const ssruntime::TOPCItem& part = child->Part();
  if (!FContainer->HasPart(part.GetFullName()))
    return FNamedIds.count({std::string(sheetRelId), std::string(id)}) != 0;
  return !part.ReadFlag() && !NeverKept(part.Name());
}

void TXc12FileData::NameRelationship(std::string_view sheetRelId, std::string_view id) {
  FNamedIds.emplace(std::string(sheetRelId), std::string(id));
}

std::unique_ptr<TXLSSavedFileData> TXc12FileData::MakeKept(ssruntime::TOPCItem& item) const {
  auto kept = std::make_unique<TXLSSavedFileData>();
  kept->RelType = item.RelType();
  kept->RelId = item.GetRId();
  kept->Target = item.GetTarget();
  kept->ContentType = item.ContentType();
  // A part typed by a Default entry of its extension keeps that type: it is written back with
  // an Override, as the new package's Defaults may say otherwise or nothing for it.
  if (kept->ContentType.empty()) kept->ContentType = DefaultContentType(item.Name());
  kept->Data = item.TakeData();
  return kept;
}

std::string TXc12FileData::DefaultContentType(std::string_view partName) const {
  const std::size_t dot = partName.rfind('.');
  if (dot == std::string_view::npos || partName.find('/', dot) != std::string_view::npos) return {};
  const ssruntime::TOPC_ContentTypes& types = FContainer->ContentTypes();
  const int found = types.FindDefault(partName.substr(dot + 1));
  return found >= 0 ? types.GetItems(found).ContentType() : std::string();
}

void TXc12FileData::BeginWrite(ssruntime::TStream& stream) {
  FWrittenNow.clear();
  FContainer->Clear();
  FContainer->SetStrict(FStrict);
  FContainer->OpenWrite(stream, FPlatformZip);
  ssruntime::TMemoryStream core;
  FCore->SaveToStream(core);
  core.SetPosition(0);
  FContainer->CloseItem(FContainer->AddDocPropsCore(core));
}

ssruntime::TOPCItem& TXc12FileData::WriteKeptPart(ssruntime::TOPCItem& parent,
                                                  TXLSSavedFileData& kept, bool keepId) {
  // A part the writer made meanwhile may have taken its name: the kept part then takes another
  // (what it relates goes by relationship id, not by its name). A relationship to a part the
  // package lacked likewise never leads to a part written.
  const std::string target = FContainer->FreeTarget(parent, kept.Target);
  if (kept.Data == nullptr)
    return FContainer->CreateLinkWithId(parent, kept.RelType, target,
                                        keepId ? std::string_view(kept.RelId) : std::string_view());
  ssruntime::TOPCItem& item =
      keepId
          ? FContainer->CreateItemWithId(parent, kept.RelType, kept.ContentType, target, kept.RelId)
          : FContainer->CreateItem(parent, kept.RelType, kept.ContentType, target);
  kept.Data->SetPosition(0);
  FContainer->WriteItem(item, *kept.Data);
  // Its bytes name what it relates by the ids read.
  for (const auto& child : kept.Children) WriteKeptPart(item, *child, true);
  for (const TXLSSavedLink& link : kept.Links)
    FContainer->CreateExternalItemWithId(item, link.RelType, link.Target, link.RelId);
  FContainer->CloseItem(item);
  return item;
}

void TXc12FileData::WriteKept(ssruntime::TOPCItem& parent, const TXLSSavedFileDataList& list,
                              bool keepIds) {
  for (int i = 0; i < list.Count(); ++i) WriteKeptPart(parent, list.GetItems(i), keepIds);
}

void TXc12FileData::WriteSheetParts(int sheetIndex, ssruntime::TOPCItem& sheetItem) {
  WriteSheetParts(GetSheetParts(sheetIndex), sheetItem);
}

void TXc12FileData::WriteSheetParts(const TXLSSavedFileDataSheet* sheet,
                                    ssruntime::TOPCItem& sheetItem) {
  if (sheet == nullptr) return;
  WriteKept(sheetItem, sheet->Parts, true);
  WriteKept(sheetItem, sheet->Tables, true);
}

void TXc12FileData::WriteVmlParts(const TXLSSavedFileDataSheet* sheet,
                                  ssruntime::TOPCItem& vmlItem) {
  if (sheet != nullptr) WriteKept(vmlItem, sheet->VmlParts, true);
}

std::string TXc12FileData::WriteKeptSheet(TXLSSavedFileData& kept) {
  ssruntime::TOPCItem* workbook = FContainer->Root().FindOneOfType(ssruntime::kRelOfficeDocument);
  if (workbook == nullptr) throw ESpreadsheetCore("OPC Workbook is not open.");
  return WriteKeptPart(*workbook, kept, false).GetRId();
}

void TXc12FileData::EndWrite() {
  ssruntime::TOPCItem* workbook = FContainer->Root().FindOneOfType(ssruntime::kRelOfficeDocument);
  if (workbook != nullptr && FWorkbookParts.FindByRelType(ssruntime::kRelTheme) == nullptr) {
    std::string text = BuiltInTheme();
    if (FStrict) {
      // Its one namespace, in the form of the package.
      constexpr std::string_view kDrawingNamespace =
          "http://schemas.openxmlformats.org/drawingml/2006/main";
      if (const std::size_t at = text.find(kDrawingNamespace); at != std::string::npos)
        text.replace(at, kDrawingNamespace.size(),
                     ssruntime::XpgStrictNamespace(kDrawingNamespace));
    }
    ssruntime::TMemoryStream theme;
    theme.WriteBuffer(text.data(), text.size());
    theme.SetPosition(0);
    FContainer->CloseItem(FContainer->AddTheme(theme, 1));
  }
  WriteKept(FContainer->Root(), FPackageParts, false);
  for (int index = 0; workbook != nullptr && index < FWorkbookParts.Count(); ++index) {
    TXLSSavedFileData& kept = FWorkbookParts.GetItems(index);
    const bool written = std::any_of(FWrittenNow.begin(), FWrittenNow.end(),
                                     [&](const auto& item) { return item.first == &kept; });
    if (!written) WriteKeptPart(*workbook, kept, false);
  }
  FContainer->Close();
}

std::string TXc12FileData::WriteWorkbookPartNow(std::string_view relId) {
  TXLSSavedFileData* kept = FWorkbookParts.FindByRelId(relId);
  ssruntime::TOPCItem* workbook = FContainer->Root().FindOneOfType(ssruntime::kRelOfficeDocument);
  if (kept == nullptr || workbook == nullptr) return {};
  for (const auto& [part, id] : FWrittenNow)
    if (part == kept) return id;
  return FWrittenNow.emplace_back(kept, WriteKeptPart(*workbook, *kept, false).GetRId()).second;
}

}  // namespace sscore
