// The SQL query window: an SQL editor above and, below it, either the result grid or the
// information memo. Run fills in the text's DEFINE variables and asks its macros, then runs it
// statement by statement on the GUI thread; a statement whose result has columns and ends the
// text fills the grid, whose rows are read from the server as the view needs them.
#pragma once

#include "conversion/URecentFiles.h"
#include "ui/EUi.h"
#include "ui/UDefinedValuesParser.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace database {
class TConnection;
class TDBObjectFactory;
}  // namespace database
namespace platform {
class TOdbcStatement;
}

namespace ui {

// The rows of one result: read from the open statement as the view asks for them and kept once
// read (the statement reads forward only).
class TSqlResultModel : public QAbstractTableModel {
 public:
  static constexpr int kFetchRows = 256;  // rows per fetchMore: a few screens of the grid

  explicit TSqlResultModel(QObject* parent = nullptr);
  ~TSqlResultModel() override;

  // Takes the statement standing before its first row; nullptr empties the model.
  void Reset(std::unique_ptr<platform::TOdbcStatement> statement);
  bool HasResult() const { return !FColumns.empty(); }
  // Reads every remaining row.
  void FetchAll();
  // The bytes of every value read so far.
  std::size_t TextSize() const;
  std::string ColumnName(int column) const;
  // True for character data read in chunks (a memo field).
  bool IsMemoColumn(int column) const;
  // True for variable-length byte data, shown as hexadecimal text.
  bool IsBytesColumn(int column) const;
  // True for numbers (integer, decimal and floating-point types): shown right-aligned.
  bool IsNumericColumn(int column) const;
  bool IsNull(int row, int column) const;
  // What the grid shows for NULL, in grey italics; an empty text shows empty.
  static constexpr const char* kNullText = "(null)";
  std::string_view Value(int row, int column) const;

  // Edits (cached until Post) are taken when the result is of one base table.
  void SetBaseTable(std::string table, std::vector<std::string> keyColumns);
  bool Editable() const { return !FBaseTable.empty(); }
  bool HasChanges() const;
  // A new empty row at that position.
  void InsertRow(int row);
  void DeleteRow(int row);
  // Applies every cached change as UPDATE, INSERT and DELETE in one transaction. A changed or
  // deleted row is found by its key (else every value) together with every other value as it
  // was read, so a row someone else changed since is not overwritten: such rows, and a change
  // that would reach several rows, undo them all and throw EDatabase naming the rows.
  void ApplyUpdates(database::TConnection& connection);
  void CancelUpdates();
  // The statements ApplyUpdates runs, in order.
  std::vector<std::string> UpdateStatements() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  static constexpr std::uint32_t kNullMark = 0x80000000U;  // a row's text stays far below 2 GB
  enum class TRowState : std::uint8_t { Unchanged, Modified, Inserted };
  // A row's values in the model's store: the end of each value in the text (kNullMark for NULL),
  // one word per column, then the values' text one after another. A record is never changed once
  // written: an edit writes a new one, so the record as read stays for the row's original.
  using TRecord = const std::uint32_t*;
  struct TRow {
    TRecord Values = nullptr;
    TRecord Original = nullptr;  // the values as read, for a modified row
    TRowState State = TRowState::Unchanged;
  };
  struct TDeleted {
    int Position;
    TRow Row;  // as read
  };
  std::string_view TextOf(TRecord record, std::size_t column) const;
  std::optional<std::string> ValueOf(TRecord record, std::size_t column) const;
  void SetValue(TRow& row, std::size_t column, const std::optional<std::string>& value);
  // Room for a record of textSize bytes of text in the store, whose blocks never move.
  std::uint32_t* NewRecord(std::size_t textSize);
  std::string WhereClause(TRecord original) const;
  // One statement of ApplyUpdates and the grid row (0-based) it is for.
  struct TUpdate {
    std::string Sql;
    int Row = -1;
    bool Insert = false;
  };
  std::vector<TUpdate> PendingUpdates() const;
  std::string Quoted(const std::string& name) const;
  // Reads up to count rows (all when count is negative) into the model.
  void Fetch(int count);

