/*
 * Lets the user type or pick the DB2 CLI driver folder and stores it through the db2 functions.
 * Execute loads the stored folder, runs the dialog modally and returns FSaved, which becomes true
 * only in SaveClick after the folder was stored. The edit is the sole working copy, so cancelling
 * leaves the stored folder untouched.
 */
#include "ui/UConfigCliDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "database/db2/UDB2Util.h"
#include "foundation/UTextUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {
// IBM's page of the DB2 data-server drivers.
constexpr const char* kCliDriverDownloadUrl =
    "https://www.ibm.com/support/pages/db2-data-server-drivers";
}  // namespace

TConfigCliDlg::TConfigCliDlg(QWidget* parent)
    : QDialog(parent),
      FEdtFolder(new QLineEdit(this)),
      FBtnSave(new QPushButton("&OK", this)),
      FBtnCancel(new QPushButton("&Cancel", this)),
      FLnkDownload(new TClickLabel("Download DB2 CLI Driver", this)) {
  setObjectName("ConfigCliDlg");
  setWindowTitle("Configure DB2 CLI Driver");
  FEdtFolder->setObjectName("edtFolder");
  FEdtFolder->setMinimumWidth(360);
  FBtnSave->setObjectName("btnSave");
  FBtnSave->setDefault(true);
  FBtnCancel->setObjectName("btnCancel");
  FLnkDownload->setObjectName("lnkDownload");

  auto* label = new QLabel("DB2 CLI Driver &Folder", this);
  label->setObjectName("lblFolder");
  label->setBuddy(FEdtFolder);
  auto* browse = new QToolButton(this);
  browse->setObjectName("btnBrowseFolder");
  browse->setText("...");

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(FEdtFolder, 1);
  folderRow->addWidget(browse);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FLnkDownload);
  buttons->addStretch(1);
  buttons->addWidget(FBtnSave);
  buttons->addWidget(FBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(folderRow);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Starts at the folder now in the edit and changes only the edit; storing waits for OK.
  connect(browse, &QToolButton::clicked, this, Guarded([this] {
            if (auto folder = Dialogs().Folder(this, "DB2 CLI Driver Folder",
                                               FEdtFolder->text().toStdString()))
              FEdtFolder->setText(Q(*folder));
          }));
  connect(FBtnSave, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(FBtnCancel, &QPushButton::clicked, this, [this] {
    FSaved = false;
    reject();
  });
  FLnkDownload->OnClick = Guarded([] { Dialogs().ShellOpen(kCliDriverDownloadUrl); });
}

void TConfigCliDlg::LoadFolder() {
  FEdtFolder->setText(Q(db2::LoadCliDriverFolder()));
}

bool TConfigCliDlg::Execute() {
  // Reset on each run, so closing the window by its frame or Escape does not repeat an earlier
  // true.
  FSaved = false;
  LoadFolder();
  Dialogs().Exec(*this);
  return FSaved;
}

// The folder is trimmed first, so an entry of blanks counts as empty: it brings the warning,
// returns the focus to the edit and keeps the dialog open.
void TConfigCliDlg::SaveClick() {
  const std::string folder = foundation::TrimText(FEdtFolder->text().toStdString());
  if (folder.empty()) {
    Dialogs().Warning(this, "Please enter DB2 CLI driver folder.");
    FEdtFolder->setFocus();
    return;
  }
  db2::SaveCliDriverFolder(folder);
  // Set after the save, so an exception from it leaves FSaved false and skips the accept.
  FSaved = true;
  accept();
}

}  // namespace ui
