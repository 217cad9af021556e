// The Excel destination: the rows of an item go into one sheet of a workbook, which is created or
// changed. TExcelWriter holds the sheet logic (which sheet receives the rows, the header row, when
// a sheet is full and a further one begins, the column limit of .xls); TDirectExcelWriter carries
// it out on the workbook component, which writes the workbook when the item ends; the rows of the
// sheets the item fills go out of memory as they are filled (xls and xlsx alike), so memory does
// not grow with the rows. The workbook is written under a temporary name beside the destination and
// put in place only then (the earlier file becoming the ".bak" copy), so a failed run leaves the
// destination as it was.
//
// Within one run (conversion::TRunScope) every item gets a sheet of its own: a sheet name that
// an earlier item of the run took under another configured name is numbered, "Data (2)", and
// the run's log says so. Items that append to the same configured sheet share it.
#pragma once

#include "conversion/UDataWriter.h"

#include "platform/StagedFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {
class TTessaroon5;
class TXLSWorksheet;
}  // namespace sscore

namespace exporters {

class TFollowingTables;

// Characters of a configured sheet name that numbered sheets keep (the rest is room for "_N").
constexpr std::size_t kMaxBaseSheetNameLength = 28;
constexpr int kMaxXlsColumns = 255;
constexpr int kXlsxDefaultRecordLimit = 1048576;  // rows of an .xlsx sheet
constexpr int kXlsDefaultRecordLimit = 65536;     // rows of an .xls sheet
constexpr std::size_t kMaxXlsTextLength = 32767;  // characters of one .xls cell

// ".xlsx", ".xlsb" or ".xlsm", case ignored.
bool IsXlsxFamily(const std::string& fileName);
// The rows one sheet of the file's type holds.
int SheetRowLimit(const std::string& fileName);
// The text as a number cell takes it: the whole text a finite number with '.' (or the format
// settings' decimal separator) as the point; nothing otherwise.
std::optional<double> ParseCellNumber(std::string_view text);
// Whether value, written as the shortest text that reads back as it, is the decimal number
// that text spells (the point as ParseCellNumber takes it): "0.1" is, "9007199254740993" and
// "0.12345678901234567" are not.
bool IsExactNumber(std::string_view text, double value);
// Name of the sheet number of a sheet name: base + "_" + number, the base cut to 28 characters
// and so that the whole fits a sheet name ("Data_2"; a 28-character base loses a character from
// "_100" on).
std::string NumberedSheetName(const std::string& base, int number);
// Another name for a sheet whose name an earlier item took: name + " (" + number + ")", cut to
// fit a sheet name the same way.
std::string VariantSheetName(const std::string& name, int number);

class TExcelWriter : public conversion::TFileWriter {
 public:
  // CurrentSheetName and BaseSheetName := name as a sheet name (cut to 31 characters, characters
  // a sheet name can not hold replaced); SheetNumber := 1.
  void SetSheetName(const std::string& name);
  // Rows per sheet, the header included; 0 or less is the file type's default, and no value
  // goes past what a sheet of that type holds.
  void SetRecordLimit(int value) { FRecordLimit = value; }
  void SetSaveType(std::string value) { FSaveType = std::move(value); }
  // True: the run starts a new workbook even when the file exists; false: it changes the
  // existing workbook. Either way an existing file becomes the ".bak" copy, but only when the
  // new workbook is complete and takes its place.
  void BackupFile(bool move) { FStartNewWorkbook = move; }

  // Refuses a RecordLimit of 1 (a sheet of the header alone) before the workbook is read.
  void BeforeWork() override;
  // A replace empties the numbered sheets an earlier run of the item left past the ones it
  // filled (they stay, for what the workbook refers to them by), then the workbook is written.
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int columnIndex, const std::string& value) override;
  void SetNull(int columnIndex) override;
  void SetNumber(int columnIndex, double value) override;
  void Write() override;

  const std::string& BaseSheetName() const { return FBaseSheetName; }
  const std::string& CurrentSheetName() const { return FCurrentSheetName; }
  int SheetNumber() const { return FSheetNumber; }
  int RecordLimit() const { return FRecordLimit; }
  int CurrentRow() const { return FCurrentRow; }
  bool IsNewFile() const { return FIsNewFile; }

