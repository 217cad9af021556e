// The worksheet part kind of `sstool part` and `sstool package`. Rows and cells are kept in a
// flat journal while the part is read (one arena of texts, one plain record per row and per
// cell, no object per cell) and replayed through the write events; merged cells, hyperlinks
// and inline strings through kept items.
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"
#include "tools/sstool/PartKinds.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;
using ssruntime::TStream;
using ssruntime::TXpgPErrors;

// A place in the journal's arena. It is an offset and not a pointer because the arena may move as
// it grows. The default value is the empty text.
struct TText {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

// KeepCol fills this by position, so the order of the fields must match the order in its braces.
// Flags packs five booleans, one bit each.
struct TColRecord {
  std::int32_t Min, Max, Style, OutlineLevel;
  double Width;
  std::uint8_t Flags;
};

// The row's cells are the slice of the journal's cell list that begins at FirstCell and is
// CellCount long. KeepRow fills the record by position, so the field order matters here too.
struct TRowRecord {
  std::int32_t R, S, OutlineLevel;
  double Ht;
  TText Spans;
  std::uint16_t Flags;
  std::uint32_t FirstCell, CellCount;
};

// SiSet is kept apart from Si because 0 can be a real index as well as the value of an unset one.
// Inline only says that the cell has an inline string; the string itself is the next one in
// FInline.
struct TCellRecord {
  TText R, V, FText, FRef, FR1, FR2;
  std::int32_t S, Cm, Vm, Si;
  std::uint16_t FFlags;
  std::uint8_t T, FT;
  bool Ph, HasFormula, SiSet, Inline;
};

// Serves one rewrite, in the order Bind, load, BindWrite, save: the replay positions only move
// forward. The handlers capture this, so the journal must stay alive and in place through both the
// load and the save.
class TSheetJournal {
 public:
  TSheetJournal()
      : FInline(xlsx::UnitInfo(), *xlsx::UnitInfo().FindClass("CT_Rst")),
        FMerged(xlsx::UnitInfo(), *xlsx::UnitInfo().FindClass("CT_MergeCell")),
        FLinks(xlsx::UnitInfo(), *xlsx::UnitInfo().FindClass("CT_Hyperlink")) {}

  void Bind(xlsx::TXPGDocXLSX& doc) {
    auto& sheet = doc.GetWorksheet();
    doc.SetOnReadCol([this](xlsx::TCT_Col& col) { KeepCol(col); });
    sheet.SheetData().SetOnReadItem([this](xlsx::TCT_Row& row) { KeepRow(row); });
    // Cells arrive through the sheet's one row item, so this single handler sees the cells of
    // every row.
    sheet.SheetData().Item().SetOnReadItem([this](xlsx::TCT_Cell& cell) { KeepCell(cell); });
    sheet.MergeCells().SetOnReadItem([this](xlsx::TCT_MergeCell& item) { FMerged.Keep(item); });
    sheet.Hyperlinks().SetOnReadItem([this](xlsx::TCT_Hyperlink& item) { FLinks.Keep(item); });
  }

  void BindWrite(xlsx::TXPGDocXLSX& doc) {
    auto& sheet = doc.GetWorksheet();
    doc.SetOnReadCol(nullptr);
    sheet.SheetData().SetOnReadItem(nullptr);
    sheet.SheetData().Item().SetOnReadItem(nullptr);
    sheet.MergeCells().SetOnReadItem(nullptr);
    sheet.Hyperlinks().SetOnReadItem(nullptr);
    // Every column record goes into the first cols element.
    if (!FCols.empty()) {
      // Clearing first leaves exactly one cols element. A part with two of them, holding three and
      // two columns, is written with one that holds all five.
      sheet.Cols().Clear();
      sheet.Cols().Add();
      doc.SetOnWriteCol([this](xlsx::TCT_Col* col, bool& more) { ReplayCol(*col, more); });
    }
    sheet.SheetData().SetOnWriteItem(
        [this](xlsx::TCT_Row* row, bool& more) { ReplayRow(*row, more); });
    sheet.SheetData().Item().SetOnWriteItem(
        [this](xlsx::TCT_Cell* cell, bool& more) { ReplayCell(*cell, more); });
    sheet.MergeCells().SetOnWriteItem(
        [this](xlsx::TCT_MergeCell* item, bool& more) { FMerged.Replay(item, more); });
    sheet.Hyperlinks().SetOnWriteItem(
        [this](xlsx::TCT_Hyperlink* item, bool& more) { FLinks.Replay(item, more); });
  }

