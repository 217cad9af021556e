/*
 * Carries a session between a wizard's pages and its file: the form mapper copies control values
 * into the session before the session manager asks or saves, and back to the pages after a load.
 * Both save routes end in SaveSession, which needs a non-null manager, so each caller tests it
 * first.
 */
#include "ui/UConvertSessionSaveLoadAgent.h"

#include "ui/UDataConvertView.h"
#include "ui/UDialogs.h"
#include "ui/USessionSaveDlg.h"

#include "app/UBatchFileCreator.h"
#include "app/USessionManager.h"
#include "conversion/UConvertSession.h"
#include "foundation/ULog.h"

namespace ui {

TConvertSessionSaveLoadAgent::TConvertSessionSaveLoadAgent(conversion::TConvertSession& session,
                                                           TConvertSessionFormMapper& formMapper,
                                                           app::TSessionManager* manager)
    : FSession(session), FFormMapper(formMapper), FManager(manager) {}

bool TConvertSessionSaveLoadAgent::SaveIfChanged() {
  try {
    // The pages go in before ConfirmSave looks at the session, or edits still in the controls
    // would not count as changes.
    FFormMapper.SaveSessionOptions();
    if (FManager == nullptr || !FManager->ConfirmSave(FSession)) return true;
    if (!FFormMapper.ValidateAll()) return false;
    return SaveSession();
  } catch (const std::exception& error) {
    Dialogs().Failure(FMessageParent, error.what());
    return false;
  }
}

bool TConvertSessionSaveLoadAgent::Save() {
  if (!FFormMapper.ValidateAll()) return false;
  FFormMapper.SaveSessionOptions();
  return FManager != nullptr && SaveSession();
}

void TConvertSessionSaveLoadAgent::Load(const std::string& fileName) {
  foundation::TLog::Global().Debug("Load session file: " + fileName);
  FSession.LoadFromFile(fileName);
  FFormMapper.LoadSessionOptions();
}

bool TConvertSessionSaveLoadAgent::SaveSession() {
  return FManager->SaveSession(FSession);
}

}  // namespace ui
