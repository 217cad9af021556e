/*
 * Names, finds and streams the parts of a spreadsheet package on top of the generic container in
 * TOPCContainer. Control starts at Open or CreateWorkbook, which set the workbook item that
 * sheets, styles, shared strings and caches hang from. Opening or creating a sheet or drawing
 * makes it current, and later calls resolve their relationship ids or hang new parts under that
 * current item, so parents must come before children. Writing methods build a part name relative
 * to the parent and pass it to CreateItem. Most reading methods funnel into ReadAndClose, while
 * sheets, drawings and tables stay open until their Close call.
 */
#include "spreadsheet/runtime/XLSOPCXLSX5.h"

#include <cstdio>

namespace ssruntime {

namespace {

constexpr std::string_view kCtWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kCtMacroWorkbook =
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
constexpr std::string_view kCtWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kCtChartsheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
constexpr std::string_view kCtSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kCtStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kCtConnections =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml";
constexpr std::string_view kCtExternalLink =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
constexpr std::string_view kCtPivotCacheDefinition =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
constexpr std::string_view kCtPivotCacheRecords =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
constexpr std::string_view kCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr std::string_view kCtComments =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr std::string_view kCtTable =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr std::string_view kCtQueryTable =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml";
constexpr std::string_view kCtPivotTable =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
constexpr std::string_view kCtChart =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kCtChartStyle = "application/vnd.ms-office.chartstyle+xml";
constexpr std::string_view kCtChartColors = "application/vnd.ms-office.chartcolorstyle+xml";
// Besides labelling the written part, this value is compared in ReadDocPropsCore to find the part
// by content type.
constexpr std::string_view kCtCoreProperties =
    "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view kCtExtendedProperties =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr std::string_view kCtTheme = "application/vnd.openxmlformats-officedocument.theme+xml";

// The part name pattern with its number ("worksheets/sheet%d.xml").
std::string Numbered(const char* pattern, int number) {
  // The pattern must hold exactly one %d. Numbered("worksheets/sheet%d.xml", 3) gives
  // "worksheets/sheet3.xml". A longer result would be cut at 127 characters, which the short
  // patterns used here do not reach.
  char text[128];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

}  // namespace

TOPC_XLSX::TOPC_XLSX() {
  FContentTypes.SetSpreadsheet(true);
  FContentTypes.Clear();
  FFlagOpenedAsRead = true;
  FRelsNamespace = std::string(kPackageRelationshipsNamespace);
}

// FWorkbook is set here, before the workbook part itself is read, so styles or sheets can be asked
// for without calling ReadWorkbook first.
void TOPC_XLSX::Open(TStream& stream, bool usePlatformZip) {
  TOPCContainer::Open(stream, usePlatformZip);
  Root().FindItemsOfType(kRelOfficeDocument, FSearch, true);
  if (FSearch.size() != 1) {
    // Not a workbook package: closed again, so that the container can open another one.
    const bool none = FSearch.empty();
    // The emptiness of the search is noted above because Clear empties FSearch, and the message
    // depends on it. Clear also leaves FWorkbook null, so a failed Open leaves no workbook behind.
    FState = kOPCStateClosed;
    Clear();
    throw ESpreadsheet(none ? "Can not find workbook in OPC" : "More than one workbook in OPC");
  }
  FWorkbook = &FSearch.front()->Part();
  FSearch.clear();
  FWorkbook->FindItemsOfType(kRelCalcChain, FSearch, true);
  for (TOPCItem* item : FSearch) item->FlagRead();
  FSearch.clear();
}

void TOPC_XLSX::OpenWrite(TStream& stream, bool usePlatformZip) {
  TOPCContainer::OpenWrite(stream, usePlatformZip);
  // The counters are incremented before use, so zero here makes the first table table1.xml.
  FPrinterSettingsCount = 0;
  FChartCount = 0;
  FTableCount = 0;
  FQueryTableCount = 0;
  FPivotTableCount = 0;
}

// With FWorkbook null again, CreateWorkbook passes its check and calls that need a workbook raise
// instead of using the former item.
void TOPC_XLSX::Close() {
  TOPCContainer::Close();
  FWorkbook = nullptr;
}

// The item pointers are plain references into the container, not owned here. They are nulled along
// with its contents, so the Check methods raise until a new item is opened or created.
void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  FSearch.clear();
  FWorkbook = nullptr;
  FCurrentSheet = nullptr;
  FCurrentDrawing = nullptr;
  FCurrentTable = nullptr;
}

// The Check methods turn a missing parent into an exception before it is dereferenced. They are
// const yet return a mutable item, which lets const queries such as GetPivotTableIds share them.
TOPCItem& TOPC_XLSX::CheckWorkbookOpen() const {
  if (FWorkbook == nullptr) throw ESpreadsheet("OPC Workbook is not open.");
  return *FWorkbook;
}

TOPCItem& TOPC_XLSX::CheckSheetOpen() const {
  if (FCurrentSheet == nullptr) throw ESpreadsheet("OPC Sheet is not open.");
  return *FCurrentSheet;
}

// The current drawing can also come from SetCurrentDrawing, so having one does not imply that a
// sheet is current.
TOPCItem& TOPC_XLSX::CheckDrawingOpen() const {
  if (FCurrentDrawing == nullptr) throw ESpreadsheet("OPC Drawing is not open.");
  return *FCurrentDrawing;
}

// Only OpenTable sets the current table. CreateTable does not, so a writer passes the table item
// to CreateQueryTable itself.
TOPCItem& TOPC_XLSX::CheckTableOpen() const {
  if (FCurrentTable == nullptr) throw ESpreadsheet("OPC Table is not open.");
  return *FCurrentTable;
}

// -------------------------------------------------------------------------------- writing

TOPCItem& TOPC_XLSX::CreateWorkbook(bool macroEnabled) {
  // A second workbook would add another officeDocument relationship to the root, and Open rejects
  // a package with more than one.
  if (FWorkbook != nullptr) throw ESpreadsheet("OPC workbook is open");
  FWorkbook = &CreateItem(Root(), kRelOfficeDocument, macroEnabled ? kCtMacroWorkbook : kCtWorkbook,
                          "xl/workbook.xml");
  return *FWorkbook;
}

// The target is relative to the workbook: number 3 becomes xl/worksheets/sheet3.xml. The new sheet
// replaces the current one without closing it, so call CloseSheet before creating the next.
TOPCItem& TOPC_XLSX::CreateWorksheet(int number) {
  FCurrentSheet = &CreateItem(CheckWorkbookOpen(), kRelWorksheet, kCtWorksheet,
                              Numbered("worksheets/sheet%d.xml", number));
  return *FCurrentSheet;
}

// Chart sheets have their own folder, so chart sheet 1 and worksheet 1 do not clash. Both kinds
// share FCurrentSheet, and CloseSheet serves either.
TOPCItem& TOPC_XLSX::CreateChartsheet(int number) {
  FCurrentSheet = &CreateItem(CheckWorkbookOpen(), kRelChartsheet, kCtChartsheet,
                              Numbered("chartsheets/sheet%d.xml", number));
  return *FCurrentSheet;
}

TOPCItem& TOPC_XLSX::CreateSharedStrings() {
  return CreateItem(CheckWorkbookOpen(), kRelSharedStrings, kCtSharedStrings, "sharedStrings.xml");
}

TOPCItem& TOPC_XLSX::CreateStyles() {
  return CreateItem(CheckWorkbookOpen(), kRelStyles, kCtStyles, "styles.xml");
}

TOPCItem& TOPC_XLSX::CreateConnections() {
  return CreateItem(CheckWorkbookOpen(), kRelConnections, kCtConnections, "connections.xml");
}

// The numbered name is a proposal: it goes through FreeTarget with the parent, and the result
// becomes the target. Methods that skip FreeTarget use the caller's number as it stands.
TOPCItem& TOPC_XLSX::CreateExternalLink(int number) {
  return CreateItem(
      CheckWorkbookOpen(), kRelExternalLink, kCtExternalLink,
      FreeTarget(CheckWorkbookOpen(), Numbered("externalLinks/externalLink%d.xml", number)));
}

// The same number must be passed for the workbook and for the pivot table. Number 2 gives
// pivotCache/pivotCacheDefinition2.xml from xl/ and ../pivotCache/pivotCacheDefinition2.xml from
// xl/pivotTables/, and both resolve to one part.
TOPCItem& TOPC_XLSX::CreatePivotCacheDefinition(TOPCItem* parent, int number) {
  // The cache lives beside the workbook part; a pivot table's relationship reaches it from its
  // own folder.
  if (parent != nullptr && parent != FWorkbook)
    return CreateItem(*parent, kRelPivotCacheDefinition, kCtPivotCacheDefinition,
                      Numbered("../pivotCache/pivotCacheDefinition%d.xml", number));
  // A null parent means the workbook, and this path raises when there is none.
  return CreateItem(CheckWorkbookOpen(), kRelPivotCacheDefinition, kCtPivotCacheDefinition,
                    Numbered("pivotCache/pivotCacheDefinition%d.xml", number));
}

// The parent is the cache definition. The target has no folder, so the records land beside it, as
// in xl/pivotCache/pivotCacheRecords2.xml.
TOPCItem& TOPC_XLSX::CreatePivotCacheRecords(TOPCItem& parent, int number) {
  return CreateItem(parent, kRelPivotCacheRecords, kCtPivotCacheRecords,
                    Numbered("pivotCacheRecords%d.xml", number));
}

// The sheet is the caller's, not necessarily the current one, but the new drawing becomes current
// and receives what CreateChart and CreateImage add next.
TOPCItem& TOPC_XLSX::CreateDrawing(TOPCItem& sheet, int number) {
  FCurrentDrawing = &CreateItem(sheet, kRelDrawing, kCtDrawing,
                                FreeTarget(sheet, Numbered("../drawings/drawing%d.xml", number)));
  return *FCurrentDrawing;
}

// Unlike CreateDrawing, this leaves the current drawing alone, so charts and images keep going to
// the drawing set before.
TOPCItem& TOPC_XLSX::CreateVmlDrawing(TOPCItem& sheet, int number) {
  return CreateItem(sheet, kRelVmlDrawing, "",
                    FreeTarget(sheet, Numbered("../drawings/vmlDrawing%d.vml", number)));
}

// The target climbs one folder and stops there: from xl/worksheets/, number 1 is xl/comments1.xml.
TOPCItem& TOPC_XLSX::CreateComments(TOPCItem& sheet, int number) {
  return CreateItem(sheet, kRelComments, kCtComments,
                    FreeTarget(sheet, Numbered("../comments%d.xml", number)));
}

TOPCItem& TOPC_XLSX::CreateTable(TOPCItem& sheet) {
  return CreateItem(sheet, kRelTable, kCtTable,
                    FreeTarget(sheet, Numbered("../tables/table%d.xml", ++FTableCount)));
}

// The query table hangs from the table part, not from the sheet, which is why ReadQueryTable looks
// under the current table.
TOPCItem& TOPC_XLSX::CreateQueryTable(TOPCItem& table) {
  return CreateItem(
      table, kRelQueryTable, kCtQueryTable,
      FreeTarget(table, Numbered("../queryTables/queryTable%d.xml", ++FQueryTableCount)));
}

TOPCItem& TOPC_XLSX::CreatePivotTable() {
  // Checked before the counter moves, so a call without a sheet raises and uses up no number.
  TOPCItem& sheet = CheckSheetOpen();
  return CreateItem(
      sheet, kRelPivotTable, kCtPivotTable,
      FreeTarget(sheet, Numbered("../pivotTables/pivotTable%d.xml", ++FPivotTableCount)));
}

// FChartCount also numbers the style and colors parts, so create those for a chart before calling
// CreateChart again.
TOPCItem& TOPC_XLSX::CreateChart() {
  TOPCItem& drawing = CheckDrawingOpen();
  return CreateItem(drawing, kRelChart, kCtChart,
                    FreeTarget(drawing, Numbered("../charts/chart%d.xml", ++FChartCount)));
}

// The counter is read, not advanced: after the third chart the proposed name is style3.xml, beside
// the chart, and CreateChartColors proposes colors3.xml. A later CreateChart would shift both
// numbers.
TOPCItem& TOPC_XLSX::CreateChartStyle(TOPCItem& chart) {
  return CreateItem(chart, kRelChartStyle, kCtChartStyle,
                    FreeTarget(chart, Numbered("style%d.xml", FChartCount)));
}

TOPCItem& TOPC_XLSX::CreateChartColors(TOPCItem& chart) {
  return CreateItem(chart, kRelChartColorStyle, kCtChartColors,
                    FreeTarget(chart, Numbered("colors%d.xml", FChartCount)));
}

// The extension comes without its dot, which the pattern already ends with: 4 and "png" give
// ../media/image4.png. The number is used unchanged, so drawings in the same folder that pass the
// same number and extension name the same part.
TOPCItem& TOPC_XLSX::CreateImage(int number, std::string_view extension) {
  TOPCItem& drawing = CheckDrawingOpen();
  return CreateItem(drawing, kRelImage, "",
                    Numbered("../media/image%d.", number) + std::string(extension));
}

TOPCItem& TOPC_XLSX::AddHyperlink(TOPCItem& sheet, std::string_view target) {
  return CreateExternalItem(sheet, kRelHyperlink, target);
}

TOPCItem& TOPC_XLSX::AddExternalLinkPath(TOPCItem& item, std::string_view target) {
  return CreateExternalItem(item, kRelExternalLinkPath, target);
}

std::string TOPC_XLSX::AddPrinterSettings(TOPCItem& parent, TStream& stream) {
  TOPCItem& item =
      CreateItem(parent, kRelPrinterSettings, "",
                 Numbered("../printerSettings/printerSettings%d.bin", ++FPrinterSettingsCount));
  WriteItem(item, stream);
  CloseItem(item);
  return item.GetRId();
}

// The document properties hang from the package root, so they can be added without a workbook,
// whereas AddTheme needs one.
TOPCItem& TOPC_XLSX::AddDocPropsCore(TStream& stream) {
  TOPCItem& item = CreateItem(Root(), kRelCoreProperties, kCtCoreProperties, "docProps/core.xml");
  WriteItem(item, stream);
  return item;
}

TOPCItem& TOPC_XLSX::AddDocPropsApp(TStream& stream) {
  TOPCItem& item =
      CreateItem(Root(), kRelExtendedProperties, kCtExtendedProperties, "docProps/app.xml");
  WriteItem(item, stream);
  return item;
}

TOPCItem& TOPC_XLSX::AddTheme(TStream& stream, int number) {
  TOPCItem& item =
      CreateItem(CheckWorkbookOpen(), kRelTheme, kCtTheme, Numbered("theme/theme%d.xml", number));
  WriteItem(item, stream);
  return item;
}

// Does nothing without a current sheet, so a repeated call has no effect. The current drawing and
// table are not touched and have their own Close calls.
void TOPC_XLSX::CloseSheet() {
  if (FCurrentSheet != nullptr) CloseItem(*FCurrentSheet);
  FCurrentSheet = nullptr;
}

void TOPC_XLSX::CloseDrawing() {
  if (FCurrentDrawing != nullptr) CloseItem(*FCurrentDrawing);
  FCurrentDrawing = nullptr;
}

void TOPC_XLSX::CloseTable() {
  if (FCurrentTable != nullptr) CloseItem(*FCurrentTable);
  FCurrentTable = nullptr;
}

// -------------------------------------------------------------------------------- reading

std::unique_ptr<TStream> TOPC_XLSX::ReadAndClose(TOPCItem* item) {
  // A relationship to a part the package does not hold leads nowhere: as if it were not there.
  if (item == nullptr || !HasPart(item->GetFullName())) return nullptr;
  // The stream is taken while the item is open, and the item is closed before returning, so
  // callers of the Read methods have only the stream to look after.
  auto stream = OpenItemStream(*item);
  CloseItem(*item);
  return stream;
}

// Raises when no item is found for the id. A relationship whose part is absent passes this step,
// so a Read method built on it raises for a missing relationship but returns null for a missing
// part.
TOPCItem& TOPC_XLSX::OpenOrFail(TOPCItem& parent, std::string_view relType, std::string_view id,
                                const std::string& message) {
  TOPCItem* item = OpenItemById(parent, relType, id);
  if (item == nullptr) throw ESpreadsheet(message);
  return *item;
}

std::unique_ptr<TStream> TOPC_XLSX::ReadWorkbook() {
  TOPCItem* item = OpenItemByType(Root(), kRelOfficeDocument);
  // Replaced only when found, so a miss keeps the workbook set earlier. It stays set after
  // ReadAndClose closes the item, because later reads look up their parts under it.
  if (item != nullptr) FWorkbook = item;
  return ReadAndClose(item);
}

// Styles, shared strings and connections are optional: a missing relationship or part gives null,
// and only a missing workbook raises. They are found by type, so no id is needed.
std::unique_ptr<TStream> TOPC_XLSX::ReadStyles() {
  return ReadAndClose(OpenItemByType(CheckWorkbookOpen(), kRelStyles));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadSharedStrings() {
  return ReadAndClose(OpenItemByType(CheckWorkbookOpen(), kRelSharedStrings));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadConnections() {
  return ReadAndClose(OpenItemByType(CheckWorkbookOpen(), kRelConnections));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadDocPropsCore() {
  TOPCItem* item = OpenItemByType(Root(), kRelCoreProperties);
  // A relationship of a misspelt type still leads to the part by its content type: read, it is
  // written back as the core properties, not kept beside a second docProps/core.xml.
  for (int index = 0; item == nullptr && index < Root().Count(); ++index) {
    TOPCItem& child = Root().GetItems(index);
    // External children are skipped before their part is asked for, since their target lies
    // outside the package. The first child with a matching content type ends the loop.
    if (child.IsExternal() || ContentTypeOf(child.Part()) != kCtCoreProperties) continue;
    item = &child.Part();
    // This item was not reached through OpenItemByType, so its state is set to reading here,
    // before ReadAndClose takes the stream.
    item->SetState(kOPCStateReading);
  }
  return ReadAndClose(item);
}

// If the id is not found the exception comes before the assignment, and the previous current sheet
// stays. HasSheetPart lets a caller check first that the part exists.
std::unique_ptr<TStream> TOPC_XLSX::OpenWorksheet(std::string_view id) {
  FCurrentSheet =
      &OpenOrFail(CheckWorkbookOpen(), kRelWorksheet, id, "Can not find worksheet in OPC");
  return OpenItemStream(*FCurrentSheet);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartsheet(std::string_view id) {
  FCurrentSheet =
      &OpenOrFail(CheckWorkbookOpen(), kRelChartsheet, id, "Can not find worksheet in OPC");
  return OpenItemStream(*FCurrentSheet);
}

// A query that does not raise: no workbook, an empty or unknown id, or an external target all give
// false.
bool TOPC_XLSX::HasSheetPart(std::string_view id) const {
  const TOPCItem* item = FWorkbook && !id.empty() ? FWorkbook->FindById(id) : nullptr;
  return item != nullptr && !item->IsExternal() && HasPart(item->Part().GetFullName());
}

// Decided by the relationship type, not by the part's content. An unknown id also gives false, so
// false alone does not prove that the id is a worksheet.
bool TOPC_XLSX::IsChartsheet(std::string_view id) const {
  const TOPCItem* item = FWorkbook ? FWorkbook->FindById(id) : nullptr;
  return item != nullptr && item->RelType() == kRelChartsheet;
}

bool TOPC_XLSX::IsKeptSheet(std::string_view id) const {
  const TOPCItem* item = FWorkbook ? FWorkbook->FindById(id) : nullptr;
  if (item == nullptr) return false;
  const std::string& type = item->RelType();
  return type == kRelDialogsheet || type == kRelMacrosheet || type == kRelIntlMacrosheet;
}

// The two ids belong to different scopes: sheetId is looked up among the workbook's relationships,
// id among the sheet's own. An "rId1" can exist in both and mean different parts. The current
// sheet plays no role.
std::string TOPC_XLSX::GetSheetRelTarget(std::string_view sheetId, std::string_view id) const {
  const TOPCItem* sheet = CheckWorkbookOpen().FindById(sheetId);
  if (sheet == nullptr) throw ESpreadsheet("Can not find worksheet in OPC");
  return sheet->Part().TargetOfId(id);
}

// Reaches the comments without changing the current sheet. The sheet item is opened and closed
// again merely to serve as the parent of the lookup, and an unknown sheet gives null instead of
// raising.
std::unique_ptr<TStream> TOPC_XLSX::ReadSheetComments(std::string_view id) {
  TOPCItem* sheet = OpenItemById(CheckWorkbookOpen(), kRelWorksheet, id);
  if (sheet == nullptr) return nullptr;
  CloseItem(*sheet);
  return ReadAndClose(OpenItemByType(*sheet, kRelComments));
}

// The id is one of the current sheet's, so the sheet must be opened first. The drawing then
// becomes the scope for the ids given to ReadChart and ReadImage.
std::unique_ptr<TStream> TOPC_XLSX::OpenDrawing(std::string_view id) {
  FCurrentDrawing = &OpenOrFail(CheckSheetOpen(), kRelDrawing, id, "Can not find Drawing in OPC");
  return OpenItemStream(*FCurrentDrawing);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenTable(std::string_view id) {
  FCurrentTable = &OpenOrFail(CheckSheetOpen(), kRelTable, id, "Can not find Table in OPC");
  return OpenItemStream(*FCurrentTable);
}

std::unique_ptr<TStream> TOPC_XLSX::ReadVmlDrawing(std::string_view id) {
  return ReadAndClose(&OpenOrFail(CheckSheetOpen(), kRelVmlDrawing, id,
                                  "Can not find VmlDrawing " + std::string(id) + " in OPC"));
}

// Optional, unlike the VML drawing above: an id that is not found gives null.
std::unique_ptr<TStream> TOPC_XLSX::ReadPrinterSettings(std::string_view id) {
  return ReadAndClose(OpenItemById(CheckSheetOpen(), kRelPrinterSettings, id));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadPivotTable(std::string_view id) {
  TOPCItem& item = OpenOrFail(CheckSheetOpen(), kRelPivotTable, id,
                              "Can not find pivotTable " + std::string(id) + " in OPC");
  // Flagged before ReadAndClose checks for the part, so the flag is set even when null is
  // returned.
  item.FlagTreeRead();
  return ReadAndClose(&item);
}

// Appends to list without clearing it, and the result speaks for this sheet alone: a list already
// holding two ids keeps them, and false is returned, when the sheet has no pivot table.
bool TOPC_XLSX::GetPivotTableIds(std::vector<std::string>& list) const {
  TOPCItemList items;
  CheckSheetOpen().FindItemsOfType(kRelPivotTable, items, true);
  for (const TOPCItem* item : items) list.push_back(item->GetRId());
  return !items.empty();
}

std::unique_ptr<TStream> TOPC_XLSX::ReadQueryTable() {
  return ReadAndClose(OpenItemByType(CheckTableOpen(), kRelQueryTable));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadChart(std::string_view id) {
  return ReadAndClose(&OpenOrFail(CheckDrawingOpen(), kRelChart, id, "Can not find Chart in OPC"));
}

// Hands out the chart item itself, still open, because ReadChartStyle and ReadChartColors need it
// as the parent. GetItemStream gives its content, and closing it is left to the caller.
TOPCItem& TOPC_XLSX::OpenChartItem(std::string_view id) {
  return OpenOrFail(CheckDrawingOpen(), kRelChart, id, "Can not find Chart in OPC");
}

// The id comes from the chart's own relationships, not from the drawing's.
std::unique_ptr<TStream> TOPC_XLSX::ReadChartStyle(TOPCItem& chart, std::string_view id) {
  return ReadAndClose(&OpenOrFail(chart, kRelChartStyle, id,
                                  "Can not find chart style " + std::string(id) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadChartColors(TOPCItem& chart, std::string_view id) {
  return ReadAndClose(&OpenOrFail(chart, kRelChartColorStyle, id,
                                  "Can not find chart colors " + std::string(id) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::ReadImage(std::string_view id, std::string& target) {
  TOPCItem& item = OpenOrFail(CheckDrawingOpen(), kRelImage, id, "Can not find Image in OPC");
  // The drawing's own target: an image shared by several drawings is one item, whose target
  // is that of the drawing that reached it first.
  target = CheckDrawingOpen().TargetOfId(id);
  // The target is already filled in at this point, so the caller has it even when the image part
  // is missing and the stream is null.
  return ReadAndClose(&item);
}

// Like GetPivotTableIds, this adds to list and reports only whether the current drawing has
// images.
bool TOPC_XLSX::GetImageIds(std::vector<std::string>& list) const {
  TOPCItemList items;
  CheckDrawingOpen().FindItemsOfType(kRelImage, items, true);
  for (const TOPCItem* item : items) list.push_back(item->GetRId());
  return !items.empty();
}

std::unique_ptr<TStream> TOPC_XLSX::ReadPivotCacheDefinition(std::string_view id) {
  return ReadAndClose(
      &OpenOrFail(CheckWorkbookOpen(), kRelPivotCacheDefinition, id,
                  "Can not find pivotCacheDefintion " + std::string(id) + " in OPC"));
}

// A lookup in two steps: definitionId is found under the workbook, then recordsId among the
// relationships of that definition. The two messages tell which step failed.
std::unique_ptr<TStream> TOPC_XLSX::ReadPivotCacheRecords(std::string_view definitionId,
                                                          std::string_view recordsId) {
  TOPCItem& definition =
      OpenOrFail(CheckWorkbookOpen(), kRelPivotCacheDefinition, definitionId,
                 "Can not find pivotCacheDefintion " + std::string(definitionId) + " in OPC");
  return ReadAndClose(
      &OpenOrFail(definition, kRelPivotCacheRecords, recordsId,
                  "Can not find pivotCacheRecords " + std::string(recordsId) + " in OPC"));
}

// An unknown id raises, while a known link whose part is absent from the package gives null.
std::unique_ptr<TStream> TOPC_XLSX::ReadExternalLink(std::string_view id) {
  return ReadAndClose(
      &OpenOrFail(CheckWorkbookOpen(), kRelExternalLink, id, "Can not find ExternalLink in OPC"));
}

}  // namespace ssruntime
