/*
 * Tests the wizard's two Excel target pages, the one for a single workbook and the one for a
 * folder, largely with real workbooks that Python scripts write. Before each test, init sets up an
 * empty home folder, the session object factory, scripted dialogs that log to gLines and an
 * exception reporter that logs to gReports; the tests read these logs to see what the user would
 * have been told. On the workbook page, typing into edtDataFile is what sets things going: the
 * sheet list, the replace box and the rows per sheet follow from it. The workbook tests need
 * /usr/bin/python3 with openpyxl and xlwt.
 */
#include "UiTests.h"

#include "ui/UControls.h"
#include "ui/UDataConvertView.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelFolderContainOptions.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

void SaveScreenshot(QWidget* widget, const char* name);

namespace {

// The factory is owned here, while the conversion code is given just a raw pointer. It must
// therefore outlive every wizard of a test, and the pointer is withdrawn before the factory is
// freed.
std::unique_ptr<conversion::TLombericSessionObjectFactory> gFactory;
// One entry for each dialog, its parts separated by tabs, such as "MSG" with the message or
// "INPUT" with the title and the answer.
std::vector<std::string> gLines;
std::vector<std::string> gReports;
QByteArray gOldHome;
std::unique_ptr<QTemporaryDir> gHome;

std::unique_ptr<ui::TConvertWizard> NewWizard(const char* convertType, const char* destType) {
  auto options = conversion::TConvertTypeOptions::FromConvertType(convertType);
  options->SetDestType(destType);
  return std::make_unique<ui::TConvertWizard>(*options, nullptr);
}

// Both the name and the type must match, so a control of another class also ends the program
// through qFatal. Tests that only ask for visibility look the control up as a plain QWidget.
template <class T>
T* Find(QWidget& page, const char* name) {
  T* control = page.findChild<T*>(name);
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

// Runs a Python script that writes the workbook at argv[1] with openpyxl or xlwt.
void MakeWorkbook(const QString& path, const char* script) {
  // With -c the script is an argument of its own and the path arrives in it as sys.argv[1].
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, path});
  // A false result means that Python did not start or did not finish within a minute. Like the
  // check below, this one leaves only the helper; the calling test goes on.
  QVERIFY(python.waitForFinished(60000));
  QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

// Only the listed items are returned. A name that stands in the edit field without being in the
// list does not appear.
QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int index = 0; index < combo->count(); ++index) items << combo->itemText(index);
  return items;
}

// Sheets "Empty" (no cell), "B" and "Data" with rows, in that order.
constexpr const char* kXlsxScript =
    "import sys, openpyxl\n"
    "book = openpyxl.Workbook()\n"
    "book.active.title = 'Empty'\n"
    "book.create_sheet('B').append(['ID', 'NAME'])\n"
    "book.create_sheet('Data').append(['X'])\n"
    "book.save(sys.argv[1])\n";
// xlwt writes the old xls format, which openpyxl does not. "Empty" again has no cell, so "Rows" is
// the one sheet to be offered.
constexpr const char* kXlsScript =
    "import sys, xlwt\n"
    "book = xlwt.Workbook()\n"
    "book.add_sheet('Empty')\n"
    "book.add_sheet('Rows').write(0, 0, 'ID')\n"
    "book.save(sys.argv[1])\n";
// Only "Other" holds rows: a chosen "Data" is not among the sheets.
constexpr const char* kOtherScript =
    "import sys, openpyxl\n"
    "book = openpyxl.Workbook()\n"
    "book.active.title = 'Other'\n"
    "book.active.append([1, 2])\n"
    "book.save(sys.argv[1])\n";

}  // namespace

// HOME is changed and the factory registered before a test builds its wizard. Both logs are
// emptied, as they are globals and would still hold the lines of the test before.
void TExcelPagesTest::init() {
  gOldHome = qgetenv("HOME");
  gHome = std::make_unique<QTemporaryDir>();
  qputenv("HOME", gHome->path().toUtf8());
  gFactory = conversion::TLombericSessionObjectFactory::Create();
  conversion::SetSessionObjectFactory(gFactory.get());
  gLines.clear();
  gReports.clear();
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gLines.push_back(line); }));
  foundation::TExceptionStat::SetReporter(
      [](const std::string& message) { gReports.push_back(message); });
}

