// The SpreadsheetML part documents (style sheet, shared strings, workbook, worksheet, comments,
// table, chartsheet, dialogsheet) and the external-link document, read and written as
// `sstool part` does (streamed items kept while reading, handed back while writing): whatever
// they accept they write, and they read what they wrote. Unknown names go to the error sink.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;
using ssruntime::TStream;

// Drops whatever a document reports to it, so reports alone end nothing: in Check only a thrown
// ESpreadsheet counts as a refusal.
void Ignore(ssruntime::TXpgPErrors&) {}

void RewriteStyles(TStream& in, TStream& out) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  // The same document class serves several parts, so the load takes no root, while the save has to
  // be told by type which one to write.
  doc.SaveToStream(out, typeid(xlsx::TCT_Stylesheet));
}

void RewriteSharedStrings(TStream& in, TStream& out) {
  const auto& unit = xlsx::UnitInfo();
  // Declared before doc, as are the other stores that hooks capture by reference, so that it is
  // destroyed after the document whose hooks use it. FindClass is dereferenced unchecked: the
  // class name must exist in the unit.
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Rst"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.GetSst().SetOnReadItem([&](xlsx::TCT_Rst& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  // The order is fixed: read hook, load, read hook off, write hook, save. Items exist for the
  // writer only through what the read hook kept.
  doc.GetSst().SetOnReadItem(nullptr);
  doc.GetSst().SetOnWriteItem([&](xlsx::TCT_Rst* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Sst));
}

void RewriteComments(TStream& in, TStream& out) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Comment"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  auto& list = doc.GetComments().CommentList();
  list.SetOnReadItem([&](xlsx::TCT_Comment& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  list.SetOnReadItem(nullptr);
  list.SetOnWriteItem([&](xlsx::TCT_Comment* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Comments));
}

// For roots that need no item hooks: what the load leaves in the document is what the save writes.
// TRoot only selects the root written.
template <typename TRoot>
void RewriteRoot(TStream& in, TStream& out) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  doc.SaveToStream(out, typeid(TRoot));
}

void RewriteExternalLink(TStream& in, TStream& out) {
  spreadsheetml::xpgParseXLinks::TXPGDocXLink doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  doc.SaveToStream(out);
}

void RewriteWorkbook(TStream& in, TStream& out) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_DefinedName"));
  // The text of each defined name is held beside its kept item. Both grow in the same read hook,
  // so entry n of one belongs to entry n of the other.
  std::vector<std::string> formulas;
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  auto& book = doc.GetWorkbook();
  book.DefinedNames().SetOnReadItem([&](xlsx::TCT_DefinedName& item) {
    kept.Keep(item);
    formulas.push_back(item.Text());
  });
  doc.LoadFromStream(in);
  book.DefinedNames().SetOnReadItem(nullptr);
  bool asked = false;
  std::size_t next = 0;
  // Lets the writer have one definedNames element at most, and none if no name was read. With two
  // names read, the first call sets more to true and the second to false; the names themselves
  // come from the item hook below.
  book.SetOnWriteDefinedNames([&](xlsx::TCT_DefinedNames*, bool& more) {
    more = !asked && !formulas.empty();
    asked = true;
  });
  book.DefinedNames().SetOnWriteItem([&](xlsx::TCT_DefinedName* item, bool& more) {
    item->Clear();
    kept.Replay(item, more);
    // The index moves only when Replay delivered an item, which keeps the texts in step with the
    // items and next within formulas.
    if (more) item->SetText(formulas[next++]);
  });
  doc.SaveToStream(out, typeid(xlsx::TCT_Workbook));
}

