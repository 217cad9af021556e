// The programming interface over the workbook: the list of sheets with their names, insertion
// and deletion of sheets, and cell access by column and row (0-based) on each sheet. The
// exporter and the package writer use these operations only.
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ssruntime {
class TXLSFormulaHandler;
}  // namespace ssruntime

namespace sscore {

class TCellAreas;
class TXc12DataWorksheet;
class TXc12Manager;
class TXc12Selection;
class TXc12SheetView;
class TXLSCell;
class TXLSClipboard;
class TXLSCmdFormat;
class TXLSOptionsDialog;
class TXLSPane;
class TXLSPrintSettings;
class TXLSSheetProtection;
class TXLSWorkbookData;
class TXLSColumns;
class TXLSDrawing;
class TXLSComments;
class TXLSRows;
class TXLSWorksheet;
class TXLSName;
class TXLSNames;
class TXLSWorkbook;

// A cell's value as GetAsVariant gives it: the byte 0 for no cell or a blank, a boolean, a
// number, or a text (strings and error texts).
using TXLSCellVariant = std::variant<std::uint8_t, bool, double, std::string>;

// The colour GetAsFmtString reports when the number format names none.
inline constexpr std::uint32_t kNoFormatColor = 0xFF000000;

// Characters a sheet name cannot hold; SetName turns each into "_".
inline constexpr std::string_view kSheetNameInvalidChars = "[]:*?/\\";
// Characters of a sheet name that are kept (counted in UTF-16 units).
inline constexpr std::size_t kMaxSheetNameLength = 31;

// False when the compiled form of a formula text shows an error where the text had a name or
// reference the formulas do not know, or when the text refers into another workbook: such a
// formula is kept as text.
bool FormulaKeepsItsReferences(std::string_view text, std::string_view compiled);

// A sheet name spreadsheet programs keep for themselves (any case).
inline constexpr std::string_view kReservedSheetName = "History";

// The text cut to 31 characters with the characters of kSheetNameInvalidChars, and an
// apostrophe at either end, turned into "_"; the reserved name gets a "_" after it ("History_").
std::string CleanSheetName(std::string_view text);

// A picture file put into a sheet of an xls workbook: its name (its extension gives the picture
// type), its bytes and its anchor, the offsets as fractions of the column and of the row.
struct TXLSXlsPicture {
  std::string Name;
  std::vector<std::uint8_t> Data;
  int Col1 = 0;
  double Col1Offset = 0;
  int Row1 = 0;
  double Row1Offset = 0;
  int Col2 = 0;
  double Col2Offset = 0;
  int Row2 = 0;
  double Row2Offset = 0;
};

// The cells a sheet's formatting calls work on: an area of the sheet, with the sheet's cell
// wrapper and the model manager at hand.
class TXLSRange : public TCellAreaImpl {
 public:
  TXLSRange(TXc12Manager& manager, TXLSCell& cell) : FManager(manager), FCell(cell) {}
  TXc12Manager& GetManager() const { return FManager; }
  TXLSCell& Cell() const { return FCell; }

 private:
  TXc12Manager& FManager;
  TXLSCell& FCell;
};

// The formatting of one cell as a formatting call sees it; it holds nothing of its own.
class TXLSFormattedCell {};

// One area of a sheet's selection: a view of the area the model keeps.
class TXLSSelectedArea {
 public:
  explicit TXLSSelectedArea(TCellArea& area) : FArea(area) {}
  TCellArea& Area() const { return FArea; }
  ssruntime::TXLSCellArea GetArea() const { return FArea.GetArea(); }

 private:
  TCellArea& FArea;
};

// The selection of a sheet: the areas and the active cell of the first selection of its first
// view (made when missing), so that what is set here is what the file gets. A new sheet's
// selection is A1 with the active cell A1.
class TXLSSelectedAreas {
 public:
  explicit TXLSSelectedAreas(TXLSWorksheet& sheet) : FSheet(sheet) {}
  int Count() const;
  TXLSSelectedArea GetItems(int index) const;
  int ActiveCol() const;
  int ActiveRow() const;
  // An area of the one cell appended; it holds the active cell from now on.
  void AddSelection(int col, int row);
  // A new area (A1) appended.
  TXLSSelectedArea Add();