 private:
  TText Put(std::string_view text) {
    // The offset is the arena's size before the append: with 10 bytes stored, "A1" becomes offset
    // 10, length 2, and the arena grows to 12.
    TText at{static_cast<std::uint32_t>(FArena.size()), static_cast<std::uint32_t>(text.size())};
    FArena.append(text);
    return at;
  }
  std::string_view Get(TText at) const {
    // The view lasts only until the next Put, which may move the arena. The replay methods never
    // call Put, and they copy the text at once.
    return std::string_view(FArena).substr(at.Offset, at.Length);
  }

  void KeepCol(const xlsx::TCT_Col& col) {
    // One bit per boolean, from bit 0 up: a column that is hidden and has a custom width gives 1 |
    // 4 = 5. ReplayCol tests the same bits, so the two must change together.
    FCols.push_back(
        {col.FMin, col.FMax, col.FStyle, col.FOutlineLevel, col.FWidth,
         static_cast<std::uint8_t>(col.FHidden | col.FBestFit << 1 | col.FCustomWidth << 2 |
                                   col.FPhonetic << 3 | col.FCollapsed << 4)});
  }

  void ReplayCol(xlsx::TCT_Col& col, bool& more) {
    // At the end more is left as it came in, so the list ends only if the caller passes it in as
    // false. The other replay methods here work the same way.
    if (FNextCol == FCols.size()) return;
    const auto& k = FCols[FNextCol++];
    col.FMin = k.Min;
    col.FMax = k.Max;
    col.FStyle = k.Style;
    col.FOutlineLevel = k.OutlineLevel;
    col.FWidth = k.Width;
    col.FHidden = k.Flags & 1;
    col.FBestFit = k.Flags & 2;
    col.FCustomWidth = k.Flags & 4;
    col.FPhonetic = k.Flags & 8;
    col.FCollapsed = k.Flags & 16;
    more = true;
  }

  // The row's cells came before it.
  void KeepRow(const xlsx::TCT_Row& row) {
    // The cells added since the last row belong to this one. Rows of 3, 0 and 2 cells get the
    // slices (0,3), (3,0) and (3,2).
    const auto cells = static_cast<std::uint32_t>(FCells.size());
    FRows.push_back(
        {row.FR, row.FS, row.FOutlineLevel, row.FHt, Put(row.FSpans),
         static_cast<std::uint16_t>(row.FCustomFormat | row.FHidden << 1 | row.FCustomHeight << 2 |
                                    row.FCollapsed << 3 | row.FThickTop << 4 | row.FThickBot << 5 |
                                    row.FPh << 6),
         FRowStart, cells - FRowStart});
    FRowStart = cells;
  }

  void ReplayRow(xlsx::TCT_Row& row, bool& more) {
    if (FNextRow == FRows.size()) return;
    const auto& k = FRows[FNextRow++];
    // The same row object serves every row, so it is cleared before it takes the next record.
    row.Clear();
    row.FR = k.R;
    row.FS = k.S;
    row.FOutlineLevel = k.OutlineLevel;
    row.FHt = k.Ht;
    row.FSpans.assign(Get(k.Spans));
    row.FCustomFormat = k.Flags & 1;
    row.FHidden = k.Flags & 2;
    row.FCustomHeight = k.Flags & 4;
    row.FCollapsed = k.Flags & 8;
    row.FThickTop = k.Flags & 16;
    row.FThickBot = k.Flags & 32;
    row.FPh = k.Flags & 64;
    // Points ReplayCell at this row's slice, which has to happen before the row's cells are asked
    // for. For a row without cells both positions are equal, and ReplayCell ends at once.
    FNextCell = k.FirstCell;
    FRowEnd = k.FirstCell + k.CellCount;
    more = true;
  }

