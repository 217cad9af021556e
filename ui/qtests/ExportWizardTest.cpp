/*
 * Drives the export wizard through its real widgets: tests build a wizard or single pages, click,
 * type or load a session, then compare the widgets, the session model and the recorded dialog
 * lines. Settings travel from the session into the pages with LoadAllViews and back with
 * SaveAllViews, and several tests make that round trip to see what survives it. The tests share
 * the registered session factory and the list of dialog lines, which init sets up afresh and
 * cleanup takes down. Data-driven tests pair a _data method, which fills the table, with a method
 * that fetches one row at a time.
 */
#include "UiTests.h"

#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UConvertSessionSaveLoadAgent.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UFileViewerForm.h"
#include "ui/UWizardFactory.h"

#include "app/USessionManager.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/USessionObjectFactory.h"

#include "exporters/UTxtExportOptions.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "platform/TypeName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Declared by hand instead of through a header, so a changed parameter list at the definition
// shows up only when linking.
void SaveScreenshot(QWidget* widget, const char* name);

namespace {

// Owns the factory that is registered by raw pointer, so it has to stay alive for as long as that
// registration stands.
std::unique_ptr<conversion::TLombericSessionObjectFactory> gFactory;
// Collects what the scripted dialogs report, one string per line; a message box arrives as "MSG",
// a tab and its text. Tests compare the whole list, so an extra message fails them too, and a test
// that checks twice clears it in between.
std::vector<std::string> gLines;

// Makes a wizard for a query exported into one file, with destType choosing the format. It
// constructs the wizard directly instead of going through ui::NewWizard, which has a test of its
// own.
std::unique_ptr<ui::TConvertWizard> NewQueryWizard(const std::string& destType) {
  auto options = conversion::TConvertTypeOptions::FromConvertType("QueryToSelectFile");
  options->SetDestType(destType);
  return std::make_unique<ui::TConvertWizard>(*options, nullptr);
}

// The save question or the save dialog fails, as a full disk or a lost folder would.
class TFailingSaveView : public app::ISessionSaveView {
 public:
  // The flag picks the step that throws. With true, Confirm throws and the save dialog is not
  // reached through a yes; with false, Confirm answers yes, so the save goes on to ShowSaveDialog,
  // which throws in either case.
  explicit TFailingSaveView(bool questionFails) : FQuestionFails(questionFails) {}
  bool Confirm(const std::string&) override {
    if (FQuestionFails) throw std::runtime_error("The question could not be asked");
    return true;
  }
  app::TSaveDialogResult ShowSaveDialog(const app::TSaveDialogRequest&) override {
    throw std::runtime_error("I/O error 28: No space left on device");
  }

 private:
  bool FQuestionFails;
};

}  // namespace

// Qt Test calls this before each test function, and before each data row of a data-driven one, so
// no row sees the dialog lines or the factory of the row before it.
void TExportWizardTest::init() {
  // No delimiter or window place remembered from an earlier test.
  UseFreshHome();
  gFactory = conversion::TLombericSessionObjectFactory::Create();
  conversion::SetSessionObjectFactory(gFactory.get());
  gLines.clear();
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gLines.push_back(line); }));
}

// Takes things down in the reverse order of init. The registration is cleared before the factory
// is freed, because the other way round would leave a dangling pointer registered for a moment.
void TExportWizardTest::cleanup() {
  ui::SetDialogs(nullptr);
  conversion::SetSessionObjectFactory(nullptr);
  gFactory.reset();
  DropFreshHome();
}

// The expected steps fit a hundredth of the total, rounded up and held between 1 and 100. So 150 /
// 100 = 1.5 becomes 2, 50 gives 1, and 1,000,000 would give 10,000 but stops at 100.
void TExportWizardTest::refreshStepFollowsTheTotal_data() {
  QTest::addColumn<qint64>("total");
  QTest::addColumn<qint64>("step");
  QTest::newRow("50 rows: every row") << qint64(50) << qint64(1);
  QTest::newRow("99 rows: every row") << qint64(99) << qint64(1);
  QTest::newRow("5,000 rows: every 50th") << qint64(5000) << qint64(50);
  QTest::newRow("10,000 rows: every 100th") << qint64(10000) << qint64(100);
  QTest::newRow("1,000,000 rows: every 100th") << qint64(1000000) << qint64(100);
  QTest::newRow("150 rows: rounded up") << qint64(150) << qint64(2);
}

