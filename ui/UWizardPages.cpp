/*
 * Builds the pages of the export wizards as dialogs whose controls are mostly found again by
 * object name. NewDialog picks a page class by item type and dialog type, the constructor stacks
 * its rows into the work grid, and the labels get their accelerators last, from the finished page.
 * TWizardDlg holds the step list, the button bar, the window's place and the callbacks through
 * which Back, Next and closing reach the wizard; TConvertDlg adds the states of a run. The object
 * names are a contract: renaming a control breaks the lookups by that name.
 */
#include "ui/UWizardPages.h"

#include "ui/EUi.h"
#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"
#include "ui/UPreviewAndLobParts.h"
#include "ui/USqlForm.h"
#include "ui/UWindowPlace.h"

#include "conversion/UConvertSession.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace ui {

namespace {

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

// Qt makes the first item added to an empty combo box the current one, so the order of the items
// also sets the starting value. An empty list leaves nothing selected.
QComboBox* NewCombo(QWidget* parent, const char* name, const std::vector<std::string>& items,
                    bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(editable);
  for (const std::string& item : items) combo->addItem(Q(item));
  return combo;
}

// The quote list of the text pages starts at the apostrophe; the last quote a page used, or a
// session's own, takes its place.
QComboBox* NewQuoteCombo(QWidget* parent) {
  QComboBox* quote = NewCombo(parent, "cbbQuote", {"\"", "'", "None"}, true);
  quote->setCurrentText("'");
  return quote;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // Qt makes push buttons of a dialog auto-default: Return would then press whichever button has
  // the focus and not the page's default button.
  button->setAutoDefault(false);
  return button;
}

QSpinBox* NewSpin(QWidget* parent, const char* name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  // A Qt spin box ends at 99 unless told otherwise; this one takes any int from zero up and no
  // negative count.
  spin->setRange(0, 2147483647);
  return spin;
}

QTableWidget* NewGrid(QWidget* parent, const char* name, const QStringList& headers) {
  // The headers fix the number of columns. An empty list, as the data grids of the source pages
  // pass, makes a grid without columns, and the width loop below then does nothing.
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(headers);
  grid->horizontalHeader()->setStretchLastSection(true);
  // Each column starts at least as wide as its title ("Destination Column" was cut off).
  for (int column = 0; column < grid->columnCount(); ++column)
    grid->setColumnWidth(column, std::max(grid->columnWidth(column),
                                          grid->horizontalHeader()->sectionSizeHint(column)));
  // Tab and Shift+Tab leave the grid for the page's buttons; the arrow keys move inside it.
  grid->setTabKeyNavigation(false);
  MoveInGridWithCtrlTab(grid);
  return grid;
}

// "btnSelectAll" and "btnSelectNone" at the right, below a list of ticked rows.
QHBoxLayout* NewSelectButtons(QWidget* parent) {
  // The layout has no parent yet: the caller must add it to the page's grid, which takes it over.
  // The two buttons already belong to the given parent.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(NewButton(parent, "btnSelectAll", "Select &All"));
  buttons->addWidget(NewButton(parent, "btnSelectNone", "Select N&one"));
  return buttons;
}

// The encoding box starts at the first entry, so moving another one to the front changes the
// default of the pages that show it.
const std::vector<std::string> kEncodings = {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"};

}  // namespace

// The result ends in a slash, so a file name can be appended as it is. The home folder stands in
// when the platform names no documents folder.
std::string DocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return folder.toStdString() + "/";
}

// Without navigation the bar stays empty, and the derived page adds its own buttons through
// AddBarButton. FWorkLayout is created on FWork, so FWork has to be initialised first; the
// declaration order in the class decides that, not the order of this list.
TWizardDlg::TWizardDlg(QWidget* parent, const char* formName, bool withNavigation)
    : QDialog(parent),
      FImage(new QListWidget(this)),
      FWork(new QWidget(this)),
      FWorkLayout(new QGridLayout(FWork)),
      FBottom(new QWidget(this)) {
  setObjectName(formName);
  setWindowTitle("Wizard Dlg");
  FImage->setObjectName("wimg1");
  FImage->setFixedWidth(140);
  // Keeps the step list out of the Tab order, and a click on it does not take the focus from the
  // page's fields.
  FImage->setFocusPolicy(Qt::NoFocus);
  FWork->setObjectName("pnlWork");
  FBottom->setObjectName("pnlBottom");
  auto* right = new QWidget(this);
  right->setObjectName("pnlRight");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(FWork, 1);
  rightLayout->addWidget(FBottom);
  auto* bar = new QHBoxLayout(FBottom);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FImage);
  layout->addWidget(right, 1);
  if (withNavigation) {
    QPushButton* back = NewButton(FBottom, "btnBack", "&Back");
    QPushButton* next = NewButton(FBottom, "btnNext", "&Next");
    // NewButton has switched auto-default off, so Next gets both properties back; it is the button
    // that Return presses from a field.
    next->setDefault(true);
    next->setAutoDefault(true);
    QPushButton* cancel = NewButton(FBottom, "btnCancel", "Cancel");
    for (QPushButton* button : {back, next, cancel}) bar->addWidget(button);
    connect(back, &QPushButton::clicked, this, Guarded([this] { DoBack(); }));
    connect(next, &QPushButton::clicked, this, Guarded([this] { DoNext(); }));
    // Goes through close(), which for a visible dialog ends in the virtual reject, so Cancel asks
    // the same questions as Escape and the close box.
    connect(cancel, &QPushButton::clicked, this, Guarded([this] { close(); }));
  }
  resize(720, 500);
}

// Every page of the export wizards shares one remembered place.
constexpr const char* kWizardPlace = "ExportWizard";

void TWizardDlg::PlaceLike(const QWidget* page) {
  // The client area, not the frame: a page shown before is placed by its client area.
  setGeometry(page->geometry());
  // Has to be set before the page is first shown: showEvent would otherwise replace this rectangle
  // with the remembered place.
  FPlaced = true;
}

