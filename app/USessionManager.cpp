/*
 * Asks whether a changed session should be saved, checks the file name offered for it and writes
 * the session. The manager builds a short-lived TSessionSaver for one session and the current
 * view; that saver carries the dialog's batch choice from ShowSaveDialog to MakeBatch. The name
 * check works apart from both: it touches the file system but no session, so a dialog can call it
 * before anything is saved.
 */
#include "app/USessionManager.h"

#include "app/UBatchFileCreator.h"

#include "conversion/UConvertSession.h"

#include "foundation/UFileUtil.h"
#include "foundation/UTextUtil.h"

#include <filesystem>

namespace app {
namespace {

bool IsRegularFile(const std::string& fileName) {
  // The error_code overload reports a failed lookup as false instead of throwing, so an
  // unreachable path counts as no file.
  std::error_code error;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

}  // namespace

std::string SessionsFolder() {
  return foundation::GetDocumentsPath() + "/" + foundation::kProductName;
}

TFileNameCheck CheckSessionFileName(const std::string& text, const std::string& defaultExt) {
  TFileNameCheck check;
  std::string name = foundation::TrimText(text);
  if (name.empty()) {
    check.Message = "Please choose/enter Sessoin file.";
    return check;
  }
  if (name.find('/') == std::string::npos) {
    const std::string folder = SessionsFolder();
    foundation::ForceDirectoryPath(folder);
    name = folder + "/" + foundation::FastStringReplace(name, " ", "_", foundation::kReplaceAll);
  }
  // A dot before nameStart belongs to a folder. In "/a.b/run" the dot is at 2 and nameStart is 5,
  // so "uld" is still added and gives "/a.b/run.uld".
  const std::size_t nameStart = name.rfind('/') + 1;
  const std::size_t dot = name.rfind('.');
  if ((dot == std::string::npos || dot < nameStart) && !defaultExt.empty())
    name += "." + defaultExt;
  check.FileName = name;
  if (IsRegularFile(name)) {
    check.Passed = true;
    return check;
  }
  const std::string error = foundation::TryCreateFile(name);
  if (error.empty()) {
    // The test file goes again: a save that found it would keep it as an empty ".bak".
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    check.Passed = true;
    return check;
  }
  check.Message =
      "Can not create Session file \"" + name + "\": " + error + ", please select another file.";
  return check;
}

bool TSessionSaver::NeedsSave() {
  // ConfirmSave stands last because it opens the question; an empty or unmodified session must not
  // reach it.
  return !FSession.IsEmpty() && FSession.IsModified() && ConfirmSave();
}

bool TSessionSaver::ConfirmSave() {
  return FView.Confirm("Save changed session now?\r\n" + FSession.GetFileName());
}

std::string TSessionSaver::SaveDescription(const conversion::TTaskSession& session) {
  return "Save Session (" +
         foundation::FastStringReplace(session.GetFileName(), "\r\n", "  ",
                                       foundation::kReplaceAll) +
         ")";
}

void TSessionSaver::ShowSaveDialog() {
  const TSaveDialogResult result = FView.ShowSaveDialog(
      {FSession.FileName(), FSession.Filter(), FSession.DefaultExt(), SaveDescription(FSession)});
  if (result.Saved) FSession.SaveToFile(result.FileName);
  FMakeBatch = result.MakeBatch;
}

bool TSessionManager::ConfirmSave(conversion::TTaskSession& session) {
  return FView != nullptr && TSessionSaver(session, *FView).NeedsSave();
}

bool TSessionManager::SaveSession(conversion::TTaskSession& session) {
  if (FView != nullptr) {
    TSessionSaver saver(session, *FView);
    saver.ShowSaveDialog();
    // The name is read after the dialog because saving under another name changes it.
    if (IsRegularFile(session.FileName()) && saver.MakeBatch() && FBatchFileCreator != nullptr)
      FBatchFileCreator->ExecuteForSession(session.FileName());
  }
  return IsRegularFile(session.FileName());
}

}  // namespace app
