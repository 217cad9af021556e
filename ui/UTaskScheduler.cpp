/*
 * Shows the scheduled entries in a list dialog and adds or changes one in a wizard dialog, both on
 * top of the platform schedule functions. The list keeps no model of its own: Refresh puts the
 * program and the raw cron time into the table cells, and editing and deleting read them back from
 * there. The wizard turns a cron time into control values with SetTaskTime, collects them with
 * GetTaskTime, and stores the entry in Apply. After a wizard or a confirmed deletion the list is
 * read again, and the program the wizard scheduled is the row to select.
 */
#include "ui/UTaskScheduler.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "platform/Schedules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <vector>

namespace ui {

namespace {

const char* const kBatchFilter = "Batch files (*.sh)|*.sh";

// Indexed by TTaskTime::WeekDay, with Monday as 0 and Sunday as 6. Cron itself counts Sunday as 0
// and Monday as 1, so a day number from a cron line must not be used as an index here.
const std::vector<std::string> kWeekDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};

// The schedule in words ("Daily at 02:30", "Weekly on Monday at 02:30", "Monthly on day 5 at
// 02:30"); another cron time as it is written, after "Custom: ".
QString ScheduleText(const std::string& cronTime) {
  const platform::TTaskTime time = platform::TaskTimeOf(cronTime);
  switch (time.Kind) {
    case platform::TTaskScheduleKind::Daily:
      return Q("Daily at " + time.Time);
    // at() throws for a day outside 0 to 6 instead of reading past the names; a negative day
    // becomes a huge index and throws too.
    case platform::TTaskScheduleKind::Weekly:
      return Q("Weekly on " + kWeekDays.at(static_cast<std::size_t>(time.WeekDay)) + " at " +
               time.Time);
    case platform::TTaskScheduleKind::Monthly:
      return Q("Monthly on day " + std::to_string(time.MonthDay) + " at " + time.Time);
    case platform::TTaskScheduleKind::Custom:
      break;
  }
  return Q("Custom: " + cronTime);
}

}  // namespace

using platform::TaskTimeOf;
using platform::TTaskScheduleKind;
using platform::TTaskTime;