// The reporter and the dialogs are removed first, so nothing can log any more. The factory is
// unregistered before it is freed, and HOME points to the old folder again before the temporary
// one is deleted.
void TExcelPagesTest::cleanup() {
  foundation::TExceptionStat::SetReporter({});
  ui::SetDialogs(nullptr);
  conversion::SetSessionObjectFactory(nullptr);
  gFactory.reset();
  qputenv("HOME", gOldHome);
  gHome.reset();
}

void TExcelPagesTest::theOneWorkbookPageHasItsControlsAndProposesAnXlsx() {
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  QCOMPARE(page.objectName(), QString("SaveExcelDlg"));
  auto* file = Find<QLineEdit>(page, "edtDataFile");
  // A query has no table to take a name from, and the proposal is query.xlsx in the documents
  // folder.
  QCOMPARE(file->text(), QString::fromStdString(ui::DocumentsFolder() + "query.xlsx"));
  QCOMPARE(file->property("filter").toString(),
           QString("Excel 2007 file (*.xlsx)|*.xlsx|Excel file (*.xls)|*.xls"));
  QVERIFY(Find<QWidget>(page, "cbbEncoding")->isHidden());
  QVERIFY(Find<QWidget>(page, "lblEncoding")->isHidden());
  QVERIFY(Find<QTableWidget>(page, "grdFields")->isColumnHidden(4));
  QCOMPARE(Find<QCheckBox>(page, "chkNewFile")->text(), QString("&Replace Existing File"));
  // A file that does not exist yet offers no replacing.
  QVERIFY(!Find<QCheckBox>(page, "chkNewFile")->isEnabled());
  // This is the value before any file name has been typed. Typing an .xlsx name raises it to
  // 1048576, as the rows test below expects.
  QCOMPARE(Find<QSpinBox>(page, "edtRecordsPerSheet")->value(), 65536);
}

// An index of -1 means that the edit field shows a name while no item of the list is selected. An
// empty script means that no workbook is made, so the file is missing.
void TExcelPagesTest::sheetListsKeepTheChosenName_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("replaceEnabled");
  // Empty sheets are not offered; a listed sheet is selected by its own name only.
  QTest::newRow("xlsx, chosen sheet listed")
      << "book.xlsx" << kXlsxScript << "Data" << QStringList{"B", "Data"} << "Data" << 1 << true;
  QTest::newRow("xlsx, chosen sheet missing: kept, nothing selected")
      << "other.xlsx" << kOtherScript << "Data" << QStringList{"Other"} << "Data" << -1 << true;
  QTest::newRow("no name chosen yet: Data")
      << "other2.xlsx" << kOtherScript << "" << QStringList{"Other"} << "Data" << -1 << true;
  QTest::newRow("xls made by another program")
      << "book.xls" << kXlsScript << "Rows" << QStringList{"Rows"} << "Rows" << 0 << true;
  QTest::newRow("missing file: empty list, name kept")
      << "missing.xlsx"
      << ""
      << "Mine" << QStringList{} << "Mine" << -1 << false;
}

void TExcelPagesTest::sheetListsKeepTheChosenName() {
  QFETCH(QString, fileName);
  QFETCH(QString, script);
  QFETCH(QString, chosen);
  QFETCH(QStringList, listed);
  QFETCH(QString, shown);
  QFETCH(int, index);
  QFETCH(bool, replaceEnabled);
  QTemporaryDir folder;
  const QString path = folder.filePath(fileName);
  if (!script.isEmpty()) MakeWorkbook(path, script.toUtf8().constData());
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  auto* sheet = Find<QComboBox>(page, "cbbSheetName");
  // The name has to be in the field before the path is set, because setting the path reads the
  // workbook and then looks for that name among the sheets.
  sheet->setEditText(chosen);
  Find<QLineEdit>(page, "edtDataFile")->setText(path);
  QVERIFY2(gReports.empty(), gReports.empty() ? "" : gReports[0].c_str());
  QCOMPARE(Items(sheet), listed);
  QCOMPARE(sheet->currentText(), shown);
  QCOMPARE(sheet->currentIndex(), index);
  QCOMPARE(Find<QCheckBox>(page, "chkNewFile")->isEnabled(), replaceEnabled);

  // The session's sheet name, shown again, is chosen the same way.
  auto& dest =
      dynamic_cast<conversion::TFileDestOptions&>(wizard->Session().DestSetOptions().DestOptions());
  auto& excel = dynamic_cast<exporters::TExcelExportOptions&>(dest.ExportOptions());
  // The option objects belong to the session and are filled by this save, so the references taken
  // above show the new values without being fetched again.
  wizard->ViewConfiguration().SaveAllViews();
  QCOMPARE(excel.SheetName(), shown.toStdString());
  // The save type is the same in every row, also for the missing file, whose replace box is
  // disabled.
  QCOMPARE(excel.SaveType(), std::string("Replace"));
  // The name now comes from the session instead of the keyboard. A listed one must be selected
  // again, and one that is not listed must again leave the index at -1.
  wizard->ViewConfiguration().LoadAllViews();
  QCOMPARE(sheet->currentText(), shown);
  QCOMPARE(sheet->currentIndex(), index);
}

