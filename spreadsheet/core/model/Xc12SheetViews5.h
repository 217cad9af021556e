// How a sheet is shown: its views, each with a pane and the selections of its panes. Every
// model sheet holds one view from its creation on; readers and writers copy the fields to and
// from the sheetView elements and the window records of xls files.
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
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

// Owning lists whose Add creates an item with its defaults and appends it.
template <typename T>
class TXc12ViewList {
 public:
  T& Add() { return *FItems.emplace_back(std::make_unique<T>()); }
  int Count() const { return static_cast<int>(FItems.size()); }
  T& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

using TXc12Selections = TXc12ViewList<TXc12Selection>;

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
  bool ZoomToFit = false;  // used by chart sheets
};

using TXc12SheetViews = TXc12ViewList<TXc12SheetView>;

// The views of a new sheet: one default view whose one selection is A1.
void AddDefaultSheetView(TXc12SheetViews& views);

}  // namespace sscore
