// The batch-file creator that the application owns, and the steps behind the "Create Batch
// File" window's buttons. The window itself belongs to the window layer, which implements
// IBatchFileDialog and hands the creator a factory for it; without one (command-line mode)
// nothing is shown.
#pragma once

#include "app/UBatchOptions.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

class IBatchFileDialog {
 public:
  virtual ~IBatchFileDialog() = default;
  // The options the dialog writes (owned by the dialog).
  virtual TLogonBatchOptions& BatchOptions() = 0;
  // The session label's caption: "Session File", or "Task File" for a task dialog.
  virtual void SetSessionLabel(const std::string& caption) = 0;
  // Puts the file into the session-file edit and DeriveFileNames' names into the others.
  virtual void SetSessionFile(const std::string& sessionFile) = 0;
  // Shows the dialog modally; true when it ended through OK or "Create && Schedule Task".
  virtual bool Execute() = 0;
};

using TBatchFileDialogFactory = std::function<std::unique_ptr<IBatchFileDialog>()>;

class TBatchFileCreator {
 public:
  virtual ~TBatchFileCreator() = default;
  // A new dialog, set up for this creator; null when no window layer is present.
  virtual std::unique_ptr<IBatchFileDialog> CreateDialog() = 0;
  // Shows a dialog with empty fields; false without a window layer.
  bool Execute();
  // Shows a dialog for the session file, with the log and batch names derived from it.
  bool ExecuteForSession(const std::string& sessionFile);
};

class TLogonBatchFileCreator : public TBatchFileCreator {
 public:
  // "task", in any case, makes the dialog a task dialog; empty in this program.
  const std::string& Kind() const { return FKind; }
  void SetKind(std::string value) { FKind = std::move(value); }
  // Not owned; set by the application (the target is null in this program).
  database::TDBLogonOption* SourceLogonOption() const { return FSourceLogonOption; }
  void SetSourceLogonOption(database::TDBLogonOption* value) { FSourceLogonOption = value; }
  database::TDBLogonOption* TargetLogonOption() const { return FTargetLogonOption; }
  void SetTargetLogonOption(database::TDBLogonOption* value) { FTargetLogonOption = value; }
  void SetDialogFactory(TBatchFileDialogFactory factory) { FDialogFactory = std::move(factory); }

  // The dialog's options get this creator's logon options and the kind's keyword.
  std::unique_ptr<IBatchFileDialog> CreateDialog() override;

 private:
  std::string FKind;
  database::TDBLogonOption* FSourceLogonOption = nullptr;
  database::TDBLogonOption* FTargetLogonOption = nullptr;
  TBatchFileDialogFactory FDialogFactory;
};

// The OK button's step: the three names into the options, then Validate and WriteBatchFile.
// False, with nothing written and the options' ErrorMessage to show, when Validate fails; write
// errors throw.
bool ApplyAndWrite(TBatchOptions& options, const std::string& sessionFile,
                   const std::string& logFile, const std::string& batchFile);

// "File " + batch file + " Created.": shown after a batch file was written.
std::string BatchFileCreatedMessage(const std::string& batchFile);

// The "Create && Schedule Task" button's step: ApplyAndWrite, then the batch file scheduled at
// the time in the user's crontab. A time cron cannot take throws before anything is written.
bool ApplyAndSchedule(TBatchOptions& options, const std::string& sessionFile,
                      const std::string& logFile, const std::string& batchFile,
                      const std::string& time);

}  // namespace app
