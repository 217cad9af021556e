/*
 * Runs the main window: it builds the panes, actions, menus and tool bar, and turns commands into
 * logons, SQL windows and export wizards. The first show queues a logon, and a successful one
 * enables the commands, hands the factory to the object tree and installs callbacks that other
 * windows use for schemas, the selected table and the connection check. Logging off closes the
 * child windows first and then undoes these steps. Exports go either through a choice of
 * destination type or through a saved session file that names it, and both ways end in
 * LaunchWizard.
 */
#include "ui/UMainForm.h"

#include "ui/UControls.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UDBObjectView.h"
#include "ui/UDialogFactory.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"
#include "ui/UInfoDialogs.h"
#include "ui/UMDIPager.h"
#include "ui/USelectDestFileTypeDlg.h"
#include "ui/USqlForm.h"
#include "ui/UWindowPlace.h"
#include "ui/UWizardLauncher.h"

#include "app/UBatchFileCreator.h"
#include "app/UDBConvertApp.h"
#include "app/UMakerServices.h"
#include "app/USessionManager.h"
#include "conversion/UConvertTypeOptions.h"
#include "database/UDBDictionary.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "foundation/UFileUtil.h"
#include "platform/Version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace ui {

namespace {
constexpr int kLeftPaneWidth = 233;     // the tree's pane as it opens
constexpr int kMinLeftPaneWidth = 120;  // and as narrow as the splitter lets it become
constexpr const char* kSupportMail = "mailto:support@brannoch.example";

// Tile Horizontally stacks the open windows one above the other, each as wide as the area;
// Tile Vertically sets them side by side, each as high as the area. Minimized windows stay so.
void TileSubWindows(QMdiArea& area, Qt::Orientation orientation) {
  // The windows to tile are gathered first, because their number decides the size of every strip.
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area.subWindowList())
    if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
  if (windows.empty()) return;
  const QRect space = area.viewport()->rect();
  const int count = static_cast<int>(windows.size());
  for (int index = 0; index < count; ++index) {
    QMdiSubWindow* window = windows[static_cast<std::size_t>(index)];
    // A maximized window is brought back to normal first so that it takes the geometry set below.
    if (window->isMaximized()) window->showNormal();
    if (orientation == Qt::Horizontal) {
      // Both edges come from the same formula, so rounding leaves no gap or overlap between
      // neighbours. A height of 100 for three windows gives edges 0, 33, 66 and 100, and the last
      // window gets the spare pixel.
      const int top = space.height() * index / count;
      const int bottom = space.height() * (index + 1) / count;
      window->setGeometry(space.left(), space.top() + top, space.width(), bottom - top);
    } else {
      const int left = space.width() * index / count;
      const int right = space.width() * (index + 1) / count;
      window->setGeometry(space.left() + left, space.top(), right - left, space.height());
    }
  }
}

// Arrange lines the minimized windows up along the bottom of the area, left to right.
void ArrangeMinimized(QMdiArea& area) {
  const QRect space = area.viewport()->rect();
  int left = space.left();
  // QRect's bottom is the last row inside the rectangle, so one is added to get the edge; the same
  // holds for right below.
  int bottom = space.bottom() + 1;
  for (QMdiSubWindow* window : area.subWindowList()) {
    if (!window->isVisible() || !window->isMinimized()) continue;
    const QSize size = window->size();
    // Starts a new row above when the window would pass the right edge. In an area 500 wide,
    // windows of 200 go to 0 and 200, and the third starts again at 0. The first condition keeps a
    // window wider than the area in its row instead of leaving an empty row below it.
    if (left > space.left() && left + size.width() > space.right() + 1) {
      left = space.left();
      bottom -= size.height();
    }
    window->move(left, bottom - size.height());
    left += size.width();
  }
}

}  // namespace