void TExcelPagesTest::anUnreadableWorkbookIsReportedAndThePageStaysUsable() {
  QTemporaryDir folder;
  const QString path = folder.filePath("broken.xlsx");
  QFile broken(path);
  QVERIFY(broken.open(QIODevice::WriteOnly));
  broken.write("not a workbook");
  // Closing writes the buffered text to the disk before the page opens the file.
  broken.close();
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  auto* sheet = Find<QComboBox>(page, "cbbSheetName");
  sheet->setEditText("Mine");
  Find<QLineEdit>(page, "edtDataFile")->setText(path);
  // A workbook the page cannot read is no fault of the program: Next says why.
  QCOMPARE(gReports.size(), std::size_t(0));
  QCOMPARE(sheet->count(), 0);
  QCOMPARE(sheet->currentText(), QString("Mine"));
  // Another name lists again.
  Find<QLineEdit>(page, "edtDataFile")->setText(folder.filePath("new.xlsx"));
  // There is no file new.xlsx, so there is nothing to list. The typed sheet name has outlived both
  // the failed read and the change of file.
  QCOMPARE(sheet->currentText(), QString("Mine"));
  QCOMPARE(gReports.size(), std::size_t(0));
}

namespace {

// What the reading line shows, and under which pointer, each time it is painted.
class TPaintWatch : public QObject {
 public:
  std::vector<std::pair<QString, Qt::CursorShape>> Seen;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Paint events are recorded because a text that is set but never painted would not be seen by
    // the user. The cast is valid as long as the filter is installed on labels only.
    if (event->type() == QEvent::Paint) {
      // overrideCursor is null when no busy pointer is set; that is recorded as the ordinary
      // arrow.
      const QCursor* cursor = QApplication::overrideCursor();
      Seen.emplace_back(static_cast<QLabel*>(watched)->text(),
                        cursor == nullptr ? Qt::ArrowCursor : cursor->shape());
    }
    // Returning false passes the event on, so the label is painted as usual.
    return false;
  }
};

}  // namespace

void TExcelPagesTest::theReadOfAWorkbookIsShownWhileItLasts() {
  QTemporaryDir folder;
  const QString path = folder.filePath("book.xlsx");
  MakeWorkbook(path, kXlsxScript);
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  page.show();
  // A window that is not yet on the screen gets no paint events, so the watch would see nothing.
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  auto* line = Find<QLabel>(page, "lblReadWorkbook");
  TPaintWatch watch;
  line->installEventFilter(&watch);
  // The whole read happens inside this call, so the filter is needed just around it. The line must
  // be painted at once, without waiting for the event loop to run again.
  Find<QLineEdit>(page, "edtDataFile")->setText(path);
  line->removeEventFilter(&watch);
  // Painted before the read, under the busy pointer; empty again, the pointer back, after it.
  const std::pair<QString, Qt::CursorShape> reading{"Reading the workbook \"" + path + "\"...",
                                                    Qt::WaitCursor};
  QVERIFY(std::find(watch.Seen.begin(), watch.Seen.end(), reading) != watch.Seen.end());
  QCOMPARE(line->text(), QString());
  // No override cursor is left, so each one that was set has also been taken back.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(Items(Find<QComboBox>(page, "cbbSheetName")), (QStringList{"B", "Data"}));
  page.hide();
}

