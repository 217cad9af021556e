/*
 * Runs two wizard pages for spreadsheet output: one that exports into a sheet of a single
 * workbook, and one that writes workbooks into a folder. On each page a package finds the form's
 * controls, a view works them, and a controller copies values between the view and its options
 * object. On the workbook page a new file name makes the view read that workbook at once, and the
 * sheet list, the reader and the read error it leaves behind feed the later checks. Validate must
 * run before ConfirmRun, because it rereads a changed workbook and ConfirmRun counts the rows that
 * would be lost. Both pages hold the records per sheet to the limit of the chosen file type, and
 * boxes are shown through Dialogs().
 */
#include "ui/UExcelExportViews.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UGuard.h"
#include "ui/UPageParts_p.h"

#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelFolderContainOptions.h"
#include "exporters/UExcelObject.h"
#include "exporters/UExcelWriter.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "platform/StagedFile.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"
#include "spreadsheet/core/api/XLSSheetData5.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace ui {

namespace {

// The rows of one sheet of a type, and the message a larger value shows.
int CutRecords(QWidget* parent, bool xlsx, int value) {
  const int limit = xlsx ? exporters::kXlsxDefaultRecordLimit : exporters::kXlsDefaultRecordLimit;
  if (value <= limit) return value;
  // The numbers in these messages are plain text, separate from the limit constants, so a change
  // of a limit has to be made in both places.
  Dialogs().Warning(
      parent, xlsx ? "xlsx file sheet max records 1048576." : "xls file sheet max records 65536.");
  return limit;
}

// The spin edit takes the value cut to the limit; the change this makes checks nothing again.
void CheckSpinLimit(QSpinBox* spin, bool xlsx, bool& checking) {
  // Both views call this from valueChanged, and setValue below emits that signal before it
  // returns. The flag belongs to the view, so the nested call sees it set and leaves; without it
  // the correction would be checked again from inside itself.
  if (checking) return;
  checking = true;
  const int value = CutRecords(spin->window(), xlsx, spin->value());
  if (value != spin->value()) spin->setValue(value);
  checking = false;
}

// A line of the page and the busy pointer while the program reads; both go when it has read.
class TReadingShown {
 public:
  // The override cursor is set before the test for a missing line, and the destructor restores it
  // without a condition, so the two calls stay paired on a form that has no such line. Qt keeps
  // these cursors on a stack: one restore too few would leave the busy pointer on.
  TReadingShown(QLabel* line, const std::string& text) : FLine(line) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FLine == nullptr) return;
    FLine->setText(Q(text));
    // setText only schedules a paint, and the event loop does not run during the read. repaint
    // draws the line now.
    FLine->repaint();
  }
  ~TReadingShown() {
    if (FLine != nullptr) FLine->clear();
    QApplication::restoreOverrideCursor();
  }
  // A copy would restore the override cursor a second time and clear the line too early.
  TReadingShown(const TReadingShown&) = delete;
  TReadingShown& operator=(const TReadingShown&) = delete;

 private:
  QLabel* FLine;
};

// Why a workbook could not be read, as the page says it: the reader's text, but for a workbook
// encrypted with a password of its own, where the reader's text tells to try the default
// password, which it has tried itself already.
std::string PlainReadError(const std::string& reason) {
  if (reason.find("File is encrypted, password missing") != std::string::npos)
    return "it is encrypted with a password";
  return reason;
}

}  // namespace

