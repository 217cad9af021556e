// The main window's export and session commands hand their convert type options to the
// wizard-creating function (a stand-in here); the format dialog; the state before a logon.
#include "UiTests.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UMainForm.h"
#include "ui/USelectDestFileTypeDlg.h"
#include "ui/UWizardLauncher.h"

#include "conversion/UConvertTypeOptions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one call of the launcher received, copied into strings so that it can be checked after the
// options object is gone.
struct TLaunched {
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SessionFile;
};

std::vector<TLaunched> gLaunched;
std::vector<std::string> gEvents;

// Answers the next "Select Convert Type" dialog: picks the item, then OK or the window button.
void AnswerFormatDialog(const QString& item, bool ok) {
  // The zero timer fires once an event loop runs, which is the loop of the modal dialog itself.
  // This has to be queued before the command that opens the dialog, since that command does not
  // return until the dialog is closed. Item and flag are captured by value because this function
  // has ended by then.
  QTimer::singleShot(0, [item, ok] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Select Convert Type"));
    // An empty item leaves the selection as the dialog shows it, which lets a test check what was
    // preselected.
    if (!item.isEmpty()) {
      auto* group = dynamic_cast<ui::TRadioGroup*>(dialog->findChild<QWidget*>("rgTargetFormat"));
      const auto items = group->Items();
      for (std::size_t index = 0; index < items.size(); ++index) {
        // The item is found by its text, so the answer does not depend on the order of the
        // formats.
        if (QString::fromStdString(items[index]) == item) group->PickItem(static_cast<int>(index));
      }
    }
    if (ok)
      dialog->findChild<QPushButton*>("btnNext")->click();
    else
      dialog->reject();
  });
}

// Reads the choice from the dialog the form holds, without opening it.
std::string SelectedFormat(ui::TMainForm& form) {
  auto* group =
      dynamic_cast<ui::TRadioGroup*>(form.SelectDestDialog().findChild<QWidget*>("rgTargetFormat"));
  return group->SelectedText();
}

}  // namespace

// Qt Test runs this before each test function and before each data row, so no launch or message
// carries over from one row to the next.
void TMainWindowTest::init() {
  UseFreshHome();
  gLaunched.clear();
  gEvents.clear();
  // The launcher only records its arguments. No wizard opens, so a command returns as soon as the
  // format dialog has been answered.
  ui::SetWizardLauncher([](QWidget*, const conversion::TConvertTypeOptions& options,
                           const std::string& file) {
    gLaunched.push_back({options.ConvertType(), options.SourceType(), options.DestType(), file});
  });
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gEvents.push_back(line); }));
}

void TMainWindowTest::cleanup() {
  ui::SetWizardLauncher({});
  ui::SetDialogs(nullptr);
  DropFreshHome();
}

void TMainWindowTest::exportCommandsHandTheirConvertTypeToTheWizard_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("convertType");
  QTest::addColumn<QString>("sourceType");
  QTest::addColumn<QString>("destType");
  QTest::newRow("table") << "actTableToFile"
                         << "CSV"
                         << "TableToSelectFile"
                         << "Table"
                         << "Csv";
  // One file for each table: the target type gets the ending "Set", so the item CSV becomes
  // "CsvSet". The similar tables below go into a single file and keep the plain "Html", though
  // their source is a "TableSet" too.
  QTest::newRow("tables to files") << "actTablesToFiles"
                                   << "CSV"
                                   << "TableSetToSelectFileSet"
                                   << "TableSet"
                                   << "CsvSet";
  QTest::newRow("query") << "actQueryToFile"
                         << "Excel"
                         << "QueryToSelectFile"
                         << "Query"
                         << "Excel";
  QTest::newRow("similar tables") << "actTablesToFile"
                                  << "Html"
                                  << "TableSetToSelectFile"
                                  << "TableSet"
                                  << "Html";
}

void TMainWindowTest::exportCommandsHandTheirConvertTypeToTheWizard() {
  QFETCH(QString, action);
  QFETCH(QString, item);
  QFETCH(QString, convertType);
  QFETCH(QString, sourceType);
  QFETCH(QString, destType);
  ui::TMainForm form;
  // Queued first, because trigger() blocks in the modal dialog until this answer closes it.
  AnswerFormatDialog(item, true);
  auto* command = form.findChild<QAction*>(action);
  QVERIFY(command != nullptr);
  command->setEnabled(true);  // connected commands: no database here
  command->trigger();
  QCOMPARE(gLaunched.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(gLaunched[0].ConvertType), convertType);
  QCOMPARE(QString::fromStdString(gLaunched[0].SourceType), sourceType);
  QCOMPARE(QString::fromStdString(gLaunched[0].DestType), destType);
  // An export command starts a new session, so the file name handed over is empty.
  QVERIFY(gLaunched[0].SessionFile.empty());
}

