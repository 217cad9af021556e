/*
 * Collects a session, a log and a batch file name, has FBatchOptions write the batch file, and
 * then either shows the result read-only or passes it to the task list. The edits are the working
 * copy of the names: they reach FBatchOptions only in ApplyAndWrite, which both accepting buttons
 * call first. A session file set through SetSessionFile refills the other two names. FConfirmed
 * carries the outcome out of the modal run, and Execute returns it instead of the dialog's own
 * result code.
 */
#include "ui/UBatchFileCreateDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UFileViewerForm.h"
#include "ui/UGuard.h"
#include "ui/UTaskScheduler.h"

#include "app/UConvertApp.h"
#include "app/USessionManager.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>

namespace ui {

namespace {

// Built on first use, so an override can be set at any point of start-up. An empty string means no
// override: ApplyAndWrite then leaves the exe name in the options alone.
std::string& BatchFileExe() {
  static std::string exe;
  return exe;
}

// Adds one row of label, edit and browse button to the grid. The name must begin with a
// three-letter prefix, because name + 3 skips it to build the sibling names: "edtLogFile" gives
// "lblLogFile" and "btnBrowseLogFile". labelOut may be null when the caller does not need the
// label later.
QLineEdit* FileEdit(QWidget* parent, QGridLayout* layout, int row, const char* caption,
                    const char* name, QLabel** labelOut, std::function<void()> browse) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString("lbl") + (name + 3));
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  label->setBuddy(edit);
  auto* button = new QToolButton(parent);
  button->setObjectName(QString("btnBrowse") + (name + 3));
  button->setText("...");
  // The parent is the connection's context object, so a handler that captures the dialog is
  // dropped together with it.
  QObject::connect(button, &QToolButton::clicked, parent, Guarded(std::move(browse)));
  layout->addWidget(label, row, 0);
  layout->addWidget(edit, row, 1);
  layout->addWidget(button, row, 2);
  if (labelOut != nullptr) *labelOut = label;
  return edit;
}

// Hands the two labels back through type and option, which are written unconditionally and so must
// not be null. The labels start without text; ShowLogons fills them.
QFrame* LogonPanel(QWidget* parent, const char* name, const char* typeName, const char* optionName,
                   QLabel** type, QLabel** option) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::StyledPanel);
  *type = new QLabel(panel);
  (*type)->setObjectName(typeName);
  *option = new QLabel(panel);
  (*option)->setObjectName(optionName);
  (*option)->setWordWrap(true);
  (*option)->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(*type);
  // The option text wraps, so it takes all the spare height of the panel.
  layout->addWidget(*option, 1);
  return panel;
}

}  // namespace

void SetBatchFileExe(const std::string& exe) {
  BatchFileExe() = exe;
}

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  auto* files = new QGridLayout;
  FEdtSessionFile =
      FileEdit(this, files, 0, "Session File", "edtSessionFile", &FLblSessionFile, [this] {
        // An empty edit starts the picker in the sessions folder, a filled one at its present
        // name. Without a picked name nothing changes; a picked one goes through SetSessionFile
        // and so replaces the log and batch names too.
        if (auto name = Dialogs().OpenFile(
                this, "Session File",
                "Session files (*.uld;*.ulq;*.uls;*.ula)|*.uld;*.ulq;*.uls;*.ula", "",
                FEdtSessionFile->text().isEmpty() ? app::SessionsFolder()
                                                  : FEdtSessionFile->text().toStdString()))
          SetSessionFile(*name);
      });
  FEdtLogFile = FileEdit(this, files, 1, "Log File", "edtLogFile", nullptr, [this] {
    // The runs append to their log: an existing one is no file to replace.
    if (auto name = Dialogs().SaveFile(this, "Log File", "Log files (*.log)|*.log", "log",
                                       FEdtLogFile->text().toStdString(), false))
      FEdtLogFile->setText(Q(*name));
  });
  FEdtBatchFile = FileEdit(this, files, 2, "Batch File", "edtBatchFile", nullptr, [this] {
    if (auto name = Dialogs().SaveFile(this, "Batch File", "Batch files (*.sh)|*.sh",
                                       app::kBatchFileExt, FEdtBatchFile->text().toStdString()))
      FEdtBatchFile->setText(Q(*name));
  });
  files->setColumnStretch(1, 1);
  QFrame* source = LogonPanel(this, "pnlSourceDB", "lblSourceDBType", "lblSourceDBOptionString",
                              &FLblSourceDBType, &FLblSourceDBOptionString);
  QFrame* dest = LogonPanel(this, "pnlDestDB", "lblDestDBType", "lblDestDBOptionString",
                            &FLblDestDBType, &FLblDestDBOptionString);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* schedule = new QPushButton("Create && Schedule Task", this);
  schedule->setObjectName("btnScheduleTask");
  schedule->setAutoDefault(false);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(schedule);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(files);
  layout->addWidget(source, 1);
  layout->addWidget(dest, 1);
  layout->addLayout(buttons);
  resize(460, 367);
  // Has to follow the creation of the controls, as it searches the window's children. Here "Create
  // && Schedule Task" takes C, then the buddied labels take S, L and B.
  GiveAltLetters(this);

  // When ApplyAndWrite fails the dialog stays open for correction. FConfirmed is set ahead of the
  // viewer because the file has been written by then, whatever happens in the viewer.
  connect(ok, &QPushButton::clicked, this, Guarded([this] {
            if (!ApplyAndWrite()) return;
            const std::string batchFile = FBatchOptions.BatchFile();
            Dialogs().Message(this, app::BatchFileCreatedMessage(batchFile));
            FConfirmed = true;
            // Shown, never opened by the desktop: an "open" of a script may run it.
            TFileViewerForm viewer(this);
            viewer.LoadFile(batchFile);
            viewer.SetReadOnly(true);
            Dialogs().Exec(viewer);
            accept();
          }));
  // The task list gets the batch file name before Exec, since Exec returns only when that window
  // is closed. The dialog then counts as confirmed even if no task was made there: the batch file
  // has been written.
  connect(schedule, &QPushButton::clicked, this, Guarded([this] {
            if (!ApplyAndWrite()) return;
            TTaskListForm taskList(this);
            taskList.Refresh();
            taskList.NewTaskWhenShown(FBatchOptions.BatchFile());
            Dialogs().Exec(taskList);
            FConfirmed = true;
            accept();
          }));
  connect(cancel, &QPushButton::clicked, this, [this] {
    FConfirmed = false;
    reject();
  });
}

