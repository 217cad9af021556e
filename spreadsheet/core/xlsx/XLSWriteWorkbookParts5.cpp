// The workbook-level content of the model written into a package: the workbook part's settings,
// views and defined names, one external-link part per link, the pivot caches (their kept
// definitions and records) and the kept connections part.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/xlsx/XLSWorkbookParts_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <memory>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace xlink = spreadsheetml::xpgParseXLinks;

namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Looked up as literal text, prefix included, in the attributes of a kept pivot cache definition.
constexpr std::string_view kRelIdAttribute = "r:id";
constexpr std::string_view kRelOleObject =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";
// Exclusive upper bound for a local sheet index. A defined name whose index is negative, or 0xFFFF
// and above, is written without a local sheet id.
constexpr int kMaxLocalSheet = 0xFFFF;

// A cached value as the file writes it: numbers in the shortest text that reads back the same,
// booleans as 1 and 0.
std::string CachedValueText(const TXc12XCellValue& value) {
  // The default branch takes strings and errors as their text. Empty values do not get here: both
  // callers handle kXValueNone before asking for a text.
  switch (value.Kind()) {
    case kXValueBoolean:
      return value.GetAsBoolean() ? "1" : "0";
    case kXValueNumber:
      return XLSXNumberText(value.GetAsFloat());
    default:
      return value.GetAsString();
  }
}

