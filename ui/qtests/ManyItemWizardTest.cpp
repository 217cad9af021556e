/*
 * Exercises the export wizard for many tables, both the kind that writes them into one file and
 * the kind that writes one file for each. Wizard tests build it from a convert type and a target
 * type, work its pages through their controls or by calling the wizard's step methods, and check
 * the pages and the session behind them. Messages to the user arrive in gLines, which is cleared
 * before a step and compared after it. The item bar and the sharing of column widths are tested on
 * bare widgets. init() and cleanup() give each test a temporary home and a freshly started world.
 */
#include "UiTests.h"

#include "PageWorld.h"

#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UWizardLauncher.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UDataReader.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/USourceDatabase.h"
#include "conversion/USourceOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this file, and would not link to the shared one.
void SaveScreenshot(QWidget* widget, const char* name);

namespace {

ui_tests::TPageWorld gWorld;
// Another name for the world's own list, not a copy: clearing it here clears it there. It has to
// follow gWorld, because globals of one file are initialized in order.
std::vector<std::string>& gLines = gWorld.Lines;
// The folder pages make export_tables in the documents folder: a home of the test's own.
std::unique_ptr<QTemporaryDir> gHome;
// The value to put back in cleanup().
QByteArray gOldHome;

// The convert type gives only the kind, such as "TableSetToSelectFileSet". The format, such as
// "CsvSet", is set separately and before the wizard is built. The wizard has no parent widget, so
// the returned pointer is its only owner.
std::unique_ptr<ui::TConvertWizard> NewSetWizard(const std::string& convertType,
                                                 const std::string& destType) {
  auto options = conversion::TConvertTypeOptions::FromConvertType(convertType);
  options->SetDestType(destType);
  return std::make_unique<ui::TConvertWizard>(*options, nullptr);
}

// For controls that must exist: a missing one ends the whole test program through qFatal(), so
// callers use the result without a check. Where a control is optional, the tests call findChild()
// themselves and handle null.
template <class T>
T* Find(const ui::TWizardDlg& page, const char* name) {
  T* control = page.findChild<T*>(name);
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

// Pairs the text of the requested column with the check mark, which is read from column 0
// whichever column is asked for.
std::vector<std::pair<QString, bool>> GridRows(const QTableWidget* grid, int column) {
  std::vector<std::pair<QString, bool>> rows;
  for (int row = 0; row < grid->rowCount(); ++row)
    rows.emplace_back(grid->item(row, column)->text(),
                      grid->item(row, 0)->checkState() == Qt::Checked);
  return rows;
}

}  // namespace

void TManyItemWizardTest::init() {
  gOldHome = qgetenv("HOME");
  gHome = std::make_unique<QTemporaryDir>();
  // The home is switched before the world starts, so nothing started there can pick up the real
  // one.
  qputenv("HOME", gHome->path().toUtf8());
  gWorld.Start();
}

// Undoes init() in reverse: the world stops while its home still exists, and HOME is put back
// before the folder is deleted, so it does not point to a missing folder.
void TManyItemWizardTest::cleanup() {
  gWorld.Stop();
  qputenv("HOME", gOldHome);
  gHome.reset();
}

void TManyItemWizardTest::pagesAndStepsOfBothKinds_data() {
  QTest::addColumn<QString>("convertType");
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QStringList>("forms");
  QTest::addColumn<QStringList>("captions");
  QTest::addColumn<QStringList>("texts");
  // Tables that share one file need no mapping of items, so this kind has four pages where the
  // folder kind has five.
  QTest::newRow("similar tables into one file")
      << "TableSetToSelectFile"
      << "Json"
      << QStringList{"SelectSourceDBSchemaDlg", "SaveJsonDlg", "SimpleSummaryDlg", "OutputAllDlg"}
      << QStringList{"Open Source", "Target", "Summary", "Convert"}
      << QStringList{"Open Source Set", "Set Target", "Summary", "Convert Data"};
  // The long step texts belong to the step list on each page, the short captions to the window
  // titles.
  const QStringList setTexts = {"Open Source Set", "Set Target Set", "Map Items", "Summary",
                                "Convert Data"};
  const QStringList setCaptions = {"Open Source", "Target", "Map", "Summary", "Convert"};
  // The three text formats share one form, so a row checks its format's own settings as well as
  // the form's name.
  const std::pair<const char*, const char*> folders[] = {
      {"TxtSet", "SaveTxtSetDlg"}, {"CsvSet", "SaveTxtSetDlg"},   {"TsvSet", "SaveTxtSetDlg"},
      {"XmlSet", "SaveXmlSetDlg"}, {"JsonSet", "SaveJsonSetDlg"}, {"HtmlSet", "SaveFileSetDlg"},
      {"SqlSet", "SaveSqlSetDlg"}};
  for (const auto& [dest, form] : folders)
    QTest::newRow(dest) << "TableSetToSelectFileSet" << dest
                        << QStringList{"SelectSourceDBSchemaDlg", form, "ItemMapDlg",
                                       "SimpleSummaryDlg", "OutputAllDlg"}
                        << setCaptions << setTexts;
}

// Each page shows every step with its own selected; the schema page has no Back; the run page
// has the item bar; a folder page starts in UTF-8 with its columns unmapped.
void TManyItemWizardTest::pagesAndStepsOfBothKinds() {
  QFETCH(QString, convertType);
  QFETCH(QString, destType);
  QFETCH(QStringList, forms);
  QFETCH(QStringList, captions);
  QFETCH(QStringList, texts);
  auto wizard = NewSetWizard(convertType.toStdString(), destType.toStdString());
  const auto& pages = wizard->Pages();
  QCOMPARE(static_cast<int>(pages.size()), forms.size());
  for (int i = 0; i < forms.size(); ++i) {
    const ui::TWizardDlg& page = *pages[static_cast<std::size_t>(i)];
    QCOMPARE(page.objectName(), forms[i]);
    QCOMPARE(page.windowTitle(), captions[i]);
    QCOMPARE(page.Image()->currentRow(), i);
    // Every page carries the complete list of steps, not only its own, so all texts are compared
    // on each page.
    for (int step = 0; step < texts.size(); ++step)
      QCOMPARE(page.Image()->item(step)->data(ui::kStepCommentRole).toString(), texts[step]);
  }
  QVERIFY(pages.front()->findChild<QPushButton*>("btnBack") == nullptr);
  QVERIFY(pages.back()->findChild<QProgressBar*>("pbBatch") != nullptr);
  // The target page is the second one in both kinds.
  const ui::TWizardDlg& dest = *pages[1];
  QCOMPARE(Find<QComboBox>(dest, "cbbEncoding")->currentText(), QString("UTF-8"));
  // Not every target page has this box, so its absence is accepted.
  if (auto* map = dest.findChild<QCheckBox*>("cbMapColumns")) QVERIFY(!map->isChecked());
  // CSV and TSV use the same form; the preset delimiter is what tells the two pages apart.
  if (destType == "CsvSet")
    QCOMPARE(Find<QComboBox>(dest, "cbbDelimiter")->currentText(), QString(","));
  if (destType == "TsvSet")
    QCOMPARE(Find<QComboBox>(dest, "cbbDelimiter")->currentText(), QString("TAB"));
  if (convertType == "TableSetToSelectFileSet") {
    // The accelerator mark is removed so that only the wording counts.
    QCOMPARE(Find<QPushButton>(*pages.back(), "btnView")->text().remove('&'), QString("View Last"));
    SaveScreenshot(pages[1].get(), ("many_page_" + pages[1]->objectName()).toUtf8());
  } else {
    for (auto& page : pages)
      SaveScreenshot(page.get(), ("many_page_" + page->objectName()).toUtf8());
  }
}

// The schema page ticks every table; Next needs one, saves the ticked ones in grid order and
// makes the first the source the next pages show; another schema ticks all of its tables.
void TManyItemWizardTest::theSchemaPageChoosesTheTablesAndTheFirstIsShown() {
  auto wizard = NewSetWizard("TableSetToSelectFileSet", "CsvSet");
  const auto& pages = wizard->Pages();
  ui::TWizardDlg& schemaPage = *pages[0];
  auto* grid = Find<QTableWidget>(schemaPage, "grdTableList");
  using TRows = std::vector<std::pair<QString, bool>>;
  QCOMPARE(Find<QComboBox>(schemaPage, "cbbSourceSchema")->currentText(), QString("S"));
  // S is preselected, and its tables are ticked without a click.
  QCOMPARE(GridRows(grid, 1), (TRows{{"T1", true}, {"T2", true}}));

  schemaPage.show();
  QTest::mouseClick(Find<QPushButton>(schemaPage, "btnSelectNone"), Qt::LeftButton);
  // Calls the step directly. With nothing ticked it must report and leave the target page hidden.
  wizard->SourceSetNext();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tPlease select items."});
  QVERIFY(!pages[1]->isVisible());

  QTest::mouseClick(Find<QPushButton>(schemaPage, "btnSelectAll"), Qt::LeftButton);
  // Only T2 stays ticked, so the first chosen table differs from the first one in the grid. A
  // wizard that took the grid's first row would show T1.
  grid->item(0, 0)->setCheckState(Qt::Unchecked);
  gLines.clear();
  wizard->SourceSetNext();
  QCOMPARE(gLines, std::vector<std::string>{});
  QVERIFY(pages[1]->isVisible());
  // A reference into the session, read again after the second schema is chosen: that step must
  // change this same object.
  conversion::TSourceOptions& source = wizard->Session().SourceSetOptions().SourceOptions();
  QCOMPARE(source.ItemName(), std::string("T2"));
  QCOMPARE(source.OriginNames(), (std::vector<std::string>{"ID", "NAME"}));
  // The map page lists the chosen tables, showing only their names.
  auto* tables = Find<QTableWidget>(*wizard->MapPage(), "grdTables");
  QCOMPARE(GridRows(tables, 1), (TRows{{"T2", true}}));
  // Column 0 holds the check marks and is hidden here too, yet its state still counts, as the last
  // part of this test shows.
  for (int column : {0, 2, 3, 4, 5}) QVERIFY(tables->isColumnHidden(column));
  QVERIFY(!tables->isColumnHidden(1));

  // Another schema: all of its tables, ticked.
  auto* schema = Find<QComboBox>(schemaPage, "cbbSourceSchema");
  schema->setCurrentIndex(schema->findText("R"));
  // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is sent by hand.
  emit schema->activated(schema->currentIndex());
  QCOMPARE(GridRows(grid, 1), (TRows{{"R1", true}}));
  wizard->SourceSetNext();
  QCOMPARE(source.ItemName(), std::string("R1"));
  // The map page now lists R1 alone; T2 from the earlier choice is gone.
  QCOMPARE(GridRows(tables, 1), (TRows{{"R1", true}}));

  // The map page refuses to go on without a table.
  pages[2]->show();
  // Unticks the only table, R1, so the map page has nothing left to convert.
  tables->item(0, 0)->setCheckState(Qt::Unchecked);
  gLines.clear();
  wizard->MapNext();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tplease select items"});
  QVERIFY(!pages[3]->isVisible());
  for (auto& page : pages) page->hide();
}

// An empty folder is refused on the page, focused; a folder read from a session keeps an
// encoding the list lacks.
void TManyItemWizardTest::theFolderPageRefusesAnEmptyFolderAndKeepsItsEncoding() {
  auto wizard = NewSetWizard("TableSetToSelectFileSet", "TxtSet");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  auto* folder = Find<QLineEdit>(page, "edtDataFolder");
  page.show();
  // focusWidget() reports the focus of the active window only, so the page must be active for the
  // check in the loop.
  QApplication::setActiveWindow(&page);
  // A folder name made of blanks is refused like an empty one.
  for (const char* text : {"", "   "}) {
    folder->setText(text);
    gLines.clear();
    wizard->TargetNext();
    QCOMPARE(gLines, std::vector<std::string>{"MSG\tPlease choice data file folder."});
    QVERIFY(!wizard->MapPage()->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(folder));
  }
  QTemporaryDir temporary;
  // Neither level exists yet, so Next has to create the parent folder as well.
  const QString made = temporary.filePath("new/deeper");
  folder->setText(made);
  gLines.clear();
  wizard->TargetNext();
  QCOMPARE(gLines, std::vector<std::string>{});
  QVERIFY(QFileInfo(made).isDir());
  QVERIFY(wizard->MapPage()->isVisible());

  // Casts to references throw if the session holds other option types, so a wrong type fails the
  // test at this point.
  auto& contain = dynamic_cast<conversion::TFolderContainOptions&>(
      dynamic_cast<conversion::TNItemDestSetOptions&>(wizard->Session().DestSetOptions())
          .ContainOptions());
  QCOMPARE(contain.FolderOptions().DestFolder(), made.toStdString());
  QCOMPARE(contain.FolderOptions().Encoding(), std::string("UTF-8"));
  contain.FolderOptions().SetEncoding("Unicode Big Endian");
  // A round trip from session to page and back. The combo box has no entry for this encoding, so
  // saving its selection alone would lose the value.
  wizard->ViewConfiguration().LoadAllViews();
  wizard->ViewConfiguration().SaveAllViews();
  QCOMPARE(contain.FolderOptions().Encoding(), std::string("Unicode Big Endian"));
  for (auto& shown : wizard->Pages()) shown->hide();
}

// "View Last" before any table was converted says so; afterwards a web page or a workbook opens
// in the desktop's program (a text file opens in the viewer).
void TManyItemWizardTest::viewLastOpensTheLastItemsFile_data() {
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QString>("file");
  // An empty file name ends this row after the first message, since text files take another path.
  QTest::newRow("text files") << "CsvSet"
                              << "";
  QTest::newRow("web pages") << "HtmlSet"
                             << "/tmp/out/T2.html";
  QTest::newRow("workbooks") << "ExcelSet"
                             << "/tmp/out/T2.xlsx";
}

void TManyItemWizardTest::viewLastOpensTheLastItemsFile() {
  QFETCH(QString, destType);
  QFETCH(QString, file);
  auto wizard = NewSetWizard("TableSetToSelectFileSet", destType.toStdString());
  wizard->ViewConfiguration().ViewOutput();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tNo table has been exported yet."});
  if (file.isEmpty()) return;
  gLines.clear();
  // No conversion runs here. Setting the target file by hand puts the session in the state it has
  // after an item, while the file itself is missing.
  dynamic_cast<conversion::TFileDestOptions&>(wizard->Session().DestSetOptions().DestOptions())
      .FileOptions()
      .SetDestFile(file.toStdString());
  // A file the run did not write is not opened: the user is told so.
  wizard->ViewConfiguration().ViewOutput();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\t\"" + file.toStdString() +
                                            "\" does not exist: the run wrote no file there."});
}

