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
  TBaseCellAreas97() = default;
  TBaseCellAreas97(const TBaseCellAreas97&) = delete;
  TBaseCellAreas97& operator=(const TBaseCellAreas97&) = delete;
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
  // The top left cell of the first area (0, 0 without areas): the cell relative references of
  // validation and conditional-format formulas count from.
  int OriginCol() const;
  int OriginRow() const;
  // Some area overlaps the rectangle.
  bool Intersects(const TCellRect97& rect) const;
  // c: the larger first and the smaller last corner; true when c is not empty.
  static bool IntersectAreas(const TCellRect97& a, const TCellRect97& b, TCellRect97& c);
  // False when the rectangle starts beyond column 255 or row 65,535 or ends before 0; else it
  // is clamped to the sheet.
  static bool ClipArea97(TCellRect97& rect);
  // 0 to 4 parts of the area outside the rectangle: top, bottom, left, right; the left and
  // right parts keep to the rectangle's rows where a top or bottom part exists.
  int SplitArea(int index, const TCellRect97& rect, TCellRect97 parts[4]) const;

  // The edits a sheet passes to its areas.
  virtual void CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) {
    (void)col1, (void)row1, (void)col2, (void)row2, (void)deltaCol, (void)deltaRow;
  }
  virtual void DeleteAreas(int col1, int row1, int col2, int row2) = 0;
  virtual void IncludeArea(int col1, int row1, int col2, int row2) = 0;
  virtual void Move(int deltaCol, int deltaRow) = 0;
  virtual void ShiftAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) = 0;

 protected:
  static TCellRect97 RectOf(const TCellArea97& area) {
    return {area.Row1, area.Row2, area.Col1, area.Col2};
  }
  TCellArea97& AddRect(const TCellRect97& rect) {
    return AddArea(rect.Col1, rect.Row1, rect.Col2, rect.Row2);
  }
  int IndexOf(const TCellArea97* area) const;

  std::vector<std::unique_ptr<TCellArea97>> FItems;

 private:
  int FNextId = 0;
};

// Areas that may overlap: the ranges of validations and conditional formats.
class TCellAreas97 : public TBaseCellAreas97 {
 public:
  // Some area covers the rectangle, or one with the same columns (rows) touches or overlaps it
  // and grows to take it in; false when nothing was done.
  bool TryMerge(const TCellRect97& rect);

  void CopyAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
  void DeleteAreas(int col1, int row1, int col2, int row2) override;
  void IncludeArea(int col1, int row1, int col2, int row2) override;
  void Move(int deltaCol, int deltaRow) override;
  void ShiftAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;

 private:
  void DeleteRect(const TCellRect97& rect);
  // A part moved by an edit: clipped, merged or put in place of what it covers.
  void PlaceMoved(TCellRect97 moved);
};

// Areas that never overlap: merged cells. An edit that would cut one apart raises "Can not
// change part of a merged cell" and leaves every area as it was.
class TSolidCellAreas97 : public TBaseCellAreas97 {
 public:
  void DeleteAreas(int col1, int row1, int col2, int row2) override;
  void IncludeArea(int col1, int row1, int col2, int row2) override;
  void Move(int deltaCol, int deltaRow) override;
  void ShiftAreas(int col1, int row1, int col2, int row2, int deltaCol, int deltaRow) override;
};

}  // namespace ssxls
