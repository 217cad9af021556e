// The version label, the start dialog's setting, the report dialog, and every window's layout:
// nothing cut, nothing outside the window, at its own size and when made small.
#include "UiTests.h"

#include "ui/UConfigCliDlg.h"
#include "ui/UControls.h"
#include "ui/UDB2LogonForm.h"
#include "ui/UDialogFactory.h"
#include "ui/UDialogs.h"
#include "ui/UExceptionReportDlg.h"
#include "ui/UInfoDialogs.h"
#include "ui/UMDIPager.h"
#include "ui/UNotifyUpdateDlg.h"
#include "ui/USelectDestFileTypeDlg.h"
#include "ui/UStartTaskDlg.h"

#include "ui/UGuard.h"

#include "app/UAppSettings.h"
#include "database/EDatabase.h"
#include "foundation/EFoundation.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"
#include "spreadsheet/runtime/ESpreadsheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the commands of the start dialog without doing anything. Runs counts TableToFile alone,
// the command behind the link "lblTable" that the tests click.
class TNoCommands : public ui::IStartTaskCommands {
 public:
  void TableToFile() override { ++Runs; }
  void QueryToFile() override {}
  void TablesToFiles() override {}
  void TablesToFile() override {}
  void TableToFileSession() override {}
  void QueryToFileSession() override {}
  void TablesToFilesSession() override {}
  void TablesToFileSession() override {}
  void OpenTableSession(const std::string&) override {}
  void OpenQuerySession(const std::string&) override {}
  void OpenAllTablesSession(const std::string&) override {}
  void OpenSimilarTablesSession(const std::string&) override {}
  int Runs = 0;
};

// Reads the stored text directly and not through TAppSettings, so a test sees what was really
// written and when.
std::string StoredNotShowLaunch() {
  return foundation::ReadUserRegString("Software\\Tarvolin\\Brannoch", "NotShowLaunch");
}

// Every visible child lies inside the window and is at least as large as it needs to be.
void CheckLayout(QWidget* window, const char* name) {
  // The window must be shown and exposed before the children's geometry means anything. A failing
  // check returns from this helper only, and the calling loop goes on with its next window.
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // The window's own size is read once, before the first resize. 80 x 60 then asks for far less
  // than the contents need, and the window's minimum size decides what it really gets.
  for (QSize size : {window->size(), QSize(80, 60)}) {
    window->resize(size);
    // Applies the new size to the layout now, and the event pass below lets pending layout and
    // resize events through before anything is measured.
    if (window->layout() != nullptr) window->layout()->activate();
    QApplication::processEvents();
    const QRect inside = window->rect();
    for (QWidget* child : window->findChildren<QWidget*>()) {
      // Leaves out children that would be hidden, those that belong to another top-level window,
      // and those without an object name, by which a failure is reported.
      if (!child->isVisibleTo(window) || child->window() != window || child->objectName().isEmpty())
        continue;
      // A child's position is relative to its direct parent, so it is mapped to the window before
      // it is compared with the window's rectangle.
      const QRect box(child->mapTo(window, QPoint(0, 0)), child->size());
      QVERIFY2(inside.contains(box),
               qPrintable(QString("%1: %2 lies outside").arg(name, child->objectName())));
      // The size check is for labels, whose text would be cut. A label without a valid hint is
      // passed over.
      const QSize needed = child->minimumSizeHint();
      if (qobject_cast<QLabel*>(child) != nullptr && needed.isValid())
        QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
                 qPrintable(QString("%1: %2 is cut").arg(name, child->objectName())));
    }
  }
}

}  // namespace

void TSmallWindowsTest::init() {
  UseFreshHome();
  // Discards what the dialogs would show. A test that needs the lines installs its own dialogs
  // over these.
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>([](const std::string&) {}));
}

void TSmallWindowsTest::cleanup() {
  ui::SetDialogs(nullptr);
  DropFreshHome();
}