// Copies the settings group by group into the element classes. Repeated items keep the model's
// order, and an empty list adds no items.
void FillSettings(const TXc12DataWorkbook& model, xlsx::TCT_Workbook& root) {
  root.FileVersion().SetAppName(model.FileVersion.AppName());
  root.FileVersion().SetLastEdited(model.FileVersion.LastEdited());
  root.FileVersion().SetLowestEdited(model.FileVersion.LowestEdited());
  root.FileVersion().SetRupBuild(model.FileVersion.RupBuild());
  root.FileVersion().SetCodeName(model.FileVersion.CodeName());

  const TXc12FileSharing& sharing = model.FileSharing;
  root.FileSharing().SetReadOnlyRecommended(sharing.ReadOnlyRecommended);
  root.FileSharing().SetUserName(sharing.UserName);
  // The element classes take signed 32-bit numbers; this and the similar casts below only change
  // the type for the setter.
  root.FileSharing().SetReservationPassword(static_cast<std::int32_t>(sharing.ReservationPassword));
  root.FileSharing().SetAlgorithmName(sharing.AlgorithmName);
  root.FileSharing().SetHashValue(sharing.HashValue);
  root.FileSharing().SetSaltValue(sharing.SaltValue);
  root.FileSharing().SetSpinCount(sharing.SpinCount);

  const TXc12WorkbookPr& properties = model.WorkbookPr;
  xlsx::TCT_WorkbookPr& pr = root.WorkbookPr();
  pr.SetDate1904(properties.Date1904);
  pr.SetDateCompatibility(properties.DateCompatibility);
  pr.SetShowObjects(properties.ShowObjects);
  pr.SetShowBorderUnselectedTables(properties.ShowBorderUnselectedTables);
  pr.SetFilterPrivacy(properties.FilterPrivacy);
  pr.SetPromptedSolutions(properties.PromptedSolutions);
  pr.SetShowInkAnnotation(properties.ShowInkAnnotation);
  pr.SetBackupFile(properties.BackupFile);
  pr.SetSaveExternalLinkValues(properties.SaveExternalLinkValues);
  pr.SetUpdateLinks(properties.UpdateLinks);
  pr.SetCodeName(properties.CodeName);
  pr.SetHidePivotFieldList(properties.HidePivotFieldList);
  pr.SetShowPivotChartFilter(properties.ShowPivotChartFilter);
  pr.SetAllowRefreshQuery(properties.AllowRefreshQuery);
  pr.SetPublishItems(properties.PublishItems);
  pr.SetCheckCompatibility(properties.CheckCompatibility);
  pr.SetAutoCompressPictures(properties.AutoCompressPictures);
  pr.SetRefreshAllConnections(properties.RefreshAllConnections);
  pr.SetDefaultThemeVersion(static_cast<std::int32_t>(properties.DefaultThemeVersion));

  const TXc12WorkbookProtection& protection = model.Protection;
  xlsx::TCT_WorkbookProtection& target = root.WorkbookProtection();
  target.SetWorkbookPassword(static_cast<std::int32_t>(protection.WorkbookPassword));
  target.SetRevisionsPassword(static_cast<std::int32_t>(protection.RevisionsPassword));
  target.SetLockStructure(protection.LockStructure);
  target.SetLockWindows(protection.LockWindows);
  target.SetLockRevision(protection.LockRevision);
  target.SetWorkbookAlgorithmName(protection.WorkbookAlgorithmName);
  target.SetWorkbookHashValue(protection.WorkbookHashValue);
  target.SetWorkbookSaltValue(protection.WorkbookSaltValue);
  target.SetWorkbookSpinCount(protection.WorkbookSpinCount);
  target.SetRevisionsAlgorithmName(protection.RevisionsAlgorithmName);
  target.SetRevisionsHashValue(protection.RevisionsHashValue);
  target.SetRevisionsSaltValue(protection.RevisionsSaltValue);
  target.SetRevisionsSpinCount(protection.RevisionsSpinCount);

  for (int index = 0; index < model.BookViews.Count(); ++index) {
    const TXc12BookView& view = model.BookViews.GetItems(index);
    xlsx::TCT_BookView& element = root.BookViews().WorkbookView().Add();
    element.SetVisibility(view.Visibility);
    element.SetMinimized(view.Minimized);
    element.SetShowHorizontalScroll(view.ShowHorizontalScroll);
    element.SetShowVerticalScroll(view.ShowVerticalScroll);
    element.SetShowSheetTabs(view.ShowSheetTabs);
    element.SetXWindow(view.XWindow);
    element.SetYWindow(view.YWindow);
    element.SetWindowWidth(view.WindowWidth);
    element.SetWindowHeight(view.WindowHeight);
    element.SetTabRatio(view.TabRatio);
    element.SetFirstSheet(view.FirstSheet);
    element.SetActiveTab(view.ActiveTab);
    element.SetAutoFilterDateGrouping(view.AutoFilterDateGrouping);
    // Content of the view that has no field of its own in the model travels along as items, so it
    // must be handed over with the known attributes.
    element.Foreign().SetItems(view.Foreign);
  }

  // The test covers the built-in count as well: without any named group, the function groups
  // element is not touched.
  if (model.FunctionGroups.Count() > 0) {
    root.FunctionGroups().SetBuiltInGroupCount(model.FunctionGroups.BuiltInGroupCount);
    for (int index = 0; index < model.FunctionGroups.Count(); ++index)
      root.FunctionGroups().FunctionGroup().Add().SetName(model.FunctionGroups.GetItems(index));
  }

  const TXc12CalcPr& calc = model.CalcPr;
  xlsx::TCT_CalcPr& calcPr = root.CalcPr();
  calcPr.SetCalcId(static_cast<std::int32_t>(calc.CalcId));
  calcPr.SetCalcMode(calc.CalcMode);
  calcPr.SetFullCalcOnLoad(calc.FullCalcOnLoad);
  calcPr.SetRefMode(calc.RefMode);
  calcPr.SetIterate(calc.Iterate);
  calcPr.SetIterateCount(static_cast<std::int32_t>(calc.IterateCount));
  // The model's default is the decimal one thousandth; the element's own default is the
  // double just below it, and both mean the same setting.
  if (calc.IterateDelta != TXc12CalcPr().IterateDelta) calcPr.SetIterateDelta(calc.IterateDelta);
  calcPr.SetFullPrecision(calc.FullPrecision);
  calcPr.SetCalcCompleted(calc.CalcCompleted);
  calcPr.SetCalcOnSave(calc.CalcOnSave);
  calcPr.SetConcurrentCalc(calc.ConcurrentCalc);
  calcPr.SetConcurrentManualCount(static_cast<std::int32_t>(calc.ConcurrentManualCount));
  calcPr.SetForceFullCalc(calc.ForceFullCalc);

  // The area is written only if both corners are non-negative and in order. A single cell, where
  // both corners are equal, passes; an unset or reversed area is left out.
  const ssruntime::TXLSCellArea& ole = model.OleSize;
  if (ole.Col1 >= 0 && ole.Row1 >= 0 && ole.Col2 >= ole.Col1 && ole.Row2 >= ole.Row1)
    root.OleSize().SetRef(ssruntime::AreaToRefStr(ole.Col1, ole.Row1, ole.Col2, ole.Row2));

  for (int index = 0; index < model.CustomWorkbookViews.Count(); ++index) {
    const TXc12CustomWorkbookView& view = model.CustomWorkbookViews.GetItems(index);
    xlsx::TCT_CustomWorkbookView& element = root.CustomWorkbookViews().CustomWorkbookView().Add();
    element.SetName(view.Name);
    element.SetGuid(view.Guid);
    element.SetAutoUpdate(view.AutoUpdate);
    element.SetMergeInterval(static_cast<std::int32_t>(view.MergeInterval));
    element.SetChangesSavedWin(view.ChangesSavedWin);
    element.SetOnlySync(view.OnlySync);
    element.SetPersonalView(view.PersonalView);
    element.SetIncludePrintSettings(view.IncludePrintSettings);
    element.SetIncludeHiddenRowCol(view.IncludeHiddenRowCol);
    element.SetMaximized(view.Maximized);
    element.SetMinimized(view.Minimized);
    element.SetShowHorizontalScroll(view.ShowHorizontalScroll);
    element.SetShowVerticalScroll(view.ShowVerticalScroll);
    element.SetShowSheetTabs(view.ShowSheetTabs);
    element.SetXWindow(view.XWindow);
    element.SetYWindow(view.YWindow);
    element.SetWindowWidth(view.WindowWidth);
    element.SetWindowHeight(view.WindowHeight);
    element.SetTabRatio(view.TabRatio);
    element.SetActiveSheetId(view.ActiveSheetId);
    element.SetShowFormulaBar(view.ShowFormulaBar);
    element.SetShowStatusbar(view.ShowStatusbar);
    element.SetShowComments(view.ShowComments);
    element.SetShowObjects(view.ShowObjects);
  }

  // The smart tag properties are set regardless of how many types follow; each type then adds one
  // element.
  root.SmartTagPr().SetEmbed(model.SmartTagPr.Embed);
  root.SmartTagPr().SetShow(model.SmartTagPr.Show);
  for (int index = 0; index < model.SmartTagTypes.Count(); ++index) {
    const TXc12SmartTagType& type = model.SmartTagTypes.GetItems(index);
    xlsx::TCT_SmartTagType& element = root.SmartTagTypes().SmartTagType().Add();
    element.SetNamespaceUri(type.NamespaceUri);
    element.SetName(type.Name);
    element.SetUrl(type.Url);
  }

  const TXc12WebPublishing& web = model.WebPublishing;
  root.WebPublishing().SetCss(web.Css);
  root.WebPublishing().SetThicket(web.Thicket);
  root.WebPublishing().SetLongFileNames(web.LongFileNames);
  root.WebPublishing().SetVml(web.Vml);
  root.WebPublishing().SetAllowPng(web.AllowPng);
  root.WebPublishing().SetTargetScreenSize(web.TargetScreenSize);
  root.WebPublishing().SetDpi(static_cast<std::int32_t>(web.Dpi));
  root.WebPublishing().SetCodePage(static_cast<std::int32_t>(web.CodePage));

  for (int index = 0; index < model.FileRecoveryPrs.Count(); ++index) {
    const TXc12FileRecoveryPr& recovery = model.FileRecoveryPrs.GetItems(index);
    // The recovery element repeats directly under the workbook, so Add is called on it without a
    // surrounding list element.
    xlsx::TCT_FileRecoveryPr& element = root.FileRecoveryPr().Add();
    element.SetAutoRecover(recovery.AutoRecover);
    element.SetCrashSave(recovery.CrashSave);
    element.SetDataExtractLoad(recovery.DataExtractLoad);
    element.SetRepairLoad(recovery.RepairLoad);
  }

  for (int index = 0; index < model.WebPublishObjects.Count(); ++index) {
    const TXc12WebPublishObject& object = model.WebPublishObjects.GetItems(index);
    xlsx::TCT_WebPublishObject& element = root.WebPublishObjects().WebPublishObject().Add();
    element.SetId(object.Id);
    element.SetDivId(object.DivId);
    element.SetSourceObject(object.SourceObject);
    element.SetDestinationFile(object.DestinationFile);
    element.SetTitle(object.Title);
    element.SetAutoRepublish(object.AutoRepublish);
  }
  // The count is set only when there are objects, so an empty list leaves the surrounding element
  // untouched.
  if (model.WebPublishObjects.Count() > 0)
    root.WebPublishObjects().SetCount(model.WebPublishObjects.Count());
}