// An empty result means the name is accepted; otherwise it is a full sentence for a warning box.
// The checks run in order and the first that fails decides, so a name that is both too long and
// holds a forbidden character is refused for the character.
std::string WhySheetNameRefused(const std::string& name) {
  const std::string quoted = "The sheet name \"" + name + "\" ";
  if (name.empty()) return "A sheet needs a name.";
  std::string refused;
  // Each forbidden character is listed once however often the name holds it, separated by spaces.
  // A name with two question marks and no other forbidden character gives "holds ?".
  for (char c : sscore::kSheetNameInvalidChars)
    if (name.find(c) != std::string::npos) refused += std::string(refused.empty() ? "" : " ") + c;
  if (!refused.empty())
    return quoted + "holds " + refused +
           ", which a workbook's sheet names cannot hold. Please choose another name.";
  // front and back need at least one character, which the check for an empty name above ensures.
  if (name.front() == '\'' || name.back() == '\'')
    return quoted +
           "begins or ends with an apostrophe, which a workbook's sheet names cannot. "
           "Please choose another name.";
  // The length is counted in UTF-16 units, not bytes: "é" counts 1, while an emoji outside the
  // basic plane counts 2 and so uses up the limit faster than it looks.
  const std::size_t length = platform::Utf16Length(name);
  if (length > sscore::kMaxSheetNameLength)
    return quoted + "is " + std::to_string(length) +
           " characters long; a workbook's sheet names hold at most " +
           std::to_string(sscore::kMaxSheetNameLength) + ". Please choose a shorter name.";
  if (platform::SameTextIgnoringCase(name, sscore::kReservedSheetName))
    return quoted +
           "is kept by spreadsheet programs for a sheet of their own. Please choose "
           "another name.";
  return {};
}

int LimitRecordsPerSheet(QWidget* parent, const std::string& fileName, int value) {
  return CutRecords(parent, exporters::IsXlsxFamily(fileName), value);
}

void TExcelExportUIPackage::Bind(QWidget* form) {
  // These two controls may be missing from a form, and the view tests both pointers before use. It
  // uses the remaining ones without a test.
  FSaveTypeGroup = dynamic_cast<TRadioGroup*>(FindControlOrNil(form, "rgSaveType"));
  FReadingLine = qobject_cast<QLabel*>(FindControlOrNil(form, "lblReadWorkbook"));
  FReplaceCheck = FindControlOrFailAs<QCheckBox>(form, "chkNewFile");
  FSheetNameCombo = FindControlOrFailAs<QComboBox>(form, "cbbSheetName");
  FNewSheetButton = FindControlOrFailAs<QPushButton>(form, "btnNewSheet");
  FRecordsPerSheetEdit = FindControlOrFailAs<QSpinBox>(form, "edtRecordsPerSheet");
}

// The registered events listen to clicked, activated and textEdited, which Qt emits for the user's
// actions only, so filling the page from the program reports no change through them. The toggled
// connection is different on purpose: it also fires for setChecked, which keeps the save type's
// enabled state right after SetReplaceExisting.
TExcelExportView::TExcelExportView(TExcelExportUIPackage& package)
    : FReplace(package.ReplaceCheck()),
      FSheetName(package.SheetNameCombo()),
      FNewSheet(package.NewSheetButton()),
      FRecordsPerSheet(package.RecordsPerSheetEdit()),
      FSaveType(package.SaveTypeGroup()),
      FReadingLine(package.ReadingLine()),
      FWorkbook(std::make_unique<exporters::TNativeExcelObject>()) {
  // Whether the workbook is kept decides whether a sheet of it is replaced or appended to.
  QObject::connect(FReplace, &QCheckBox::toggled, FReplace, [this](bool) { UpdateEnabled(); });
  if (FSaveType != nullptr) {
    // This callback stays set all the time, unlike the registered events, so it asks Detached
    // itself before it reports a change.
    FSaveType->OnClick = [this] {
      if (!Detached()) DoChange(FSaveType);
    };
  }
  RegisterEvent(FReplace, "OnClick", [this](std::function<void()> onChange) {
    return QObject::connect(FReplace, &QCheckBox::clicked, FReplace,
                            Guarded([onChange](bool) { onChange(); }));
  });
  RegisterEvent(FSheetName, "OnChange", [this](std::function<void()> onChange) {
    return QObject::connect(FSheetName, &QComboBox::activated, FSheetName,
                            Guarded([onChange](int) { onChange(); }));
  });
  RegisterEvent(FSheetName->lineEdit(), "OnChange", [this](std::function<void()> onChange) {
    return QObject::connect(FSheetName->lineEdit(), &QLineEdit::textEdited, FSheetName,
                            Guarded([onChange](const QString&) { onChange(); }));
  });
  QObject::connect(FNewSheet, &QPushButton::clicked, FNewSheet, Guarded([this] {
                     // The sheet name is set by program here, which emits neither activated nor
                     // textEdited, so the change has to be reported by hand. It is reported after
                     // a cancelled input too.
                     AskNewSheet();
                     DoChange(FSheetName);
                   }));
  // valueChanged also fires for setValue, so a count loaded from the options passes the same limit
  // check as one the user types.
  QObject::connect(FRecordsPerSheet, &QSpinBox::valueChanged, FRecordsPerSheet,
                   Guarded([this](int) { CheckRecordLimit(); }));
}