 protected:
  virtual void PrepareAppendSheet() = 0;
  virtual void DeleteCurrentSheet() = 0;
  // Deletes the sheet of that name (case ignored); false when the workbook has none.
  virtual bool DeleteSheet(const std::string& name) = 0;
  // Whether the workbook holds a sheet of that name (case ignored) and, when it does, why it
  // is not one that the rows of this item may have made (empty when it may be).
  struct TSheetFound {
    bool Exists = false;
    std::string Name;  // as the workbook holds it
    std::string NotTheItems;
    int RowsAsRead = 0;       // rows in the workbook read, 0 for a sheet the run added
    bool HeaderOnly = false;  // the item's header row and nothing under it
  };
  virtual TSheetFound FindSheet(const std::string& name) = 0;
  virtual void AddCurrentSheet() = 0;
  // The sheet of that name (case ignored) keeps only the item's header row; what the rest of
  // the workbook refers to it by, its place and its visibility stay. False when there is none.
  virtual bool EmptySheet(const std::string& name) = 0;
  // The sheet CurrentSheetName names made anew, as DeleteCurrentSheet and AddCurrentSheet
  // make it, while what the rest of the workbook refers to it by names the new sheet.
  virtual void ReplaceCurrentSheet() {
    DeleteCurrentSheet();
    AddCurrentSheet();
  }
  virtual void DeleteAllSheets() {}
  virtual void SelectSheet() = 0;
  // One cell in CurrentRow; a NULL value writes no cell. prefetched: what CellComing gave for
  // this text.
  virtual void WriteCell(int columnIndex, const std::string& text, bool isNull,
                         std::optional<std::uint64_t> prefetched) = 0;
  // A number cell in CurrentRow, for a value that came as a number (SetNumber).
  virtual void WriteNumberCell(int columnIndex, double value) = 0;
  // Each value the record holds, before its cells are written; what it returns is handed to
  // WriteCell with the same text.
  virtual std::optional<std::uint64_t> CellComing(int /*columnIndex*/,
                                                  const std::string& /*text*/) {
    return std::nullopt;
  }
  virtual void EndRow() {}
  // The current sheet took its last row: the next record goes to the next sheet.
  virtual void SheetFilled() {}
  virtual void OpenWorkbook() = 0;
  virtual void CloseWorkbook() = 0;
  // Why a cell of the workbook can not hold the text, or empty (an Excel 5.0/95 workbook's
  // texts are in its code page).
  virtual std::string CellTextRefusal(const std::string& /*text*/) const { return {}; }
  // The name of the workbook's sheet that a configured name longer than a sheet name set here
  // may be names whole (case ignored), or empty.
  virtual std::string SheetNamedWhole(const std::string& /*name*/) const { return {}; }

  bool StartNewWorkbook() const { return FStartNewWorkbook; }
  // The format the workbook is written in: an existing workbook's own, whatever its extension
  // says (the reader reads it by its content too), else the extension's.
  bool WritesXlsx() const { return FWritesXlsx; }
  // Logs that the existing workbook's extension names the other format.
  void WarnFormatMismatch() const;
  bool HasFieldTypes() const { return FHasFieldTypes; }
  void SetCurrentRow(int value) { FCurrentRow = value; }
  // The name of the item's table in messages: the source table, else the configured sheet.
  std::string ItemName() const;

 private:
  void DecideFormat();
  void CheckColumnLimit() const;
  void CheckXlsTexts() const;
  // The field's name in messages, or its number where it has none.
  std::string FieldName(int column) const;
  void DefaultRecordLimit();
  void NextSheet();
  // Appending goes on in the last of the item's numbered sheets that an earlier run filled.
  void GoToLastNumberedSheet();
  // The numbered sheet of that number as an earlier run may have left it; none (Exists false)
  // where the workbook has no such sheet or another item of this run took its name.
  TSheetFound FindEarlierNumberedSheet(int number);
  // A numbered sheet of this item's name that its rows did not make (the user's own) is left
  // as it is, and the log says why; true for such a sheet.
  bool LeftToTheUser(const TSheetFound& found) const;
  // Rows go on in a further numbered sheet only when the one before it is full: a sheet that
  // follows one which was not, in the workbook read, is the user's (a copy of the item's
  // sheet, say), unless it holds the item's header row alone (a run emptied it).
  TSheetFound AfterTheItemsSheet(TSheetFound found) const;
  bool FullAsRead(const TSheetFound& found) const { return found.RowsAsRead >= FRecordLimit; }
  void RemoveStaleSheets();
  void StartValue();
  // Rows go after those of an existing sheet (SaveType other than "replace").
  bool Appending() const;
  // Opens the sheet CurrentSheetName names for the coming rows: appended to when appending and
  // it exists, else made anew.
  void OpenNumberedSheet();
  // The sheet name of this item's sheet number for this run: the wanted name, or a variant of
  // it when an earlier item of the run took it.
  std::string ClaimSheetName(const std::string& wanted) const;
  // What the claims of this item's sheets in the run go by: the workbook, the owner of a sheet
  // number, the key names compare by.
  std::string SheetSpace() const;
  std::string SheetClaimOwner(int sheetNumber) const;
  static std::string SheetNameKey(const std::string& name);

  struct TPendingCell {
    int Column;
    bool IsNull;
    bool IsNumber;  // Number holds the value, not Text
    double Number;
    std::string Text;
    std::optional<std::uint64_t> Prefetched;  // CellComing's answer for Text
  };

  // The next cell of the record being read (a new sheet opened first when one is due).
  TPendingCell& AddPendingCell(int columnIndex, bool isNull, bool isNumber);

