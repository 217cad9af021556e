#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSSheetSubParts_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/spreadsheetml/xpgParseDocPropsApp.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"

#include <cmath>
#include <typeinfo>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace app = spreadsheetml::xpgParseDocPropsApp;

namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::uint32_t kDefaultPaperSize = 9;  // A4

// One cell for a one-cell area, first and last cell joined by a colon otherwise, empty when
// unset.
std::string AreaText(const ssruntime::TXLSCellArea& area) {
  if (area.Row1 < 0 || area.Col1 < 0 || area.Row2 < area.Row1 || area.Col2 < area.Col1) return {};
  if (area.Row1 == area.Row2 && area.Col1 == area.Col2)
    return ssruntime::ColRowToRefStr(area.Col1, area.Row1);
  return ssruntime::AreaToRefStr(area.Col1, area.Row1, area.Col2, area.Row2);
}

// The sheet's views; a sheet without any gets the default one (the first sheet's tab
// selected).
void FillSheetViews(const TXc12DataWorksheet& sheet, bool first, xlsx::TCT_SheetViews& views) {
  if (sheet.SheetViews.Count() == 0) {
    xlsx::TCT_SheetView& view = views.SheetView().Add();
    view.SetTabSelected(first);
    view.SetWorkbookViewId(0);
    return;
  }
  for (int index = 0; index < sheet.SheetViews.Count(); ++index) {
    const TXc12SheetView& model = sheet.SheetViews.GetItems(index);
    xlsx::TCT_SheetView& view = views.SheetView().Add();
    view.SetWindowProtection(model.WindowProtection);
    view.SetShowFormulas(model.ShowFormulas);
    view.SetShowGridLines(model.ShowGridLines);
    view.SetShowRowColHeaders(model.ShowRowColHeaders);
    view.SetShowZeros(model.ShowZeros);
    view.SetRightToLeft(model.RightToLeft);
    view.SetTabSelected(model.TabSelected);
    view.SetShowRuler(model.ShowRuler);
    view.SetShowOutlineSymbols(model.ShowOutlineSymbols);
    view.SetDefaultGridColor(model.DefaultGridColor);
    view.SetShowWhiteSpace(model.ShowWhiteSpace);
    view.SetView(model.View);
    view.SetTopLeftCell(AreaText(model.TopLeftCell));
    view.SetColorId(model.ColorId);
    view.SetZoomScale(model.ZoomScale);
    view.SetZoomScaleNormal(model.ZoomScaleNormal);
    view.SetZoomScaleSheetLayoutView(model.ZoomScaleSheetLayoutView);
    view.SetZoomScalePageLayoutView(model.ZoomScalePageLayoutView);
    view.SetWorkbookViewId(model.WorkbookViewId);
  }
}

}  // namespace

std::string XLSXNumberText(double value) {
  return ssruntime::XmlFloatToStr(value);
}

TXLSWriteXLSX::TXLSWriteXLSX(TXc12Manager& manager, TXLSWorkbook& workbook)
    : FManager(manager), FWorkbook(workbook), FDoc(std::make_unique<xlsx::TXPGDocXLSX>()) {}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

void TXLSWriteXLSX::SaveToStream(ssruntime::TStream& stream) {
  // Formula texts decoded for the file use the file's separators; the user's come back after.
  platform::TFormatSettingsGuard settings;
  platform::FormatSettings().DecimalSeparator = '.';
  platform::FormatSettings().ListSeparator = ',';

  TXc12FileData& data = FManager.GetFileData();
  data.BeginWrite(stream);
  data.GetContainer().CreateWorkbook(FMacroEnabled);
  WriteAppProperties();
  WriteStyles();
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    TXLSWorksheet& sheet = FWorkbook.GetItems(index);
    if (sheet.Model().ChartSheet)
      WriteChartsheet(FManager, sheet.Model());
    else
      WriteWorksheet(sheet);
  }
  if (FManager.GetSST().Count() > 0) WriteSharedStrings();
  WriteWorkbook();
  data.EndWrite();
}

void TXLSWriteXLSX::SetMainNamespace(bool withRelationships) {
  auto& namespaces = FDoc->Root().Namespaces();
  namespaces.Clear();
  namespaces.AddNameValue("xmlns", std::string(kMainNamespace));
  if (withRelationships) namespaces.AddNameValue("xmlns:r", std::string(kRelationshipsNamespace));
}

void TXLSWriteXLSX::SavePart(ssruntime::TOPCItem& item, const std::type_info& rootClass) {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  FDoc->SaveToStream(*stream, rootClass);
  container.CloseWriteStream(item, std::move(stream));
  // A sheet's item is closed by the container with the sheet.
  if (&item != container.CurrentSheet()) container.CloseItem(item);
}