// The definition of the cache at index with its records part (or the relationship alone to the
// records part the package lacked), the workbook's pivotCache element naming it.
void WritePivotCache(ssruntime::TOPC_XLSX& container, const TXLSPivotCacheDefinitions& caches,
                     int index, xlsx::TCT_Workbook& root) {
  // The collection is const but its items are not: this function changes the kept definition's
  // attributes and moves the position of the records stream.
  TXLSPivotCacheDefinition& cache = caches.GetItems(index);
  ssruntime::TOPCItem& item = container.CreatePivotCacheDefinition(nullptr, index + 1);
  // Relies on WritePivotCaches having added one pivotCache element per cache beforehand, so that
  // the element at this index exists.
  root.PivotCaches().PivotCache().GetItems(index).SetId(item.GetRId());
  // Stays null when the cache has neither records nor a recorded target for them; the r:id
  // attribute is then not changed.
  ssruntime::TOPCItem* records = nullptr;
  if (cache.Records != nullptr)
    records = &container.CreatePivotCacheRecords(item, index + 1);
  else if (!cache.MissingRecordsTarget.empty())
    records =
        &container.CreateLinkWithId(item, ssruntime::kRelPivotCacheRecords,
                                    container.FreeTarget(item, cache.MissingRecordsTarget), {});
  // The kept definition still carries the relationship id it was read with, which need not match
  // the one just created. Replacing the value in place, rather than adding a second attribute,
  // also keeps repeated saves correct. An empty definition has no root element to change.
  if (!cache.Definition().IsEmpty()) {
    ssruntime::TXpgDOMAttributes& attributes = cache.Definition().Root().GetItems(0).Attributes();
    if (records != nullptr) {
      if (ssruntime::TXpgDOMAttribute* id = attributes.Find(kRelIdAttribute))
        id->Value = records->GetRId();
      else
        attributes.Add(kRelIdAttribute, records->GetRId());
    }
  }
  // Serialised only now, since the text must already contain the new r:id. The stream is rewound
  // before it is handed over, so that writing starts at its first byte.
  ssruntime::TMemoryStream definition;
  cache.Definition().SaveToStream(definition);
  definition.SetPosition(0);
  container.WriteItem(item, definition);
  container.CloseItem(item);
  // The records follow once the definition item is closed. Only real records are written here; a
  // bare relationship has no content.
  if (cache.Records != nullptr) {
    // This stream belongs to the model and may have been left at its end by an earlier write, so
    // it is rewound first.
    cache.Records->Data().SetPosition(0);
    container.WriteItem(*records, cache.Records->Data());
    container.CloseItem(*records);
  }
}