namespace {

// A control the user types into or picks from (not a button, not a read-only memo).
bool IsInputField(const QWidget* widget) {
  // The two text editors are tested first because they answer by their read-only state. The other
  // kinds count as fields by their class alone, so a read-only line edit is still one.
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* editor = qobject_cast<const QsciScintilla*>(widget)) return !editor->isReadOnly();
  return qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

}  // namespace

void TWizardDlg::showEvent(QShowEvent* event) {
  // With no remembered place the first page opens over the middle of the main window.
  if (!FPlaced && !RestoreWindowPlace(this, kWizardPlace))
    CentreOn(this, parentWidget() != nullptr ? parentWidget()->window() : nullptr);
  // A later show event restores and centres nothing: the page stays where the user left it and is
  // only fitted to the screen again.
  FPlaced = true;
  QDialog::showEvent(event);
  // Needed for each show, since a rectangle taken over by PlaceLike has not been fitted yet.
  FitToScreen(this);
  // The page's first field takes what the user types first, not the Next button (Return still
  // presses Next, the default button).
  QTimer::singleShot(0, this, [this] { FocusFirstField(); });
}

void TWizardDlg::FocusFirstField() {
  // The call comes from the event loop after the show event, and the page may have been hidden
  // again by then.
  if (!isVisible()) return;
  // The focus chain is a ring: the walk starts behind the dialog and stops when it is back at it.
  // When no field qualifies, the focus stays where it was.
  for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
    // Skips what lies outside the work area, such as the bar's buttons, and controls that are
    // hidden, disabled or not reached by Tab.
    if (!FWork->isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled() ||
        (widget->focusPolicy() & Qt::TabFocus) == 0 || !IsInputField(widget))
      continue;
    // With the Tab reason a line edit selects its text, so the first key typed replaces a value
    // that is already there.
    widget->setFocus(Qt::TabFocusReason);
    return;
  }
}

void TWizardDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Saved whenever the page is hidden, under the one name the pages share, so the page hidden last
  // decides where a page without a place of its own opens.
  SaveWindowPlace(this, kWizardPlace);
}

void TWizardDlg::AddBarButton(QPushButton* button) {
  FBottom->layout()->addWidget(button);
}

void TWizardDlg::SetSteps(const TStepList& steps, int index) {
  FImage->clear();
  for (const auto& [caption, text] : steps) {
    auto* item = new QListWidgetItem(Q(caption + "\n  " + text), FImage);
    // The shown text joins caption and comment with a line break; the two roles keep them apart
    // for code that needs one of them.
    item->setData(kStepCaptionRole, Q(caption));
    item->setData(kStepCommentRole, Q(text));
  }
  // With three steps, 0 to 2 select a row and set the title. An index such as -1 or 3 selects no
  // row and leaves the old title.
  if (index >= 0 && index < static_cast<int>(steps.size())) {
    FImage->setCurrentRow(index);
    setWindowTitle(Q(steps[static_cast<std::size_t>(index)].first));
  }
}

void TWizardDlg::HideBackButton() {
  if (QWidget* back = findChild<QWidget*>("btnBack")) back->hide();
}

// The three Do methods only pass the event on to the wizard's callback. A callback that is not set
// makes them do nothing.
void TWizardDlg::DoBack() {
  if (OnBack) OnBack(this);
}

void TWizardDlg::DoNext() {
  if (OnNext) OnNext(this);
}

void TWizardDlg::DoClose() {
  if (OnPageClose) OnPageClose(this);
}

void TWizardDlg::reject() {
  // QDialog::reject hides the page and sends signals; a receiver that closes the page again ends
  // here, so the close callback is not run twice for one closing.
  if (FClosing) return;
  FClosing = true;
  QDialog::reject();
  FClosing = false;
  // OnPageClose runs after the page is hidden. Qt itself calls reject for Escape and the close
  // box, where no Guarded wrapper stands around it, so an exception is reported here and does not
  // travel through the event loop.
  try {
    DoClose();
  } catch (const std::exception& error) {
    HandleUiException(error);
  }
}

// The base is built without navigation: this page has its own Back button under the same name, and
// a second btnBack would make the lookups by name ambiguous.
TConvertDlg::TConvertDlg(QWidget* parent, const char* formName)
    : TWizardDlg(parent, formName, false),
      FBtnBack(NewButton(this, "btnBack", "&Back")),
      FBtnStop(NewButton(this, "btnStop", "&Stop")),
      FBtnClose(NewButton(this, "btnClose", "&Close")),
      FBtnSaveSession(NewButton(this, "btnSaveSession", "Save S&ession")),
      FBtnView(NewButton(this, "btnView", "&View")),
      FMemOutput(new QPlainTextEdit(this)) {
  FBtnClose->setToolTip("Close wizard and see import results");
  for (QPushButton* button : {FBtnBack, FBtnStop, FBtnClose, FBtnSaveSession, FBtnView})
    AddBarButton(button);
  // Matches a page without a run: SetRunning enables Stop for the time of a run, and View once one
  // has ended.
  FBtnStop->setEnabled(false);
  FBtnView->setEnabled(false);
  FMemOutput->setObjectName("memOutput");
  FMemOutput->setReadOnly(true);
  connect(FBtnBack, &QPushButton::clicked, this, Guarded([this] { DoBack(); }));
  connect(FBtnStop, &QPushButton::clicked, this, Guarded([this] {
            // The run says "Stopped" in the memo and its log (once).
            if (OnStop) OnStop(this);
            // Close is usable again while the stopped run is still ending. FRunning is still set
            // then, so reject does not hide the page at once but offers to close it after the run.
            FBtnClose->setEnabled(true);
          }));
  // Close, Escape and the close box all end in reject, which asks what closing needs.
  connect(FBtnClose, &QPushButton::clicked, this, Guarded([this] { close(); }));
  connect(FBtnSaveSession, &QPushButton::clicked, this, Guarded([this] {
            if (OnSaveSession) OnSaveSession(this);
          }));
  connect(FBtnView, &QPushButton::clicked, this, Guarded([this] {
            if (OnViewOutput) OnViewOutput(this);
          }));
}

