/*
 * Gives the members of a shared formula their own text and finds the array formula or data table
 * area a cell lies in. AddMaster compiles a master once and stores it by its index; MemberText
 * then moves it by the member's distance, first on the split text and, failing that, on the
 * tokens. BeginSheet has to run before each sheet, because indexes and areas belong to one sheet.
 */
#include "spreadsheet/core/xlsx/XLSReadFormulas5.h"

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormula5.h"

#include <algorithm>

namespace sscore {

namespace {

bool Holds(const ssruntime::TXLSCellArea& area, int col, int row) {
  return col >= area.Col1 && col <= area.Col2 && row >= area.Row1 && row <= area.Row2;
}

}  // namespace

const TXLSSharedFormula* TXLSSharedFormulaList::GetItems(int si) const {
  const auto found = FItems.find(si);
  return found == FItems.end() ? nullptr : &found->second;
}

TXLSReadFormulas::TXLSReadFormulas(ssruntime::TXc12FormulaModel& model)
    : FModel(model),
      FHandler(std::make_unique<ssruntime::TXLSFormulaHandler>(model)),
      FTokenizer(std::make_unique<ssruntime::TXLSTokenizer>(model.Errors())) {}

TXLSReadFormulas::~TXLSReadFormulas() = default;

void TXLSReadFormulas::BeginSheet(int sheetIndex) {
  FSheetIndex = sheetIndex;
  FShared.Clear();
  FAreas.clear();
  FLastArea = 0;
}

void TXLSReadFormulas::AddMaster(int si, int col, int row, std::string_view text,
                                 std::string_view ref) {
  TXLSSharedFormula master;
  master.Col = col;
  master.Row = row;
  if (!ssruntime::AreaStrToArea(ref, master.Area) || master.Area.Col1 < 0 ||
      !Holds(master.Area, col, row)) {
    // A ref that misses the master's own cell is not used either. With the area cut to one cell,
    // MemberText gives no text for other cells.
    master.Area = {.Row1 = row, .Row2 = row, .Col1 = col, .Col2 = col};
  }
  std::string source(text);
  // Line breaks go for the compiler only; the split below takes the original text.
  source.erase(
      std::remove_if(source.begin(), source.end(), [](char c) { return c == '\r' || c == '\n'; }),
      source.end());
  try {
    if (FHandler->EncodeFormula(source, master.Ptgs, FSheetIndex) <= 0) master.Ptgs.clear();
  } catch (const ssruntime::ESpreadsheet&) {
    master.Ptgs.clear();  // its members cannot be given their own text
  }
  if (!master.Ptgs.empty()) {
    // The members' texts keep the master's blanks and line breaks; else they come from the
    // tokens.
    try {
      master.Movable = master.Text.Assign(*FTokenizer, text);
    } catch (const ssruntime::ESpreadsheet&) {
      master.Movable = false;
    }
  }
  FShared.Add(si, std::move(master));
}

std::optional<std::string> TXLSReadFormulas::MemberText(int si, int col, int row) {
  const TXLSSharedFormula* master = FShared.GetItems(si);
  if (master == nullptr || master->Ptgs.empty() || !Holds(master->Area, col, row)) return {};
  // A master in C5 and a member in C8 give a column delta of 0 and a row delta of 3, so a relative
  // A5 becomes A8.
  const ssruntime::TXLSRefOffset offset{.ColDelta = col - master->Col,
                                        .RowDelta = row - master->Row};
  if (master->Movable) {
    if (std::optional<std::string> text = master->Text.Moved(offset)) return text;
  }
  // A copy, since the move changes the tokens in place and the master must serve the next member.
  FCode = master->Ptgs;
  try {
    ssruntime::OffsetRelativeRefs(FCode, offset);
    std::string text = FHandler->DecodeFormula(nullptr, FSheetIndex, FCode, true);
    if (text.empty()) return {};
    return text;
  } catch (const ssruntime::ESpreadsheet&) {
    return {};
  }
}

void TXLSReadFormulas::AddArea(const TXLSFormulaArea& area) {
  // An area of one cell has no other cells to mark.
  if (area.Area.Col1 == area.Area.Col2 && area.Area.Row1 == area.Area.Row2) return;
  FAreas.push_back(area);
}

const TXLSFormulaArea* TXLSReadFormulas::AreaOf(int col, int row) {
  if (FAreas.empty()) return nullptr;
  const auto inside = [col, row](const TXLSFormulaArea& area) {
    return Holds(area.Area, col, row) && (area.Col != col || area.Row != row);
  };
  // Removals below can leave this index stale, so it is only a hint: the bound and the area are
  // tested again.
  if (FLastArea < FAreas.size() && inside(FAreas[FLastArea])) return &FAreas[FLastArea];
  for (std::size_t at = 0; at < FAreas.size();) {
    // Rows come in order: an area that ended above this row has no cells left. Dropping it
    // keeps the search short on sheets with many array formulas.
    if (FAreas[at].Area.Row2 < row) {
      // The last entry fills the gap and at stays, so the moved entry is tested next. Pointers
      // returned earlier may now show another area.
      FAreas[at] = FAreas.back();
      FAreas.pop_back();
      continue;
    }
    if (inside(FAreas[at])) {
      FLastArea = at;
      return &FAreas[at];
    }
    ++at;
  }
  return nullptr;
}

}  // namespace sscore