 private:
  TXLSWorksheet& FSheet;
};

// One sheet of the workbook over its model sheet (name, cells, used area, page setup).
class TXLSWorksheet {
 public:
  // The sheet's page setup gets the manager's paper size when it has none.
  TXLSWorksheet(TXc12Manager& manager, TXLSWorkbook& workbook, TXc12DataWorksheet& model);
  ~TXLSWorksheet();
  TXLSWorksheet(const TXLSWorksheet&) = delete;
  TXLSWorksheet& operator=(const TXLSWorksheet&) = delete;

  const std::string& GetName() const;
  // Cut to 31 characters, the characters of kSheetNameInvalidChars replaced by "_". A name
  // another sheet has (case ignored) keeps the old name and gives warning 3003; the sheet's
  // own name in another case is taken.
  void SetName(std::string_view text);
  // Sets the name without any check (the workbook's own unique names).
  void AssignName(std::string name);

  // The last row / column of the stored used area: -1 for a sheet created empty.
  int GetLastRow() const;
  int GetLastCol() const;
  ssruntime::TXLSCellArea GetDimension() const;
  // Non-blank cells only; with none the area is 2,147,483,647 .. -2,147,483,646.
  void CalcDimensions();
  // Blank cells and attribute-only rows count; an empty store gives 0, 0, 0, 0.
  void UpdateDimension();
  // The last row that holds a cell, formatted blanks included, whatever used area the file
  // claimed; -1 for a sheet without cells. Rows moved out of memory count too.
  int LastCellRow();
  // The same for columns: the last column holding a cell in any row, moved out of memory or not.
  int LastCellCol();

  void SetAsFloat(int col, int row, double value);
  // prefetched: what TTessaroon5::PrefetchString gave for text, when it was asked.
  void SetAsString(int col, int row, std::string_view text,
                   std::optional<std::uint64_t> prefetched = std::nullopt);
  // Empty for no cell; numbers in the shortest form with the process's decimal separator;
  // booleans and errors as their texts; a formula as its result.
  std::string GetAsString(int col, int row);
  // GetAsString of a cell of the first row, also when the sheet's rows moved out of memory (the
  // first row is kept as it was: it tells whose columns the sheet holds).
  std::string FirstRowText(int col);
  TXLSCellVariant GetAsVariant(int col, int row);
  // The text the cell shows under its number format; empty for no cell. The number format's
  // colour (0x00BBGGRR) goes to color when given, kNoFormatColor when it names none. Raises the
  // renderer's error for a date format whose value lies outside the workbook's date range.
  std::string GetAsFmtString(int col, int row, std::uint32_t* color = nullptr);
  // The formula text of a formula cell (without "="): compiled code decoded, a text formula as
  // stored with a leading "[n]" replaced by "[" + the target of external workbook n + "]".
  // Raises "Cell is missing/is of wrong type" for any other cell.
  std::string GetAsFormula(int col, int row);
  // As GetAsFmtString for a cell already found (a walk's current item).
  std::string GetFmtString(const TXLSCellItem& item, std::uint32_t* color = nullptr);
  // The XF a new cell at that place gets: its column range's when that is not 0, else its
  // row's, else 0.
  int GetDefaultXF(int col, int row);
  // True when the first row in the store holds no cell.
  bool IsEmpty();
  // Compiles every formula the sheet keeps as text that names another sheet, against the
  // workbook's sheets and names (and the sheet's tables); a text that does not compile or names
  // no other sheet stays text. With namedCount > 0 only those that name one of the sheets
  // namedIndex .. namedIndex + namedCount - 1 (about to be deleted or renamed): the others stay
  // as written.
  void CompileFormulas(int namedIndex = -1, int namedCount = 0);

  // The paper size of the page setup (never 0 once the sheet exists).
  int GetPaperSize() const;
  void SetPaperSize(int value);

