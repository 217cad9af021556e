/*
 * Lets the user name a session file and reports the answer to the session manager.
 * WindowSessionManager gives the manager one shared view; its ShowSaveDialog builds a new dialog
 * for the request, runs it modally and copies the outcome into a plain result. Inside the dialog
 * both saving buttons go through CheckFileName first, so the saved flag is raised just for a name
 * that passed.
 */
#include "ui/USessionSaveDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "app/UConvertApp.h"
#include "app/USessionManager.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ui {

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent)
    : QDialog(parent), FEdtSessionFile(new QLineEdit(this)), FLblSessionDesc(new QLabel(this)) {
  setObjectName("SessionSaveDlg");
  setWindowTitle("Save Session");
  auto* label = new QLabel("Session File", this);
  label->setObjectName("lblSessionFile");
  FEdtSessionFile->setObjectName("edtSessionFile");
  auto* browse = new QToolButton(this);
  browse->setObjectName("btnBrowseSessionFile");
  browse->setText("...");
  FLblSessionDesc->setObjectName("lblSessionDesc");
  FLblSessionDesc->setWordWrap(true);
  auto* save = new QPushButton("OK", this);
  save->setObjectName("btnSave");
  save->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  // Push buttons in a QDialog are auto-default, so a focused one would take Enter; switching that
  // off here and on the batch button keeps Enter on OK.
  cancel->setAutoDefault(false);
  auto* batch = new QPushButton("Save && Make Batch File", this);
  batch->setObjectName("btnBatch");
  batch->setAutoDefault(false);
  label->setBuddy(FEdtSessionFile);
  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(FEdtSessionFile, 0, 1);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(FLblSessionDesc, 1, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(batch);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 2, 0, 1, 3);
  layout->setColumnStretch(1, 1);
  GiveAltLetters(this);
  resize(560, 150);
  connect(
      browse, &QToolButton::clicked, this, Guarded([this] {
        // The filter and extension are read at click time, so values from a later SetRequest
        // count. Browsing starts at the typed name, or in the sessions folder when the edit is
        // blank; a cancelled browse leaves the edit alone.
        if (auto name = Dialogs().SaveFile(this, "Save Session", FFilter, FDefaultExt,
                                           FEdtSessionFile->text().trimmed().isEmpty()
                                               ? app::SessionsFolder()
                                               : FEdtSessionFile->text().trimmed().toStdString()))
          FEdtSessionFile->setText(Q(*name));
      }));
  connect(save, &QPushButton::clicked, this, Guarded([this] {
            // A refused name leaves the dialog open for correction, with neither flag touched.
            if (!CheckFileName()) return;
            FSaved = true;
            accept();
          }));
  connect(batch, &QPushButton::clicked, this, Guarded([this] {
            if (!CheckFileName()) return;
            FSaved = true;
            FMakeBatch = true;
            accept();
          }));
  connect(cancel, &QPushButton::clicked, this, [this] {
    FSaved = false;
    reject();
  });
}

void TSessionSaveDlg::SetRequest(const app::TSaveDialogRequest& request) {
  FEdtSessionFile->setText(Q(request.FileName));
  FLblSessionDesc->setText(Q(request.Description));
  FDefaultExt = request.DefaultExt;
  FFilter = request.Filter;
}

std::string TSessionSaveDlg::FileName() const {
  return FEdtSessionFile->text().toStdString();
}

bool TSessionSaveDlg::CheckFileName() {
  const app::TFileNameCheck check =
      app::CheckSessionFileName(FEdtSessionFile->text().toStdString(), FDefaultExt);
  // The checked name goes back into the edit even when the check fails. FileName reads the edit,
  // so the caller gets this form and not the one first typed.
  if (!check.FileName.empty()) FEdtSessionFile->setText(Q(check.FileName));
  if (check.Passed) return true;
  Dialogs().Warning(this, check.Message);
  FEdtSessionFile->setFocus();
  return false;
}

bool TWindowSessionSaveView::Confirm(const std::string& question) {
  return Dialogs().Question(QApplication::activeWindow(), question, TQuestionButtons::YesNo) ==
         TAnswer::Yes;
}

app::TSaveDialogResult TWindowSessionSaveView::ShowSaveDialog(
    const app::TSaveDialogRequest& request) {
  TSessionSaveDlg dialog(QApplication::activeWindow());
  dialog.SetRequest(request);
  Dialogs().Exec(dialog);
  app::TSaveDialogResult result;
  // The outcome comes from the dialog's flags, not from Exec. FileName is filled after a cancel
  // too, so Saved must be looked at first.
  result.Saved = dialog.Saved();
  result.MakeBatch = dialog.MakeBatch();
  result.FileName = dialog.FileName();
  FLastResult = result;
  return result;
}

TWindowSessionSaveView& WindowSessionSaveView() {
  // Built on the first call and kept until the program ends, so the pointer passed to SetView
  // outlives each dialog.
  static TWindowSessionSaveView view;
  return view;
}

app::TSessionManager* WindowSessionManager() {
  TWindowSessionSaveView& view = WindowSessionSaveView();
  // HasInstance is asked before Instance is used; an application of another type, or one without a
  // manager, also gives null.
  if (!app::TApp::HasInstance()) return nullptr;
  auto* application = dynamic_cast<app::TConvertApp*>(&app::TApp::Instance());
  if (application == nullptr || application->SessionManager() == nullptr) return nullptr;
  application->SessionManager()->SetView(&view);
  return application->SessionManager();
}

}  // namespace ui