// FRunning decides what reject does and the buttons mirror it: Stop is enabled exactly when the
// other four are not. Change the state through this method, or the two drift apart.
void TConvertDlg::SetRunning(bool running) {
  FRunning = running;
  for (QPushButton* button : {FBtnBack, FBtnClose, FBtnSaveSession, FBtnView})
    button->setEnabled(!running);
  FBtnStop->setEnabled(running);
}

// Needs a matching EndRun, also when the run fails: until then reject does not close the page and
// the buttons stay locked.
void TConvertDlg::BeginRun() {
  SetRunning(true);
}

void TConvertDlg::EndRun() {
  // Has to come before the close below, because reject would take the run as still in progress and
  // ask about stopping it.
  SetRunning(false);
  if (!FCloseAfterRun) return;
  // The user chose to stop the run and close: the page closes once the run has ended.
  FCloseAfterRun = false;
  // Queued, so that the code that ended the run returns before the page closes and its callbacks
  // run. The flag is already cleared: when the close query refuses, the page stays, and the end of
  // a later run does not close it unasked.
  QMetaObject::invokeMethod(this, Guarded([this] { close(); }), Qt::QueuedConnection);
}

// A page with a run in progress never disappears: closing it offers to stop the run first and
// closes when the run has ended. Every way of closing asks about a changed session.
void TConvertDlg::reject() {
  if (FRunning) {
    // The user has already agreed to stop; further attempts to close are ignored until EndRun,
    // without a second question.
    if (FCloseAfterRun) return;
    if (Dialogs().Question(this, "Stop the running export?", TQuestionButtons::YesNo) !=
        TAnswer::Yes)
      return;
    // Set before the click, because a stop handler that ends the run at once reaches EndRun, which
    // reads this flag.
    FCloseAfterRun = true;
    FBtnStop->click();
    return;
  }
  try {
    // Reached only without a run in progress. No query installed means yes; a refusal or an
    // exception keeps the page open.
    if (OnCloseQuery && !OnCloseQuery(this)) return;
  } catch (const std::exception& error) {
    HandleUiException(error);
    return;
  }
  TWizardDlg::reject();
}

// The boxes and the grid are made empty and are filled through their names by the code that drives
// the page. The grid row takes the spare height and the middle column the spare width.
TOpenTableDlg::TOpenTableDlg(QWidget* parent) : TWizardDlg(parent, "OpenTableDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lblSourceSchema", "Schema"), 0, 0);
  grid->addWidget(NewCombo(Work(), "cbbSourceSchema", {}, false), 0, 1);
  auto* views = new QCheckBox("Show &Views", Work());
  views->setObjectName("chkShowViews");
  grid->addWidget(views, 0, 2);
  grid->addWidget(NewLabel(Work(), "lblSourceTable", "Table"), 1, 0);
  grid->addWidget(NewCombo(Work(), "cbbSourceTable", {}, false), 1, 1, 1, 2);
  grid->addWidget(NewLabel(Work(), "Label1", "Max show 10 records in this grid"), 2, 0, 1, 3);
  grid->addWidget(NewGrid(Work(), "grdData", {}), 3, 0, 1, 3);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
}

TOpenQueryDlg::TOpenQueryDlg(QWidget* parent) : TWizardDlg(parent, "OpenQueryDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lblQuery", "Query"), 0, 0);
  auto* wrap = new QToolButton(Work());
  wrap->setObjectName("tbWrap");
  wrap->setText("&Word Wrap");
  wrap->setCheckable(true);
  grid->addWidget(wrap, 0, 1, Qt::AlignRight);
  auto* sql = new TCodeEditor(Work(), TTextLanguage::Sql);
  sql->setObjectName("edtSql");
  KeepAltLettersFromTyping(sql);
  // The editor is the context object of the connection: when it is destroyed the connection goes
  // too, so the lambda is not called with a dead pointer.
  connect(wrap, &QToolButton::toggled, sql, [sql](bool on) { sql->SetWordWrap(on); });
  grid->addWidget(sql, 1, 0, 1, 2);
  grid->addWidget(NewButton(Work(), "btnGetFields", "Show &Data"), 2, 1, Qt::AlignRight);
  grid->addWidget(NewLabel(Work(), "Label1", "Max show 10 records in this grid"), 2, 0);
  grid->addWidget(NewGrid(Work(), "grdData", {}), 3, 0, 1, 2);
  // The editor and the data grid have the same stretch and share the spare height equally.
  grid->setRowStretch(1, 1);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(0, 1);
}

void TOpenQueryDlg::reject() {
  // Asked once, while the page shows: closing the wizard closes its hidden pages as well.
  if (isVisible()) {
    auto* sql = findChild<TCodeEditor*>("edtSql");
    bool keep = false;
    try {
      // A refusal to drop the text keeps the page open. Without the editor nothing is asked, and
      // an exception from the question also leaves the page open.
      keep = sql != nullptr && !ConfirmDropSqlText(this, *sql, windowTitle().toStdString());
    } catch (const std::exception& error) {
      HandleUiException(error);
      return;
    }
    if (keep) return;
  }
  TWizardDlg::reject();
}

