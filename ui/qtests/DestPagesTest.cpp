/*
 * Drives the target pages of the convert wizard and checks which controllers and packages a
 * destination type gets, and whether page values survive Back and Next, another source table and a
 * session file. The tests build a wizard with NewWizard, take its second page and second
 * controller as the target, and work the controls by object name. Edits are written as
 * "name=value" texts that SetValues types in and CompareValues reads back, so both directions must
 * use the same text form for a control. The shared gWorld is started before a test and stopped
 * after it, inside a home folder of the test's own.
 */
#include "UiTests.h"

#include "PageWorld.h"

#include "ui/UControls.h"
#include "ui/UDestPages.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UWizardFactory.h"
#include "ui/UWizardLauncher.h"
#include "ui/UWizardPages.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UDataReader.h"
#include "conversion/UFileSourceOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "platform/TypeName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

ui_tests::TPageWorld gWorld;
// This refers to a member of gWorld, so it must stay below it: objects of one file are initialized
// in the order they are defined.
std::vector<std::string>& gLines = gWorld.Lines;

// typeid looks through the reference to the real object, so a controller passed as its base class
// is still named by its derived class.
QString ClassOf(const foundation::TObject& object) {
  return QString::fromStdString(platform::ShortClassName(typeid(object)));
}

// The class of a controller and of its sub-controllers: "A>B+C".
QString TreeOf(const ui::TDataConvertController& controller) {
  // The tree is written depth first: a controller's own class, then ">" and its sub-controllers
  // joined by "+", each followed at once by its own subtree. A controller without subs is just its
  // name.
  QString tree = ClassOf(controller);
  QString subs;
  for (const ui::TDataConvertController* sub : controller.SubControllers())
    subs += (subs.isEmpty() ? "" : "+") + TreeOf(*sub);
  return subs.isEmpty() ? tree : tree + ">" + subs;
}

// The destination type has to be set before the wizard is made, because the wizard receives the
// options through its constructor.
std::unique_ptr<ui::TConvertWizard> NewWizard(const QString& convertType, const QString& destType) {
  auto options = conversion::TConvertTypeOptions::FromConvertType(convertType.toStdString());
  options->SetDestType(destType.toStdString());
  return std::make_unique<ui::TConvertWizard>(*options, nullptr);
}

// qFatal ends the whole test program, so a misspelled control name does not merely fail one test.
// In return the callers use the pointer without checking it.
QWidget* ControlOf(QWidget* page, const QString& name) {
  auto* control = page->findChild<QWidget*>(name);
  if (control == nullptr) qFatal("no control %s", qPrintable(name));
  return control;
}

// What a user does to the control: a listed item is picked, other text typed, a box ticked.
void SetValue(QWidget* page, const QString& name, const QString& value) {
  QWidget* control = ControlOf(page, name);
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // findText compares the whole text with its case. A text that is not listed goes to
    // setEditText, which has an effect only on an editable combo box.
    const int index = combo->findText(value);
    if (index >= 0) {
      combo->setCurrentIndex(index);
      // setCurrentIndex does not send activated, which Qt keeps for picks by the user. Without
      // this line, code connected to that signal would not run.
      emit combo->activated(index);
    } else {
      combo->setEditText(value);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(value);
  } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
    // Only "1" ticks the box; any other text clears it.
    box->setChecked(value == "1");
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    // A text that is no number counts as 0, and the spin box then forces the value into its own
    // range.
    spin->setValue(value.toInt());
  } else if (auto* group = dynamic_cast<ui::TRadioGroup*>(control)) {
    // dynamic_cast goes by the C++ class and needs no Q_OBJECT in TRadioGroup. A text that matches
    // no item leaves the selection as it was.
    const auto items = group->Items();
    for (std::size_t item = 0; item < items.size(); ++item)
      if (QString::fromStdString(items[item]) == value) group->PickItem(static_cast<int>(item));
  }
}