TExcelExportView::~TExcelExportView() = default;

void TExcelExportView::SetFileName(const std::string& fileName) {
  // The name must be stored before the count is set: setting the count runs CheckRecordLimit,
  // which picks the limit from FFileName. In the other order, going from an xls to an xlsx name
  // would check the new count against the old xls limit.
  FFileName = fileName;
  SetRecordsPerSheet(exporters::SheetRowLimit(fileName));
  const QString trimmed = Q(fileName).trimmed();
  std::error_code error;
  // The error code overload does not throw: a path that cannot be examined counts as no workbook,
  // and so does a folder of that name.
  const bool exists =
      !trimmed.isEmpty() && std::filesystem::is_regular_file(InDocuments(Text(trimmed)), error);
  // Disabling the box does not untick it, so code that depends on an existing workbook tests
  // FExists before it looks at the tick.
  FReplace->setEnabled(exists);
  FExists = exists;
  FReadError.clear();
  // The name chosen so far stays: a workbook without that sheet gets it on the run.
  std::string chosen = SheetName();
  // The name was taken above because ReadWorkbook empties the combo box, its text included. Only a
  // page with no name yet gets this default.
  if (chosen.empty()) chosen = "Data";
  ReadWorkbook();
  SelectSheetName(chosen);
  UpdateEnabled();
}

namespace {

// The size and the time of the last change of a file, to tell whether it changed since.
std::string FileStamp(const std::filesystem::path& path) {
  // A file of 2048 bytes gives "2048@" and the tick count of its last change. If either value
  // cannot be read the stamp is empty, so a file that has vanished since a successful stamp
  // differs from it and is read again.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  const auto changed = std::filesystem::last_write_time(path, error);
  if (error) return {};
  return std::to_string(size) + "@" + std::to_string(changed.time_since_epoch().count());
}

}  // namespace

// Leaves the combo box without a chosen name, so a caller saves the name first and selects it
// again afterwards, as SetFileName and RereadIfChanged do.
void TExcelExportView::ReadWorkbook() {
  FSheetName->clear();
  FReadError.clear();
  FReadStamp.clear();
  // A fresh reader each time: the component keeps what an earlier read left.
  FWorkbook = std::make_unique<exporters::TNativeExcelObject>();
  if (!FExists) return;
  const std::string path = InDocuments(Text(Q(FFileName).trimmed())).string();
  // Taken before the read: if the file changes while it is being read, the stamp is the older one
  // and the next RereadIfChanged reads again.
  FReadStamp = FileStamp(path);
  // The read holds the program: what it waits for is shown before it starts.
  const TReadingShown reading(FReadingLine, "Reading the workbook \"" + path + "\"...");
  try {
    FWorkbook->Load(path);
    for (const std::string& name : FWorkbook->SheetNames()) FSheetName->addItem(Q(name));
  } catch (const std::exception& failure) {
    // Said when the user leaves the page, in the page's own words (Validate).
    FWorkbook = std::make_unique<exporters::TNativeExcelObject>();
    // The failure may come after some names were added. The list and the reader are both reset, so
    // nothing of a half-read workbook is offered or counted.
    FSheetName->clear();
    FReadError = failure.what();
    const std::string prefix = "Can not read file \"" + path + "\" as Excel file: ";
    // Only a prefix at the very start is removed. WhyUnusable names the path in its own sentence,
    // which would otherwise give it twice; the log line below keeps the reader's full text.
    if (FReadError.rfind(prefix, 0) == 0) FReadError.erase(0, prefix.size());
    FReadError = PlainReadError(FReadError);
    foundation::TLog::Global().Info("The Excel page cannot read \"" + path +
                                    "\": " + failure.what());
  }
}

