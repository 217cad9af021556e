// The batch-file dialog and the scheduled-task windows over a stand-in crontab program that keeps
// the table in a file.
#include "UiTests.h"

#include "ui/UBatchFileCreateDlg.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UTaskScheduler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Runs cron time conversion, the task wizard, the task list and the batch-file dialog against a
// scripted crontab and scripted dialogs. init builds this setting before every test and data row,
// and cleanup takes it down. The shell script stands first on PATH, so what a window writes lands
// in a plain file that Table reads back. Messages and questions arrive as lines in gEvents;
// TakeEvents returns and empties them, so each check covers only what happened since the last one.
// The metatype lets the schedule kind travel through QTest's data columns.
Q_DECLARE_METATYPE(platform::TTaskScheduleKind)

namespace {

std::vector<std::string>* gEvents = nullptr;
std::unique_ptr<QTemporaryDir> gFolder;
std::string gSavedPath;

// Marker lines around the entries the wizard owns. Text before and after them belongs to the user,
// and the tests compare it byte for byte.
const char* const kBegin = "# BEGIN brannoch schedules\n";
const char* const kEnd = "# END brannoch schedules\n";

QString Folder() {
  return gFolder->path();
}

std::string PathIn(const char* name) {
  return (Folder() + "/" + name).toStdString();
}

void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();
  if (executable)
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                        QFile::ExeUser);
}

// Answers <missing> for a file that cannot be opened, so a test can tell a table never written
// from an empty one.
std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

std::string Table() {
  return ReadFile(PathIn("table"));
}

// Ends the whole run through qFatal when the control is absent or of another type, so callers use
// the result without a null check.
template <class T>
T* Child(QWidget* window, const char* name) {
  T* child = window->findChild<T*>(name);
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

std::vector<std::string> TakeEvents() {
  std::vector<std::string> events;
  events.swap(*gEvents);
  return events;
}

}  // namespace

void TBatchWindowsTest::init() {
  UseFreshHome();
  // Static, because the dialogs' callback writes here through gEvents long after init has
  // returned; for the same reason it is emptied for each run.
  static std::vector<std::string> events;
  events.clear();
  gEvents = &events;
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gEvents->push_back(line); }));
  gFolder = std::make_unique<QTemporaryDir>();
  // The script answers by exit status: -l gives 2 when the file named broken exists, 1 when there
  // is no table, and otherwise prints the table; - replaces the table with standard input. Both
  // successful branches use exec, so the shell does not go on to the closing exit 9, which marks a
  // call of any other form.
  WriteFile(PathIn("crontab"),
            "#!/bin/sh\n"
            "if [ \"$1\" = \"-l\" ]; then\n"
            "  [ -f \"" +
                PathIn("broken") +
                "\" ] && { echo 'crontab: cannot read' >&2; exit 2; }\n"
                "  [ -f \"" +
                PathIn("table") +
                "\" ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
                "  exec cat \"" +
                PathIn("table") +
                "\"\n"
                "fi\n"
                "[ \"$1\" = \"-\" ] && exec cat > \"" +
                PathIn("table") +
                "\"\n"
                "exit 9\n",
            true);
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  gSavedPath = path != nullptr ? path : "";
  // The folder goes in front, so a lookup of crontab finds the script before the system's program,
  // while cat and id are still found further along.
  setenv("PATH", (Folder().toStdString() + ":" + gSavedPath).c_str(), 1);
}

void TBatchWindowsTest::cleanup() {
  // PATH goes back first, so it never names a folder that reset has already deleted.
  setenv("PATH", gSavedPath.c_str(), 1);
  ui::SetDialogs(nullptr);
  gFolder.reset();
  DropFreshHome();
}

