#include "spreadsheet/xls/BIFF_MergedCells5.h"

#include <vector>

namespace ssxls {

void TMergedCells::CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) {
  const TCellRect97 rect{row1, row2, col1, col2};
  std::vector<TCellRect97> copies;
  for (const auto& area : FItems) {
    TCellRect97 overlap;
    if (!IntersectAreas(RectOf(*area), rect, overlap)) continue;
    TCellRect97 moved{area->Row1 + deltaRow, area->Row2 + deltaRow, area->Col1 + deltaCol,
                      area->Col2 + deltaCol};
    if (ClipArea97(moved)) copies.push_back(moved);
  }
  for (const TCellRect97& copy : copies) AddRect(copy);
}

}  // namespace ssxls
