// The frame window of the window mode: the object tree of the logged-on database on the left,
// the child windows with their tab strip on the right, and every command of the window mode.
#pragma once

#include "ui/UStartTaskDlg.h"

#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QToolButton;
class QTreeWidget;

namespace database {
class TDBDictionary;
class TDBObjectFactory;
}  // namespace database

namespace ui {

class TDBConvertFormManager;
class TDBObjectView;
class TDialogFactory;
class TSelectDestFileTypeDlg;
class TSqlMruList;

// The main window's access to the logon state of one database.
class TDBFacade {
 public:
  void SetFactory(database::TDBObjectFactory* factory) { FFactory = factory; }
  // Logs off, shows the logon form; answers whether the connection is open.
  bool Logon();
  bool Logoff();
  bool IsConnected() const;
  std::string GetConnectionText() const;

 private:
  database::TDBObjectFactory* FFactory = nullptr;
};

class TMainForm : public QMainWindow, public IStartTaskCommands {
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The export commands: the destination format, then the wizard of the convert type.
  void StartExport(const std::string& convertType, const std::string& caption);
  void OpenTableSession(const std::string& fileName) override;
  void OpenQuerySession(const std::string& fileName) override;
  void OpenAllTablesSession(const std::string& fileName) override;
  void OpenSimilarTablesSession(const std::string& fileName) override;
  void TableToFile() override;
  void QueryToFile() override;
  void TablesToFiles() override;
  void TablesToFile() override;
  void TableToFileSession() override;
  void QueryToFileSession() override;
  void TablesToFilesSession() override;
  void TablesToFileSession() override;

  void LogonExecute();
  void LogoffExecute();
  void ViewTableDataExecute();
  void RunSqlInWindow(const std::string& sql);
  TDBConvertFormManager& FormManager() { return *FFormManager; }
  TDBObjectView& ObjectView() { return *FObjectView; }
  TSelectDestFileTypeDlg& SelectDestDialog() { return *FSelectDestDlg; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Asks each SQL window holding unsaved text whether to save it; false when the user keeps the
  // program open.
  bool ConfirmCloseSqlWindows();

 private:
  QAction* NewAction(const char* name, const char* caption, std::function<void()> handler);
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildPanes();
  void SetConnectedCommands(bool connected);
  void OpenSession(const char* caption, const char* defaultExt, const char* filter,
                   void (TMainForm::*open)(const std::string&));
  void OpenSessionWizard(const std::string& fileName, const std::string& convertType,
                         const std::string& sourceType, bool forceSet, const std::string& caption);

  std::unique_ptr<TDialogFactory> FDialogFactory;
  std::unique_ptr<TDBFacade> FFacade;
  std::unique_ptr<TDBConvertFormManager> FFormManager;
  std::unique_ptr<TDBObjectView> FObjectView;
  TSelectDestFileTypeDlg* FSelectDestDlg = nullptr;
  database::TDBObjectFactory* FFactory = nullptr;
  database::TDBDictionary* FDictionary = nullptr;
  bool FFirstShow = true;

  QTreeWidget* FTvDB = nullptr;
  QLabel* FLblSchema = nullptr;
  QComboBox* FCbbSchema = nullptr;
  QTabBar* FPgcChild = nullptr;
  QMdiArea* FMdiArea = nullptr;
  QWidget* FPnlBg = nullptr;
  QMenu* FPmExport = nullptr;
  QMenu* FPmSession = nullptr;
  QMenu* FPmSql = nullptr;
  std::unique_ptr<TSqlMruList> FSqlMruList;
  QMenu* FPmTree = nullptr;
  QMenu* FOpenSessionMenu = nullptr;
  QToolButton* FBtnExport = nullptr;
  QToolButton* FBtnSessions = nullptr;
  QToolButton* FBtnTaskList = nullptr;
  QAction* FActLogon = nullptr;
  QAction* FActLogoff = nullptr;
  QAction* FActTableToFile = nullptr;
  QAction* FActTablesToFile = nullptr;
  QAction* FActTablesToFiles = nullptr;
  QAction* FActQueryToFile = nullptr;
  QAction* FActTableToFileSession = nullptr;
  QAction* FActTablesToFileSession = nullptr;
  QAction* FActTablesToFilesSession = nullptr;
  QAction* FActQueryToFileSession = nullptr;
  QAction* FActQuery = nullptr;
  QAction* FActOpenSql = nullptr;
  QAction* FActCreateBatchFile = nullptr;
  QAction* FActExit = nullptr;
  QAction* FActViewTableData = nullptr;
  QAction* FAbout = nullptr;
};

}  // namespace ui
