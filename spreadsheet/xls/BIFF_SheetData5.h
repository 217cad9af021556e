// The xls side of each worksheet: its record list and the few settings read through it, in
// sheet order beside the model's sheets. Chart sheets and VB modules have none.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_Autofilter5.h"
#include "spreadsheet/xls/BIFF_CondFmt5.h"
#include "spreadsheet/xls/BIFF_MergedCells5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Validate5.h"
#include "spreadsheet/xls/drawing/ChartObjects.h"
#include "spreadsheet/xls/drawing/ControlObjects.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/DrawingObjects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sscore {
class TXc12DataWorksheet;
class TXc12DataWorksheets;
class TXc12MergedCells;
class TXc12SheetView;
}  // namespace sscore

namespace ssruntime {
class TSpillFile;
}

namespace ssxls {

enum THiddenState : std::uint8_t { hsVisible, hsHidden, hsVeryHidden };

// Sheet options (bits of TSheetOptions): the WINDOW2 flags the sheet shows.
enum TSheetOption : std::uint8_t {
  soGridlines,
  soRowColHeadings,
  soProtected,
  soR1C1Mode,
  soIteration,
  soShowFormulas,
  soFrozenPanes,
  soShowZeros
};
using TSheetOptions = std::uint8_t;
// Workspace options (bits of TWorkspaceOptions): the WSBOOL bits of outlines and fitting.
enum TWorkspaceOption : std::uint8_t {
  woShowAutoBreaks,
  woApplyStyles,
  woRowSumsBelow,
  woColSumsRight,
  woFitToPage,
  woOutlineSymbols
};
using TWorkspaceOptions = std::uint8_t;

// What protection of a sheet leaves a user free to do (bits of TSheetProtections), in the
// order of the model sheet's protection settings.
enum TSheetProtection : std::uint8_t {
  spEditObjects,
  spEditScenarios,
  spEditCellFormatting,
  spEditColumnFormatting,
  spEditRowFormatting,
  spInsertColumns,
  spInsertRows,
  spInsertHyperlinks,
  spDeleteColumns,
  spDeleteRows,
  spSelectLockedCells,
  spSortCellRange,
  spEditAutoFileters,
  spEditPivotTables,
  spSelectUnlockedCells
};
using TSheetProtections = std::uint16_t;
constexpr TSheetProtections kAllSheetProtections = 0x7FFF;

enum TPaneType : std::uint8_t { ptNone, ptFrozen, ptSplit };

class TSheets;
class TSheet;
class TEscherDrawing;
class TEscherGroup;

// The rows of a sheet written out of memory before the workbook (TXLSWriteBIFF::WriteOutRows):
// blocks of a temporary file, in row order, each the ROW records of its rows followed by their
// cell records, as the sheet's cell block takes them; and the used area of the cells they hold.
struct TWrittenCells {
  struct TBlock {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
  };
  std::shared_ptr<ssruntime::TSpillFile> Data;  // one file for all the sheets of a workbook
  std::vector<TBlock> Blocks;
  ssruntime::TXLSCellArea Dimension;
  int LastRow = -1;  // of the rows written out
  // The sheet takes no more cells (WriteOutRows with finish); else cells of later rows may follow.
  bool Finished = false;
  // Writing out failed half-way: the sheet can not be written any more.
  bool Broken = false;
};

// The pane of an xls sheet: a view of the pane of its model sheet's first view (made when the
// sheet has none), which the reader fills and the writer writes. Split positions are those of
// the model (columns and rows when frozen).
class TPane {
 public:
  explicit TPane(TSheet& sheet) : FSheet(sheet) {}
  TPaneType PaneType() const;
  void SetPaneType(TPaneType value);
  int SplitColX() const;
  void SetSplitColX(int value);
  int SplitRowY() const;
  void SetSplitRowY(int value);
  int LeftCol() const;
  void SetLeftCol(int value);
  int TopRow() const;
  void SetTopRow(int value);
  std::uint8_t ActivePane() const;
  void SetActivePane(std::uint8_t value);
  // No pane (the active pane the top-left one) and no selections.
  void Clear();