void TMainWindowTest::aClosedFormatDialogStartsNoWizardAndTheChoiceSurvives() {
  ui::TMainForm form;
  // The selection of a new form, before a dialog has been answered.
  QCOMPARE(SelectedFormat(form), std::string("SQL"));
  AnswerFormatDialog("JSON", true);
  form.TableToFile();
  AnswerFormatDialog("XML", false);  // closed by its window button after a pick
  // XML is picked and the dialog then rejected. The count stays at 1, so the only launch is still
  // the JSON one.
  form.QueryToFile();
  QCOMPARE(gLaunched.size(), std::size_t{1});
  QCOMPARE(gLaunched[0].DestType, std::string("Json"));
  // Nothing is picked this time, yet the launch below gets "Xml": the rejected dialog kept its
  // selection, although it started no wizard.
  AnswerFormatDialog({}, true);  // the choice shown last is preselected
  form.TablesToFile();
  QCOMPARE(gLaunched.back().DestType, std::string("Xml"));
}

void TMainWindowTest::sessionCommandsTakeTheKindFromTheCommand_data() {
  QTest::addColumn<QString>("stored");
  // Selects the command in the test's switch: 0 a table, 1 a query, 2 all tables, 3 similar
  // tables.
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("convertType");
  QTest::addColumn<QString>("sourceType");
  QTest::addColumn<QString>("destType");
  QTest::newRow("table") << "Txt" << 0 << "TableToSelectFile"
                         << "Table"
                         << "Txt";
  QTest::newRow("query") << "Json" << 1 << "QueryToSelectFile"
                         << "Query"
                         << "Json";
  // The session stores the plain "Txt", and the command for all tables turns it into "TxtSet". The
  // next row stores "XmlSet" already and must come out unchanged, not with a second "Set".
  QTest::newRow("all tables Txt") << "Txt" << 2 << "TableSetToSelectFileSet"
                                  << "TableSet"
                                  << "TxtSet";
  QTest::newRow("all tables XmlSet") << "XmlSet" << 2 << "TableSetToSelectFileSet"
                                     << "TableSet"
                                     << "XmlSet";
  QTest::newRow("similar tables") << "Html" << 3 << "TableSetToSelectFile"
                                  << "TableSet"
                                  << "Html";
}

void TMainWindowTest::sessionCommandsTakeTheKindFromTheCommand() {
  QFETCH(QString, stored);
  QFETCH(int, kind);
  QFETCH(QString, convertType);
  QFETCH(QString, sourceType);
  QFETCH(QString, destType);
  QTemporaryDir folder;
  // The extension plays no part: the command decides the kind.
  const std::string file = folder.filePath("session.any").toStdString();
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the form reads it.
  std::ofstream(file) << "[Unload]\nDestType=" << stored.toStdString() << "\n";
  ui::TMainForm form;
  switch (kind) {
    case 0:
      form.OpenTableSession(file);
      break;
    case 1:
      form.OpenQuerySession(file);
      break;
    case 2:
      form.OpenAllTablesSession(file);
      break;
    default:
      form.OpenSimilarTablesSession(file);
  }
  QCOMPARE(gLaunched.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(gLaunched[0].ConvertType), convertType);
  QCOMPARE(QString::fromStdString(gLaunched[0].SourceType), sourceType);
  QCOMPARE(QString::fromStdString(gLaunched[0].DestType), destType);
  // The wizard gets the path exactly as it was given to the command.
  QCOMPARE(gLaunched[0].SessionFile, file);
}

