/*
 * Keeps lists of cell rectangles and changes them as blocks of cells are deleted, copied, moved or
 * cropped. The base class owns the areas and supplies the geometry; TCellAreas97 freely cuts areas
 * into pieces and merges neighbours, while TSolidCellAreas97 keeps merged cells whole and throws
 * when an operation would break one. Corners are inclusive, and TCellRect97 lists its rows before
 * its columns, unlike the col, row order of most method parameters here. Apart from Normalize and
 * the origin getters, the geometry expects the first corner not to exceed the second.
 */
#include "spreadsheet/xls/BIFF_CellAreas5.h"

#include "spreadsheet/core/cells/XLSAreaSplit5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ssxls {

TCellArea97& TBaseCellAreas97::NewArea() {
  auto& added = FItems.emplace_back(std::make_unique<TCellArea97>());
  // Ids are handed out in rising order. Each area is its own heap object, so references to it stay
  // valid when the list grows.
  added->Id = FNextId++;
  return *added;
}

TCellArea97& TBaseCellAreas97::AddArea(int col1, int row1, int col2, int row2) {
  TCellArea97& area = NewArea();
  area.Col1 = col1;
  area.Row1 = row1;
  area.Col2 = col2;
  area.Row2 = row2;
  return area;
}

TCellArea97& TBaseCellAreas97::AddRef8(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1,
                                       std::uint16_t col2) {
  return AddArea(col1, row1, col2, row2);
}

void TBaseCellAreas97::Assign(const TBaseCellAreas97& source) {
  // Without this, Clear would empty the source as well. The copies get new ids of their own.
  if (&source == this) return;
  Clear();
  for (const auto& area : source.FItems) AddArea(area->Col1, area->Row1, area->Col2, area->Row2);
}

void TBaseCellAreas97::Normalize() {
  for (const auto& area : FItems) {
    if (area->Col1 > area->Col2) std::swap(area->Col1, area->Col2);
    if (area->Row1 > area->Row2) std::swap(area->Row1, area->Row2);
  }
}

int TBaseCellAreas97::OriginCol() const {
  // Takes the smaller corner, so the result is right before Normalize too; an empty list gives 0.
  return FItems.empty() ? 0 : std::min(FItems.front()->Col1, FItems.front()->Col2);
}

int TBaseCellAreas97::OriginRow() const {
  return FItems.empty() ? 0 : std::min(FItems.front()->Row1, FItems.front()->Row2);
}

TCellRect97 TBaseCellAreas97::GetBounds() const {
  // The minima start at the largest int and the maxima at 0, so an empty list returns an inverted
  // rectangle, its first corner beyond its second. Callers must check for that.
  TCellRect97 bounds{std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), 0};
  for (const auto& area : FItems) {
    bounds.Row1 = std::min(bounds.Row1, area->Row1);
    bounds.Col1 = std::min(bounds.Col1, area->Col1);
    bounds.Row2 = std::max(bounds.Row2, area->Row2);
    bounds.Col2 = std::max(bounds.Col2, area->Col2);
  }
  return bounds;
}

}  // namespace ssxls

namespace ssxls {

namespace {

constexpr int kMaxCol97 = 255;
constexpr int kMaxRow97 = 65535;
constexpr const char* kPartOfMergedCell = "Can not change part of a merged cell";

bool Overlap(const TCellRect97& a, const TCellRect97& b) {
  // Corners are inclusive, so sharing a single cell already counts as an overlap.
  return a.Col1 <= b.Col2 && a.Col2 >= b.Col1 && a.Row1 <= b.Row2 && a.Row2 >= b.Row1;
}

bool Inside(const TCellRect97& inner, const TCellRect97& outer) {
  return inner.Col1 >= outer.Col1 && inner.Col2 <= outer.Col2 && inner.Row1 >= outer.Row1 &&
         inner.Row2 <= outer.Row2;
}

TCellRect97 Moved(TCellRect97 rect, int deltaCol, int deltaRow) {
  rect.Col1 += deltaCol;
  rect.Col2 += deltaCol;
  rect.Row1 += deltaRow;
  rect.Row2 += deltaRow;
  return rect;
}

// Corners compared as the 16-bit values the records hold.
int Word(int value) {
  return static_cast<std::uint16_t>(value);
}

}  // namespace

bool TBaseCellAreas97::Intersects(const TCellRect97& rect) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto& area) { return Overlap(RectOf(*area), rect); });
}