void TManyItemWizardTest::theItemBarCountsTablesThatDidNotFail() {
  QProgressBar bar;
  QLabel message, percent, notify;
  ui::TProgressBatchOutputer outputer;
  outputer.Bind(&bar, &message, "tables", &percent, &notify);
  // Reset() comes before the count, as at the start of a run; the count then becomes the bar's
  // maximum.
  outputer.Reset();
  outputer.SetItemCount(3);
  QCOMPARE(bar.maximum(), 3);
  // Each item as the run reports it: name, status, rows (not for a failure), result.
  struct TItem {
    const char* Name;
    const char* Status;
    int Rows;
    int Position;
  };
  // The last number is the bar's expected value after the item. A succeeds and moves it to 1, B
  // fails and leaves it at 1, C is partly done and still counts, giving 2. The -1 marks a failure,
  // for which no row count is reported.
  const TItem items[] = {{"A", "Success", 2, 1}, {"B", "Failed", -1, 1}, {"C", "Partly", 5, 2}};
  for (const TItem& item : items) {
    outputer.SetItemName(item.Name);
    outputer.SetItemStatus(item.Status);
    if (item.Rows >= 0) outputer.SetItemRows(item.Rows);
    outputer.SetItemResult(std::string(item.Name) + ".csv");
    QCOMPARE(bar.value(), item.Position);
  }
  QCOMPARE(outputer.DoneItems(), 2);
  // 2 of 3 is 66.67 percent, rounded to 67.
  QCOMPARE(percent.text(), QString("67 %"));
  // Only the start is compared, because the elapsed time behind it changes from run to run.
  QVERIFY2(message.text().startsWith("2 tables / 3 tables    Elapsed: "),
           qPrintable(message.text()));
  outputer.SetTotalRows(7);
  QCOMPARE(message.text(), QString("Total Records: 7"));
  outputer.Notify("Error, please see log.");
  QCOMPARE(notify.text(), QString("Error, please see log."));
  // Reset() clears the finished items too, so a second run starts from zero.
  outputer.Reset();
  QCOMPARE(bar.value(), 0);
  QCOMPARE(outputer.DoneItems(), 0);
}