// The parts of the version between the dots fill the %s marks in order: 4.0.1.200713 gives 4, 0, 1
// and 200713.
void TSmallWindowsTest::versionLabelFormatsTheFileVersion_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("caption");
  const QString mask = "Version %s.%s (Release %s Build %s)";
  QTest::newRow("default mask") << mask << "4.0.1.200713"
                                << "Version 4.0 (Release 1 Build 200713)";
  QTest::newRow("the program") << mask << "0.1.0.0"
                               << "Version 0.1 (Release 0 Build 0)";
  // A mask with fewer marks than the version has parts uses the first ones and drops the rest, so
  // 3 and 4 do not appear.
  QTest::newRow("other mask") << "%s-%s"
                              << "7.2.3.4"
                              << "7-2";
  // The parts are taken as text, so letters pass through where numbers would stand.
  QTest::newRow("no version") << mask << "x.x.x.x"
                              << "Version x.x (Release x Build x)";
}

void TSmallWindowsTest::versionLabelFormatsTheFileVersion() {
  QFETCH(QString, mask);
  QFETCH(QString, version);
  QFETCH(QString, caption);
  QCOMPARE(QString::fromStdString(
               ui::TVersionLabel::FormatVersion(mask.toStdString(), version.toStdString())),
           caption);
}

void TSmallWindowsTest::startDialogSettingIsStoredAtOnce() {
  app::TAppSettings::Load();  // a new user: the value is created empty and means "show"
  QVERIFY(app::TAppSettings::ShowLaunch());
  QCOMPARE(StoredNotShowLaunch(), std::string());
  TNoCommands commands;
  ui::TStartTaskDlg dialog(nullptr, commands);
  auto* check = dialog.findChild<QCheckBox*>("chkNotShow");
  QVERIFY(!check->isChecked());
  check->click();
  // The box says "do not show", the reverse of ShowLaunch: ticked is stored as -1 and unticked as
  // 0. The value is checked while the dialog is still alive, so nothing may wait for it to close.
  QCOMPARE(StoredNotShowLaunch(), std::string("-1"));
  QVERIFY(!app::TAppSettings::ShowLaunch());
  check->click();
  QCOMPARE(StoredNotShowLaunch(), std::string("0"));
  for (const char* stored : {"-1", "1", "True"}) {
    foundation::WriteUserRegString("Software\\Tarvolin\\Brannoch", "NotShowLaunch", stored);
    // The value was written past TAppSettings, so it has to be loaded again before ShowLaunch can
    // reflect it.
    app::TAppSettings::Load();
    QVERIFY2(!app::TAppSettings::ShowLaunch(), stored);
  }
  // Text that is not recognised as true, such as "maybe" or nothing at all, leaves the dialog
  // shown.
  for (const char* stored : {"0", "False", "maybe", ""}) {
    foundation::WriteUserRegString("Software\\Tarvolin\\Brannoch", "NotShowLaunch", stored);
    app::TAppSettings::Load();
    QVERIFY2(app::TAppSettings::ShowLaunch(), stored);
  }
}

void TSmallWindowsTest::startDialogShowsItselfOncePerRun() {
  int shown = 0;
  // Queues the closing of a dialog that is about to block in its own loop. If none appears, the
  // timer finds no modal widget and counts nothing.
  const auto closeNext = [&shown] {
    QTimer::singleShot(0, [&shown] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++shown;
        SaveScreenshot(dialog, "start_task_unit");
        dialog->accept();
      }
    });
  };
  TNoCommands commands;
  ui::TDialogFactory factory;
  app::TAppSettings::SetShowLaunch(false);
  closeNext();
  factory.ShowStartTaskOnce(nullptr, commands);
  // Lets the timer fire while no dialog is open. Left pending, it would run inside the next dialog
  // and blur the count.
  QTest::qWait(20);
  QCOMPARE(shown, 0);
  // The suppressed call above must not use up the one showing, so with the setting on the next
  // call still shows the dialog.
  app::TAppSettings::SetShowLaunch(true);
  closeNext();
  factory.ShowStartTaskOnce(nullptr, commands);
  closeNext();
  factory.ShowStartTaskOnce(nullptr, commands);
  QTest::qWait(20);
  // One showing for three calls: the first was switched off, the second showed the dialog and the
  // third found it already shown.
  QCOMPARE(shown, 1);
  // A link runs its command, then the dialog closes.
  QTimer::singleShot(0, [] {
    auto* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    auto* link = dynamic_cast<ui::TClickLabel*>(dialog->findChild<QWidget*>("lblTable"));
    link->Click();
  });
  // Unlike ShowStartTaskOnce this shows the dialog again in the same run. It returns after the
  // link has closed the dialog, so Runs can be read right away.
  factory.ShowStartTask(nullptr, commands);
  QCOMPARE(commands.Runs, 1);
}