  int Index() const;
  TXLSCellMMU& Cells();
  // A number under the format of the XF (built-in 14, 20 and 22 as the process's short date,
  // long time and both; an empty format as the general conversion).
  std::string FormatNumber(double value, int xf, std::uint32_t* color = nullptr);
  TXc12DataWorksheet& Model() const { return FModel; }
  // The sheet's comments, made over the model's on first use.
  TXLSComments& Comments();
  // The API objects of the sheet's drawing part, made on first use (and after every read).
  TXLSDrawing& GetDrawing();
  // Null until GetDrawing made them.
  TXLSDrawing* MadeDrawing() const { return FDrawing.get(); }
  // The format wrappers of the sheet's columns, rows and cells, made on first use.
  TXLSColumns& Columns();
  TXLSRows& Rows();
  // The one cell wrapper, positioned on the cell with XF 0.
  TXLSCell& Cell(int col, int row);
  // The selection of the sheet's first view (made when the sheet has none) becomes the one
  // area, with its top-left cell active, in the view's active pane.
  void Select(const ssruntime::TXLSCellArea& area);
  // The first selection of the first view (both made when missing): a new sheet's is A1 with
  // the active cell A1.
  TXc12Selection& Selection();
  // The areas of that selection.
  TXLSSelectedAreas& SelectedAreas();
  // The area wrapper positioned on the area, and the formatted-cell object of the sheet.
  TXLSRange& Range(int col1, int row1, int col2, int row2);
  TXLSFormattedCell& FormattedCell() { return FFormattedCell; }
  // The picture into this sheet of an xls workbook (TXLSWorkbook::AddXlsPicture with the sheet's
  // index); false when the workbook is no xls workbook.
  bool AddXlsPicture(const TXLSXlsPicture& picture);
  // The frozen panes of the first view, the page setup with header, footer and page breaks, and
  // the protection of the sheet; made on first use over the model's objects.
  TXLSPane& Pane();
  TXLSPrintSettings& PrintSettings();
  TXLSSheetProtection& Protection();
  // The columns wrapper's change callback: nothing keeps state per column range here.
  void ColumnsChanged(int /*col1*/, int /*col2*/) {}
  // The object of that class the sheet holds: the model sheet, the selected areas, the
  // columns or the rows wrapper; null for any other class.
  template <typename T>
  T* GetObjectOfClass();

 private:
  TXc12SheetView& FirstView();
  TCellAreas* SelectionAreas();
  // Booleans, errors and strings (also as formula results); empty for the rest.
  std::string PlainText(const TXLSCellItem& item);
  // What GetAsString shows of the cell.
  std::string CellText(const TXLSCellItem& item);

  TXc12Manager& FManager;
  TXLSWorkbook& FWorkbook;
  TXc12DataWorksheet& FModel;
  std::unique_ptr<TXLSComments> FComments;
  std::unique_ptr<TXLSDrawing> FDrawing;
  std::unique_ptr<TXLSColumns> FColumns;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSCell> FCell;
  std::unique_ptr<TXLSPane> FPane;
  std::unique_ptr<TXLSPrintSettings> FPrintSettings;
  std::unique_ptr<TXLSSheetProtection> FProtection;
  std::unique_ptr<TXLSSelectedAreas> FSelectedAreas;
  std::unique_ptr<TXLSRange> FRange;
  TXLSFormattedCell FFormattedCell;
};

class TXLSWorkbook {
 public:
  explicit TXLSWorkbook(TXc12Manager& manager);
  virtual ~TXLSWorkbook();
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  int Count() const { return static_cast<int>(FSheets.size()); }
  // Raises "List index out of bounds (N)" outside 0..Count-1.
  TXLSWorksheet& GetItems(int index) const;
  // The first sheet of that name, case ignored; null when none.
  TXLSWorksheet* SheetByName(std::string_view name) const;
  // "Sheet" + (i + Count) for the first i in 0..1000 no sheet has; raises "Can not create
  // unique worksheet name" when every candidate is taken.
  std::string UniqueSheetName() const;
  TXLSWorksheet& Add();
  // count new sheets placed before the sheet at index (index = Count appends); nothing unless
  // index >= 0 and count > 0. Raises "List index out of bounds (N)" for index > Count.
  void Insert(int index, int count);
  // The sheets index .. index + count - 1; nothing when index is outside the list or count < 1.
  // Insert and Delete move the references of compiled formulas to the sheets after index;
  // references to a deleted sheet become #REF!. Formulas kept as text stay as written, but for
  // those naming a sheet that Delete deletes (or SetName renames): they are compiled first.
  void Delete(int index, int count);
  // The sheet at index gives way to a new empty sheet of its name, which goes where Insert
  // (place) puts a sheet once the old one is deleted: its cells, formats and settings are
  // gone, but what the rest of the workbook refers to it by stays and names the new sheet
  // (formulas, defined names and its own ones but for the built-in names, validations,
  // conditional formats, chart series). Raises "List index out of bounds (N)" for an index
  // outside the list; place is kept within 0 .. Count - 1.
  void Replace(int index, int place);
  // Every sheet goes.
  void Clear();
  // After a read: one sheet over each model sheet the reader made, in their order.
  void AttachModelSheets();
  void UpdateDimensions();
  // The used areas, and the names' texts from their compiled definitions.
  void BeforeWrite();
  // Every sheet's CompileFormulas, with progress; afterwards formulas are compiled until the
  // next read or Clear.
  void CompileAllFormulas();
  bool FormulasCompiled() const { return FFormulasCompiled; }
  // Sheets were inserted at index (delta > 0) or deleted from it (delta < 0): every compiled
  // formula's sheet references move. A formula kept as text names its sheets and stays as it is.
  void AdjustSheetRefs(int index, int delta);
  // References of compiled formulas to the sheet at from name the sheet at to.
  void RedirectSheetRefs(int from, int to);