void TXLSWriteXLSX::WriteAppProperties() {
  app::TXPGDocDocPropsApp& doc = FManager.GetFileData().GetAppDocument();
  auto& properties = doc.GetProperties();
  properties.SetApplication("Microsoft Excel");
  properties.SetAppVersion("12.000");
  auto& pairs = properties.HeadingPairs().Vector();
  pairs.SetBaseType(app::kST_VectorBaseType_variant);
  pairs.SetSize(2);
  auto& variants = pairs.Create_Variant();
  variants.Clear();
  variants.Add().SetLpstr("Worksheets");
  variants.Add().SetI4(FWorkbook.Count());
  auto& titles = properties.TitlesOfParts().Vector();
  titles.SetBaseType(app::kST_VectorBaseType_lpstr);
  titles.SetSize(FWorkbook.Count());
  titles.Lpstr().Clear();
  for (int index = 0; index < FWorkbook.Count(); ++index)
    titles.Lpstr().Add(FWorkbook.GetItems(index).GetName());
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out);
  out.SetPosition(0);
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  container.CloseItem(container.AddDocPropsApp(out));
}

void TXLSWriteXLSX::WriteStyles() {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  ssruntime::TOPCItem& item = container.CreateStyles();
  // The style sheet is small and its element tree has no Clear: a document of its own.
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  FillStyleSheet(FManager.GetStyleSheet(), doc.GetStyleSheet());
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  doc.SaveToStream(*stream, typeid(xlsx::TCT_Stylesheet));
  container.CloseWriteStream(item, std::move(stream));
  container.CloseItem(item);
}

// --- Worksheets -------------------------------------------------------------------------------

void TXLSWriteXLSX::WriteWorksheet(TXLSWorksheet& sheet) {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  TXc12FileData& data = FManager.GetFileData();
  ssruntime::TOPCItem& item = container.CreateWorksheet(sheet.Index() + 1);
  data.WriteSheetParts(sheet.Index(), item);
  const std::string drawingId = WriteDrawing(sheet, item);
  WriteWorksheetSubParts(FManager, sheet.Model(), item, FDoc->GetWorksheet());
  SetMainNamespace(true);

  FSheet = &sheet;
  const TXc12DataWorksheet& model = sheet.Model();
  xlsx::TCT_Worksheet& root = FDoc->GetWorksheet();
  if (!drawingId.empty()) root.Drawing().SetId(drawingId);
  root.Dimension().SetRef(AreaText(model.GetDimension()));
  FillSheetViews(model, sheet.Index() == 0, root.SheetViews());
  root.SheetFormatPr().SetBaseColWidth(static_cast<std::int32_t>(model.SheetFormatPr.BaseColWidth));
  root.SheetFormatPr().SetDefaultRowHeight(
      model.SheetFormatPr.DefaultRowHeight > 0 ? model.SheetFormatPr.DefaultRowHeight : 15);
  FItemCursor = 0;
  if (model.Columns.Count() > 0) {
    root.Cols().Clear();
    root.Cols().Add();
    FDoc->SetOnWriteCol([this](xlsx::TCT_Col* col, bool& more) { NextCol(col, more); });
  }
  root.SheetData().SetOnWriteItem([this](xlsx::TCT_Row* row, bool& more) { NextRow(row, more); });
  root.SheetData().Item().SetOnWriteItem(
      [this](xlsx::TCT_Cell* cell, bool& more) { NextCell(cell, more); });
  FMergeCursor = 0;
  root.MergeCells().SetCount(model.MergedCells().Count());
  root.MergeCells().SetOnWriteItem(
      [this](xlsx::TCT_MergeCell* merged, bool& more) { NextMergedCell(merged, more); });
  const TXc12PageMargins& margins = model.PageMargins;
  root.PageMargins().SetLeft(margins.Left);
  root.PageMargins().SetRight(margins.Right);
  root.PageMargins().SetTop(margins.Top);
  root.PageMargins().SetBottom(margins.Bottom);
  root.PageMargins().SetHeader(margins.Header);
  root.PageMargins().SetFooter(margins.Footer);
  // A page setup without a paper size takes the workbook's default: never 0 in a file.
  root.PageSetup().SetPaperSize(static_cast<std::int32_t>(
      model.PageSetup.PaperSize != 0 ? model.PageSetup.PaperSize : kDefaultPaperSize));
  sheet.Cells().SetIterateRow(-1);
  SavePart(item, typeid(xlsx::TCT_Worksheet));
  root.Clear();
  root.SheetData().SetOnWriteItem(nullptr);
  root.SheetData().Item().SetOnWriteItem(nullptr);
  root.MergeCells().SetOnWriteItem(nullptr);
  FDoc->SetOnWriteCol(nullptr);
  FSheet = nullptr;
  container.CloseSheet();
}

void TXLSWriteXLSX::NextCol(xlsx::TCT_Col* col, bool& more) {
  const TXc12Columns& columns = FSheet->Model().Columns;
  more = FItemCursor < columns.Count();
  if (!more) return;
  FillColumn(columns.GetItems(FItemCursor++), *col);
}