// The limit follows the extension: 70000 rows are cut to 65536 for a.xls but kept for a.XLSX. A
// number equal to the limit passes without a message.
void TExcelPagesTest::rowsPerSheetFollowTheWritersRule_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<int>("typed");
  QTest::addColumn<int>("kept");
  QTest::addColumn<QString>("message");
  QTest::newRow("xls at its limit") << "a.xls" << 65536 << 65536 << "";
  QTest::newRow("xls above") << "a.xls" << 70000 << 65536 << "xls file sheet max records 65536.";
  QTest::newRow("XLS in capitals")
      << "a.XLS" << 70000 << 65536 << "xls file sheet max records 65536.";
  QTest::newRow("XLSX in capitals is xlsx") << "a.XLSX" << 70000 << 70000 << "";
  QTest::newRow("xlsm is xlsx") << "a.xlsm" << 1048576 << 1048576 << "";
  QTest::newRow("xlsx above") << "a.xlsx" << 2000000 << 1048576
                              << "xlsx file sheet max records 1048576.";
  QTest::newRow("no extension is xls")
      << "a." << 70000 << 65536 << "xls file sheet max records 65536.";
}

void TExcelPagesTest::rowsPerSheetFollowTheWritersRule() {
  QFETCH(QString, fileName);
  QFETCH(int, typed);
  QFETCH(int, kept);
  QFETCH(QString, message);
  QTemporaryDir folder;
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  Find<QLineEdit>(page, "edtDataFile")->setText(folder.filePath(fileName));
  auto* rows = Find<QSpinBox>(page, "edtRecordsPerSheet");
  const bool xlsx = fileName.toLower().endsWith("xlsx") || fileName.endsWith("xlsm");
  // The file name alone already puts the limit of its type into the field, before anything is
  // typed there.
  QCOMPARE(rows->value(), xlsx ? 1048576 : 65536);
  gLines.clear();
  // Too large a number is set back to the limit with a single message: 2000000 for a.xlsx becomes
  // 1048576. For a.xls the field already holds 65536, so typing 65536 changes nothing.
  rows->setValue(typed);
  QCOMPARE(rows->value(), kept);
  std::vector<std::string> expected;
  if (!message.isEmpty()) expected.push_back("MSG\t" + message.toStdString());
  QCOMPARE(gLines, expected);
}

void TExcelPagesTest::newSheetIsAddedAndAnEmptyNameRefused() {
  QTemporaryDir folder;
  const QString path = folder.filePath("book.xlsx");
  MakeWorkbook(path, kXlsxScript);
  auto wizard = NewWizard("QueryToSelectFile", "Excel");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  Find<QLineEdit>(page, "edtDataFile")->setText(path);
  auto& dialogs = dynamic_cast<ui::TScriptedDialogs&>(ui::Dialogs());
  auto* sheet = Find<QComboBox>(page, "cbbSheetName");
  auto* button = Find<QPushButton>(page, "btnNewSheet");
  // An answer must be queued before the click, because the question is asked and answered while
  // click() runs.
  dialogs.Queue(ui::TAnswer::OK, "Totals");
  button->click();
  dialogs.Queue(ui::TAnswer::Cancel);
  button->click();
  dialogs.Queue(ui::TAnswer::OK, "");
  button->click();
  QCOMPARE(gLines, (std::vector<std::string>{"INPUT\tNew Sheet\tTotals", "INPUT\tNew Sheet\tCancel",
                                             "INPUT\tNew Sheet\t"}));
  // Of the three answers only the confirmed name is added, at the end of the list. Cancel and the
  // empty name change neither the list nor the chosen sheet.
  QCOMPARE(Items(sheet), (QStringList{"B", "Data", "Totals"}));
  QCOMPARE(sheet->currentText(), QString("Totals"));

  // The destination page refuses an empty sheet name, and its file check leaves no file.
  const QString fresh = folder.filePath("fresh.xlsx");
  Find<QLineEdit>(page, "edtDataFile")->setText(fresh);
  // A name of blanks counts as empty. The file name is valid here, so the sheet name is the one
  // thing to be refused.
  sheet->setEditText("  ");
  gLines.clear();
  ui::TDataConvertController* dest = wizard->ViewConfiguration().FormMapper().Controllers()[1];
  QVERIFY(!dest->ValidateAll());
  QCOMPARE(gLines, std::vector<std::string>{"MSG\tchoice or input sheet name"});
  QVERIFY(!QFileInfo::exists(fresh));
  sheet->setEditText("Totals");
  // A typed name is enough: the file does not exist yet and has no sheets to list.
  QVERIFY(dest->ValidateAll());
  QVERIFY(!QFileInfo::exists(fresh));
}

