#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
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

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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
// "Invalid cell reference \"%s\"": a direct-write cell outside the sheet.
constexpr int kErrorInvalidCellReference = 3004;

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// After each block of deflated rows of a sheet in their temporary file: their size (8 bytes),
// their CRC-32 (4 bytes) and the CRC-32 of the deflated bytes (4 bytes), least significant byte
// first.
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

using TWrittenRows = TXc12DataWorksheet::TWrittenRows;

// Widens the area to take in another; an unset one (Row1 < 0) adds nothing.
void Widen(ssruntime::TXLSCellArea& area, const ssruntime::TXLSCellArea& more) {
  if (more.Row1 < 0) return;
  if (area.Row1 < 0) {
    area = more;
    return;
  }
  area.Row1 = std::min(area.Row1, more.Row1);
  area.Row2 = std::max(area.Row2, more.Row2);
  area.Col1 = std::min(area.Col1, more.Col1);
  area.Col2 = std::max(area.Col2, more.Col2);
}

// A sheet the read workbook listed without a part, into which nothing was put since: listed
// again without one. Cells, columns or anything else given to it make it a worksheet.
bool ListedWithoutPart(const TXc12DataWorksheet& sheet) {
  return sheet.WithoutPart && !sheet.WrittenRows && sheet.Cells().GetLastRow() < 0 &&
         sheet.Columns.Count() == 0 && sheet.MergedCells().Count() == 0 &&
         sheet.Hyperlinks().Count() == 0 && sheet.Comments.Count() == 0 &&
         sheet.ConditionalFormats().Count() == 0 && sheet.DataValidations().Count() == 0 &&
         sheet.Tables.Count() == 0 && !sheet.Drawing().HasContent();
}

ESpreadsheetCore BrokenRows(const TXLSWorksheet& sheet) {
  return ESpreadsheetCore("The rows of sheet \"" + sheet.GetName() +
                          "\" did not come back whole from their temporary file");
}

ESpreadsheetCore LateCells(const TXLSWorksheet& sheet) {
  return ESpreadsheetCore("Sheet \"" + sheet.GetName() +
                          "\" was given cells after its rows were written out");
}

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

namespace {

// The row element of the next row of the store; false after the last.
bool FillNextRow(TXLSCellMMU& cells, xlsx::TCT_Row& row) {
  if (!cells.IterateNextRow()) return false;
  row.Clear();
  row.FR = cells.CurrentRow() + 1;
  if (const std::uint8_t* attrs = cells.CurrentRowAttrs(); attrs != nullptr)
    FillRowAttributes(attrs, row);
  cells.RewindRow();
  return true;
}

// Renders the rows of cell stores, in the order they are given, into a stream on a thread of
// its own, while the sheet they came from goes on taking cells. Only plain cells: a store
// with formulas is never given (they are written against the sheets of the moment).
class TRowRenderer {
 public:
  TRowRenderer(ssruntime::TStream& target, ssruntime::TXLSFormulaHandler& formulas)
      : FTarget(target), FFormulas(formulas), FThread([this] { Run(); }) {}
  ~TRowRenderer() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  TRowRenderer(const TRowRenderer&) = delete;
  TRowRenderer& operator=(const TRowRenderer&) = delete;

