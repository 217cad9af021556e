/*
 * Keeps a strip of tabs in step with the child windows of an MDI area and opens the SQL, log and
 * task list windows on top of that. OpenChild gives a new child and its tab the same number, and
 * later lookups go from tab to number to child, because tab indexes shift when tabs are removed.
 * Closing runs the other way: the child is closed, and its destroyed signal makes ChildClosed
 * remove the tab. The form managers pass their calls to the pager, and the SQL methods meet in
 * OpenSqlWindow, which needs a factory set beforehand.
 */
#include "ui/UMDIPager.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"
#include "ui/USqlForm.h"
#include "ui/UTaskScheduler.h"

#include "foundation/UDebugHelper.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <filesystem>

namespace ui {

namespace {
// The dynamic property that holds a child's tag; the matching tab carries the same number as its
// tab data.
constexpr const char* kTagProperty = "brannochTag";
constexpr const char* kSupportEmail = "support@brannoch.example";
}  // namespace

TTabRenameDlg::TTabRenameDlg(QWidget* parent)
    : QDialog(parent), FLblCurrentName(new QLabel(this)), FEdtNewName(new QLineEdit(this)) {
  setObjectName("TabRenameDlg");
  setWindowTitle("Rename Tab Name");
  FLblCurrentName->setObjectName("lblCurrentName");
  FEdtNewName->setObjectName("edtNewName");
  FEdtNewName->setMinimumWidth(240);
  auto* newLabel = new QLabel("&New Tab name: ", this);
  newLabel->setBuddy(FEdtNewName);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelBtn");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Current Tab name: ", this), 0, 0);
  grid->addWidget(FLblCurrentName, 0, 1);
  grid->addWidget(newLabel, 1, 0);
  grid->addWidget(FEdtNewName, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog object is reused for later renames, so both fields are set again each time. The name
// is selected so that typing replaces it.
bool TTabRenameDlg::Execute(const QString& currentName) {
  FLblCurrentName->setText(currentName);
  FEdtNewName->setText(currentName);
  FEdtNewName->selectAll();
  FEdtNewName->setFocus();
  return Dialogs().Exec(*this) == QDialog::Accepted;
}

// Returned as typed, spaces included; RenameTabClick does the check for a blank name.
QString TTabRenameDlg::NewName() const {
  return FEdtNewName->text();
}

TMDIPager::TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl)
    : FMainForm(mainForm),
      FArea(area),
      FPageControl(pageControl),
      FPopupMenu(new QMenu(mainForm)),
      FRenameForm(new TTabRenameDlg(mainForm)) {
  FPopupMenu->setObjectName("pmPager");
  auto* closeItem = FPopupMenu->addAction("&Close");
  closeItem->setObjectName("CloseItem");
  auto* renameItem = FPopupMenu->addAction("&Rename");
  renameItem->setObjectName("RenameItem");
  SetControlPopup(pageControl, FPopupMenu);
  QObject::connect(closeItem, &QAction::triggered, &FContext,
                   Guarded([this](bool) { CloseTabClick(); }));
  QObject::connect(renameItem, &QAction::triggered, &FContext,
                   Guarded([this](bool) { RenameTabClick(); }));
  // An ordinary click also moves the popup index, so the entries act on the tab last clicked. A
  // click beside the tabs reports -1 and is ignored here.
  QObject::connect(pageControl, &QTabBar::tabBarClicked, &FContext, [this](int index) {
    if (index >= 0) FPopupTabIndex = index;
  });
  QObject::connect(pageControl, &QTabBar::currentChanged, &FContext,
                   Guarded([this](int) { ShowActiveChild(); }));
  // Qt emits customContextMenuRequested only under this policy.
  pageControl->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(pageControl, &QTabBar::customContextMenuRequested, &FContext,
                   [this](const QPoint& position) {
                     const int index = FPageControl->tabAt(position);
                     if (index < 0) {
                       FPopupTabIndex = -1;  // beside the tabs the entries do nothing
                       return;
                     }
                     // The tab is selected before the menu opens, so the user sees which window
                     // Close or Rename will act on.
                     PopupAt(index);
                     FPopupMenu->popup(FPageControl->mapToGlobal(position));
                   });
  // The strip stays hidden while it has no tabs; OpenChild shows it and ChildClosed hides it again
  // after the last one.
  pageControl->hide();
}

TMDIPager::~TMDIPager() = default;

// A child without the property reads as 0. Tags start at 1, so such a child is not mistaken for a
// tabbed one.
QMdiSubWindow* TMDIPager::ChildOfTag(int tag) const {
  for (QMdiSubWindow* child : FArea->subWindowList()) {
    if (child->property(kTagProperty).toInt() == tag) return child;
  }
  return nullptr;
}

