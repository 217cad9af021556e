// Cell areas, the two kinds of area lists and single-cell references.
#include "spreadsheet/core/cells/XLSCellAreas5.h"

#include "spreadsheet/core/cells/XLSAreaSplit5.h"

#include <algorithm>

namespace sscore {

using ssruntime::kXc12MaxCol;
using ssruntime::kXc12MaxRow;

namespace {

constexpr const char* kPartOfMergedCell = "Can not change part of a merged cell";

bool Overlap(const TXLSCellArea& a, const TXLSCellArea& b) {
  return a.Col1 <= b.Col2 && a.Col2 >= b.Col1 && a.Row1 <= b.Row2 && a.Row2 >= b.Row1;
}

// The result may lie off the sheet; callers clip it or check it before storing it.
TXLSCellArea Moved(TXLSCellArea area, int colDelta, int rowDelta) {
  area.Col1 += colDelta;
  area.Col2 += colDelta;
  area.Row1 += rowDelta;
  area.Row2 += rowDelta;
  return area;
}

}  // namespace

// --- TCellArea ------------------------------------------------------------------------------

void TCellArea::SetArea(int col1, int row1, int col2, int row2) {
  SetCol1(col1);
  SetRow1(row1);
  SetCol2(col2);
  SetRow2(row2);
}

bool TCellArea::InsideRect(const TXLSCellArea& rect) const {
  return GetCol1() >= rect.Col1 && GetCol2() <= rect.Col2 && GetRow1() >= rect.Row1 &&
         GetRow2() <= rect.Row2;
}

// An area less than three columns wide or three rows high has no inside: with columns 3..4 no col
// is both above 3 and below 4.
bool TCellArea::HasInside(int col, int row) const {
  return col > GetCol1() && col < GetCol2() && row > GetRow1() && row < GetRow2();
}

std::string TCellArea::GetAsString() const {
  const std::string first = ssruntime::ColRowToRefStr(GetCol1(), GetRow1());
  if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return first;
  return first + ":" + ssruntime::ColRowToRefStr(GetCol2(), GetRow2());
}

// --- TBaseCellAreas -------------------------------------------------------------------------

void TBaseCellAreas::Delete(int index) {
  // The area itself is destroyed, so references to it end here, and later areas move down one
  // index. Loops that delete therefore stay on the same index.
  FItems.erase(FItems.begin() + index);
}

// Compares addresses, not corners, so two areas with equal corners are told apart, unlike in Find.
int TBaseCellAreas::IndexOf(const TCellArea* area) const {
  for (std::size_t at = 0; at < FItems.size(); ++at)
    if (FItems[at].get() == area) return static_cast<int>(at);
  return -1;
}

// CreateArea is virtual, so a descendant's list gets its own kind of area. Each area is allocated
// on its own, so the reference stays good when the vector grows.
TCellArea& TBaseCellAreas::Add() {
  return *FItems.emplace_back(CreateArea());
}

TCellArea& TBaseCellAreas::AddCell(int col, int row) {
  return AddArea(col, row, col, row);
}

TCellArea& TBaseCellAreas::AddArea(int col1, int row1, int col2, int row2) {
  TCellArea& area = Add();
  area.SetArea(col1, row1, col2, row2);
  return area;
}

TCellArea& TBaseCellAreas::AddFromArea(const TXLSCellArea& area) {
  return AddArea(area.Col1, area.Row1, area.Col2, area.Row2);
}

bool TBaseCellAreas::AddRef(std::string_view text) {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  const auto colon = text.find(':');
  // A colon in first place does not count as an area; such text goes to the cell parser below.
  if (colon != std::string_view::npos && colon >= 1) {
    if (!ssruntime::AreaStrToColRow(text, col1, row1, col2, row2)) return false;
    AddArea(col1, row1, col2, row2);
    return true;
  }
  if (!ssruntime::RefStrToColRow(text, col1, row1)) return false;
  AddCell(col1, row1);
  return true;
}

int TBaseCellAreas::Find(int col1, int row1, int col2, int row2) const {
  // TXLSCellArea takes both rows before both columns, unlike the parameters here.
  const TXLSCellArea wanted{row1, row2, col1, col2};
  for (std::size_t at = 0; at < FItems.size(); ++at)
    if (FItems[at]->GetArea() == wanted) return static_cast<int>(at);
  return -1;
}

int TBaseCellAreas::CellInAreas(int col, int row) const {
  for (std::size_t at = 0; at < FItems.size(); ++at)
    if (Overlap(FItems[at]->GetArea(), {row, row, col, col})) return static_cast<int>(at);
  return -1;
}

bool TBaseCellAreas::Intersects(const TXLSCellArea& rect) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto& area) { return Overlap(area->GetArea(), rect); });
}

