#include "spreadsheet/core/model/Xc12SheetViews5.h"

namespace sscore {

void TXc12Pane::Reset() {
  XSplit = 0;
  YSplit = 0;
  TopLeftCell = ssruntime::TXLSCellArea();
  ActivePane = kPaneTopLeft;
  State = kPaneSplit;
  Present = false;
}

void TXc12Selection::Reset() {
  Pane = kPaneTopLeft;
  ActiveCol = 0;
  ActiveRow = 0;
  ActiveCellId = 0;
  Sqref.Clear();
  Sqref.AddCell(0, 0);
}

void TXc12SheetView::Reset() {
  WindowProtection = ShowFormulas = false;
  ShowGridLines = ShowRowColHeaders = ShowZeros = true;
  RightToLeft = TabSelected = false;
  ShowRuler = ShowOutlineSymbols = DefaultGridColor = ShowWhiteSpace = true;
  View = kViewNormal;
  TopLeftCell = ssruntime::TXLSCellArea();
  ColorId = 64;
  ZoomScale = 100;
  ZoomScaleNormal = ZoomScaleSheetLayoutView = ZoomScalePageLayoutView = 0;
  WorkbookViewId = 0;
  Pane.Reset();
  Selections.Clear();
}

void AddDefaultSheetView(TXc12SheetViews& views) {
  views.Add().Selections.Add();
}

}  // namespace sscore