 private:
  TSheet& FSheet;
};

// The selection of an xls sheet: a view of the first selection of its model sheet's first view.
class TSelectedAreas {
 public:
  explicit TSelectedAreas(TSheet& sheet) : FSheet(sheet) {}
  int Count() const;
  ssruntime::TXLSCellArea GetItems(int index) const;
  int ActiveCol() const;
  int ActiveRow() const;
  // A new area of the one cell A1 appended.
  void Add();
  // An area of the one cell appended; it holds the active cell from now on.
  void AddCell(int col, int row);
  // Every area but the first goes; that one becomes the cell, which is the active cell.
  void SelectCell(int col, int row);
  // No area at all (a new sheet has A1).
  void Clear();

 private:
  TSheet& FSheet;
};

// A formula of a BIFF5 file whose tokens the model can not hold (an add-in function, a name or
// cell of another workbook): the model keeps its result as a value, the sheet the formula, and
// the writer writes it back while the cell still holds that result.
struct TKeptFormula {
  std::vector<std::uint8_t> Tokens;  // the BIFF5 tokens, then the values of array constants
  std::size_t TokenLength = 0;
  std::array<std::uint8_t, 8> Result{};  // the FORMULA record's result bytes
  std::uint16_t Flags = 0;               // its option flags (not shared: the tokens are whole)
  std::string Text;                      // the text of a text result
  bool Array = false;                    // the anchor of an array formula over ArrayArea
  ssruntime::TXLSCellArea ArrayArea;
  std::uint16_t ArrayFlags = 0;
};

class TSheet {
 public:
  // id: how many sheets the collection made before; the default name is "Sheet" + (id + 1).
  TSheet(int id, TSheets* owner);
  ~TSheet();

  // Another sheet of the collection with that name (letter case ignored) raises "Sheet name
  // \"NAME\" allready exists"; a change of letter case alone is not applied.
  void SetName(const std::string& value);

  // Settings kept in the record list.
  std::uint16_t GetDefaultColWidth() const { return FRecords.DEFCOLWIDTH(); }
  void SetDefaultColWidth(std::uint16_t value) { FRecords.SetDEFCOLWIDTH(value); }
  std::uint16_t GetZoom() const;
  void SetZoom(std::uint16_t value);
  std::uint16_t GetZoomPreview() const;
  void SetZoomPreview(std::uint16_t value);
  TSheetOptions GetOptions() const;
  // Protected, R1C1 mode and iteration are not WINDOW2 flags: they are ignored.
  void SetOptions(TSheetOptions options);
  TWorkspaceOptions GetWorkspaceOptions() const;
  void SetWorkspaceOptions(TWorkspaceOptions options);

  // Takes the settings of another sheet: default column width, options, workspace options,
  // protection, zooms, the recalculation flag, the hidden state and the merged cells; name,
  // records and objects stay.
  void Assign(const TSheet& source);
  // The sheet empty of records (its defaults again), objects, merged cells, pane, selection and
  // used area, its protection all allowed; name, hidden state, kind and the recalculation flag
  // stay.
  void Clear();

  // The model sheet of the same place, whose pane, selection, merged cells and protection the
  // views below show; null for a sheet of no workbook.
  sscore::TXc12DataWorksheet* Model() const;
  sscore::TXc12SheetView* ModelView() const;
  TPane& Pane() { return FPane; }
  TSelectedAreas& SelectedAreas() { return FSelectedAreas; }
  // The model sheet's merged cells, which the workbook API edits; raises for a sheet of no
  // workbook.
  sscore::TXc12MergedCells& ModelMergedCells() const;
  // The bits of what protection leaves free, from and into the model sheet's protection.
  TSheetProtections GetSheetProtection() const;
  void SetSheetProtection(TSheetProtections value);
  // Whether formulas are calculated again when the workbook is opened: true for a new sheet.
  bool RecalcFormulas = true;

  TRecordStorageSheet& Records() { return FRecords; }
  const TRecordStorageSheet& Records() const { return FRecords; }
  // The used area from the stored DIMENSIONS (after a read).
  void LoadDimensions();
  // The workbook's names from the 1-based index on moved by delta: the macros of the sheet's
  // shapes and controls follow their names (TShape::NamesChanged).
  void UpdateControlNames(std::uint16_t index, int delta);

