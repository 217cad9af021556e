// Rectangles of cells and lists of them: hyperlink, validation and conditional-format ranges
// and the selection may overlap (TCellAreas); merged cells never do (TSolidCellAreas). The
// lists keep ranges right when cells are copied, deleted or shifted. Coordinates are 0-based.
#pragma once

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

using ssruntime::TXLSCellArea;

// A rectangle whose corners a descendant keeps where it likes. Nothing keeps first <= last.
class TCellArea {
 public:
  virtual ~TCellArea() = default;

  virtual int GetCol1() const = 0;
  virtual int GetRow1() const = 0;
  virtual int GetCol2() const = 0;
  virtual int GetRow2() const = 0;
  virtual void SetCol1(int value) = 0;
  virtual void SetRow1(int value) = 0;
  virtual void SetCol2(int value) = 0;
  virtual void SetRow2(int value) = 0;

  TXLSCellArea GetArea() const { return {GetRow1(), GetRow2(), GetCol1(), GetCol2()}; }
  void SetFromArea(const TXLSCellArea& area) {
    SetArea(area.Col1, area.Row1, area.Col2, area.Row2);
  }
  void SetArea(int col1, int row1, int col2, int row2);
  void SetCell(int col, int row) { SetArea(col, row, col, row); }
  bool Equals(const TCellArea& other) const { return GetArea() == other.GetArea(); }
  // This area lies within the rectangle.
  bool InsideRect(const TXLSCellArea& rect) const;
  // The cell lies strictly inside, not on the border.
  bool HasInside(int col, int row) const;
  // "A1" for one cell, else "A1:B2".
  std::string GetAsString() const;
};

class TCellAreaImpl : public TCellArea {
 public:
  int GetCol1() const override { return FCol1; }
  int GetRow1() const override { return FRow1; }
  int GetCol2() const override { return FCol2; }
  int GetRow2() const override { return FRow2; }
  void SetCol1(int value) override { FCol1 = value; }
  void SetRow1(int value) override { FRow1 = value; }
  void SetCol2(int value) override { FCol2 = value; }
  void SetRow2(int value) override { FRow2 = value; }

 private:
  int FCol1 = 0;
  int FRow1 = 0;
  int FCol2 = 0;
  int FRow2 = 0;
};

class TBaseCellAreas {
 public:
  TBaseCellAreas() = default;
  virtual ~TBaseCellAreas() = default;
  TBaseCellAreas(const TBaseCellAreas&) = delete;
  TBaseCellAreas& operator=(const TBaseCellAreas&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TCellArea& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  TCellArea& operator[](int index) const { return GetItems(index); }
  void Delete(int index);
  void Clear() { FItems.clear(); }

  TCellArea& Add();
  TCellArea& AddCell(int col, int row);
  TCellArea& AddArea(int col1, int row1, int col2, int row2);
  TCellArea& AddFromArea(const TXLSCellArea& area);
  // A cell ("B2") or an area ("A1:C3", "Sheet1!A1:C3", "A:C", "3:5"). Text that is no
  // reference adds nothing and answers false.
  [[nodiscard]] bool AddRef(std::string_view text);

  int Find(int col1, int row1, int col2, int row2) const;
  // Index of the first area holding the cell, borders included; -1 when none.
  int CellInAreas(int col, int row) const;
  bool Intersects(const TXLSCellArea& rect) const;
  static bool IntersectAreas(const TXLSCellArea& a, const TXLSCellArea& b, TXLSCellArea& result);

  // Every area's text, separated by blanks.
  std::string GetAsString() const;
  // Clears the list, then adds every blank-separated piece; false when a piece was no
  // reference (the pieces that were are added).
  [[nodiscard]] bool SetAsString(std::string_view text);

  // The parts of area [index] outside the rectangle: top, bottom, left, right (0 to 4).
  int SplitArea(int index, const TXLSCellArea& rect, TXLSCellArea parts[4]) const;

  virtual std::unique_ptr<TCellArea> CreateArea() { return std::make_unique<TCellAreaImpl>(); }
  virtual void CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) {
    (void)rect, (void)colDelta, (void)rowDelta;
  }
  virtual void DeleteAreas(const TXLSCellArea& rect) = 0;
  virtual TCellArea* IncludeArea(const TXLSCellArea& rect) = 0;
  virtual void Move(int colDelta, int rowDelta) = 0;
  virtual void ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) = 0;

 protected:
  int IndexOf(const TCellArea* area) const;
  std::vector<std::unique_ptr<TCellArea>> FItems;
};

