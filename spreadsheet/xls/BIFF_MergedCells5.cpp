/*
 * Keeps a sheet's merged areas apart from each other by fusing those that meet, and exchanges them
 * with the model's list. Merge is the checked way in, and TakeFrom goes through it; CopyAreas adds
 * its rectangles directly.
 */
#include "spreadsheet/xls/BIFF_MergedCells5.h"

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"

#include <algorithm>
#include <vector>

namespace ssxls {

namespace {

constexpr int kMaxCol97 = 255;
constexpr int kMaxRow97 = 65535;

}  // namespace

void TMergedCells::CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) {
  const TCellRect97 rect{row1, row2, col1, col2};
  // Copies are gathered first because adding to the list while walking it would disturb the loop
  // and could copy the copies.
  std::vector<TCellRect97> copies;
  for (const auto& area : FItems) {
    TCellRect97 overlap;
    if (!IntersectAreas(RectOf(*area), rect, overlap)) continue;
    // The whole area moves, not just the overlap: columns 1 to 3 touched by a block of columns 0
    // to 1 land on 6 to 8 with deltaCol 5.
    TCellRect97 moved{area->Row1 + deltaRow, area->Row2 + deltaRow, area->Col1 + deltaCol,
                      area->Col2 + deltaCol};
    if (ClipArea97(moved)) copies.push_back(moved);
  }
  for (const TCellRect97& copy : copies) AddRect(copy);
}

bool TMergedCells::Merge(int col1, int row1, int col2, int row2) {
  if (col1 < 0 || row1 < 0 || col2 < col1 || row2 < row1 || col2 > kMaxCol97 || row2 > kMaxRow97)
    return false;
  TCellRect97 span{row1, row2, col1, col2};
  for (int index = 0; index < Count();) {
    const TCellRect97 area = RectOf(Items(index));
    TCellRect97 overlap;
    if (!IntersectAreas(area, span, overlap)) {
      ++index;
      continue;
    }
    span = {std::min(span.Row1, area.Row1), std::max(span.Row2, area.Row2),
            std::min(span.Col1, area.Col1), std::max(span.Col2, area.Col2)};
    // Each restart follows a removal, so the list shrinks and the loop ends.
    Delete(index);
    index = 0;  // the wider span may meet areas passed before
  }
  AddRect(span);
  return true;
}

void TMergedCells::TakeFrom(const sscore::TXc12MergedCells& model) {
  Clear();
  for (int index = 0; index < model.Count(); ++index) {
    const sscore::TXc12MergedCell& cell = model.Items(index);
    // The result is ignored: areas outside the xls limits drop out and overlapping ones fuse, so
    // fewer may remain than the model had.
    Merge(cell.GetCol1(), cell.GetRow1(), cell.GetCol2(), cell.GetRow2());
  }
}

void TMergedCells::GiveTo(sscore::TXc12MergedCells& model) const {
  model.Clear();
  for (const auto& area : FItems)
    model.AddArea(ssruntime::TXLSCellArea{area->Row1, area->Row2, area->Col1, area->Col2});
}

}  // namespace ssxls