void TXLSWriteXLSX::NextMergedCell(xlsx::TCT_MergeCell* merged, bool& more) {
  const TXc12MergedCells& areas = FSheet->Model().MergedCells();
  // Asked without an item: whether the sheet has merged areas at all.
  if (merged == nullptr) {
    more = areas.Count() > 0;
    return;
  }
  more = FMergeCursor < areas.Count();
  if (!more) return;
  const TCellArea& area = areas.GetItems(FMergeCursor++);
  merged->SetRef(
      ssruntime::AreaToRefStr(area.GetCol1(), area.GetRow1(), area.GetCol2(), area.GetRow2()));
}

void TXLSWriteXLSX::NextRow(xlsx::TCT_Row* row, bool& more) {
  TXLSCellMMU& cells = FSheet->Cells();
  more = cells.IterateNextRow();
  if (!more) return;
  row->Clear();
  row->FR = cells.CurrentRow() + 1;
  const std::uint8_t* attrs = cells.CurrentRowAttrs();
  if (attrs != nullptr) FillRowAttributes(attrs, *row);
  cells.RewindRow();
}

void TXLSWriteXLSX::NextCell(xlsx::TCT_Cell* cell, bool& more) {
  TXLSCellMMU& cells = FSheet->Cells();
  more = cells.IterateNextCol();
  if (!more) return;
  FillCell(cells, *cell);
}

// --- Shared strings ---------------------------------------------------------------------------

void TXLSWriteXLSX::WriteSharedStrings() {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  ssruntime::TOPCItem& item = container.CreateSharedStrings();
  SetMainNamespace(false);
  xlsx::TCT_Sst& sst = FDoc->GetSst();
  sst.SetCount(FManager.GetSST().Count());
  FItemCursor = 0;
  FItemLimit = FManager.GetSST().Count();
  sst.SetOnWriteItem([this](xlsx::TCT_Rst* rst, bool& more) { NextString(rst, more); });
  SavePart(item, typeid(xlsx::TCT_Sst));
  sst.SetOnWriteItem(nullptr);
  sst.Clear();
}

void TXLSWriteXLSX::NextString(xlsx::TCT_Rst* item, bool& more) {
  more = FItemCursor < FItemLimit;
  if (!more) return;
  const int index = FItemCursor++;
  TXc12DataSST& table = FManager.GetSST();
  if (table.GetItems(index) == nullptr) return;  // a freed slot: an si without text
  const std::string_view text = table.GetItemText(index);
  if (!table.IsFormatted(index)) {
    item->SetT(std::string(text));
    return;
  }
  FillRichText(text, table.GetFontRuns(index), *item);
}

// --- Workbook ---------------------------------------------------------------------------------

// The workbook part: small, in a document of its own, built in memory.
void TXLSWriteXLSX::WriteWorkbook() {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  const TXc12DataWorkbook& model = FManager.GetWorkbook();
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  doc.Root().Namespaces().AddNameValue("xmlns:r", std::string(kRelationshipsNamespace));
  xlsx::TCT_Workbook& root = doc.GetWorkbook();
  root.FileVersion().SetAppName(model.FileVersion.AppName());
  root.FileVersion().SetLastEdited(model.FileVersion.LastEdited());
  root.FileVersion().SetLowestEdited(model.FileVersion.LowestEdited());
  root.FileVersion().SetRupBuild(model.FileVersion.RupBuild());
  root.FileVersion().SetCodeName(model.FileVersion.CodeName());
  const TXc12WorkbookPr& properties = model.WorkbookPr;
  xlsx::TCT_WorkbookPr& pr = root.WorkbookPr();
  pr.SetDate1904(properties.Date1904);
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
  }
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    // The container gives back the item made when the sheet was written; sheets are numbered
    // 1..n in order whatever ids they were read with.
    ssruntime::TOPCItem& sheetItem = FWorkbook.GetItems(index).Model().ChartSheet
                                         ? container.CreateChartsheet(index + 1)
                                         : container.CreateWorksheet(index + 1);
    xlsx::TCT_Sheet& sheet = root.Sheets().Sheet().Add();
    sheet.SetName(FWorkbook.GetItems(index).GetName());
    sheet.SetSheetId(index + 1);
    sheet.SetState(FWorkbook.GetItems(index).Model().State);
    sheet.SetId(sheetItem.GetRId());
  }
  container.CloseSheet();
  const TXc12CalcPr& calc = model.CalcPr;
  xlsx::TCT_CalcPr& calcPr = root.CalcPr();
  calcPr.SetCalcId(static_cast<std::int32_t>(calc.CalcId));
  calcPr.SetCalcMode(calc.CalcMode);
  calcPr.SetFullCalcOnLoad(calc.FullCalcOnLoad);
  calcPr.SetRefMode(calc.RefMode);
  calcPr.SetIterate(calc.Iterate);
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(xlsx::TCT_Workbook));
  out.SetPosition(0);
  ssruntime::TOPCItem& workbook = *container.Workbook();
  container.WriteItem(workbook, out);
  container.CloseItem(workbook);
}

}  // namespace sscore