// Each kept cache definition with its records, numbered by position; the definition's r:id
// names the records part under its new relationship. A relationship to a part the package
// lacked is written back alone, after the parts written (its target never names one of them).
void WritePivotCaches(TXc12Manager& manager, xlsx::TCT_Workbook& root) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  const TXLSPivotCacheDefinitions& caches = manager.GetWorkbook().PivotCaches;
  // All elements are added up front because the three passes below fill them out of order. With
  // caches 0 and 2 complete and 1 lacking its records, the parts are written as 0, 2, 1, while the
  // cache ids stay 1, 2, 3 in model order.
  for (int index = 0; index < caches.Count(); ++index)
    root.PivotCaches().PivotCache().Add().SetCacheId(index + 1);
  // Complete means that neither the definition part nor the records part was absent from the
  // package.
  const auto complete = [&](const TXLSPivotCacheDefinition& cache) {
    return cache.MissingRelId.empty() && cache.MissingRecordsTarget.empty();
  };
  // First pass: caches whose parts are all at hand, so their names are taken before any bare
  // relationship looks for a free target.
  for (int index = 0; index < caches.Count(); ++index)
    if (complete(caches.GetItems(index))) WritePivotCache(container, caches, index, root);
  for (int index = 0; index < caches.Count(); ++index) {
    const TXLSPivotCacheDefinition& cache = caches.GetItems(index);
    // Second pass: the definition is at hand and only the records are lacking. A cache that lacks
    // its definition too is left to the last pass, whatever its records say.
    if (complete(cache) || !cache.MissingRelId.empty()) continue;
    WritePivotCache(container, caches, index, root);
  }
  for (int index = 0; index < caches.Count(); ++index) {
    const TXLSPivotCacheDefinition& cache = caches.GetItems(index);
    if (cache.MissingRelId.empty()) continue;
    // Third pass: there is no definition to write, only the workbook's relationship. An empty id
    // means that the relationship could not be found.
    const std::string id = manager.GetFileData().WriteWorkbookPartNow(cache.MissingRelId);
    // Saving stops here because the pivotCache element would otherwise name no relationship. The
    // message gives the cache id held in the model, not the position-based id written to the file.
    if (id.empty())
      throw ESpreadsheetCore("xl/workbook.xml: pivotCache " + std::to_string(cache.CacheId) +
                             ": relationship " + cache.MissingRelId + " was not kept");
    root.PivotCaches().PivotCache().GetItems(index).SetId(id);
  }
}

