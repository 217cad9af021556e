/*
 * Puts a cell format on a cell, a row or a column: the wrapper is positioned first, then given an
 * XF, and Apply writes it through. Cells and rows go straight to the cell store, while columns
 * edit a list of ranges sorted by column, so a range must be split before one column can change.
 * The style sheet counts the uses of an XF, and the column code keeps that count in step with the
 * ranges.
 */
#include "spreadsheet/core/api/XLSFormattedObj5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

namespace sscore {

namespace {

constexpr double kNewColumnWidth = 9.140625;

}  // namespace

TXLSFormattedObj::TXLSFormattedObj(TXc12DataStyleSheet& styles)
    : FStyles(styles), FXF(&styles.XFEditor().CellXF(0)) {}

int TXLSFormattedObj::GetXFIndex() const {
  return static_cast<int>(FXF->Index());
}

void TXLSFormattedObj::SetXFIndex(int index) {
  FXF = &FStyles.XFEditor().CellXF(index);
}

void TXLSCell::SetCell(int col, int row) {
  FCol = col;
  FRow = row;
}

void TXLSCell::Apply() {
  TXLSCellItem item;
  if (FCells.TryFindCell(FCol, FRow, item))
    FCells.SetCellXF(FCol, FRow, GetXFIndex(), item);
  else
    FCells.SetBlankCell(FCol, FRow, GetXFIndex());
}

void TXLSRow::Apply() {
  FCells.SetRowXF(FRow, GetXFIndex());
}

// The same wrapper is handed out on every call, so a reference from an earlier call moves to the
// new row.
TXLSRow& TXLSRows::GetItems(int row) {
  FRow.SetRow(row);
  FRow.SetXFIndex(0);
  return FRow;
}

TXLSColumn::TXLSColumn(TXLSColumns& columns, TXc12DataStyleSheet& styles)
    : TXLSFormattedObj(styles), FColumns(columns) {}

void TXLSColumn::SetColumn(int col) {
  FCol = col;
  FRange = FColumns.FindColumn(col);
  FXF = FRange != nullptr && FRange->XF != nullptr ? FRange->XF : &FStyles.XFEditor().CellXF(0);
}

void TXLSColumn::Apply() {
  TXc12XFEditor& editor = FStyles.XFEditor();
  if (FRange == nullptr) {
    // A column without a range already stands for XF 0, so no range is made.
    if (GetXFIndex() == 0) return;
    InitRange();
  } else {
    if (FRange->XF == FXF) return;
    Isolate();
    // The old XF gives up the use this range held before the new one is counted below.
    if (FRange->XF != nullptr) editor.ReleaseXF(*FRange->XF);
    FRange->XF = FXF;
  }
  editor.UseXF(*FXF);
  if (FColumns.FOnChange) FColumns.FOnChange(FRange->Col1, FRange->Col2);
}

void TXLSColumn::Isolate() {
  if (FRange == nullptr || (FRange->Col1 == FCol && FRange->Col2 == FCol)) return;
  TXc12Columns& ranges = FColumns.FRanges;
  // Looked up before the bounds change, since the bisection compares against them.
  const int at = FColumns.FindIndex(FCol);
  const TXc12Column old = *FRange;
  TXc12XFEditor& editor = FStyles.XFEditor();
  // A copy of the old range's settings over the given columns, holding a use of its XF.
  const auto copy = [&](int index, int col1, int col2) -> TXc12Column& {
    TXc12Column& range = ranges.Insert(index, old.XF);
    range.Assign(old);
    range.Col1 = col1;
    range.Col2 = col2;
    if (range.XF != nullptr) editor.UseXF(*range.XF);
    return range;
  };
  if (FCol == old.Col1) {
    FRange->Col1 = FCol + 1;
    FRange = &copy(at, FCol, FCol);
  } else if (FCol == old.Col2) {
    FRange->Col2 = FCol - 1;
    FRange = &copy(at + 1, FCol, FCol);
  } else {
    // Column 5 in a range 3 to 8 leaves 3 to 4 in place; 6 to 8 goes in after it, then 5 at the
    // same index, which pushes 6 to 8 back and keeps column order.
    FRange->Col2 = FCol - 1;
    copy(at + 1, FCol + 1, old.Col2);
    FRange = &copy(at + 1, FCol, FCol);
  }
}

void TXLSColumn::InitRange() {
  TXc12Columns& ranges = FColumns.FRanges;
  int at = 0;
  while (at < ranges.Count() && ranges.GetItems(at).Col1 < FCol) ++at;
  TXc12Column& range = ranges.Insert(at, FXF);
  range.Col1 = range.Col2 = FCol;
  range.Width = kNewColumnWidth;
  range.Options = 0;
  FRange = &range;
}

TXLSColumns::TXLSColumns(TXc12Columns& ranges, TXc12DataStyleSheet& styles)
    : FRanges(ranges), FColumn(*this, styles) {}

TXLSColumn& TXLSColumns::GetItems(int col) {
  FColumn.SetColumn(col);
  return FColumn;
}

int TXLSColumns::FindIndex(int col) const {
  int low = 0, high = FRanges.Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const TXc12Column& range = FRanges.GetItems(middle);
    if (col >= range.Col1 && col <= range.Col2) return middle;
    // The column is not inside the range, so below Col2 means below Col1 too.
    if (col < range.Col2)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return -1;
}

TXc12Column* TXLSColumns::FindColumn(int col) const {
  const int index = FindIndex(col);
  return index < 0 ? nullptr : &FRanges.GetItems(index);
}

}  // namespace sscore