// Week days count from Monday at 0 while cron counts from Sunday at 0: index 0 becomes 1, 5
// becomes 6 and 6 wraps to 0. Cron puts minutes first and both numbers lose leading zeros, so
// 02:30 gives 30 2. The hour may have one digit and the text blanks around it, but minutes need
// two digits.
void TBatchWindowsTest::cronTimesOfTheWizard_data() {
  QTest::addColumn<platform::TTaskScheduleKind>("kind");
  QTest::addColumn<QString>("time");
  QTest::addColumn<int>("weekDay");
  QTest::addColumn<int>("monthDay");
  QTest::addColumn<QString>("cronTime");  // empty: "Please enter a time as hh:mm."
  using K = platform::TTaskScheduleKind;
  QTest::newRow("daily") << K::Daily << "02:30" << 0 << 1 << "30 2 * * *";
  QTest::newRow("daily, one-digit hour, blanks") << K::Daily << " 7:05 " << 0 << 1 << "5 7 * * *";
  QTest::newRow("midnight") << K::Daily << "00:00" << 0 << 1 << "0 0 * * *";
  QTest::newRow("weekly Monday") << K::Weekly << "23:59" << 0 << 1 << "59 23 * * 1";
  QTest::newRow("weekly Saturday") << K::Weekly << "12:00" << 5 << 1 << "0 12 * * 6";
  QTest::newRow("weekly Sunday") << K::Weekly << "12:00" << 6 << 1 << "0 12 * * 0";
  QTest::newRow("monthly 31st") << K::Monthly << "06:15" << 0 << 31 << "15 6 31 * *";
  QTest::newRow("hour 24") << K::Daily << "24:00" << 0 << 1 << "";
  QTest::newRow("minute 60") << K::Weekly << "12:60" << 0 << 1 << "";
  QTest::newRow("one-digit minute") << K::Daily << "7:5" << 0 << 1 << "";
  QTest::newRow("seconds") << K::Monthly << "12:30:00" << 0 << 1 << "";
  QTest::newRow("empty") << K::Daily << "" << 0 << 1 << "";
  QTest::newRow("letters") << K::Daily << "ab:cd" << 0 << 1 << "";
  QTest::newRow("sign") << K::Daily << "+1:30" << 0 << 1 << "";
}

void TBatchWindowsTest::cronTimesOfTheWizard() {
  QFETCH(platform::TTaskScheduleKind, kind);
  QFETCH(QString, time);
  QFETCH(int, weekDay);
  QFETCH(int, monthDay);
  QFETCH(QString, cronTime);
  platform::TTaskTime taskTime{kind, time.toStdString(), weekDay, monthDay, "ignored"};
  const auto result = platform::CronTimeOf(taskTime);
  QCOMPARE(result.has_value(), !cronTime.isEmpty());
  if (!result) return;
  QCOMPARE(QString::fromStdString(*result), cronTime);
  // An entry of the first three forms opens again as what made it.
  const platform::TTaskTime back = platform::TaskTimeOf(*result);
  QCOMPARE(back.Kind, kind);
  // Compares the rewritten cron text instead of the fields, since the time may come back spelled
  // otherwise: 7:05 with blanks around it opens in two-digit form.
  QCOMPARE(platform::CronTimeOf(back), result);
}

// An entry opens as Daily, Weekly or Monthly only when it has exactly that form, with plain
// numbers in range. The rest stays Custom with its text untouched, so the wizard does not show a
// simpler schedule than the one that will run.
void TBatchWindowsTest::entriesOpenAsTheirKind_data() {
  QTest::addColumn<QString>("cronTime");
  QTest::addColumn<platform::TTaskScheduleKind>("kind");
  QTest::addColumn<QString>("time");
  QTest::addColumn<int>("day");  // the week day index (Weekly) or the month day (Monthly)
  using K = platform::TTaskScheduleKind;
  QTest::newRow("daily") << "30 2 * * *" << K::Daily << "02:30" << 0;
  // Cron takes both 0 and 7 for Sunday. Both open as index 6, and writing that gives 0, so this
  // entry would not come back letter for letter.
  QTest::newRow("weekly, 7 for Sunday") << "0 18 * * 7" << K::Weekly << "18:00" << 6;
  QTest::newRow("weekly Wednesday") << "45 9 * * 3" << K::Weekly << "09:45" << 2;
  QTest::newRow("monthly") << "5 4 31 * *" << K::Monthly << "04:05" << 31;
  QTest::newRow("steps") << "*/5 * * * *" << K::Custom << "" << 0;
  QTest::newRow("@-word") << "@daily" << K::Custom << "" << 0;
  QTest::newRow("day range") << "0 2 * * 1-5" << K::Custom << "" << 0;
  // With both day fields set cron runs when either matches, which neither Weekly nor Monthly can
  // express.
  QTest::newRow("month and week day") << "0 2 1 * 1" << K::Custom << "" << 0;
  QTest::newRow("a month") << "0 2 1 6 *" << K::Custom << "" << 0;
  QTest::newRow("day names") << "0 2 * * sun" << K::Custom << "" << 0;
  QTest::newRow("hour 24") << "0 24 * * *" << K::Custom << "" << 0;
  QTest::newRow("month day 0") << "0 2 0 * *" << K::Custom << "" << 0;
}