bool TBaseCellAreas::IntersectAreas(const TXLSCellArea& a, const TXLSCellArea& b,
                                    TXLSCellArea& result) {
  // The result is written even when the areas do not meet: columns 0..2 and 5..6 give 5..2, and
  // first > last is what makes the answer false.
  result = {std::max(a.Row1, b.Row1), std::min(a.Row2, b.Row2), std::max(a.Col1, b.Col1),
            std::min(a.Col2, b.Col2)};
  return result.Col1 <= result.Col2 && result.Row1 <= result.Row2;
}

std::string TBaseCellAreas::GetAsString() const {
  std::string text;
  for (const auto& area : FItems) {
    if (!text.empty()) text += ' ';
    text += area->GetAsString();
  }
  return text;
}

bool TBaseCellAreas::SetAsString(std::string_view text) {
  Clear();
  bool allParsed = true;
  while (!text.empty()) {
    const auto blank = text.find(' ');
    const std::string_view piece = text.substr(0, blank);
    // Without a further blank the rest becomes empty, which ends the loop after this piece.
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // Doubled, leading or trailing blanks give empty pieces, which are no error.
    if (piece.empty()) continue;
    if (!AddRef(piece)) allParsed = false;
  }
  return allParsed;
}

// The rectangle must overlap the area, which callers test first; otherwise the strips would reach
// beyond the area. Cutting rows and columns 3..5 out of 0..9 gives rows 0..2 and 6..9 at full
// width, then rows 3..5 with columns 0..2 and 6..9.
int TBaseCellAreas::SplitArea(int index, const TXLSCellArea& rect, TXLSCellArea parts[4]) const {
  return SplitAround(GetItems(index).GetArea(), rect, parts);
}

// --- TCellAreas -----------------------------------------------------------------------------

bool TCellAreas::ClipToSheet(TXLSCellArea& rect) {
  // A rectangle partly on the sheet passes and is cut: columns -2..1 become 0..1.
  if (rect.Col1 > kXc12MaxCol || rect.Row1 > kXc12MaxRow || rect.Col2 < 0 || rect.Row2 < 0)
    return false;
  rect.Col1 = std::clamp(rect.Col1, 0, kXc12MaxCol);
  rect.Col2 = std::clamp(rect.Col2, 0, kXc12MaxCol);
  rect.Row1 = std::clamp(rect.Row1, 0, kXc12MaxRow);
  rect.Row2 = std::clamp(rect.Row2, 0, kXc12MaxRow);
  return true;
}

// The first area that fits takes the rectangle. An area grows along one axis at a time, so it
// covers no cell that neither of the two had.
bool TCellAreas::TryMerge(const TXLSCellArea& rect) {
  for (const auto& item : FItems) {
    const TXLSCellArea area = item->GetArea();
    if (rect.Col1 >= area.Col1 && rect.Col2 <= area.Col2 && rect.Row1 >= area.Row1 &&
        rect.Row2 <= area.Row2)
      return true;
    // The 1 added and subtracted lets areas that just touch join: rows 2..4 and 5..6 of the same
    // columns become 2..6.
    if (area.Col1 == rect.Col1 && area.Col2 == rect.Col2 && rect.Row1 <= area.Row2 + 1 &&
        rect.Row2 >= area.Row1 - 1) {
      item->SetRow1(std::min(area.Row1, rect.Row1));
      item->SetRow2(std::max(area.Row2, rect.Row2));
      return true;
    }
    if (area.Row1 == rect.Row1 && area.Row2 == rect.Row2 && rect.Col1 <= area.Col2 + 1 &&
        rect.Col2 >= area.Col1 - 1) {
      item->SetCol1(std::min(area.Col1, rect.Col1));
      item->SetCol2(std::max(area.Col2, rect.Col2));
      return true;
    }
  }
  return false;
}

// The list must not be empty: index -1 turns into a huge unsigned value and at() throws.
TCellArea& TCellAreas::Last() const {
  return GetItems(Count() - 1);
}