// Fills the link to another workbook: its path, sheet names, defined names and the cell values
// cached from it. The item must still be open to new relationships, so this runs before its
// content is written.
void FillExternalBook(ssruntime::TOPC_XLSX& container, ssruntime::TOPCItem& item,
                      const TXc12XExternalBook& book, xlink::TCT_ExternalBook& element) {
  // The path itself is not stored in the element; it becomes a relationship of the link part, and
  // the element holds only that relationship's id.
  element.SetId(container.AddExternalLinkPath(item, book.Target).GetRId());
  for (const std::string& name : book.SheetNames)
    element.SheetNames().SheetName().Add().SetVal(name);
  for (int index = 0; index < book.DefinedNames.Count(); ++index) {
    const TXc12XDefinedName& name = book.DefinedNames.GetItems(index);
    xlink::TCT_ExternalDefinedName& target = element.DefinedNames().DefinedName().Add();
    target.SetName(name.Name);
    target.SetRefersTo(name.RefersTo);
    target.SetSheetId(name.SheetId);
  }
  for (int index = 0; index < book.SheetDataSet.Count(); ++index) {
    const TXc12XSheetData& sheet = book.SheetDataSet.GetSheetData(index);
    xlink::TCT_ExternalSheetData& sheetElement = element.SheetDataSet().SheetData().Add();
    sheetElement.SetSheetId(sheet.SheetId);
    sheetElement.SetRefreshError(sheet.RefreshError);
    for (int r = 0; r < sheet.Count(); ++r) {
      const TXc12XRow& row = sheet.GetRows(r);
      xlink::TCT_ExternalRow& rowElement = sheetElement.Row().Add();
      // Rows count from 0 in the model and from 1 in the file, so model row 0 is written as 1.
      rowElement.SetR(row.Row + 1);
      for (int c = 0; c < row.Count(); ++c) {
        const TXc12XCell& cell = row.GetCells(c);
        xlink::TCT_ExternalCell& cellElement = rowElement.Cell().Add();
        cellElement.SetR(cell.GetRef());
        // The type tells a reader how to take the cached text. Numbers and empty cells share the
        // default branch.
        switch (cell.Kind()) {
          case kXValueBoolean:
            cellElement.SetT(xlink::kST_CellType_b);
            break;
          case kXValueError:
            cellElement.SetT(xlink::kST_CellType_e);
            break;
          case kXValueString:
            cellElement.SetT(xlink::kST_CellType_str);
            break;
          default:
            cellElement.SetT(xlink::kST_CellType_n);
            break;
        }
        cellElement.SetVm(cell.Vm);
        // An empty cell keeps its element, reference and type but gets no value, which sets it
        // apart from a cell holding an empty string.
        if (cell.Kind() != kXValueNone) cellElement.SetV(CachedValueText(cell));
      }
    }
  }
}