void TBatchWindowsTest::entriesOpenAsTheirKind() {
  QFETCH(QString, cronTime);
  QFETCH(platform::TTaskScheduleKind, kind);
  QFETCH(QString, time);
  QFETCH(int, day);
  const platform::TTaskTime result = platform::TaskTimeOf(cronTime.toStdString());
  QCOMPARE(result.Kind, kind);
  if (kind == platform::TTaskScheduleKind::Custom) {
    QCOMPARE(QString::fromStdString(result.CronTime), cronTime);
    QCOMPARE(platform::CronTimeOf(result), std::optional<std::string>(cronTime.toStdString()));
    return;
  }
  QCOMPARE(QString::fromStdString(result.Time), time);
  if (kind == platform::TTaskScheduleKind::Weekly) QCOMPARE(result.WeekDay, day);
  if (kind == platform::TTaskScheduleKind::Monthly) QCOMPARE(result.MonthDay, day);
}

void TBatchWindowsTest::wizardWritesOnlyWhatItChecked() {
  // Double blanks, a percent sign and a setting line show whether the wizard keeps text it does
  // not own exactly as it stands.
  const std::string foreign = "MAILTO=me@example.org\n# keep  %  this\n*/5 * * * * echo 'x%y'\n";
  WriteFile(PathIn("table"), foreign);
  const std::string batch = PathIn("run it.sh");
  const std::string other = PathIn("other.sh");
  WriteFile(batch, "#!/bin/sh\n", true);
  WriteFile(other, "#!/bin/sh\n", true);

  ui::TTaskWizard wizard(nullptr);
  wizard.show();
  auto* schedule = Child<ui::TRadioGroup>(&wizard, "rgSchedule");
  auto* time = Child<QLineEdit>(&wizard, "edtTime");
  auto* weekDay = Child<QComboBox>(&wizard, "cbbWeekDay");
  auto* monthDay = Child<QSpinBox>(&wizard, "edtMonthDay");
  auto* cronTime = Child<QLineEdit>(&wizard, "edtCronTime");
  QCOMPARE(schedule->Items(), (std::vector<std::string>{"Daily", "Weekly", "Monthly", "Custom"}));
  QCOMPARE(weekDay->count(), 7);
  QCOMPARE(weekDay->itemText(6), QString("Sunday"));
  // Only the controls of the chosen schedule take input.
  const struct {
    int Item;
    bool Time, WeekDay, MonthDay, CronTime;
  } enabled[] = {{0, true, false, false, false},
                 {1, true, true, false, false},
                 {2, true, false, true, false},
                 {3, false, false, false, true}};
  for (const auto& row : enabled) {
    schedule->PickItem(row.Item);
    QCOMPARE(time->isEnabled(), row.Time);
    QCOMPARE(weekDay->isEnabled(), row.WeekDay);
    QCOMPARE(monthDay->isEnabled(), row.MonthDay);
    QCOMPARE(cronTime->isEnabled(), row.CronTime);
  }
  SaveScreenshot(&wizard, "task_wizard_custom");

  // Refusals keep the window's answer false and the crontab as it was.
  const struct {
    std::string Program;
    int Item;
    // Typed into the cron field when Item is 3, otherwise into the time field.
    std::string Time;
    std::string Message;
  } refusals[] = {
      {"", 0, "02:00", "Please choose the program to run."},
      {batch, 0, "2:0", "Please enter a time as hh:mm."},
      {batch, 3, "1 2 3",
       "Schedule time \"1 2 3\" is neither five cron fields nor one of @reboot, @yearly, "
       "@annually, @monthly, @weekly, @daily, @midnight, @hourly."},
      {PathIn("missing.sh"), 0, "02:00",
       "Batch file \"" + PathIn("missing.sh") + "\" does not exist."},
      {PathIn("line\nbreak.sh"), 0, "02:00",
       "Batch file path \"" + PathIn("line\nbreak.sh") +
           "\" holds a line break, which a crontab entry cannot hold."},
  };
  // The path with the line break names no existing file, yet the line break is what gets reported,
  // so that check comes before the one for existence. One wizard serves all rows, so program,
  // schedule and text are set afresh each time.
  for (const auto& refusal : refusals) {
    wizard.SetProgram(refusal.Program);
    schedule->PickItem(refusal.Item);
    if (refusal.Item == 3)
      cronTime->setText(QString::fromStdString(refusal.Time));
    else
      time->setText(QString::fromStdString(refusal.Time));
    QVERIFY(!wizard.Apply());
    QCOMPARE(TakeEvents(),
             std::vector<std::string>{"MSG\t" + ui::EscapeLineBreaks(refusal.Message)});
    QCOMPARE(Table(), foreign);
  }
  // The marker makes crontab -l fail with 2. A failed read must stop the write: taking it for an
  // empty table would replace the user's lines with the new block alone.
  WriteFile(PathIn("broken"), "");
  wizard.SetProgram(batch);
  schedule->PickItem(0);
  time->setText("02:00");
  QVERIFY(!wizard.Apply());
  QCOMPARE(TakeEvents(), std::vector<std::string>{
                             "MSG\tcrontab -l failed with exit status 2: crontab: cannot read"});
  QVERIFY(QFile::remove(Folder() + "/broken"));
  QCOMPARE(Table(), foreign);

  // Weekly on Sunday, then the entry edited into another program's monthly run.
  schedule->PickItem(1);
  time->setText("04:30");
  weekDay->setCurrentIndex(6);
  QVERIFY(wizard.Apply());
  QCOMPARE(Table(), foreign + kBegin + "30 4 * * 0 /bin/sh '" + batch + "'\n" + kEnd);
  ui::TTaskWizard edit(nullptr);
  edit.EditEntry(batch, "30 4 * * 0");
  QCOMPARE(Child<ui::TRadioGroup>(&edit, "rgSchedule")->SelectedText(), std::string("Weekly"));
  QCOMPARE(Child<QComboBox>(&edit, "cbbWeekDay")->currentText(), QString("Sunday"));
  QCOMPARE(Child<QLineEdit>(&edit, "edtTime")->text(), QString("04:30"));
  edit.SetProgram(other);
  Child<ui::TRadioGroup>(&edit, "rgSchedule")->PickItem(2);
  Child<QSpinBox>(&edit, "edtMonthDay")->setValue(15);
  QVERIFY(edit.Apply());
  // One line stands in the block: the edit took the place of the old entry, though both program
  // and schedule changed.
  QCOMPARE(Table(), foreign + kBegin + "30 4 15 * * /bin/sh '" + other + "'\n" + kEnd);
  QVERIFY(TakeEvents().empty());
}