// Areas that may overlap.
class TCellAreas : public TBaseCellAreas {
 public:
  void CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override;
  void DeleteAreas(const TXLSCellArea& rect) override;
  // Every area is cut down to the rectangle; those outside it go. Returns the last kept.
  TCellArea* IncludeArea(const TXLSCellArea& rect) override;
  void Move(int colDelta, int rowDelta) override;
  void ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override;

  // False when the rectangle lies wholly outside the sheet; else its corners are clamped.
  static bool ClipToSheet(TXLSCellArea& rect);
  // Covers the rectangle with an existing area, or grows one of the same columns (rows) that
  // touches or overlaps it; false when nothing was done.
  bool TryMerge(const TXLSCellArea& rect);
  TCellArea& Last() const;

 private:
  // Removes target from the list and appends the moved part unless an area takes it.
  void PlaceMoved(TXLSCellArea moved);
};

// Areas that never overlap (merged cells).
class TSolidCellAreas : public TBaseCellAreas {
 public:
  void CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override;
  // Raises "Can not change part of a merged cell" when an area would fall into more than one
  // part; the list is unchanged then.
  void DeleteAreas(const TXLSCellArea& rect) override;
  // Adds a merged area: the rectangle and every area it overlaps become one.
  TCellArea* IncludeArea(const TXLSCellArea& rect) override;
  // Raises "TSolidCellAreas.Move not implemented".
  void Move(int colDelta, int rowDelta) override;
  // Raises "Can not change part of a merged cell" when a corner of the rectangle lies strictly
  // inside an area.
  void ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) override;
  bool CopyFailed() const { return FCopyFailed; }

 private:
  bool FCopyFailed = false;
};

struct TCellRef {
  int Col = 0;
  int Row = 0;
  void Init() { Col = Row = 0; }
  std::string GetAsString() const { return ssruntime::ColRowToRefStr(Col, Row); }
  [[nodiscard]] bool SetAsString(std::string_view text) {
    return ssruntime::RefStrToColRow(text, Col, Row);
  }
};

class TCellRefs {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TCellRef& GetItems(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  // Appends the reference; text that is no cell reference adds nothing and answers false.
  [[nodiscard]] bool AddRef(std::string_view text);
  void Clear() { FItems.clear(); }

 private:
  std::vector<TCellRef> FItems;
};

// What a sheet passes to every data validation and conditional format when cells are copied,
// deleted or shifted.
class TXLSMoveCopyItem {
 public:
  virtual ~TXLSMoveCopyItem() = default;
  virtual bool Intersects(int col1, int row1, int col2, int row2) const = 0;
  virtual void CopyAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) = 0;
  virtual void DeleteAreas(const TXLSCellArea& rect) = 0;
  virtual void IncludeArea(const TXLSCellArea& rect) = 0;
  virtual void Move(int colDelta, int rowDelta) = 0;
  virtual void ShiftAreas(const TXLSCellArea& rect, int colDelta, int rowDelta) = 0;
  virtual void Assign(const TXLSMoveCopyItem& source) = 0;
};

class TXLSMoveCopyList {
 public:
  virtual ~TXLSMoveCopyList() = default;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSMoveCopyItem& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  TXLSMoveCopyItem& Add(std::unique_ptr<TXLSMoveCopyItem> item) {
    return *FItems.emplace_back(std::move(item));
  }

 protected:
  std::vector<std::unique_ptr<TXLSMoveCopyItem>> FItems;
};

}  // namespace sscore
