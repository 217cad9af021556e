// Cell areas of an xls sheet: the ranges of its validations, conditional formats and merged
// cells. Coordinates are 0-based; an xls sheet has columns 0..255 and rows 0..65,535.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ssxls {

struct TCellArea97 {
  int Id = 0;
  int Col1 = 0;
  int Row1 = 0;
  int Col2 = 0;
  int Row2 = 0;

  // Strictly inside, not on the border.
  bool HasInside(int col, int row) const {
    return col > Col1 && col < Col2 && row > Row1 && row < Row2;
  }
};

// The rectangles passed between the area operations.
struct TCellRect97 {
  int Row1 = 0;
  int Row2 = 0;
  int Col1 = 0;
  int Col2 = 0;
};

class TBaseCellAreas97 {
 public:
  virtual ~TBaseCellAreas97() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  TCellArea97& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  void Clear() { FItems.clear(); }

  // A new area numbered by the list, appended.
  TCellArea97& NewArea();
  TCellArea97& AddArea(int col1, int row1, int col2, int row2);
  // The order of the records' 8-byte ranges: first row, last row, first column, last column.
  TCellArea97& AddRef8(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1,
                       std::uint16_t col2);
  // Clears, then appends a copy of every area of the source (new ids).
  void Assign(const TBaseCellAreas97& source);
  // Swaps corners so that Col1 <= Col2 and Row1 <= Row2 in every area.
  void Normalize();
  // The smallest first and largest last row and column; an empty list gives the largest integer
  // as first and 0 as last.
  TCellRect97 GetBounds() const;

 private:
  std::vector<std::unique_ptr<TCellArea97>> FItems;
  int FNextId = 0;
};

// Areas that may overlap: the ranges of validations and conditional formats.
class TCellAreas97 : public TBaseCellAreas97 {};

}  // namespace ssxls