void TExcelExportView::RereadIfChanged() {
  // Equal stamps skip the read, so a workbook that failed to read and has not changed keeps its
  // FReadError without another wait.
  if (!FExists || FileStamp(InDocuments(Text(Q(FFileName).trimmed()))) == FReadStamp) return;
  const std::string chosen = SheetName();
  ReadWorkbook();
  SelectSheetName(chosen);
}

void TExcelExportView::UpdateEnabled() {
  // Replace or append is a choice about one sheet of a workbook that is kept. With no workbook, or
  // one that is written anew, there is nothing to choose.
  if (FSaveType != nullptr) FSaveType->setEnabled(FExists && !FReplace->isChecked());
}

std::string TExcelExportView::SaveType() const {
  // A form without the group works as Replace, and so does a group with nothing selected.
  if (FSaveType == nullptr) return "Replace";
  const std::string chosen = FSaveType->SelectedText();
  return chosen.empty() ? "Replace" : chosen;
}

void TExcelExportView::SetSaveType(const std::string& saveType) {
  if (FSaveType == nullptr) return;
  // Relies on the group's order, with Replace first. Every other text, an empty one included,
  // selects the second item, which is why InitUI fills in an empty save type before the page is
  // shown.
  FSaveType->SetItemIndex(Q(saveType).compare("Replace", Qt::CaseInsensitive) == 0 ? 0 : 1);
}

// An empty result means the file can be used. Write protection is tested before the Replace box
// because it stops both ways of writing, while a read error matters only when the old workbook is
// kept.
std::string TExcelExportView::WhyUnusable() const {
  if (!FExists) return {};
  const std::string path = InDocuments(Text(Q(FFileName).trimmed())).string();
  if (platform::DestinationWriteProtected(path))
    return "\"" + path + "\" is read-only: make it writable, or choose another file.";
  // A workbook made anew does not read the one it replaces.
  if (FReplace->isChecked() || FReadError.empty()) return {};
  // The sentence below adds its own full stop, so "bad header. " is cut to "bad header" first.
  std::string reason = FReadError;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return "The workbook \"" + path + "\" cannot be used: " + reason +
         ".\n\nChoose another file, or tick \"Replace Existing File\" to write a new "
         "workbook in its place (the old one is kept as \"" +
         std::filesystem::path(path).filename().string() + ".bak\").";
}

// Zero means the run loses nothing and ConfirmRun asks nothing. That is why a sheet that is listed
// counts as at least 1, even if its row count comes back as 0: replacing it still has to be
// confirmed.
int TExcelExportView::RowsReplaced() const {
  if (!FExists || FReplace->isChecked() || !FReadError.empty()) return 0;
  if (Q(SaveType()).compare("Replace", Qt::CaseInsensitive) != 0) return 0;
  const QString wanted = FSheetName->currentText().trimmed();
  // The listed sheets are those that hold rows; names compare as the writer compares them.
  for (const std::string& name : FWorkbook->SheetNames())
    if (Q(name).compare(wanted, Qt::CaseInsensitive) == 0)
      return std::max(FWorkbook->RowCount(name), 1);
  return 0;
}

bool TExcelExportView::ReplaceExisting() const {
  return FReplace->isChecked();
}

void TExcelExportView::SetReplaceExisting(bool value) {
  FReplace->setChecked(value);
}

std::string TExcelExportView::SheetName() const {
  return Text(FSheetName->currentText());
}

