// The workbook-level content of a package read into the model: the workbook part's settings,
// views and defined names, the external links with their cached values, the pivot caches and
// the connections part. What the file gives is checked before it is used: a name of a sheet
// the workbook does not have, or a cached cell without a valid reference, is skipped and
// reported.
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"
#include "spreadsheet/core/xlsx/XLSWorkbookParts_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <charconv>
#include <cmath>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace xlink = spreadsheetml::xpgParseXLinks;

namespace {

// Carries the loaded workbook element into the model and reads the parts it points to. Control
// runs in two phases around the load of the workbook part: BindDefinedNames installs a handler
// that files each defined name while the part is parsed, and UnbindDefinedNames takes it off
// afterwards. ReadWorkbookParts then walks the finished tree: settings first, then the external
// links in file order, then the pivot caches. The container resolves relationship ids to streams,
// and an id without a part still gets its entry in the model. Problems go to the callbacks of the
// caller. ReadConnectionsPart needs no workbook tree and works from its own stream.
constexpr std::string_view kRelIdAttribute = "r:id";

// Accepts the text only when all of it is one finite number: " +1.5 " gives 1.5, while "12abc", ""
// and "1e999" give false. The value may already have been written when the result is false (12 for
// "12abc"), so a caller may use it only after true.
bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars takes neither leading spaces nor a plus sign, so both are cut off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters, and isfinite refuses "inf" and "nan", which
  // from_chars parses without an error.
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

// A cached value of an external cell or a DDE item by its type; false when the text does not
// fit the type (the value is then left as it was).
bool SetCachedValue(TXc12XCellValue& target, bool isBoolean, bool isError, bool isString,
                    const std::string& text) {
  // The flags are tried in this order, and with none set the text is taken as a number. A boolean
  // never fails: a text other than these three spellings is stored as false.
  if (isBoolean) {
    target.SetAsBoolean(text == "1" || text == "true" || text == "TRUE");
  } else if (isError) {
    const ssruntime::TXc12CellError error = ssruntime::TextToCellError(text);
    // A zero code is taken to mean that the text names no known error. Returning before SetAsError
    // leaves the target untouched.
    if (error == 0) return false;
    target.SetAsError(error);
  } else if (isString) {
    target.SetAsString(text);
  } else {
    // Parsed into a local because ParseNumber may write to its output before it fails; the target
    // changes only once the whole text has passed.
    double number = 0;
    if (!ParseNumber(text, number)) return false;
    target.SetAsFloat(number);
  }
  return true;
}

// Needs a fully loaded root. Single settings are mostly assigned as the parsed element gives them,
// replacing what the model held; a few are guarded so that an absent or unusable value keeps the
// model's own. Lists are filled with Add, so a second call on the same model would add their
// entries again.
void ReadSettings(const xlsx::TCT_Workbook& root, TXc12DataWorkbook& model) {
  const xlsx::TCT_FileVersion& version = root.FileVersion();
  model.FileVersion.SetAppName(version.AppName());
  model.FileVersion.SetLastEdited(version.LastEdited());
  model.FileVersion.SetLowestEdited(version.LowestEdited());
  model.FileVersion.SetRupBuild(version.RupBuild());
  model.FileVersion.SetCodeName(version.CodeName());

  const xlsx::TCT_FileSharing& sharing = root.FileSharing();
  model.FileSharing.ReadOnlyRecommended = sharing.ReadOnlyRecommended();
  model.FileSharing.UserName = sharing.UserName();
  model.FileSharing.ReservationPassword = static_cast<std::uint32_t>(sharing.ReservationPassword());
  model.FileSharing.AlgorithmName = sharing.AlgorithmName();
  model.FileSharing.HashValue = sharing.HashValue();
  model.FileSharing.SaltValue = sharing.SaltValue();
  model.FileSharing.SpinCount = sharing.SpinCount();

  const xlsx::TCT_WorkbookPr& pr = root.WorkbookPr();
  TXc12WorkbookPr& properties = model.WorkbookPr;
  // ReadWorkbook takes this flag back from the model right after this pass, and the cells' ISO
  // dates are turned into serials by it: 1904-01-01 becomes 1462 when it is false and 0 when it is
  // true.
  properties.Date1904 = pr.Date1904();
  properties.DateCompatibility = pr.DateCompatibility();
  properties.ShowObjects = pr.ShowObjects();
  properties.ShowBorderUnselectedTables = pr.ShowBorderUnselectedTables();
  properties.FilterPrivacy = pr.FilterPrivacy();
  properties.PromptedSolutions = pr.PromptedSolutions();
  properties.ShowInkAnnotation = pr.ShowInkAnnotation();
  properties.BackupFile = pr.BackupFile();
  properties.SaveExternalLinkValues = pr.SaveExternalLinkValues();
  properties.UpdateLinks = pr.UpdateLinks();
  properties.CodeName = pr.CodeName();
  properties.HidePivotFieldList = pr.HidePivotFieldList();
  properties.ShowPivotChartFilter = pr.ShowPivotChartFilter();
  properties.AllowRefreshQuery = pr.AllowRefreshQuery();
  properties.PublishItems = pr.PublishItems();
  properties.CheckCompatibility = pr.CheckCompatibility();
  properties.AutoCompressPictures = pr.AutoCompressPictures();
  properties.RefreshAllConnections = pr.RefreshAllConnections();
  // A file without one keeps the version a new workbook writes.
  if (pr.DefaultThemeVersion() > 0)
    properties.DefaultThemeVersion = static_cast<std::uint32_t>(pr.DefaultThemeVersion());

  // Protection can come as a short password value or as an algorithm with hash, salt and spin
  // count. Both forms are carried over side by side, for the workbook and for its revisions, and
  // no password is checked here.
  const xlsx::TCT_WorkbookProtection& protection = root.WorkbookProtection();
  TXc12WorkbookProtection& target = model.Protection;
  target.WorkbookPassword = static_cast<std::uint32_t>(protection.WorkbookPassword());
  target.RevisionsPassword = static_cast<std::uint32_t>(protection.RevisionsPassword());
  target.LockStructure = protection.LockStructure();
  target.LockWindows = protection.LockWindows();
  target.LockRevision = protection.LockRevision();
  target.WorkbookAlgorithmName = protection.WorkbookAlgorithmName();
  target.WorkbookHashValue = protection.WorkbookHashValue();
  target.WorkbookSaltValue = protection.WorkbookSaltValue();
  target.WorkbookSpinCount = protection.WorkbookSpinCount();
  target.RevisionsAlgorithmName = protection.RevisionsAlgorithmName();
  target.RevisionsHashValue = protection.RevisionsHashValue();
  target.RevisionsSaltValue = protection.RevisionsSaltValue();
  target.RevisionsSpinCount = protection.RevisionsSpinCount();

  const xlsx::TCT_BookViewXpgList& views = root.BookViews().WorkbookView();
  // The model's views are reset only when the file brings at least one of its own. Without this
  // test a workbook that lists no view would lose the one the model already had.
  if (views.Count() > 0) model.BookViews.Reset(false);
  for (int index = 0; index < views.Count(); ++index) {
    const xlsx::TCT_BookView& element = views.GetItems(index);
    TXc12BookView& view = model.BookViews.Add();
    view.Visibility = element.Visibility();
    view.Minimized = element.Minimized();
    view.ShowHorizontalScroll = element.ShowHorizontalScroll();
    view.ShowVerticalScroll = element.ShowVerticalScroll();
    view.ShowSheetTabs = element.ShowSheetTabs();
    view.XWindow = element.XWindow();
    view.YWindow = element.YWindow();
    view.WindowWidth = element.WindowWidth();
    view.WindowHeight = element.WindowHeight();
    view.TabRatio = element.TabRatio();
    view.FirstSheet = element.FirstSheet();
    view.ActiveTab = element.ActiveTab();
    view.AutoFilterDateGrouping = element.AutoFilterDateGrouping();
    view.Foreign = element.Foreign().Items();
  }

  const xlsx::TCT_FunctionGroups& groups = root.FunctionGroups();
  model.FunctionGroups.BuiltInGroupCount = groups.BuiltInGroupCount();
  for (int index = 0; index < groups.FunctionGroup().Count(); ++index)
    model.FunctionGroups.Add(groups.FunctionGroup().GetItems(index).Name());

  const xlsx::TCT_CalcPr& calc = root.CalcPr();
  TXc12CalcPr& calcPr = model.CalcPr;
  // A missing or zero id leaves the model's own value in place instead of overwriting it with 0.
  if (calc.CalcId() > 0) calcPr.CalcId = static_cast<std::uint32_t>(calc.CalcId());
  calcPr.CalcMode = calc.CalcMode();
  calcPr.FullCalcOnLoad = calc.FullCalcOnLoad();
  calcPr.RefMode = calc.RefMode();
  calcPr.Iterate = calc.Iterate();
  // Clamped before the cast: a count of -1 would otherwise turn into 4294967295 iterations. The
  // other counts passed through std::max below are bounded for the same reason.
  calcPr.IterateCount = static_cast<std::uint32_t>(std::max(calc.IterateCount(), 0));
  calcPr.IterateDelta = calc.IterateDelta();
  calcPr.FullPrecision = calc.FullPrecision();
  calcPr.CalcCompleted = calc.CalcCompleted();
  calcPr.CalcOnSave = calc.CalcOnSave();
  calcPr.ConcurrentCalc = calc.ConcurrentCalc();
  calcPr.ConcurrentManualCount =
      static_cast<std::uint32_t>(std::max(calc.ConcurrentManualCount(), 0));
  calcPr.ForceFullCalc = calc.ForceFullCalc();

  // Four times -1 marks a workbook without an OLE area. The reference is parsed into a local area,
  // so one that does not parse leaves this mark whole rather than half overwritten.
  model.OleSize.Col1 = model.OleSize.Row1 = model.OleSize.Col2 = model.OleSize.Row2 = -1;
  if (!root.OleSize().Ref().empty()) {
    ssruntime::TXLSCellArea area;
    if (ssruntime::AreaStrToArea(root.OleSize().Ref(), area)) model.OleSize = area;
  }

  const xlsx::TCT_CustomWorkbookViewXpgList& custom =
      root.CustomWorkbookViews().CustomWorkbookView();
  for (int index = 0; index < custom.Count(); ++index) {
    const xlsx::TCT_CustomWorkbookView& element = custom.GetItems(index);
    TXc12CustomWorkbookView& view = model.CustomWorkbookViews.Add();
    view.Name = element.Name();
    view.Guid = element.Guid();
    view.AutoUpdate = element.AutoUpdate();
    view.MergeInterval = static_cast<std::uint32_t>(std::max(element.MergeInterval(), 0));
    view.ChangesSavedWin = element.ChangesSavedWin();
    view.OnlySync = element.OnlySync();
    view.PersonalView = element.PersonalView();
    view.IncludePrintSettings = element.IncludePrintSettings();
    view.IncludeHiddenRowCol = element.IncludeHiddenRowCol();
    view.Maximized = element.Maximized();
    view.Minimized = element.Minimized();
    view.ShowHorizontalScroll = element.ShowHorizontalScroll();
    view.ShowVerticalScroll = element.ShowVerticalScroll();
    view.ShowSheetTabs = element.ShowSheetTabs();
    view.XWindow = element.XWindow();
    view.YWindow = element.YWindow();
    view.WindowWidth = element.WindowWidth();
    view.WindowHeight = element.WindowHeight();
    view.TabRatio = element.TabRatio();
    view.ActiveSheetId = element.ActiveSheetId();
    view.ShowFormulaBar = element.ShowFormulaBar();
    view.ShowStatusbar = element.ShowStatusbar();
    view.ShowComments = element.ShowComments();
    view.ShowObjects = element.ShowObjects();
  }

  model.SmartTagPr.Embed = root.SmartTagPr().Embed();
  model.SmartTagPr.Show = root.SmartTagPr().Show();
  const xlsx::TCT_SmartTagTypeXpgList& types = root.SmartTagTypes().SmartTagType();
  for (int index = 0; index < types.Count(); ++index) {
    TXc12SmartTagType& type = model.SmartTagTypes.Add();
    type.NamespaceUri = types.GetItems(index).NamespaceUri();
    type.Name = types.GetItems(index).Name();
    type.Url = types.GetItems(index).Url();
  }

  const xlsx::TCT_WebPublishing& web = root.WebPublishing();
  model.WebPublishing.Css = web.Css();
  model.WebPublishing.Thicket = web.Thicket();
  model.WebPublishing.LongFileNames = web.LongFileNames();
  model.WebPublishing.Vml = web.Vml();
  model.WebPublishing.AllowPng = web.AllowPng();
  model.WebPublishing.TargetScreenSize = web.TargetScreenSize();
  // Negative numbers become 0 here too, as the model's fields are unsigned.
  model.WebPublishing.Dpi = static_cast<std::uint32_t>(std::max(web.Dpi(), 0));
  model.WebPublishing.CodePage = static_cast<std::uint32_t>(std::max(web.CodePage(), 0));

  for (int index = 0; index < root.FileRecoveryPr().Count(); ++index) {
    const xlsx::TCT_FileRecoveryPr& element = root.FileRecoveryPr().GetItems(index);
    TXc12FileRecoveryPr& recovery = model.FileRecoveryPrs.Add();
    recovery.AutoRecover = element.AutoRecover();
    recovery.CrashSave = element.CrashSave();
    recovery.DataExtractLoad = element.DataExtractLoad();
    recovery.RepairLoad = element.RepairLoad();
  }

  const xlsx::TCT_WebPublishObjectXpgList& objects = root.WebPublishObjects().WebPublishObject();
  for (int index = 0; index < objects.Count(); ++index) {
    const xlsx::TCT_WebPublishObject& element = objects.GetItems(index);
    TXc12WebPublishObject& object = model.WebPublishObjects.Add();
    object.Id = element.Id();
    object.DivId = element.DivId();
    object.SourceObject = element.SourceObject();
    object.DestinationFile = element.DestinationFile();
    object.Title = element.Title();
    object.AutoRepublish = element.AutoRepublish();
  }
}

// Fills one external workbook from its link part: the target, the sheet names, the defined names
// and then the cached cells sheet by sheet. A row or cell with a bad position is left out, but a
// cell whose value alone is bad stays, without that value.
void ReadExternalBook(const xlink::TCT_ExternalBook& book, const ssruntime::TOPCItem& part,
                      TXc12XExternalBook& target, const TSkipItem& skip) {
  // The id is looked up among the relationships of the link part. The same id in the workbook part
  // may lead somewhere else entirely.
  target.Target = part.TargetOfId(book.Id());
  for (int index = 0; index < book.SheetNames().SheetName().Count(); ++index)
    target.SheetNames.push_back(book.SheetNames().SheetName().GetItems(index).Val());
  for (int index = 0; index < book.DefinedNames().DefinedName().Count(); ++index) {
    const xlink::TCT_ExternalDefinedName& element =
        book.DefinedNames().DefinedName().GetItems(index);
    TXc12XDefinedName& name = target.DefinedNames.Add();
    name.Name = element.Name();
    name.RefersTo = element.RefersTo();
    name.SheetId = element.SheetId();
  }
  const xlink::TCT_ExternalSheetDataXpgList& sheets = book.SheetDataSet().SheetData();
  for (int index = 0; index < sheets.Count(); ++index) {
    const xlink::TCT_ExternalSheetData& element = sheets.GetItems(index);
    TXc12XSheetData& sheet = target.SheetDataSet.Add();
    sheet.SheetId = element.SheetId();
    sheet.RefreshError = element.RefreshError();
    for (int r = 0; r < element.Row().Count(); ++r) {
      const xlink::TCT_ExternalRow& rowElement = element.Row().GetItems(r);
      // The file counts rows from 1 and the model from 0, with kMaxReadRow as the last model row.
      // So 1 becomes 0, kMaxReadRow + 1 is the last number accepted, and 0 is refused. A refused
      // row takes all its cells with it.
      if (rowElement.R() < 1 || rowElement.R() > kMaxReadRow + 1) {
        skip("external row " + std::to_string(rowElement.R()));
        continue;
      }
      TXc12XRow& row = sheet.Add();
      row.Row = rowElement.R() - 1;
      for (int c = 0; c < rowElement.Cell().Count(); ++c) {
        const xlink::TCT_ExternalCell& cellElement = rowElement.Cell().GetItems(c);
        // The reference is tried on a throwaway cell first. Adding the cell to the row before the
        // check would leave an entry without a valid position behind.
        TXc12XCell probe;
        if (!probe.SetRef(cellElement.R()) || probe.Col < 0 || probe.Row < 0 ||
            probe.Col > kMaxReadCol || probe.Row > kMaxReadRow) {
          skip("external cell \"" + cellElement.R() + "\"");
          continue;
        }
        TXc12XCell& cell = row.Add();
        // Column and row both come from the cell's own reference, not from the row element around
        // it.
        cell.Col = probe.Col;
        cell.Row = probe.Row;
        cell.Vm = cellElement.Vm();
        const int type = cellElement.T();
        // Shared and inline strings have no value in a cache.
        if (type == xlink::kST_CellType_s || type == xlink::kST_CellType_inlineStr) continue;
        // An empty text is no error: the cell stays without a value and nothing is reported. A
        // text that does not fit, such as "abc" in a numeric cell, is reported, and the cell still
        // keeps its place.
        if (!cellElement.V().empty() &&
            !SetCachedValue(cell, type == xlink::kST_CellType_b, type == xlink::kST_CellType_e,
                            type == xlink::kST_CellType_str, cellElement.V()))
          skip("external value \"" + cellElement.V() + "\" of cell " + cellElement.R());
      }
    }
  }
}

// Items are added in file order, each with its flags and its grid of cached values. Nothing here
// drops an item or a value entry; only a value's content can be refused.
void ReadDdeLink(const xlink::TCT_DdeLink& link, TXc12DdeLink& target, const TSkipItem& skip) {
  target.DdeService = link.DdeService();
  target.DdeTopic = link.DdeTopic();
  for (int index = 0; index < link.DdeItems().DdeItem().Count(); ++index) {
    const xlink::TCT_DdeItem& element = link.DdeItems().DdeItem().GetItems(index);
    TXc12DdeItem& item = target.Add();
    item.Name = element.Name();
    item.Ole = element.Ole();
    item.Advise = element.Advise();
    item.PreferPic = element.PreferPic();
    // An item without a values element stays in the link with its name and flags, and its grid
    // size is left as the model created it.
    if (!element.Values().Available()) continue;
    item.Values.Rows = element.Values().Rows();
    item.Values.Cols = element.Values().Cols();
    for (int v = 0; v < element.Values().Value().Count(); ++v) {
      const xlink::TCT_DdeValue& valueElement = element.Values().Value().GetItems(v);
      // The entry is added before its text is checked, so the list keeps the file's positions: if
      // the second of five values is refused, the fifth is still the fifth. Skipping the entry
      // would shift the later values within the Rows by Cols grid.
      TXc12DdeValue& value = item.Values.Add();
      const int type = valueElement.T();
      // A nil value is marked as empty explicitly, which keeps it apart from an entry whose text
      // was refused.
      if (type == xlink::kST_DdeValueType_nil) {
        value.SetEmpty(true);
        continue;
      }
      if (!SetCachedValue(value, type == xlink::kST_DdeValueType_b,
                          type == xlink::kST_DdeValueType_e, type == xlink::kST_DdeValueType_str,
                          valueElement.Val()))
        skip("DDE value \"" + valueElement.Val() + "\"");
    }
  }
}

// Copies the OLE link without reading cached values, so there is nothing to check and no skip
// callback. As with an external workbook, the id belongs to the link part's own relationships.
void ReadOleLink(const xlink::TCT_OleLink& link, const ssruntime::TOPCItem& part,
                 TXc12OleLink& target) {
  target.Target = part.TargetOfId(link.Id());
  target.ProgId = link.ProgId();
  for (int index = 0; index < link.OleItems().OleItem().Count(); ++index) {
    const xlink::TCT_OleItem& element = link.OleItems().OleItem().GetItems(index);
    TXc12OleItem& item = target.Add();
    item.Name = element.Name();
    item.Icon = element.Icon();
    item.Advise = element.Advise();
    item.PreferPic = element.PreferPic();
  }
}

// One external-link part, by the workbook's relationship id, into a new link of the model.
void ReadExternalLink(TXc12Manager& manager, const std::string& relId,
                      const TPartXmlError& onXmlError, const TSkipItem& skip) {
  // Adds exactly one link to the model on each normal return, whether the part is there or not. If
  // loading the part throws, no link is added.
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.ReadExternalLink(relId);
  if (stream == nullptr) {
    // A part the package lacks: the link keeps its place, and the relationship stays as read.
    manager.GetXLinks().Add().MissingRelId = relId;
    // Registers the relationship with the file data, since no part is there to carry it; the link
    // itself holds only the id.
    manager.GetFileData().NameRelationship("", relId);
    return;
  }
  // The link part's own relationships name the other workbook and the OLE object.
  const ssruntime::TOPCItem& part = container.Workbook()->FindById(relId)->Part();
  xlink::TXPGDocXLink doc;
  // Installed before the load, because errors are reported while parsing runs. The part's name is
  // captured by value, so messages name this link part and not the workbook part. The callback is
  // held by reference, which is enough as the document ends with this function.
  doc.Errors().SetOnError(
      [&onXmlError, name = ssruntime::StreamPartName(*stream)](ssruntime::TXpgPErrors& errors) {
        onXmlError(name, errors.LastMessage());
      });
  doc.LoadFromStream(*stream);
  const xlink::TCT_ExternalLink& root = doc.GetExternalLink();
  // Formulas name an external workbook by its position in the list, as in [2]Sheet1!A1. The link
  // is therefore added even when the element holds none of the three kinds below; leaving it out
  // would make later numbers point at the wrong link.
  TXc12ExternalLink& link = manager.GetXLinks().Add();
  if (root.ExternalBook().Available())
    ReadExternalBook(root.ExternalBook(), part, link.ExternalBook, skip);
  if (root.DdeLink().Available()) ReadDdeLink(root.DdeLink(), link.DdeLink, skip);
  if (root.OleLink().Available()) ReadOleLink(root.OleLink(), part, link.OleLink);
}

// Reads each cache the workbook lists: its definition is parsed into a tree of its own, and its
// records are taken over as bytes without being interpreted. A cache gets its model entry and
// CacheId before anything can go wrong, so every later exit from the loop body leaves it findable
// by that id.
void ReadPivotCaches(const xlsx::TCT_Workbook& root, TXc12Manager& manager, const TNoteItem& note) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  const xlsx::TCT_PivotCacheXpgList& caches = root.PivotCaches().PivotCache();
  for (int index = 0; index < caches.Count(); ++index) {
    const xlsx::TCT_PivotCache& element = caches.GetItems(index);
    std::unique_ptr<ssruntime::TStream> stream = container.ReadPivotCacheDefinition(element.Id());
    TXLSPivotCacheDefinition& cache = manager.GetWorkbook().PivotCaches.Add();
    cache.CacheId = element.CacheId();
    if (stream == nullptr) {
      // The relationship leads to a part the package lacks: it stays as read, and the cache
      // (which pivot tables may name) stays in its place.
      cache.MissingRelId = element.Id();
      manager.GetFileData().NameRelationship("", element.Id());
      continue;
    }
    cache.Definition().Parse(*stream);
    // An empty definition has no root element, and the next statement reads the root's attributes.
    if (cache.Definition().IsEmpty()) continue;
    const std::string recordsId =
        cache.Definition().Root().GetItems(0).Attributes().GetValue(kRelIdAttribute);
    // Only the records part is written back with a definition: a source in another workbook
    // (a relationship of its own) would be lost.
    const ssruntime::TOPCItem& part = container.Workbook()->FindById(element.Id())->Part();
    // With a records id of rId1 and relationships rId1 and rId2, only rId2 is noted. The loop runs
    // before the test for an empty id, so a definition that names no records has each of its
    // relationships noted.
    for (int child = 0; child < part.Count(); ++child)
      if (part.GetItems(child).GetRId() != recordsId) note("pivotCacheDefinition");
    // A definition may come without records. Records then stays unset, and this is not reported.
    if (recordsId.empty()) continue;
    std::unique_ptr<ssruntime::TStream> records =
        container.ReadPivotCacheRecords(element.Id(), recordsId);
    if (records == nullptr) {
      // The definition names records the package lacks. The target is kept as the relationship
      // gives it, which tells this case from a definition that never named any.
      cache.MissingRecordsTarget = part.TargetOfId(recordsId);
      continue;
    }
    cache.Records = std::make_unique<TXLSPivotCacheRecords>();
    cache.Records->Data().CopyFrom(*records, 0);
  }
}

}  // namespace