void TBatchWindowsTest::taskListReadsTheBlockAndDeletesOneEntry() {
  const std::string first = PathIn("first.sh");
  const std::string second = PathIn("it's second.sh");
  WriteFile(first, "#!/bin/sh\n", true);
  WriteFile(second, "#!/bin/sh\n", true);
  // This entry has the same shape as the wizard's but stands outside the block, so it must be
  // neither listed nor deleted.
  const std::string before = "MAILTO=x\n0 1 * * * /bin/sh '/elsewhere.sh'\n";
  const std::string after = "# after the block\n";
  // An apostrophe inside a single-quoted shell word is written by closing the quotes, adding an
  // escaped apostrophe and opening them again. The list has to undo this to show the plain path.
  WriteFile(PathIn("table"), before + kBegin + "@daily /bin/sh '" + first + "'\n" +
                                 "15 3 * * 1-5 /bin/sh '" + Folder().toStdString() +
                                 "/it'\\''s second.sh'\n" + kEnd + after);
  ui::TTaskListForm list(nullptr);
  list.Refresh();
  list.show();
  auto* grid = Child<QTableWidget>(&list, "grdTasks");
  QCOMPARE(grid->columnCount(), 2);
  QCOMPARE(grid->horizontalHeaderItem(0)->text(), QString("Schedule"));
  QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Program"));
  QCOMPARE(grid->rowCount(), 2);
  // The schedules in words; a cron time the wizard has no words for is shown as written.
  QCOMPARE(grid->item(0, 0)->text(), QString("Custom: @daily"));
  QCOMPARE(grid->item(0, 1)->text().toStdString(), first);
  QCOMPARE(grid->item(1, 0)->text(), QString("Custom: 15 3 * * 1-5"));
  QCOMPARE(grid->item(1, 1)->text().toStdString(), second);
  SaveScreenshot(&list, "task_list");

  // The list opens with its first task selected. Edit and Delete need a row; a cancelled
  // question deletes nothing.
  QCOMPARE(grid->selectedItems().size(), 2);
  QCOMPARE(grid->selectedItems().first()->row(), 0);
  grid->clearSelection();
  Child<QPushButton>(&list, "btnEditTask")->click();
  Child<QPushButton>(&list, "btnDeleteTask")->click();
  // No answer is queued for this click, so the question comes back as cancelled and both rows
  // stay.
  grid->selectRow(0);
  Child<QPushButton>(&list, "btnDeleteTask")->click();
  QCOMPARE(TakeEvents(),
           (std::vector<std::string>{"MSG\tPlease select a task.", "MSG\tPlease select a task.",
                                     "ASK\tDelete the scheduled task of " + first + "?\tCancel"}));
  QCOMPARE(grid->rowCount(), 2);
  auto& dialogs = static_cast<ui::TScriptedDialogs&>(ui::Dialogs());
  dialogs.Queue(ui::TAnswer::OK);
  grid->selectRow(0);
  Child<QPushButton>(&list, "btnDeleteTask")->click();
  // Only the first line of the block goes; the markers, the other entry's quoting and the text on
  // both sides stay.
  QCOMPARE(Table(), before + kBegin + "15 3 * * 1-5 /bin/sh '" + Folder().toStdString() +
                        "/it'\\''s second.sh'\n" + kEnd + after);
  QCOMPARE(grid->rowCount(), 1);
  QCOMPARE(grid->item(0, 1)->text().toStdString(), second);

  // A table that cannot be read is said and lists nothing.
  TakeEvents();
  WriteFile(PathIn("broken"), "");
  list.Refresh();
  QCOMPARE(grid->rowCount(), 0);
  QCOMPARE(TakeEvents(), std::vector<std::string>{
                             "MSG\tcrontab -l failed with exit status 2: crontab: cannot read"});
}

