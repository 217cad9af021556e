#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/runtime/xpgPXML.h"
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
  for (int index = 0; index < FWorkbook.Count(); ++index) WriteWorksheet(FWorkbook.GetItems(index));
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
  SetMainNamespace(true);

  FSheet = &sheet;
  xlsx::TCT_Worksheet& root = FDoc->GetWorksheet();
  root.SheetData().SetOnWriteItem([this](xlsx::TCT_Row* row, bool& more) { NextRow(row, more); });
  root.SheetData().Item().SetOnWriteItem(
      [this](xlsx::TCT_Cell* cell, bool& more) { NextCell(cell, more); });
  // Margins of a new sheet, as spreadsheet programs give them.
  xlsx::TCT_PageMargins& margins = root.PageMargins();
  margins.SetLeft(0.7);
  margins.SetRight(0.7);
  margins.SetTop(0.75);
  margins.SetBottom(0.75);
  margins.SetHeader(0.3);
  margins.SetFooter(0.3);
  root.PageSetup().SetPaperSize(sheet.GetPaperSize() != 0 ? sheet.GetPaperSize() : 9);
  sheet.Cells().SetIterateRow(-1);
  SavePart(item, typeid(xlsx::TCT_Worksheet));
  root.Clear();
  root.SheetData().SetOnWriteItem(nullptr);
  root.SheetData().Item().SetOnWriteItem(nullptr);
  FSheet = nullptr;
  container.CloseSheet();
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

// The workbook part holds the sheet list and the defaults a new workbook gets; it is small and
// built in memory.
void TXLSWriteXLSX::WriteWorkbook() {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  ssruntime::TMemoryStream out;
  ssruntime::TXpgWriteXML writer;
  writer.BeginWrite(out);
  writer.AddRawAttributes("xmlns=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" +
                          std::string(kRelationshipsNamespace) + "\"");
  writer.BeginElement("workbook");
  writer.AddAttribute("appName", "xl");
  writer.AddAttribute("lastEdited", "4");
  writer.AddAttribute("lowestEdited", "4");
  writer.AddAttribute("rupBuild", "4505");
  writer.EmptyElement("fileVersion");
  writer.AddAttribute("defaultThemeVersion", "124226");
  writer.EmptyElement("workbookPr");
  writer.BeginElement("bookViews");
  writer.AddAttribute("xWindow", "240");
  writer.AddAttribute("yWindow", "120");
  writer.AddAttribute("windowWidth", "18195");
  writer.AddAttribute("windowHeight", "11760");
  writer.EmptyElement("workbookView");
  writer.EndElement();
  writer.BeginElement("sheets");
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    // The container gives back the item made when the sheet was written.
    ssruntime::TOPCItem& sheetItem = container.CreateWorksheet(index + 1);
    writer.AddAttribute("name", FWorkbook.GetItems(index).GetName());
    writer.AddAttribute("sheetId", std::to_string(index + 1));
    writer.AddAttribute("r:id", sheetItem.GetRId());
    writer.EmptyElement("sheet");
  }
  container.CloseSheet();
  writer.EndElement();
  writer.AddAttribute("calcId", "125725");
  writer.EmptyElement("calcPr");
  writer.EndElement();
  writer.Flush();
  out.SetPosition(0);
  ssruntime::TOPCItem& workbook = *container.Workbook();
  container.WriteItem(workbook, out);
  container.CloseItem(workbook);
}

}  // namespace sscore