// Each item carries its flags and, optionally, a grid of cached values.
void FillDdeLink(const TXc12DdeLink& link, xlink::TCT_DdeLink& element) {
  element.SetDdeService(link.DdeService);
  element.SetDdeTopic(link.DdeTopic);
  for (int index = 0; index < link.Count(); ++index) {
    const TXc12DdeItem& item = link.GetItems(index);
    xlink::TCT_DdeItem& target = element.DdeItems().DdeItem().Add();
    target.SetName(item.Name);
    target.SetOle(item.Ole);
    target.SetAdvise(item.Advise);
    target.SetPreferPic(item.PreferPic);
    // Without values the item ends here, so no values element with a size but no content is
    // written.
    if (item.Values.Count() == 0) continue;
    target.Values().SetRows(item.Values.Rows);
    target.Values().SetCols(item.Values.Cols);
    // The values are one flat list in stored order; the rows and columns set above give it its
    // shape.
    for (int v = 0; v < item.Values.Count(); ++v) {
      const TXc12DdeValue& value = item.Values.GetItems(v);
      xlink::TCT_DdeValue& valueElement = target.Values().Value().Add();
      switch (value.Kind()) {
        case kXValueNone:
          valueElement.SetT(xlink::kST_DdeValueType_nil);
          // This continues the loop over values and does not merely leave the switch: a nil value
          // must skip the text set after it. External book cells treat an empty value differently
          // and give it the number type.
          continue;
        case kXValueBoolean:
          valueElement.SetT(xlink::kST_DdeValueType_b);
          break;
        case kXValueError:
          valueElement.SetT(xlink::kST_DdeValueType_e);
          break;
        case kXValueString:
          valueElement.SetT(xlink::kST_DdeValueType_str);
          break;
        default:
          valueElement.SetT(xlink::kST_DdeValueType_n);
          break;
      }
      valueElement.SetVal(CachedValueText(value));
    }
  }
}