void TExcelPagesTest::theFolderPageTypesLimitsAndMessages() {
  auto wizard = NewWizard("TableSetToSelectFileSet", "ExcelSet");
  ui::TWizardDlg& page = *wizard->Pages()[1];
  QCOMPARE(page.objectName(), QString("SaveExcelSetDlg"));
  auto* folder = Find<QLineEdit>(page, "edtDataFolder");
  auto* type = dynamic_cast<ui::TRadioGroup*>(Find<QWidget>(page, "rgFileType"));
  QVERIFY(type != nullptr);
  auto* rows = Find<QSpinBox>(page, "edtRecordsPerSheet");
  QVERIFY(Find<QWidget>(page, "cbbEncoding")->isHidden());
  const QString proposed =
      QString::fromStdString(foundation::GetDocumentsPath() + "/export_tables");
  QCOMPARE(folder->text(), proposed);
  // The proposed folder is a real directory by the time the wizard has been built.
  QVERIFY(QFileInfo(proposed).isDir());
  QCOMPARE(type->Items(), (std::vector<std::string>{"Xls (Excel)", "Xlsx (Excel 2007)"}));
  QCOMPARE(type->SelectedText(), std::string("Xls (Excel)"));

  struct TCase {
    // The index follows the order of the group's items: 0 is xls and 1 is xlsx. A typed value of 0
    // means that nothing is typed, so the case checks the limit that the pick itself puts into the
    // field.
    int typeIndex;
    int typed;
    int kept;
    const char* message;
  };
  const TCase cases[] = {{1, 0, 1048576, nullptr},
                         {1, 2000000, 1048576, "xlsx file sheet max records 1048576."},
                         {1, 70000, 70000, nullptr},
                         {0, 0, 65536, nullptr},
                         {0, 70000, 65536, "xls file sheet max records 65536."}};
  // The cases run one after another on the same page, and each starts from the rows the last one
  // left. The fourth finds 70000 in the field, and picking xls must bring it to 65536.
  for (const TCase& c : cases) {
    type->PickItem(c.typeIndex);
    if (c.typed != 0) {
      gLines.clear();
      rows->setValue(c.typed);
      QCOMPARE(gLines, c.message == nullptr
                           ? std::vector<std::string>{}
                           : std::vector<std::string>{std::string("MSG\t") + c.message});
    }
    QCOMPARE(rows->value(), c.kept);
  }

  auto& contain = dynamic_cast<exporters::TExcelFolderContainOptions&>(
      dynamic_cast<conversion::TNItemDestSetOptions&>(wizard->Session().DestSetOptions())
          .ContainOptions());
  // The type and the rows are made valid first, so the refusals that follow can come only from the
  // folder.
  type->PickItem(1);
  rows->setValue(5000);
  QTemporaryDir temporary;
  // Blanks count as no folder chosen. A named folder that does not exist is refused with its path
  // in the message and is not created by the check.
  const struct {
    QString folder;
    std::string message;
  } refusals[] = {{"  ", "Please choice data file folder."},
                  {temporary.filePath("none"),
                   "Directory \"" + temporary.filePath("none").toStdString() + "\" not exists."}};
  ui::TDataConvertController* dest = wizard->ViewConfiguration().FormMapper().Controllers()[1];
  for (const auto& refusal : refusals) {
    folder->setText(refusal.folder);
    gLines.clear();
    QVERIFY(!dest->ValidateAll());
    QCOMPARE(gLines, std::vector<std::string>{"MSG\t" + refusal.message});
  }
  folder->setText(temporary.path());
  QVERIFY(dest->ValidateAll());
  wizard->ViewConfiguration().SaveAllViews();
  QCOMPARE(contain.DestFolder(), temporary.path().toStdString());
  QCOMPARE(contain.FileType(), std::string("Xlsx (Excel 2007)"));
  QCOMPARE(contain.RecordLimit(), 5000);
  // A type the group lacks shows as the first with that type's rows, then the session's rows.
  contain.SetFileType("Csv");
  // The 100 tells the two steps of loading apart: picking the first type puts 65536 into the
  // field, and the session's rows must be set after that. In the opposite order the field would
  // end at 65536.
  contain.SetRecordLimit(100);
  wizard->ViewConfiguration().LoadAllViews();
  QCOMPARE(type->SelectedText(), std::string("Xls (Excel)"));
  QCOMPARE(rows->value(), 100);
}