// The counterpart of SetValue: a box reads as "1" or "0" and a number as plain digits, so a pair
// that was typed in can be compared unchanged.
QString ValueOf(QWidget* page, const QString& name) {
  QWidget* control = ControlOf(page, name);
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked() ? "1" : "0";
  if (auto* spin = qobject_cast<QSpinBox*>(control)) return QString::number(spin->value());
  if (auto* group = dynamic_cast<ui::TRadioGroup*>(control))
    return QString::fromStdString(group->SelectedText());
  // A control of another kind reads as an empty text, which also equals an expected value that is
  // empty.
  return {};
}

// "name=value" pairs; "{dir}" stands for the test's folder.
void SetValues(QWidget* page, const QStringList& values, const QString& dir) {
  // The name ends at the first "=" and the rest is the value, so a value may itself contain "=".
  // "edtDataFile={dir}/mine.txt" sets edtDataFile to the folder followed by /mine.txt. Pairs are
  // applied in list order, which matters where one control changes another: a new workbook name
  // resets the rows per sheet, so the file has to come first.
  for (const QString& pair : values)
    SetValue(page, pair.section('=', 0, 0), pair.section('=', 1).replace("{dir}", dir));
}

// A failed QVERIFY2 returns from this helper only: the test is marked as failed, the remaining
// pairs are skipped and the caller goes on. The "when" text tells which of several comparisons
// with the same values failed.
void CompareValues(QWidget* page, const QStringList& values, const QString& dir, const char* when) {
  for (const QString& pair : values) {
    const QString name = pair.section('=', 0, 0);
    const QString expected = pair.section('=', 1).replace("{dir}", dir);
    QVERIFY2(ValueOf(page, name) == expected,
             qPrintable(QString(when) + ": " + name + " is \"" + ValueOf(page, name) +
                        "\", expected \"" + expected + "\""));
  }
}

// What a user's pick does: the item becomes current and the combo says it was activated.
void Pick(QComboBox* combo, const QString& text) {
  // If the text is not listed, the check leaves this function before the index -1 could clear the
  // combo box.
  const int index = combo->findText(text);
  QVERIFY2(index >= 0, qPrintable(text));
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// A file as the source, as a file import has it.
class TFileSource : public conversion::TFileSourceOptions {
 public:
  // There is no reader behind this source. It serves tests that need only the name of the source
  // file.
  std::unique_ptr<conversion::TDataReader> CreateDataReader() override { return nullptr; }
};

}  // namespace

void TDestPagesTest::init() {
  // No delimiter or quote remembered from an earlier test.
  UseFreshHome();
  // The fresh home is in place before the world starts and is dropped only after the world has
  // stopped, so the world never runs with the real home folder.
  gWorld.Start();
}

void TDestPagesTest::cleanup() {
  gWorld.Stop();
  DropFreshHome();
}

void TDestPagesTest::formatPartsAreMadeByRole_data() {
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QString>("oneFile");
  QTest::addColumn<QString>("folder");
  // Both expected trees end in the same format controller, which is what the test is about. For
  // "Csv" the one-file tree ends in "TDestFileController+TTxtExportController"; the three text
  // types share that controller.
  const auto row = [](const char* type, const QString& format) {
    QTest::newRow(type) << type
                        << "T1ItemDestSetController>TFileDestController>TDestFileController+" +
                               format
                        << "TNItemDestSetController>TFolderContainController>"
                           "TDestFolderController+" +
                               format;
  };
  row("Txt", "TTxtExportController");
  row("Csv", "TTxtExportController");
  row("Tsv", "TTxtExportController");
  row("Xml", "TXmlExportController");
  row("Json", "TJsonExportController");
  row("Html", "THtmlExportController");
  row("Sql", "TSqlExportController");
  // Workbooks in a folder have a folder page of their own (file type, rows per sheet).
  QTest::newRow("Excel")
      << "Excel"
      << "T1ItemDestSetController>TFileDestController>TDestFileController+TExcelExportController"
      << "TNItemDestSetController>TExcelFolderContainController";
}

