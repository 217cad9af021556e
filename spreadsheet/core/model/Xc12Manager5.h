// The hub of the in-memory workbook: the package data, the style sheet, the shared strings,
// the image store and the core properties, with the file version, the direct-read and
// direct-write cell events, progress, the default paper size and the formula separators.
#pragma once

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {
class TXLSErrorManager;
class TXpgSimpleDOM;
}  // namespace ssruntime

namespace sscore {

class TXLSClassFactory;
class TXc12DataSST;
class TXc12DataWorkbook;
class TXc12DataWorksheets;
class TXc12DataXLinks;
class TXc12Tables;
class TXc12DataStyleSheet;
class TXc12FileData;
class TXc12GraphicManager;
class TXc12XF;

// The one cell object the direct-read and direct-write events exchange.
class TXLSEventCell {
 public:
  void Reset();
  // Type none, no formula, default format; the values keep their contents.
  void ClearValue();
  bool IsValid() const { return FValid && !FStop; }

  void SetCol(int col) { FCol = col; }
  void SetRow(int row) { FRow = row; }
  // Column and row from an A1 reference; false (position unchanged) when it is none.
  bool SetRef(std::string_view ref);
  // Set the formula before the value, so that the value takes the formula's cell type.
  void SetFormula(std::string formula);
  void SetAsBoolean(bool value);
  void SetAsError(ssruntime::TXc12CellError value);
  void SetAsFloat(double value);
  void SetAsString(std::string value);

  TXLSCellType GetCellType() const { return FCellType; }
  bool GetAsBoolean() const { return FBoolean; }
  ssruntime::TXc12CellError GetAsError() const { return FError; }
  double GetAsFloat() const { return FNumber; }
  const std::string& GetAsString() const { return FString; }
  const std::string& GetFormula() const { return FFormula; }
  bool IsFormula() const { return FIsFormula; }

  int GetCol() const { return FCol; }
  int GetRow() const { return FRow; }
  int FirstRow = 0;
  int LastRow = 65535;
  int FirstCol = 0;
  int LastCol = 255;
  int SheetIndex = 0;
  std::string SheetName;
  TXc12XF* XF = nullptr;  // not owned; null = the default format
  void SetStop(bool value) { FStop = value; }

 private:
  friend class TXc12Manager;
  int FPrevCol = -1;
  int FPrevRow = -1;
  bool FValid = false;
  bool FStop = false;
  int FCol = 0;
  int FRow = 0;
  TXLSCellType FCellType = xctNone;
  bool FIsFormula = false;
  bool FBoolean = false;
  ssruntime::TXc12CellError FError = ssruntime::errUnknown;
  double FNumber = 0;
  std::string FString;
  std::string FFormula;
};

// The created and modified dates of the core properties, as serial days.
class TXc12DocProps {
 public:
  explicit TXc12DocProps(ssruntime::TXpgSimpleDOM* core) : FCore(core) {}
  // 0 when the node is missing or holds no date.
  double GetCreated() const;
  // Nothing when the node is missing.
  void SetCreated(double value);
  void SetModified(double value);
  bool GetUpdateOnWrite() const { return FUpdateOnWrite; }
  void SetUpdateOnWrite(bool value) { FUpdateOnWrite = value; }

 private:
  ssruntime::TXpgSimpleDOM* FCore;  // the file data's, not owned
  bool FUpdateOnWrite = true;
};

enum TXLSProgressType { xptRead, xptWrite, xptCompileFormulas };
enum TXLSProgressState { xpsBegin, xpsWork, xpsEnd };
using TXLSProgressEvent =
    std::function<void(TXLSProgressType kind, TXLSProgressState state, double fraction)>;
using TCellReadWriteEvent = std::function<void(TXLSEventCell& cell)>;

// The paper numbering of sheets' page setup for a paper of that height and width in
// millimetres: Letter 1, Legal 5, A3 8, A4 and anything else 9.
int PaperSizeFromMillimetres(int heightMm, int widthMm);
// The paper size of the named locale ("" = the user's); 0 when the locale cannot be read.
int LocalePaperSizeCode(const std::string& localeName);
// The name as formula text writes it: quoted unless the formula reader could take it for
// nothing but a name.
std::string GetQuotedName(std::string_view name);
// The current UTC time as serial days.
double NowUtc();

// The EXTERNSHEET entries of an xls document, as formulas read from it refer to sheets.
class TXc12ExternSheets {
 public:
  virtual ~TXc12ExternSheets() = default;
  // The sheets of this workbook an entry names; false for other books and unknown entries.
  virtual bool ExternSheetRange(int index, int& firstSheet, int& lastSheet) const = 0;
  // See TXc12FormulaModel::ExternBookPrefix.
  virtual std::string ExternBookPrefix(int index) const = 0;
};

// The workbook the formula units compile against: its sheets, defined names, external books
// and tables, with one rule for names everywhere (ssruntime::SameNameIgnoringCase).
class TXc12Manager : public ssruntime::TXc12FormulaModel {
 public:
  // The errors and the factory are not owned; a null factory takes the model's default one.
  // Paper size from the user's locale, separators from the process's format settings.
  explicit TXc12Manager(ssruntime::TXLSErrorManager* errors, TXLSClassFactory* factory = nullptr);
  ~TXc12Manager() override;
  TXc12Manager(const TXc12Manager&) = delete;
  TXc12Manager& operator=(const TXc12Manager&) = delete;