// The logoff comes before the form is shown, so the form starts from a closed connection. Without
// a factory there is nothing to log on to and the answer is false.
bool TDBFacade::Logon() {
  if (FFactory == nullptr) return false;
  database::TDBLogon& logon = FFactory->GetLogon();
  logon.Logoff();
  return logon.LogonByForm();
}

// Having no factory counts as logged off. Otherwise the answer comes from asking the connection
// afterwards, so a logoff that did not take effect returns false and LogoffExecute stops there.
bool TDBFacade::Logoff() {
  if (FFactory == nullptr) return true;
  FFactory->GetLogon().Logoff();
  return !FFactory->GetLogon().IsConnected();
}

bool TDBFacade::IsConnected() const {
  return FFactory != nullptr && FFactory->GetLogon().IsConnected();
}

std::string TDBFacade::GetConnectionText() const {
  return FFactory == nullptr ? std::string() : FFactory->GetDictionary().GetConnectionText();
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  FDialogFactory = std::make_unique<TDialogFactory>();
  if (app::TApp::HasInstance()) {
    // The cast finds out whether the running application is the kind that has a source database;
    // for another kind no factory is taken from it.
    if (auto* application = dynamic_cast<app::TDBConvertApp*>(&app::TApp::Instance()))
      FFactory = application->SourceDBFactory();
  }
  FFacade = std::make_unique<TDBFacade>();
  FFacade->SetFactory(FFactory);
  // The build order matters: the form manager needs the MDI area and tab strip from the panes, the
  // menus need the actions and the tree, the tool bar needs the popup menus, and the object view
  // needs the tree, the schema box and the tree's menu.
  BuildPanes();
  FFormManager = std::make_unique<TDBConvertFormManager>(this, FMdiArea, FPgcChild);
  FFormManager->SetFactory(FFactory);
  BuildActions();
  BuildMenus();
  BuildToolBar();
  FObjectView = std::make_unique<TDBObjectView>(FTvDB, FLblSchema, FCbbSchema, FPmTree);
  // The tree reports what the user asked for through these callbacks, and the form supplies the
  // windows.
  FObjectView->OnViewTableData = [this] { ViewTableDataExecute(); };
  FObjectView->OnCreateTable = [this](database::TDBObjectFactory& factory) {
    TNewTableCreator(factory).Execute(this);
  };
  FObjectView->OnViewTableStruct = [this](database::TDBObjectFactory& factory,
                                          const std::string& schema, const std::string& table) {
    ViewTableStruct(this, factory, schema, table);
  };
  FAbout->setText("&About Brannoch");
  setWindowTitle("Brannoch");
  FSelectDestDlg = new TSelectDestFileTypeDlg(this);
  // The form starts logged off, with only Logon enabled among the commands this method switches.
  SetConnectedCommands(false);
  FCbbSchema->setEnabled(false);
  resize(952, 670);
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Comes after the default size and the centring, so that a restored place is not overwritten by
  // them.
  RestoreWindowPlace(this, "MainForm");
}

// The place is saved while the window still exists. The three callbacks installed at logon capture
// this form, so they are emptied here; otherwise a later call would reach a destroyed object.
TMainForm::~TMainForm() {
  SaveWindowPlace(this, "MainForm");
  SetSchemaLister({});
  SetTreeTablePicker({});
  SetDatabaseCheck({});
}

// The form owns the action, and the handler runs inside Guarded. The checked flag that triggered
// sends is dropped, so handlers take no arguments.
QAction* TMainForm::NewAction(const char* name, const char* caption,
                              std::function<void()> handler) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, Guarded([handler](bool) { handler(); }));
  return action;
}