void TExcelExportView::SelectSheetName(const std::string& name) {
  // findText matches case exactly, so "data" does not select a listed "Data" and is kept as typed
  // text. RowsReplaced ignores case and still recognises it as the same sheet.
  const int index = FSheetName->findText(Q(name));
  if (index >= 0) {
    FSheetName->setCurrentIndex(index);
    return;
  }
  // The index is cleared first because setting it to -1 also empties the edit text; in the other
  // order the name would be lost.
  FSheetName->setCurrentIndex(-1);
  FSheetName->setEditText(Q(name));
}

int TExcelExportView::RecordsPerSheet() const {
  return FRecordsPerSheet->value();
}

void TExcelExportView::SetRecordsPerSheet(int value) {
  FRecordsPerSheet->setValue(value);
}

// The reread has to come before the two later checks: it refreshes the list that decides whether a
// name is new, and the read error that WhyUnusable reports. The empty name is tested first, so
// that a missing name costs no read.
bool TExcelExportView::Validate() {
  if (FSheetName->currentText().trimmed().isEmpty()) {
    Dialogs().Warning(FSheetName->window(), "choice or input sheet name");
    FSheetName->setFocus();
    return false;
  }
  // The rows a replace loses are counted in the workbook as it is now.
  RereadIfChanged();
  // A sheet the workbook has keeps its name, whatever another program allowed in it.
  if (FSheetName->findText(FSheetName->currentText()) < 0) {
    if (const std::string why = WhySheetNameRefused(SheetName()); !why.empty()) {
      Dialogs().Warning(FSheetName->window(), why);
      FSheetName->setFocus();
      return false;
    }
  }
  if (const std::string why = WhyUnusable(); !why.empty()) {
    Dialogs().Warning(FSheetName->window(), why);
    return false;
  }
  return true;
}

bool TExcelExportView::ConfirmRun() {
  // Validate read the workbook again if it changed, so the rows are counted as it is now.
  const int rows = RowsReplaced();
  if (rows == 0) return true;
  // Replacing a sheet loses its rows and formatting; formulas elsewhere then see the new rows.
  const std::string question =
      "The sheet \"" + SheetName() + "\" of \"" + FFileName + "\" holds " + std::to_string(rows) +
      (rows == 1 ? " row" : " rows") +
      ". The run replaces it: its rows and formatting are lost, and formulas on other sheets "
      "that refer to it show the new rows.\n\nReplace the sheet? (No: choose Append, or "
      "another sheet name.)";
  // Anything but Yes stops the run and puts the focus on the sheet name, the field to change.
  // Scripted dialogs with an empty queue answer No, so a test that should get past this must queue
  // a Yes.
  if (Dialogs().Question(FSheetName->window(), question, TQuestionButtons::YesNoDefaultNo) ==
      TAnswer::Yes)
    return true;
  FSheetName->setFocus();
  return false;
}

void TExcelExportView::UpdateView(const exporters::TExcelExportOptions& options,
                                  const std::string& fileName) {
  // Must come first: it resets the records per sheet to the file type's limit and rebuilds the
  // sheet list. The values from the options are set over that afterwards.
  SetFileName(fileName);
  SetReplaceExisting(options.ReplaceExistFile());
  SelectSheetName(options.SheetName());
  SetRecordsPerSheet(options.RecordLimit());
  SetSaveType(options.SaveType());
}

// The file name is not written back; this page only receives it.
void TExcelExportView::UpdateModel(exporters::TExcelExportOptions& options) const {
  options.SetReplaceExistFile(ReplaceExisting());
  options.SetSheetName(SheetName());
  options.SetRecordLimit(RecordsPerSheet());
  options.SetSaveType(SaveType());
}

void TExcelExportView::AskNewSheet() {
  const auto name = Dialogs().Input(FSheetName->window(), "New Sheet", "Sheet Name", "");
  if (!name || name->empty()) return;
  // The name has to be checked before it joins the list, because Validate skips the name check for
  // listed sheets. Adding it changes the list only; the workbook is not touched here.
  if (const std::string why = WhySheetNameRefused(*name); !why.empty()) {
    Dialogs().Warning(FSheetName->window(), why);
    return;
  }
  if (FSheetName->findText(Q(*name)) < 0) FSheetName->addItem(Q(*name));
  SelectSheetName(*name);
}

