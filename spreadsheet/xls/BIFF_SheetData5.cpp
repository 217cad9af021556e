/*
 * Keeps the xls side of the worksheets and links it to the workbook model. Zooms, display options
 * and outline options are words and bits in the sheet's own record list, while pane, selection and
 * protection are read from and written to the model sheet at the same place in the collection.
 * That place is looked up again at each use, so both collections have to be inserted into and
 * deleted from in step. Drawings are made on demand, through callbacks that the constructor
 * installs and that ask the owning collection when they run.
 */
#include "spreadsheet/xls/BIFF_SheetData5.h"

#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12SheetViews5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/BIFF_Settings_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <array>
#include <string>

namespace ssxls {

namespace {

// Byte offsets into the WINDOW2 data, as Word and SetWord take them.
constexpr std::size_t kWindow2Zoom = 12;
constexpr std::size_t kWindow2ZoomPreview = 10;
constexpr std::uint16_t kWindow2Base = 0x04A0;  // the flags every sheet keeps
// WINDOW2 flag bit of each sheet option; -1 where WINDOW2 has none.
constexpr int kOptionBits[] = {1, 2, -1, -1, -1, 0, 3, 4};
// WSBOOL bit of each workspace option.
constexpr int kWorkspaceBits[] = {0, 5, 6, 7, 8, 10};

}  // namespace

// The drawing objects start with an empty host because the real one captures this and is installed
// at the end of the body. The captured pointer stays good while the collection grows, as the
// collection holds its sheets by unique_ptr.
TSheet::TSheet(int id, TSheets* owner)
    : Name("Sheet" + std::to_string(id + 1)),
      DrawingObjects(TDrawingObjectsHost{}),
      ControlObjects(DrawingObjects),
      Charts(DrawingObjects),
      FOwner(owner) {
  // Until the defaults are built the typed references are null, and the zoom and option setters
  // would silently do nothing.
  FRecords.SetDefaults();
  TDrawingObjectsHost host;
  // The group is asked for at call time, so one set on the collection after the sheet was made is
  // still found.
  host.Group = [this] { return FOwner != nullptr ? FOwner->DrawingGroup() : nullptr; };
  host.Drawing = [this]() -> TEscherDrawing& {
    // An existing drawing is reused; otherwise the first caller that needs one creates it here,
    // which keeps Drawing null for sheets without shapes.
    if (Drawing) return *Drawing;
    TEscherGroup* group = FOwner != nullptr ? FOwner->DrawingGroup() : nullptr;
    if (group == nullptr)
      throw ESpreadsheetXls("Sheet \"" + Name + "\" belongs to no workbook that holds drawings");
    Drawing = std::make_unique<TEscherDrawing>(*group);
    return *Drawing;
  };
  // The callback uses FOwner without a null test, so it is installed only for a sheet that has an
  // owner.
  if (owner != nullptr)
    host.MacroName = [this](const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti) {
      if (!FOwner->MacroName())
        throw ESpreadsheetXls("Macro \"" + name + "\" can not be given to a shape of sheet \"" +
                              Name + "\": the workbook's names are not at hand");
      FOwner->MacroName()(name, nameIndex, xti);
    };
  if (owner != nullptr)
    host.FindName = [this](const std::string& name) -> std::uint16_t {
      // Index 0 stands for no such name, as name indexes start at 1; a collection without a lookup
      // function gives the same answer.
      return FOwner->FindName() ? FOwner->FindName()(name) : 0;
    };
  DrawingObjects.SetHost(std::move(host));
  ControlObjects.SetNameText([this](std::uint16_t index) {
    return FOwner != nullptr && FOwner->NameText() ? FOwner->NameText()(index) : std::string();
  });
}

// The duplicate test runs before the assignment, so a refused name leaves the old one in place. A
// sheet without an owner has no siblings to clash with and takes any name.
void TSheet::SetName(const std::string& value) {
  const std::string upper = ssruntime::XLSUpperCase(value);
  if (upper == ssruntime::XLSUpperCase(Name)) return;
  if (FOwner != nullptr) {
    for (int index = 0; index < FOwner->Count(); ++index) {
      const TSheet& other = FOwner->GetSheet(index);
      if (&other != this && ssruntime::XLSUpperCase(other.Name) == upper)
        throw ESpreadsheetXls("Sheet name \"" + value + "\" allready exists");
    }
  }
  Name = value;
}

// Gives 0 when there is no WINDOW2 reference, and also when the record's data is too short to hold
// the word.
std::uint16_t TSheet::GetZoom() const {
  return FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(kWindow2Zoom) : 0;
}

void TSheet::SetZoom(std::uint16_t value) {
  if (FRecords.WINDOW2() != nullptr) FRecords.WINDOW2()->SetWord(kWindow2Zoom, value);
}

std::uint16_t TSheet::GetZoomPreview() const {
  return FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(kWindow2ZoomPreview) : 0;
}

void TSheet::SetZoomPreview(std::uint16_t value) {
  if (FRecords.WINDOW2() != nullptr) FRecords.WINDOW2()->SetWord(kWindow2ZoomPreview, value);
}

// Translates WINDOW2 bits into option bits through kOptionBits. Flags 0x04B6 have bits 1, 2 and 4
// set among the mapped ones, which gives gridlines, headings and show zeros: options 0x83. The
// three options marked -1 are not reported.
TSheetOptions TSheet::GetOptions() const {
  const std::uint16_t flags = FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(0) : 0;
  TSheetOptions options = 0;
  for (int option = 0; option < 8; ++option)
    if (kOptionBits[option] >= 0 && (flags & (1u << kOptionBits[option])) != 0)
      options |= static_cast<TSheetOptions>(1u << option);
  return options;
}

// Rebuilds the whole flag word from kWindow2Base instead of changing the old one, so flags outside
// the base and the table are dropped. Options 0x83 give 0x04A0 + 0x02 + 0x04 + 0x10 = 0x04B6. The
// zooms lie in other words and are kept.
void TSheet::SetOptions(TSheetOptions options) {
  if (FRecords.WINDOW2() == nullptr) return;
  std::uint16_t flags = kWindow2Base;
  for (int option = 0; option < 8; ++option)
    if (kOptionBits[option] >= 0 && (options & (1u << option)) != 0)
      flags |= static_cast<std::uint16_t>(1u << kOptionBits[option]);
  FRecords.WINDOW2()->SetWord(0, flags);
}

TWorkspaceOptions TSheet::GetWorkspaceOptions() const {
  const std::uint16_t bits = FRecords.WSBOOL();
  TWorkspaceOptions options = 0;
  for (int option = 0; option < 6; ++option)
    if ((bits & (1u << kWorkspaceBits[option])) != 0)
      options |= static_cast<TWorkspaceOptions>(1u << option);
  return options;
}

// Starts from 0, so WSBOOL bits without a workspace option end up cleared. Apply styles and fit to
// page (options 0x12) become bits 5 and 8, which is 0x0120.
void TSheet::SetWorkspaceOptions(TWorkspaceOptions options) {
  std::uint16_t bits = 0;
  for (int option = 0; option < 6; ++option)
    if ((options & (1u << option)) != 0)
      bits |= static_cast<std::uint16_t>(1u << kWorkspaceBits[option]);
  FRecords.SetWSBOOL(bits);
}

// A sheet without a drawing has no macros to move, and none is created for it.
void TSheet::UpdateControlNames(std::uint16_t index, int delta) {
  if (Drawing) Drawing->Root().NamesChanged(index, delta);
}

// DIMENSIONS holds first row and last row + 1 as 32-bit values, then first column and last column
// + 1 as 16-bit ones. Stored 0, 10, 0, 3 gives rows 0 to 9 and columns 0 to 2. A missing or short
// record leaves the fields as they were.
void TSheet::LoadDimensions() {
  const TBIFFRecord* dimensions = FRecords.DIMENSIONS();
  if (dimensions == nullptr || dimensions->Data.size() < 12) return;
  const std::uint8_t* data = dimensions->Data.data();
  const auto u32 = [&](std::size_t at) {
    // The top byte is made unsigned before the shift, since a value of 0x80 or more shifted by 24
    // does not fit a signed int.
    return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                      static_cast<std::uint32_t>(data[at + 3]) << 24);
  };
  FirstRow = static_cast<int>(u32(0));
  // A stored 0 means no rows; it is kept at 0 rather than wrapping below zero, so an empty area
  // reads the same as one holding row 0 alone.
  LastRow = u32(4) > 0 ? static_cast<int>(u32(4) - 1) : 0;
  FirstCol = dimensions->Word(8);
  LastCol = dimensions->Word(10) != 0 ? dimensions->Word(10) - 1 : 0;
}