// The radio captions stand in the order of the TTaskScheduleKind values, because SetTaskTime and
// GetTaskTime cast between index and kind. A caption and its enumerator have to be moved together.
TTaskWizard::TTaskWizard(QWidget* parent)
    : QDialog(parent),
      FEdtProgram(new QLineEdit(this)),
      FRgSchedule(new TRadioGroup("Schedule", {"Daily", "Weekly", "Monthly", "Custom"}, 4, this)),
      FEdtTime(new QLineEdit(this)),
      FCbbWeekDay(new QComboBox(this)),
      FEdtMonthDay(new QSpinBox(this)),
      FEdtCronTime(new QLineEdit(this)) {
  setObjectName("TaskWizard");
  setWindowTitle("Scheduled task wizard");
  auto* lblProgram = new QLabel("Program", this);
  lblProgram->setObjectName("lblProgram");
  lblProgram->setBuddy(FEdtProgram);
  FEdtProgram->setObjectName("edtProgram");
  auto* browse = new QToolButton(this);
  browse->setObjectName("btnBrowseProgram");
  browse->setText("...");
  FRgSchedule->setObjectName("rgSchedule");
  auto* lblTime = new QLabel("Time (hh:mm)", this);
  lblTime->setObjectName("lblTime");
  lblTime->setBuddy(FEdtTime);
  FEdtTime->setObjectName("edtTime");
  auto* lblWeekDay = new QLabel("Day of the week", this);
  lblWeekDay->setObjectName("lblWeekDay");
  lblWeekDay->setBuddy(FCbbWeekDay);
  FCbbWeekDay->setObjectName("cbbWeekDay");
  // Added in the order of kWeekDays, which makes the combo box index the WeekDay value.
  for (const std::string& day : kWeekDays) FCbbWeekDay->addItem(Q(day));
  auto* lblMonthDay = new QLabel("Day of the month", this);
  lblMonthDay->setObjectName("lblMonthDay");
  lblMonthDay->setBuddy(FEdtMonthDay);
  FEdtMonthDay->setObjectName("edtMonthDay");
  // The spin box clamps what setValue gives it to this range, so a MonthDay of 0 would show as 1.
  FEdtMonthDay->setRange(1, 31);
  auto* lblCronTime = new QLabel("Cron time", this);
  lblCronTime->setObjectName("lblCronTime");
  lblCronTime->setBuddy(FEdtCronTime);
  FEdtCronTime->setObjectName("edtCronTime");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  // Push buttons in a dialog are auto-default and become the default while focused. Turning that
  // off keeps OK the default even when Cancel has the focus.
  cancel->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(lblProgram, 0, 0);
  layout->addWidget(FEdtProgram, 0, 1);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(FRgSchedule, 1, 0, 1, 3);
  layout->addWidget(lblTime, 2, 0);
  layout->addWidget(FEdtTime, 2, 1, 1, 2);
  layout->addWidget(lblWeekDay, 3, 0);
  layout->addWidget(FCbbWeekDay, 3, 1, 1, 2);
  layout->addWidget(lblMonthDay, 4, 0);
  layout->addWidget(FEdtMonthDay, 4, 1, 1, 2);
  layout->addWidget(lblCronTime, 5, 0);
  layout->addWidget(FEdtCronTime, 5, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 6, 0, 1, 3);
  layout->setColumnStretch(1, 1);
  GiveAltLetters(this);
  resize(480, 300);
  // The tab order is built pair by pair, each call starting from the widget where the one before
  // ended. A new control has to be linked in at its place in this chain.
  setTabOrder(FEdtProgram, browse);
  setTabOrder(browse, FRgSchedule);
  setTabOrder(FRgSchedule, FEdtTime);
  setTabOrder(FEdtTime, FCbbWeekDay);
  setTabOrder(FCbbWeekDay, FEdtMonthDay);
  setTabOrder(FEdtMonthDay, FEdtCronTime);
  setTabOrder(FEdtCronTime, ok);
  setTabOrder(ok, cancel);

  // Starts from a default time; SetTaskTime also sets which fields are enabled, so the controls
  // agree before the first click on the radio group.
  SetTaskTime(TTaskTime{});
  FRgSchedule->OnClick = [this] { EnableScheduleControls(); };
  connect(browse, &QToolButton::clicked, this, Guarded([this] {
            if (auto name = Dialogs().OpenFile(this, "Program", kBatchFilter, "sh"))
              FEdtProgram->setText(Q(*name));
          }));
  // The wizard closes only when Apply succeeds; otherwise it stays open with the input as typed.
  connect(ok, &QPushButton::clicked, this, Guarded([this] {
            if (Apply()) accept();
          }));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// FEditedProgram remembers which entry was opened, so that Apply can tell a changed program from a
// changed time. SetProgram alone leaves it empty, which makes OK add a new task.
void TTaskWizard::EditEntry(const std::string& program, const std::string& cronTime) {
  FEditedProgram = program;
  SetProgram(program);
  SetTaskTime(TaskTimeOf(cronTime));
}

void TTaskWizard::SetProgram(const std::string& program) {
  FEdtProgram->setText(Q(program));
}

// Fills the controls of every kind, not just the chosen one. The closing call brings the enabled
// state in line without relying on SetItemIndex to fire OnClick.
void TTaskWizard::SetTaskTime(const TTaskTime& time) {
  FRgSchedule->SetItemIndex(static_cast<int>(time.Kind));
  FEdtTime->setText(Q(time.Time));
  FCbbWeekDay->setCurrentIndex(time.WeekDay);
  FEdtMonthDay->setValue(time.MonthDay);
  FEdtCronTime->setText(Q(time.CronTime));
  EnableScheduleControls();
}

// Reads the disabled controls too, so Kind alone tells which of the fields count. The texts are
// taken as typed; Apply leaves judging them to CronTimeOf.
TTaskTime TTaskWizard::GetTaskTime() const {
  TTaskTime time;
  const int kind = FRgSchedule->ItemIndex();
  // With no radio button chosen the index is negative, and the kind falls back to Daily.
  time.Kind = kind < 0 ? TTaskScheduleKind::Daily : static_cast<TTaskScheduleKind>(kind);
  time.Time = FEdtTime->text().toStdString();
  time.WeekDay = FCbbWeekDay->currentIndex();
  time.MonthDay = FEdtMonthDay->value();
  time.CronTime = FEdtCronTime->text().toStdString();
  return time;
}

// Weekly, for example, leaves the time and the week day enabled; Custom leaves the cron time
// alone.
void TTaskWizard::EnableScheduleControls() {
  const TTaskScheduleKind kind = GetTaskTime().Kind;
  FEdtTime->setEnabled(kind != TTaskScheduleKind::Custom);
  FCbbWeekDay->setEnabled(kind == TTaskScheduleKind::Weekly);
  FEdtMonthDay->setEnabled(kind == TTaskScheduleKind::Monthly);
  FEdtCronTime->setEnabled(kind == TTaskScheduleKind::Custom);
}

bool TTaskWizard::Apply() {
  // Trimmed first, so a program of blanks counts as missing.
  const std::string program = FEdtProgram->text().trimmed().toStdString();
  if (program.empty()) {
    Dialogs().Warning(this, "Please choose the program to run.");
    FEdtProgram->setFocus();
    return false;
  }
  const std::optional<std::string> cronTime = platform::CronTimeOf(GetTaskTime());
  if (!cronTime) {
    Dialogs().Warning(this, "Please enter a time as hh:mm.");
    FEdtTime->setFocus();
    return false;
  }
  try {
    // The new entry first: a refusal leaves the edited one in place.
    platform::AddSchedule(program, *cronTime);
    // A relative name is resolved against the current directory. The list form passes this string
    // to Refresh, which compares it with the listed batch files.
    FScheduledProgram = std::filesystem::absolute(program).string();
    // If /a/x.sh was opened and /a/y.sh is now chosen, the entry of x.sh is deleted after that of
    // y.sh was added. If the program is unchanged, deleting by its name would hit the entry just
    // written, so nothing is deleted.
    if (!FEditedProgram.empty() && std::filesystem::absolute(program).string() != FEditedProgram)
      platform::DeleteSchedule(FEditedProgram);
  } catch (const std::exception& error) {
    Dialogs().Failure(this, error.what());
    return false;
  }
  return true;
}

TTaskListForm::TTaskListForm(QWidget* parent)
    : QDialog(parent), FGrdTasks(new QTableWidget(0, 2, this)) {
  setObjectName("TaskListForm");
  setWindowTitle("Task Scheduler");
  FGrdTasks->setObjectName("grdTasks");
  FGrdTasks->setHorizontalHeaderLabels({"Schedule", "Program"});
  FGrdTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With one row at most selected, the first selected item is enough for SelectedRow to find the
  // task.
  FGrdTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  // The cells are the data that EditTask and DeleteTask work from, so typing into them must not be
  // possible.
  FGrdTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrdTasks->horizontalHeader()->setStretchLastSection(true);
  FGrdTasks->setColumnWidth(0, 140);
  auto* newTask = new QPushButton("New Task", this);
  newTask->setObjectName("btnNewTask");
  auto* editTask = new QPushButton("Edit Task", this);
  editTask->setObjectName("btnEditTask");
  auto* deleteTask = new QPushButton("Delete Task", this);
  deleteTask->setObjectName("btnDeleteTask");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  // Keeps Close the default button while one of these three has the focus.
  for (QPushButton* button : {newTask, editTask, deleteTask}) button->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGrdTasks, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(newTask);
  buttons->addWidget(editTask);
  buttons->addWidget(deleteTask);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(620, 340);
  GiveAltLetters(this);
  connect(newTask, &QPushButton::clicked, this, Guarded([this] { NewTask({}); }));
  connect(editTask, &QPushButton::clicked, this, Guarded([this] { EditTask(); }));
  connect(deleteTask, &QPushButton::clicked, this, Guarded([this] { DeleteTask(); }));
  // The row need not be passed on: the first click has already selected it, and EditTask goes by
  // the selection.
  connect(FGrdTasks, &QTableWidget::cellDoubleClicked, this, Guarded([this] { EditTask(); }));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// A failed read leaves schedules empty, so the table is emptied rather than left with old rows.
// The error is kept until the end and shown once the table is up to date.
void TTaskListForm::Refresh(const std::string& select) {
  std::vector<platform::TSchedule> schedules;
  std::string failure;
  try {
    schedules = platform::ListSchedules();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // The rows must exist before setItem can fill them. The selection is cleared because surviving
  // rows would keep theirs, and the fallback to the first row below would then not apply.
  FGrdTasks->setRowCount(static_cast<int>(schedules.size()));
  FGrdTasks->clearSelection();
  for (std::size_t row = 0; row < schedules.size(); ++row) {
    const int index = static_cast<int>(row);
    // The schedule in words; its cron time stays with the cell for the wizard.
    auto* time = new QTableWidgetItem(ScheduleText(schedules[row].Time));
    time->setData(Qt::UserRole, Q(schedules[row].Time));
    FGrdTasks->setItem(index, 0, time);
    FGrdTasks->setItem(index, 1, new QTableWidgetItem(Q(schedules[row].BatchFile)));
    if (!select.empty() && schedules[row].BatchFile == select) FGrdTasks->selectRow(index);
  }
  // Edit and Delete act on a task at once: the first one when none was named.
  if (FGrdTasks->selectedItems().isEmpty() && FGrdTasks->rowCount() > 0) FGrdTasks->selectRow(0);
  if (!failure.empty()) Dialogs().Failure(this, failure);
}

// The result of Exec is not needed: ScheduledProgram() stays empty unless an entry was added, and
// Refresh then looks for no particular row.
void TTaskListForm::NewTask(const std::string& program) {
  TTaskWizard wizard(this);
  wizard.SetProgram(program);
  Dialogs().Exec(wizard);
  Refresh(wizard.ScheduledProgram());
}

// Only stores the program; showEvent picks it up, so a list that is already visible does nothing
// until it is shown again. An empty program still counts as pending, since the optional then holds
// a value.
void TTaskListForm::NewTaskWhenShown(const std::string& program) {
  FPendingProgram = program;
}

void TTaskListForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FPendingProgram) return;
  const std::string program = *FPendingProgram;
  // Cleared before the wizard is started, so a later show event does not open it a second time.
  FPendingProgram.reset();
  // A zero timer fires once control is back in the event loop, so the wizard does not run inside
  // the show event and hold it up. With this as context, the call is dropped if the form is
  // destroyed first.
  QTimer::singleShot(0, this, Guarded([this, program] { NewTask(program); }));
}

// Gives -1 when nothing is selected, as in an empty list; callers test for a negative row before
// they touch the cells.
int TTaskListForm::SelectedRow() const {
  const QList<QTableWidgetItem*> selected = FGrdTasks->selectedItems();
  return selected.isEmpty() ? -1 : selected.first()->row();
}

void TTaskListForm::EditTask() {
  const int row = SelectedRow();
  if (row < 0) {
    Dialogs().Warning(this, "Please select a task.");
    return;
  }
  TTaskWizard wizard(this);
  // The cron time comes from the cell's user data, not from its text: a cell reading "Daily at
  // 02:30" carries the cron form, such as "30 2 * * *", which TaskTimeOf can take apart.
  wizard.EditEntry(FGrdTasks->item(row, 1)->text().toStdString(),
                   FGrdTasks->item(row, 0)->data(Qt::UserRole).toString().toStdString());
  Dialogs().Exec(wizard);
  Refresh(wizard.ScheduledProgram());
}

void TTaskListForm::DeleteTask() {
  const int row = SelectedRow();
  if (row < 0) {
    Dialogs().Warning(this, "Please select a task.");
    return;
  }
  const std::string program = FGrdTasks->item(row, 1)->text().toStdString();
  // Any answer but OK leaves both the task and the list as they are.
  if (Dialogs().Question(this, "Delete the scheduled task of " + program + "?",
                         TQuestionButtons::OKCancel) != TAnswer::OK)
    return;
  try {
    platform::DeleteSchedule(program);
  } catch (const std::exception& error) {
    Dialogs().Failure(this, error.what());
  }
  // Runs after a failed deletion too, so the list shows what is actually scheduled.
  Refresh();
}

}  // namespace ui