void TExcelExportView::CheckRecordLimit() {
  CheckSpinLimit(FRecordsPerSheet, exporters::IsXlsxFamily(FFileName), FChecking);
}

BRANNOCH_REGISTER_CLASS(TExcelExportUIPackage);
BRANNOCH_REGISTER_CLASS(TExcelExportController);
BRANNOCH_REGISTER_CLASS(TExcelFolderContainUIPackage);
BRANNOCH_REGISTER_CLASS(TExcelFolderContainController);

// The result of the cast is used without a test, so the controller needs a model of this class
// before any call. ExcelView likewise works only once InitUI has set the view.
exporters::TExcelExportOptions& TExcelExportController::Excel() const {
  return *foundation::TRttiUtil::Cast<exporters::TExcelExportOptions>(Model());
}

TExcelExportView& TExcelExportController::ExcelView() const {
  return *foundation::TRttiUtil::Cast<TExcelExportView>(View());
}

void TExcelExportController::InitUI() {
  SetView(std::make_unique<TExcelExportView>(PackageAs<TExcelExportUIPackage>(*this)));
  // A new session replaces its sheet, as every session made on the page did; a loaded one
  // keeps its own choice.
  if (Excel().SaveType().empty()) Excel().SetSaveType("Replace");
}

void TExcelExportController::UpdateView() {
  // Events are off while the page is filled, so values from the options are not reported as the
  // user's changes. The two calls have to stay paired.
  View()->DisableEvents();
  ExcelView().UpdateView(Excel(), Excel().FileName());
  View()->EnableEvents();
}

void TExcelExportController::UpdateModel() {
  ExcelView().UpdateModel(Excel());
}

void TExcelExportController::FileNameChanged(const std::string& fileName) {
  // The same name again is ignored, since SetFileName would reset the records per sheet and read
  // the workbook once more.
  if (fileName != ExcelView().FileName()) ExcelView().SetFileName(fileName);
}

void TExcelExportController::SourceChanged(conversion::TSourceOptions* source) {
  if (source == nullptr) return;
  // A new source proposes its own item name as the sheet and the full row limit of the file type.
  // UpdateView then refills the whole page from the options, so a page value not yet copied to
  // them is replaced.
  Excel().SetSheetName(source->ItemName());
  Excel().SetRecordLimit(exporters::SheetRowLimit(Excel().FileName()));
  UpdateView();
}

// ---- the folder page of workbooks ("ExcelSet"), made by its role ----

void TExcelFolderContainUIPackage::Bind(QWidget* form) {
  FFolderEdit = FindControlOrFailAs<QLineEdit>(form, "edtDataFolder");
  FEncodingCombo = FindControlOrFailAs<QComboBox>(form, "cbbEncoding");
  FFileTypeGroup = FindControlOrFailAs<TRadioGroup>(form, "rgFileType");
  FRecordsPerSheetEdit = FindControlOrFailAs<QSpinBox>(form, "edtRecordsPerSheet");
}

TExcelFolderContainView::TExcelFolderContainView(TExcelFolderContainUIPackage& package)
    : FFolderEdit(package.FolderEdit()),
      FFileTypeGroup(package.FileTypeGroup()),
      FRecordsPerSheetEdit(package.RecordsPerSheetEdit()) {
  const std::string proposed = foundation::GetDocumentsPath() + "/export_tables";
  std::error_code ignored;
  // Validate accepts only a folder that exists, so the proposed one is created now. A failure is
  // ignored here and shows up there as a missing directory.
  std::filesystem::create_directories(proposed, ignored);
  FFolderEdit->setText(Q(proposed));
  RegisterEvent(FFolderEdit, "OnChange", [this](std::function<void()> onChange) {
    return QObject::connect(FFolderEdit, &QLineEdit::textEdited, FFolderEdit,
                            Guarded([onChange](const QString&) { onChange(); }));
  });
  FFileTypeGroup->OnClick = [this] {
    // The limit follows the type on every click, even while events are off; only the report to the
    // listeners depends on Detached.
    TypeChosen();
    if (!Detached()) DoChange(FFileTypeGroup);
  };
  QObject::connect(
      FRecordsPerSheetEdit, &QSpinBox::valueChanged, FRecordsPerSheetEdit,
      Guarded([this](int) { CheckSpinLimit(FRecordsPerSheetEdit, Xlsx(), FChecking); }));
}