// Defined here, where TEscherDrawing is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TSheet::~TSheet() = default;

// The record settings and plain flags are copied even when there is no model. Protection and
// merged cells need two different model sheets, so the function stops early when one is missing or
// both are the same.
void TSheet::Assign(const TSheet& source) {
  SetDefaultColWidth(source.GetDefaultColWidth());
  SetOptions(source.GetOptions());
  SetWorkspaceOptions(source.GetWorkspaceOptions());
  SetZoom(source.GetZoom());
  SetZoomPreview(source.GetZoomPreview());
  RecalcFormulas = source.RecalcFormulas;
  Hidden = source.Hidden;
  if (source.Model() == nullptr || Model() == nullptr || source.Model() == Model()) return;
  SetSheetProtection(source.GetSheetProtection());
  // The areas pass through this sheet's own list, which is what gets written, and from there to
  // its model sheet.
  MergedCells.TakeFrom(source.ModelMergedCells());
  MergedCells.GiveTo(ModelMergedCells());
}

// The records are emptied before SetDefaults because Clear leaves the typed references null and
// the setters depend on them.
void TSheet::Clear() {
  FRecords.Clear();
  FRecords.SetDefaults();
  Filled = false;
  Validations.Clear();
  // The item collections let go of the drawing's shapes before the drawing itself is destroyed
  // below.
  DrawingObjects.Forget();
  ControlObjects.Forget();
  Charts.Forget();
  Drawing.reset();
  ConditionalFormats.Clear();
  AutoFilters.Clear();
  KeptFormulas.clear();
  FirstRow = LastRow = FirstCol = LastCol = 0;
  MergedCells.Clear();
  // What follows lives in the model sheet; ModelMergedCells would throw without one.
  if (Model() == nullptr) return;
  ModelMergedCells().Clear();
  FPane.Clear();
  FSelectedAreas.Clear();
  SetSheetProtection(kAllSheetProtections);
}