void TManyItemWizardTest::hiddenColumnsShareTheirWidth_data() {
  QTest::addColumn<int>("hiddenWidth");
  QTest::addColumn<int>("share");
  QTest::newRow("even") << 120 << 60;
  // Each neighbour gets half the hidden width, and a half pixel goes to the even number: 101 / 2 =
  // 50.5 gives 50, while 103 / 2 = 51.5 gives 52. Both get the same share, so the total can be one
  // pixel off: 100 for 101, 104 for 103.
  QTest::newRow("half rounds to even, down") << 101 << 50;
  QTest::newRow("half rounds to even, up") << 103 << 52;
  QTest::newRow("nothing") << 0 << 0;
}

void TManyItemWizardTest::hiddenColumnsShareTheirWidth() {
  QFETCH(int, hiddenWidth);
  QFETCH(int, share);
  QTableWidget grid(0, 4);
  for (int column = 0; column < 4; ++column) grid.setColumnWidth(column, 80);
  grid.setColumnWidth(2, hiddenWidth);
  // Hides column 2 and widens columns 1 and 3. With a hidden width of 101 both go from 80 to 130,
  // and column 0 keeps its 80.
  ui::HideAndShareColumn(&grid, 2, 1, 3);
  QVERIFY(grid.isColumnHidden(2));
  QCOMPARE(grid.columnWidth(1), 80 + share);
  QCOMPARE(grid.columnWidth(3), 80 + share);
  QCOMPARE(grid.columnWidth(0), 80);
}