// The one-file page of a type and its folder page get the same format part, by the type's
// role; a part handed the package of another format fails with the cast message.
void TDestPagesTest::formatPartsAreMadeByRole() {
  // First the controller trees of two whole wizards are compared, then the package made for the
  // one-file options, and last a format part is given a package it must refuse.
  QFETCH(QString, destType);
  QFETCH(QString, oneFile);
  QFETCH(QString, folder);
  auto single = NewWizard("TableToSelectFile", destType);
  QCOMPARE(TreeOf(*single->ViewConfiguration().FormMapper().Controllers()[1]), oneFile);
  // The folder types carry the same name with "Set" added, so "Csv" is asked for as "CsvSet" here.
  auto many = NewWizard("TableSetToSelectFileSet", destType + "Set");
  QCOMPARE(TreeOf(*many->ViewConfiguration().FormMapper().Controllers()[1]), folder);

  auto options = conversion::TConvertTypeOptions::FromConvertType("TableToSelectFile");
  options->SetDestType(destType.toStdString());
  auto packages = ui::NewConvertUIPackage(*options);
  auto* file = dynamic_cast<ui::TFileDestUIPackage*>(packages->DestArea.get());
  QVERIFY(file != nullptr);
  // The package name is derived from the tree: the part after the first "+" is
  // "TTxtExportController", which turns into "TTxtExportUIPackage".
  const QString format = oneFile.section('+', 1).replace("Controller", "UIPackage");
  QCOMPARE(ClassOf(file->ExportPackage()), format);

  std::unique_ptr<ui::TFileExportController> part = ui::NewFileExportController("Xml");
  // The part is the Xml one in every row, so the package must never be Xml: the Txt row uses Json,
  // all others use Txt. Init therefore has to throw each time.
  auto other = ui::NewFileExportUIPackage(destType == "Txt" ? "Json" : "Txt");
  try {
    part->Init(other.get());
    QFAIL("a package of another format was taken");
  } catch (const std::exception& error) {
    // Comparing the position with 0 demands that the message begins with "Cast Error", not just
    // that it contains it.
    QVERIFY2(std::string(error.what()).find("Cast Error") == 0, error.what());
  }
}

// The first list is typed while table T1 is chosen, the second is what the page must show after T2
// is picked. In the text row the header tick returns to 1 with the new table, while delimiter,
// quote, line-break replacement and encoding stay.
void TDestPagesTest::backAndNextKeepTheFormatsValues_data() {
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QStringList>("edits");
  QTest::addColumn<QStringList>("afterOtherTable");
  QTest::newRow("text")
      << "Txt" << QStringList{"edtDataFile={dir}/mine.txt",
                              "cbbDelimiter=#",
                              "cbbQuote=None",
                              "chkHeader=0",
                              "chkReplaceCRLF=0",
                              "cbbEncoding=ANSI"}
      << QStringList{"edtDataFile={dir}/t2.txt", "cbbDelimiter=#",  "cbbQuote=None", "chkHeader=1",
                     "chkReplaceCRLF=0",         "cbbEncoding=ANSI"};
  QTest::newRow("csv") << "Csv" << QStringList{"edtDataFile={dir}/mine.csv", "cbbDelimiter=;"}
                       << QStringList{"edtDataFile={dir}/t2.csv", "cbbDelimiter=;"};
  // The names for table T2 come from the table: the record is "T2" and the root is the same with
  // an "S" added. The node type is a choice of the format and stays.
  QTest::newRow("xml") << "Xml"
                       << QStringList{"edtDataFile={dir}/mine.xml", "edtRootName=Things",
                                      "edtRecordName=Thing", "cbbFieldNodeType=Attribute"}
                       << QStringList{"edtDataFile={dir}/t2.xml", "edtRootName=T2S",
                                      "edtRecordName=T2", "cbbFieldNodeType=Attribute"};
  QTest::newRow("json") << "Json"
                        << QStringList{"edtDataFile={dir}/mine.json", "cbbJsonFormat=JSON Lines",
                                       "edtArrayName=rows"}
                        << QStringList{"edtDataFile={dir}/t2.json", "cbbJsonFormat=JSON Lines",
                                       "edtArrayName=T2"};
  QTest::newRow("html") << "Html"
                        << QStringList{"edtDataFile={dir}/mine.html", "cbbEncoding=Unicode"}
                        << QStringList{"edtDataFile={dir}/t2.html", "cbbEncoding=Unicode"};
  // The database type and the key survive the change of table, but the mode goes from Update back
  // to Insert.
  QTest::newRow("sql") << "Sql"
                       << QStringList{"edtDataFile={dir}/mine.sql", "cbbDBType=PostgreSQL",
                                      "edtTable=people", "cbbMode=Update", "edtUpdateKey=ID"}
                       << QStringList{"edtDataFile={dir}/t2.sql", "cbbDBType=PostgreSQL",
                                      "edtTable=T2", "cbbMode=Insert", "edtUpdateKey=ID"};
  // The new table gets an .xlsx name although the user had typed an .xls one. The rows per sheet
  // follow the new name, so the typed 500 gives way to 1048576, the limit for xlsx.
  QTest::newRow("excel") << "Excel"
                         << QStringList{"edtDataFile={dir}/mine.xls", "cbbSheetName=Mine",
                                        "edtRecordsPerSheet=500", "chkNewFile=1"}
                         << QStringList{"edtDataFile={dir}/t2.xlsx", "cbbSheetName=T2",
                                        "edtRecordsPerSheet=1048576", "chkNewFile=1"};
}