void TBatchWindowsTest::batchDialogChecksInOrderThenWrites() {
  ui::TLogonBatchFileCreateDlg dialog(nullptr);
  dialog.ShowLogons();
  dialog.show();
  QCOMPARE(dialog.windowTitle(), QString("Create Batch File"));
  // The dialog's buttons carry Alt letters of their own.
  QCOMPARE(Child<QPushButton>(&dialog, "btnScheduleTask")->text(),
           QString("&Create && Schedule Task"));
  QVERIFY(Child<QPushButton>(&dialog, "btnOK")->isDefault());
  QCOMPARE(Child<QLabel>(&dialog, "lblDestDBType")->text(), QString());
  SaveScreenshot(&dialog, "batch_file_dialog_empty");

  auto* session = Child<QLineEdit>(&dialog, "edtSessionFile");
  auto* log = Child<QLineEdit>(&dialog, "edtLogFile");
  auto* batch = Child<QLineEdit>(&dialog, "edtBatchFile");
  // The names derived from a session file: its final extension replaced.
  const struct {
    const char* Session;
    const char* Log;
    const char* Batch;
  } derived[] = {{"/s/a.uld", "/s/a.log", "/s/a.sh"},
                 {"/s/my.v1 export.ulq", "/s/my.v1 export.log", "/s/my.v1 export.sh"},
                 {"/s/plain", "/s/plain.log", "/s/plain.sh"}};
  // Only the part from the last dot is replaced, so my.v1 export.ulq keeps its first dot; a name
  // without an extension simply gains one.
  for (const auto& row : derived) {
    dialog.SetSessionFile(row.Session);
    QCOMPARE(log->text(), QString(row.Log));
    QCOMPARE(batch->text(), QString(row.Batch));
  }

  // The first empty name is said, in order; nothing is written.
  const std::string sessionFile = PathIn("orders.uld");
  WriteFile(sessionFile, "[Unload]\nConvertType=QueryToSelectFile\n");
  const struct {
    // Empty names are reported one field at a time; the last row fills all three, so what remains
    // to report is the session file that does not exist.
    std::string Session, Log, Batch, Message;
  } checks[] = {{"", "", "", "Please enter sessoin file name."},
                {sessionFile, "", "", "Please enter log file name."},
                {sessionFile, PathIn("orders.log"), "", "Please enter batch file name."},
                {PathIn("gone.uld"), PathIn("orders.log"), PathIn("orders.sh"),
                 "Session file \"" + PathIn("gone.uld") + "\" does not exist."}};
  for (const auto& row : checks) {
    session->setText(QString::fromStdString(row.Session));
    log->setText(QString::fromStdString(row.Log));
    batch->setText(QString::fromStdString(row.Batch));
    Child<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(TakeEvents(), std::vector<std::string>{"MSG\t" + row.Message});
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Confirmed());
  }
  QCOMPARE(QDir(Folder()).entryList({"*.sh", "*.log", "*.uld"}, QDir::Files),
           QStringList{"orders.uld"});

  dialog.SetSessionFile(sessionFile);
  SaveScreenshot(&dialog, "batch_file_dialog_filled");
  // Fixes the program path that the comparison below spells out. The setting lives outside the
  // dialog, so it is reset once the file is written.
  ui::SetBatchFileExe("/opt/b/brannoch");
  auto& dialogs = static_cast<ui::TScriptedDialogs&>(ui::Dialogs());
  // Answers are used up in the order queued, so the one for the message must come before the one
  // for the viewer.
  dialogs.Queue(ui::TAnswer::OK);      // the message
  dialogs.Queue(ui::TAnswer::Cancel);  // the viewer
  Child<QPushButton>(&dialog, "btnOK")->click();
  ui::SetBatchFileExe("");
  const std::string batchFile = PathIn("orders.sh");
  QCOMPARE(TakeEvents(), std::vector<std::string>{"MSG\tFile " + batchFile + " Created."});
  // Cancelling the viewer does not undo the dialog: the file is already written and the dialog
  // counts as confirmed.
  QVERIFY(dialog.Confirmed());
  QVERIFY(!dialog.isVisible());
  QCOMPARE(ReadFile(batchFile), "#!/bin/sh\n\"/opt/b/brannoch\"  session=\"" + sessionFile +
                                    "\" logfile=\"" + PathIn("orders.log") + "\"\n");
}