// Like the other Add methods it takes its row from NextRow, so the order of the calls in a
// constructor is the order of the rows on the page. The edit and the button are returned because
// each kind of page connects its own browse dialog.
std::pair<QLineEdit*, QToolButton*> TSavePageDlg::AddPathRow(const char* caption,
                                                             const char* editName,
                                                             const char* buttonName) {
  QGridLayout* grid = WorkLayout();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label3", caption), row, 0);
  auto* edit = new QLineEdit(Work());
  edit->setObjectName(editName);
  grid->addWidget(edit, row, 1);
  auto* browse = new QToolButton(Work());
  browse->setObjectName(buttonName);
  browse->setText("...");
  grid->addWidget(browse, row, 2);
  grid->setColumnStretch(1, 1);
  return {edit, browse};
}

void TSavePageDlg::AddEncodingRow() {
  QGridLayout* grid = WorkLayout();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblEncoding", "Encoding:"), row, 0);
  grid->addWidget(NewCombo(Work(), "cbbEncoding", kEncodings, false), row, 1);
}

// For pages whose base constructor has already added the encoding row. It must not be called
// before AddEncodingRow: both lookups are used without a null test. The controls stay in the grid,
// so the numbers of later rows do not shift.
void TSavePageDlg::HideEncoding() {
  findChild<QWidget*>("lblEncoding")->hide();
  findChild<QWidget*>("cbbEncoding")->hide();
}

void TSavePageDlg::AddTextOptions() {
  QGridLayout* grid = WorkLayout();
  int row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label4", "Delimiter:"), row, 0);
  QComboBox* delimiter =
      NewCombo(Work(), "cbbDelimiter", {",", "|", "#", "TAB", "WHITESPACE"}, true);
  // The box is editable, so this writes its edit field while the current index stays at the first
  // item, the comma. The value to read is the text, not the index.
  delimiter->setCurrentText("|");
  grid->addWidget(delimiter, row, 1);
  grid->addWidget(NewButton(Work(), "btnDelimiterCustom", "..."), row, 2);
  row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label5", "Quoted By:"), row, 0);
  grid->addWidget(NewQuoteCombo(Work()), row, 1);
  grid->addWidget(NewButton(Work(), "btnQuoteCustom", "..."), row, 2);
  auto* header = new QCheckBox("Field Name In File &Header", Work());
  header->setObjectName("chkHeader");
  grid->addWidget(header, NextRow(), 1);
  auto* crlf = new QCheckBox("&Replace CRLF With Space", Work());
  crlf->setObjectName("chkReplaceCRLF");
  crlf->setChecked(true);
  grid->addWidget(crlf, NextRow(), 1);
}

void TSavePageDlg::AddSheetOptions() {
  QGridLayout* grid = WorkLayout();
  // What the run does to a sheet of that name in the workbook it keeps.
  auto* saveType = new TRadioGroup("Existing Sheet", {"Replace", "Append"}, 2, Work());
  saveType->setObjectName("rgSaveType");
  saveType->SetItemIndex(0);
  grid->addWidget(saveType, NextRow(), 1);
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblSheetRecords", "Records Per Sheet:"), row, 0);
  grid->addWidget(NewSpin(Work(), "edtRecordsPerSheet"), row, 1);
}

void TSavePageDlg::AddNodeTypeRow() {
  QGridLayout* grid = WorkLayout();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblFieldNodeType", "Node Type:"), row, 0);
  grid->addWidget(NewCombo(Work(), "cbbFieldNodeType", {"Child Element", "Attribute"}, false), row,
                  1);
}

// The name field is returned so that a page that offers no array name can hide it.
QLineEdit* TSavePageDlg::AddJsonFormatRow() {
  QGridLayout* grid = WorkLayout();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblJsonFormat", "JSON Format:"), row, 0);
  grid->addWidget(NewCombo(Work(), "cbbJsonFormat",
                           {"Array With Name", "Array Without Name", "MongoDB Export Format",
                            "JSON Lines", "One By One"},
                           false),
                  row, 1);
  auto* name = new QLineEdit(Work());
  name->setObjectName("edtArrayName");
  grid->addWidget(name, row, 2);
  return name;
}

void TSavePageDlg::AddDbTypeRow() {
  QGridLayout* grid = WorkLayout();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label1", "DB Type:"), row, 0);
  grid->addWidget(
      NewCombo(Work(), "cbbDBType",
               {"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server", "SQLite"},
               false),
      row, 1);
}

// Takes two rows: the grid across all three columns with the spare height, and the select buttons
// below it. A page calls it last, so that its options stand above the grid.
void TSavePageDlg::AddGridRows(QTableWidget* fields) {
  QGridLayout* grid = WorkLayout();
  const int gridRow = NextRow();
  grid->addWidget(fields, gridRow, 0, 1, 3);
  grid->setRowStretch(gridRow, 1);
  grid->addLayout(NewSelectButtons(Work()), NextRow(), 0, 1, 3);
}

TSaveFileDlg::TSaveFileDlg(QWidget* parent, const char* formName, bool /*numericColumn*/)
    : TSavePageDlg(parent, formName) {
  auto [file, browse] = AddPathRow("Filename:", "edtDataFile", "btnBrowseDataFile");
  // The init-capture copies the pointer, since a lambda cannot capture a structured binding by
  // name before C++20. Filter and extension are read at the click, so a SetFileKind that runs
  // after this constructor still counts. A cancelled dialog leaves the field as it was.
  connect(browse, &QToolButton::clicked, this, Guarded([this, file = file] {
            if (auto name = Dialogs().SaveFile(this, "Save As", FFilter, FDefaultExt,
                                               file->text().trimmed().toStdString(), FAskOverwrite))
              file->setText(Q(*name));
          }));
  AddEncodingRow();
}

// The columns are addressed by index: the Excel page hides 4, NullIf, and the SQL page hides 5,
// IsNumeric. A column added anywhere but at the end shifts those numbers.
void TSaveFileDlg::AddFieldGrid(bool numericColumn) {
  WorkLayout()->addWidget(NewLabel(Work(), "lbl4", "Columns Map"), NextRow(), 0);
  QStringList headers = {"Include", "Source Column", "Destination Column", "Date Format", "NullIf"};
  if (numericColumn) headers << "IsNumeric";
  AddGridRows(NewGrid(Work(), "grdFields", headers));
}

