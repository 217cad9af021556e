#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/core/xlsx/XLSSheetSubParts_p.h"
#include "spreadsheet/core/xlsx/XLSWorkbookParts_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"
#include "spreadsheet/runtime/XLSZLib5.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/runtime/xpgPXML.h"
#include "spreadsheet/spreadsheetml/xpgParseDocPropsApp.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"

#include <cmath>
#include <typeinfo>

#include <zlib.h>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace app = spreadsheetml::xpgParseDocPropsApp;

namespace {

// The last column and row a sheet has; a direct-write cell outside them is refused.
constexpr int kMaxWriteCol = 16383;
constexpr int kMaxWriteRow = 1048575;
// "Direct write: Cell columna and row can not be the same as previous".
constexpr int kErrorDirectWritePosition = 1005;

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// After the deflated rows of a sheet in their temporary file: their size (8 bytes), their
// CRC-32 (4 bytes) and the CRC-32 of the deflated bytes (4 bytes), least significant byte first.
constexpr std::int64_t kRowsTrailerSize = 16;

// Passes writes on to the target and keeps the CRC-32 of the bytes written.
class TCRCWriteStream : public ssruntime::TStream {
 public:
  explicit TCRCWriteStream(ssruntime::TStream& target) : FTarget(target) {}
  [[nodiscard]] std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t written = FTarget.Write(buffer, count);
    FCRC = static_cast<std::uint32_t>(
        crc32(FCRC, static_cast<const Bytef*>(buffer), static_cast<uInt>(written)));
    return written;
  }
  std::int64_t Seek(std::int64_t offset, ssruntime::TSeekOrigin origin) override {
    return FTarget.Seek(offset, origin);
  }
  std::uint32_t CRC() const { return FCRC; }

 private:
  ssruntime::TStream& FTarget;
  std::uint32_t FCRC = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
};

// One cell for a one-cell area, first and last cell joined by a colon otherwise, empty when
// unset.
std::string AreaText(const ssruntime::TXLSCellArea& area) {
  if (area.Row1 < 0 || area.Col1 < 0 || area.Row2 < area.Row1 || area.Col2 < area.Col1) return {};
  if (area.Row1 == area.Row2 && area.Col1 == area.Col2)
    return ssruntime::ColRowToRefStr(area.Col1, area.Row1);
  return ssruntime::AreaToRefStr(area.Col1, area.Row1, area.Col2, area.Row2);
}