// Finds the model sheet by position, with a linear search for this sheet. The result is null while
// the sheet is still being constructed, since it is not in the collection yet, and when the model
// has fewer sheets: place 2 needs a model count of at least 3.
sscore::TXc12DataWorksheet* TSheet::Model() const {
  if (FOwner == nullptr || FOwner->ModelSheets() == nullptr) return nullptr;
  const int index = FOwner->IndexOf(*this);
  sscore::TXc12DataWorksheets& sheets = *FOwner->ModelSheets();
  return index >= 0 && index < sheets.Count() ? &sheets.GetItems(index) : nullptr;
}

// Adds a view when the model sheet has none, so even a getter that goes through here can change
// the model.
sscore::TXc12SheetView* TSheet::ModelView() const {
  sscore::TXc12DataWorksheet* model = Model();
  if (model == nullptr) return nullptr;
  if (model->SheetViews.Count() == 0) model->SheetViews.Add();
  return &model->SheetViews.GetItems(0);
}

sscore::TXc12MergedCells& TSheet::ModelMergedCells() const {
  sscore::TXc12DataWorksheet* model = Model();
  if (model == nullptr)
    throw ESpreadsheetXls("Sheet \"" + Name + "\" belongs to no workbook that holds cells");
  return model->MergedCells();
}

// Bit n comes from entry n of SheetProtectionFields, so that table and TSheetProtection must keep
// the same order. Objects and FormatCells alone give 1 + 4 = 5. Without a model the answer is that
// all is allowed.
TSheetProtections TSheet::GetSheetProtection() const {
  const sscore::TXc12DataWorksheet* model = Model();
  if (model == nullptr) return kAllSheetProtections;
  TSheetProtections bits = 0;
  const auto fields = SheetProtectionFields();
  for (std::size_t bit = 0; bit < fields.size(); ++bit)
    if (model->SheetProtection.*fields[bit]) bits |= static_cast<TSheetProtections>(1u << bit);
  return bits;
}

