// The tab strip above the MDI area: one tab per child window, paired with its child by a tag,
// with "Close" and "Rename" on the strip's popup; and the form managers, the main window's one
// entry for child windows, the log viewer and the task list.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTabBar;

namespace database {
class TDBObjectFactory;
}

namespace ui {

class TSqlForm;

class TTabRenameDlg : public QDialog {
 public:
  explicit TTabRenameDlg(QWidget* parent);
  // Shows the name in the label and the edit; true when OK closed the dialog.
  bool Execute(const QString& currentName);
  QString NewName() const;

 private:
  QLabel* FLblCurrentName;
  QLineEdit* FEdtNewName;
};

class TMDIPager {
 public:
  TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl);
  ~TMDIPager();
  TMDIPager(const TMDIPager&) = delete;
  TMDIPager& operator=(const TMDIPager&) = delete;

  // Opens the widget that create makes as a maximized child with a tab captioned caption; on a
  // failure shows "Form create error, ..." and answers nullptr.
  QMdiSubWindow* OpenChild(const std::function<QWidget*()>& create, const QString& caption);
  void SelectPage(int index);
  int GetPageCount() const;
  // The caption as it is when no tab has it, else with " 2", " 3", ... added: the first unused.
  QString UniqueCaption(const QString& caption) const;
  // Closes every child, from the last to the first, each shown while it closes (a window may ask
  // about its text). Stops at the first one that stays open: false then.
  bool CloseAll();
  // The strip's popup entries act on the tab at this index.
  void PopupAt(int tabIndex);
  void CloseTabClick();
  void RenameTabClick();
  QMenu* PopupMenu() const { return FPopupMenu; }

 private:
  void ChildClosed(int tag);
  void ShowActiveChild();
  QMdiSubWindow* ChildOfTag(int tag) const;
  int TabOfTag(int tag) const;

  QObject FContext;  // the receiver of every connection: they end with the pager
  QPointer<QWidget> FMainForm;
  QPointer<QMdiArea> FArea;
  QPointer<QTabBar> FPageControl;
  QMenu* FPopupMenu;
  TTabRenameDlg* FRenameForm;
  int FPopupTabIndex = -1;
  int FNextTag = 1;
};

class TLogViewerForm : public QDialog {
 public:
  explicit TLogViewerForm(QWidget* parent);
  void LoadLog(const std::string& text);

 private:
  QPlainTextEdit* FMemLog;
};

class TMDIFormManager {
 public:
  TMDIFormManager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl);
  virtual ~TMDIFormManager();
  TMDIFormManager(const TMDIFormManager&) = delete;
  TMDIFormManager& operator=(const TMDIFormManager&) = delete;
  virtual void ActivateForm(int index);
  virtual int GetFormCount() const;
  // False when a window stayed open (its user kept it).
  virtual bool CloseAllForms();
  TMDIPager& Pager() { return *FPager; }

 protected:
  QWidget* MainForm() const { return FMainForm; }

 private:
  QPointer<QWidget> FMainForm;
  std::unique_ptr<TMDIPager> FPager;
};

class TConvertFormManager : public TMDIFormManager {
 public:
  using TMDIFormManager::TMDIFormManager;
  void ShowTaskList();
  // The log viewer with the process-wide debug log, modally.
  void ShowLog();
};

// The SQL windows, on the database the main window works on.
class TDBConvertFormManager : public TConvertFormManager {
 public:
  using TConvertFormManager::TConvertFormManager;
  void SetFactory(database::TDBObjectFactory* factory) { FFactory = factory; }
  // Each answers the new window, or nullptr when it could not be opened.
  TSqlForm* NewSqlWindow(const std::string& prefix);
  // A file that cannot be read closes its new window again and the failure leaves.
  TSqlForm* OpenSqlFile(const std::string& fileName, const std::string& prefix);
  TSqlForm* RunSql(const std::string& sql, const std::string& prefix);

 private:
  TSqlForm* OpenSqlWindow(const std::string& caption);
  database::TDBObjectFactory* FFactory = nullptr;
};

}  // namespace ui