int TMDIPager::TabOfTag(int tag) const {
  for (int index = 0; index < FPageControl->count(); ++index) {
    if (FPageControl->tabData(index).toInt() == tag) return index;
  }
  return -1;
}

QMdiSubWindow* TMDIPager::OpenChild(const std::function<QWidget*()>& create,
                                    const QString& caption) {
  QWidget* widget = nullptr;
  try {
    widget = create();
  } catch (const std::exception&) {
    // An exception from create and a null result end in the same message; the text of the
    // exception is not shown.
    widget = nullptr;
  }
  if (widget == nullptr) {
    Dialogs().Message(FMainForm,
                      std::string("Form create error, please send mail to ") + kSupportEmail + "!",
                      "System Error", TMessageKind::Critical);
    return nullptr;
  }
  // Tags only count up and are not given out again, so a late destroyed signal cannot hit the tab
  // of a newer child.
  const int tag = FNextTag++;
  QMdiSubWindow* child = FArea->addSubWindow(widget);
  // Closing must destroy the child and not just hide it, because the destroyed signal below is
  // what removes the tab.
  child->setAttribute(Qt::WA_DeleteOnClose);
  child->setProperty(kTagProperty, tag);
  child->setWindowTitle(caption);
  // Captures the tag and not the child pointer, since the window is already being torn down when
  // this signal arrives.
  QObject::connect(child, &QObject::destroyed, &FContext, [this, tag] { ChildClosed(tag); });
  // In an empty strip the new tab becomes current at once, before it has its tag. ShowActiveChild
  // then looks for tag 0, finds no child and does nothing; showMaximized below brings the window
  // up.
  const int tab = FPageControl->addTab(caption);
  FPageControl->setTabData(tab, tag);
  child->showMaximized();
  FPageControl->setCurrentIndex(tab);
  FPageControl->show();
  return child;
}

void TMDIPager::ChildClosed(int tag) {
  // At shutdown the strip can be gone before the children, and the QPointer is null then.
  if (FPageControl.isNull()) return;
  const int tab = TabOfTag(tag);
  if (tab < 0) return;
  // Removing the current tab would make the strip pick a neighbour and activate its window. The
  // signals are held back so that the choice below is the one that counts.
  const QSignalBlocker block(FPageControl);
  FPageControl->removeTab(tab);
  if (FPageControl->count() > 0) {
    // The tab to the left of the closed one is taken, or the last one when the first was closed.
    // Of tabs 0, 1 and 2, closing 2 selects 1; closing 0 leaves two tabs and selects index 1.
    FPageControl->setCurrentIndex(tab == 0 ? FPageControl->count() - 1 : tab - 1);
    // Called directly because the blocked strip does not announce the new index.
    ShowActiveChild();
  } else {
    FPageControl->hide();
  }
}

void TMDIPager::ShowActiveChild() {
  const int tab = FPageControl->currentIndex();
  if (tab < 0) return;
  if (QMdiSubWindow* child = ChildOfTag(FPageControl->tabData(tab).toInt())) {
    FArea->setActiveSubWindow(child);
    child->raise();
  }
}

void TMDIPager::SelectPage(int index) {
  FPageControl->setCurrentIndex(index);
  // Selecting the tab that is already current emits no signal, so the window is brought forward
  // explicitly.
  ShowActiveChild();
}

int TMDIPager::GetPageCount() const {
  return FPageControl->count();
}

// With tabs " Query" and " Query 2" open, " Query" becomes " Query 3"; a number freed by a closed
// or renamed tab is used again. The search ends because the strip holds a finite number of tabs.
QString TMDIPager::UniqueCaption(const QString& caption) const {
  const auto taken = [this](const QString& candidate) {
    for (int index = 0; index < FPageControl->count(); ++index)
      if (FPageControl->tabText(index) == candidate) return true;
    return false;
  };
  if (!taken(caption)) return caption;
  for (int number = 2;; ++number) {
    const QString candidate = caption + " " + QString::number(number);
    if (!taken(candidate)) return candidate;
  }
}

bool TMDIPager::CloseAll() {
  // Works on a copy of the list, as closing a window changes the area's own list.
  const auto children = FArea->subWindowList();
  for (auto index = children.size(); index > 0; --index) {
    QMdiSubWindow* child = children[index - 1];
    FArea->setActiveSubWindow(child);
    if (!child->close()) return false;
  }
  return true;
}

void TMDIPager::PopupAt(int tabIndex) {
  FPopupTabIndex = tabIndex;
  FPageControl->setCurrentIndex(tabIndex);
  ShowActiveChild();
}