// Tells whether a parser message is about an unknown element with a namespace prefix. ReadWorkbook
// still reports such a message as a warning but does not list the element as not writable, because
// elements of other namespaces are kept as read.
bool IsForeignElementError(const std::string& message) {
  constexpr std::string_view kMarker = "Unknown Element \"";
  const std::size_t at = message.find(kMarker);
  if (at == std::string::npos) return false;
  // The search starts behind the marker because messages begin with "Row N:", whose colon would
  // otherwise be taken for a prefix.
  const std::size_t start = at + kMarker.size();
  // A missing character gives npos, the largest value, so the comparison covers that case too:
  // "x14:item" has its colon before the closing quote and is foreign, while "item" has none and is
  // not, even if a colon follows later in the message.
  return message.find(':', start) < message.find('"', start);
}

void ReadConnectionsPart(TXc12Manager& manager) {
  std::unique_ptr<ssruntime::TStream> stream =
      manager.GetFileData().GetContainer().ReadConnections();
  // A package without a connections part is normal: the model's connections stay as they are.
  if (stream == nullptr) return;
  manager.GetWorkbook().Connections().Parse(*stream);
}

// Must be called before the workbook part is loaded, since the names are delivered one at a time
// during parsing. The handler holds references to root and manager, so both must outlive the
// binding; skip is copied into it.
void BindDefinedNames(xlsx::TCT_Workbook& root, TXc12Manager& manager, const TSkipItem& skip) {
  root.DefinedNames().SetOnReadItem([&root, &manager, skip](xlsx::TCT_DefinedName& item) {
    // The sheets come before the names in the part: a scope must be one of them.
    const int sheets = root.Sheets().Sheet().Count();
    // The scope is a position in the sheet list, not a sheet id: with three sheets 0 to 2 are
    // valid, and -1 stands for the whole workbook. It is compared with the parsed list because
    // ReadWorkbook fills the model's sheets only after the load.
    if (item.LocalSheetId() < -1 || item.LocalSheetId() >= sheets) {
      skip("defined name \"" + item.Name() + "\" of sheet " + std::to_string(item.LocalSheetId()));
      return;
    }
    if (item.Name().empty()) {
      skip("defined name without a name");
      return;
    }
    // Name and scope together are handed to the model when the entry is created; the content and
    // the other attributes are set on the entry it returns.
    TXc12DefinedName& name =
        manager.GetWorkbook().DefinedNames().Add(item.Name(), item.LocalSheetId());
    name.SetContent(item.Text());
    name.Comment = item.Comment();
    name.CustomMenu = item.CustomMenu();
    name.Description = item.Description();
    name.Help = item.Help();
    name.StatusBar = item.StatusBar();
    name.FunctionGroupId = static_cast<std::uint16_t>(item.FunctionGroupId());
    name.ShortcutKey = item.ShortcutKey();
    name.Hidden = item.Hidden();
    name.Function = item.Function();
    name.VbProcedure = item.VbProcedure();
    name.Xlm = item.Xlm();
    name.PublishToServer = item.PublishToServer();
    name.WorkbookParameter = item.WorkbookParameter();
  });
}

// Called once the load is over. It drops the handler together with the references it holds, so
// nothing can add names to the model through this root afterwards.
void UnbindDefinedNames(xlsx::TCT_Workbook& root) {
  root.DefinedNames().SetOnReadItem(nullptr);
}

// Runs after the load, when the lists of root are complete. Defined names are not handled here, as
// the handler has already filed them by then.
void ReadWorkbookParts(const xlsx::TCT_Workbook& root, TXc12Manager& manager,
                       const TPartXmlError& onXmlError, const TSkipItem& skip,
                       const TNoteItem& note) {
  ReadSettings(root, manager.GetWorkbook());
  const xlsx::TCT_ExternalReferenceXpgList& links = root.ExternalReferences().ExternalReference();
  // File order is kept, because a link's position is the number by which formulas refer to it.
  for (int index = 0; index < links.Count(); ++index)
    ReadExternalLink(manager, links.GetItems(index).Id(), onXmlError, skip);
  ReadPivotCaches(root, manager, note);
}

}  // namespace sscore