void TSmallWindowsTest::reportDialogShowsTheCategoryAndCollectsFields() {
  struct TCase {
    std::string Message;
    std::string Shown;
    std::string Keyword;
  };
  // The first three messages are shown as a category, the last two as they are. The keyword
  // depends on the file extension: .accdb gets one, .mdb does not.
  const std::vector<TCase> cases = {
      {"Access violation at address 0040", "Memory Error", ""},
      {"Assertion failure (x.cpp, line 3)", "Assertion failure", ""},
      {"UniDAC: connection lost", "Database Error", ""},
      {"Cannot open C:\\data\\sales.accdb", "Cannot open C:\\data\\sales.accdb", "office_engine"},
      {"Cannot open C:\\data\\sales.mdb", "Cannot open C:\\data\\sales.mdb", ""},
  };
  for (const TCase& item : cases) {
    ui::TExceptionReportDlg dialog(nullptr, item.Message, "");
    QCOMPARE(dialog.findChild<QLabel*>("lblMessage")->text().toStdString(), item.Shown);
    // Nothing is ticked to leave the machine, and Return presses Close.
    QVERIFY(!dialog.findChild<QCheckBox*>("chkScreenshot")->isChecked());
    QVERIFY(!dialog.findChild<QCheckBox*>("chkLog")->isChecked());
    QVERIFY(dialog.findChild<QPushButton*>("CancelBtn")->isDefault());
    QVERIFY(!dialog.findChild<QPushButton*>("OKBtn")->isDefault());
    std::vector<std::string> names;
    for (const auto& field : dialog.Fields().Items()) names.push_back(field.first);
    // The order counts as well as the names. The keyword field comes last and is absent, not
    // empty, when there is none.
    std::vector<std::string> expected = {
        "app_name", "os_version", "app_version", "access_version", "excel_version", "info", "msg"};
    if (!item.Keyword.empty()) expected.push_back("keyword");
    QCOMPARE(names, expected);
    // The field keeps the original message even where the label shows just its category.
    QCOMPARE(dialog.Fields().Get("msg"), item.Message);
    QCOMPARE(dialog.Fields().Get("keyword"), item.Keyword);
  }
}

void TSmallWindowsTest::sendingTheLogEmptiesIt() {
  std::vector<std::string> events;
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [&](const std::string& line) { events.push_back(line); }));
  // Makes sure the log is not empty, since an empty one is not attached, as the second dialog
  // below shows.
  foundation::TLog::Global().Debug("a line of the debug log");
  const auto names = [](const ui::TExceptionReportDlg& dialog) {
    std::vector<std::string> fields;
    for (const auto& field : dialog.Fields().Items()) fields.push_back(field.first);
    return fields;
  };
  {
    ui::TExceptionReportDlg dialog(nullptr, "Boom", "");
    dialog.findChild<QCheckBox*>("chkLog")->click();
    dialog.SendReport();  // the stand-in address refuses: a message, no answer
    QCOMPARE(names(dialog).back(), std::string("log"));
    QVERIFY(dialog.Answer().empty());
  }
  QCOMPARE(events.size(), std::size_t{1});
  // rfind from position 0 compared with 0 tests for a prefix. The rest of the line is the network
  // error, whose wording is left open.
  QVERIFY(events[0].rfind("MSG\tHTTP POST http://127.0.0.1:9/report_exception.php: ", 0) == 0);
  // The log is emptied although the sending was refused.
  QVERIFY(foundation::TDebugHelper::GetLog().empty());
  ui::TExceptionReportDlg again(nullptr, "Boom", "");
  again.findChild<QCheckBox*>("chkLog")->click();
  again.SendReport();
  // The box is ticked but the log is empty by now, so just the seven basic fields remain.
  QCOMPARE(names(again).size(), std::size_t{7});
  foundation::TLog::Global().Debug("another line");
  ui::TExceptionReportDlg unticked(nullptr, "Boom", "");
  unticked.SendReport();
  QCOMPARE(names(unticked).size(), std::size_t{7});
  // Without the tick the log is neither added to the fields nor emptied.
  QVERIFY(!foundation::TDebugHelper::GetLog().empty());
}