void TMainForm::BuildActions() {
  FActLogon = NewAction("actLogon", "&Logon", [this] { LogonExecute(); });
  FActLogoff = NewAction("actLogoff", "Log&off", [this] { LogoffExecute(); });
  FActTableToFile = NewAction("actTableToFile", "Export &Table To File", [this] { TableToFile(); });
  FActQueryToFile = NewAction("actQueryToFile", "Export &Query To File", [this] { QueryToFile(); });
  FActTablesToFiles =
      NewAction("actTablesToFiles", "Export Tables To &Files", [this] { TablesToFiles(); });
  FActTablesToFile =
      NewAction("actTablesToFile", "Export Si&milar Tables To File", [this] { TablesToFile(); });
  FActTableToFileSession = NewAction("actTableToFileSession", "Export &Table To File Session",
                                     [this] { TableToFileSession(); });
  FActQueryToFileSession = NewAction("actQueryToFileSession", "Export &Query To File Session",
                                     [this] { QueryToFileSession(); });
  FActTablesToFilesSession = NewAction("actTablesToFilesSession", "Export Tables To &Files Session",
                                       [this] { TablesToFilesSession(); });
  FActTablesToFileSession =
      NewAction("actTablesToFileSession", "Export Si&milar Tables To File Session",
                [this] { TablesToFileSession(); });
  FActQuery = NewAction("actQuery", "Sql Q&uery", [this] { FFormManager->NewSqlWindow(""); });
  FActOpenSql = NewAction("actOpenSql", "Open Sql Fi&le", [this] {
    if (auto file = Dialogs().OpenFile(this, "Open Sql File", "Sql File (*.sql)|*.sql", "sql")) {
      // The file joins the recent list before it is opened, so it is listed even if the opening
      // then fails.
      FSqlMruList->AddFile(*file);
      FFormManager->OpenSqlFile(*file, "");
    }
  });
  FActCreateBatchFile = NewAction("actCreateBatchFile", "Create &Batch File", [this] {
    // A dynamic_cast of a null pointer gives null, so a single test covers both a missing
    // application and one of another kind.
    if (auto* application = dynamic_cast<app::TConvertApp*>(
            app::TApp::HasInstance() ? &app::TApp::Instance() : nullptr);
        application != nullptr && application->BatchFileCreator() != nullptr)
      application->BatchFileCreator()->Execute();
  });
  // Asks the SQL windows about their text and then ends the message loop directly, without passing
  // through closeEvent.
  FActExit = NewAction("actExit", "E&xit", [this] {
    if (ConfirmCloseSqlWindows()) QApplication::exit(0);
  });
  FActViewTableData =
      NewAction("actViewTableData", "View Table Data", [this] { ViewTableDataExecute(); });
  FActViewTableData->setEnabled(false);
}