  // The defined names with their compiled definitions; null when the model was made without
  // the component's class factory.
  TXLSNames* GetNames() const;
  // A new name (local to localSheet, -1 for the workbook) with a definition that compiles;
  // raises, adding nothing, for a name the scope has already or a definition that does not
  // compile. Where WriterAddsBooks, a definition naming a sheet of a workbook the file does not
  // refer to yet is kept as its text: the writer adds the book and compiles it.
  TXLSName& AddName(std::string_view name, std::string_view definition, int localSheet);

  TXc12Manager& GetManager() const { return FManager; }
  // Compiles formula texts and turns compiled formulas back into text.
  ssruntime::TXLSFormulaHandler& GetFormulaHandler() const { return *FFormulas; }

  // The workbook's window (active sheet), its calculation options, the format command and the
  // clipboard; they live as long as the workbook. Clear resets the options and the format
  // command.
  TXLSWorkbookData& WorkbookData() const { return *FWorkbookData; }
  TXLSOptionsDialog& Options() const { return *FOptions; }
  TXLSCmdFormat& CmdFormat() const { return *FCmdFormat; }
  TXLSClipboard& Clipboard() const { return *FClipboard; }

  // Whether the writer adds the books that formulas and names typed through the API refer to
  // (the xls writer does); this class writes none.
  virtual bool WriterAddsBooks() const { return false; }

  // The picture into the sheet at index of an xls workbook; the workbook component does it, and
  // this class, which has no xls side, answers false.
  virtual bool AddXlsPicture(int sheetIndex, const TXLSXlsPicture& picture);

 protected:
  // Told after Insert and Delete changed the sheet list, for state that keeps one entry per
  // sheet beside the model (the xls document).
  virtual void SheetsInserted(int /*index*/, int /*count*/) {}
  virtual void SheetsDeleted(int /*index*/, int /*count*/) {}
  // Told during Replace, before the sheet at from is deleted: the sheet at to takes its place.
  virtual void SheetReplaced(int /*from*/, int /*to*/) {}
  // Told after SetName gave the sheet at index its new name, and after Clear.
  virtual void SheetRenamed(int /*index*/, const std::string& /*name*/) {}
  virtual void SheetsCleared() {}

 private:
  friend class TXLSWorksheet;  // tells SheetRenamed
  // Hands the token code of every compiled formula of every sheet to change (true: the
  // formula's text changed, and its cached result goes) and stores what it changed.
  void ChangeCompiledFormulas(const std::function<bool(std::span<std::uint8_t> code)>& change);
  TXc12Manager& FManager;
  std::unique_ptr<ssruntime::TXLSFormulaHandler> FFormulas;
  bool FFormulasCompiled = false;
  std::string FBaseName = "Sheet";
  std::vector<std::unique_ptr<TXLSWorksheet>> FSheets;
  std::unique_ptr<TXLSWorkbookData> FWorkbookData;
  std::unique_ptr<TXLSOptionsDialog> FOptions;
  std::unique_ptr<TXLSCmdFormat> FCmdFormat;
  std::unique_ptr<TXLSClipboard> FClipboard;
};

template <typename T>
T* TXLSWorksheet::GetObjectOfClass() {
  if constexpr (std::is_same_v<T, TXc12DataWorksheet>)
    return &FModel;
  else if constexpr (std::is_same_v<T, TCellAreas>)
    return SelectionAreas();
  else if constexpr (std::is_same_v<T, TXLSColumns>)
    return &Columns();
  else if constexpr (std::is_same_v<T, TXLSRows>)
    return &Rows();
  else
    return nullptr;
}

}  // namespace sscore