// No sheet of the workbook has its tab selected: the active one gets it.
bool SelectsTab(TXc12Manager& manager, TXLSWorkbook& workbook, int sheetIndex) {
  for (int index = 0; index < workbook.Count(); ++index) {
    const TXc12SheetViews& views = workbook.GetItems(index).Model().SheetViews;
    for (int at = 0; at < views.Count(); ++at)
      if (views.GetItems(at).TabSelected) return false;
  }
  const TXc12BookViews& books = manager.GetWorkbook().BookViews;
  const int active = books.Count() > 0 ? static_cast<int>(books.GetItems(0).ActiveTab) : 0;
  return sheetIndex == (active >= 0 && active < workbook.Count() ? active : 0);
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
  FKeptSheetIds.assign(static_cast<std::size_t>(FWorkbook.Count()), std::string());
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    TXLSWorksheet& sheet = FWorkbook.GetItems(index);
    if (sheet.Model().KeptPart)
      FKeptSheetIds[static_cast<std::size_t>(index)] = WriteKeptSheet(FManager, sheet.Model());
    else if (sheet.Model().ChartSheet)
      WriteChartsheet(FManager, sheet.Model());
    else
      WriteWorksheet(sheet);
  }
  if (FManager.GetSST().Count() > 0) WriteSharedStrings();
  WriteConnectionsPart(FManager);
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
  FPart = stream.get();
  try {
    FDoc->SaveToStream(*stream, rootClass);
  } catch (...) {
    FPart = nullptr;
    throw;
  }
  FPart = nullptr;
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
  RestoreElement(FManager.GetStyleSheet().ExtLst, doc.GetStyleSheet().ExtLst());
  doc.GetStyleSheet().Fonts().Foreign().SetItems(FManager.GetStyleSheet().FontsForeign);
  RestoreDeclarations(FManager.GetStyleSheet().Declarations, doc.Root().Namespaces());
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
  data.WriteSheetParts(sheet.Model().SavedParts.get(), item);
  const std::string drawingId = WriteDrawing(sheet, item);
  WriteWorksheetSubParts(FManager, sheet.Model(), item, FDoc->GetWorksheet());
  SetMainNamespace(true);

  FSheet = &sheet;
  const TXc12DataWorksheet& model = sheet.Model();
  xlsx::TCT_Worksheet& root = FDoc->GetWorksheet();
  if (!drawingId.empty()) root.Drawing().SetId(drawingId);
  const std::shared_ptr<TXc12DataWorksheet::TWrittenRows> written = model.WrittenRows;
  root.Dimension().SetRef(AreaText(written ? written->Dimension : model.GetDimension()));
  const TSheetFeatureWriter features{model, container, item,
                                     SelectsTab(FManager, FWorkbook, sheet.Index())};
  FillSheetFeatures(features, root);
  RestoreElement(model.ExtLst, root.ExtLst());
  RestoreElement(model.LegacyDrawingHF, root.LegacyDrawingHF());
  RestoreElement(model.Picture, root.Picture());
  RestoreDeclarations(model.Declarations, FDoc->Root().Namespaces());
  FItemCursor = 0;
  if (model.Columns.Count() > 0) {
    root.Cols().Clear();
    root.Cols().Add();
    FDoc->SetOnWriteCol([this](xlsx::TCT_Col* col, bool& more) { NextCol(col, more); });
  }
  TXLSEventCell& event = FManager.GetEventCell();
  if (written) {
    sheet.Cells().SetIterateRow(-1);
    if (sheet.Cells().IterateNextRow())
      throw ESpreadsheetCore("Sheet \"" + sheet.GetName() +
                             "\" was given cells after its rows were written out");
    root.SheetData().SetOnWriteWhole(
        [this, &sheet](ssruntime::TXpgWriteXML& writer) { CopyWrittenRows(sheet, writer); });
  } else if (FManager.DirectWrite && FManager.OnWriteCell && event.SheetIndex == sheet.Index()) {
    // The application gives this sheet's cells; the cell store's are not written.
    event.Reset();
    root.SheetData().SetOnWriteItem(
        [this](xlsx::TCT_Row* row, bool& more) { NextRowDirect(row, more); });
    root.SheetData().Item().SetOnWriteItem(
        [this](xlsx::TCT_Cell* cell, bool& more) { NextCellDirect(cell, more); });
  } else {
    root.SheetData().SetOnWriteItem([this](xlsx::TCT_Row* row, bool& more) { NextRow(row, more); });
    root.SheetData().Item().SetOnWriteItem(
        [this](xlsx::TCT_Cell* cell, bool& more) { NextCell(cell, more); });
  }
  FMergeCursor = 0;
  root.MergeCells().SetCount(model.MergedCells().Count());
  root.MergeCells().SetOnWriteItem(
      [this](xlsx::TCT_MergeCell* merged, bool& more) { NextMergedCell(merged, more); });
  int linkCursor = 0;
  root.Hyperlinks().SetOnWriteItem([&](xlsx::TCT_Hyperlink* link, bool& more) {
    const TXc12Hyperlinks& links = model.Hyperlinks();
    more = link == nullptr ? links.Count() > 0 : linkCursor < links.Count();
    if (link != nullptr && more) FillHyperlink(links.Items(linkCursor++), features, *link);
  });
  sheet.Cells().SetIterateRow(-1);
  SavePart(item, typeid(xlsx::TCT_Worksheet));
  root.Clear();
  root.SheetData().SetOnWriteItem(nullptr);
  root.SheetData().Item().SetOnWriteItem(nullptr);
  root.SheetData().SetOnWriteWhole(nullptr);
  root.MergeCells().SetOnWriteItem(nullptr);
  root.Hyperlinks().SetOnWriteItem(nullptr);
  FDoc->SetOnWriteCol(nullptr);
  FSheet = nullptr;
  container.CloseSheet();
}