void FillOleLink(ssruntime::TOPC_XLSX& container, ssruntime::TOPCItem& item,
                 const TXc12OleLink& link, xlink::TCT_OleLink& element) {
  // As with an external book, the target is stored as a relationship of the link part, here of the
  // OLE object type, and the element holds only its id.
  element.SetId(container.CreateExternalItem(item, kRelOleObject, link.Target).GetRId());
  element.SetProgId(link.ProgId);
  for (int index = 0; index < link.Count(); ++index) {
    const TXc12OleItem& oleItem = link.GetItems(index);
    xlink::TCT_OleItem& target = element.OleItems().OleItem().Add();
    target.SetName(oleItem.Name);
    target.SetIcon(oleItem.Icon);
    target.SetAdvise(oleItem.Advise);
    target.SetPreferPic(oleItem.PreferPic);
  }
}

// The part of link number (from 1); returns its relationship id.
std::string WriteExternalLink(TXc12Manager& manager, int number) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  // Links are numbered from 1 in the file but stored from 0, so link 1 is item 0.
  const TXc12ExternalLink& link = manager.GetXLinks().GetItems(number - 1);
  ssruntime::TOPCItem& item = container.CreateExternalLink(number);
  xlink::TXPGDocXLink doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  // The kinds of link are told apart by content rather than by a type field: a book by its target,
  // an OLE link by having items.
  const bool hasBook = !link.ExternalBook.Target.empty();
  const bool hasOle = link.OleLink.Count() > 0;
  // The r prefix is declared only if an r:id will use it. Books and OLE links write one; DDE links
  // do not.
  if (hasBook || hasOle)
    doc.Root().Namespaces().AddNameValue("xmlns:r", std::string(kRelationshipsNamespace));
  xlink::TCT_ExternalLink& root = doc.GetExternalLink();
  // These calls create relationships on the item and put their ids into the document, so they come
  // before it is serialised.
  if (hasBook) FillExternalBook(container, item, link.ExternalBook, root.ExternalBook());
  // A service name alone is enough, so a DDE link without items is still written.
  if (link.DdeLink.Count() > 0 || !link.DdeLink.DdeService.empty())
    FillDdeLink(link.DdeLink, root.DdeLink());
  if (hasOle) FillOleLink(container, item, link.OleLink, root.OleLink());
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out);
  out.SetPosition(0);
  container.WriteItem(item, out);
  container.CloseItem(item);
  // This id belongs to the workbook's relationship to the link part, unlike the ids inside the
  // part, which are the part's own.
  return item.GetRId();
}

}  // namespace

void WriteConnectionsPart(TXc12Manager& manager) {
  ssruntime::TXpgSimpleDOM& connections = manager.GetWorkbook().Connections();
  // Returns before the item is created, so a workbook without connections gets no empty part.
  if (connections.IsEmpty()) return;
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  ssruntime::TOPCItem& item = container.CreateConnections();
  ssruntime::TMemoryStream out;
  connections.SaveToStream(out);
  out.SetPosition(0);
  container.WriteItem(item, out);
  container.CloseItem(item);
}