// Back and Next with the same table keep every value of the target page, in the page and in
// the model; another table proposes its own file in the same folder and its own names, while
// the user's choices of the format stay.
void TDestPagesTest::backAndNextKeepTheFormatsValues() {
  QFETCH(QString, destType);
  QFETCH(QStringList, edits);
  QFETCH(QStringList, afterOtherTable);
  QTemporaryDir dir;
  auto wizard = NewWizard("TableToSelectFile", destType);
  QWidget* source = wizard->Pages()[0].get();
  QWidget* target = wizard->Pages()[1].get();
  auto* table = source->findChild<QComboBox*>("cbbSourceTable");
  Pick(table, "T1");
  // The test shows and hides the pages itself, since no dialog loop runs here. SourceNext is then
  // expected to bring up the target page.
  source->show();
  wizard->SourceNext();
  QVERIFY(target->isVisible());
  SetValues(target, edits, dir.path());

  // Back is played by swapping the visible page, so nothing is saved on the way. Next follows with
  // T1 still chosen and must not overwrite the edits with new proposals.
  target->hide();
  source->show();
  wizard->SourceNext();
  CompareValues(target, edits, dir.path(), "Back and Next");

  // The page has not been saved since the edits: the new table starts from what it shows.
  target->hide();
  source->show();
  Pick(table, "T2");
  wizard->SourceNext();
  // For the text row, mine.txt turns into t2.txt in the same folder: the name comes from the table
  // in small letters, the folder from what was on the page.
  CompareValues(target, afterOtherTable, dir.path(), "another table");
  // What the page shows is what the model took.
  wizard->ViewConfiguration().SaveAllViews();
  // Loading fills the controls from the model again, so a value that the save had missed would now
  // differ from the list.
  wizard->ViewConfiguration().LoadAllViews();
  CompareValues(target, afterOtherTable, dir.path(), "another table, saved and shown again");
  for (auto& page : wizard->Pages()) page->hide();
}