// Needs the actions from BuildActions and the tree and MDI area from BuildPanes. The menus share
// the same action objects, so one setEnabled call changes an entry wherever it appears.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mmMain");
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("File1");
  file->addActions({FActTableToFile, FActQueryToFile, FActTablesToFiles, FActTablesToFile,
                    FActQuery, FActOpenSql});
  FOpenSessionMenu = file->addMenu("Open &Session");
  FOpenSessionMenu->setObjectName("OpenSession1");
  FOpenSessionMenu->addActions({FActTableToFileSession, FActQueryToFileSession,
                                FActTablesToFilesSession, FActTablesToFileSession});
  file->addSeparator();
  file->addAction(FActExit);

  QMenu* database = bar->addMenu("&Database");
  database->setObjectName("Database1");
  database->addActions({FActLogon, FActLogoff});
  database->addSeparator();
  database->addAction(NewAction("DatabaseInformation1", "Database &Information", [this] {
    TDBInfoDlg dialog(this);
    Dialogs().Exec(dialog);
  }));

  QMenu* tools = bar->addMenu("&Tools");
  tools->setObjectName("Tools1");
  tools->addAction(FActCreateBatchFile);
  tools->addAction(
      NewAction("ScheduledTasks1", "Scheduled &Tasks", [this] { FFormManager->ShowTaskList(); }));

  QMenu* window = bar->addMenu("&Window");
  window->setObjectName("Window1");
  window->addAction(
      NewAction("WindowArrange1", "&Arrange", [this] { ArrangeMinimized(*FMdiArea); }));
  window->addAction(
      NewAction("WindowCascade1", "&Cascade", [this] { FMdiArea->cascadeSubWindows(); }));
  window->addAction(
      NewAction("WindowClose1", "Cl&ose", [this] { FMdiArea->closeActiveSubWindow(); }));
  window->addAction(NewAction("WindowMinimizeAll1", "&Minimize All", [this] {
    for (auto* child : FMdiArea->subWindowList()) child->showMinimized();
  }));
  window->addAction(NewAction("WindowTileHorizontal1", "Tile &Horizontally",
                              [this] { TileSubWindows(*FMdiArea, Qt::Horizontal); }));
  window->addAction(NewAction("WindowTileVertical1", "Tile &Vertically",
                              [this] { TileSubWindows(*FMdiArea, Qt::Vertical); }));

  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("Help1");
  // The help page installed beside the program, in the desktop's browser.
  help->addAction(NewAction("Content1", "&Content", [this] {
    // The page is sought relative to the executable and not to the working directory: a program at
    // /opt/app/prog looks for /opt/app/help/index.html.
    const auto folder = std::filesystem::path(platform::ExecutablePath()).parent_path();
    const std::string page = (folder / "help" / "index.html").string();
    // With an error code the check answers false on a file system error instead of throwing, so
    // that case ends in the same warning.
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
      Dialogs().Warning(this, "Help file not found: " + page);
      return;
    }
    Dialogs().ShellOpen(page);
  }));
  help->addSeparator();
  help->addAction(NewAction("ShowLog1", "Show &Log", [this] { FFormManager->ShowLog(); }));
  help->addAction(NewAction("OpenExceptionFile1", "Open &Exception File", [] {
    Dialogs().ShellOpen(foundation::GetExceptionLogPath(foundation::kProductName));
  }));
  help->addSeparator();
  help->addAction(
      NewAction("Home1", "&Homepage", [] { Dialogs().ShellOpen(app::ProductPageUrl()); }));
  help->addAction(
      NewAction("SupportEmail1", "Support E&mail", [] { Dialogs().ShellOpen(kSupportMail); }));
  help->addSeparator();
  help->addAction(
      NewAction("mniCheckUpdate1", "Check &Update", [this] { FDialogFactory->CheckUpdate(); }));
  FAbout = NewAction("About1", "&About", [this] { FDialogFactory->ShowAbout(this); });
  help->addAction(FAbout);

  // These popups are built here and attached to the tool buttons in BuildToolBar, which therefore
  // has to run later.
  FPmExport = new QMenu(this);
  FPmExport->setObjectName("pmExport");
  FPmExport->addActions({FActTableToFile, FActTablesToFiles, FActQueryToFile, FActTablesToFile});
  FPmSession = new QMenu(this);
  FPmSession->setObjectName("pmSession");
  FPmSession->addActions({FActTableToFileSession, FActTablesToFilesSession, FActQueryToFileSession,
                          FActTablesToFileSession});
  FPmSql = new QMenu(this);
  FPmSql->setObjectName("pmSql");
  // The list is read once: files added later appear at the next start.
  FSqlMruList = std::make_unique<TSqlMruList>();
  // Installed before the list is attached to its menu, so an entry chosen there opens in a new SQL
  // window.
  FSqlMruList->OnOpenFile = [this](const std::string& fileName) {
    FFormManager->OpenSqlFile(fileName, "");
  };
  FSqlMruList->Attach(FPmSql);
  FPmTree = new QMenu(this);
  FPmTree->setObjectName("pmTree");
  FPmTree->addActions({FActTableToFile, FActTablesToFiles, FActQueryToFile, FActTablesToFile});
  SetControlPopup(FTvDB, FPmTree);
  FTvDB->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position in the coordinates of its viewport, so the viewport does
  // the mapping; the tree itself would be off by its frame.
  connect(FTvDB, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    FPmTree->popup(FTvDB->viewport()->mapToGlobal(position));
  });
}