void TCellAreas::DeleteAreas(const TXLSCellArea& rect) {
  const int startCount = Count();
  int index = 0;
  // Counting up to the starting size keeps the loop off the parts appended below, which already
  // lie outside the rectangle.
  for (int seen = 0; seen < startCount; ++seen) {
    if (!Overlap(GetItems(index).GetArea(), rect)) {
      ++index;
      continue;
    }
    TXLSCellArea parts[4];
    const int partCount = SplitArea(index, rect, parts);
    for (int part = 0; part < partCount; ++part) {
      const TXLSCellArea& p = parts[part];
      // A remainder with the same corners as a listed area is not added twice.
      if (Find(p.Col1, p.Row1, p.Col2, p.Row2) < 0) AddFromArea(p);
    }
    // Parts went to the end, so index still names the area that was split; after the deletion it
    // names the next one to look at.
    Delete(index);
  }
}

// Merging is tried first, since cutting the target out beforehand could remove the very area that
// would take it. If none does, the target is cleared and the moved area appended.
void TCellAreas::PlaceMoved(TXLSCellArea moved) {
  if (!ClipToSheet(moved)) return;
  if (TryMerge(moved)) return;
  DeleteAreas(moved);
  AddFromArea(moved);
}

void TCellAreas::CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) {
  // The list changes while copies are placed, so the loop walks the areas present at the start and
  // does not copy the copies.
  std::vector<const TCellArea*> originals;
  for (const auto& item : FItems) originals.push_back(item.get());
  for (const TCellArea* original : originals) {
    const int index = IndexOf(original);
    if (index < 0) continue;  // an earlier copy's target took it
    TXLSCellArea part;
    if (!IntersectAreas(original->GetArea(), rect, part)) continue;
    PlaceMoved(Moved(part, colDelta, rowDelta));
  }
}

// Null when no area meets the rectangle. The list keeps ownership of the returned area.
TCellArea* TCellAreas::IncludeArea(const TXLSCellArea& rect) {
  TCellArea* last = nullptr;
  for (int index = 0; index < Count();) {
    TXLSCellArea part;
    if (!IntersectAreas(GetItems(index).GetArea(), rect, part)) {
      Delete(index);
      continue;
    }
    last = &GetItems(index);
    last->SetFromArea(part);
    ++index;
  }
  return last;
}

void TCellAreas::Move(int colDelta, int rowDelta) {
  for (int index = 0; index < Count();) {
    TXLSCellArea area = Moved(GetItems(index).GetArea(), colDelta, rowDelta);
    // What falls off the sheet is lost: columns 0..3 moved by -2 become 0..1, and moving back by 2
    // gives 2..3.
    if (!ClipToSheet(area)) {
      Delete(index);
      continue;
    }
    GetItems(index).SetFromArea(area);
    ++index;
  }
}

// The part of each area inside the rectangle moves and the rest stays. With columns 0..5 in one
// row, a rectangle over 3..5 and a shift of 2, the areas 0..2 and 5..7 result.
void TCellAreas::ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) {
  std::vector<const TCellArea*> originals;
  for (const auto& item : FItems) originals.push_back(item.get());
  for (const TCellArea* original : originals) {
    const int index = IndexOf(original);
    if (index < 0) continue;
    TXLSCellArea inside;
    if (!IntersectAreas(original->GetArea(), rect, inside)) continue;
    TXLSCellArea parts[4];
    const int partCount = SplitArea(index, rect, parts);
    for (int part = 0; part < partCount; ++part) AddFromArea(parts[part]);
    // The original goes before the moved part is placed; still listed, it could absorb that part
    // in TryMerge.
    Delete(index);
    PlaceMoved(Moved(inside, colDelta, rowDelta));
  }
}

// --- TSolidCellAreas ------------------------------------------------------------------------

void TSolidCellAreas::DeleteAreas(const TXLSCellArea& rect) {
  // Checked first, so that a refused deletion leaves every area as it was.
  for (int index = 0; index < Count(); ++index) {
    const TCellArea& area = GetItems(index);
    if (area.InsideRect(rect) || !Overlap(area.GetArea(), rect)) continue;
    TXLSCellArea parts[4];
    // A single part means the rectangle cuts off a whole side. Rows and columns 2..4 against a
    // merged 0..2 hit just a corner, leave a top and a left strip, and raise.
    if (SplitArea(index, rect, parts) > 1) throw ESpreadsheetCore(kPartOfMergedCell);
  }
  for (int index = 0; index < Count();) {
    TCellArea& area = GetItems(index);
    if (area.InsideRect(rect)) {
      Delete(index);
      continue;
    }
    if (Overlap(area.GetArea(), rect)) {
      TXLSCellArea parts[4];
      SplitArea(index, rect, parts);
      // The check above leaves exactly one part here: cutting row 2 from rows 0..2 shrinks the
      // area to rows 0..1.
      area.SetFromArea(parts[0]);
    }
    ++index;
  }
}