  // Queues the store; waits while two wait already, so that memory stays flat. Raises what
  // failed on the thread.
  void Add(std::unique_ptr<TXLSCellMMU> cells) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FQueue.size() < kWaiting || FError; });
    RaiseError();
    FQueue.push_back(std::move(cells));
    FChanged.notify_all();
  }
  // Waits until every store given is rendered; raises what failed.
  void Drain() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return (FQueue.empty() && !FBusy) || FError; });
    RaiseError();
  }
  // A store rendered and emptied, to be given rows again; null when none is free.
  std::unique_ptr<TXLSCellMMU> TakeSpare() {
    std::lock_guard lock(FMutex);
    std::unique_ptr<TXLSCellMMU> spare = std::move(FSpare);
    return spare;
  }

 private:
  static constexpr std::size_t kWaiting = 2;

  void RaiseError() {
    if (!FError) return;
    std::exception_ptr error = FError;
    FError = nullptr;
    FFailed = true;
    std::rethrow_exception(error);
  }

  void Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FStop) return;  // what waits is dropped: the rows are not wanted any more
      std::unique_ptr<TXLSCellMMU> cells = std::move(FQueue.front());
      FQueue.pop_front();
      FBusy = true;
      const bool failed = FFailed || FError;
      lock.unlock();
      std::exception_ptr error;
      if (!failed) {
        try {
          Render(*cells);
        } catch (...) {
          error = std::current_exception();
        }
      }
      cells->Clear();
      lock.lock();
      if (error) FError = error;
      FBusy = false;
      FSpare = std::move(cells);
      FChanged.notify_all();
    }
  }

  void Render(TXLSCellMMU& cells) {
    ssruntime::TXpgWriteXML writer;
    xlsx::TCT_SheetData& data = FDoc.GetWorksheet().SheetData();
    data.SetOnWriteItem(
        [&cells](xlsx::TCT_Row* row, bool& more) { more = FillNextRow(cells, *row); });
    // Most cells go straight into the writer; the cell item takes the others.
    data.Item().SetOnWriteItem([this, &cells, &writer](xlsx::TCT_Cell* cell, bool& more) {
      while ((more = cells.IterateNextCol()) && WritePlainCell(cells, writer)) {
      }
      if (more) FillCell(cells, *cell, FFormulas, cells.SheetIndex(), true);
    });
    writer.BeginFragment(FTarget);
    cells.SetIterateRow(-1);
    data.WriteItems(writer);
    writer.Flush();
  }

  ssruntime::TStream& FTarget;
  ssruntime::TXLSFormulaHandler& FFormulas;
  xlsx::TXPGDocXLSX FDoc;  // the row and cell items, this thread's own
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::unique_ptr<TXLSCellMMU>> FQueue;
  std::unique_ptr<TXLSCellMMU> FSpare;
  bool FBusy = false;
  bool FStop = false;
  bool FFailed = false;  // after a failure the rest is dropped
  std::exception_ptr FError;
  std::thread FThread;  // last: started once everything above exists
};

}  // namespace

// The rows of a sheet being written out: the row elements are rendered on one thread and
// deflated on another (the compression stream's), into a stream from the end of the
// temporary file whose bytes are counted by a CRC-32 on their way.
struct TXc12DataWorksheet::TWrittenRows::TOpenBlock {
  TOpenBlock(ssruntime::TSpillFile& file, ssruntime::TXLSFormulaHandler& formulas)
      : Offset(file.Seek(0, ssruntime::TSeekOrigin::soEnd)),
        Deflated(file),
        Deflate(1, true, Deflated),
        Renderer((Deflate.RunInBackground(), Deflate), formulas) {}

  // Ends the deflate data at a byte boundary, without a last block (the blocks go into the
  // sheet part as they are), writes the trailer and returns the block. Raises what failed on
  // the way.
  TBlock Close(ssruntime::TSpillFile& file) {
    Renderer.Drain();
    Deflate.Flush();
    const std::uint64_t size = Deflate.TotalIn();
    const std::uint32_t crc = Deflate.CRC32();
    Deflate.FinishBlocks();
    const std::uint32_t deflatedCrc = Deflated.CRC();
    // The size and CRC-32 of the rows and of their deflated bytes follow them: a file that
    // gives back anything else is refused when the rows are read again.
    std::uint8_t trailer[kRowsTrailerSize];
    for (int at = 0; at < 8; ++at) trailer[at] = static_cast<std::uint8_t>(size >> (8 * at));
    for (int at = 0; at < 4; ++at) trailer[8 + at] = static_cast<std::uint8_t>(crc >> (8 * at));
    for (int at = 0; at < 4; ++at)
      trailer[12 + at] = static_cast<std::uint8_t>(deflatedCrc >> (8 * at));
    file.Seek(0, ssruntime::TSeekOrigin::soEnd);
    file.WriteBuffer(trailer, sizeof trailer);
    file.Flush();
    return {Offset, file.Seek(0, ssruntime::TSeekOrigin::soEnd) - Offset};
  }