  // An empty workbook again; version, file name, events and switches stay.
  void Clear();
  ssruntime::TExcelVersion GetVersion() const { return FVersion; }
  // Texts added to the shared strings are escaped for XLSX from xvExcel2007 on.
  void SetVersion(ssruntime::TExcelVersion version);

  // A text the API puts where the model keeps it (comments and their authors, inline strings,
  // defined-name comments, headers and footers), in the form an XLSX part carries: a literal
  // "_xHHHH_" becomes "_x005F_xHHHH_", as in the shared strings. Xls workbooks keep texts as
  // they are.
  std::string StoreText(std::string text) const;
  // The inverse, for such texts the API gives out.
  std::string DisplayText(std::string_view stored) const;

  void BeginRead() { FReading = true; }
  void AfterRead();
  bool IsReading() const { return FReading; }
  // Purges the styles, clears the images' written flags and stamps the core dates.
  void BeforeWrite();

  void BeginProgress(TXLSProgressType kind, int total);
  void Progress(int position);
  void EndProgress();

  void DoReadCell();
  void DoWriteCell(bool peek);
  bool CheckWriteCellPos();

  ssruntime::TXLSErrorManager* GetErrors() const { return FErrors; }
  TXc12FileData& GetFileData() { return *FFileData; }
  TXc12DataStyleSheet& GetStyleSheet() { return *FStyleSheet; }
  TXc12DataSST& GetSST() { return *FSST; }
  TXc12DataWorkbook& GetWorkbook() { return *FWorkbook; }
  TXc12DataWorksheets& GetSheets() { return *FSheets; }
  TXc12DataXLinks& GetXLinks() { return *FXLinks; }
  // Separator between the columns of a decoded array constant: '\\' when the process's decimal
  // separator was ',' at creation, else ','.
  char ArrayColumnSeparator() const override { return FArrayColumnSeparator; }
  void SetArrayColumnSeparator(char value) { FArrayColumnSeparator = value; }

  // The formula units' view of the workbook. Without an error manager of the caller's the
  // formula errors go to one of the model's own.
  ssruntime::TXLSErrorManager& Errors() override;
  int SheetCount() const override;
  std::string SheetName(int index) const override;
  int FindSheetByName(std::string_view name) const override;
  // The sheet's tables as the formula units see them; null when it has none. The view of a
  // sheet is rebuilt only when its tables changed, so the pointer and its items stay valid
  // while a formula is compiled.
  const ssruntime::TXc12Tables* SheetTables(int sheetIndex) const override;
  int FindDefinedName(std::string_view name, int sheetIndex) const override;
  int FindLocalDefinedName(std::string_view name, int sheetIndex) const override;
  std::string DefinedNameText(int index) const override;
  int FindBook(std::string_view text) const override;
  std::string BookFileName(int book) const override;
  int FindBookSheet(int book, std::string_view sheetName) const override;
  std::string BookSheetName(int book, int sheet) const override;
  // The EXTERNSHEET entries of the xls document attached to the model; without one there are
  // none.
  bool ExternSheetRange(int index, int& firstSheet, int& lastSheet) const override;
  std::string ExternBookPrefix(int index) const override;
  // The xls document lends its entries while it lives and takes them back (nullptr) when it
  // goes.
  void SetExternSheets(const TXc12ExternSheets* sheets) { FExternSheets = sheets; }

  // The first table of that name (case ignored) over the sheets in order: its index in its
  // sheet's list, with that list and the sheet's index; -1 (outputs untouched) when none.
  int FindTable(std::string_view name, TXc12Tables*& tables, int& sheetIndex) const;
  using ssruntime::TXc12FormulaModel::FindTable;
  TXLSClassFactory& GetClassFactory() { return *FFactory; }
  TXc12GraphicManager& GetGraphicManager() { return *FGraphics; }
  TXc12DocProps& GetDocProps() { return *FDocProps; }
  TXLSEventCell& GetEventCell() { return FEventCell; }

  std::string FileName;
  bool DirectRead = false;
  bool DirectWrite = false;
  TCellReadWriteEvent OnReadCell;
  TCellReadWriteEvent OnWriteCell;
  TXLSProgressEvent OnProgress;
  std::function<void(TXc12Manager& sender)> OnAfterRead;
  std::uint8_t PaperSize = 0;  // 0 = not set
  char ListSeparator = ',';
  std::string SeriesName = "Series";

 private:
  ssruntime::TXLSErrorManager* FErrors;
  std::unique_ptr<ssruntime::TXLSErrorManager> FOwnErrors;  // when none was given
  char FArrayColumnSeparator = ',';
  mutable std::vector<std::unique_ptr<ssruntime::TXc12Tables>> FTableViews;  // by sheet
  TXLSClassFactory* FFactory;
  ssruntime::TExcelVersion FVersion = ssruntime::xvNone;
  std::unique_ptr<TXc12FileData> FFileData;
  std::unique_ptr<TXc12DataStyleSheet> FStyleSheet;
  std::unique_ptr<TXc12DataSST> FSST;
  std::unique_ptr<TXc12DataWorkbook> FWorkbook;
  std::unique_ptr<TXc12DataWorksheets> FSheets;
  std::unique_ptr<TXc12DataXLinks> FXLinks;
  std::unique_ptr<TXc12GraphicManager> FGraphics;
  std::unique_ptr<TXc12DocProps> FDocProps;
  TXLSEventCell FEventCell;
  const TXc12ExternSheets* FExternSheets = nullptr;  // not owned
  bool FReading = false;
  TXLSProgressType FProgressKind = xptRead;
  int FProgressTotal = 0;
};

}  // namespace sscore