void TMainForm::BuildToolBar() {
  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("tlbMain");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Makes a button with its object name, text and icon and puts it on the bar. The tool bar is its
  // parent and deletes it.
  const auto button = [&](const char* name, const char* text, QStyle::StandardPixmap pixmap) {
    auto* tool = new QToolButton(bar);
    tool->setObjectName(name);
    tool->setText(text);
    tool->setToolTip(StripAccelerator(text));
    tool->setIcon(style()->standardIcon(pixmap));
    tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(tool);
    return tool;
  };
  auto* logon = button("btnLogon", "Logon", QStyle::SP_DialogYesButton);
  // With a default action the button triggers that action and follows its enabled state, which is
  // why SetConnectedCommands does not switch this button itself.
  logon->setDefaultAction(FActLogon);
  auto* logoff = button("btnLogoff", "Logoff", QStyle::SP_DialogNoButton);
  logoff->setDefaultAction(FActLogoff);
  bar->addSeparator();
  FBtnExport = button("btnExport", "Export", QStyle::SP_DialogSaveButton);
  FBtnExport->setMenu(FPmExport);
  // This button has no action of its own: pressing it opens the menu at once.
  FBtnExport->setPopupMode(QToolButton::InstantPopup);
  SetControlPopup(FBtnExport, FPmExport);
  FBtnSessions = button("btnSessions", "Sessions", QStyle::SP_DialogOpenButton);
  FBtnSessions->setToolTip("Open Session");
  FBtnSessions->setMenu(FPmSession);
  FBtnSessions->setPopupMode(QToolButton::InstantPopup);
  SetControlPopup(FBtnSessions, FPmSession);
  auto* query = button("btnQuery", "Query", QStyle::SP_FileDialogContentsView);
  query->setDefaultAction(FActQuery);
  query->setMenu(FPmSql);
  // Two parts in one button: the main part runs the query action, and the arrow opens the menu of
  // recent SQL files.
  query->setPopupMode(QToolButton::MenuButtonPopup);
  SetControlPopup(query, FPmSql);
  bar->addSeparator();
  FBtnTaskList = button("btnTaskList", "Select Task", QStyle::SP_FileDialogListView);
  connect(FBtnTaskList, &QToolButton::clicked, this,
          Guarded([this] { FDialogFactory->ShowStartTask(this, *this); }));
}

// Runs before the other build steps, as they use the tree, the tab strip and the MDI area made
// here. The left pane holds the schema box over the tree, the right one the tabs over the child
// windows.
void TMainForm::BuildPanes() {
  auto* central = new QWidget(this);
  central->setObjectName("pnlClient");
  // The user widens the tree's pane by its splitter handle.
  auto* splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName("splMain");
  // Together with the minimum width below, this stops the user from dragging the tree's pane shut.
  splitter->setChildrenCollapsible(false);
  FPnlBg = new QWidget(splitter);
  FPnlBg->setObjectName("pnlBg");
  FPnlBg->setMinimumWidth(kMinLeftPaneWidth);
  auto* schemaPanel = new QWidget(FPnlBg);
  schemaPanel->setObjectName("pnlSchema");
  // Alt+H stays Help's.
  FLblSchema = new QLabel("&Schema", schemaPanel);
  FLblSchema->setObjectName("lblSchema");
  FCbbSchema = new QComboBox(schemaPanel);
  FCbbSchema->setObjectName("cbbSchema");
  // The label's accelerator, Alt+S, moves the focus to the schema box through this link.
  FLblSchema->setBuddy(FCbbSchema);
  auto* schemaLayout = new QHBoxLayout(schemaPanel);
  schemaLayout->setContentsMargins(0, 0, 0, 0);
  schemaLayout->addWidget(FLblSchema);
  schemaLayout->addWidget(FCbbSchema, 1);
  FTvDB = new QTreeWidget(FPnlBg);
  FTvDB->setObjectName("tvDB");
  FTvDB->setHeaderHidden(true);
  auto* leftLayout = new QVBoxLayout(FPnlBg);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  leftLayout->addWidget(schemaPanel);
  leftLayout->addWidget(FTvDB, 1);

  auto* right = new QWidget(splitter);
  right->setObjectName("pnlChildren");
  FPgcChild = new QTabBar(right);
  FPgcChild->setObjectName("pgcChild");
  FPgcChild->setFixedHeight(25);
  FPgcChild->setExpanding(false);
  FMdiArea = new QMdiArea(right);
  FMdiArea->setObjectName("mdiClient");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  rightLayout->addWidget(FPgcChild);
  rightLayout->addWidget(FMdiArea, 1);
  splitter->addWidget(FPnlBg);
  splitter->addWidget(right);
  // A factor of 0 against 1 gives extra width to the child windows, while the tree's pane keeps
  // its size when the form grows.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // width() is the form's width at this moment, before the constructor's own resize; the stretch
  // factors take care of the difference.
  splitter->setSizes({kLeftPaneWidth, width() - kLeftPaneWidth});
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  setCentralWidget(central);
}

