// The page forms of the export wizards: the common frame (step list down the left, the page's
// controls, the button bar), the source, destination, summary and run pages, and NewDialog, which
// makes the page of an item type and a page kind. The pages carry no logic of their own beyond
// raising the wizard's events; the parts find their controls by name.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace conversion {
class TTaskSession;
}

namespace ui {

// name = the step's caption, value = its text.
using TStepList = std::vector<std::pair<std::string, std::string>>;

// Where a step item of "wimg1" keeps its caption and its comment.
constexpr int kStepCaptionRole = Qt::UserRole;
constexpr int kStepCommentRole = Qt::UserRole + 1;

class TWizardDlg : public QDialog {
 public:
  TWizardDlg(QWidget* parent, const char* formName, bool withNavigation = true);

  std::function<void(QObject* sender)> OnBack;
  std::function<void(QObject* sender)> OnNext;
  std::function<void(QObject* sender)> OnPageClose;

  // One step item per entry, the one at index selected; the caption becomes that entry's name.
  void SetSteps(const TStepList& steps, int index);
  void HideBackButton();
  void DoBack();
  void DoNext();
  void DoClose();
  QListWidget* Image() const { return FImage; }
  QWidget* Work() const { return FWork; }
  QGridLayout* WorkLayout() const { return FWorkLayout; }

  // Escape and the close box close the page (and with it the wizard).
  void reject() override;
  // The next page opens where this one is, at its size.
  void PlaceLike(const QWidget* page);
  // The first field of the page in tab order takes the focus (a page without one keeps it).
  void FocusFirstField();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 protected:
  // The button bar's row, for pages that add their own buttons.
  void AddBarButton(QPushButton* button);

 private:
  QListWidget* FImage;
  QWidget* FWork;
  QGridLayout* FWorkLayout;
  QWidget* FBottom;
  bool FClosing = false;
  bool FPlaced = false;
};

class TSummaryDlg : public TWizardDlg {
 public:
  using TWizardDlg::TWizardDlg;
  virtual void ShowSession(const conversion::TTaskSession& session) = 0;
  // Adds lines below the session's summary (nothing for an empty text).
  void AppendSummary(const std::string& text);

 protected:
  // "Label1" "Log File", the file-name edit "edtLogFile" and its browse button
  // "btnBrowseLogFile" in the row: only the button changes the name (the run-option controller
  // refuses typing).
  void AddLogFileRow(int row);
};

class TConvertDlg : public TWizardDlg {
 public:
  TConvertDlg(QWidget* parent, const char* formName);
  virtual void BeginRun();
  virtual void EndRun();
  bool Running() const { return FRunning; }
  void reject() override;

  std::function<void(QObject* sender)> OnStop;
  std::function<void(QObject* sender)> OnSaveSession;
  // Answers whether the page may close.
  std::function<bool(QObject* sender)> OnCloseQuery;
  std::function<void(QObject* sender)> OnViewOutput;

 protected:
  void SetRunning(bool running);
  QPushButton* FBtnBack;
  QPushButton* FBtnStop;
  QPushButton* FBtnClose;
  QPushButton* FBtnSaveSession;
  QPushButton* FBtnView;
  QPlainTextEdit* FMemOutput;

 private:
  bool FRunning = false;
  bool FCloseAfterRun = false;
};

class TOpenTableDlg : public TWizardDlg {
 public:
  explicit TOpenTableDlg(QWidget* parent);
};

class TOpenQueryDlg : public TWizardDlg {
 public:
  explicit TOpenQueryDlg(QWidget* parent);
  // Escape, Cancel and the close box ask about a typed query before it goes with the wizard.
  void reject() override;
};

// What the pages that write one file and those that write a folder of files have in common: rows
// placed one below another as the page asks for them, and the rows both kinds show. Each builder
// makes its controls in the order Tab visits them.
class TSavePageDlg : public TWizardDlg {
 protected:
  TSavePageDlg(QWidget* parent, const char* formName) : TWizardDlg(parent, formName) {}
  // The row below which a format puts its own controls.
  int NextRow() { return FRow++; }
  // The label, the edit and its "..." button of the file or the folder; the page connects the
  // button.
  std::pair<QLineEdit*, QToolButton*> AddPathRow(const char* caption, const char* editName,
                                                 const char* buttonName);
  void AddEncodingRow();
  // A workbook has no encoding.
  void HideEncoding();
  // "cbbDelimiter", "cbbQuote" with their "..." buttons, "chkHeader" and "chkReplaceCRLF".
  void AddTextOptions();
  // "rgSaveType" and "edtRecordsPerSheet".
  void AddSheetOptions();
  void AddNodeTypeRow();
  // "cbbJsonFormat" and beside it "edtArrayName", which is returned.
  QLineEdit* AddJsonFormatRow();
  void AddDbTypeRow();
  // The field grid across the page, then "btnSelectAll" and "btnSelectNone".
  void AddGridRows(QTableWidget* fields);