  std::string Name;  // set directly by the reader, without the duplicate test of SetName
  THiddenState Hidden = hsVisible;
  int BoundsheetIndex = -1;  // among all BOUNDSHEET records of the file, chart sheets counted
  bool Filled = false;       // the record list was filled by a read
  std::uint8_t Kind = 0;
  int FirstRow = 0;
  int LastRow = 0;
  int FirstCol = 0;
  int LastCol = 0;
  // The sheet's shapes; nullptr while it has none. Going away, it leaves the drawing group.
  std::unique_ptr<TEscherDrawing> Drawing;
  // The drawing's text boxes, notes, basic and auto shapes and pictures as items; a first item
  // added gives the sheet its drawing.
  TDrawingObjects DrawingObjects;
  // The drawing's form controls as items (list boxes, drop-downs, buttons, check boxes, radio
  // buttons).
  TControlObjects ControlObjects;
  // The drawing's embedded charts, bound to their records when first used.
  TDrwCharts Charts;
  // The merged areas: MERGEDCELLS read into them (and handed on to the model sheet), and
  // written from them after they take the model sheet's, which the API may have changed.
  TMergedCells MergedCells;
  // Kept between a read and a write; their records are written from these.
  TDataValidations Validations;
  TConditionalFormats ConditionalFormats;
  TAutoFilters AutoFilters;
  // Null while every row is in the model's cell store.
  std::shared_ptr<TWrittenCells> WrittenCells;
  // By (row, column); BIFF5 files only.
  std::map<std::pair<int, int>, TKeptFormula> KeptFormulas;

 private:
  TSheets* FOwner;
  TRecordStorageSheet FRecords;
  TPane FPane{*this};
  TSelectedAreas FSelectedAreas{*this};
};

class TSheets {
 public:
  TSheet& Add(std::uint8_t kind);
  // A new sheet placed before the one at index (index = Count appends).
  TSheet& Insert(int index);
  void Clear() { FItems.clear(); }
  // No sheet but one new one.
  void Reset();
  int Count() const { return static_cast<int>(FItems.size()); }
  TSheet& GetSheet(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The first sheet of that name, case ignored; nullptr when none.
  TSheet* SheetByName(std::string_view name) const;
  // The place of the sheet in the collection; -1 for another one.
  int IndexOf(const TSheet& sheet) const;
  // The model's sheets, parallel to these: a sheet's views show the model sheet of its place.
  sscore::TXc12DataWorksheets* ModelSheets() const { return FModelSheets; }
  void SetModelSheets(sscore::TXc12DataWorksheets* sheets) { FModelSheets = sheets; }
  // Removes the sheet; with keepOne the collection is never left empty.
  void Delete(int index, bool keepOne);

  // Where the sheets' drawings take their pictures and shape ids.
  TEscherGroup* DrawingGroup() const { return FDrawingGroup; }
  void SetDrawingGroup(TEscherGroup* group) { FDrawingGroup = group; }
  // How a shape's macro finds its workbook name (see TDrawingObjectsHost); unset, shapes
  // refuse macros.
  using TMacroNameFn =
      std::function<void(const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti)>;
  const TMacroNameFn& MacroName() const { return FMacroName; }
  void SetMacroName(TMacroNameFn value) { FMacroName = std::move(value); }
  // The 1-based index of the workbook name of that text (0 when none), for the macros of
  // controls.
  const TMacroNameIndexFn& FindName() const { return FFindName; }
  void SetFindName(TMacroNameIndexFn value) { FFindName = std::move(value); }
  // The workbook name of a 1-based name index, for the macros of controls.
  const TControlObjects::TNameTextFn& NameText() const { return FNameText; }
  void SetNameText(TControlObjects::TNameTextFn value) { FNameText = std::move(value); }

 private:
  TEscherGroup* FDrawingGroup = nullptr;
  sscore::TXc12DataWorksheets* FModelSheets = nullptr;
  TMacroNameFn FMacroName;
  TMacroNameIndexFn FFindName;
  TControlObjects::TNameTextFn FNameText;
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FNextId = 0;
};

}  // namespace ssxls
