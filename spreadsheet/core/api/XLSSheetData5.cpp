/*
 * Puts the API's worksheets and workbook over the data model. A worksheet holds references to its
 * model and builds helper objects for columns, ranges, panes and the like on first use, while cell
 * values are read from and written to the model's cell store. The workbook keeps its list of
 * worksheets in the same order as the model's list, and a sheet's position is the number that
 * compiled formulas use for it. Inserting, deleting and replacing sheets therefore change both
 * lists and the formulas' sheet numbers together. Formulas start as text and are compiled when
 * references must follow a sheet.
 */
#include "spreadsheet/core/api/XLSSheetData5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSCmdFormat5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/api/XLSFormattedObj5.h"
#include "spreadsheet/core/api/XLSMask5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/api/XLSSheetWrappers5.h"
#include "spreadsheet/core/cells/XLSMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "platform/FormatSettings.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <span>
#include <vector>

namespace sscore {

namespace {

constexpr int kWarningDuplicateSheetName = 3003;
constexpr int kDefaultPaperSize = 9;  // A4, when the user's locale gives none
constexpr int kMaxUniqueNameTries = 1000;
// Built-in number formats shown in the process's own date and time layouts.
constexpr int kBuiltinShortDate = 14;
constexpr int kBuiltinTime = 20;
constexpr int kBuiltinDateTime = 22;

[[noreturn]] void RaiseIndex(int index) {
  throw ESpreadsheetCore("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TXLSWorksheet::TXLSWorksheet(TXc12Manager& manager, TXLSWorkbook& workbook,
                             TXc12DataWorksheet& model)
    : FManager(manager), FWorkbook(workbook), FModel(model) {
  // Only a sheet that did not come from a file gets a default: a file's sheet with paper size 0
  // keeps it.
  if (FModel.PageSetup.PaperSize == 0 && !FModel.FromFile)
    FModel.PageSetup.PaperSize = manager.PaperSize != 0 ? manager.PaperSize : kDefaultPaperSize;
}

TXLSWorksheet::~TXLSWorksheet() = default;

TXLSComments& TXLSWorksheet::Comments() {
  if (!FComments) FComments = std::make_unique<TXLSComments>(FManager, FModel.Comments);
  return *FComments;
}

TXLSDrawing& TXLSWorksheet::GetDrawing() {
  if (!FDrawing) {
    FDrawing = std::make_unique<TXLSDrawing>(
        FManager, dynamic_cast<TXc12SheetDrawingDoc*>(&FModel.Drawing()));
    // Runs once, when the object is made. AttachModelSheets triggers it early for sheets that have
    // drawn objects.
    FDrawing->AfterRead();
  }
  return *FDrawing;
}

TXLSColumns& TXLSWorksheet::Columns() {
  if (!FColumns) {
    FColumns = std::make_unique<TXLSColumns>(FModel.Columns, FManager.GetStyleSheet());
    // The callback holds this worksheet's address, so the columns object must not outlive the
    // worksheet that owns it.
    FColumns->SetOnChange([this](int col1, int col2) { ColumnsChanged(col1, col2); });
  }
  return *FColumns;
}

TXLSRows& TXLSWorksheet::Rows() {
  if (!FRows) FRows = std::make_unique<TXLSRows>(FManager.GetStyleSheet(), Cells());
  return *FRows;
}

// One cell object serves the whole sheet and is moved on each call. After Cell(0, 0) and then
// Cell(1, 0), both returned references stand at column 1, so a caller must finish with one cell
// before asking for the next.
TXLSCell& TXLSWorksheet::Cell(int col, int row) {
  if (!FCell) FCell = std::make_unique<TXLSCell>(FManager.GetStyleSheet(), Cells());
  FCell->SetCell(col, row);
  FCell->SetXFIndex(0);
  return *FCell;
}

TXc12SheetView& TXLSWorksheet::FirstView() {
  // A view is added where the model has none, so the callers can rely on item 0. This means that
  // merely reading the selection or pane may change the model.
  if (FModel.SheetViews.Count() == 0) FModel.SheetViews.Add();
  return FModel.SheetViews.GetItems(0);
}

TXc12Selection& TXLSWorksheet::Selection() {
  TXc12SheetView& view = FirstView();
  if (view.Selections.Count() == 0) {
    TXc12Selection& selection = view.Selections.Add();
    // A selection belongs to a pane: the active one when the view is split or frozen, the top left
    // one otherwise.
    selection.Pane = view.Pane.Present ? view.Pane.ActivePane : std::uint8_t{kPaneTopLeft};
  }
  return view.Selections.GetItems(0);
}

TCellAreas* TXLSWorksheet::SelectionAreas() {
  return &Selection().Sqref;
}

TXLSSelectedAreas& TXLSWorksheet::SelectedAreas() {
  if (!FSelectedAreas) FSelectedAreas = std::make_unique<TXLSSelectedAreas>(*this);
  return *FSelectedAreas;
}

TXLSRange& TXLSWorksheet::Range(int col1, int row1, int col2, int row2) {
  // The range is built around the sheet's shared cell object, so the first call also moves that
  // cell. Like Cell, each call returns the same object, set to a new area.
  if (!FRange) FRange = std::make_unique<TXLSRange>(FManager, Cell(col1, row1));
  FRange->SetArea(col1, row1, col2, row2);
  return *FRange;
}

bool TXLSWorksheet::AddXlsPicture(const TXLSXlsPicture& picture) {
  return FWorkbook.AddXlsPicture(Index(), picture);
}

// Nothing is cached in this class: each call goes through Selection(), so it sees what Select or
// another caller has changed in the model.
int TXLSSelectedAreas::Count() const {
  return FSheet.Selection().Sqref.Count();
}

TXLSSelectedArea TXLSSelectedAreas::GetItems(int index) const {
  return TXLSSelectedArea(FSheet.Selection().Sqref.GetItems(index));
}

int TXLSSelectedAreas::ActiveCol() const {
  return FSheet.Selection().ActiveCol;
}

int TXLSSelectedAreas::ActiveRow() const {
  return FSheet.Selection().ActiveRow;
}

void TXLSSelectedAreas::AddSelection(int col, int row) {
  TXc12Selection& selection = FSheet.Selection();
  selection.Sqref.AddCell(col, row);
  selection.ActiveCol = col;
  selection.ActiveRow = row;
  // The active cell lies in the area just added, so its id is the last position in the list: 2
  // when there are now three areas.
  selection.ActiveCellId = selection.Sqref.Count() - 1;
}

// Adds an area for the caller to fill in. The active cell stays where it was, unlike in
// AddSelection.
TXLSSelectedArea TXLSSelectedAreas::Add() {
  return TXLSSelectedArea(FSheet.Selection().Sqref.Add());
}

TXLSPane& TXLSWorksheet::Pane() {
  if (!FPane) FPane = std::make_unique<TXLSPane>(FirstView());
  return *FPane;
}

TXLSPrintSettings& TXLSWorksheet::PrintSettings() {
  if (!FPrintSettings) FPrintSettings = std::make_unique<TXLSPrintSettings>(FModel);
  return *FPrintSettings;
}

TXLSSheetProtection& TXLSWorksheet::Protection() {
  if (!FProtection) FProtection = std::make_unique<TXLSSheetProtection>(FModel.SheetProtection);
  return *FProtection;
}

void TXLSWorksheet::Select(const ssruntime::TXLSCellArea& area) {
  TXc12SheetView& view = FirstView();
  // Drops the selections of the other panes too, leaving one for the active pane.
  view.Selections.Clear();
  TXc12Selection& selection = view.Selections.Add();
  selection.Pane = view.Pane.Present ? view.Pane.ActivePane : std::uint8_t{kPaneTopLeft};
  selection.ActiveCol = area.Col1;
  selection.ActiveRow = area.Row1;
  // Whatever a new selection starts with is removed, so that the given area is the only one
  // selected.
  selection.Sqref.Clear();
  selection.Sqref.AddArea(area.Col1, area.Row1, area.Col2, area.Row2);
}

const std::string& TXLSWorksheet::GetName() const {
  return FModel.Name;
}

// Stores the name as it is, without cleaning it, looking for duplicates or compiling formulas. The
// caller must pass a valid, unused name, as Insert does with UniqueSheetName.
void TXLSWorksheet::AssignName(std::string name) {
  FModel.Name = std::move(name);
}

int TXLSWorksheet::GetLastRow() const {
  return FModel.GetDimension().Row2;
}

int TXLSWorksheet::GetLastCol() const {
  return FModel.GetDimension().Col2;
}

ssruntime::TXLSCellArea TXLSWorksheet::GetDimension() const {
  return FModel.GetDimension();
}

int TXLSWorksheet::GetPaperSize() const {
  return static_cast<int>(FModel.PageSetup.PaperSize);
}

void TXLSWorksheet::SetPaperSize(int value) {
  // Only the low seven bits are kept: 9 stays 9, while 137 becomes 137 - 128 = 9.
  FModel.PageSetup.PaperSize = static_cast<std::uint32_t>(value & 0x7F);
}

int TXLSWorksheet::Index() const {
  return FModel.Index();
}

TXLSCellMMU& TXLSWorksheet::Cells() {
  return FModel.Cells();
}

// Makes a text usable as a sheet name, without checking whether it is taken. The cut to the
// maximum length comes first, because it can leave an apostrophe at the end that the later step
// must still replace. "'Data'" becomes "_Data_" and "history" becomes "history_". An empty text
// stays empty.
std::string CleanSheetName(std::string_view text) {
  std::string name(platform::Utf16Left(text, kMaxSheetNameLength));
  for (char& c : name)
    if (kSheetNameInvalidChars.find(c) != std::string_view::npos) c = '_';
  // Formulas quote sheet names in apostrophes: a name may hold one, but not begin or end with it.
  if (!name.empty() && name.front() == '\'') name.front() = '_';
  if (!name.empty() && name.back() == '\'') name.back() = '_';
  // Spreadsheet programs keep "History" for a sheet of their own and refuse the name.
  if (platform::SameTextIgnoringCase(name, kReservedSheetName)) name += '_';
  return name;
}

// Renames the sheet after cleaning the text. A name held by another sheet leaves this one as it
// was, with a warning if there is an error manager to take it.
void TXLSWorksheet::SetName(std::string_view text) {
  std::string name = CleanSheetName(text);
  // The sheet's own name in another case is no clash: "sheet1" may become "Sheet1".
  const TXLSWorksheet* holder = FWorkbook.SheetByName(name);
  if (holder != nullptr && holder != this) {
    if (FManager.GetErrors() != nullptr)
      FManager.GetErrors()->Warning(name, kWarningDuplicateSheetName);
    return;
  }
  // Formulas kept as text that name this sheet are compiled first, so that they show its new
  // name; the others stay as written.
  for (int index = 0; index < FWorkbook.Count(); ++index) {
    // Finds the sheet's own position, which CompileFormulas needs. This must happen before the
    // name changes, since formulas kept as text still use the old name and could not be resolved
    // under the new one.
    if (&FWorkbook.GetItems(index) != this) continue;
    for (int sheet = 0; sheet < FWorkbook.Count(); ++sheet)
      FWorkbook.GetItems(sheet).CompileFormulas(index, 1);
  }
  FModel.Name = std::move(name);
  for (int index = 0; index < FWorkbook.Count(); ++index)
    if (&FWorkbook.GetItems(index) == this) FWorkbook.SheetRenamed(index, FModel.Name);
}

// Measures the area of cells that are not blank: a blank cell that only carries a format does not
// widen it.
void TXLSWorksheet::CalcDimensions() {
  int firstRow = INT_MAX, lastRow = -INT_MAX + 1, firstCol = INT_MAX, lastCol = -INT_MAX + 1;
  TXLSCellMMU& cells = Cells();
  // -1 stands before the first row, so that the first IterateNextRow reaches row 0. The position
  // is kept in the cell store itself, so two loops over one sheet must not be nested.
  cells.SetIterateRow(-1);
  while (cells.IterateNextRow()) {
    bool found = false;
    while (cells.IterateNextCol()) {
      if (TXLSCellMMU::GetCellType(cells.CurrentItem()) == xctBlank) continue;
      found = true;
      firstCol = std::min(firstCol, cells.CurrentCol());
      lastCol = std::max(lastCol, cells.CurrentCol());
    }
    if (!found) continue;
    firstRow = std::min(firstRow, cells.CurrentRow());
    lastRow = std::max(lastRow, cells.CurrentRow());
  }
  // The area takes rows before columns, the other way round from the col, row order of the cell
  // calls.
  FModel.SetDimension({firstRow, lastRow, firstCol, lastCol});
}

int TXLSWorksheet::LastCellRow() {
  return Cells().LastCellRow();
}

int TXLSWorksheet::LastCellCol() {
  return Cells().LastCellCol();
}

void TXLSWorksheet::UpdateDimension() {
  Cells().CalcDimensions();
  // A negative first row means that the cells gave no area: the sheet then gets the single cell at
  // row 0, column 0.
  if (Cells().Dimension().Row1 < 0) FModel.SetDimension({0, 0, 0, 0});
}

namespace {

std::size_t CountOf(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

}  // namespace

// False when the compiled form shows an error where the text had a name or reference the
// formulas do not know (a name not defined in the workbook, an R1C1 reference): such a formula
// stays text, so that nothing of it is lost.
// A reference into another workbook ("[1]Sheet!A1") stays text too: its compiled form decodes
// with the workbook's name, not with the index the file's external links are listed by.
bool FormulaKeepsItsReferences(std::string_view text, std::string_view compiled) {
  for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Only digits between brackets count as a workbook index, so "[1]Sheet!A1" stops here and
    // "[Book]Sheet!A1" does not. A table column named by digits, as in "Table1[2020]", matches
    // too, and its formula stays text.
    if (end > at + 1 && end < text.size() && text[end] == ']') return false;
  }
  // Error names may be typed in lower case, so the text is raised to upper case before counting.
  // Only ASCII letters matter for this.
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string_view error : {"#NAME?", "#REF!"})
    if (CountOf(compiled, error) > CountOf(upper, error)) return false;
  return true;
}

namespace {

// The range holding the column, by bisection over the ranges (ordered by first column); null
// when none holds it.
const TXc12Column* FindColumnRange(const TXc12Columns& columns, int col) {
  // With ranges 0-2 and 5-9, column 3 first meets 0-2 and goes right, then meets 5-9 and goes
  // left, which ends the search with null. An empty list starts with high = -1 and never enters
  // the loop.
  int low = 0, high = columns.Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const TXc12Column& range = columns.GetItems(middle);
    if (col >= range.Col1 && col <= range.Col2) return &range;
    // The column is known to lie outside the range here, so being below Col2 means being before
    // Col1.
    if (col < range.Col2)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

}  // namespace

// The format a new value gets from its surroundings: the column's format wins over the row's.
// Format 0 on a column counts as none, so that the row is asked next.
int TXLSWorksheet::GetDefaultXF(int col, int row) {
  const TXc12Column* range = FindColumnRange(FModel.Columns, col);
  if (range != nullptr && range->XF != nullptr && range->XF->Index() != 0)
    return range->XF->Index();
  const std::uint8_t* attrs = Cells().GetRowAttrs(row);
  // The row's format index is the two bytes after the first attribute byte. A row without
  // attributes gives null.
  if (attrs != nullptr) return MMUGetU16(attrs + 1);  // 0 when the row has no format
  return 0;
}

void TXLSWorksheet::SetAsFloat(int col, int row, double value) {
  Cells().SetFloat(col, row, GetDefaultXF(col, row), value);
}

void TXLSWorksheet::SetAsString(int col, int row, std::string_view text,
                                std::optional<std::uint64_t> prefetched) {
  Cells().SetString(col, row, GetDefaultXF(col, row), text, prefetched);
}

std::string TXLSWorksheet::GetAsString(int col, int row) {
  TXLSCellItem item;
  if (!Cells().TryFindCell(col, row, item)) return {};
  return CellText(item);
}

std::string TXLSWorksheet::FirstRowText(int col) {
  TXLSCellItem item;
  if (!Cells().TryFindFirstRowCell(col, item)) return {};
  return CellText(item);
}

// Gives numbers unformatted but with the user's decimal separator: 1.5 reads "1,5" where that is a
// comma. GetFmtString is the way that applies the number format.
std::string TXLSWorksheet::CellText(const TXLSCellItem& item) {
  // A formula without a cached result shows nothing until it is calculated, not a 0.
  if (TXLSCellMMU::IsFormulaWithoutResult(item)) return {};
  const auto number = [](double value) {
    std::string text = ssruntime::XmlFloatToStr(value);
    const char point = platform::FormatSettings().DecimalSeparator;
    for (char& c : text)
      if (c == '.') c = point;
    return text;
  };
  switch (TXLSCellMMU::GetCellType(item)) {
    case xctFloat:
      return number(TXLSCellMMU::GetFloat(item));
    case xctFloatFormula:
      return number(TXLSCellMMU::GetFormulaNumResult(item));
    default:
      return PlainText(item);
  }
}

// Handles the types whose text does not depend on a number format. A number falls to the default
// and gives an empty string, so callers must deal with both float types first, as CellText and
// GetFmtString do.
std::string TXLSWorksheet::PlainText(const TXLSCellItem& item) {
  if (TXLSCellMMU::IsFormulaWithoutResult(item)) return {};
  switch (TXLSCellMMU::GetCellType(item)) {
    case xctBoolean:
      return ssruntime::BooleanText(TXLSCellMMU::GetBoolean(item));
    case xctError:
      return ssruntime::CellErrorToText(TXLSCellMMU::GetError(item));
    case xctString: {
      // The text as set or shown, not its stored form: an xlsx workbook's table keeps the
      // escapes ("_x0001_") that stand for characters XML can not hold.
      const int index = TXLSCellMMU::GetSSTIndex(item);
      return index >= 0 ? FManager.GetSST().GetDisplayText(index) : std::string();
    }
    case xctStringFormula:
      // Kept in the form the file carries, as the shared strings are ("_x000D_" for a CR).
      return FManager.DisplayText(TXLSCellMMU::GetFormulaStrResult(item));
    case xctBooleanFormula:
      return ssruntime::BooleanText(TXLSCellMMU::GetFormulaBoolResult(item));
    case xctErrorFormula:
      return ssruntime::CellErrorToText(TXLSCellMMU::GetFormulaErrorResult(item));
    default:
      return {};
  }
}

// A missing cell, a blank one and a formula without a result give a byte 0, while a numeric zero
// comes back as the cell's own number. Errors are returned as their text, just like strings.
TXLSCellVariant TXLSWorksheet::GetAsVariant(int col, int row) {
  TXLSCellItem item;
  if (!Cells().TryFindCell(col, row, item) || TXLSCellMMU::IsFormulaWithoutResult(item))
    return std::uint8_t{0};
  switch (TXLSCellMMU::GetCellType(item)) {
    case xctBoolean:
      return TXLSCellMMU::GetBoolean(item);
    case xctBooleanFormula:
      return TXLSCellMMU::GetFormulaBoolResult(item);
    case xctFloat:
      return TXLSCellMMU::GetFloat(item);
    case xctFloatFormula:
      return TXLSCellMMU::GetFormulaNumResult(item);
    case xctError:
    case xctErrorFormula:
    case xctString:
    case xctStringFormula:
      return PlainText(item);
    default:
      return std::uint8_t{0};
  }
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row, std::uint32_t* color) {
  // Set before the lookup, so that the caller has a defined value even when the cell does not
  // exist.
  if (color != nullptr) *color = kNoFormatColor;
  TXLSCellItem item;
  if (!Cells().TryFindCell(col, row, item)) return {};
  return GetFmtString(item, color);
}

std::string TXLSWorksheet::GetFmtString(const TXLSCellItem& item, std::uint32_t* color) {
  if (color != nullptr) *color = kNoFormatColor;
  if (TXLSCellMMU::IsFormulaWithoutResult(item)) return {};
  switch (TXLSCellMMU::GetCellType(item)) {
    case xctFloat:
      return FormatNumber(TXLSCellMMU::GetFloat(item), TXLSCellMMU::GetXF(item), color);
    case xctFloatFormula:
      return FormatNumber(TXLSCellMMU::GetFormulaNumResult(item), TXLSCellMMU::GetXF(item), color);
    default:
      return PlainText(item);
  }
}

// Gives the formula's text, decoded from token code or taken as stored. A cell without a formula
// raises an exception instead of giving an empty text, so callers must know the cell's type
// beforehand.
std::string TXLSWorksheet::GetAsFormula(int col, int row) {
  TXLSCellItem item;
  const TXLSCellType type =
      Cells().TryFindCell(col, row, item) ? TXLSCellMMU::GetCellType(item) : xctNone;
  if (type != xctFloatFormula && type != xctStringFormula && type != xctBooleanFormula &&
      type != xctErrorFormula)
    throw ESpreadsheetCore("Cell is missing/is of wrong type");
  if (TXLSCellMMU::IsFormulaCompiled(item)) {
    const std::uint8_t* code = nullptr;
    const int size = TXLSCellMMU::GetFormulaPtgs(item, code);
    ssruntime::TXLSFormulaHandler handler(FManager);
    return handler.DecodeFormula(
        &Cells(), Index(), std::span<const std::uint8_t>(code, static_cast<std::size_t>(size)),
        false);
  }
  std::string text;
  TXLSCellMMU::GetFormulaSource(item, text);
  const std::size_t close = text.find(']');
  int book = 0;
  // A stored text names an external workbook by its number in the list of links, counted from 1.
  // With two links, "[2]Data!A1" takes the file name of entry 1. Only an index at the very start
  // of the text is replaced, and the brackets stay.
  if (text.starts_with('[') && close != std::string::npos && close > 1) {
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + close, book);
    // A number no external workbook has stays as it is.
    if (ec == std::errc() && end == text.data() + close && book > 0 &&
        book <= FManager.GetXLinks().Count())
      text.replace(1, close - 1, FManager.BookFileName(book - 1));
  }
  return text;
}

// Falls back to the general form when the format index is out of range, when the format has no
// number format, or when its mask is empty. The three built-in date and time formats are picked by
// index before their mask is looked at.
std::string TXLSWorksheet::FormatNumber(double value, int xf, std::uint32_t* color) {
  if (color != nullptr) *color = kNoFormatColor;
  const TXc12XFs& xfs = FManager.GetStyleSheet().XFs();
  const TXc12XF* format = xf >= 0 && static_cast<std::size_t>(xf) < xfs.Count()
                              ? xfs.GetItems(static_cast<std::size_t>(xf))
                              : nullptr;
  const TXc12NumberFormat* numFmt = format != nullptr ? format->GetNumFmt() : nullptr;
  if (numFmt == nullptr) return GeneralNumberText(value);
  const bool date1904 = FManager.GetWorkbook().WorkbookPr.Date1904;
  switch (numFmt->Index()) {
    case kBuiltinShortDate:
      return DateToText(value, date1904);
    case kBuiltinTime:
      return TimeToText(value, date1904);
    case kBuiltinDateTime:
      return DateTimeToText(value, date1904);
    default:
      break;
  }
  if (numFmt->GetValue().empty()) return GeneralNumberText(value);
  TExcelMask mask;
  mask.SetDate1904(date1904);
  mask.SetMask(numFmt->GetValue());
  std::string text = mask.Format(value);
  // The color stays kNoFormatColor unless the mask sets one for the value just formatted, so it is
  // read after Format.
  if (color != nullptr && mask.HasColor()) *color = mask.Color();
  return text;
}

// Blank cells count as content here, unlike in CalcDimensions. The check moves the store's
// iteration position, so it must not be called inside a loop over the same cells.
bool TXLSWorksheet::IsEmpty() {
  Cells().SetIterateRow(-1);
  if (!Cells().IterateNextRow()) return true;
  return !Cells().IterateNextCol();
}

// Turns formulas kept as text into token code where nothing is lost by it, and leaves the rest as
// text. With namedCount above 0, only formulas that refer to one of the namedCount sheets from
// namedIndex on are compiled. Cells compiled earlier are skipped, so repeated calls do no harm.
void TXLSWorksheet::CompileFormulas(int namedIndex, int namedCount) {
  TXLSCellMMU& cells = Cells();
  if (!cells.HasFormulas()) return;
  ssruntime::TXLSFormulaHandler& handler = FWorkbook.GetFormulaHandler();
  const bool tables = FModel.Tables.Count() > 0;
  handler.SetTables(tables ? FManager.SheetTables(Index()) : nullptr);
  std::vector<std::uint8_t> code;
  cells.SetIterateRow(-1);
  while (cells.IterateNextRow()) {
    while (cells.IterateNextCol()) {
      TXLSCellItem item = cells.CurrentItem();
      if ((item.Type & kMMUVarEntryFlag) == 0 || TXLSCellMMU::IsFormulaCompiled(item)) continue;
      cells.LoadFormula(item);
      const TXLSFormulaHelper& formula = cells.FormulaHelper();
      // Other kinds of formula stay as they are: only a normal or array formula has its text
      // compiled here.
      if (formula.FormulaType != xcftNormal && formula.FormulaType != xcftArray) continue;
      const std::string text = formula.Formula;
      // Sheets are compiled so that references to other sheets follow sheets inserted and
      // deleted. A text that names no other sheet ("!") has none to follow: it stays as written
      // (compiled, its blanks and line breaks would come back elsewhere or not at all).
      if (text.find('!') == std::string::npos) continue;
      int length = 0;
      try {
        length = tables ? handler.EncodeCellFormula(text, code, Index(), cells.CurrentCol(),
                                                    cells.CurrentRow(), true)
                        : handler.EncodeFormula(text, code, Index());
      } catch (const ssruntime::ESpreadsheet&) {
        length = 0;  // a text the formulas cannot read stays text
      }
      if (length <= 0) continue;
      if (namedCount > 0) {
        // Deleting the sheets in a copy tells whether the formula names one of them.
        std::vector<std::uint8_t> moved(code.begin(), code.begin() + length);
        // Only the answer is used. The copy is thrown away and the code keeps its sheet numbers,
        // because the workbook shifts them itself once the sheets are really gone.
        if (!ssruntime::AdjustSheetRefs(moved, {.SheetIndex = namedIndex, .Delta = -namedCount}))
          continue;
      }
      const std::string compiled = handler.DecodeFormula(
          &cells, Index(), std::span(code.data(), static_cast<std::size_t>(length)), false);
      if (FormulaKeepsItsReferences(text, compiled))
        cells.ReplaceFormulaPtgs(cells.CurrentCol(), cells.CurrentRow(), length, code.data(), item);
    }
  }
  // The handler belongs to the workbook and is used for each sheet in turn: this sheet's tables
  // must not be left for the next one.
  handler.SetTables(nullptr);
}

TXLSWorkbook::TXLSWorkbook(TXc12Manager& manager)
    : FManager(manager),
      FFormulas(std::make_unique<ssruntime::TXLSFormulaHandler>(manager)),
      FWorkbookData(std::make_unique<TXLSWorkbookData>(manager.GetWorkbook().BookViews)),
      FOptions(std::make_unique<TXLSOptionsDialog>(manager.GetWorkbook().CalcPr,
                                                   manager.GetWorkbook().WorkbookPr)),
      FCmdFormat(std::make_unique<TXLSCmdFormat>(manager, manager.GetStyleSheet())),
      FClipboard(std::make_unique<TXLSClipboard>(manager)) {
  // The names borrow the handler, so it has to exist first. Until this call they cannot compile
  // anything.
  if (TXLSNames* names = GetNames()) names->SetFormulas(&manager, FFormulas.get());
}

// Null when the model's names are not of the API's class: callers test for it and then skip the
// names.
TXLSNames* TXLSWorkbook::GetNames() const {
  return dynamic_cast<TXLSNames*>(&FManager.GetWorkbook().DefinedNames());
}

// Adds a name and compiles it at once. A local sheet of -1 means that the name belongs to the
// whole workbook. Unlike names read from a file, one that does not compile is refused with an
// exception, except when it refers to an unknown workbook that the writer can add: that one stays
// as text.
TXLSName& TXLSWorkbook::AddName(std::string_view name, std::string_view definition,
                                int localSheet) {
  TXLSNames* names = GetNames();
  if (names == nullptr) throw ESpreadsheetCore("The workbook's names can not be compiled");
  if (localSheet < -1 || localSheet >= Count()) RaiseIndex(localSheet);
  if (names->FindLocal(name, localSheet) >= 0)
    throw ESpreadsheetCore("There is already a name \"" + std::string(name) + "\"");
  auto& added = dynamic_cast<TXLSName&>(names->Add(name, localSheet));
  added.SetContent(std::string(definition));
  try {
    added.Compile();
  } catch (...) {
    if (WriterAddsBooks() && FFormulas->NamesUnknownBook(definition)) return added;
    // The entry was already added, so it is marked deleted, which makes the loops in TXLSNames
    // pass over it.
    added.SetDeleted(true);
    throw;
  }
  // Compile can also fail without an exception, for instance when the decoded form shows an
  // unknown name. The outcome is kept the same as above.
  if (!added.IsCompiled()) {
    if (WriterAddsBooks() && FFormulas->NamesUnknownBook(definition)) return added;
    added.SetDeleted(true);
    throw ESpreadsheetCore("The definition of the name \"" + std::string(name) +
                           "\" can not be read: " + std::string(definition));
  }
  return added;
}

TXLSWorkbook::~TXLSWorkbook() = default;

bool TXLSWorkbook::AddXlsPicture(int /*sheetIndex*/, const TXLSXlsPicture& /*picture*/) {
  return false;
}

TXLSWorksheet& TXLSWorkbook::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return *FSheets[static_cast<std::size_t>(index)];
}

// Compares without regard to case and returns the first match, or null.
TXLSWorksheet* TXLSWorkbook::SheetByName(std::string_view name) const {
  for (const auto& sheet : FSheets)
    if (platform::SameTextIgnoringCase(sheet->GetName(), name)) return sheet.get();
  return nullptr;
}

// Counting starts at the number of sheets, which already includes the new one. With "Sheet1",
// "Sheet3" and an unnamed third sheet, "Sheet3" is tried first and is taken, so the result is
// "Sheet4". After 1001 failed tries it gives up with an exception.
std::string TXLSWorkbook::UniqueSheetName() const {
  for (int i = 0; i <= kMaxUniqueNameTries; ++i) {
    std::string candidate = FBaseName + std::to_string(i + Count());
    if (SheetByName(candidate) == nullptr) return candidate;
  }
  throw ESpreadsheetCore("Can not create unique worksheet name");
}

TXLSWorksheet& TXLSWorkbook::Add() {
  Insert(Count(), 1);
  return *FSheets.back();
}

// An index equal to Count() appends. A larger one raises an exception, while a negative index or a
// count below 1 does nothing.
void TXLSWorkbook::Insert(int index, int count) {
  if (index < 0 || count <= 0) return;
  if (index > Count()) RaiseIndex(index);
  // Formulas kept as text name their sheets: an insertion leaves them as written.
  AdjustSheetRefs(index, count);
  // Count() is still the number of sheets before the insertion, since FSheets has not grown yet.
  FManager.GetWorkbook().SheetsInserted(index, count, Count());
  for (int i = 0; i < count; ++i) {
    TXc12DataWorksheet& model = FManager.GetSheets().Insert(index + i);
    // Worked out afresh in each turn, because an insertion can move the vector's storage and make
    // older iterators invalid.
    const auto at = FSheets.begin() + index + i;
    TXLSWorksheet& sheet =
        **FSheets.insert(at, std::make_unique<TXLSWorksheet>(FManager, *this, model));
    // The sheet is in the list before it is named, so the first sheet is "Sheet1".
    sheet.AssignName(UniqueSheetName());
  }
  SheetsInserted(index, count);
  if (TXLSNames* names = GetNames()) names->UpdateContents();
}

// A range that runs past the end is cut: with five sheets, Delete(3, 9) removes sheets 3 and 4. An
// index outside the list does nothing.
void TXLSWorkbook::Delete(int index, int count) {
  if (index < 0 || index >= Count() || count < 1) return;
  const int last = std::min(Count(), index + count);
  UpdateDimensions();
  // Formulas kept as text that name a sheet about to go are compiled while that sheet can still be
  // found. Later they could not be resolved and would miss the change to "#REF!".
  for (auto& sheet : FSheets) sheet->CompileFormulas(index, last - index);
  // The worksheets go before their models, because they hold references to them.
  FSheets.erase(FSheets.begin() + index, FSheets.begin() + last);
  // The same index each time, since the following sheets move down after each deletion.
  for (int i = index; i < last; ++i) FManager.GetSheets().Delete(index);
  FManager.GetWorkbook().SheetsDeleted(index, last - index, Count());
  SheetsDeleted(index, last - index);
  // The delta is negative: removing sheets 3 and 4 gives 3 - 5 = -2. By now the deleted sheets'
  // own formulas are gone, so only those of the remaining sheets are changed.
  AdjustSheetRefs(index, index - last);
  if (TXLSNames* names = GetNames()) names->UpdateContents();
}

// Puts an empty sheet in place of the one at index, under the same name, and leaves it at place.
// References to the old sheet go over to the new one instead of becoming errors.
void TXLSWorkbook::Replace(int index, int place) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  place = std::clamp(place, 0, Count() - 1);
  // The new sheet goes in while the old one is still there, so that nothing refers to a sheet
  // that is gone: where the old one's going leaves it at place.
  const int added = place >= index ? place + 1 : place;
  Insert(added, 1);
  const int old = index >= added ? index + 1 : index;
  TXc12DataWorksheet& oldModel = GetItems(old).Model();
  TXc12DataWorksheet& newModel = GetItems(added).Model();
  // The two trade names as they are, without the renaming that compiles the formulas naming a
  // sheet: a formula kept as text names the new sheet by the name it holds.
  std::swap(oldModel.Name, newModel.Name);
  SheetRenamed(old, oldModel.Name);
  SheetRenamed(added, newModel.Name);
  // Must come before Delete: references still pointing to the old sheet at that moment would turn
  // into "#REF!".
  RedirectSheetRefs(old, added);
  FManager.GetWorkbook().SheetReplaced(old, added);
  SheetReplaced(old, added);
  Delete(old, 1);
}