void TSheet::SetSheetProtection(TSheetProtections value) {
  sscore::TXc12DataWorksheet* model = Model();
  if (model == nullptr) return;
  const auto fields = SheetProtectionFields();
  for (std::size_t bit = 0; bit < fields.size(); ++bit)
    model->SheetProtection.*fields[bit] = (value & (1u << bit)) != 0;
}

// --- Pane and selection ----------------------------------------------------------------------

TPaneType TPane::PaneType() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  if (view == nullptr || !view->Pane.Present) return ptNone;
  // A present pane whose state is not the plain split counts as frozen.
  return view->Pane.State == sscore::kPaneSplit ? ptSplit : ptFrozen;
}

// ptNone only marks the pane absent; split positions and top-left cell stay in the model and show
// again if a type is set later. Clear resets them.
void TPane::SetPaneType(TPaneType value) {
  sscore::TXc12SheetView* view = FSheet.ModelView();
  if (view == nullptr) return;
  view->Pane.Present = value != ptNone;
  view->Pane.State = value == ptSplit ? sscore::kPaneSplit : sscore::kPaneFrozen;
}

int TPane::SplitColX() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr ? 0 : static_cast<int>(view->Pane.XSplit);
}

void TPane::SetSplitColX(int value) {
  if (sscore::TXc12SheetView* view = FSheet.ModelView()) view->Pane.XSplit = value;
}

int TPane::SplitRowY() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr ? 0 : static_cast<int>(view->Pane.YSplit);
}

void TPane::SetSplitRowY(int value) {
  if (sscore::TXc12SheetView* view = FSheet.ModelView()) view->Pane.YSplit = value;
}

int TPane::LeftCol() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  // A negative coordinate means the cell is not set and is reported as 0.
  return view == nullptr ? 0 : std::max(view->Pane.TopLeftCell.Col1, 0);
}

void TPane::SetLeftCol(int value) {
  sscore::TXc12SheetView* view = FSheet.ModelView();
  if (view == nullptr) return;
  ssruntime::TXLSCellArea& cell = view->Pane.TopLeftCell;
  cell.Col1 = cell.Col2 = value;
  // The cell needs both coordinates, so an unset row becomes the first one: column 3 on an unset
  // cell gives D1.
  if (cell.Row1 < 0) cell.Row1 = cell.Row2 = 0;
}

int TPane::TopRow() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr ? 0 : std::max(view->Pane.TopLeftCell.Row1, 0);
}

void TPane::SetTopRow(int value) {
  sscore::TXc12SheetView* view = FSheet.ModelView();
  if (view == nullptr) return;
  ssruntime::TXLSCellArea& cell = view->Pane.TopLeftCell;
  cell.Row1 = cell.Row2 = value;
  // The mirror of SetLeftCol: row 5 on an unset cell gives A6.
  if (cell.Col1 < 0) cell.Col1 = cell.Col2 = 0;
}

std::uint8_t TPane::ActivePane() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr ? std::uint8_t{sscore::kPaneTopLeft} : view->Pane.ActivePane;
}

void TPane::SetActivePane(std::uint8_t value) {
  if (sscore::TXc12SheetView* view = FSheet.ModelView()) view->Pane.ActivePane = value;
}

// The selections go too, as they name the pane they belong to.
void TPane::Clear() {
  sscore::TXc12SheetView* view = FSheet.ModelView();
  if (view == nullptr) return;
  view->Pane.Reset();
  view->Selections.Clear();
}

namespace {

// The first selection of the sheet's view, made (A1) when there is none; null without a model.
sscore::TXc12Selection* FirstSelection(const TSheet& sheet) {
  sscore::TXc12SheetView* view = sheet.ModelView();
  if (view == nullptr) return nullptr;
  if (view->Selections.Count() == 0) {
    sscore::TXc12Selection& selection = view->Selections.Add();
    // A new selection belongs to the active pane, or to the top-left one when the sheet has no
    // pane.
    selection.Pane =
        view->Pane.Present ? view->Pane.ActivePane : std::uint8_t{sscore::kPaneTopLeft};
  }
  return &view->Selections.GetItems(0);
}

}  // namespace