// The extension is given without its dot. The members serve the browse dialog; the same values are
// set as properties of the file field, where they can be read through the widget alone.
void TSaveFileDlg::SetFileKind(const std::string& defaultExt, const std::string& filter) {
  FDefaultExt = defaultExt;
  FFilter = filter;
  if (QWidget* file = findChild<QWidget*>("edtDataFile")) {
    file->setProperty("defaultExt", Q(defaultExt));
    file->setProperty("filter", Q(filter));
  }
}

TSaveTxtDlg::TSaveTxtDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveTxtDlg", false) {
  AddTextOptions();
  AddFieldGrid(false);
  SetFileKind("txt", "Text file (*.txt)|*.txt");
}

// Csv sets the comma and Tsv sets TAB. Txt leaves the delimiter alone, which on a new page is the
// "|" from AddTextOptions, and an unknown mode changes nothing.
void TSaveTxtDlg::SetMode(const std::string& mode) {
  auto* delimiter = findChild<QComboBox*>("cbbDelimiter");
  if (mode == "Txt") {
    SetFileKind("txt", "Text file (*.txt)|*.txt");
  } else if (mode == "Csv") {
    delimiter->setCurrentText(",");
    SetFileKind("csv", "CSV file (*.csv)|*.csv");
  } else if (mode == "Tsv") {
    delimiter->setCurrentText("TAB");
    SetFileKind("tsv", "TSV file (*.tsv)|*.tsv");
  }
}

TSaveExcelDlg::TSaveExcelDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveExcelDlg", false) {
  QGridLayout* grid = WorkLayout();
  HideEncoding();
  auto* replace = new QCheckBox("&Replace Existing File", Work());
  replace->setObjectName("chkNewFile");
  replace->setChecked(true);
  grid->addWidget(replace, NextRow(), 1);
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblSheet", "Sheet Name:"), row, 0);
  grid->addWidget(NewCombo(Work(), "cbbSheetName", {}, true), row, 1);
  grid->addWidget(NewButton(Work(), "btnNewSheet", "New &Sheet"), row, 2);
  // While the page reads an existing workbook (seconds for a large one) it says so here.
  grid->addWidget(NewLabel(Work(), "lblReadWorkbook", ""), NextRow(), 1, 1, 2);
  AddSheetOptions();
  AddFieldGrid(false);
  // AddFieldGrid must have run by now: this lookup and the one for the grid below use its controls
  // without a null test.
  findChild<QLabel*>("lbl4")->setText("   Columns Map");
  // A workbook cell is empty for a NULL already: the grid offers no NullIf text.
  findChild<QTableWidget*>("grdFields")->hideColumn(4);
  SetFileKind("xlsx", "Excel 2007 file (*.xlsx)|*.xlsx|Excel file (*.xls)|*.xls");
  // An existing workbook is chosen to append to or to replace a sheet of: the page's own
  // Replace and Append choice, and its question about a sheet that holds rows, decide.
  TakeExistingFilesQuietly();
}

TSaveXmlDlg::TSaveXmlDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveXmlDlg", false) {
  QGridLayout* grid = WorkLayout();
  int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblRootName", "Root Name:"), row, 0);
  auto* root = new QLineEdit(Work());
  root->setObjectName("edtRootName");
  grid->addWidget(root, row, 1);
  row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label1", "Record Name:"), row, 0);
  auto* record = new QLineEdit(Work());
  record->setObjectName("edtRecordName");
  grid->addWidget(record, row, 1);
  AddNodeTypeRow();
  AddFieldGrid(false);
  SetFileKind("xml", "Xml file (*.xml)|*.xml");
}

TSaveJsonDlg::TSaveJsonDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveJsonDlg", true) {
  AddJsonFormatRow();
  AddFieldGrid(true);
  SetFileKind("json", "Json file (*.json)|*.json");
}

TSaveHtmlDlg::TSaveHtmlDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveHtmlDlg", false) {
  AddFieldGrid(false);
  SetFileKind("html", "Html file (*.html)|*.html");
}

// The row order follows the calls: file name and encoding from the base, then type, table, mode,
// key and the field grid. The mode starts at Insert, the first item of its list.
TSaveSqlDlg::TSaveSqlDlg(QWidget* parent) : TSaveFileDlg(parent, "SaveSqlDlg", true) {
  QGridLayout* grid = WorkLayout();
  AddDbTypeRow();
  int row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label2", "Table Name:"), row, 0);
  auto* table = new QLineEdit(Work());
  table->setObjectName("edtTable");
  grid->addWidget(table, row, 1);
  row = NextRow();
  grid->addWidget(NewLabel(Work(), "Label4", "Convert Mode: "), row, 0);
  grid->addWidget(NewCombo(Work(), "cbbMode", {"Insert", "Update", "Upsert"}, false), row, 1);
  row = NextRow();
  grid->addWidget(NewLabel(Work(), "lblUpdateKey", "Update Key:"), row, 0);
  auto* key = new QLineEdit(Work());
  key->setObjectName("edtUpdateKey");
  grid->addWidget(key, row, 1);
  QComboBox* keys = NewCombo(Work(), "cbbUpdateKey", {}, false);
  // A second control for the key, in the column beside the edit. It starts empty and hidden, so a
  // new page shows the plain edit only.
  keys->hide();
  grid->addWidget(keys, row, 2);
  AddFieldGrid(true);
  // The grid is made with the IsNumeric column and hides it: the column keeps its index for code,
  // but the user does not see it.
  if (QTableWidget* fields = findChild<QTableWidget*>("grdFields")) fields->hideColumn(5);
  SetFileKind("sql", "Sql file (*.sql)|*.sql");
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TSummaryDlg(parent, "SimpleSummaryDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lbl1", "Summary"), 0, 0);
  auto* memo = new QPlainTextEdit(Work());
  memo->setObjectName("memSummary");
  memo->setReadOnly(true);
  grid->addWidget(memo, 1, 0, 1, 4);
  grid->setRowStretch(1, 1);
  grid->addWidget(NewLabel(Work(), "lbl2", "Convert Rows "), 2, 0);
  QComboBox* rows = NewCombo(Work(), "cbbConvertRows", {"All", "Part"}, false);
  grid->addWidget(rows, 2, 1);
  QSpinBox* count = NewSpin(Work(), "edtConvertRows");
  // The box starts at All before the connection below exists, so no signal sets the first state
  // and the count is hidden here.
  count->hide();
  grid->addWidget(count, 2, 2);
  // The count is shown for the exact text "Part"; a new caption in the list above has to be
  // changed here as well.
  connect(rows, &QComboBox::currentTextChanged, count,
          [count](const QString& text) { count->setVisible(text == "Part"); });
  grid->addWidget(NewLabel(Work(), "lblSkipRows", "Skip Rows"), 3, 0);
  grid->addWidget(NewSpin(Work(), "edtSkipRows"), 3, 1);
  grid->addWidget(NewLabel(Work(), "lblErrorsToAllow", "Errors to allow"), 4, 0);
  grid->addWidget(NewSpin(Work(), "edtErrorsToAllow"), 4, 1);
  AddLogFileRow(5);
}