 private:
  int FRow = 0;
};

// The frame of a page that writes one file: "Label3" "Filename:", "edtDataFile" with its browse
// button, the encoding list and the field grid; the default extension and filter sit on the edit.
class TSaveFileDlg : public TSavePageDlg {
 public:
  TSaveFileDlg(QWidget* parent, const char* formName, bool numericColumn);
  void SetFileKind(const std::string& defaultExt, const std::string& filter);
  const std::string& DefaultExt() const { return FDefaultExt; }

 protected:
  void AddFieldGrid(bool numericColumn);
  // The file dialog takes an existing file without its replace question (the page asks its own).
  void TakeExistingFilesQuietly() { FAskOverwrite = false; }

 private:
  std::string FDefaultExt = "txt";
  std::string FFilter;
  bool FAskOverwrite = true;
};

class TSaveTxtDlg : public TSaveFileDlg {
 public:
  explicit TSaveTxtDlg(QWidget* parent);
  // "Txt", "Csv" or "Tsv": delimiter, default extension and filter; any other mode nothing.
  void SetMode(const std::string& mode);
};

// The page of one workbook: "chkNewFile", the sheet ("cbbSheetName", "btnNewSheet"), the rows
// per sheet ("edtRecordsPerSheet") and the field grid without its NullIf column; a workbook has
// no encoding, so the encoding list is hidden.
class TSaveExcelDlg : public TSaveFileDlg {
 public:
  explicit TSaveExcelDlg(QWidget* parent);
};

class TSaveXmlDlg : public TSaveFileDlg {
 public:
  explicit TSaveXmlDlg(QWidget* parent);
};

class TSaveJsonDlg : public TSaveFileDlg {
 public:
  explicit TSaveJsonDlg(QWidget* parent);
};

class TSaveHtmlDlg : public TSaveFileDlg {
 public:
  explicit TSaveHtmlDlg(QWidget* parent);
};

class TSaveSqlDlg : public TSaveFileDlg {
 public:
  explicit TSaveSqlDlg(QWidget* parent);
};

class TSimpleSummaryDlg : public TSummaryDlg {
 public:
  explicit TSimpleSummaryDlg(QWidget* parent);
  void ShowSession(const conversion::TTaskSession& session) override;
};

class TOutputDlg : public TConvertDlg {
 public:
  explicit TOutputDlg(QWidget* parent);
};

// The run page of many items: the row bar and lines of the one-item page, then the item bar
// ("pbBatch") with its percent, message and notify lines.
class TOutputAllDlg : public TConvertDlg {
 public:
  explicit TOutputAllDlg(QWidget* parent);
};

// The schema and its ticked tables (and views) of a many-table export; it offers no Back.
class TSelectSourceDBSchemaDlg : public TWizardDlg {
 public:
  explicit TSelectSourceDBSchemaDlg(QWidget* parent);
};

// The frame of a page that writes one file per item into a folder: "edtDataFolder" with its
// browse button, "cbMapColumns", the encoding list and the six-column field grid; a format puts
// its own controls between the folder and the grid.
class TSaveFileSetDlg : public TSavePageDlg {
 public:
  // The page of a format without options of its own (HTML).
  explicit TSaveFileSetDlg(QWidget* parent);

 protected:
  TSaveFileSetDlg(QWidget* parent, const char* formName);
  // The field grid and its buttons below the format's controls.
  void AddFieldGrid();
};

class TSaveTxtSetDlg : public TSaveFileSetDlg {
 public:
  explicit TSaveTxtSetDlg(QWidget* parent);
  // "Csv": delimiter ","; "Tsv": "TAB"; any other mode nothing.
  void SetMode(const std::string& mode);
};

// The folder page of workbooks: the file type ("rgFileType") and the rows per sheet.
class TSaveExcelSetDlg : public TSaveFileSetDlg {
 public:
  explicit TSaveExcelSetDlg(QWidget* parent);
};

class TSaveXmlSetDlg : public TSaveFileSetDlg {
 public:
  explicit TSaveXmlSetDlg(QWidget* parent);
};

class TSaveJsonSetDlg : public TSaveFileSetDlg {
 public:
  explicit TSaveJsonSetDlg(QWidget* parent);
};

class TSaveSqlSetDlg : public TSaveFileSetDlg {
 public:
  explicit TSaveSqlSetDlg(QWidget* parent);
};

// The items of a many-to-many export: "grdTables" with Include, Source Item ("..."),
// Destination Item, Fields, Result and Rows.
class TItemMapDlg : public TWizardDlg {
 public:
  explicit TItemMapDlg(QWidget* parent);
};

// The button ("...") of a grid cell: the grid's cell widget that the page puts there.
QPushButton* NewCellButton(QWidget* grid);

// The page of an item type ("Table", "Query", "Txt", "Csv", ...) and a page kind ("Source",
// "Dest", "Summary", "Convert"); throws "Error ItemType/DlgType: <item type>/<page kind>".
std::unique_ptr<TWizardDlg> NewDialog(const std::string& itemType, const std::string& dlgType,
                                      QWidget* parent);

// The user's documents folder, with a trailing "/".
std::string DocumentsFolder();

}  // namespace ui