// The remembered index can outlive its tab, hence the range check. The tab itself is left alone
// here: the child may refuse to close, and ChildClosed removes the tab once the child is really
// gone.
void TMDIPager::CloseTabClick() {
  if (FPopupTabIndex < 0 || FPopupTabIndex >= FPageControl->count()) return;
  if (QMdiSubWindow* child = ChildOfTag(FPageControl->tabData(FPopupTabIndex).toInt()))
    child->close();
}

void TMDIPager::RenameTabClick() {
  if (FPopupTabIndex < 0 || FPopupTabIndex >= FPageControl->count()) return;
  const int index = FPopupTabIndex;
  if (!FRenameForm->Execute(FPageControl->tabText(index))) return;
  const QString name = FRenameForm->NewName();
  // A name made only of spaces is dropped without a message; any other name is stored with its
  // outer spaces.
  if (name.trimmed().isEmpty()) return;
  FPageControl->setTabText(index, name);
  if (QMdiSubWindow* child = ChildOfTag(FPageControl->tabData(index).toInt()))
    child->setWindowTitle(name);
}

TLogViewerForm::TLogViewerForm(QWidget* parent)
    : QDialog(parent), FMemLog(new QPlainTextEdit(this)) {
  setObjectName("LogViewerForm");
  setWindowTitle("Log");
  FMemLog->setObjectName("memLog");
  FMemLog->setReadOnly(true);
  FMemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FMemLog);
  resize(720, 480);
}

void TLogViewerForm::LoadLog(const std::string& text) {
  FMemLog->setPlainText(Q(text));
}

TMDIFormManager::TMDIFormManager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl)
    : FMainForm(mainForm), FPager(std::make_unique<TMDIPager>(mainForm, area, pageControl)) {}

TMDIFormManager::~TMDIFormManager() = default;

void TMDIFormManager::ActivateForm(int index) {
  FPager->SelectPage(index);
}

int TMDIFormManager::GetFormCount() const {
  return FPager->GetPageCount();
}

bool TMDIFormManager::CloseAllForms() {
  return FPager->CloseAll();
}

void TConvertFormManager::ShowTaskList() {
  TTaskListForm taskList(MainForm());
  taskList.Refresh();
  Dialogs().Exec(taskList);
}

// The log is read once, before the dialog opens, so lines written while it is open do not appear.
void TConvertFormManager::ShowLog() {
  TLogViewerForm viewer(MainForm());
  viewer.LoadLog(foundation::TDebugHelper::GetLog());
  Dialogs().Exec(viewer);
}

TSqlForm* TDBConvertFormManager::OpenSqlWindow(const std::string& caption) {
  TSqlForm* form = nullptr;
  database::TDBObjectFactory* factory = FFactory;
  // The lambda may hold form by reference because OpenChild calls it before returning. Without a
  // factory it answers null, which leads to OpenChild's error message.
  QMdiSubWindow* child = Pager().OpenChild(
      [&form, factory, caption] {
        if (factory == nullptr) return static_cast<QWidget*>(nullptr);
        form = new TSqlForm;
        form->setWindowTitle(Q(caption));
        form->Init(*factory);
        return static_cast<QWidget*>(form);
      },
      Q(caption));
  // The child tells the outcome and form does not: form is already set when Init throws.
  if (child == nullptr) return nullptr;
  // A file picked from this window's recent list opens in a window of its own and leaves the text
  // here alone.
  form->MruList().OnOpenFile = [this](const std::string& file) { OpenSqlFile(file, ""); };
  form->setFocus();
  return form;
}

TSqlForm* TDBConvertFormManager::NewSqlWindow(const std::string& prefix) {
  // A second query window is told apart from the first by its number.
  return OpenSqlWindow(Pager().UniqueCaption(Q(prefix + " Query")).toStdString());
}

// The caption takes only the file name, so "/data/a.sql" with an empty prefix is shown as "
// a.sql".
TSqlForm* TDBConvertFormManager::OpenSqlFile(const std::string& fileName,
                                             const std::string& prefix) {
  TSqlForm* form =
      OpenSqlWindow(prefix + " " + std::filesystem::path(fileName).filename().string());
  if (form == nullptr) return nullptr;
  try {
    form->LoadSqlFile(fileName);
  } catch (...) {
    // The form sits inside its MDI child, so closing the parent removes the window and its tab
    // before the failure goes on to the caller.
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget())) child->close();
    throw;
  }
  return form;
}

// The caption is the whole statement after the prefix; the text is put into the window before it
// is run.
TSqlForm* TDBConvertFormManager::RunSql(const std::string& sql, const std::string& prefix) {
  TSqlForm* form = OpenSqlWindow(prefix + " " + sql);
  if (form == nullptr) return nullptr;
  form->SetSqlText(sql);
  form->RunSql();
  return form;
}

}  // namespace ui