  std::unique_ptr<platform::TOdbcStatement> FStatement;
  std::vector<std::string> FColumns;
  std::vector<int> FKinds;
  std::vector<bool> FNumeric;
  std::vector<TRow> FRows;
  std::vector<TDeleted> FDeleted;
  std::vector<std::unique_ptr<std::uint32_t[]>> FBlocks;  // the records, a few rows to a block
  std::uint32_t* FFree = nullptr;                         // the unused end of the last block
  std::size_t FFreeWords = 0;
  std::string FBaseTable;  // as the statement names it
  std::vector<int> FKeyColumns;
};

// The table a statement selects from when its result is of that one base table (a select of
// plain columns from one table, with a where and an order clause at most); empty otherwise.
std::string SingleBaseTable(const std::string& sql);

// The failure of a query opened a second time after "Invalid expression": it leaves the Run
// command for the application's error window instead of the information pane.
class ESqlReopenFailed : public EUi {
 public:
  using EUi::EUi;
};

// Opens a query as Run does: when opening fails with the message "Invalid expression" (blanks
// around it aside) it opens once more, and a failure of that second opening leaves as
// ESqlReopenFailed; any other failure leaves at once as it came.
void OpenQueryWithRetry(const std::function<void()>& open);

class TCodeEditor;
class TPanDBGrid;

// What a click on the grid selected, and the text Copy puts on the clipboard for it.
class TDBGridSelectOptions {
 public:
  enum TSelectMode { smNone = 0, smColumn = 1, smRow = 2, smCell = 3, smAll = 4 };

  explicit TDBGridSelectOptions(TPanDBGrid& grid) : FGrid(grid) {}
  int SelectMode() const { return FSelectMode; }
  int SelectedColumn() const { return FSelectedColumn; }
  int SelectedRow() const { return FSelectedRow; }

  void SelectColumn(int column);
  void SelectRow(int row);
  void SelectCell(int column, int row);
  void SelectAll();
  // The text Copy puts on the clipboard; nothing in mode none or on an empty result. Values are
  // separated by a tab, lines end with CR LF; NULL is empty; a value holding a tab or a line
  // break (or beginning with a quote) is quoted as tab-separated clipboard text quotes it.
  std::optional<std::string> CopyText() const;
  void Copy() const;

 private:
  TPanDBGrid& FGrid;
  int FSelectMode = smNone;
  int FSelectedColumn = -1;
  int FSelectedRow = -1;
};

// The result grid: a table view on the result model whose row-number column grows with the
// numbers' digits and never narrows while the window is open.
class TPanDBGrid : public QTableView {
 public:
  explicit TPanDBGrid(QWidget* parent);
  ~TPanDBGrid() override;
  TSqlResultModel& ResultModel() { return *FModel; }
  TDBGridSelectOptions& SelectOptions() { return *FSelectOptions; }
  int IndicatorWidth() const { return FIndicatorWidth; }
  // Widens the row-number column to the digits of the last read row.
  void UpdateIndicatorWidth();
  // Every column wider than maxWidth becomes maxWidth wide; WidenToShownRows keeps to it too.
  void LimitColumnWidths(int maxWidth);
  // Widens each column to the widest of its title and the values of the rows on the screen, up
  // to the limit; called as rows are read and as the grid scrolls.
  void WidenToShownRows();
  // Called with the data cell the user double-clicked; true when it showed the value itself
  // (the cell's editor then stays closed).
  std::function<bool(int column, int row)> OnCellDoubleClick;
  // Ctrl+V: the clipboard's text into the current cell.
  std::function<void()> OnPaste;

 protected:
  // Ctrl+A selects everything, Ctrl+C copies what is selected (the current cell when nothing
  // was chosen), Ctrl+V pastes: as the grid's menu does.
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TSqlResultModel* FModel;
  std::unique_ptr<TDBGridSelectOptions> FSelectOptions;
  int FIndicatorWidth = 30;
  int FMaxColumnWidth = 200;
};

// "Text": a memo field's text or a byte field's hexadecimal text, read-only.
class TTextViewerForm : public QDialog {
 public:
  explicit TTextViewerForm(QWidget* parent);
  void ShowText(const std::string& text);

 private:
  QPlainTextEdit* FMemLog;
};

// The SQL files opened or saved, newest first, in the registry list every SQL window and the
// main window share; a menu entry opens its file in a new SQL window.
class TSqlMruList {
 public:
  TSqlMruList();
  // Opens a file in a new SQL window (the form manager's OpenSqlFile).
  std::function<void(const std::string& fileName)> OnOpenFile;
  // Fills the menu with one entry per stored file, captioned with its path.
  void Attach(QMenu* menu);
  void AddFile(const std::string& fileName);
  std::vector<std::string> Files() const { return FFiles.Files(); }