void TSmallWindowsTest::everyWindowFitsItsContents() {
  // Declared before the list because one of the factories captures it by reference, and the start
  // dialog keeps using it.
  TNoCommands commands;
  struct TWindow {
    const char* Name;
    std::function<QWidget*()> Create;
  };
  const std::vector<TWindow> windows = {
      {"logon_window", [] { return new ui::TDB2LogonWindow; }},
      {"config_cli_unit", [] { return new ui::TConfigCliDlg; }},
      {"select_convert_type_unit", [] { return new ui::TSelectDestFileTypeDlg(nullptr); }},
      {"dbinfo_unit", [] { return new ui::TDBInfoDlg(nullptr); }},
      {"start_task_layout", [&commands] { return new ui::TStartTaskDlg(nullptr, commands); }},
      {"about_unit",
       [] {
         return new ui::TAboutBox(nullptr, "Brannoch", ui::MakerNotice(), "", "Support:", "x@y");
       }},
      {"update_unit", [] { return new ui::TNotifyUpdateDlg; }},
      {"exception_report_unit",
       [] { return new ui::TExceptionReportDlg(nullptr, "Access violation", ""); }},
      {"tab_rename_unit", [] { return new ui::TTabRenameDlg(nullptr); }},
      {"log_viewer_unit", [] { return new ui::TLogViewerForm(nullptr); }},
  };
  for (const TWindow& item : windows) {
    // The factories create windows without a parent, so this pointer owns each one and deletes it
    // before the next is made.
    std::unique_ptr<QWidget> window(item.Create());
    CheckLayout(window.get(), item.Name);
    // CheckLayout leaves the window at its smallest, so it goes back to its natural size for the
    // picture.
    window->adjustSize();
    SaveScreenshot(window.get(), item.Name);
  }
}

// Return on a link the user moved to runs its command (not the dialog's default Close), and
// that link is drawn outlined; a link that only got the window's first focus leaves Return to
// the default button.
void TSmallWindowsTest::returnOnAFocusedLinkFollowsIt() {
  TNoCommands commands;
  {
    ui::TStartTaskDlg dialog(nullptr, commands);
    dialog.show();
    // Key presses and focus need the active window, so the test waits for that and not merely for
    // the window to be shown.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* link = dialog.findChild<ui::TClickLabel*>("lblTable");
    QVERIFY(link != nullptr);
    // Stands for the focus a window hands out by itself. Return then goes to the default button:
    // no command runs and the dialog closes.
    link->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(link, Qt::Key_Return);
    QCOMPARE(commands.Runs, 0);
    QVERIFY(dialog.isHidden());
  }
  ui::TStartTaskDlg dialog(nullptr, commands);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  auto* link = dialog.findChild<ui::TClickLabel*>("lblTable");
  link->setFocus(Qt::OtherFocusReason);
  // Taken while the link already has focus, so a difference later comes from the way focus arrived
  // and not from focus itself.
  const QImage plain = link->grab().toImage();
  // Focus has to leave the link first. Setting it on a widget that already holds it would send no
  // new focus event with the Tab reason.
  dialog.findChild<QCheckBox*>("chkNotShow")->setFocus(Qt::OtherFocusReason);
  link->setFocus(Qt::TabFocusReason);
  QVERIFY(link->grab().toImage() != plain);
  QTest::keyClick(link, Qt::Key_Return);
  QCOMPARE(commands.Runs, 1);
}