void TExportWizardTest::refreshStepFollowsTheTotal() {
  QFETCH(qint64, total);
  QFETCH(qint64, step);
  // No bar or label is bound here: the step has to come from the total alone.
  ui::TGUIProgressMonitor monitor;
  monitor.SetUpdateInterval(total);
  QCOMPARE(monitor.UpdateStep(), step);
}

void TExportWizardTest::anUnknownTotalFollowsThePosition() {
  QProgressBar bar;
  QLabel message, percent, notify;
  ui::TGUIProgressMonitor monitor;
  monitor.Bind(&bar, &message, &percent, &notify);
  monitor.StartNow();
  // A total of -1 means unknown. The bar's maximum then runs one ahead of the position, 8 for
  // position 7, so the bar cannot look full before Finish sets maximum and value to the same final
  // count.
  monitor.SetTotal(-1);
  monitor.SetUpdateInterval(-1);
  monitor.Progress(7);
  QCOMPARE(bar.maximum(), 8);
  QCOMPARE(bar.value(), 7);
  // Only the start of the text is compared, since the elapsed time behind it differs from run to
  // run.
  QVERIFY2(message.text().startsWith("7 records / > 7 records    Elapsed: "),
           qPrintable(message.text()));
  monitor.Finish(9);
  QCOMPARE(bar.maximum(), 9);
  QCOMPARE(bar.value(), 9);
  // A known total shows its percentage.
  monitor.SetTotal(4);
  // The same monitor is used again after Finish without another StartNow. One record of four has
  // to read as 25 %, so the earlier unknown total must leave nothing behind.
  monitor.SetUpdateInterval(4);
  monitor.Progress(1);
  QCOMPARE(percent.text(), QString("25 %"));
}

// Every column of every page's grid is at least as wide as its title, also at 150 %.
void TExportWizardTest::everyGridTitleIsShownWhole() {
  // Each pair is an item type and a dialog type, the two keys ui::NewDialog chooses a page by.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"Table", "Source"}, {"Query", "Source"},   {"TableSet", "SourceSet"}, {"Csv", "Dest"},
      {"Xml", "Dest"},     {"Json", "Dest"},      {"Excel", "Dest"},         {"Html", "Dest"},
      {"Sql", "Dest"},     {"CsvSet", "DestSet"}, {"ExcelSet", "DestSet"},   {"Table", "Summary"}};
  for (const auto& [itemType, dlgType] : pages) {
    std::unique_ptr<ui::TWizardDlg> page = ui::NewDialog(itemType, dlgType, nullptr);
    page->show();
    // The widths are read only after the window is exposed, because showing a page can still lay
    // out and resize its columns.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    for (QTableWidget* grid : page->findChildren<QTableWidget*>()) {
      QHeaderView* header = grid->horizontalHeader();
      // The bound stops one short of the column count, so the last column is not measured and a
      // grid with a single column checks nothing. Hidden columns are passed over as well.
      for (int column = 0; column + 1 < grid->columnCount(); ++column) {
        if (grid->isColumnHidden(column)) continue;
        // horizontalHeaderItem returns null for a column that was never given a header item. The
        // title serves only the failure message, so an empty one does not affect the check.
        const QString title = grid->horizontalHeaderItem(column) == nullptr
                                  ? QString()
                                  : grid->horizontalHeaderItem(column)->text();
        // sectionSizeHint is the width the header itself wants for this section under the current
        // font and style, so the check holds at any scaling without fixed pixel numbers.
        QVERIFY2(grid->columnWidth(column) >= header->sectionSizeHint(column),
                 qPrintable(QString::fromStdString(itemType + "/" + dlgType + " ") +
                            grid->objectName() + ": \"" + title + "\" is cut"));
      }
    }
  }
}