bool TXLSWriteXLSX::WriteOutRows(TXLSWorksheet& sheet) {
  TXc12DataWorksheet& model = sheet.Model();
  TXLSCellMMU& cells = sheet.Cells();
  if (model.ChartSheet || model.KeptPart || model.WrittenRows || cells.HasFormulas() ||
      !model.CellLinks.empty() || !model.RowForeign.empty())
    return false;
  platform::TFormatSettingsGuard settings;
  platform::FormatSettings().DecimalSeparator = '.';
  platform::FormatSettings().ListSeparator = ',';

  auto rows = std::make_shared<TXc12DataWorksheet::TWrittenRows>();
  // One temporary file for all the sheets of the workbook.
  for (int index = 0; index < FWorkbook.Count() && !rows->Data; ++index)
    if (const auto& other = FWorkbook.GetItems(index).Model().WrittenRows) rows->Data = other->Data;
  if (!rows->Data) rows->Data = std::make_shared<ssruntime::TSpillFile>();
  ssruntime::TSpillFile& file = *rows->Data;
  rows->Offset = file.Seek(0, ssruntime::TSeekOrigin::soEnd);
  sheet.UpdateDimension();
  rows->Dimension = model.GetDimension();
  xlsx::TCT_SheetData& data = FDoc->GetWorksheet().SheetData();
  FSheet = &sheet;
  data.SetOnWriteItem([this](xlsx::TCT_Row* row, bool& more) { NextRow(row, more); });
  data.Item().SetOnWriteItem([this](xlsx::TCT_Cell* cell, bool& more) { NextCell(cell, more); });
  const auto unbind = [&] {
    data.SetOnWriteItem(nullptr);
    data.Item().SetOnWriteItem(nullptr);
    data.Clear();
    FSheet = nullptr;
  };
  try {
    TCRCWriteStream deflated(file);
    // Ended without a last block: the blocks go into the sheet part as they are.
    ssruntime::TCompressionStream deflate(1, true, deflated);
    // The rows are rendered while deflate runs beside.
    deflate.RunInBackground();
    ssruntime::TXpgWriteXML writer;
    writer.BeginFragment(deflate);
    cells.SetIterateRow(-1);
    data.Write(writer, "sheetData");
    writer.Flush();
    deflate.Flush();
    const std::uint64_t size = deflate.TotalIn();
    const std::uint32_t crc = deflate.CRC32();
    deflate.FinishBlocks();
    const std::uint32_t deflatedCrc = deflated.CRC();
    // The size and CRC-32 of the rows and of their deflated bytes follow them: a file that
    // gives back anything else is refused when the rows are read again.
    std::uint8_t trailer[kRowsTrailerSize];
    for (int at = 0; at < 8; ++at) trailer[at] = static_cast<std::uint8_t>(size >> (8 * at));
    for (int at = 0; at < 4; ++at) trailer[8 + at] = static_cast<std::uint8_t>(crc >> (8 * at));
    for (int at = 0; at < 4; ++at)
      trailer[12 + at] = static_cast<std::uint8_t>(deflatedCrc >> (8 * at));
    file.WriteBuffer(trailer, sizeof trailer);
    file.Flush();
    rows->Length = file.Seek(0, ssruntime::TSeekOrigin::soEnd) - rows->Offset;
  } catch (...) {
    unbind();
    throw;
  }
  unbind();
  // The cells go without giving back their strings and formats: the rows written refer to them.
  cells.Clear();
  model.WrittenRows = std::move(rows);
  return true;
}

void TXLSWriteXLSX::CopyWrittenRows(TXLSWorksheet& sheet, ssruntime::TXpgWriteXML& writer) {
  const TXc12DataWorksheet::TWrittenRows& rows = *sheet.Model().WrittenRows;
  const std::int64_t deflated = rows.Length - kRowsTrailerSize;
  std::uint8_t trailer[kRowsTrailerSize];
  rows.Data->SetPosition(rows.Offset + deflated);
  rows.Data->ReadBuffer(trailer, sizeof trailer);
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t deflatedCrc = 0;
  for (int at = 7; at >= 0; --at) size = size << 8 | trailer[at];
  for (int at = 3; at >= 0; --at) crc = crc << 8 | trailer[8 + at];
  for (int at = 3; at >= 0; --at) deflatedCrc = deflatedCrc << 8 | trailer[12 + at];
  const auto broken = [&sheet] {
    return ESpreadsheetCore("The rows of sheet \"" + sheet.GetName() +
                            "\" did not come back whole from their temporary file");
  };

  rows.Data->SetPosition(rows.Offset);
  // A sheet part deflated into the zip takes the deflated rows as they are.
  writer.Flush();
  if (auto* part = dynamic_cast<ssruntime::TCompressionStream*>(FPart)) {
    if (part->AppendDeflated(*rows.Data, deflated, size, crc) != deflatedCrc) throw broken();
    return;
  }
  ssruntime::TDecompressionStream inflate(*rows.Data, deflated);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t got = 0;
  auto running = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  for (;;) {
    const std::size_t count = inflate.Read(buffer.data(), buffer.size());
    if (count == 0) break;
    got += count;
    running = static_cast<std::uint32_t>(crc32(running, buffer.data(), static_cast<uInt>(count)));
    writer.WriteBuffer(buffer.data(), count);
  }
  if (got != size || running != crc) throw broken();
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
  const TXc12DataWorksheet& model = FSheet->Model();
  if (const auto at = static_cast<std::size_t>(cells.CurrentRow()); at < model.RowForeign.size()) {
    if (const std::uint32_t set = model.RowForeign[at]; set != 0)
      row->FForeign.SetItems(model.RowForeignSets[set - 1]);
  }
  cells.RewindRow();
}