// The edit spans columns 1 to 3 and the button stands in column 4. Column 3 takes the spare width,
// so the narrow controls that other rows put in columns 1 and 2 do not grow.
void TSummaryDlg::AddLogFileRow(int row) {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "Label1", "Log File"), row, 0);
  auto* log = new QLineEdit(Work());
  log->setObjectName("edtLogFile");
  grid->addWidget(log, row, 1, 1, 3);
  auto* browse = new QToolButton(Work());
  browse->setObjectName("btnBrowseLogFile");
  browse->setText("...");
  grid->addWidget(browse, row, 4);
  connect(browse, &QToolButton::clicked, this, Guarded([this, log] {
            // A log is appended to: an existing one is no file to replace.
            if (auto name = Dialogs().SaveFile(this, "Log File", "Log files (*.log)|*.log", "log",
                                               log->text().toStdString(), false))
              log->setText(Q(*name));
          }));
  grid->setColumnStretch(3, 1);
}

void TSummaryDlg::AppendSummary(const std::string& text) {
  // appendPlainText would add a blank line for an empty text.
  if (text.empty()) return;
  if (auto* memo = findChild<QPlainTextEdit*>("memSummary")) memo->appendPlainText(Q(text));
}

// Replaces the whole memo, so text added by AppendSummary has to come after this call or it is
// lost.
void TSimpleSummaryDlg::ShowSession(const conversion::TTaskSession& session) {
  findChild<QPlainTextEdit*>("memSummary")->setPlainText(Q(session.GetSummary()));
}

namespace {

// A long message or file name wraps inside the run page and never widens it: the labels ask
// for no width of their own. The notices are blue.
void ShapeRunLabels(QWidget& page, std::initializer_list<const char*> wrapped,
                    std::initializer_list<const char*> notices) {
  // Each name must belong to a label that already exists: the result is used without a null test,
  // so the pages call this at the end of their constructors.
  for (const char* name : wrapped) {
    auto* label = page.findChild<QLabel*>(name);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
  }
  for (const char* name : notices) {
    auto* label = page.findChild<QLabel*>(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
  }
}

// A progress bar without text, and below it its percent and message lines.
void AddBarRows(QWidget* work, QGridLayout* grid, int row, const char* barName,
                const char* percentName, const char* messageName) {
  // Fills three rows from the given one: a block at row 1 ends at row 3, so the batch block of
  // TOutputAllDlg starts at 4.
  auto* bar = new QProgressBar(work);
  bar->setObjectName(barName);
  bar->setTextVisible(false);
  grid->addWidget(bar, row, 0);
  grid->addWidget(NewLabel(work, percentName, ""), row + 1, 0);
  grid->addWidget(NewLabel(work, messageName, ""), row + 2, 0);
}

}  // namespace

TOutputDlg::TOutputDlg(QWidget* parent) : TConvertDlg(parent, "OutputDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lblNotify", ""), 0, 0);
  AddBarRows(Work(), grid, 1, "pbConvert", "lblPercent", "lblMessage");
  grid->addWidget(NewLabel(Work(), "lblOutput", "Output"), 4, 0);
  // TConvertDlg creates the memo as a child of the dialog and puts it into no layout; here it
  // moves into the work area, where it takes the spare height.
  FMemOutput->setParent(Work());
  grid->addWidget(FMemOutput, 5, 0);
  grid->setRowStretch(5, 1);
  ShapeRunLabels(*this, {"lblNotify", "lblPercent", "lblMessage"}, {"lblNotify"});
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TConvertDlg(parent, "OutputAllDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lblNotify", ""), 0, 0);
  AddBarRows(Work(), grid, 1, "pbConvert", "lblPercent", "lblMessage");
  AddBarRows(Work(), grid, 4, "pbBatch", "lblBatchPercent", "lblBatchMessage");
  grid->addWidget(NewLabel(Work(), "lblBatchNotify", ""), 7, 0);
  grid->addWidget(NewLabel(Work(), "lblOutput", "Output"), 8, 0);
  FMemOutput->setParent(Work());
  grid->addWidget(FMemOutput, 9, 0);
  grid->setRowStretch(9, 1);
  ShapeRunLabels(*this,
                 {"lblNotify", "lblPercent", "lblMessage", "lblBatchPercent", "lblBatchMessage",
                  "lblBatchNotify"},
                 {"lblNotify", "lblBatchNotify"});
}