void TXLSWorkbook::Clear() {
  FFormulasCompiled = false;
  FOptions->Reset();
  FCmdFormat->Reset();
  // The worksheets hold references to the models, so they are destroyed before the model's sheets
  // are cleared.
  FSheets.clear();
  FManager.GetSheets().Clear();  // the tables go with the sheets: no use is given back
  SheetsCleared();
}

// Builds the worksheets anew from the sheets the model holds. Worksheet references obtained
// earlier are no longer valid after this.
void TXLSWorkbook::AttachModelSheets() {
  FFormulasCompiled = false;
  FSheets.clear();
  for (int index = 0; index < FManager.GetSheets().Count(); ++index)
    FSheets.push_back(
        std::make_unique<TXLSWorksheet>(FManager, *this, FManager.GetSheets().GetItems(index)));
  // A sheet with drawn objects gets their API objects now; the others when first asked.
  for (auto& sheet : FSheets)
    if (sheet->Model().Drawing().HasContent()) sheet->GetDrawing();
  if (TXLSNames* names = GetNames()) names->CompileAll();
}

void TXLSWorkbook::BeforeWrite() {
  UpdateDimensions();
  if (TXLSNames* names = GetNames()) names->UpdateContents();
}

void TXLSWorkbook::UpdateDimensions() {
  for (auto& sheet : FSheets) sheet->UpdateDimension();
}

