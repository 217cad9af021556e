/*
 * Downloads a file from a typed URL to a local path on a wizard page, and lets the page move on
 * once the progress bar is full. Editing the URL proposes a save-to name; SaveFile checks both
 * fields, locks the buttons and waits for the transfer. The downloader reports to
 * TDownloadMonitor, which updates the bar and handles pending window events, so StopSave and
 * reject can run while SaveFile is still on the call stack. FDownloading marks that time.
 * CheckDownload reads the bar to tell whether a transfer is still needed.
 */
#include "ui/UOpenUrlDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UGuard.h"

#include "conversion/UFileDownloader.h"
#include "conversion/UProgressMonitor.h"
#include "foundation/UFileUtil.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

namespace ui {

// The page's bar and lines as the downloader's monitor; every notification lets the window
// answer, so Stop is pressed while the transfer runs.
class TDownloadMonitor : public conversion::TProgressMonitor {
 public:
  TDownloadMonitor(QProgressBar* bar, QLabel* message, QLabel* percent, QLabel* notify) {
    FMonitor.Bind(bar, message, percent, notify);
    FMonitor.UnitWord = "bytes";
  }
  void SetTotal(std::int64_t total) override {
    FMonitor.SetTotal(total);
    FMonitor.StartNow();
  }
  // Of the notifications here this one runs the event loop, after the new position is shown. Slots
  // of the page can therefore run in the middle of Download and must not assume that it has
  // returned.
  void Progress(std::int64_t position) override {
    FMonitor.Progress(position);
    QApplication::processEvents();
  }
  void Finish(std::int64_t position) override { FMonitor.Finish(position); }
  void Reset() override { FMonitor.Reset(); }
  void SetNotify(const std::string& text) override { FMonitor.SetNotify(text); }
  void SetMessage(const std::string& text) override { FMonitor.SetMessage(text); }