// Returns the button, but the widget meant for the cell is its parent, the holder: the caller
// reaches it through parentWidget(). The stretch pushes the button to the right edge, and without
// a focus policy a click leaves the keyboard focus in the grid.
QPushButton* NewCellButton(QWidget* grid) {
  auto* holder = new QWidget(grid);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  auto* button = new QPushButton("...", holder);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedWidth(28);
  layout->addWidget(button);
  return button;
}

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget* parent)
    : TWizardDlg(parent, "SelectSourceDBSchemaDlg") {
  // The first page of its wizard: nothing to go back to.
  if (QWidget* back = findChild<QWidget*>("btnBack")) {
    // deleteLater destroys the button only when the event loop runs, so it is also cut from the
    // page now. Lookups of btnBack then find nothing, and its letter is free when the labels get
    // their accelerators.
    back->hide();
    back->setParent(nullptr);
    back->deleteLater();
  }
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "lblSourceSchema", "Schema"), 0, 0);
  grid->addWidget(NewCombo(Work(), "cbbSourceSchema", {}, false), 0, 1);
  auto* views = new QCheckBox("Show &Views", Work());
  views->setObjectName("chkShowViews");
  grid->addWidget(views, 0, 2);
  QTableWidget* tables = NewGrid(Work(), "grdTableList", {"Include", "Table"});
  // Stops typing into the cells; Qt still lets the user toggle a check box in a cell.
  tables->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->addWidget(tables, 1, 0, 1, 3);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);
  grid->addLayout(NewSelectButtons(Work()), 2, 0, 1, 3);
}

// Ends after the encoding row, so that a derived page can add its own options before it calls
// AddFieldGrid. The constructor without a form name completes the page itself and serves the HTML
// set.
TSaveFileSetDlg::TSaveFileSetDlg(QWidget* parent, const char* formName)
    : TSavePageDlg(parent, formName) {
  auto [folder, browse] = AddPathRow("Data Folder:", "edtDataFolder", "btnBrowseDataFolder");
  connect(browse, &QToolButton::clicked, this, Guarded([this, folder = folder] {
            if (auto name = Dialogs().Folder(this, "Data Folder", folder->text().toStdString()))
              folder->setText(Q(*name));
          }));
  AddEncodingRow();
}

TSaveFileSetDlg::TSaveFileSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveFileSetDlg") {
  AddFieldGrid();
}

// The grid has the same columns in the same order as that of a single file, with IsNumeric
// included for every set page.
void TSaveFileSetDlg::AddFieldGrid() {
  auto* map = new QCheckBox("&Map Columns For Similar Files", Work());
  map->setObjectName("cbMapColumns");
  WorkLayout()->addWidget(map, NextRow(), 1);
  AddGridRows(NewGrid(
      Work(), "grdFields",
      {"Include", "Source Column", "Destination Column", "Date Format", "NullIf", "IsNumeric"}));
}

TSaveTxtSetDlg::TSaveTxtSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveTxtSetDlg") {
  AddTextOptions();
  AddFieldGrid();
}

// The mode is the item type without its "Set". For Txt neither test matches and the "|" from
// AddTextOptions stays.
void TSaveTxtSetDlg::SetMode(const std::string& mode) {
  auto* delimiter = findChild<QComboBox*>("cbbDelimiter");
  if (mode == "Csv") delimiter->setCurrentText(",");
  if (mode == "Tsv") delimiter->setCurrentText("TAB");
}

TSaveExcelSetDlg::TSaveExcelSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveExcelSetDlg") {
  QGridLayout* grid = WorkLayout();
  HideEncoding();
  const int row = NextRow();
  grid->addWidget(NewLabel(Work(), "lbl1", "File Type:"), row, 0);
  auto* type = new TRadioGroup("", {"Xls (Excel)", "Xlsx (Excel 2007)"}, 2, Work());
  type->setObjectName("rgFileType");
  grid->addWidget(type, row, 1);
  AddSheetOptions();
  AddFieldGrid();
}

TSaveXmlSetDlg::TSaveXmlSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveXmlSetDlg") {
  AddNodeTypeRow();
  AddFieldGrid();
}

TSaveJsonSetDlg::TSaveJsonSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveJsonSetDlg") {
  QLineEdit* name = AddJsonFormatRow();
  // Each item's file names its array after the item: the page offers no name.
  name->hide();
  name->setEnabled(false);
  AddFieldGrid();
}

TSaveSqlSetDlg::TSaveSqlSetDlg(QWidget* parent) : TSaveFileSetDlg(parent, "SaveSqlSetDlg") {
  AddDbTypeRow();
  AddFieldGrid();
}

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent, "ItemMapDlg") {
  QGridLayout* grid = WorkLayout();
  QTableWidget* tables =
      NewGrid(Work(), "grdTables",
              {"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"});
  // NewGrid stretches the last section. Switched off here, or the last visible column would grow
  // past the 120 pixels set below once Result and Rows are hidden.
  tables->horizontalHeader()->setStretchLastSection(false);
  for (int column = 0; column < 6; ++column) tables->setColumnWidth(column, 120);
  tables->hideColumn(4);
  tables->hideColumn(5);
  grid->addWidget(tables, 0, 0);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 1);
  grid->addLayout(NewSelectButtons(Work()), 1, 0);
}

namespace {

// The field a label names: the control right of it, else the one below it.
QWidget* FieldAt(QGridLayout* layout, int row, int column) {
  // A label at the edge of the grid has no cell beside or below it; that counts as no field.
  if (row >= layout->rowCount() || column >= layout->columnCount()) return nullptr;
  QLayoutItem* item = layout->itemAtPosition(row, column);
  // An empty cell and a nested layout, such as the row of select buttons, both give a null widget.
  // The casts accept null, so the function then answers null. An item that spans several cells is
  // found from each of them.
  QWidget* widget = item == nullptr ? nullptr : item->widget();
  if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
      qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
      qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
      qobject_cast<QAbstractItemView*>(widget) != nullptr ||
      dynamic_cast<TRadioGroup*>(widget) != nullptr)
    return widget;
  return nullptr;
}

