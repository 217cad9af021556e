// "Start a task - Brannoch": one click starts an export wizard or reopens a saved session, from
// an open dialog or from the recent sessions of its kind.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QMenu;
class QToolButton;

namespace ui {

// What the start dialog asks the main window to do.
class IStartTaskCommands {
 public:
  virtual ~IStartTaskCommands() = default;
  virtual void TableToFile() = 0;
  virtual void QueryToFile() = 0;
  virtual void TablesToFiles() = 0;
  virtual void TablesToFile() = 0;
  virtual void TableToFileSession() = 0;
  virtual void QueryToFileSession() = 0;
  virtual void TablesToFilesSession() = 0;
  virtual void TablesToFileSession() = 0;
  virtual void OpenTableSession(const std::string& fileName) = 0;
  virtual void OpenQuerySession(const std::string& fileName) = 0;
  virtual void OpenAllTablesSession(const std::string& fileName) = 0;
  virtual void OpenSimilarTablesSession(const std::string& fileName) = 0;
};

class TStartTaskDlg : public QDialog {
 public:
  TStartTaskDlg(QWidget* parent, IStartTaskCommands& commands);

 private:
  // Runs the command, then closes the dialog.
  void RunAndClose(const std::function<void()>& command);
  void AddRecentMenu(QToolButton* button, const char* menuName, const char* subKey,
                     void (IStartTaskCommands::*open)(const std::string&));

  IStartTaskCommands& FCommands;
  QCheckBox* FChkNotShow;
};

}  // namespace ui