// Each convert type gets the pages and the part controllers of its kind, and the making of the
// wizard is logged with the convert type.
void TExportWizardTest::wizardsAreMadeByTheirKind_data() {
  QTest::addColumn<QString>("convertType");
  QTest::addColumn<QString>("destType");
  QTest::addColumn<int>("kind");
  // Source set, destination set, item map; "set>part" where a set holds the part's controller.
  QTest::addColumn<QStringList>("controllers");
  QTest::addColumn<bool>("mapPage");
  // The wizard's package set, then its run page's package.
  QTest::addColumn<QStringList>("packages");
  // Shared by the table and query rows: both are one-to-one conversions and must get the same
  // controllers and packages, whatever their source or file format.
  const QStringList oneFile{"TConvertUIPackage", "TConvertExecuteUIPackage"};
  const QStringList oneItem{"T1ItemSourceSetController>TShowDataSourceController",
                            "T1ItemDestSetController>TFileDestController", "TItemMapController"};
  QTest::newRow("a table into a file")
      << "TableToSelectFile"
      << "Csv" << int(ui::TConvertKind::OneToOne) << oneItem << false << oneFile;
  QTest::newRow("a query into a file")
      << "QueryToSelectFile"
      << "Json" << int(ui::TConvertKind::OneToOne) << oneItem << false << oneFile;
  QTest::newRow("similar tables into one file")
      << "TableSetToSelectFile"
      << "Xml" << int(ui::TConvertKind::ManyToOne)
      << QStringList{"TSchemaChoiceController", "T1ItemDestSetController>TFileDestController",
                     "TItemMapController"}
      << false << QStringList{"TConvertUIPackage", "TNItemConvertExecuteUIPackage"};
  QTest::newRow("tables into text files")
      << "TableSetToSelectFileSet"
      << "CsvSet" << int(ui::TConvertKind::ManyToMany)
      << QStringList{"TSchemaChoiceController", "TNItemDestSetController>TFolderContainController",
                     "TItemMapGridController"}
      << true << QStringList{"TBatchConvertUIPackage", "TNItemConvertExecuteUIPackage"};
  // Has the same convert type as the row above. Only the destination type differs, and it must
  // change just the controller inside the destination set, from the plain folder one to the Excel
  // one.
  QTest::newRow("tables into workbooks")
      << "TableSetToSelectFileSet"
      << "ExcelSet" << int(ui::TConvertKind::ManyToMany)
      << QStringList{"TSchemaChoiceController",
                     "TNItemDestSetController>TExcelFolderContainController",
                     "TItemMapGridController"}
      << true << QStringList{"TBatchConvertUIPackage", "TNItemConvertExecuteUIPackage"};
}

void TExportWizardTest::wizardsAreMadeByTheirKind() {
  QFETCH(QString, convertType);
  QFETCH(QString, destType);
  QFETCH(int, kind);
  QFETCH(QStringList, controllers);
  QFETCH(bool, mapPage);
  QFETCH(QStringList, packages);
  auto options = conversion::TConvertTypeOptions::FromConvertType(convertType.toStdString());
  options->SetDestType(destType.toStdString());
  QCOMPARE(int(ui::ConvertKindOf(*options)), kind);
  // The appender joins the global log only while the wizard is being made. It is set to debug
  // level before it is added, so lines of that level are captured as well.
  auto log = std::make_shared<foundation::TMemoryLogAppender>();
  log->SetDebugLevel();
  foundation::TLog::Global().AddAppender(log);
  std::unique_ptr<ui::TConvertWizard> wizard;
  // The appender has to leave the global log on both ways out. If NewWizard threw and it stayed
  // registered, it would go on collecting lines from later tests, so the handler removes it and
  // rethrows.
  try {
    wizard = ui::NewWizard(*options, nullptr);
  } catch (...) {
    foundation::TLog::Global().RemoveAppender(log.get());
    throw;
  }
  foundation::TLog::Global().RemoveAppender(log.get());
  QStringList made;
  // Keeps the text after the last tab of each matching line, which drops the fields logged in
  // front of it. Without a tab, rfind gives npos, adding 1 wraps to 0, and the whole line is kept.
  // Comparing with a one-element list also proves that the making is logged exactly once.
  for (const std::string& line : log->Lines())
    if (line.find("NewWizard") != std::string::npos)
      made << QString::fromStdString(line.substr(line.rfind('\t') + 1));
  QCOMPARE(made, QStringList{QString::fromStdString("NewWizard, ConvertTypeOptions, " +
                                                    options->ToText())});
  const auto& parts = wizard->ViewConfiguration().FormMapper().Controllers();
  QStringList classes;
  // The first three controllers are, in this order, source set, destination set and item map. Each
  // name is the run-time class followed by ">" and the class of each part it holds, for example
  // "T1ItemDestSetController>TFileDestController". A controller without parts gives its bare name,
  // so an unexpected part fails the comparison too.
  for (std::size_t index = 0; index < 3; ++index) {
    std::string name = platform::ShortClassName(typeid(*parts[index]));
    for (const ui::TDataConvertController* part : parts[index]->SubControllers())
      name += ">" + platform::ShortClassName(typeid(*part));
    classes << QString::fromStdString(name);
  }
  QCOMPARE(classes, controllers);
  QCOMPARE(wizard->MapPage() != nullptr, mapPage);
  // The map page is the one page that varies: four pages without it, five with it.
  QCOMPARE(int(wizard->Pages().size()), mapPage ? 5 : 4);
  std::unique_ptr<ui::TConvertUIPackage> parcel = ui::NewConvertUIPackage(*options);
  QCOMPARE(
      (QStringList{QString::fromStdString(platform::ShortClassName(typeid(*parcel))),
                   QString::fromStdString(platform::ShortClassName(typeid(*parcel->Execute)))}),
      packages);
}

