#include "spreadsheet/xls/BIFF_CellAreas5.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ssxls {

TCellArea97& TBaseCellAreas97::NewArea() {
  auto& added = FItems.emplace_back(std::make_unique<TCellArea97>());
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

TCellArea97& TBaseCellAreas97::AddRef8(std::uint16_t row1, std::uint16_t row2,
                                       std::uint16_t col1, std::uint16_t col2) {
  return AddArea(col1, row1, col2, row2);
}

void TBaseCellAreas97::Assign(const TBaseCellAreas97& source) {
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

TCellRect97 TBaseCellAreas97::GetBounds() const {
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
