// The main window's one entry for the about box, the start dialog (shown by itself at most once
// per run) and the manual update check.
#pragma once

class QWidget;

namespace ui {

class IStartTaskCommands;

class TDialogFactory {
 public:
  void ShowAbout(QWidget* parent);
  void ShowStartTask(QWidget* parent, IStartTaskCommands& commands);
  // Only when the start-up setting allows it and it has not been shown in this run.
  void ShowStartTaskOnce(QWidget* parent, IStartTaskCommands& commands);
  void CheckUpdate();
  bool StartTaskShown() const { return FStartTaskShown; }

 private:
  bool FStartTaskShown = false;
};

}  // namespace ui