// Fills the workbook element and writes the parts it refers to, since their relationship ids must
// be known before the workbook is serialised. Defined names are only hooked up here and are read
// from the model while root is being written, so the manager must outlive that write and
// EndWorkbookParts has to follow it.
void FillWorkbookParts(TXc12Manager& manager, xlsx::TCT_Workbook& root) {
  TXc12DataWorkbook& model = manager.GetWorkbook();
  WritePivotCaches(manager, root);
  FillSettings(model, root);
  const TXc12DataXLinks& links = manager.GetXLinks();
  for (int number = 1; number <= links.Count(); ++number) {
    // Every link adds its reference at once, even if its part is lacking and the id comes later.
    // Formulas name external books by position, so link 3 must stay the third reference.
    xlsx::TCT_ExternalReference& reference = root.ExternalReferences().ExternalReference().Add();
    if (links.GetItems(number - 1).MissingRelId.empty())
      reference.SetId(WriteExternalLink(manager, number));
  }
  // Relationships to link parts the package lacked, once the parts written have their names.
  for (int number = 1; number <= links.Count(); ++number) {
    const std::string& missing = links.GetItems(number - 1).MissingRelId;
    if (missing.empty()) continue;
    const std::string id = manager.GetFileData().WriteWorkbookPartNow(missing);
    if (id.empty())
      throw ESpreadsheetCore("xl/workbook.xml: externalReference " + std::to_string(number) +
                             ": relationship " + missing + " was not kept");
    // Fills the slot that the first loop left without an id, which keeps the order unchanged.
    root.ExternalReferences().ExternalReference().GetItems(number - 1).SetId(id);
  }

  // Defined names stream through the element's one item; the element is written only when a
  // live name exists, and deleted names are passed over.
  TXc12DefinedNames& names = model.DefinedNames();
  // The scan stops at the first name that is not deleted. If there is none, the function returns
  // without setting a callback.
  bool live = false;
  for (int index = 0; index < names.Count() && !live; ++index)
    live = !names.GetItems(index).GetDeleted();
  if (!live) return;
  // The flag is held by shared pointer because the callback may be copied; all copies then see the
  // same state.
  auto asked = std::make_shared<bool>(false);
  root.SetOnWriteDefinedNames([asked](xlsx::TCT_DefinedNames*, bool& more) {
    // The first call answers true and sets the flag, the next answers false, so the writer gets
    // exactly one defined names element.
    more = !*asked;
    *asked = true;
  });
  // Position in the model's list, kept between calls of the callback and shared between its copies
  // like the flag above.
  auto cursor = std::make_shared<int>(0);
  // Each call delivers one name. With A, a deleted B and C, the first call gives A, the second
  // passes over B and gives C, and the third reports that nothing is left. The list is captured by
  // reference, so it must not change during the write.
  root.DefinedNames().SetOnWriteItem([&names, cursor](xlsx::TCT_DefinedName* item, bool& more) {
    while (*cursor < names.Count() && names.GetItems(*cursor).GetDeleted()) ++*cursor;
    // Tested after deleted names are passed over, so deleted names at the end of the list do not
    // produce an empty item.
    more = *cursor < names.Count();
    if (!more) return;
    const TXc12DefinedName& name = names.GetItems((*cursor)++);
    // The same item object serves every name. Without clearing, a name of workbook scope would
    // inherit the local sheet id of the one before it, because that attribute is set only
    // conditionally.
    item->Clear();
    item->SetName(name.GetFileName());
    item->SetComment(name.Comment);
    item->SetCustomMenu(name.CustomMenu);
    item->SetDescription(name.Description);
    item->SetHelp(name.Help);
    item->SetStatusBar(name.StatusBar);
    // A name without a valid sheet index belongs to the whole workbook, which the file expresses
    // by leaving the attribute out.
    if (name.GetLocalSheet() >= 0 && name.GetLocalSheet() < kMaxLocalSheet)
      item->SetLocalSheetId(name.GetLocalSheet());
    item->SetHidden(name.Hidden);
    item->SetFunction(name.Function);
    item->SetVbProcedure(name.VbProcedure);
    item->SetXlm(name.Xlm);
    // Written back as read, so that a macro name keeps its group and shortcut.
    item->SetFunctionGroupId(name.FunctionGroupId);
    item->SetShortcutKey(name.ShortcutKey);
    item->SetPublishToServer(name.PublishToServer);
    item->SetWorkbookParameter(name.WorkbookParameter);
    // The formula or value of the name is the element's text, not an attribute.
    item->SetText(name.GetContent());
  });
}

// Call this once root has been written. It removes the callbacks, one of which refers to the
// model's list of names, so root can no longer reach into the model. It also works if no callbacks
// were set.
void EndWorkbookParts(xlsx::TCT_Workbook& root) {
  root.SetOnWriteDefinedNames(nullptr);
  root.DefinedNames().SetOnWriteItem(nullptr);
}

}  // namespace sscore