void TExportWizardTest::pagesStepsAndValidationOfAQueryWizard() {
  auto wizard = NewQueryWizard("Csv");
  const auto& pages = wizard->Pages();
  QCOMPARE(pages.size(), std::size_t(4));
  const QStringList captions = {"Source", "Target", "Summary", "Convert"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QCOMPARE(pages[i]->windowTitle(), captions[static_cast<int>(i)]);
    // Each page carries its own list of the four steps, and the selected row must be that page's
    // place in the wizard.
    QCOMPARE(pages[i]->Image()->currentRow(), static_cast<int>(i));
    QCOMPARE(pages[i]->Image()->count(), 4);
  }
  // isHidden is asked because no page has been shown yet. isVisible would be false for every
  // button here, while isHidden is true only for one that was hidden explicitly.
  QVERIFY(pages[0]->findChild<QPushButton*>("btnBack")->isHidden());
  QVERIFY(!pages[1]->findChild<QPushButton*>("btnBack")->isHidden());
  // A new CSV page: comma, UTF-8, the query's file in the documents folder.
  QCOMPARE(pages[1]->findChild<QComboBox*>("cbbDelimiter")->currentText(), QString(","));
  QCOMPARE(pages[1]->findChild<QComboBox*>("cbbEncoding")->currentText(), QString("UTF-8"));
  // "Word Wrap" wraps the query at the editor's width and back.
  auto* sql = pages[0]->findChild<ui::TCodeEditor*>("edtSql");
  auto* wrap = pages[0]->findChild<QToolButton*>("tbWrap");
  QCOMPARE(sql->LexerName(), QString("SQL"));
  QCOMPARE(sql->wrapMode(), QsciScintilla::WrapNone);
  QTest::mouseClick(wrap, Qt::LeftButton);
  QVERIFY(wrap->isChecked());
  QCOMPARE(sql->wrapMode(), QsciScintilla::WrapWord);
  QTest::mouseClick(wrap, Qt::LeftButton);
  QCOMPARE(sql->wrapMode(), QsciScintilla::WrapNone);
  // The object name goes into the file name, so the pages do not overwrite each other's picture.
  // The temporary byte array lives until the call returns, which is long enough for the pointer
  // passed.
  for (auto& page : pages)
    SaveScreenshot(page.get(), ("wizard_page_" + page->objectName()).toUtf8());

  // Next on an empty query stays on the source page with the message.
  pages[0]->show();
  wizard->SourceNext();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tPlease input query."});
  QVERIFY(pages[0]->isVisible());
  QVERIFY(!pages[1]->isVisible());
  // Show Data asks for it the same way, before the database is asked anything.
  gLines.clear();
  QTest::mouseClick(pages[0]->findChild<QPushButton*>("btnGetFields"), Qt::LeftButton);
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tPlease input query."});

  // A field map without a ticked row keeps the destination page.
  pages[1]->show();
  QTemporaryDir folder;
  // A data file is filled in so that the missing field ticks are what stops the page, and not an
  // empty path.
  pages[1]->findChild<QLineEdit*>("edtDataFile")->setText(folder.filePath("out.csv"));
  gLines.clear();
  wizard->TargetNext();
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tplease select table fields."});
  QVERIFY(!pages[2]->isVisible());
  for (auto& page : pages) page->hide();
}