  void KeepCell(xlsx::TCT_Cell& cell) {
    auto& f = cell.F();
    // Zeroed, so that a cell without a formula has empty texts and cleared flags in its formula
    // fields.
    TCellRecord k{};
    k.R = Put(cell.FR);
    k.V = Put(cell.FV);
    k.S = cell.FS;
    k.Cm = cell.FCm;
    k.Vm = cell.FVm;
    k.T = cell.FT;
    k.Ph = cell.FPh;
    k.HasFormula = f.Available();
    if (k.HasFormula) {
      k.FText = Put(f.FText);
      k.FRef = Put(f.FRef);
      k.FR1 = Put(f.FR1);
      k.FR2 = Put(f.FR2);
      k.FT = f.FT;
      k.Si = f.Si();
      k.SiSet = f.SiSet();
      k.FFlags = static_cast<std::uint16_t>(f.FAca | f.FDt2D << 1 | f.FDtr << 2 | f.FDel1 << 3 |
                                            f.FDel2 << 4 | f.FCa << 5 | f.FBx << 6);
    }
    k.Inline = cell.Is().Available();
    // Only cells with an inline string add an item, so the items follow the order of those cells
    // and need no index in the record.
    if (k.Inline) FInline.Keep(cell.Is());
    FCells.push_back(k);
  }

  void ReplayCell(xlsx::TCT_Cell& cell, bool& more) {
    // Stops at the end of the row's slice, not of the whole list; otherwise the first row would
    // take the cells of all the others.
    if (FNextCell == FRowEnd) return;
    const auto& k = FCells[FNextCell++];
    cell.FR.assign(Get(k.R));
    cell.FV.assign(Get(k.V));
    cell.FS = k.S;
    cell.FCm = k.Cm;
    cell.FVm = k.Vm;
    cell.FT = k.T;
    cell.FPh = k.Ph;
    if (k.HasFormula) {
      auto& f = cell.F();
      f.FText.assign(Get(k.FText));
      f.FRef.assign(Get(k.FRef));
      f.FR1.assign(Get(k.FR1));
      f.FR2.assign(Get(k.FR2));
      f.FT = k.FT;
      // Set only if it was set on reading, so that an absent index does not turn into an index of
      // 0.
      if (k.SiSet) f.SetSi(k.Si);
      f.FAca = k.FFlags & 1;
      f.FDt2D = k.FFlags & 2;
      f.FDtr = k.FFlags & 4;
      f.FDel1 = k.FFlags & 8;
      f.FDel2 = k.FFlags & 16;
      f.FCa = k.FFlags & 32;
      f.FBx = k.FFlags & 64;
    }
    if (k.Inline) {
      // Replay reports through its own flag, which is dropped here: whether the cell itself is
      // written does not depend on it.
      bool kept = false;
      FInline.Replay(&cell.Is(), kept);
    }
    more = true;
  }

  std::string FArena;
  std::vector<TColRecord> FCols;
  std::vector<TRowRecord> FRows;
  std::vector<TCellRecord> FCells;
  // Where the cells of the row being read begin in FCells; KeepRow moves it on.
  std::uint32_t FRowStart = 0;
  std::size_t FNextCol = 0, FNextRow = 0;
  // The part of FCells still to be written for the current row.
  std::uint32_t FNextCell = 0, FRowEnd = 0;
  ssruntime::TXPGKeptItems FInline, FMerged, FLinks;
};

// BindWrite has to wait until the load is done, since it decides by the columns kept so far
// whether to set up a cols element.
void RewriteWorksheet(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  TSheetJournal journal;
  journal.Bind(doc);
  doc.LoadFromStream(in);
  sstool::MarkLoaded();
  journal.BindWrite(doc);
  doc.SaveToStream(out, typeid(xlsx::TCT_Worksheet));
}

const bool registeredWorksheet = sstool::RegisterPartKind("worksheet", RewriteWorksheet);

}  // namespace
