// Base of the sheet items that cover a list of areas and follow the sheet's cell moves and
// copies through it (conditional formats, data validations).
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/model/XLSClassFactory5.h"

namespace sscore {

class TXc12AreaMoveCopyItem : public TXLSMoveCopyItem, public TXLSModelObject {
 public:
  bool Intersects(int col1, int row1, int col2, int row2) const override {
    return Sqref.Intersects({row1, row2, col1, col2});
  }
  void CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override {
    Sqref.CopyAreas(rect, colDelta, rowDelta);
  }
  void DeleteAreas(const TXLSCellArea& rect) override { Sqref.DeleteAreas(rect); }
  void IncludeArea(const TXLSCellArea& rect) override { Sqref.IncludeArea(rect); }
  void Move(int colDelta, int rowDelta) override { Sqref.Move(colDelta, rowDelta); }
  void ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override {
    Sqref.ShiftAreas(rect, colDelta, rowDelta);
  }

  TCellAreas Sqref;

 protected:
  void AssignAreas(const TXc12AreaMoveCopyItem& source) {
    Sqref.Clear();
    for (int i = 0; i < source.Sqref.Count(); ++i) Sqref.AddFromArea(source.Sqref[i].GetArea());
  }
};

// A list of such items that makes them through the class factory.
template <typename T>
class TXc12AreaItemList : public TXLSMoveCopyList, public TXLSModelObject {
 public:
  T& GetItems(int index) const { return static_cast<T&>(TXLSMoveCopyList::GetItems(index)); }
  void ClearItems() { FItems.clear(); }
};

}  // namespace sscore
