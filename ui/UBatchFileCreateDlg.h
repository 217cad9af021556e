// The "Create Batch File" dialog: the session, log and batch file names, the logons the batch
// file will carry (password masked), OK to write the batch file and "Create && Schedule Task" to
// write it and schedule it in the task list.
#pragma once

#include "app/UBatchFileCreator.h"
#include "app/UBatchOptions.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace ui {

class TLogonBatchFileCreateDlg : public QDialog, public app::IBatchFileDialog {
 public:
  explicit TLogonBatchFileCreateDlg(QWidget* parent);

  app::TLogonBatchOptions& BatchOptions() override { return FBatchOptions; }
  void SetSessionLabel(const std::string& caption) override;
  void SetSessionFile(const std::string& sessionFile) override;
  bool Execute() override;

  // The logon labels from the options (Execute does this before showing the dialog).
  void ShowLogons();
  // The three names into the options, Validate and WriteBatchFile; the options' ErrorMessage is
  // shown when Validate fails.
  bool ApplyAndWrite();
  bool Confirmed() const { return FConfirmed; }

 private:
  QLabel* FLblSessionFile;
  QLineEdit* FEdtSessionFile;
  QLineEdit* FEdtLogFile;
  QLineEdit* FEdtBatchFile;
  QLabel* FLblSourceDBType;
  QLabel* FLblSourceDBOptionString;
  QLabel* FLblDestDBType;
  QLabel* FLblDestDBOptionString;
  app::TLogonBatchOptions FBatchOptions;
  bool FConfirmed = false;
};

// The program the written batch files start; the running executable unless set (uitool sets
// the brannoch of its own build).
void SetBatchFileExe(const std::string& exe);

// Makes the application's batch-file creator show this dialog.
void InstallBatchFileDialog();

}  // namespace ui