  std::int64_t Offset;
  TCRCWriteStream Deflated;
  ssruntime::TCompressionStream Deflate;
  TRowRenderer Renderer;  // last: its thread ends before the stream it writes into goes
};

namespace {

// Makes the open stream of the rows a block; a failure leaves the sheet's rows broken.
void CloseOpenBlock(TWrittenRows& rows) {
  if (!rows.Open) return;
  try {
    rows.Blocks.push_back(rows.Open->Close(*rows.Data));
  } catch (...) {
    rows.Open.reset();
    rows.Broken = true;
    throw;
  }
  rows.Open.reset();
}

}  // namespace

std::string XLSXNumberText(double value) {
  // A negative zero keeps its sign: readers take a value without a point or an exponent for a
  // whole number, whose zero has none, so it is written with a point.
  if (value == 0 && std::signbit(value)) return "-0.0";
  return ssruntime::XmlFloatToStr(value);
}

std::size_t XLSXNumberChars(double value, std::span<char, kXLSXNumberRoom> out) {
  // The fixed range of XmlFloatToStr (no zero, NaN or infinity in it): below 1E15 every whole
  // double is exact in an int64, and its shortest fixed text is its integer's digits.
  if (const double magnitude = std::fabs(value); magnitude >= 1e-4 && magnitude < 1e15) {
    char* const first = out.data();
    char* const last = first + out.size();
    const auto whole = static_cast<std::int64_t>(value);
    if (static_cast<double>(whole) == value) return std::to_chars(first, last, whole).ptr - first;
    return std::to_chars(first, last, value, std::chars_format::fixed).ptr - first;
  }
  const std::string text = XLSXNumberText(value);
  return text.copy(out.data(), out.size());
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
  // A Strict Open XML package read is written back in its form, every part in it.
  const ssruntime::TXpgStrictForm form(data.IsStrict());
  data.BeginWrite(stream);
  data.GetContainer().CreateWorkbook(FMacroEnabled);
  WriteAppProperties();
  WriteStyles();
  FKeptSheetIds.assign(static_cast<std::size_t>(FWorkbook.Count()), std::string());
  FPartlessSheets.assign(static_cast<std::size_t>(FWorkbook.Count()), false);
  // Rows written out so far are read back from their file: their streams end first.
  for (int index = 0; index < FWorkbook.Count(); ++index)
    if (const auto& rows = FWorkbook.GetItems(index).Model().WrittenRows) CloseOpenBlock(*rows);
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    TXLSWorksheet& sheet = FWorkbook.GetItems(index);
    if (ListedWithoutPart(sheet.Model())) {
      FPartlessSheets[static_cast<std::size_t>(index)] = true;
      continue;
    }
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

void TXLSWriteXLSX::SavePart(ssruntime::TOPCItem& item, const std::type_info& rootClass,
                             ssruntime::TXpgWriteXML* writer) {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  FPart = stream.get();
  try {
    if (writer == nullptr) {
      FDoc->SaveToStream(*stream, rootClass);
    } else {
      // What the document's own save does, with the caller's writer.
      writer->BeginWrite(*stream);
      FDoc->Root().CheckAssigned(rootClass);
      FDoc->Root().Write(*writer, rootClass);
      writer->Flush();
    }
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
  const std::shared_ptr<TWrittenRows> written = model.WrittenRows;
  ssruntime::TXLSCellArea dimension = model.GetDimension();
  if (written) {
    if (written->Broken) throw BrokenRows(sheet);
    dimension = written->Dimension;
    // Rows after those written out may wait in the cell store.
    sheet.Cells().CalcDimensions();
    Widen(dimension, sheet.Cells().Dimension());
    sheet.UpdateDimension();
    if (dimension.Row1 < 0) dimension = {0, 0, 0, 0};
  }
  root.Dimension().SetRef(AreaText(dimension));
  const TSheetFeatureWriter features{model, container, item,
                                     SelectsTab(FManager, FWorkbook, sheet.Index())};
  FillSheetFeatures(features, root);
  RestoreElement(model.ExtLst, root.ExtLst());
  RestoreElement(model.LegacyDrawingHF, root.LegacyDrawingHF());
  RestoreElement(model.Picture, root.Picture());
  for (std::size_t place = 0; place < model.Foreign.size(); ++place)
    if (!model.Foreign[place].Empty())
      RestoreElement(model.Foreign[place], root.Create_Kept(static_cast<int>(place)));
  if (!model.OleObjectsForeign.Empty())
    RestoreElement(model.OleObjectsForeign, root.OleObjects().Create_Kept());
  if (!model.ControlsForeign.Empty())
    RestoreElement(model.ControlsForeign, root.Controls().Create_Kept());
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
    if (sheet.Cells().IterateNextRow() &&
        (written->Finished || sheet.Cells().CurrentRow() <= written->LastRow))
      throw LateCells(sheet);
    // The rows written out, then those of the cell store.
    root.SheetData().SetOnWriteItem([this](xlsx::TCT_Row* row, bool& more) { NextRow(row, more); });
    root.SheetData().Item().SetOnWriteItem(
        [this](xlsx::TCT_Cell* cell, bool& more) { NextCell(cell, more); });
    root.SheetData().SetOnWriteWhole([this, &sheet](ssruntime::TXpgWriteXML& writer) {
      writer.BeginElement("sheetData");
      CopyWrittenRows(sheet, writer);
      sheet.Cells().SetIterateRow(-1);
      FDoc->GetWorksheet().SheetData().WriteItems(writer);
      writer.EndElement();
    });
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
  return MoveRowsOut(sheet, true);
}

bool TXLSWriteXLSX::WriteOutRowsSoFar(TXLSWorksheet& sheet) {
  return MoveRowsOut(sheet, false);
}

std::shared_ptr<ssruntime::TSpillFile> TXLSWriteXLSX::RowsFile() const {
  // One temporary file for all the sheets of the workbook, but an open stream writes into its
  // file from a thread of its own.
  std::shared_ptr<ssruntime::TSpillFile> shared;
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    const auto& rows = FWorkbook.GetItems(index).Model().WrittenRows;
    if (!rows) continue;
    if (rows->Open) return std::make_shared<ssruntime::TSpillFile>();
    if (!shared) shared = rows->Data;
  }
  return shared ? shared : std::make_shared<ssruntime::TSpillFile>();
}

bool TXLSWriteXLSX::MoveRowsOut(TXLSWorksheet& sheet, bool finish) {
  TXc12DataWorksheet& model = sheet.Model();
  TXLSCellMMU& cells = sheet.Cells();
  if (model.ChartSheet || model.KeptPart || cells.HasFormulas() || !model.CellLinks.empty() ||
      !model.RowForeign.empty())
    return false;
  std::shared_ptr<TWrittenRows> rows = model.WrittenRows;
  if (rows && rows->Finished) return false;
  if (rows && rows->Broken) throw BrokenRows(sheet);
  cells.SetIterateRow(-1);
  const bool any = cells.IterateNextRow();
  if (rows && any && cells.CurrentRow() <= rows->LastRow) throw LateCells(sheet);

  // Without a temporary file nothing changes.
  if (!rows) {
    rows = std::make_shared<TWrittenRows>();
    rows->Data = RowsFile();
  }
  try {
    if (!rows->Open)
      rows->Open =
          std::make_shared<TWrittenRows::TOpenBlock>(*rows->Data, FWorkbook.GetFormulaHandler());
    if (any) {
      cells.CalcDimensions();
      Widen(rows->Dimension, cells.Dimension());
      rows->LastRow = cells.GetLastRow();
      // The rows go to the renderer's thread in a store of their own; the sheet keeps an empty
      // one. The cells go without giving back their strings and formats: the rows written
      // refer to them.
      std::unique_ptr<TXLSCellMMU> moved = rows->Open->Renderer.TakeSpare();
      if (!moved)
        moved = std::make_unique<TXLSCellMMU>(cells.SheetIndex(), FManager.GetStyleSheet(),
                                              cells.SST());
      moved->SwapCells(cells);
      rows->Open->Renderer.Add(std::move(moved));
    }
    if (finish) CloseOpenBlock(*rows);
  } catch (...) {
    rows->Open.reset();
    rows->Broken = true;
    model.WrittenRows = std::move(rows);
    throw;
  }
  rows->Finished = finish;
  model.WrittenRows = std::move(rows);
  return true;
}

void TXLSWriteXLSX::CopyWrittenRows(TXLSWorksheet& sheet, ssruntime::TXpgWriteXML& writer) {
  const TWrittenRows& rows = *sheet.Model().WrittenRows;
  // A sheet part deflated into the zip takes the deflated rows as they are.
  writer.Flush();
  auto* part = dynamic_cast<ssruntime::TCompressionStream*>(FPart);
  for (const TWrittenRows::TBlock& block : rows.Blocks) {
    const std::int64_t deflated = block.Length - kRowsTrailerSize;
    if (deflated < 0) throw BrokenRows(sheet);
    std::uint8_t trailer[kRowsTrailerSize];
    rows.Data->SetPosition(block.Offset + deflated);
    rows.Data->ReadBuffer(trailer, sizeof trailer);
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t deflatedCrc = 0;
    for (int at = 7; at >= 0; --at) size = size << 8 | trailer[at];
    for (int at = 3; at >= 0; --at) crc = crc << 8 | trailer[8 + at];
    for (int at = 3; at >= 0; --at) deflatedCrc = deflatedCrc << 8 | trailer[12 + at];

    rows.Data->SetPosition(block.Offset);
    if (part != nullptr) {
      if (part->AppendDeflated(*rows.Data, deflated, size, crc) != deflatedCrc)
        throw BrokenRows(sheet);
      continue;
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
    if (got != size || running != crc) throw BrokenRows(sheet);
    writer.Flush();
  }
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
  more = FillNextRow(cells, *row);
  if (!more) return;
  const TXc12DataWorksheet& model = FSheet->Model();
  if (const auto at = static_cast<std::size_t>(cells.CurrentRow()); at < model.RowForeign.size()) {
    if (const std::uint32_t set = model.RowForeign[at]; set != 0)
      row->FForeign.SetItems(model.RowForeignSets[set - 1]);
  }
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
  // A cell outside the sheet, or one before the cell written last (or at it), is refused.
  const int col = event.GetCol();
  const int row = event.GetRow();
  const bool inSheet = col >= 0 && col <= kMaxWriteCol && row >= 0 && row <= kMaxWriteRow;
  if (!inSheet || !FManager.CheckWriteCellPos()) {
    if (inSheet) {
      FManager.Errors().Error("", kErrorDirectWritePosition);
    } else {
      // The reference the cell would have: "XFE1" for the column after the last, the
      // 1-based column and row where one of them is below the first.
      FManager.Errors().Error(col >= 0 && row >= 0
                                  ? ssruntime::ColRowToRefStr(col, row)
                                  : "R" + std::to_string(static_cast<long long>(row) + 1) + "C" +
                                        std::to_string(static_cast<long long>(col) + 1),
                              kErrorInvalidCellReference);
    }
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
  // Rows written since the results were calculated (a replaced or appended sheet) leave the
  // formulas over them with results of the rows that were there: none is written. A workbook
  // that merely arrives to be calculated on opening keeps the results it holds.
  FillCell(cells, *cell, FWorkbook.GetFormulaHandler(), FSheet->Index(),
           !FManager.GetWorkbook().ResultsOutdated);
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
  ssruntime::TXpgWriteXML writer;
  sst.SetOnWriteItem(
      [this, &writer](xlsx::TCT_Rst* rst, bool& more) { NextString(rst, more, writer); });
  RestoreElement(FManager.GetSST().ExtLst, sst.ExtLst());
  RestoreDeclarations(FManager.GetSST().Declarations, FDoc->Root().Namespaces());
  SavePart(item, typeid(xlsx::TCT_Sst), &writer);
  sst.SetOnWriteItem(nullptr);
  sst.Clear();
}

void TXLSWriteXLSX::NextString(xlsx::TCT_Rst* item, bool& more, ssruntime::TXpgWriteXML& writer) {
  TXc12DataSST& table = FManager.GetSST();
  std::string& element = FStringElement;
  while ((more = FItemCursor < FItemLimit)) {
    const int index = FItemCursor++;
    const PXLSString entry = table.GetItems(index);
    if (entry == nullptr) return;  // a freed slot: an si without text
    if (const TXc12KeptXml* kept = table.GetKept(index)) {
      RestoreElement(*kept, *item);
      return;
    }
    const std::string_view text = SSTEntryText(entry);
    if (SSTEntryKind(entry) & kSSTFormatted) {
      FillRichText(text, table.GetFontRuns(index), *item);
      return;
    }
    if (text.empty() || ssruntime::XpgNeedsPreserve(text)) {
      item->SetT(std::string(text));
      return;
    }
    // What the item would write for the text (si, then t, each tag followed by CR), in one
    // append to the writer.
    element.assign("<si>\r<t>");
    ssruntime::XpgAppendEscaped(element, text, false);
    element.append("</t>\r</si>\r");
    writer.WriteBuffer(element.data(), element.size());
  }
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
    if (!kept.empty() || FPartlessSheets.at(static_cast<std::size_t>(index))) {
      sheet.SetId(kept);
      continue;
    }
    ssruntime::TOPCItem& sheetItem = FWorkbook.GetItems(index).Model().ChartSheet
                                         ? container.CreateChartsheet(index + 1)
                                         : container.CreateWorksheet(index + 1);
    sheet.SetId(sheetItem.GetRId());
  }
  container.CloseSheet();
  if (FManager.GetFileData().IsStrict()) root.SetConformance("strict");
  FillWorkbookParts(FManager, root);
  // Kept content names kept workbook parts by the ids read: those parts are written now, and
  // the content names them by their new ids.
  const TXc12DataWorkbook& model = FManager.GetWorkbook();
  std::vector<std::pair<std::string, std::string>> renumbered;
  for (const TXc12KeptXml* kept : {&model.ExtLst, &model.KeptHead, &model.KeptTail})
    for (const std::string& id : KeptRelationshipIds(*kept))
      if (std::string now = FManager.GetFileData().WriteWorkbookPartNow(id); !now.empty())
        renumbered.emplace_back(id, std::move(now));
  const auto restore = [&](const TXc12KeptXml& kept, ssruntime::TXPGBase& element) {
    if (renumbered.empty() || kept.Empty()) return RestoreElement(kept, element);
    TXc12KeptXml copy;
    copy.SetXml(WithRelationshipIds(kept.Xml(), renumbered));
    RestoreElement(copy, element);
  };
  restore(model.ExtLst, root.ExtLst());
  restore(model.KeptHead, root.Create_KeptHead());
  restore(model.KeptTail, root.Create_KeptTail());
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