bool TBaseCellAreas97::IntersectAreas(const TCellRect97& a, const TCellRect97& b, TCellRect97& c) {
  // c is written even when the result is false, and is then inverted and not to be used. Rows 0 to
  // 5 against rows 3 to 9 give 3 to 5.
  c = {std::max(a.Row1, b.Row1), std::min(a.Row2, b.Row2), std::max(a.Col1, b.Col1),
       std::min(a.Col2, b.Col2)};
  return c.Col1 <= c.Col2 && c.Row1 <= c.Row2;
}

bool TBaseCellAreas97::ClipArea97(TCellRect97& rect) {
  // A rectangle wholly off the sheet is refused and left unchanged; one partly off it is cut at
  // the edge, so rows 65530 to 65540 become 65530 to 65535.
  if (rect.Col1 > kMaxCol97 || rect.Row1 > kMaxRow97 || rect.Col2 < 0 || rect.Row2 < 0)
    return false;
  rect.Col1 = std::clamp(rect.Col1, 0, kMaxCol97);
  rect.Col2 = std::clamp(rect.Col2, 0, kMaxCol97);
  rect.Row1 = std::clamp(rect.Row1, 0, kMaxRow97);
  rect.Row2 = std::clamp(rect.Row2, 0, kMaxRow97);
  return true;
}

// Fills parts with what remains of the area outside rect and returns how many there are, four at
// most. The area itself is not changed.
int TBaseCellAreas97::SplitArea(int index, const TCellRect97& rect, TCellRect97 parts[4]) const {
  return sscore::SplitAround(RectOf(Items(index)), rect, parts);
}

int TBaseCellAreas97::IndexOf(const TCellArea97* area) const {
  // Only addresses are compared and the argument is never dereferenced, so the callers below can
  // ask about an area that may have been deleted meanwhile.
  for (std::size_t index = 0; index < FItems.size(); ++index)
    if (FItems[index].get() == area) return static_cast<int>(index);
  return -1;
}

// --- Overlapping areas ---------------------------------------------------------------------

bool TCellAreas97::TryMerge(const TCellRect97& rect) {
  for (const auto& item : FItems) {
    const TCellRect97 area = RectOf(*item);
    // Already covered by this area: nothing to add.
    if (Word(rect.Col1) >= Word(area.Col1) && Word(rect.Col2) <= Word(area.Col2) &&
        Word(rect.Row1) >= Word(area.Row1) && Word(rect.Row2) <= Word(area.Row2))
      return true;
    // Same columns, and the rows overlap or touch: the area grows instead of a new one being
    // added. Area rows 2 to 4 and rect rows 5 to 7 pass, as 5 <= 4 + 1, and become 2 to 7. The
    // next test does the same for columns.
    if (Word(area.Col1) == Word(rect.Col1) && Word(area.Col2) == Word(rect.Col2) &&
        rect.Row1 <= area.Row2 + 1 && rect.Row2 >= area.Row1 - 1) {
      item->Row1 = std::min(area.Row1, rect.Row1);
      item->Row2 = std::max(area.Row2, rect.Row2);
      return true;
    }
    if (Word(area.Row1) == Word(rect.Row1) && Word(area.Row2) == Word(rect.Row2) &&
        rect.Col1 <= area.Col2 + 1 && rect.Col2 >= area.Col1 - 1) {
      item->Col1 = std::min(area.Col1, rect.Col1);
      item->Col2 = std::max(area.Col2, rect.Col2);
      return true;
    }
  }
  return false;
}

