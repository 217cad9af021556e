// The xls side of each worksheet: its record list and the few settings read through it, in
// sheet order beside the model's sheets. Chart sheets and VB modules have none.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_Autofilter5.h"
#include "spreadsheet/xls/BIFF_CondFmt5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Validate5.h"
#include "spreadsheet/xls/drawing/ChartObjects.h"
#include "spreadsheet/xls/drawing/ControlObjects.h"
#include "spreadsheet/xls/drawing/DrawingObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

class TSheets;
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
  // zooms and the hidden state; name, records and objects stay.
  void Assign(const TSheet& source);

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
  // Kept between a read and a write; their records are written from these.
  TDataValidations Validations;
  TConditionalFormats ConditionalFormats;
  TAutoFilters AutoFilters;
  // Null while every row is in the model's cell store.
  std::shared_ptr<TWrittenCells> WrittenCells;

 private:
  TSheets* FOwner;
  TRecordStorageSheet FRecords;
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
  // The workbook name of a 1-based name index, for the macros of controls.
  const TControlObjects::TNameTextFn& NameText() const { return FNameText; }
  void SetNameText(TControlObjects::TNameTextFn value) { FNameText = std::move(value); }

 private:
  TEscherGroup* FDrawingGroup = nullptr;
  TMacroNameFn FMacroName;
  TControlObjects::TNameTextFn FNameText;
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FNextId = 0;
};

}  // namespace ssxls