 private:
  conversion::TRecentFiles FFiles;
};

class TCodeEditor;

// Save of SQL text: the save dialog, the file written, "Sql File "<file>" Saved" and the file
// added to the SQL file list. The file, or nullopt when none was chosen; throws EUi when it
// cannot be written.
std::optional<std::string> SaveSqlText(QWidget* parent, const std::string& text);

// Before typed SQL text goes (its window or page closes): when the editor holds text changed
// since it was filled, asks "Save changed Sql text now?" with the name below it. Yes saves it
// (SaveSqlText; the editor then counts as unchanged), No lets it go; false (keep the text) for
// Cancel and for a save dialog left without a file. savedFile, when given, gets the file saved.
bool ConfirmDropSqlText(QWidget* parent, TCodeEditor& editor, const std::string& name,
                        std::string* savedFile = nullptr);

class TSqlForm : public QWidget {
 public:
  explicit TSqlForm(QWidget* parent = nullptr);
  ~TSqlForm() override;

  void Init(database::TDBObjectFactory& factory);
  // The editor loads the file; throws EUi when it cannot be read.
  void LoadSqlFile(const std::string& fileName);
  void SetSqlText(const std::string& text);
  std::string SqlText() const;
  // The Run command.
  void RunSql();
  TSqlMruList& MruList() { return FMruList; }
  TPanDBGrid& Grid() { return *FSqlGrid; }
  bool GridShown() const;
  // Before the window closes or the program ends: when the editor holds text typed since it was
  // opened, loaded or saved, asks whether to save it. Yes saves it as Save does, No lets it go;
  // false (keep the window open) for Cancel and for a save dialog left without a file.
  bool ConfirmClose();

 protected:
  // Every way of closing the window (Window/Close, the tab's Close, Logoff) asks ConfirmClose.
  void closeEvent(QCloseEvent* event) override;
  // F5 and F8 run the text wherever the focus is in the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ExecuteSql(bool countRecords, bool& recordsCounted, std::int64_t& recordCount);
  // The text to run: the selection, or the whole editor.
  std::string PrepareScript() const;
  std::string ApplyDefines(const std::string& text);
  // query: the statement is the one query of the text, opened with the retry of a query.
  void RunStatements(const std::vector<std::string>& statements, bool query);
  void ShowGrid();
  void ShowInfo();
  void AddInfo(const std::string& text, bool error);
  void SetInfoColor(bool error);
  void LoadClick();
  void SaveClick();
  // Save: a file chosen in the save dialog gets the editor's text; false when none was chosen.
  bool SaveText();
  // A memo or byte value in the text viewer; false for other columns.
  bool CellDoubleClick(int column, int row);
  // The grid menu's select modes, for the cell it was opened on.
  void SelectColumnOf(const QModelIndex& index);
  void SelectRowOf(const QModelIndex& index);
  void SelectCellOf(const QModelIndex& index);
  void SelectAllOf(const QModelIndex& index);
  void FontClick();
  void BuildNavigator(QWidget* parent);
  void NavigatorClick(const std::string& button);
  void UpdateNavigator();
  // Takes edits when the result is of one base table, keyed by its primary key when known.
  void PrepareEditing(const std::string& statement);
  void PostClick();
  void PasteClick();
  // Opens the connection again when the server dropped it; false, having said why in the
  // information pane, when it cannot be opened.
  bool Reconnect();

  database::TDBObjectFactory* FFactory = nullptr;
  TDefinedValuesParser FParser;
  TSqlMruList FMruList;
  TTextViewerForm* FTextViewer;
  TCodeEditor* FEdtSql = nullptr;
  QWidget* FPnlGrid = nullptr;
  QWidget* FPnlInfo = nullptr;
  TPanDBGrid* FSqlGrid = nullptr;
  QPlainTextEdit* FMemInfo = nullptr;
  QStatusBar* FStatusBar = nullptr;
  QLabel* FStatusPanel = nullptr;
  QToolButton* FBtnWrap = nullptr;
  QToolBar* FToolBar = nullptr;
  QWidget* FNavigator = nullptr;
  std::string FLastStatement;  // the statement whose result the grid shows
  std::string FFileName;       // the SQL file last loaded or saved, empty for none
  std::int64_t FTotalAffected = 0;
  bool FRunning = false;
  bool FRanQuery = false;         // the last run opened one query
  bool FStatementFailed = false;  // a statement of the last run failed
};

}  // namespace ui
