// How a sheet is shown: its views, each with a pane, the selections of its panes and its pivot
// selections, and the custom views with their own print settings and autofilter. Every model
// sheet holds one view from its creation on; readers and writers copy the fields to and from
// the sheetView and customSheetView elements and the window records of xls files.
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12DataAutofilter5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/core/model/Xc12SheetPrint5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sscore {

// Pane positions (topLeft is where a sheet without splits has its cells).
enum : std::uint8_t {
  kPaneBottomRight = 0,
  kPaneTopRight = 1,
  kPaneBottomLeft = 2,
  kPaneTopLeft = 3
};
// Pane states.
enum : std::uint8_t { kPaneSplit = 0, kPaneFrozen = 1, kPaneFrozenSplit = 2 };
// Sheet view kinds.
enum : std::uint8_t { kViewNormal = 0, kViewPageBreakPreview = 1, kViewPageLayout = 2 };

class TXc12Pane {
 public:
  TXc12Pane() { Reset(); }
  void Reset();

  double XSplit = 0;
  double YSplit = 0;
  ssruntime::TXLSCellArea TopLeftCell;  // unassigned: all -1
  std::uint8_t ActivePane = kPaneTopLeft;
  std::uint8_t State = kPaneSplit;
  bool Present = false;
};

class TXc12Selection {
 public:
  TXc12Selection() { Reset(); }
  // Top-left pane, active cell A1 and one area A1 (never an empty list).
  void Reset();

  std::uint8_t Pane = kPaneTopLeft;
  int ActiveCol = 0;
  int ActiveRow = 0;
  int ActiveCellId = 0;
  TCellAreas Sqref;
};

using TXc12Selections = TXc12OwningList<TXc12Selection>;

// axis of a pivot area or selection that names none.
constexpr std::uint8_t kPivotAxisUnassigned = 4;

class TXc12PivotAreaReference {
 public:
  std::uint32_t Field = 0;
  bool Selected = true;
  bool ByPosition = false;
  bool Relative = false;
  bool DefaultSubtotal = false;
  bool SumSubtotal = false;
  bool CountASubtotal = false;
  bool AvgSubtotal = false;
  bool MaxSubtotal = false;
  bool MinSubtotal = false;
  bool ProductSubtotal = false;
  bool CountSubtotal = false;
  bool StdDevSubtotal = false;
  bool StdDevPSubtotal = false;
  bool VarSubtotal = false;
  bool VarPSubtotal = false;
  std::vector<std::uint32_t> Items;
  TXc12KeptXml ExtLst;  // as read
};

using TXc12PivotAreaReferences = TXc12OwningList<TXc12PivotAreaReference>;

class TXc12PivotArea {
 public:
  // The defaults; the references are emptied.
  void Reset();

  int Field = 0;
  std::uint8_t Type = 1;  // normal
  bool DataOnly = true;
  bool LabelOnly = false;
  bool GrandRow = false;
  bool GrandCol = false;
  bool CacheIndex = false;
  bool Outline = true;
  ssruntime::TXLSCellArea Offset;
  bool CollapsedLevelsAreSubtotals = false;
  std::uint8_t Axis = kPivotAxisUnassigned;
  std::uint32_t FieldPosition = 0;
  TXc12PivotAreaReferences References;
  TXc12KeptXml ExtLst;  // as read
};

class TXc12PivotSelection {
 public:
  // The defaults; the pivot area is reset too.
  void Reset();

  std::uint8_t Pane = kPaneTopLeft;
  bool ShowHeader = false;
  bool Label = false;
  bool Data = false;
  bool Extendable = false;
  std::uint32_t Count = 0;
  std::uint8_t Axis = kPivotAxisUnassigned;
  std::uint32_t Dimension = 0;
  std::uint32_t Start = 0;
  std::uint32_t Min = 0;
  std::uint32_t Max = 0;
  std::uint32_t ActiveRow = 0;
  std::uint32_t ActiveCol = 0;
  std::uint32_t PreviousRow = 0;
  std::uint32_t PreviousCol = 0;
  std::uint32_t Click = 0;
  std::string RelId;
  TXc12PivotArea PivotArea;
};

using TXc12PivotSelections = TXc12OwningList<TXc12PivotSelection>;

class TXc12SheetView {
 public:
  TXc12SheetView() { Reset(); }
  // The defaults; the pane is reset and the selections emptied. ZoomToFit is left alone.
  void Reset();

  bool WindowProtection = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowColHeaders = true;
  bool ShowZeros = true;
  bool RightToLeft = false;
  bool TabSelected = false;
  bool ShowRuler = true;
  bool ShowOutlineSymbols = true;
  bool DefaultGridColor = true;
  bool ShowWhiteSpace = true;
  std::uint8_t View = kViewNormal;
  ssruntime::TXLSCellArea TopLeftCell;
  int ColorId = 64;
  int ZoomScale = 100;
  int ZoomScaleNormal = 0;
  int ZoomScaleSheetLayoutView = 0;
  int ZoomScalePageLayoutView = 0;
  int WorkbookViewId = 0;
  TXc12Pane Pane;
  TXc12Selections Selections;
  TXc12PivotSelections PivotSelections;
  bool ZoomToFit = false;  // used by chart sheets
  TXc12KeptXml ExtLst;     // as read
};

using TXc12SheetViews = TXc12OwningList<TXc12SheetView>;

class TXc12CustomSheetView {
 public:
  // The factory (not owned) makes the autofilter's columns.
  explicit TXc12CustomSheetView(TXLSClassFactory& factory) : AutoFilter(&factory) {}
  // The defaults: pane and selection reset, both break lists empty, margins, print options,
  // page setup (its printer settings freed), header and footer and the autofilter reset.
  void Reset();

  std::string Guid;
  std::uint32_t Scale = 100;
  std::uint32_t ColorId = 64;
  bool ShowPageBreaks = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowCol = true;
  bool OutlineSymbols = true;
  bool ZeroValues = true;
  bool FitToPage = false;
  bool PrintArea = false;
  bool Filter = false;
  bool ShowAutoFilter = false;
  bool HiddenRows = false;
  bool HiddenColumns = false;
  std::uint8_t State = 0;  // visible
  bool FilterUnique = false;
  std::uint8_t View = kViewNormal;
  bool ShowRuler = true;
  ssruntime::TXLSCellArea TopLeftCell;
  TXc12Pane Pane;
  TXc12Selection Selection;
  TXc12PageBreaks RowBreaks;
  TXc12PageBreaks ColBreaks;
  TXc12PageMargins PageMargins;
  TXc12PrintOptions PrintOptions;
  TXc12PageSetup PageSetup;
  TXc12HeaderFooter HeaderFooter;
  TXc12AutoFilter AutoFilter;
  TXc12KeptXml ExtLst;  // as read
};

class TXc12CustomSheetViews {
 public:
  // The factory (not owned) goes to every new view's autofilter.
  explicit TXc12CustomSheetViews(TXLSClassFactory& factory) : FFactory(factory) {}
  TXc12CustomSheetView& Add() {
    return *FItems.emplace_back(std::make_unique<TXc12CustomSheetView>(FFactory));
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12CustomSheetView& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  TXLSClassFactory& FFactory;
  std::vector<std::unique_ptr<TXc12CustomSheetView>> FItems;
};

// The views of a new sheet: one default view whose one selection is A1.
void AddDefaultSheetView(TXc12SheetViews& views);

}  // namespace sscore
