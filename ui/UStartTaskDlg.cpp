/*
 * Builds a dialog of clickable entries, each of which calls one method of the IStartTaskCommands
 * passed in and then accepts the dialog. The constructor walks two local tables, one for new
 * exports and one for saved sessions, and wires pictures, links and arrow buttons through
 * RunAndClose. AddRecentMenu hangs a menu of recent session files on each arrow button, and a pick
 * there hands the file's path to the matching Open method. The commands object is held by
 * reference, so it must outlive the dialog. The check box stands apart: it saves the start setting
 * at once and leaves the dialog open.
 */
#include "ui/UStartTaskDlg.h"

#include "ui/UControls.h"
#include "ui/UGuard.h"

#include "app/UAppSettings.h"
#include "conversion/URecentFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

TClickLabel* Picture(const char* name, QStyle::StandardPixmap pixmap, QWidget* parent) {
  auto* picture = new TClickLabel({}, parent, TClickLabel::TStyle::Plain);
  picture->setObjectName(name);
  picture->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(32, 32));
  return picture;
}

TClickLabel* Link(const char* name, const char* caption, QWidget* parent) {
  auto* link = new TClickLabel(caption, parent);
  link->setObjectName(name);
  QFont font = link->font();
  font.setBold(true);
  link->setFont(font);
  return link;
}

}  // namespace

TStartTaskDlg::TStartTaskDlg(QWidget* parent, IStartTaskCommands& commands)
    : QDialog(parent),
      FCommands(commands),
      FChkNotShow(new QCheckBox("&Do not show on start", this)) {
  setObjectName("StartTaskDlg");
  setWindowTitle("Start a task - Brannoch");
  setAutoFillBackground(true);
  // palette() is copied here, so the new colour takes effect only once the copy is set back.
  // Window is the role that the automatic background fill paints with.
  QPalette cream = palette();
  cream.setColor(QPalette::Window, QColor(255, 251, 240));
  setPalette(cream);
  resize(634, 452);

  // Link and Image are object names, not files or targets: the pixmap itself comes from the style
  // in Picture.
  struct TEntry {
    const char* Link;
    const char* Caption;
    const char* Image;
    std::function<void()> Command;
  };
  auto* newGroup = new QGroupBox("New Export Task", this);
  newGroup->setObjectName("grpNewTask");
  auto* newGrid = new QGridLayout(newGroup);
  const TEntry newEntries[] = {
      {"lblTable", "Export From Table", "Image4", [this] { FCommands.TableToFile(); }},
      {"lbQuery", "Export From Query", "Image5", [this] { FCommands.QueryToFile(); }},
      {"lblAll", "Export All Tables", "Image6", [this] { FCommands.TablesToFiles(); }},
      {"lblSimilarTables", "Export Similar Tables", "Image7",
       [this] { FCommands.TablesToFile(); }}};
  int row = 0;
  for (const TEntry& entry : newEntries) {
    auto* picture = Picture(entry.Image, QStyle::SP_FileIcon, newGroup);
    auto* link = Link(entry.Link, entry.Caption, newGroup);
    // Copied out of the table because the handler runs after the constructor has returned, when
    // the table is gone; a captured reference to entry would dangle.
    const auto command = entry.Command;
    picture->OnClick = Guarded([this, command] { RunAndClose(command); });
    link->OnClick = picture->OnClick;
    newGrid->addWidget(picture, row, 0);
    // The increment sits on the last cell so that picture and link share a row: the first entry
    // fills (0,0) and (0,1), the second (1,0) and (1,1).
    newGrid->addWidget(link, row++, 1);
  }
  newGrid->setColumnStretch(1, 1);

  auto* openGroup = new QGroupBox("Open Saved Session", this);
  openGroup->setObjectName("grpOpenSession");
  auto* openGrid = new QGridLayout(openGroup);
  // Adds to a TEntry what the arrow button needs: its object name, its menu's name, the key of its
  // recent files and the method that opens a picked one. Open points to a virtual method, so the
  // call reaches the override in the actual commands object.
  struct TSessionEntry {
    TEntry Entry;
    const char* Button;
    const char* Menu;
    const char* SubKey;
    void (IStartTaskCommands::*Open)(const std::string&);
  };
  const TSessionEntry sessionEntries[] = {{{"lblSessionTable", "Export From Table", "Image1",
                                            [this] { FCommands.TableToFileSession(); }},
                                           "btnTableSessions",
                                           "pmTableSessions",
                                           "TableSessions",
                                           &IStartTaskCommands::OpenTableSession},
                                          {{"lblSessionQuery", "Export From Query", "Image2",
                                            [this] { FCommands.QueryToFileSession(); }},
                                           "btnQuerySessions",
                                           "pmQuerySessions",
                                           "QuerySessions",
                                           &IStartTaskCommands::OpenQuerySession},
                                          {{"lblSessionAll", "Export All Tables", "Image3",
                                            [this] { FCommands.TablesToFilesSession(); }},
                                           "btnAllSessions",
                                           "pmAllSessions",
                                           "AllSessions",
                                           &IStartTaskCommands::OpenAllTablesSession},
                                          {{"lblSessionSimilarTables", "Export Similar Tables",
                                            "Image8", [this] { FCommands.TablesToFileSession(); }},
                                           "btnSimilarTableSessions",
                                           "pmSimilarTablesSessions",
                                           "SimilarTablesSessions",
                                           &IStartTaskCommands::OpenSimilarTablesSession}};
  row = 0;
  for (const TSessionEntry& session : sessionEntries) {
    auto* picture = Picture(session.Entry.Image, QStyle::SP_DialogOpenButton, openGroup);
    auto* link = Link(session.Entry.Link, session.Entry.Caption, openGroup);
    auto* arrow = new QToolButton(openGroup);
    arrow->setObjectName(session.Button);
    arrow->setText("...");
    // Splits the button in two: the main part emits clicked, the arrow part opens the menu of
    // recent files.
    arrow->setPopupMode(QToolButton::MenuButtonPopup);
    const auto command = session.Entry.Command;
    picture->OnClick = Guarded([this, command] { RunAndClose(command); });
    link->OnClick = picture->OnClick;
    connect(arrow, &QToolButton::clicked, this, Guarded([this, command] { RunAndClose(command); }));
    AddRecentMenu(arrow, session.Menu, session.SubKey, session.Open);
    openGrid->addWidget(picture, row, 0);
    openGrid->addWidget(link, row, 1);
    openGrid->addWidget(arrow, row++, 2);
  }
  openGrid->setColumnStretch(1, 1);

  FChkNotShow->setObjectName("chkNotShow");
  // The box says the opposite of the setting: ShowLaunch() true gives an unticked box, and ticking
  // it stores false.
  FChkNotShow->setChecked(!app::TAppSettings::ShowLaunch());
  // clicked, unlike toggled, is not emitted by setChecked, so filling the box from code never
  // writes the setting.
  connect(FChkNotShow, &QCheckBox::clicked, this, Guarded([this](bool ticked) {
            app::TAppSettings::SetShowLaunch(!ticked);
            app::TAppSettings::Save();
          }));
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  // Closing accepts as well, so the dialog's result does not tell whether a command was run.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* groups = new QHBoxLayout;
  groups->addWidget(newGroup);
  groups->addWidget(openGroup);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FChkNotShow);
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(bottom);
}

