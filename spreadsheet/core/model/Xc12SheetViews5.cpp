/*
 * Returns sheet views, custom views and their parts to defaults, each Reset passing on to the
 * parts it holds. Panes, selections and sheet views also call Reset on construction, so its values
 * override the header's initializers. Pivot areas, pivot selections and custom views start from
 * the initializers alone, so both places must agree.
 */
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
  // Added after the Clear, so A1 is the only area left.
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
  // Leaves no selection at all; a caller that needs one must add it, as AddDefaultSheetView does.
  Selections.Clear();
  PivotSelections.Clear();
  ExtLst.Clear();
}

void TXc12PivotArea::Reset() {
  Field = 0;
  Type = 1;
  DataOnly = true;
  LabelOnly = GrandRow = GrandCol = CacheIndex = false;
  Outline = true;
  Offset = {};
  CollapsedLevelsAreSubtotals = false;
  Axis = kPivotAxisUnassigned;
  FieldPosition = 0;
  References.Clear();
  ExtLst.Clear();
}

void TXc12PivotSelection::Reset() {
  Pane = kPaneTopLeft;
  ShowHeader = Label = Data = Extendable = false;
  Count = 0;
  Axis = kPivotAxisUnassigned;
  Dimension = Start = Min = Max = 0;
  ActiveRow = ActiveCol = PreviousRow = PreviousCol = Click = 0;
  RelId.clear();
  PivotArea.Reset();
}

void TXc12CustomSheetView::Reset() {
  Guid.clear();
  Scale = 100;
  ColorId = 64;
  ShowPageBreaks = ShowFormulas = false;
  ShowGridLines = ShowRowCol = OutlineSymbols = ZeroValues = true;
  FitToPage = PrintArea = Filter = ShowAutoFilter = HiddenRows = HiddenColumns = false;
  State = 0;
  FilterUnique = false;
  View = kViewNormal;
  ShowRuler = true;
  TopLeftCell = {};
  Pane.Reset();
  // Unlike a sheet view's list, this single selection comes back as A1.
  Selection.Reset();
  RowBreaks.Clear();
  ColBreaks.Clear();
  PageMargins.Reset();
  PrintOptions.Reset();
  PageSetup.Reset();
  HeaderFooter.Reset();
  AutoFilter.Clear();
  ExtLst.Clear();
}

// Appends without clearing, so a second call gives a second view. The added selection is A1
// through its own constructor.
void AddDefaultSheetView(TXc12SheetViews& views) {
  views.Add().Selections.Add();
}

}  // namespace sscore