  std::string FConfiguredSheetName;  // as set, before any cut
  std::string FSheetOwner;           // who this item's sheets belong to in the run
  std::string FBaseSheetName;
  int FSheetNumber = 1;
  std::string FCurrentSheetName;
  int FRecordLimit = kXlsDefaultRecordLimit;
  int FSheetRowLimit = kXlsDefaultRecordLimit;  // of the file's type, set at BeforeWork
  std::string FSaveType;
  bool FIsNewFile = false;
  bool FPendingNewSheet = false;
  bool FHasFieldTypes = false;
  int FCurrentRow = 0;
  // The last sheet of the item's that the run opened was full in the workbook read.
  bool FLastFullAsRead = false;
  bool FStartNewWorkbook = false;
  bool FWritesXlsx = false;      // set at BeforeWork (WritesXlsx)
  bool FFormatMismatch = false;  // the existing workbook's extension names the other format
  // The cells of the record being read: they reach the sheet only when the record is written,
  // so a record abandoned after an error leaves nothing behind in its row.
  std::vector<TPendingCell> FRecord;
  std::size_t FRecordSize = 0;
};

class TDirectExcelWriter : public TExcelWriter {
 public:
  TDirectExcelWriter();
  ~TDirectExcelWriter() override;

  // Throws the workbook away; the destination stays as it was.
  void AbortWork() noexcept override;
  // The workbook in memory between BeforeWork and AfterWork; null otherwise.
  sscore::TTessaroon5* Workbook() const { return FWorkbook.get(); }
  // The workbook component's keep-macros switch for reading the target (off by default).
  void SetKeepMacros(bool value) { FKeepMacros = value; }

 protected:
  void PrepareAppendSheet() override;
  void DeleteCurrentSheet() override;
  bool DeleteSheet(const std::string& name) override;
  // A sheet the rows of this item may have made: its first row is the item's header row, and
  // it holds no cell beyond the item's columns.
  TSheetFound FindSheet(const std::string& name) override;
  void AddCurrentSheet() override;
  bool EmptySheet(const std::string& name) override;
  // The new sheet keeps the visibility the user gave the old one.
  void ReplaceCurrentSheet() override;
  void DeleteAllSheets() override;
  void SelectSheet() override;
  void WriteCell(int columnIndex, const std::string& text, bool isNull,
                 std::optional<std::uint64_t> prefetched) override;
  void WriteNumberCell(int columnIndex, double value) override;
  // The number columns of the workbook take their numbers without a text between.
  bool TakesNumbers(int columnIndex) const override;
  // The texts of a row are looked up in the shared strings together.
  std::optional<std::uint64_t> CellComing(int columnIndex, const std::string& text) override;
  // A sheet this item added moves its rows out of memory; a failure there fails the item.
  void SheetFilled() override;
  // So does a sheet this item added every so many cells while it is filled.
  void EndRow() override;
  void OpenWorkbook() override;
  void CloseWorkbook() override;
  std::string CellTextRefusal(const std::string& text) const override;
  std::string SheetNamedWhole(const std::string& name) const override;

 private:
  // "FILE: can not append to this workbook: REASON; the file was left as it was" (a reason
  // naming the file already keeps its own words).
  std::string DestinationRefusal(std::string_view reason) const;
  // Reads the existing destination; a failure names the workbook and says it was left alone.
  void ReadDestination();
  void RefreshSheetNames();
  void WriteHeaderRow();
  // Whether the first row of the sheet holds the item's column names, in their order.
  bool FirstRowIsHeader(sscore::TXLSWorksheet& sheet) const;
  // The sheet at index is the one the rows go to now, added by this item.
  void TakeAddedSheet(int index);
  // Index of the name in SheetNames, case ignored; -1 when missing.
  int IndexOfSheet(const std::string& name) const;
  // The sheet at index gives way to a new empty one, placed at place as TXLSWorkbook::Replace
  // places it, with the old one's visibility; the new one's index.
  int ReplaceSheet(int index, int place);
  // 0 for a column that is no number, else its kind (double or exact decimal).
  char NumberColumnKind(int columnIndex) const;
  // Tells once per column and reason that some of its values are texts, and why.
  void WarnTextNumber(int columnIndex, char reason, const char* what);

  // The current sheet's rows end at its current row: the tables that follow them reach them.
  void FitTables();

  std::unique_ptr<sscore::TTessaroon5> FWorkbook;
  // The tables of the current sheet that follow its rows.
  std::unique_ptr<TFollowingTables> FTables;
  std::vector<std::string> FSheetNames;
  // Rows of each sheet of the workbook read (LastCellRow + 1), by upper-case name.
  std::map<std::string, int> FRowsAsRead;
  int FCurrentSheetIndex = -1;
  bool FCurrentSheetAdded = false;   // the current sheet was added by this item
  bool FCellsChanged = false;        // a sheet or a cell of the workbook read was changed
  std::size_t FCellsInMemory = 0;    // given to the current sheet since its rows last went out
  std::vector<char> FNumberColumns;  // by destination column: NumberColumnKind, set at open
  std::vector<char> FWarnedColumns;  // by destination column: the reasons logged
  platform::TStagedFile FStaged;
  bool FKeepMacros = false;
};

}  // namespace exporters