// A refused logon, a lost server or a file that is no workbook is the user's to mend and is
// said in a plain message; a failure outside the program's own families, or a failed class
// cast, is a fault of the program and goes to the exception report.
void TSmallWindowsTest::ordinaryFailuresAreSaidAndFaultsReported() {
  struct TCase {
    // Throws the case's own type. The catch below takes a reference, so the type is still there
    // for IsProgramFault to judge.
    std::function<void()> Throw;
    bool Fault;
    std::string Shown;  // an ordinary failure's message, with the critical icon
  };
  // The backslash and n in the expected texts are two characters: a scripted dialog writes a
  // message on one line with its breaks escaped. Database and workbook errors get a lead sentence,
  // EFoundation's text stands alone. A message beginning with "Cast Error" is a fault although its
  // type is the same EFoundation.
  const TCase cases[] = {
      {[] { throw database::EDatabase("password authentication failed"); }, false,
       "The database reported an error:\\n\\npassword authentication failed"},
      {[] { throw ssruntime::ESpreadsheet("record 0x2F at offset 512 cannot be decrypted"); },
       false,
       "The workbook could not be read or written:\\n\\nrecord 0x2F at offset 512 cannot be "
       "decrypted"},
      {[] { throw foundation::EFoundation("file.xlsx is not an Excel workbook"); }, false,
       "file.xlsx is not an Excel workbook"},
      {[] { throw foundation::EFoundation("Cast Error: TObject to TSession, Real type: T"); }, true,
       ""},
      {[] { throw std::logic_error("vector::_M_range_check"); }, true, ""},
      {[] { throw std::bad_alloc(); }, true, ""},
  };
  std::vector<std::string> lines;
  auto scripted = std::make_unique<ui::TScriptedDialogs>(
      [&lines](const std::string& line) { lines.push_back(line); });
  // Taken before the pointer is moved away. It stays valid because SetDialogs holds the object
  // until other dialogs are set.
  ui::TScriptedDialogs& dialogs = *scripted;
  ui::SetDialogs(std::move(scripted));
  std::vector<std::string> reports;
  foundation::TExceptionStat::SetReporter(
      [&reports](const std::string& message) { reports.push_back(message); });
  for (const TCase& item : cases) {
    lines.clear();
    reports.clear();
    try {
      item.Throw();
    } catch (const std::exception& error) {
      QCOMPARE(ui::IsProgramFault(error), item.Fault);
      ui::HandleUiException(error);
      if (item.Fault) {
        // A fault goes to the reporter and an ordinary failure to the dialogs. Each branch also
        // checks that the other channel stayed empty.
        QCOMPARE(reports, std::vector<std::string>{error.what()});
        QVERIFY(lines.empty());
      } else {
        QVERIFY(reports.empty());
        QCOMPARE(lines, std::vector<std::string>{"MSG\t" + item.Shown});
        QVERIFY(dialogs.LastMessageKind() == ui::TMessageKind::Critical);
      }
    }
  }
  // The reporter refers to the local list above, so it must be removed before the test returns.
  foundation::TExceptionStat::SetReporter({});
}

// The program's own message and question boxes: a statement quoted in a failure keeps its line
// breaks and its angle brackets (the text is never taken for markup), under the box's icon.
void TSmallWindowsTest::realBoxesShowTheirTextAsWritten() {
  ui::SetDialogs(nullptr);  // the Qt boxes themselves
  // Holds a line break, a <> operator and a pair of tags, which automatic text detection could
  // take for rich text.
  const std::string statement =
      "update \"SALES\".\"ORDERS\" set \"AMOUNT\" = 0\n"
      "where \"CUSTOMER\" <> '<b>Alpha</b>'";
  // The starting values differ from the expected ones, so a box that was never read fails the
  // comparisons.
  struct TShown {
    QString Text;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
  } shown;
  // Read and closed from inside the box's own loop: the box is shown before that loop runs.
  const auto readAndClose = [&shown](QMessageBox::StandardButton answer) {
    QTimer::singleShot(0, [&shown, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      shown = {box->text(), box->textFormat(), box->icon()};
      // Clicking the button ends the box's loop and lets the blocked call below return with that
      // answer.
      box->button(answer)->click();
    });
  };
  readAndClose(QMessageBox::Ok);
  ui::Dialogs().Failure(nullptr, "The query returns no rows: " + statement);
  QCOMPARE(shown.Text, QString::fromStdString("The query returns no rows: " + statement));
  QCOMPARE(shown.Format, Qt::PlainText);
  QCOMPARE(shown.Icon, QMessageBox::Critical);

  // Queued again because each timer serves a single box. The answer No must come back as
  // TAnswer::No, apart from Cancel, which the box offers too.
  readAndClose(QMessageBox::No);
  QVERIFY(ui::Dialogs().Question(nullptr, "Save changed Sql text now?\n<i>x</i>",
                                 ui::TQuestionButtons::YesNoCancel) == ui::TAnswer::No);
  QCOMPARE(shown.Format, Qt::PlainText);
  QCOMPARE(shown.Icon, QMessageBox::Question);
}
