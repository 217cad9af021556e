#include "app/UBatchFileCreator.h"

#include "platform/Schedules.h"
#include "platform/TextCase.h"

namespace app {

bool TBatchFileCreator::Execute() {
  const std::unique_ptr<IBatchFileDialog> dialog = CreateDialog();
  return dialog != nullptr && dialog->Execute();
}

bool TBatchFileCreator::ExecuteForSession(const std::string& sessionFile) {
  const std::unique_ptr<IBatchFileDialog> dialog = CreateDialog();
  if (dialog == nullptr) return false;
  dialog->SetSessionFile(sessionFile);
  return dialog->Execute();
}

std::unique_ptr<IBatchFileDialog> TLogonBatchFileCreator::CreateDialog() {
  if (!FDialogFactory) return nullptr;
  std::unique_ptr<IBatchFileDialog> dialog = FDialogFactory();
  TLogonBatchOptions& options = dialog->BatchOptions();
  options.SetSourceLogonOption(FSourceLogonOption);
  options.SetTargetLogonOption(FTargetLogonOption);
  if (platform::LowerCaseText(FKind) == "task") {
    dialog->SetSessionLabel("Task File");
    options.SetKeyword("task");
  }
  return dialog;
}

bool ApplyAndWrite(TBatchOptions& options, const std::string& sessionFile,
                   const std::string& logFile, const std::string& batchFile) {
  options.SetSessionFile(sessionFile);
  options.SetLogFile(logFile);
  options.SetBatchFile(batchFile);
  if (!options.Validate()) return false;
  options.WriteBatchFile();
  return true;
}

std::string BatchFileCreatedMessage(const std::string& batchFile) {
  return "File " + batchFile + " Created.";
}

bool ApplyAndSchedule(TBatchOptions& options, const std::string& sessionFile,
                      const std::string& logFile, const std::string& batchFile,
                      const std::string& time) {
  (void)platform::NormalizeScheduleTime(time);
  if (!ApplyAndWrite(options, sessionFile, logFile, batchFile)) return false;
  platform::AddSchedule(batchFile, time);
  return true;
}

}  // namespace app
