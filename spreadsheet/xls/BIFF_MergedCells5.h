// The merged cells of an xls sheet as cell areas: areas that never overlap, with the copying of
// a block of cells that takes the merged areas in it along. Each xls sheet owns one; its areas
// are those the reader meets in MERGEDCELLS and those the writer puts there, kept in step with
// the model sheet's merged cells, which the workbook API edits.
#pragma once

#include "spreadsheet/xls/BIFF_CellAreas5.h"

namespace sscore {
class TXc12MergedCells;
}

namespace ssxls {

class TMergedCells : public TSolidCellAreas97 {
 public:
  // Every merged area that overlaps the rectangle is copied whole, moved by the deltas and
  // clipped to the sheet (a copy that falls outside it is dropped); the copies are appended
  // with new ids. The areas there already are not checked for overlap.
  void CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
  // A merged area: the areas it overlaps go, and one area spanning them and it is appended,
  // so that no two areas share a cell (as the model's merged cells do it). An area lying beyond
  // the last column or row of an xls sheet, or with its corners crossed, is passed over: false.
  bool Merge(int col1, int row1, int col2, int row2);
  // The areas of the model's list, as Merge takes them.
  void TakeFrom(const sscore::TXc12MergedCells& model);
  // The model's list made to hold these areas, in this order.
  void GiveTo(sscore::TXc12MergedCells& model) const;
};

}  // namespace ssxls