// Every new page: Tab walks its controls along the layout, Return presses Next, Escape closes
// the wizard, and a larger page gives its grid the room.
void TManyItemWizardTest::keysTabOrderAndResizing_data() {
  QTest::addColumn<QString>("destType");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("grid");
  QTest::newRow("schema page") << "CsvSet" << 0 << "grdTableList";
  // Each of these target pages has its field grid under the same name, so one test body serves
  // them all.
  for (const char* dest : {"TxtSet", "XmlSet", "JsonSet", "HtmlSet", "SqlSet", "ExcelSet"})
    QTest::newRow(dest) << dest << 1 << "grdFields";
  QTest::newRow("map page") << "CsvSet" << 2 << "grdTables";
}

void TManyItemWizardTest::keysTabOrderAndResizing() {
  QFETCH(QString, destType);
  QFETCH(int, page);
  QFETCH(QString, grid);
  auto wizard = NewSetWizard("TableSetToSelectFileSet", destType.toStdString());
  ui::TWizardDlg& shown = *wizard->Pages()[static_cast<std::size_t>(page)];
  int nexts = 0;
  int closes = 0;
  // Replacing the page's handlers means Return and Escape are only counted here and do not move or
  // close the wizard itself.
  shown.OnNext = [&nexts](QObject*) { ++nexts; };
  shown.OnPageClose = [&closes](QObject*) { ++closes; };
  // A folder page shows its field grid with "Map Columns For Similar Files" ticked.
  if (auto* map = shown.findChild<QCheckBox*>("cbMapColumns")) map->setChecked(true);
  shown.resize(720, 500);
  shown.show();
  QVERIFY(QTest::qWaitForWindowExposed(&shown));

  // The focus chain inside the page's work area runs top to bottom, left to right.
  QWidget* work = shown.Work();
  QWidget* first = nullptr;
  // The walk starts at the first visible child that Tab can reach.
  for (QWidget* child : work->findChildren<QWidget*>())
    if (first == nullptr && child->isVisible() && (child->focusPolicy() & Qt::TabFocus))
      first = child;
  QVERIFY(first != nullptr);
  std::vector<QPoint> places;
  QWidget* at = first;
  // Qt's focus chain is a ring through the whole window, so the walk ends when it is back at its
  // start; the limit of 100 places is a second way out. Controls outside the work area and ones
  // without an object name are passed over.
  do {
    if (work->isAncestorOf(at) && at->isVisible() && (at->focusPolicy() & Qt::TabFocus) &&
        !at->objectName().isEmpty())
      places.push_back(at->mapTo(&shown, QPoint(0, 0)));
    at = at->nextInFocusChain();
  } while (at != first && places.size() < 100);
  QVERIFY(!places.empty());
  const QPoint start = first->mapTo(&shown, QPoint(0, 0));
  std::size_t begin = 0;
  while (begin < places.size() && places[begin] != start) ++begin;
  // Each control must lie lower than the one before it or, at the same height, further right:
  // (200, 40) may follow (10, 40), but not the other way round. Equal heights must match to the
  // pixel.
  for (std::size_t i = begin + 1; i < places.size(); ++i)
    QVERIFY2(places[i].y() > places[i - 1].y() ||
                 (places[i].y() == places[i - 1].y() && places[i].x() > places[i - 1].x()),
             qPrintable(QString("control %1 out of order").arg(i)));

  auto* table = shown.findChild<QTableWidget*>(grid);
  const QSize before = table->size();
  shown.resize(1000, 760);
  // Lets the event loop run so that the layout can pass the new size on to the grid.
  QTest::qWait(20);
  QVERIFY(table->width() > before.width());
  QVERIFY(table->height() > before.height());

  first->setFocus();
  // The key is sent to the page itself, while the focus is on its first control.
  QTest::keyClick(&shown, Qt::Key_Return);
  QCOMPARE(nexts, 1);
  QTest::keyClick(&shown, Qt::Key_Escape);
  QCOMPARE(closes, 1);
  // The counting handler does not hide anything, so the page has closed itself on Escape.
  QVERIFY(!shown.isVisible());
}