namespace {

// The named controls Tab visits from the first one, a control once however many inner widgets
// it has (the radio buttons of a group, a spin box's edit).
QStringList TabChain(QWidget* window) {
  QStringList names;
  QWidget* widget = window;
  // The focus chain is a ring that should lead back to the window; the limit keeps a ring that
  // misses it from hanging the test.
  for (int step = 0; step < 200; ++step) {
    widget = widget->nextInFocusChain();
    if (widget == window) break;
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled())
      continue;
    // An inner widget without a name counts as its nearest named parent. Reaching the window means
    // that no named control holds the widget.
    QWidget* named = widget;
    while (named != window && named->objectName().isEmpty()) named = named->parentWidget();
    if (named == window) continue;
    // Merges neighbours only, so a control reached again after another one is listed twice and
    // fails the comparison.
    if (names.isEmpty() || names.back() != named->objectName()) names << named->objectName();
  }
  return names;
}

}  // namespace

// A fresh wizard stands on Daily, so the week day, month day and cron fields are disabled and
// absent from its expected chain.
void TBatchWindowsTest::tabOrderAndEscape() {
  ui::TLogonBatchFileCreateDlg dialog(nullptr);
  ui::TTaskWizard wizard(nullptr);
  ui::TTaskListForm list(nullptr);
  const struct {
    QDialog* Window;
    QStringList Chain;
  } windows[] = {
      {&dialog,
       {"edtSessionFile", "btnBrowseSessionFile", "edtLogFile", "btnBrowseLogFile", "edtBatchFile",
        "btnBrowseBatchFile", "btnOK", "btnScheduleTask", "btnCancel"}},
      {&wizard, {"edtProgram", "btnBrowseProgram", "rgSchedule", "edtTime", "btnOK", "btnCancel"}},
      {&list, {"grdTasks", "btnNewTask", "btnEditTask", "btnDeleteTask", "btnClose"}},
  };
  for (const auto& entry : windows) {
    entry.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(entry.Window));
    QCOMPARE(TabChain(entry.Window), entry.Chain);
    QTest::keyClick(entry.Window, Qt::Key_Escape);
    QVERIFY(!entry.Window->isVisible());
    QCOMPARE(entry.Window->result(), int(QDialog::Rejected));
  }
  QVERIFY(!dialog.Confirmed());
  QVERIFY(TakeEvents().empty());
  // The missing file shows that none of the windows wrote a table, not even an empty one.
  QCOMPARE(Table(), std::string("<missing>"));
}
