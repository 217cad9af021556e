// "Upgrade Notify": the answer of the maker's version check. The automatic check (once a
// calendar day at the start of a window run, unless the user asked not to be reminded) and the
// manual one (Help/Check Update) ask the service on a background thread and show the dialog on
// the GUI thread.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;

namespace ui {

class TClickLabel;

class TNotifyUpdateDlg : public QDialog {
 public:
  explicit TNotifyUpdateDlg(QWidget* parent = nullptr);
  void ShowUpdateAvailable(const std::string& latestVersion);
  void ShowLatestVersion(const std::string& currentVersion);

  // Start a check on a background thread and return at once.
  static void NotifyUpdate();
  static void CheckUpdate();
  // Stops and joins every check thread (before the application object goes).
  static void StopChecks();

 private:
  QLabel* FLblHeader;
  QLabel* FLblNotify;
  TClickLabel* FLblLink;
  QCheckBox* FChkNotShow;
};

}  // namespace ui