// Goes through the sheets one by one and reports progress for each. The flag at the end is reset
// by Clear and AttachModelSheets, after which the formulas may be text again.
void TXLSWorkbook::CompileAllFormulas() {
  FManager.BeginProgress(xptCompileFormulas, Count());
  UpdateDimensions();
  for (int index = 0; index < Count(); ++index) {
    FManager.Progress(index);
    GetItems(index).CompileFormulas();
  }
  FManager.EndProgress();
  FFormulasCompiled = true;
}

void TXLSWorkbook::AdjustSheetRefs(int index, int delta) {
  ChangeCompiledFormulas([&](std::span<std::uint8_t> code) {
    // The result says whether a formula's text changed, which decides below whether its cached
    // result is dropped.
    return ssruntime::AdjustSheetRefs(code, {.SheetIndex = index, .Delta = delta});
  });
}

void TXLSWorkbook::RedirectSheetRefs(int from, int to) {
  ChangeCompiledFormulas([&](std::span<std::uint8_t> code) {
    ssruntime::RedirectSheetRefs(code, from, to);
    return false;  // the sheet's name, and so the text, stays
  });
}

// Passes the token code of each compiled formula to change and stores it again if it differs. The
// callback gets a span, so it can overwrite bytes but not alter the length. It returns true when
// the formula's text is different afterwards.
void TXLSWorkbook::ChangeCompiledFormulas(
    const std::function<bool(std::span<std::uint8_t> code)>& change) {
  std::vector<std::uint8_t> code;
  for (int sheet = 0; sheet < FManager.GetSheets().Count(); ++sheet) {
    TXLSCellMMU& cells = FManager.GetSheets().GetItems(sheet).Cells();
    if (!cells.HasFormulas()) continue;
    cells.SetIterateRow(-1);
    while (cells.IterateNextRow()) {
      while (cells.IterateNextCol()) {
        TXLSCellItem item = cells.CurrentItem();
        if ((item.Type & kMMUVarEntryFlag) == 0) continue;
        cells.LoadFormula(item);
        const TXLSFormulaHelper& formula = cells.FormulaHelper();
        // The workbook's own token code only: a reference to another cell's formula and the
        // tokens an xls file brought have no sheet numbers of this list.
        if (!formula.HasPtgs() || formula.Ptgs()[0] == ssruntime::ptg::kStoredShared ||
            formula.Ptgs()[0] >= ssruntime::ptg::kStoredBiffExtra)
          continue;
        // The change is made on a copy, so that the stored code remains for the comparison and an
        // unaffected formula is not written again.
        code.assign(formula.Ptgs(), formula.Ptgs() + formula.PtgsSize());
        const bool textChanged = change(code);
        if (std::equal(code.begin(), code.end(), formula.Ptgs())) continue;
        // A formula whose text changed (a reference to a deleted sheet) loses its cached
        // result: readers calculate it again.
        cells.ReplaceFormulaPtgs(cells.CurrentCol(), cells.CurrentRow(),
                                 static_cast<int>(code.size()), code.data(), item, textChanged);
      }
    }
  }
}

}  // namespace sscore
