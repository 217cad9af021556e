// Objects that carry a cell format (XF) and put it on a cell, a row or a column: the caller sets
// the XF and calls Apply. The columns wrapper keeps the sheet's column ranges in column order
// and splits a range so that a format reaches exactly one column.
#pragma once

#include <functional>

namespace sscore {

class TXc12Column;
class TXc12Columns;
class TXc12DataStyleSheet;
class TXc12XF;
class TXLSCellMMU;

class TXLSFormattedObj {
 public:
  explicit TXLSFormattedObj(TXc12DataStyleSheet& styles);
  virtual ~TXLSFormattedObj() = default;
  TXLSFormattedObj(const TXLSFormattedObj&) = delete;
  TXLSFormattedObj& operator=(const TXLSFormattedObj&) = delete;

  TXc12XF& GetXF() const { return *FXF; }
  int GetXFIndex() const;
  // Raises "Cell format N does not exist" for an XF the style sheet has not.
  void SetXFIndex(int index);
  virtual void Apply() = 0;

 protected:
  TXc12DataStyleSheet& FStyles;
  TXc12XF* FXF;  // the style sheet's
};

// One cell: Apply formats the cell there, a blank one when there is none.
class TXLSCell : public TXLSFormattedObj {
 public:
  TXLSCell(TXc12DataStyleSheet& styles, TXLSCellMMU& cells)
      : TXLSFormattedObj(styles), FCells(cells) {}
  void SetCell(int col, int row);
  void Apply() override;

 private:
  TXLSCellMMU& FCells;
  int FCol = 0;
  int FRow = 0;
};

class TXLSRow : public TXLSFormattedObj {
 public:
  TXLSRow(TXc12DataStyleSheet& styles, TXLSCellMMU& cells)
      : TXLSFormattedObj(styles), FCells(cells) {}
  void SetRow(int row) { FRow = row; }
  // The row's attributes take the XF (made when the row had none).
  void Apply() override;

 private:
  TXLSCellMMU& FCells;
  int FRow = 0;
};

class TXLSRows {
 public:
  TXLSRows(TXc12DataStyleSheet& styles, TXLSCellMMU& cells) : FRow(styles, cells) {}
  // The one row wrapper, positioned on the row with XF 0.
  TXLSRow& GetItems(int row);

 private:
  TXLSRow FRow;
};

class TXLSColumns;

class TXLSColumn : public TXLSFormattedObj {
 public:
  TXLSColumn(TXLSColumns& columns, TXc12DataStyleSheet& styles);
  // Positions the wrapper: the range holding the column and its XF, XF 0 without a range.
  void SetColumn(int col);
  int GetColumn() const { return FCol; }
  // The range holding the column; null when none does.
  TXc12Column* GetRange() const { return FRange; }
  // The column's range takes the XF: a range of several columns is split first, a column
  // without a range gets one of its own (width 9.140625). Every range holds one use of its XF.
  void Apply() override;
  // Splits the range so that the column has one of its own, with the old range's settings.
  void Isolate();
  // A new range of just the column, placed in column order, with the wrapper's XF.
  void InitRange();

 private:
  TXLSColumns& FColumns;
  int FCol = 0;
  TXc12Column* FRange = nullptr;
};

class TXLSColumns {
 public:
  // Called with the first and last column of a range whose format changed.
  using TChangeEvent = std::function<void(int col1, int col2)>;

  TXLSColumns(TXc12Columns& ranges, TXc12DataStyleSheet& styles);
  // The one column wrapper, positioned on the column.
  TXLSColumn& GetItems(int col);
  // The position of the range holding the column (bisection over ranges in column order); -1
  // when none.
  int FindIndex(int col) const;
  TXc12Column* FindColumn(int col) const;
  void SetOnChange(TChangeEvent event) { FOnChange = std::move(event); }

 private:
  friend class TXLSColumn;
  TXc12Columns& FRanges;
  TXLSColumn FColumn;
  TChangeEvent FOnChange;
};

}  // namespace sscore