void TCellAreas97::DeleteRect(const TCellRect97& rect) {
  // The count is fixed before the loop because the remaining pieces are appended to the list; they
  // lie outside rect and need no visit.
  const int startCount = Count();
  int index = 0;
  for (int seen = 0; seen < startCount; ++seen) {
    if (!Overlap(RectOf(Items(index)), rect)) {
      ++index;
      continue;
    }
    TCellRect97 parts[4];
    const int partCount = SplitArea(index, rect, parts);
    // In a one-column area of rows 0 to 9, deleting rows 3 to 5 leaves 0 to 2 and 6 to 9. The
    // pieces are added before the area is deleted, which works because appending does not move
    // index. After Delete the next area stands at index, so it is not advanced.
    for (int part = 0; part < partCount; ++part) AddRect(parts[part]);
    Delete(index);
  }
}

void TCellAreas97::DeleteAreas(int col1, int row1, int col2, int row2) {
  DeleteRect({row1, row2, col1, col2});
}

void TCellAreas97::PlaceMoved(TCellRect97 moved) {
  // What falls off the sheet is dropped. Otherwise the rectangle joins an area that covers or
  // adjoins it, or else takes its place outright: whatever lies there is cut away before it is
  // added.
  if (!ClipArea97(moved)) return;
  if (TryMerge(moved)) return;
  DeleteRect(moved);
  AddRect(moved);
}

void TCellAreas97::CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) {
  const TCellRect97 rect{row1, row2, col1, col2};
  // The areas are listed up front because PlaceMoved adds to and deletes from FItems while the
  // loop runs; copies made here are not meant to be copied again.
  std::vector<const TCellArea97*> originals;
  for (const auto& item : FItems) originals.push_back(item.get());
  for (const TCellArea97* original : originals) {
    if (IndexOf(original) < 0) continue;  // an earlier copy's target took it
    TCellRect97 part;
    if (!IntersectAreas(RectOf(*original), rect, part)) continue;
    PlaceMoved(Moved(part, deltaCol, deltaRow));
  }
}

void TCellAreas97::IncludeArea(int col1, int row1, int col2, int row2) {
  const TCellRect97 rect{row1, row2, col1, col2};
  // Crops the list to rect: areas outside it go and the others shrink to the shared part. The
  // index advances only when an area stays, since a deletion brings the next one to the same
  // place.
  for (int index = 0; index < Count();) {
    TCellRect97 part;
    if (!IntersectAreas(RectOf(Items(index)), rect, part)) {
      Delete(index);
      continue;
    }
    TCellArea97& area = Items(index);
    area.Col1 = part.Col1;
    area.Row1 = part.Row1;
    area.Col2 = part.Col2;
    area.Row2 = part.Row2;
    ++index;
  }
}

void TCellAreas97::Move(int deltaCol, int deltaRow) {
  for (int index = 0; index < Count();) {
    TCellRect97 rect = Moved(RectOf(Items(index)), deltaCol, deltaRow);
    // An area pushed wholly off the sheet is deleted, one partly off it is cut: columns 250 to 254
    // moved by 3 become 253 to 255.
    if (!ClipArea97(rect)) {
      Delete(index);
      continue;
    }
    TCellArea97& area = Items(index);
    area.Col1 = rect.Col1;
    area.Row1 = rect.Row1;
    area.Col2 = rect.Col2;
    area.Row2 = rect.Row2;
    ++index;
  }
}

void TCellAreas97::ShiftAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) {
  const TCellRect97 rect{row1, row2, col1, col2};
  std::vector<const TCellArea97*> originals;
  for (const auto& item : FItems) originals.push_back(item.get());
  for (const TCellArea97* original : originals) {
    const int index = IndexOf(original);
    if (index < 0) continue;
    TCellRect97 inside;
    if (!IntersectAreas(RectOf(*original), rect, inside)) continue;
    TCellRect97 parts[4];
    const int partCount = SplitArea(index, rect, parts);
    // Only the part inside rect moves; the pieces around it stay as areas of their own. The
    // original is deleted before the moved part is placed, so that the part can not merge back
    // into it.
    for (int part = 0; part < partCount; ++part) AddRect(parts[part]);
    Delete(index);
    PlaceMoved(Moved(inside, deltaCol, deltaRow));
  }
}