void TMainWindowTest::destinationTypesOfTheFormatItems() {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SQL", "Sql"},     {"TXT", "Txt"}, {"CSV", "Csv"},   {"TSV", "Tsv"},
      {"Excel", "Excel"}, {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"}};
  // The dialog's labels and the type names differ in case only, such as "TSV" and "Tsv", but later
  // comparisons use the exact spelling.
  for (const auto& [item, type] : cases)
    QCOMPARE(ui::TSelectDestFileTypeDlg::DestTypeOfItem(item), type);
  try {
    // A label outside the list throws and does not fall back to a default format; the message
    // repeats the label.
    ui::TSelectDestFileTypeDlg::DestTypeOfItem("PDF");
    QFAIL("no exception");
  } catch (const std::exception& error) {
    QCOMPARE(QString(error.what()), QString("Wrong Export File Type: PDF"));
  }
}

void TMainWindowTest::notConnectedStateAndScreenshots() {
  ui::TMainForm form;
  QCOMPARE(form.windowTitle(), QString("Brannoch"));
  QVERIFY(form.findChild<QAction*>("actLogon")->isEnabled());
  // These commands and the controls in the next loop stay disabled until there is a connection;
  // the name is passed on so that a failure says which one was enabled.
  for (const char* name : {"actLogoff", "actTableToFile", "actQueryToFileSession", "actQuery",
                           "actOpenSql", "actCreateBatchFile", "actViewTableData"})
    QVERIFY2(!form.findChild<QAction*>(name)->isEnabled(), name);
  for (const char* name : {"btnExport", "btnSessions", "btnTaskList", "cbbSchema"})
    QVERIFY2(!form.findChild<QWidget*>(name)->isEnabled(), name);
  // The form has not been shown yet, so isVisible() would be false in either case. isVisibleTo()
  // asks whether the control would appear once the form does.
  QVERIFY(!form.findChild<QWidget*>("pgcChild")->isVisibleTo(&form));
  QCOMPARE(form.findChild<QAction*>("About1")->text(), QString("&About Brannoch"));
  // Every menu entry carries an accelerator of its own within its menu.
  std::vector<QMenu*> menus;
  for (QAction* top : form.menuBar()->actions()) menus.push_back(top->menu());
  // The list grows while it is walked, since submenus are appended below. An index stays valid
  // when push_back() moves the vector's storage; iterators would not.
  for (std::size_t index = 0; index < menus.size(); ++index) {
    // A new set for each menu: the same letter may be used again in another menu, but not twice in
    // one.
    QSet<QChar> seen;
    for (QAction* entry : menus[index]->actions()) {
      if (entry->isSeparator()) continue;
      if (entry->menu() != nullptr) menus.push_back(entry->menu());
      const qsizetype mark = entry->text().indexOf('&');
      QVERIFY2(mark >= 0, qPrintable(entry->text()));
      // The accelerator is the letter behind the '&', so "&About" gives 'a'. Lower case makes
      // "&Open" and "&open" count as the same key.
      const QChar key = entry->text().at(mark + 1).toLower();
      QVERIFY2(!seen.contains(key), qPrintable(entry->text()));
      seen.insert(key);
    }
  }
  // The tree's pane opens 233 wide; its splitter widens it.
  form.resize(952, 670);
  form.show();
  // Widths are compared only after the window is exposed, when the layout has given the panes
  // their real sizes.
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.findChild<QWidget*>("pnlBg")->width(), 233);
  auto* splitter = form.findChild<QSplitter*>("splMain");
  QVERIFY(splitter != nullptr);
  splitter->setSizes({400, 552});
  // The pane follows the splitter, so 233 is a starting width and not a fixed one.
  QCOMPARE(form.findChild<QWidget*>("pnlBg")->width(), 400);
}

void TMainWindowTest::windowCommandsTileAndArrange() {
  ui::TMainForm form;
  form.resize(900, 700);
  form.show();
  auto* area = form.findChild<QMdiArea*>();
  QVERIFY(area != nullptr);
  area->show();
  std::vector<QMdiSubWindow*> windows;
  for (int index = 0; index < 3; ++index) {
    QMdiSubWindow* window = area->addSubWindow(new QWidget);
    // The windows start out small, so a tile command that did nothing would fail the width and
    // height checks.
    window->resize(200, 150);
    window->show();
    windows.push_back(window);
  }
  // Taken after the area is shown. Subwindow positions are relative to this viewport, so 0 is its
  // left or top edge.
  const QRect space = area->viewport()->rect();
  // Horizontally: one above the other, each as wide as the area.
  form.findChild<QAction*>("WindowTileHorizontal1")->trigger();
  for (QMdiSubWindow* window : windows) QCOMPARE(window->width(), space.width());
  QCOMPARE(windows[0]->y(), 0);
  // QRect::bottom() is the last row inside the rectangle, so the next window starts one further
  // down, with neither gap nor overlap.
  QCOMPARE(windows[1]->y(), windows[0]->geometry().bottom() + 1);
  // The last window ends exactly at the edge, also when the height does not divide by three. For
  // 500 rows, three windows of 166 would leave 2 rows uncovered.
  QCOMPARE(windows[2]->geometry().bottom(), space.bottom());
  // Vertically: side by side, each as high as the area.
  form.findChild<QAction*>("WindowTileVertical1")->trigger();
  for (QMdiSubWindow* window : windows) QCOMPARE(window->height(), space.height());
  QCOMPARE(windows[0]->x(), 0);
  QCOMPARE(windows[1]->x(), windows[0]->geometry().right() + 1);
  QCOMPARE(windows[2]->geometry().right(), space.right());
  // Arrange: the minimized windows line up along the bottom; the others stay where they are.
  windows[0]->showMinimized();
  windows[2]->showMinimized();
  // Remembered after the other two are minimized and before the command runs, so the comparison at
  // the end covers the arranging alone.
  const QRect kept = windows[1]->geometry();
  form.findChild<QAction*>("WindowArrange1")->trigger();
  QCOMPARE(windows[0]->geometry().bottom(), space.bottom());
  QCOMPARE(windows[2]->geometry().bottom(), space.bottom());
  QCOMPARE(windows[0]->x(), 0);
  // The second window is not minimized and takes no place in the row, so the third follows the
  // first directly.
  QCOMPARE(windows[2]->x(), windows[0]->geometry().right() + 1);
  QCOMPARE(windows[1]->geometry(), kept);
}