std::string TExcelFolderContainView::GetFolder() const {
  return Text(FFolderEdit->text().trimmed());
}

void TExcelFolderContainView::SetFolder(const std::string& folder) {
  FFolderEdit->setText(Q(folder));
}

std::string TExcelFolderContainView::FileType() const {
  return FFileTypeGroup->SelectedText();
}

void TExcelFolderContainView::SetFileType(const std::string& type) {
  const auto items = FFileTypeGroup->Items();
  // A type that is not in the group falls back to the first item. The comparison is exact, case
  // included.
  int index = 0;
  for (std::size_t item = 0; item < items.size(); ++item)
    if (items[item] == type) index = static_cast<int>(item);
  FFileTypeGroup->SetItemIndex(index);
  // Called directly so that the records per sheet match the type however it was set. This
  // overwrites the count, so a stored one has to be set after the type.
  TypeChosen();
}

int TExcelFolderContainView::RecordsPerSheet() const {
  return FRecordsPerSheetEdit->value();
}

void TExcelFolderContainView::SetRecordsPerSheet(int value) {
  FRecordsPerSheetEdit->setValue(value);
}

bool TExcelFolderContainView::Validate() {
  const std::string folder = GetFolder();
  std::string message;
  std::error_code error;
  if (folder.empty())
    message = "Please choice data file folder.";
  else if (!std::filesystem::is_directory(folder, error))
    message = "Directory \"" + folder + "\" not exists.";
  if (message.empty()) return true;
  Dialogs().Warning(FFolderEdit->window(), message);
  FFolderEdit->setFocus();
  return false;
}

bool TExcelFolderContainView::Xlsx() const {
  // Any other selection, or none, is treated as xls and gets the smaller limit.
  return FFileTypeGroup->SelectedText() == exporters::TExcelFolderContainOptions::kXlsxFileType;
}

void TExcelFolderContainView::TypeChosen() {
  // The value equals the limit that CheckSpinLimit applies to the same type, so this change never
  // brings up the warning.
  FRecordsPerSheetEdit->setValue(Xlsx() ? exporters::kXlsxDefaultRecordLimit
                                        : exporters::kXlsDefaultRecordLimit);
}

exporters::TExcelFolderContainOptions& TExcelFolderContainController::Folder() const {
  return *foundation::TRttiUtil::Cast<exporters::TExcelFolderContainOptions>(Model());
}

void TExcelFolderContainController::InitUI() {
  auto view =
      std::make_unique<TExcelFolderContainView>(PackageAs<TExcelFolderContainUIPackage>(*this));
  // An options object without a folder takes the one the view proposed; otherwise UpdateView would
  // blank the field. This has to happen before the move below, which leaves the local pointer
  // empty.
  if (Folder().DestFolder().empty()) Folder().SetDestFolder(view->GetFolder());
  SetView(std::move(view));
}

void TExcelFolderContainController::UpdateView() {
  auto& view = *foundation::TRttiUtil::Cast<TExcelFolderContainView>(View());
  view.DisableEvents();
  view.SetFolder(Folder().DestFolder());
  view.SetFileType(Folder().FileType());
  // Set after the file type, which puts in that type's default: a stored 5000 for an xlsx session
  // would otherwise be replaced by the xlsx limit.
  view.SetRecordsPerSheet(Folder().RecordLimit());
  view.EnableEvents();
}

void TExcelFolderContainController::UpdateModel() {
  auto& view = *foundation::TRttiUtil::Cast<TExcelFolderContainView>(View());
  Folder().SetDestFolder(view.GetFolder());
  Folder().SetFileType(view.FileType());
  Folder().SetRecordLimit(view.RecordsPerSheet());
}

}  // namespace ui