// The single switch between the logged-on and logged-off states: Logon is enabled exactly when the
// listed commands are not. A new command that needs a connection belongs in this list.
void TMainForm::SetConnectedCommands(bool connected) {
  FActLogon->setEnabled(!connected);
  for (QAction* action :
       {FActLogoff, FActTableToFile, FActTablesToFile, FActTablesToFiles, FActQueryToFile,
        FActTableToFileSession, FActTablesToFileSession, FActTablesToFilesSession,
        FActQueryToFileSession, FActQuery, FActOpenSql, FActCreateBatchFile})
    action->setEnabled(connected);
  // These buttons have no default action to follow, so they are switched one by one.
  FBtnExport->setEnabled(connected);
  FBtnSessions->setEnabled(connected);
  FBtnTaskList->setEnabled(connected);
  FOpenSessionMenu->setEnabled(connected);
  // The submenu's entry in the File menu is an action of its own, and switching it keeps the entry
  // in step with the menu.
  FOpenSessionMenu->menuAction()->setEnabled(connected);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only a shown window knows its frame, which must fit on the screen too.
  FitToScreen(this);
  // Qt sends a show event again when a hidden window reappears; the logon and the start dialog
  // below belong to the first one only.
  if (!FFirstShow) return;
  FFirstShow = false;
  // After the window is on screen: the logon form, then the start dialog once.
  QTimer::singleShot(0, this, Guarded([this] {
                       // The logon goes through its action and has finished when trigger returns,
                       // so the next test already sees the result. If the user gives up the logon,
                       // the start dialog is left out.
                       if (!FFacade->IsConnected()) FActLogon->trigger();
                       if (FFacade->IsConnected()) FDialogFactory->ShowStartTaskOnce(this, *this);
                     }));
}

// Only asks and closes nothing. Children that are not SQL windows are passed over, and the first
// refusal ends the round, so later windows are not asked.
bool TMainForm::ConfirmCloseSqlWindows() {
  for (QMdiSubWindow* child : FMdiArea->subWindowList()) {
    auto* form = dynamic_cast<TSqlForm*>(child->widget());
    if (form == nullptr) continue;
    // The window asked about is the one shown.
    FMdiArea->setActiveSubWindow(child);
    if (!form->ConfirmClose()) return false;
  }
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Stays false unless the check runs to its end, so a check broken off by an exception keeps the
  // window open.
  bool close = false;
  Guarded([this, &close] { close = ConfirmCloseSqlWindows(); })();
  if (!close) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  // Ends the message loop explicitly, with the same status 0 as the Exit command.
  if (event->isAccepted()) QApplication::exit(0);
}