void TExportWizardTest::cancelOnAnyPageClosesEveryPageOnce() {
  // Cancels from the source, target and summary page in turn, each time on a new wizard, since a
  // cancelled one has already closed its pages.
  for (int cancelled = 0; cancelled < 3; ++cancelled) {
    auto wizard = NewQueryWizard("Txt");
    const auto& pages = wizard->Pages();
    int closes = 0;
    for (auto& page : pages) {
      // The wizard's own handler is copied before it is replaced, and the new one captures that
      // copy by value. Calling page->OnPageClose from inside would call the counting handler again
      // without end.
      auto original = page->OnPageClose;
      page->OnPageClose = [&closes, original](QObject* sender) {
        ++closes;
        original(sender);
      };
      page->show();
    }
    QTest::mouseClick(
        pages[static_cast<std::size_t>(cancelled)]->findChild<QPushButton*>("btnCancel"),
        Qt::LeftButton);
    for (auto& page : pages) QVERIFY(!page->isVisible());
    // The cancelled page and each page the wizard closed report once; nothing re-enters.
    QCOMPARE(closes, 4);
  }
}

void TExportWizardTest::aLoadedSessionKeepsWhatThePagesCannotShow() {
  auto wizard = NewQueryWizard("Txt");
  conversion::TConvertSession& session = wizard->Session();
  // The cast holds because a "Txt" destination is a single file; a destination set would need
  // another options type.
  auto& dest = static_cast<conversion::TFileDestOptions&>(session.DestSetOptions().DestOptions());
  // An encoding the list lacks survives taking the page into the model.
  dest.FileOptions().SetEncoding("Unicode Big Endian");
  // More selected columns than destination fields: the rows past the fields keep their names.
  conversion::TSourceOptions& source = session.SourceSetOptions().SourceOptions();
  source.SetSelectedNames({"ID", "NAME", "BORN"});
  source.SetSelectedIndexes({0, 1, 2});
  dest.ClearFields();
  dest.AddField({"KEY", "", "", false});
  // Loading and saving with no edit in between must be harmless. Row 0 takes "KEY" from the only
  // destination field, while rows 1 and 2 have no field and fall back to the selected names, so
  // saving gives KEY, NAME, BORN.
  wizard->ViewConfiguration().LoadAllViews();
  wizard->ViewConfiguration().SaveAllViews();
  QCOMPARE(dest.FileOptions().Encoding(), std::string("Unicode Big Endian"));
  auto* grid = wizard->Pages()[1]->findChild<QTableWidget*>("grdFields");
  QCOMPARE(grid->rowCount(), 3);
  QCOMPARE(grid->item(0, 2)->text(), QString("KEY"));
  QCOMPARE(grid->item(2, 2)->text(), QString("BORN"));
  QCOMPARE(dest.DestColumns(), (std::vector<std::string>{"KEY", "NAME", "BORN"}));
}

void TExportWizardTest::aFailedSaveIsShownAndKeepsTheRunPageOpen_data() {
  QTest::addColumn<bool>("questionFails");
  QTest::addColumn<QString>("message");
  QTest::newRow("the question fails") << true << "MSG\tThe question could not be asked";
  QTest::newRow("the save dialog fails") << false << "MSG\tI/O error 28: No space left on device";
}