// Rows and cells kept as plain records (the cell's values and its formula), merged cells and
// hyperlinks as kept items, columns as their records.
void RewriteWorksheet(TStream& in, TStream& out) {
  struct TCell {
    std::string R, V, F, FRef;
    int T, S, FT, Si;
    bool HasF, SiSet;
  };
  struct TRow {
    int R;
    double Ht;
    // The number of cells read so far when the row is reported, used on writing as the end of the
    // row's cells. Rows of 2 and 3 cells, each reported after its cells, get 2 and 5, so the
    // second row writes cells 2 to 4; an empty row repeats the End before it.
    std::size_t End;
  };
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems merged(unit, *unit.FindClass("CT_MergeCell"));
  ssruntime::TXPGKeptItems links(unit, *unit.FindClass("CT_Hyperlink"));
  std::vector<TCell> cells;
  std::vector<TRow> rows;
  std::vector<std::pair<int, double>> cols;
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  auto& sheet = doc.GetWorksheet();
  doc.SetOnReadCol([&](xlsx::TCT_Col& col) { cols.emplace_back(col.FMin, col.FWidth); });
  sheet.SheetData().SetOnReadItem([&](xlsx::TCT_Row& row) {
    rows.push_back({row.FR, row.FHt, cells.size()});
  });
  sheet.SheetData().Item().SetOnReadItem([&](xlsx::TCT_Cell& cell) {
    auto& f = cell.F();
    cells.push_back({cell.FR, cell.FV, f.FText, f.FRef, cell.FT, cell.FS, f.FT, f.Si(),
                     f.Available(), f.SiSet()});
  });
  sheet.MergeCells().SetOnReadItem([&](xlsx::TCT_MergeCell& item) { merged.Keep(item); });
  sheet.Hyperlinks().SetOnReadItem([&](xlsx::TCT_Hyperlink& item) { links.Keep(item); });
  doc.LoadFromStream(in);
  doc.SetOnReadCol(nullptr);
  sheet.SheetData().SetOnReadItem(nullptr);
  sheet.SheetData().Item().SetOnReadItem(nullptr);
  sheet.MergeCells().SetOnReadItem(nullptr);
  sheet.Hyperlinks().SetOnReadItem(nullptr);
  std::size_t nextCol = 0, nextRow = 0, nextCell = 0, rowEnd = 0;
  // The columns read are in cols, not necessarily in the document, so a group is added for them if
  // there is none.
  if (!cols.empty() && sheet.Cols().Count() == 0) sheet.Cols().Add();
  doc.SetOnWriteCol([&](xlsx::TCT_Col* col, bool& more) {
    // The end of the records is told by leaving more as it came in, so this hook and those for
    // rows and cells count on it being false on entry.
    if (nextCol == cols.size()) return;
    // Only FMin was recorded, so a range of columns 2 to 5 is written as 2 to 2.
    col->FMin = col->FMax = cols[nextCol].first;
    col->FWidth = cols[nextCol++].second;
    more = true;
  });
  sheet.SheetData().SetOnWriteItem([&](xlsx::TCT_Row* row, bool& more) {
    if (nextRow == rows.size()) return;
    row->Clear();
    row->FR = rows[nextRow].R;
    row->FHt = rows[nextRow].Ht;
    // Moves the limit for the cell hook, so a row must be handed out before its cells are asked
    // for.
    rowEnd = rows[nextRow++].End;
    more = true;
  });
  sheet.SheetData().Item().SetOnWriteItem([&](xlsx::TCT_Cell* cell, bool& more) {
    if (nextCell == rowEnd) return;
    const auto& k = cells[nextCell++];
    cell->FR = k.R;
    cell->FV = k.V;
    cell->FT = static_cast<std::uint8_t>(k.T);
    cell->FS = k.S;
    if (k.HasF) {
      cell->F().FText = k.F;
      cell->F().FRef = k.FRef;
      cell->F().FT = static_cast<std::uint8_t>(k.FT);
      // An index of 0 is a value of its own, so SiSet decides whether one is written, not the
      // number.
      if (k.SiSet) cell->F().SetSi(k.Si);
    }
    more = true;
  });
  sheet.MergeCells().SetOnWriteItem(
      [&](xlsx::TCT_MergeCell* item, bool& more) { merged.Replay(item, more); });
  sheet.Hyperlinks().SetOnWriteItem(
      [&](xlsx::TCT_Hyperlink* item, bool& more) { links.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Worksheet));
}

// Runs one rewriter twice, the second time over its own output. A refusal of the input is a normal
// end, but a refusal of the output is a failure. The second output is not compared with the first,
// so a rewriter may drop details as long as its result can be read.
void Check(const char* kind, void (*rewrite)(TStream&, TStream&), const std::uint8_t* data,
           std::size_t size) {
  ssruntime::TMemoryStream first;
  try {
    fuzzing::TInputStream input(data, size);
    rewrite(input, first);
  } catch (const ssruntime::ESpreadsheet&) {
    return;  // refused with a message
  }
  const std::string written = first.ToString();
  ssruntime::TMemoryStream second;
  try {
    fuzzing::TInputStream again(reinterpret_cast<const std::uint8_t*>(written.data()),
                                written.size());
    rewrite(again, second);
  } catch (const ssruntime::ESpreadsheet& error) {
    fuzzing::Fail(std::string(kind) + " does not read its own output: " + error.what(), written);
  }
}

}  // namespace

// Each input goes to all nine rewriters, whatever part it resembles. Every Check starts from the
// original bytes with fresh documents, so a refusal by one kind does not keep the next from
// running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check("the style sheet", RewriteStyles, data, size);
  Check("the shared-string table", RewriteSharedStrings, data, size);
  Check("the workbook", RewriteWorkbook, data, size);
  Check("the worksheet", RewriteWorksheet, data, size);
  Check("the comments", RewriteComments, data, size);
  Check("the table", RewriteRoot<xlsx::TCT_Table>, data, size);
  Check("the chartsheet", RewriteRoot<xlsx::TCT_Chartsheet>, data, size);
  Check("the dialogsheet", RewriteRoot<xlsx::TCT_Dialogsheet>, data, size);
  Check("the external link", RewriteExternalLink, data, size);
  return 0;
}