// --- Merged cells --------------------------------------------------------------------------

void TSolidCellAreas97::DeleteAreas(int col1, int row1, int col2, int row2) {
  const TCellRect97 rect{row1, row2, col1, col2};
  // Checked first, so that a refused deletion leaves every area as it was.
  for (int index = 0; index < Count(); ++index) {
    const TCellRect97 area = RectOf(Items(index));
    if (Inside(area, rect) || !Overlap(area, rect)) continue;
    TCellRect97 parts[4];
    // One remaining piece means the area is merely trimmed; more would break the merged cell up.
    // For merged rows 2 to 5, deleting rows 4 to 9 across its full width leaves 2 to 3, while
    // deleting rows 3 to 4 leaves two pieces and throws.
    if (SplitArea(index, rect, parts) > 1) throw ESpreadsheetXls(kPartOfMergedCell);
  }
  for (int index = 0; index < Count();) {
    const TCellRect97 area = RectOf(Items(index));
    if (Inside(area, rect)) {
      Delete(index);
      continue;
    }
    if (Overlap(area, rect)) {
      TCellRect97 parts[4];
      // The first loop let through only areas with a single piece left, so parts[0] is the whole
      // remainder.
      SplitArea(index, rect, parts);
      TCellArea97& item = Items(index);
      item.Col1 = parts[0].Col1;
      item.Row1 = parts[0].Row1;
      item.Col2 = parts[0].Col2;
      item.Row2 = parts[0].Row2;
    }
    ++index;
  }
}

void TSolidCellAreas97::IncludeArea(int col1, int row1, int col2, int row2) {
  (void)col1, (void)row1, (void)col2, (void)row2;
}

void TSolidCellAreas97::Move(int deltaCol, int deltaRow) {
  (void)deltaCol, (void)deltaRow;
  throw ESpreadsheetXls("TSolidCellAreas.Move not implemented");
}

void TSolidCellAreas97::ShiftAreas(int col1, int row1, int col2, int row2, int deltaCol,
                                   int deltaRow) {
  // Tested for the whole list before the first change, so a refused shift leaves the areas as they
  // were.
  for (const auto& item : FItems) {
    if (item->HasInside(col1, row1) || item->HasInside(col2, row1) || item->HasInside(col1, row2) ||
        item->HasInside(col2, row2))
      throw ESpreadsheetXls(kPartOfMergedCell);
  }
  // Each edge moves on its own, and only when it lies in the shifted range, so an area can stretch
  // or shrink. With rows 5 to 9 moved by -3, an area of rows 3 to 6 becomes 3 to 3.
  const auto shift = [](int value, int first, int last, int delta) {
    return value >= first && value <= last ? value + delta : value;
  };
  for (int index = 0; index < Count();) {
    TCellArea97& area = Items(index);
    const int newCol1 = shift(area.Col1, col1, col2, deltaCol);
    const int newCol2 = shift(area.Col2, col1, col2, deltaCol);
    const int newRow1 = shift(area.Row1, row1, row2, deltaRow);
    const int newRow2 = shift(area.Row2, row1, row2, deltaRow);
    // The edges have crossed, so nothing is left: in the same shift, rows 3 to 5 would become 3 to
    // 2.
    if (newCol2 < newCol1 || newRow2 < newRow1) {
      Delete(index);
      continue;
    }
    area.Col1 = newCol1;
    area.Col2 = newCol2;
    area.Row1 = newRow1;
    area.Row2 = newRow2;
    ++index;
  }
}

}  // namespace ssxls