void TXLSWriteXLSX::NextRowDirect(xlsx::TCT_Row* row, bool& more) {
  FManager.DoWriteCell(true);
  TXLSEventCell& event = FManager.GetEventCell();
  more = event.IsValid();
  if (!more) return;
  row->Clear();
  row->FR = event.GetRow() + 1;
}

void TXLSWriteXLSX::NextCellDirect(xlsx::TCT_Cell* cell, bool& more) {
  TXLSEventCell& event = FManager.GetEventCell();
  FManager.DoWriteCell(false);
  more = event.IsValid();
  if (!more) return;
  cell->Clear();
  // A cell before the one written last (or at it), or outside the sheet, is refused.
  const bool inSheet = event.GetCol() >= 0 && event.GetCol() <= kMaxWriteCol &&
                       event.GetRow() >= 0 && event.GetRow() <= kMaxWriteRow;
  if (!inSheet || !FManager.CheckWriteCellPos()) {
    FManager.Errors().Error("", kErrorDirectWritePosition);
    event.ClearValue();
    more = event.IsValid();
    return;
  }
  FillEventCell(event, *cell);
  event.ClearValue();
}

void TXLSWriteXLSX::NextCell(xlsx::TCT_Cell* cell, bool& more) {
  TXLSCellMMU& cells = FSheet->Cells();
  more = cells.IterateNextCol();
  if (!more) return;
  FillCell(cells, *cell, FWorkbook.GetFormulaHandler(), FSheet->Index());
  const auto& links = FSheet->Model().CellLinks;
  if (links.empty()) return;
  const auto found = links.find({cells.CurrentRow(), cells.CurrentCol()});
  if (found == links.end()) return;
  cell->FCm = found->second.Cm;
  cell->FVm = found->second.Vm;
  cell->FPh = found->second.Ph;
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
  RestoreElement(FManager.GetSST().ExtLst, sst.ExtLst());
  RestoreDeclarations(FManager.GetSST().Declarations, FDoc->Root().Namespaces());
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
  if (const TXc12KeptXml* kept = table.GetKept(index)) {
    RestoreElement(*kept, *item);
    return;
  }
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
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  doc.Root().Namespaces().AddNameValue("xmlns:r", std::string(kRelationshipsNamespace));
  xlsx::TCT_Workbook& root = doc.GetWorkbook();
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    // The container gives back the item made when the sheet was written; sheets are numbered
    // 1..n in order whatever ids they were read with.
    const std::string& kept = FKeptSheetIds.at(static_cast<std::size_t>(index));
    xlsx::TCT_Sheet& sheet = root.Sheets().Sheet().Add();
    sheet.SetName(FWorkbook.GetItems(index).GetName());
    sheet.SetSheetId(index + 1);
    sheet.SetState(FWorkbook.GetItems(index).Model().State);
    if (!kept.empty()) {
      sheet.SetId(kept);
      continue;
    }
    ssruntime::TOPCItem& sheetItem = FWorkbook.GetItems(index).Model().ChartSheet
                                         ? container.CreateChartsheet(index + 1)
                                         : container.CreateWorksheet(index + 1);
    sheet.SetId(sheetItem.GetRId());
  }
  container.CloseSheet();
  FillWorkbookParts(FManager, root);
  RestoreElement(FManager.GetWorkbook().ExtLst, root.ExtLst());
  RestoreElement(FManager.GetWorkbook().KeptHead, root.Create_KeptHead());
  RestoreElement(FManager.GetWorkbook().KeptTail, root.Create_KeptTail());
  RestoreDeclarations(FManager.GetWorkbook().Declarations, doc.Root().Namespaces());
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(xlsx::TCT_Workbook));
  EndWorkbookParts(root);
  out.SetPosition(0);
  ssruntime::TOPCItem& workbook = *container.Workbook();
  container.WriteItem(workbook, out);
  container.CloseItem(workbook);
}

}  // namespace sscore