// Looks at the view directly instead of through FirstSelection, so counting does not create a
// selection; after Clear it gives 0.
int TSelectedAreas::Count() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr || view->Selections.Count() == 0
             ? 0
             : view->Selections.GetItems(0).Sqref.Count();
}

// FirstSelection may create the selection before the index is tested, so unlike Count this can
// change the model.
ssruntime::TXLSCellArea TSelectedAreas::GetItems(int index) const {
  const sscore::TXc12Selection* selection = FirstSelection(FSheet);
  if (selection == nullptr || index < 0 || index >= selection->Sqref.Count())
    throw ESpreadsheetXls("List index out of bounds (" + std::to_string(index) + ")");
  return selection->Sqref.GetItems(index).GetArea();
}

int TSelectedAreas::ActiveCol() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr || view->Selections.Count() == 0 ? 0
                                                          : view->Selections.GetItems(0).ActiveCol;
}

int TSelectedAreas::ActiveRow() const {
  const sscore::TXc12SheetView* view = FSheet.ModelView();
  return view == nullptr || view->Selections.Count() == 0 ? 0
                                                          : view->Selections.GetItems(0).ActiveRow;
}

// The active cell and its area index stay as they were, unlike in AddCell.
void TSelectedAreas::Add() {
  if (sscore::TXc12Selection* selection = FirstSelection(FSheet)) selection->Sqref.AddCell(0, 0);
}

void TSelectedAreas::AddCell(int col, int row) {
  sscore::TXc12Selection* selection = FirstSelection(FSheet);
  if (selection == nullptr) return;
  selection->Sqref.AddCell(col, row);
  selection->ActiveCol = col;
  selection->ActiveRow = row;
  // The index of the area just appended: with two areas before, the new one is 2.
  selection->ActiveCellId = selection->Sqref.Count() - 1;
}

void TSelectedAreas::SelectCell(int col, int row) {
  sscore::TXc12Selection* selection = FirstSelection(FSheet);
  if (selection == nullptr) return;
  // The old areas go before the new one is added, which is why the active area index below is 0.
  selection->Sqref.Clear();
  selection->Sqref.AddCell(col, row);
  selection->ActiveCol = col;
  selection->ActiveRow = row;
  selection->ActiveCellId = 0;
}

void TSelectedAreas::Clear() {
  if (sscore::TXc12SheetView* view = FSheet.ModelView()) view->Selections.Clear();
}

// FNextId only grows, so default names are not handed out again after a deletion: with Sheet1 to
// Sheet3 made and Sheet3 deleted, the next is Sheet4. The returned reference outlives later
// insertions, because the vector moves only the pointers.
TSheet& TSheets::Add(std::uint8_t kind) {
  TSheet& sheet = *FItems.emplace_back(std::make_unique<TSheet>(FNextId++, this));
  sheet.Kind = kind;
  return sheet;
}

TSheet& TSheets::Insert(int index) {
  // A negative index inserts at the front and one past the end appends.
  index = std::clamp(index, 0, Count());
  return **FItems.insert(FItems.begin() + index, std::make_unique<TSheet>(FNextId++, this));
}

// The id counter goes on from its old value, so the new sheet is Sheet1 only if the collection has
// made none before.
void TSheets::Reset() {
  Clear();
  Add(0);
}

// An index out of range is ignored. The sheet is destroyed here, so references to it end; the
// model's collection is not touched.
void TSheets::Delete(int index, bool keepOne) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  if (FItems.empty() && keepOne) Add(0);
}

// Compares addresses, not names, so a sheet of another collection gives -1 even when its name
// matches.
int TSheets::IndexOf(const TSheet& sheet) const {
  for (std::size_t index = 0; index < FItems.size(); ++index)
    if (FItems[index].get() == &sheet) return static_cast<int>(index);
  return -1;
}

TSheet* TSheets::SheetByName(std::string_view name) const {
  const std::string upper = ssruntime::XLSUpperCase(name);
  for (const auto& sheet : FItems)
    if (ssruntime::XLSUpperCase(sheet->Name) == upper) return sheet.get();
  return nullptr;
}

}  // namespace ssxls