// The rows cover one file per format and one folder per format. Folder rows give edtDataFolder
// instead of a file and type no root, record, array or table name.
void TDestPagesTest::aSessionFileGivesThePageBackItsValues_data() {
  QTest::addColumn<QString>("convertType");
  QTest::addColumn<QString>("destType");
  QTest::addColumn<QStringList>("edits");
  const QString one = "TableToSelectFile";
  const QString many = "TableSetToSelectFileSet";
  QTest::newRow("text") << one << "Txt" << QStringList{"edtDataFile={dir}/out.txt",
                                                       "cbbDelimiter=#",
                                                       "cbbQuote=None",
                                                       "chkHeader=1",
                                                       "chkReplaceCRLF=0",
                                                       "cbbEncoding=ANSI"};
  QTest::newRow("xml") << one << "Xml"
                       << QStringList{"edtDataFile={dir}/out.xml", "edtRootName=Things",
                                      "edtRecordName=Thing", "cbbFieldNodeType=Attribute"};
  QTest::newRow("json") << one << "Json"
                        << QStringList{"edtDataFile={dir}/out.json", "cbbJsonFormat=JSON Lines",
                                       "edtArrayName=rows"};
  QTest::newRow("html") << one << "Html"
                        << QStringList{"edtDataFile={dir}/out.html", "cbbEncoding=Unicode"};
  QTest::newRow("sql") << one << "Sql"
                       << QStringList{"edtDataFile={dir}/out.sql", "cbbDBType=SQLite",
                                      "edtTable=people", "cbbMode=Upsert", "edtUpdateKey=ID"};
  QTest::newRow("excel") << one << "Excel"
                         << QStringList{"edtDataFile={dir}/out.xls", "cbbSheetName=Mine",
                                        "edtRecordsPerSheet=500", "chkNewFile=1"};
  QTest::newRow("text folder") << many << "CsvSet"
                               << QStringList{"edtDataFolder={dir}", "cbbDelimiter=#",
                                              "cbbQuote=None",       "chkHeader=0",
                                              "chkReplaceCRLF=0",    "cbbEncoding=ANSI"};
  QTest::newRow("xml folder") << many << "XmlSet"
                              << QStringList{"edtDataFolder={dir}", "cbbFieldNodeType=Attribute"};
  QTest::newRow("json folder") << many << "JsonSet"
                               << QStringList{"edtDataFolder={dir}", "cbbJsonFormat=One By One"};
  QTest::newRow("html folder") << many << "HtmlSet"
                               << QStringList{"edtDataFolder={dir}", "cbbEncoding=UTF-8 + BOM"};
  QTest::newRow("sql folder") << many << "SqlSet"
                              << QStringList{"edtDataFolder={dir}", "cbbDBType=Oracle"};
  // The file type stands before the rows because picking a type puts that type's limit into the
  // rows field. A 700 typed earlier would be replaced by 1048576.
  QTest::newRow("excel folder") << many << "ExcelSet"
                                << QStringList{"edtDataFolder={dir}",
                                               "rgFileType=Xlsx (Excel 2007)",
                                               "edtRecordsPerSheet=700"};
}

// The page's values go into the session file and come back to the page of a new wizard.
void TDestPagesTest::aSessionFileGivesThePageBackItsValues() {
  QFETCH(QString, convertType);
  QFETCH(QString, destType);
  QFETCH(QStringList, edits);
  QTemporaryDir dir;
  const std::string file = dir.filePath("page.uld").toStdString();
  {
    // The first wizard lives only in this block, so the second one has to get its session from the
    // file. The order inside matters: the page is filled from the model, then edited, then saved
    // to the model, and only then is the session written, as the file is made from the session and
    // not from the controls.
    auto wizard = NewWizard(convertType, destType);
    wizard->ViewConfiguration().LoadAllViews();
    SetValues(wizard->Pages()[1].get(), edits, dir.path());
    wizard->ViewConfiguration().SaveAllViews();
    wizard->Session().SaveToFile(file);
  }
  auto wizard = NewWizard(convertType, destType);
  // Reading the file changes the session alone; the controls show the values after LoadAllViews.
  wizard->Session().LoadFromFile(file);
  wizard->ViewConfiguration().LoadAllViews();
  CompareValues(wizard->Pages()[1].get(), edits, dir.path(), "loaded");
  // No dialog line may have been logged on the way. The message is guarded because front() must
  // not be called on an empty vector, and the macro may evaluate its message even when the check
  // passes.
  QVERIFY2(gLines.empty(), gLines.empty() ? "" : gLines.front().c_str());
}