void TLogonBatchFileCreateDlg::SetSessionLabel(const std::string& caption) {
  FLblSessionFile->setText(Q(caption));
}

// Overwrites the log and batch names, typed ones included, with those derived from the session
// file. Typing into the session edit does not do this, as none of its signals is connected.
void TLogonBatchFileCreateDlg::SetSessionFile(const std::string& sessionFile) {
  FEdtSessionFile->setText(Q(sessionFile));
  const app::TDerivedFileNames names = app::DeriveFileNames(sessionFile);
  FEdtLogFile->setText(Q(names.LogFile));
  FEdtBatchFile->setText(Q(names.BatchFile));
}

// Reads the options, so they must be filled through BatchOptions() beforehand. An empty type
// leaves its label as it was, while the option strings are replaced every time. A source type
// "DB2" reads "DB2 (Source DB)".
void TLogonBatchFileCreateDlg::ShowLogons() {
  const std::string sourceType = FBatchOptions.GetSourceDBType();
  if (!sourceType.empty()) FLblSourceDBType->setText(Q(sourceType + " (Source DB)"));
  const std::string targetType = FBatchOptions.GetTargetDBType();
  if (!targetType.empty()) FLblDestDBType->setText(Q(targetType + " (Target DB)"));
  FLblSourceDBOptionString->setText(Q(FBatchOptions.GetSourceLogonParams()));
  FLblDestDBOptionString->setText(Q(FBatchOptions.GetTargetLogonParams()));
}

bool TLogonBatchFileCreateDlg::Execute() {
  ShowLogons();
  // Cleared for each run, so that closing the window without an accepting button gives false even
  // after an earlier confirmed run.
  FConfirmed = false;
  Dialogs().Exec(*this);
  return FConfirmed;
}

// False means a warning was shown and no batch file was written. The names stay in FBatchOptions
// even then; the next attempt overwrites them from the edits.
bool TLogonBatchFileCreateDlg::ApplyAndWrite() {
  if (!BatchFileExe().empty()) FBatchOptions.SetExeName(BatchFileExe());
  FBatchOptions.SetSessionFile(FEdtSessionFile->text().toStdString());
  FBatchOptions.SetLogFile(FEdtLogFile->text().toStdString());
  FBatchOptions.SetBatchFile(FEdtBatchFile->text().toStdString());
  if (!FBatchOptions.Validate()) {
    Dialogs().Warning(this, FBatchOptions.ErrorMessage());
    return false;
  }
  // The logon goes into the session file: a missing one would become a file holding only the
  // logon, and the batch file a run that cannot start.
  std::error_code error;
  // With the error_code overload a path that cannot be examined gives false instead of an
  // exception, so it ends in the same warning as a missing file or a directory.
  if (!std::filesystem::is_regular_file(FBatchOptions.SessionFile(), error)) {
    Dialogs().Warning(this, "Session file \"" + FBatchOptions.SessionFile() + "\" does not exist.");
    FEdtSessionFile->setFocus();
    return false;
  }
  FBatchOptions.WriteBatchFile();
  return true;
}

// Does nothing without an application instance, with an application of another type, or without a
// creator. Each call of the factory builds a new dialog, owned by the returned pointer and
// parented to the window active at that moment.
void InstallBatchFileDialog() {
  if (!app::TApp::HasInstance()) return;
  auto* application = dynamic_cast<app::TConvertApp*>(&app::TApp::Instance());
  if (application == nullptr || application->BatchFileCreator() == nullptr) return;
  application->BatchFileCreator()->SetDialogFactory(
      [] { return std::make_unique<TLogonBatchFileCreateDlg>(QApplication::activeWindow()); });
}

}  // namespace ui