// The list is read once, while the dialog is being built; files that become recent later appear
// only in a new dialog.
void TStartTaskDlg::AddRecentMenu(QToolButton* button, const char* menuName, const char* subKey,
                                  void (IStartTaskCommands::*open)(const std::string&)) {
  auto* menu = new QMenu(button);
  menu->setObjectName(menuName);
  conversion::TRecentFiles recent;
  recent.SetKey(std::string(app::kProductRegKey) + "\\" + subKey);
  for (const std::string& file : recent.Files()) {
    // The caption is exactly the stored path: no accelerator marks.
    auto* entry = menu->addAction(Q(file).replace("&", "&&"));
    // The path is captured by value and not read back from the caption, where ampersands are
    // doubled: "a&b" has the caption "a&&b" but is opened as "a&b".
    connect(entry, &QAction::triggered, this, Guarded([this, open, file](bool) {
              RunAndClose([this, open, file] { (FCommands.*open)(file); });
            }));
  }
  // setMenu does not take ownership; the menu is freed with the button because the button is its
  // parent.
  button->setMenu(menu);
  SetControlPopup(button, menu);
}

// The command runs while the dialog is still open. If it throws, accept() is not reached and the
// dialog stays.
void TStartTaskDlg::RunAndClose(const std::function<void()>& command) {
  command();
  accept();
}

}  // namespace ui