// The proposed output is never the source file itself: the name then ends in "_1".
void TDestPagesTest::aFileSourceIsNeverProposedAsItsOwnOutput() {
  QTemporaryDir dir;
  auto wizard = NewWizard("TableToSelectFile", "Txt");
  wizard->ViewConfiguration().LoadAllViews();
  QWidget* target = wizard->Pages()[1].get();
  // This fixes the folder the proposals are made in; the name query.txt itself is replaced by the
  // first proposal.
  SetValue(target, "edtDataFile", dir.filePath("query.txt"));
  auto* dest = dynamic_cast<ui::TFileDestController*>(
      wizard->ViewConfiguration().FormMapper().Controllers()[1]->SubControllers()[0]);
  QVERIFY(dest != nullptr);
  TFileSource source;
  // The controller is handed a pointer to a local object. That object is declared after the wizard
  // and so is destroyed before it, which is why the pointer is taken back at the end of the test.
  dest->SetSourceOptions(&source);
  source.SetSourceFile(dir.filePath("data.txt").toStdString());
  dest->SourceChanged();
  // The source is data.txt in the target's own folder, so the plain name would be the source file
  // itself and the proposal becomes data_1.txt.
  QCOMPARE(ValueOf(target, "edtDataFile"), dir.filePath("data_1.txt"));
  source.SetSourceFile(dir.filePath("in/data.txt").toStdString());
  dest->SourceChanged();
  // The source now lies in the subfolder "in". The proposal stays in the target's folder, where
  // data.txt is a different file, so no suffix is needed.
  QCOMPARE(ValueOf(target, "edtDataFile"), dir.filePath("data.txt"));
  dest->SetSourceOptions(nullptr);
}

void TDestPagesTest::aFileKindGivesTheFileItsExtension_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("renamed");
  QTest::addColumn<QString>("filter");
  QTest::newRow("csv") << "CSV"
                       << "{dir}/out.txt"
                       << "{dir}/out.csv"
                       << "CSV file (*.csv)|*.csv";
  // Just the last extension is exchanged: out.data.txt becomes out.data.xlsx.
  QTest::newRow("workbook") << "Xlsx (Excel 2007)"
                            << "{dir}/out.data.txt"
                            << "{dir}/out.data.xlsx"
                            << "Excel 2007 file (*.xlsx)|*.xlsx";
  // The kind is written in small letters here and must still be recognised.
  QTest::newRow("old workbook") << "xls (excel)"
                                << "{dir}/out.txt"
                                << "{dir}/out.xls"
                                << "Excel file (*.xls)|*.xls";
  QTest::newRow("loader control file") << "SQL Loader File"
                                       << "{dir}/out.txt"
                                       << "{dir}/out.ctl"
                                       << "Control file (*.ctl)|*.ctl";
  // An unknown kind keeps the filter; a point in a folder's name is no extension.
  QTest::newRow("other kind") << "Dat"
                              << "{dir}/v1.2/out"
                              << "{dir}/v1.2/out"
                              << "Text file (*.txt)|*.txt";
}

// A format's file kind becomes the page's extension and browse filter, and the file's name
// takes the extension.
void TDestPagesTest::aFileKindGivesTheFileItsExtension() {
  QFETCH(QString, kind);
  QFETCH(QString, name);
  QFETCH(QString, renamed);
  QFETCH(QString, filter);
  QTemporaryDir dir;
  auto wizard = NewWizard("TableToSelectFile", "Txt");
  wizard->ViewConfiguration().LoadAllViews();
  QWidget* target = wizard->Pages()[1].get();
  SetValue(target, "edtDataFile", QString(name).replace("{dir}", dir.path()));
  auto* dest = dynamic_cast<ui::TFileDestController*>(
      wizard->ViewConfiguration().FormMapper().Controllers()[1]->SubControllers()[0]);
  dest->FileController().FileView().SetFileKind(kind.toStdString());
  // replace changes a string in place, so it works on a copy and the row's own text keeps its
  // placeholder for the extension taken from it below.
  QCOMPARE(ValueOf(target, "edtDataFile"), QString(renamed).replace("{dir}", dir.path()));
  auto* edit = target->findChild<QLineEdit*>("edtDataFile");
  QCOMPARE(edit->property("filter").toString(), filter);
  // The default extension is what follows the last point of the new name, "xlsx" for
  // out.data.xlsx. For the unknown kind it is the kind itself in small letters, although the name
  // and the filter stay as they were.
  const QString ext = kind == "Dat" ? "dat" : renamed.section('.', -1);
  QCOMPARE(QString::fromStdString(dynamic_cast<ui::TSaveFileDlg&>(*target).DefaultExt()), ext);
}
