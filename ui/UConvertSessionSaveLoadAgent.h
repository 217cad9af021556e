// Moves a wizard's control values into its session before the session is saved, and back after
// a session file is loaded: the save-on-leave question, the "Save Session" button and the load.
#pragma once

#include <string>

class QWidget;

namespace app {
class TSessionManager;
}

namespace conversion {
class TConvertSession;
}

namespace ui {

class TConvertSessionFormMapper;

class TConvertSessionSaveLoadAgent {
 public:
  // manager may be null (no application object): nothing is asked and nothing is saved.
  TConvertSessionSaveLoadAgent(conversion::TConvertSession& session,
                               TConvertSessionFormMapper& formMapper,
                               app::TSessionManager* manager);

  // The window that shows the agent's messages.
  void SetMessageParent(QWidget* parent) { FMessageParent = parent; }

  // When the user leaves a wizard: the pages go into the session; a changed session is offered
  // for saving. False keeps the wizard open: the pages did not validate, the save dialog was
  // cancelled, or saving failed (its error is shown; the session is not lost without a word).
  bool SaveIfChanged();
  // The "Save Session" button: validates the pages, takes them into the session and shows the
  // save dialog. True when the session's file exists afterwards.
  bool Save();
  // Loads the session file and shows its values on the pages.
  void Load(const std::string& fileName);

 private:
  bool SaveSession();

  conversion::TConvertSession& FSession;
  TConvertSessionFormMapper& FFormMapper;
  app::TSessionManager* FManager;
  QWidget* FMessageParent = nullptr;
};

}  // namespace ui
