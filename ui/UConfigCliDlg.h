// "Configure DB2 CLI Driver": the DB2 client folder, stored for the next start (the program
// puts <folder>/lib on its library path when it starts).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ui {

class TClickLabel;

class TConfigCliDlg : public QDialog {
 public:
  explicit TConfigCliDlg(QWidget* parent = nullptr);
  // Shows the stored folder, runs modally; true when OK saved a folder.
  bool Execute();
  // Fills the edit with the stored folder (what Execute does before showing).
  void LoadFolder();
  void SaveClick();

 private:
  QLineEdit* FEdtFolder;
  QPushButton* FBtnSave;
  QPushButton* FBtnCancel;
  TClickLabel* FLnkDownload;
  bool FSaved = false;
};

}  // namespace ui