// Each label of a page that names a field gets the first letter of its caption that no button,
// box or other label of the page uses: Alt and that letter move to the field.
void GiveLabelsAccelerators(TWizardDlg& page) {
  QSet<QChar> used;
  // The buttons come first because their letters are fixed: "Save S&ession" takes e. The search
  // covers the whole page with its bottom bar, and the letters are kept in lower case so that case
  // makes no difference.
  for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    const QString text = button->text();
    const qsizetype mark = text.indexOf('&');
    if (mark >= 0 && mark + 1 < text.size()) used.insert(text.at(mark + 1).toLower());
  }
  QGridLayout* layout = page.WorkLayout();
  for (int index = 0; index < layout->count(); ++index) {
    auto* label = qobject_cast<QLabel*>(layout->itemAt(index)->widget());
    // Leaves alone a label that already has its field or its own mark.
    if (label == nullptr || label->buddy() != nullptr || label->text().contains('&')) continue;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // The spans matter: the "Max show 10 records in this grid" label of the table page covers
    // columns 0 to 2, so the cell to its right would be column 3, outside the grid. The cell below
    // it holds the data grid, which becomes its field.
    QWidget* field = FieldAt(layout, row, column + columnSpan);
    if (field == nullptr) field = FieldAt(layout, row + rowSpan, column);
    if (field == nullptr) continue;
    const QString text = label->text();
    // On the SQL page "Columns Map" finds c taken by "Convert Mode" and o by "Select N&one", so it
    // gets l and becomes "Co&lumns Map". The labels are served in the order they were added. One
    // whose letters are all taken keeps its text and gets no field.
    for (qsizetype at = 0; at < text.size(); ++at) {
      const QChar key = text.at(at).toLower();
      if (!key.isLetter() || used.contains(key)) continue;
      used.insert(key);
      label->setText(text.left(at) + '&' + text.mid(at));
      // A group takes the focus through its first choice.
      label->setBuddy(field->focusProxy() != nullptr ? field->focusProxy() : field);
      break;
    }
  }
}

// The special cases stand before the general ones: the Table summary before the other summaries,
// and the TableSet run before the test for "Set". A pair that no test takes, also an unknown item
// of a known dialog type, falls through to the exception.
std::unique_ptr<TWizardDlg> MakeDialog(const std::string& itemType, const std::string& dlgType,
                                       QWidget* parent) {
  if (dlgType == "Source" && itemType == "Table") return std::make_unique<TOpenTableDlg>(parent);
  if (dlgType == "SourceSet" && itemType == "TableSet")
    return std::make_unique<TSelectSourceDBSchemaDlg>(parent);
  if (dlgType == "DestSet") {
    if (itemType == "TxtSet" || itemType == "CsvSet" || itemType == "TsvSet") {
      auto page = std::make_unique<TSaveTxtSetDlg>(parent);
      // The three item types here have a prefix of three letters: "CsvSet" gives the mode "Csv".
      page->SetMode(itemType.substr(0, 3));
      return page;
    }
    if (itemType == "XmlSet") return std::make_unique<TSaveXmlSetDlg>(parent);
    if (itemType == "ExcelSet") return std::make_unique<TSaveExcelSetDlg>(parent);
    if (itemType == "JsonSet") return std::make_unique<TSaveJsonSetDlg>(parent);
    if (itemType == "HtmlSet") return std::make_unique<TSaveFileSetDlg>(parent);
    if (itemType == "SqlSet") return std::make_unique<TSaveSqlSetDlg>(parent);
  }
  if (dlgType == "Convert" && itemType == "TableSet")
    return std::make_unique<TOutputAllDlg>(parent);
  if (dlgType == "Source" && itemType == "Query") return std::make_unique<TOpenQueryDlg>(parent);
  if (dlgType == "Dest") {
    if (itemType == "Txt" || itemType == "Csv" || itemType == "Tsv") {
      auto page = std::make_unique<TSaveTxtDlg>(parent);
      page->SetMode(itemType);
      return page;
    }
    if (itemType == "Xml") return std::make_unique<TSaveXmlDlg>(parent);
    if (itemType == "Excel") return std::make_unique<TSaveExcelDlg>(parent);
    if (itemType == "Json") return std::make_unique<TSaveJsonDlg>(parent);
    if (itemType == "Html") return std::make_unique<TSaveHtmlDlg>(parent);
    if (itemType == "Sql") return std::make_unique<TSaveSqlDlg>(parent);
  }
  // A database destination's summary shows a preview; this program registers none.
  if (dlgType == "Summary" && itemType == "Table")
    return std::make_unique<TPreviewSummaryDlg>(parent);
  if (dlgType == "Summary") return std::make_unique<TSimpleSummaryDlg>(parent);
  // A run into one file, such as "Csv", gets the page with a single bar. A set other than
  // TableSet, such as "CsvSet", is no run item and reaches the exception.
  if (dlgType == "Convert" && itemType.find("Set") == std::string::npos)
    return std::make_unique<TOutputDlg>(parent);
  throw EUi("Error ItemType/DlgType: " + itemType + "/" + dlgType);
}

}  // namespace

// The accelerators are given once, after the constructor and SetMode, so they see the captions the
// page starts with; a caption changed later is not looked at again. The caller owns the page
// although it may have a Qt parent, and has to release it before that parent is destroyed.
std::unique_ptr<TWizardDlg> NewDialog(const std::string& itemType, const std::string& dlgType,
                                      QWidget* parent) {
  std::unique_ptr<TWizardDlg> page = MakeDialog(itemType, dlgType, parent);
  GiveLabelsAccelerators(*page);
  return page;
}

}  // namespace ui