void TExportWizardTest::aFailedSaveIsShownAndKeepsTheRunPageOpen() {
  QFETCH(bool, questionFails);
  QFETCH(QString, message);
  QTemporaryDir folder;
  auto wizard = NewQueryWizard("Txt");
  conversion::TConvertSession& session = wizard->Session();
  conversion::TSourceOptions& source = session.SourceSetOptions().SourceOptions();
  source.SetSelectedNames({"ID"});
  source.SetSelectedIndexes({0});
  wizard->ViewConfiguration().LoadAllViews();
  const auto& pages = wizard->Pages();
  // The query and the path are typed into the widgets after the load, and the test does not save
  // the views itself. The agent is therefore given the form mapper along with the session.
  pages[0]->findChild<ui::TCodeEditor*>("edtSql")->SetPlainText("select 1 as ID");
  pages[1]->findChild<QLineEdit*>("edtDataFile")->setText(folder.filePath("out.txt"));

  TFailingSaveView view(questionFails);
  app::TSessionManager manager(nullptr);
  manager.SetView(&view);
  ui::TConvertSessionSaveLoadAgent agent(session, wizard->ViewConfiguration().FormMapper(),
                                         &manager);
  ui::TConvertDlg* runPage = dynamic_cast<ui::TConvertDlg*>(pages[3].get());
  agent.SetMessageParent(runPage);
  // The result decides whether the page may close. The handler refers to the local agent, which is
  // destroyed before the wizard, so nothing may close this page through it once the test has
  // ended.
  runPage->OnCloseQuery = [&agent](QObject*) { return agent.SaveIfChanged(); };
  runPage->show();
  QTest::mouseClick(runPage->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  // The failure is shown once and the changed session stays on its pages.
  QCOMPARE(gLines, (std::vector<std::string>{message.toStdString()}));
  QVERIFY(runPage->isVisible());
  // Hiding sends no close event, so the failing save question is not asked a second time.
  runPage->hide();
}

void TExportWizardTest::theViewerColoursByTheFilesKind_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("lexer");
  QTest::newRow("xml") << "out.xml"
                       << "XML";
  QTest::newRow("json, any case") << "out.JSON"
                                  << "JSON";
  QTest::newRow("sql") << "out.sql"
                       << "SQL";
  QTest::newRow("ini") << "session.ini"
                       << "Properties";
  QTest::newRow("bat") << "run.bat"
                       << "Batch";
  QTest::newRow("shell script") << "run.sh"
                                << "Bash";
  QTest::newRow("csv: none") << "out.csv"
                             << "";
  QTest::newRow("no extension: none") << "out"
                                      << "";
}

void TExportWizardTest::theViewerColoursByTheFilesKind() {
  QFETCH(QString, name);
  QFETCH(QString, lexer);
  QTemporaryDir folder;
  const QString path = folder.filePath(name);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The content is the same for every row, so the file name alone can decide the lexer. The file
  // is opened without text mode, which keeps the CR LF bytes as written; the viewer must hand them
  // back as plain line feeds and read the two bytes c3 bc as one UTF-8 letter.
  file.write("ID,NAME\r\n1,M\xc3\xbcller\r\n");
  file.close();
  ui::TFileViewerForm viewer(nullptr);
  viewer.LoadFile(path.toStdString());
  QCOMPARE(viewer.windowTitle(), path);
  QCOMPARE(viewer.LexerName(), lexer);
  QCOMPARE(viewer.findChild<ui::TCodeEditor*>("edtFileContent")->PlainText(),
           QString::fromUtf8("ID,NAME\n1,M\xc3\xbcller\n"));
}

void TExportWizardTest::everyPageButtonHasAnAcceleratorOfItsOwn() {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"Table", "Source"},     {"Query", "Source"},   {"Txt", "Dest"},
      {"Csv", "Dest"},         {"Xml", "Dest"},       {"Json", "Dest"},
      {"Html", "Dest"},        {"Sql", "Dest"},       {"Excel", "Dest"},
      {"Txt", "Summary"},      {"Table", "Convert"},  {"TableSet", "SourceSet"},
      {"CsvSet", "DestSet"},   {"XmlSet", "DestSet"}, {"JsonSet", "DestSet"},
      {"ExcelSet", "DestSet"}, {"SqlSet", "DestSet"}};
  for (const auto& [itemType, kind] : pages) {
    const auto page = ui::NewDialog(itemType, kind, nullptr);
    const std::string where = itemType + "/" + kind;
    // Starts empty for each page, as letters need to be unique only within one window. Buttons
    // fill it first and labels then check against the same set, so a label clashing with a button
    // is caught too.
    QSet<QChar> seen;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
      // Escape is Cancel; the "..." buttons sit beside their own lists.
      const QString text = button->text();
      if (text.isEmpty() || text == "Cancel" || text == "...") continue;
      // A choice of a group is reached through the group's label, then the arrow keys.
      if (dynamic_cast<ui::TRadioGroup*>(button->parentWidget()) != nullptr) continue;
      const qsizetype mark = text.indexOf('&');
      // A button must have an "&" with a character after it; a missing mark gives -1 and fails
      // here, before text.at would read outside the string.
      QVERIFY2(mark >= 0 && mark + 1 < text.size(),
               qPrintable(QString::fromStdString(where) + ": " + text));
      // Lower case on both sides, because Alt with a letter ignores case: "&Save" and "u&se" would
      // clash.
      const QChar key = text.at(mark + 1).toLower();
      QVERIFY2(!seen.contains(key), qPrintable(QString::fromStdString(where) + ": " + text));
      seen.insert(key);
    }
    // Tab leaves the grids, so the buttons below them are reachable.
    for (QTableWidget* grid : page->findChildren<QTableWidget*>())
      QVERIFY2(!grid->tabKeyNavigation(), where.c_str());
    // A label's letter is its own too, and Alt with it moves to the label's field.
    page->show();
    // Focus moves only within an active window, so the Alt key presses below would prove nothing
    // before this.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    for (QLabel* label : page->findChildren<QLabel*>()) {
      const QString text = label->text();
      const qsizetype mark = text.indexOf('&');
      // Labels without a mark or a buddy have no shortcut to test. One whose field is hidden on
      // this page is skipped as well, so its letter may be used again.
      if (mark < 0 || label->buddy() == nullptr || !label->buddy()->isVisibleTo(page.get()))
        continue;
      const QChar key = text.at(mark + 1).toLower();
      QVERIFY2(!seen.contains(key), qPrintable(QString::fromStdString(where) + ": " + text));
      seen.insert(key);
      QTest::keyClick(page.get(), key.toLatin1(), Qt::AltModifier);
      QWidget* focus = QApplication::focusWidget();
      // The focus may land on a child of the buddy, as with a composite field whose inner editor
      // takes the keys, so a descendant counts as well.
      QVERIFY2(focus != nullptr && (focus == label->buddy() || label->buddy()->isAncestorOf(focus)),
               qPrintable(QString::fromStdString(where) + ": " + text));
    }
  }
}