 private:
  TGUIProgressMonitor FMonitor;
};

namespace {

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent, const std::string& sourceType)
    : TWizardDlg(parent, "OpenUrlDlg"),
      FExtension(sourceType == "Excel" ? "xls" : Q(sourceType).toLower().toStdString()),
      FUrl(new QLineEdit(Work())),
      FSaveTo(new QLineEdit(Work())),
      FBtnSaveFile(new QPushButton("Save &File", Work())),
      FBtnStop(new QPushButton("S&top", Work())),
      FBar(new QProgressBar(Work())) {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(NewLabel(Work(), "Label3", "Url:"), 0, 0);
  FUrl->setObjectName("edtUrl");
  grid->addWidget(FUrl, 0, 1, 1, 2);
  grid->addWidget(NewLabel(Work(), "Label1", "Save To: "), 1, 0);
  FSaveTo->setObjectName("edtSaveToFileName");
  grid->addWidget(FSaveTo, 1, 1);
  auto* browse = new QToolButton(Work());
  browse->setObjectName("btnBrowseSaveToFileName");
  browse->setText("...");
  grid->addWidget(browse, 1, 2);
  FBtnSaveFile->setObjectName("btnSaveFile");
  // Without auto-default, Enter in an edit field does not press this button.
  FBtnSaveFile->setAutoDefault(false);
  grid->addWidget(FBtnSaveFile, 2, 1, Qt::AlignLeft);
  FBar->setObjectName("pgSaveFile");
  FBar->setTextVisible(false);
  grid->addWidget(FBar, 3, 0, 1, 2);
  FBtnStop->setObjectName("btnStopSave");
  FBtnStop->setToolTip("Stop Save");
  FBtnStop->setAutoDefault(false);
  FBtnStop->setEnabled(false);
  grid->addWidget(FBtnStop, 3, 2);
  auto* percent = NewLabel(Work(), "lblPercent", "");
  auto* message = NewLabel(Work(), "lblMessage", "");
  auto* notify = NewLabel(Work(), "lblNotify", "");
  for (QLabel* label : {percent, message, notify}) {
    label->setWordWrap(true);
    // The ignored width keeps a long message from widening the page; the label wraps it instead.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  grid->addWidget(percent, 4, 0, 1, 3);
  grid->addWidget(message, 5, 0, 1, 3);
  grid->addWidget(notify, 6, 0, 1, 3);
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);
  // The downloader reports to this monitor. FDownloader is declared after FMonitor, so it is
  // destroyed first.
  FMonitor = std::make_unique<TDownloadMonitor>(FBar, message, percent, notify);
  FDownloader = std::make_unique<conversion::TFileDownloader>(*FMonitor);
  connect(FUrl, &QLineEdit::textChanged, this, Guarded([this](const QString&) { UrlChanged(); }));
  connect(browse, &QToolButton::clicked, this, Guarded([this] {
            if (auto name = Dialogs().SaveFile(this, "Save To", "", FExtension,
                                               FSaveTo->text().toStdString()))
              FSaveTo->setText(Q(*name));
          }));
  connect(FBtnSaveFile, &QPushButton::clicked, this, Guarded([this] { SaveFile(); }));
  connect(FBtnStop, &QPushButton::clicked, this, Guarded([this] { StopSave(); }));
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
TOpenUrlDlg::~TOpenUrlDlg() = default;

// For "data/sales.v2.csv?id=7" the steps give "sales.v2.csv?id=7", "sales.v2.csv" and then
// "sales.v2", as stem drops the last extension only. For "data/" nothing follows the slash, so the
// name is "a".
std::string TOpenUrlDlg::NameFromUrl(const std::string& url) {
  std::string name =
      url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
  if (const auto query = name.find('?'); query != std::string::npos) name.resize(query);
  if (name.empty()) name = "a";
  return std::filesystem::path(name).stem().string();
}

void TOpenUrlDlg::UrlChanged() {
  const std::string folder = foundation::GetAppDataDir("Brannoch");
  // The extension comes from the source type, not from the URL: "data/sales.csv" on an "Excel"
  // page proposes "sales.xls". The folder is joined without a separator, so it has to end with
  // one.
  FSaveTo->setText(Q(folder + NameFromUrl(FUrl->text().toStdString()) + "." + FExtension));
}

// The constant false lets a check warn, set the focus and fail in one return statement.
bool TOpenUrlDlg::Refuse(QWidget* control, const std::string& text) {
  Dialogs().Warning(this, text);
  control->setFocus();
  return false;
}

bool TOpenUrlDlg::CheckInput() {
  if (FUrl->text().trimmed().isEmpty()) return Refuse(FUrl, "Please enter URL.");
  if (FSaveTo->text().trimmed().isEmpty())
    return Refuse(FSaveTo, "Please enter \"Save To\" filename.");
  return true;
}

void TOpenUrlDlg::SaveFile() {
  if (FDownloading || !CheckInput()) return;
  // The window answers during the transfer: Next and Save File wait for its end.
  QWidget* next = findChild<QWidget*>("btnNext");
  // Set before the transfer, because a click handled inside Download already relies on it.
  FDownloading = true;
  FBtnSaveFile->setEnabled(false);
  if (next != nullptr) next->setEnabled(false);
  FBtnStop->setEnabled(true);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Both ways out of the transfer share this. The override cursor is a stack in Qt, so the one set
  // above needs exactly one restore.
  auto restore = [this, next] {
    FDownloading = false;
    FBtnSaveFile->setEnabled(true);
    if (next != nullptr) next->setEnabled(true);
    FBtnStop->setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
  };
  try {
    FDownloader->Download(FUrl->text().trimmed().toStdString(),
                          FSaveTo->text().trimmed().toStdString());
  } catch (...) {
    // Without this a failed transfer would leave FDownloading set, and SaveFile would return at
    // once from then on.
    restore();
    throw;
  }
  restore();
}

void TOpenUrlDlg::StopSave() {
  FDownloader->Stop();
}

void TOpenUrlDlg::reject() {
  if (FDownloading) {
    // SaveFile is still running below this call and uses the page's controls, so the page may not
    // close yet.
    StopSave();
    return;
  }
  TWizardDlg::reject();
}

bool TOpenUrlDlg::CheckDownload() {
  if (!CheckInput()) return false;
  const std::string name = FSaveTo->text().trimmed().toStdString();
  std::error_code error;
  if (!std::filesystem::exists(name, error))
    return Refuse(FSaveTo, "File " + name + " not exists.");
  if (FBar->value() < FBar->maximum()) SaveFile();
  // A maximum of 0 does not count as complete, although the value has then reached it.
  if (FBar->value() >= FBar->maximum() && FBar->maximum() > 0) return true;
  return Refuse(FSaveTo, "Download not complete, please try again.");
}

}  // namespace ui