void TSolidCellAreas::CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) {
  // Without a shift every copy would land on its own original and count as a collision.
  if (colDelta == 0 && rowDelta == 0) return;
  FCopyFailed = false;
  std::vector<TXLSCellArea> copies;
  for (const auto& item : FItems) {
    // Merged cells are copied whole or not at all; one that sticks out of the rectangle is left
    // out.
    if (!item->InsideRect(rect)) continue;
    const TXLSCellArea moved = Moved(item->GetArea(), colDelta, rowDelta);
    if (ssruntime::ValidAreaEx(moved)) copies.push_back(moved);
  }
  // All targets are tested before the first is added, so a collision adds none. Copies need no
  // test against each other, as they keep the spacing of their originals.
  for (const auto& copy : copies) {
    if (Intersects(copy)) {
      FCopyFailed = true;
      return;
    }
  }
  for (const auto& copy : copies) AddFromArea(copy);
}

TCellArea* TSolidCellAreas::IncludeArea(const TXLSCellArea& rect) {
  TXLSCellArea merged = rect;
  for (int index = 0; index < Count();) {
    const TXLSCellArea area = GetItems(index).GetArea();
    if (!Overlap(area, rect)) {
      ++index;
      continue;
    }
    // Grows to the box around both: row 0 with columns 2..4 and an area of rows 0..3, columns 0..2
    // give rows 0..3, columns 0..4.
    merged = {std::min(merged.Row1, area.Row1), std::max(merged.Row2, area.Row2),
              std::min(merged.Col1, area.Col1), std::max(merged.Col2, area.Col2)};
    Delete(index);
  }
  return &AddFromArea(merged);
}

void TSolidCellAreas::Move(int colDelta, int rowDelta) {
  (void)colDelta, (void)rowDelta;
  throw ESpreadsheetCore("TSolidCellAreas.Move not implemented");
}

void TSolidCellAreas::ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) {
  // Tested for every area before any edge moves, so a refusal leaves the list unchanged.
  for (const auto& item : FItems) {
    if (item->HasInside(rect.Col1, rect.Row1) || item->HasInside(rect.Col2, rect.Row1) ||
        item->HasInside(rect.Col1, rect.Row2) || item->HasInside(rect.Col2, rect.Row2))
      throw ESpreadsheetCore(kPartOfMergedCell);
  }
  const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
  for (int index = 0; index < Count();) {
    TXLSCellArea area = GetItems(index).GetArea();
    // Each edge moves by itself, so an area may stretch: with rows 4 and down shifted by 3, rows
    // 2..5 become 2..8, as row 2 lies above the rectangle and stays.
    if (within(area.Col1, rect.Col1, rect.Col2)) area.Col1 += colDelta;
    if (within(area.Row1, rect.Row1, rect.Row2)) area.Row1 += rowDelta;
    const TXLSCellArea old = GetItems(index).GetArea();
    // The second test catches a last column just ahead of a rectangle that moves left. With the
    // rectangle starting at column 5 and a shift of -1, columns 2..4 lose column 4 and become
    // 2..3.
    if (within(old.Col2, rect.Col1, rect.Col2) ||
        (old.Col2 == rect.Col1 + colDelta && old.Col2 <= rect.Col2))
      area.Col2 += colDelta;
    if (within(old.Row2, rect.Row1, rect.Row2) ||
        (old.Row2 == rect.Row1 + rowDelta && old.Row2 <= rect.Row2))
      area.Row2 += rowDelta;
    // Nothing is left of the area: in that same shift, column 4 alone keeps its first edge at 4
    // while its last goes to 3.
    if (area.Col2 < area.Col1 || area.Row2 < area.Row1) {
      Delete(index);
      continue;
    }
    GetItems(index).SetFromArea(area);
    ++index;
  }
}

// --- TCellRefs ------------------------------------------------------------------------------

bool TCellRefs::AddRef(std::string_view text) {
  // Parsed into a local first, so a failed parse leaves no half-filled entry in the list.
  TCellRef ref;
  if (!ref.SetAsString(text)) return false;
  FItems.push_back(ref);
  return true;
}

}  // namespace sscore