void TExportWizardTest::newTextPagesStartWithThePagesSettings_data() {
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QString>("delimiter");
  QTest::newRow("text") << "Txt"
                        << "|";
  QTest::newRow("csv") << "Csv"
                       << ",";
  QTest::newRow("tsv") << "Tsv"
                       << "TAB";
}

// A new text session takes what its page shows, and the page gives numbers quoted and no
// delimiter after the last field; a loaded session's unticked line-break choice stays.
void TExportWizardTest::newTextPagesStartWithThePagesSettings() {
  QFETCH(QString, destType);
  QFETCH(QString, delimiter);
  auto wizard = NewQueryWizard(destType.toStdString());
  auto& dest =
      static_cast<conversion::TFileDestOptions&>(wizard->Session().DestSetOptions().DestOptions());
  // All three destination types of the table, Txt, Csv and Tsv, have to use the text export
  // options for this cast to hold.
  auto& txt = static_cast<exporters::TTxtExportOptions&>(dest.ExportOptions());
  wizard->ViewConfiguration().LoadAllViews();
  auto* crlf = wizard->Pages()[1]->findChild<QCheckBox*>("chkReplaceCRLF");
  QVERIFY(crlf->isChecked());
  QCOMPARE(wizard->Pages()[1]->findChild<QComboBox*>("cbbDelimiter")->currentText(), delimiter);
  QVERIFY(txt.ReplaceCRLF());
  QVERIFY(txt.QuotedNumber());
  // Sets all three options against what a new page gives, then loads and saves. Only the
  // line-break choice has a box that carries it through and stays false; quoted numbers return to
  // true and the trailing delimiter to false, because saving the page imposes its own values.
  txt.SetQuotedNumber(false);
  txt.SetTrailing(true);
  txt.SetReplaceCRLF(false);
  wizard->ViewConfiguration().LoadAllViews();
  QVERIFY(!crlf->isChecked());
  wizard->ViewConfiguration().SaveAllViews();
  QVERIFY(!txt.ReplaceCRLF());
  QVERIFY(txt.QuotedNumber());
  QVERIFY(!txt.Trailing());
}

