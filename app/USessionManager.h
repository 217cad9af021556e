// Saving sessions: the question before a changed session is left, the "Save Session" dialog's
// file-name rules, and the session manager that the application owns. The windows implement
// ISessionSaveView; without a view (command-line mode) nothing is asked and nothing is saved.
#pragma once

#include <string>

namespace conversion {
class TTaskSession;
}

namespace app {

class TBatchFileCreator;

struct TSaveDialogRequest {
  std::string FileName;     // the session's file name
  std::string Filter;       // the session kind's file filter
  std::string DefaultExt;   // the session kind's extension, without "."
  std::string Description;  // "Save Session (...)"
};

struct TSaveDialogResult {
  bool Saved = false;      // OK or "Save && Make Batch File"; the file name passed its check
  bool MakeBatch = false;  // "Save && Make Batch File"
  std::string FileName;    // the final name CheckSessionFileName gave
};

class ISessionSaveView {
 public:
  virtual ~ISessionSaveView() = default;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const std::string& question) = 0;
  // The "Save Session" dialog, whose buttons pass only what CheckSessionFileName passes.
  virtual TSaveDialogResult ShowSaveDialog(const TSaveDialogRequest& request) = 0;
};

struct TFileNameCheck {
  bool Passed = false;
  std::string FileName;  // the final name, shown in the dialog's edit
  std::string Message;   // why it failed
};

// The folder where sessions are kept: "Brannoch" in the user's documents folder.
std::string SessionsFolder();

// The "Save Session" dialog's check: a name without a folder goes (blanks as "_") into the
// Brannoch folder of the user's documents, which is created; a name without an extension gets
// "." + defaultExt; a file that does not exist is created empty. Fails with "Please
// choose/enter Sessoin file." or "Can not create Session file "<name>": <reason>, please
// select another file.".
TFileNameCheck CheckSessionFileName(const std::string& text, const std::string& defaultExt);

class TSessionSaver {
 public:
  TSessionSaver(conversion::TTaskSession& session, ISessionSaveView& view)
      : FSession(session), FView(view) {}

  // Not empty, modified, and the user answers Yes to ConfirmSave.
  bool NeedsSave();
  // "Save changed session now?" + CR LF + the session's GetFileName.
  bool ConfirmSave();
  // Shows the dialog and saves the session into the chosen file when the user saved.
  void ShowSaveDialog();
  bool MakeBatch() const { return FMakeBatch; }

  // "Save Session (" + GetFileName with each CR LF as two blanks + ")".
  static std::string SaveDescription(const conversion::TTaskSession& session);

 private:
  conversion::TTaskSession& FSession;
  ISessionSaveView& FView;
  bool FMakeBatch = false;
};

class TSessionManager {
 public:
  explicit TSessionManager(TBatchFileCreator* batchFileCreator)
      : FBatchFileCreator(batchFileCreator) {}

  TBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator; }
  // Set by the window layer; not owned.
  void SetView(ISessionSaveView* view) { FView = view; }

  // TSessionSaver's NeedsSave; false without a view.
  bool ConfirmSave(conversion::TTaskSession& session);
  // The save dialog; then, when the session's file exists and the user chose "Save && Make
  // Batch File", the batch-file dialog for it. True when the session's file exists.
  bool SaveSession(conversion::TTaskSession& session);

 private:
  TBatchFileCreator* FBatchFileCreator;  // owned by the application
  ISessionSaveView* FView = nullptr;
};

}  // namespace app
