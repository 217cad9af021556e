// The merged cells of an xls sheet as cell areas: areas that never overlap, with the copying of
// a block of cells that takes the merged areas in it along.
#pragma once

#include "spreadsheet/xls/BIFF_CellAreas5.h"

namespace ssxls {

class TMergedCells : public TSolidCellAreas97 {
 public:
  // Every merged area that overlaps the rectangle is copied whole, moved by the deltas and
  // clipped to the sheet (a copy that falls outside it is dropped); the copies are appended
  // with new ids. The areas there already are not checked for overlap.
  void CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
};

}  // namespace ssxls