void TMainForm::LogonExecute() {
  // When the logon does not succeed, nothing below runs: the commands stay disabled and no
  // callbacks are installed.
  if (!FFacade->Logon()) return;
  SetConnectedCommands(true);
  FDictionary = &FFactory->GetDictionary();
  // The dictionary is consulted when a window asks and not now. A database without schemas gives
  // an empty list.
  SetSchemaLister([this] {
    return FDictionary != nullptr && FDictionary->SupportsSchemas() ? FDictionary->GetSchemas()
                                                                    : std::vector<std::string>();
  });
  SetTreeTablePicker([this] { return FObjectView->GetSelectedTable(); });
  // An empty answer means that the connection is up or could be reopened. Anything else is the
  // reason, with a general sentence standing in when the logon gives none, so a failure is never
  // taken for success.
  SetDatabaseCheck([this] {
    std::string why;
    if (FFactory->GetLogon().EnsureConnected(&why)) return std::string();
    return why.empty() ? std::string("the server does not answer") : why;
  });
  // Comes once the dictionary and the callbacks are in place, so the tree is filled last.
  FObjectView->Attach(*FFactory);
  setWindowTitle(Q("Brannoch -- " + FFacade->GetConnectionText()));
}

void TMainForm::LogoffExecute() {
  // The windows on the connection close first; one kept open by its user keeps the logon too.
  if (!FFormManager->CloseAllForms()) return;
  if (!FFacade->Logoff()) return;
  // Undoes what LogonExecute installed, and only after the logoff has succeeded; a failed one
  // leaves the window working as before.
  SetSchemaLister({});
  SetTreeTablePicker({});
  SetDatabaseCheck({});
  SetConnectedCommands(false);
  FObjectView->Clear();
  setWindowTitle("Brannoch -- Not Logged On");
}

// The start of a new export: the user picks the destination type, and the wizard then opens
// without a session file. The conversion name must contain "To", since the source type is cut from
// it.
void TMainForm::StartExport(const std::string& convertType, const std::string& caption) {
  conversion::TConvertTypeOptions options;
  options.SetConvertType(convertType);
  // The source type is the part before the first "To": "TableToSelectFile" gives "Table" and
  // "TableSetToSelectFileSet" gives "TableSet".
  options.SetSourceType(convertType.substr(0, convertType.find("To")));
  // The dialog object lives as long as the form, so the confirmation from an earlier export is
  // reset before it is shown again.
  FSelectDestDlg->ResetConfirmed();
  if (!FSelectDestDlg->Execute()) return;
  std::string destType = FSelectDestDlg->GetDestType();
  // Only this conversion writes one file per table, and its destination type carries the suffix
  // "Set"; a chosen type "X" becomes "XSet".
  if (convertType == "TableSetToSelectFileSet") destType += "Set";
  options.SetDestType(destType);
  LaunchWizard(this, options, {}, caption);
  // Brings the main window back to the front after the wizard.
  activateWindow();
  raise();
}

void TMainForm::TableToFile() {
  StartExport("TableToSelectFile", "Export Table To File");
}
void TMainForm::QueryToFile() {
  StartExport("QueryToSelectFile", "Export Query To File");
}
void TMainForm::TablesToFiles() {
  StartExport("TableSetToSelectFileSet", "Export Tables To Files");
}
// Many tables go into one file here, so the source is a set but the destination type gets no
// "Set".
void TMainForm::TablesToFile() {
  StartExport("TableSetToSelectFile", "Export Similar Tables To File");
}

// Shared by the four session commands: the file dialog starts in the sessions folder, and the
// chosen file goes to the member function passed in. A cancelled dialog ends the command without a
// message.
void TMainForm::OpenSession(const char* caption, const char* defaultExt, const char* filter,
                            void (TMainForm::*open)(const std::string&)) {
  if (auto file = Dialogs().OpenFile(this, caption, filter, defaultExt, app::SessionsFolder()))
    (this->*open)(*file);
}

