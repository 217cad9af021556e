// The "Save Session" dialog and the windows behind the session manager: the question before a
// changed session is left and the dialog that names the session file.
#pragma once

#include "app/USessionManager.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ui {

class TSessionSaveDlg : public QDialog {
 public:
  explicit TSessionSaveDlg(QWidget* parent);
  void SetRequest(const app::TSaveDialogRequest& request);
  // The name rules of the session file; the edit shows the final name.
  bool CheckFileName();
  bool Saved() const { return FSaved; }
  bool MakeBatch() const { return FMakeBatch; }
  std::string FileName() const;

 private:
  QLineEdit* FEdtSessionFile;
  QLabel* FLblSessionDesc;
  std::string FDefaultExt;
  std::string FFilter;
  bool FSaved = false;
  bool FMakeBatch = false;
};

class TWindowSessionSaveView : public app::ISessionSaveView {
 public:
  bool Confirm(const std::string& question) override;
  app::TSaveDialogResult ShowSaveDialog(const app::TSaveDialogRequest& request) override;
  // What the last dialog answered.
  const app::TSaveDialogResult& LastResult() const { return FLastResult; }

 private:
  app::TSaveDialogResult FLastResult;
};

TWindowSessionSaveView& WindowSessionSaveView();

// The application's session manager with the window view set; null without one.
app::TSessionManager* WindowSessionManager();

}  // namespace ui