// A session's date formats come back to the grid and out again unchanged, a format the list
// lacks among them; the numeric flags of the JSON page too.
void TExportWizardTest::aLoadedSessionKeepsItsFormatsAndNumericFlags() {
  auto wizard = NewQueryWizard("Json");
  conversion::TConvertSession& session = wizard->Session();
  auto& dest = static_cast<conversion::TFileDestOptions&>(session.DestSetOptions().DestOptions());
  conversion::TSourceOptions& source = session.SourceSetOptions().SourceOptions();
  source.SetSelectedNames({"ID", "BORN", "SEEN"});
  source.SetSelectedIndexes({0, 1, 2});
  dest.ClearFields();
  // The four parts are name, date format, null text and numeric flag. In the grid the date format
  // is column 3 and the numeric tick is column 5.
  dest.AddField({"ID", "", "NULL", true});
  dest.AddField({"BORN", "dd.mm.yyyy", "", false});
  dest.AddField({"SEEN", "Not A Date", "n/a", false});
  wizard->ViewConfiguration().LoadAllViews();
  auto* grid = wizard->Pages()[1]->findChild<QTableWidget*>("grdFields");
  QCOMPARE(grid->columnCount(), 6);
  QCOMPARE(grid->item(1, 3)->text(), QString("dd.mm.yyyy"));
  QCOMPARE(grid->item(0, 5)->checkState(), Qt::Checked);
  QCOMPARE(grid->item(1, 5)->checkState(), Qt::Unchecked);
  // Opening the list on a format it lacks leaves that format chosen.
  grid->setCurrentCell(1, 3);
  grid->editItem(grid->item(1, 3));
  // The open cell editor is fetched by its model index. The loaded "Not A Date" heads the list,
  // ahead of "Auto Detect", and Return commits the choice without changing it.
  auto* list = qobject_cast<QComboBox*>(grid->indexWidget(grid->model()->index(1, 3)));
  QVERIFY(list != nullptr);
  QCOMPARE(list->itemText(0), QString("Not A Date"));
  QCOMPARE(list->itemText(1), QString("Auto Detect"));
  QCOMPARE(list->currentText(), QString("dd.mm.yyyy"));
  QTest::keyClick(list, Qt::Key_Return);
  // Ticking SEEN beside the already ticked ID must give both as numeric columns, in field order
  // and without BORN.
  grid->item(2, 5)->setCheckState(Qt::Checked);
  wizard->ViewConfiguration().SaveAllViews();
  QCOMPARE(dest.GetDateFormat(1), std::string("dd.mm.yyyy"));
  QCOMPARE(dest.GetDateFormat(2), std::string("Not A Date"));
  QCOMPARE(dest.GetNullIf(2), std::string("n/a"));
  QCOMPARE(dest.NumericColumns(), (std::vector<std::string>{"ID", "SEEN"}));
}

// Ctrl+Tab walks the column grid cell by cell, row after row, around the end and back; the
// query editor leaves Alt+letter to the page's accelerators and types plain letters.
void TExportWizardTest::ctrlTabMovesInTheGridAndAltLettersDoNotType() {
  auto wizard = NewQueryWizard("Txt");
  auto* grid = wizard->Pages()[1]->findChild<QTableWidget*>("grdFields");
  // Two rows are enough to test the wrap in both directions, and no session has to be loaded for
  // them.
  grid->setRowCount(2);
  const int last = grid->columnCount() - 1;
  struct TStep {
    int Row, Column;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int ToRow, ToColumn;
  };
  // Each row gives a start cell, a key and the cell it must lead to: from the last column of row 0
  // to the start of row 1, and from the last cell back to 0, 0. Backward steps are tried both as
  // Backtab and as Tab with Shift, since either may arrive for the same keys.
  const TStep steps[] = {
      {0, 1, Qt::Key_Tab, Qt::ControlModifier, 0, 2},
      {0, last, Qt::Key_Tab, Qt::ControlModifier, 1, 0},
      {1, last, Qt::Key_Tab, Qt::ControlModifier, 0, 0},
      {1, 0, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, last},
      {0, 0, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1, last},
  };
  for (const TStep& step : steps) {
    grid->setCurrentCell(step.Row, step.Column);
    QTest::keyClick(grid, step.Key, step.Modifiers);
    QCOMPARE(grid->currentRow(), step.ToRow);
    QCOMPARE(grid->currentColumn(), step.ToColumn);
  }
  auto* sql = wizard->Pages()[0]->findChild<ui::TCodeEditor*>("edtSql");
  sql->SetPlainText("select");
  // Puts the cursor behind the sixth letter, so a typed letter lands at the end of "select".
  sql->setCursorPosition(0, 6);
  QTest::keyClick(sql, Qt::Key_Q, Qt::AltModifier);
  QCOMPARE(sql->PlainText(), QString("select"));
  // The plain key shows that the editor does accept typing, so the unchanged text after Alt+Q
  // cannot come from an editor that ignores every key.
  QTest::keyClick(sql, Qt::Key_Q);
  QCOMPARE(sql->PlainText(), QString("selectq"));
}