// Each kind of export has its own session extension: uld for a table, ulq for a query, ula for all
// tables and uls for similar tables. The extension only filters the dialog; the opener passed
// along decides the kind of conversion.
void TMainForm::TableToFileSession() {
  OpenSession("Export Table To File Session", "uld", "Export Table Session File (*.uld)|*.uld",
              &TMainForm::OpenTableSession);
}
void TMainForm::QueryToFileSession() {
  OpenSession("Export Query To File Session", "ulq", "Export Qeury Session File (*.ulq)|*.ulq",
              &TMainForm::OpenQuerySession);
}
void TMainForm::TablesToFilesSession() {
  OpenSession("Export Tables To Files Session", "ula",
              "Export All Tables Session File (*.ula)|*.ula", &TMainForm::OpenAllTablesSession);
}
void TMainForm::TablesToFileSession() {
  OpenSession("Export Similar Tables To File Session", "uls",
              "Export Similar Tables Session File (*.uls)|*.uls",
              &TMainForm::OpenSimilarTablesSession);
}

// The counterpart of StartExport for a saved session: the destination type is read from the file,
// so the user is not asked for it. Both checks come before the wizard starts, and each failure
// ends in a warning that names the file.
void TMainForm::OpenSessionWizard(const std::string& fileName, const std::string& convertType,
                                  const std::string& sourceType, bool forceSet,
                                  const std::string& caption) {
  // As with the help page, a file system error counts as a missing file and does not throw.
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) {
    Dialogs().Warning(this, "Session file not found: " + fileName);
    return;
  }
  conversion::TConvertTypeOptions options;
  options.SetConvertType(convertType);
  options.SetSourceType(sourceType);
  std::string destType = conversion::TConvertTypeOptions::ReadUnloadFileType(fileName);
  if (destType.empty()) {
    Dialogs().Warning(this, "\"" + fileName +
                                "\" is not an export session file: it names no destination "
                                "type. Open a session saved by an export wizard.");
    return;
  }
  // Adds the suffix only where it is missing, so "X" becomes "XSet" and a stored "XSet" stays as
  // it is.
  if (forceSet && destType.find("Set") == std::string::npos) destType += "Set";
  options.SetDestType(destType);
  // Unlike a new export, this passes the session file on to the wizard.
  LaunchWizard(this, options, fileName, caption);
  activateWindow();
  raise();
}

void TMainForm::OpenTableSession(const std::string& fileName) {
  OpenSessionWizard(fileName, "TableToSelectFile", "Table", false, "Export Table To File Session");
}
void TMainForm::OpenQuerySession(const std::string& fileName) {
  OpenSessionWizard(fileName, "QueryToSelectFile", "Query", false, "Export Query To File Session");
}
// The only opener that forces the "Set" suffix, to match what StartExport does for the same
// conversion.
void TMainForm::OpenAllTablesSession(const std::string& fileName) {
  OpenSessionWizard(fileName, "TableSetToSelectFileSet", "TableSet", true,
                    "Export Tables To Files Session");
}
// The source is a set of tables but the destination is one file, so the type from the session is
// used unchanged.
void TMainForm::OpenSimilarTablesSession(const std::string& fileName) {
  OpenSessionWizard(fileName, "TableSetToSelectFile", "TableSet", false,
                    "Export Similar Tables To File Session");
}

// Reached from the action and from the tree's callback. Without a selection it warns and stops
// before the dictionary is used, which LogonExecute sets.
void TMainForm::ViewTableDataExecute() {
  const std::string object = FObjectView->GetSelectedObject();
  if (object.empty()) {
    Dialogs().Warning(this, "Please select a table or view.");
    return;
  }
  // The dictionary writes the statement from the schema and object name, so its form can follow
  // the connected database.
  RunSqlInWindow(FDictionary->GetSelectAllSql(FObjectView->GetSchema(), object));
}

// Opens a new SQL window for each call and runs the statement there at once; the prefix is empty,
// so the caption is a space and the statement.
void TMainForm::RunSqlInWindow(const std::string& sql) {
  FFormManager->RunSql(sql, "");
}

}  // namespace ui
