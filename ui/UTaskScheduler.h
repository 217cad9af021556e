// The scheduled tasks of the user's crontab block as windows: "Task Scheduler" lists the block's
// entries (one per batch file) with New, Edit and Delete, and the "Scheduled task wizard" makes
// or changes one entry from a daily, weekly or monthly time or a cron time typed as it is.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace ui {

class TRadioGroup;

enum class TTaskScheduleKind { Daily, Weekly, Monthly, Custom };

// What the wizard's controls hold.
struct TTaskTime {
  TTaskScheduleKind Kind = TTaskScheduleKind::Daily;
  std::string Time = "00:00";  // "hh:mm", 24 hours (Daily, Weekly, Monthly)
  int WeekDay = 0;             // 0 Monday ... 6 Sunday (Weekly)
  int MonthDay = 1;            // 1 to 31 (Monthly)
  std::string CronTime;        // as typed (Custom)
};

// The cron time of the controls: "M H * * *", "M H * * D" (D: 0 Sunday ... 6 Saturday),
// "M H D * *", or the custom text as typed; nullopt when the hh:mm text is not a time.
std::optional<std::string> CronTimeOf(const TTaskTime& time);
// The controls for an entry's cron time: one of the first three forms with a plain minute and
// hour opens as that kind, anything else as Custom with the text.
TTaskTime TaskTimeOf(const std::string& cronTime);
// "h:mm" or "hh:mm" with the hour 0 to 23 and the minute 0 to 59 as {hour, minute}.
std::optional<std::pair<int, int>> ParseClockTime(const std::string& text);

class TTaskWizard : public QDialog {
 public:
  explicit TTaskWizard(QWidget* parent);
  // Opens on an entry of the block: its program and time; OK replaces that entry.
  void EditEntry(const std::string& program, const std::string& cronTime);
  void SetProgram(const std::string& program);
  void SetTaskTime(const TTaskTime& time);
  TTaskTime GetTaskTime() const;
  // Checks the controls and writes the entry through the crontab layer; false, with the reason
  // shown and the crontab untouched, when it cannot.
  bool Apply();

 private:
  void EnableScheduleControls();

  QLineEdit* FEdtProgram;
  TRadioGroup* FRgSchedule;
  QLineEdit* FEdtTime;
  QComboBox* FCbbWeekDay;
  QSpinBox* FEdtMonthDay;
  QLineEdit* FEdtCronTime;
  std::string FEditedProgram;  // the entry being edited; empty for a new task
};

class TTaskListForm : public QDialog {
 public:
  explicit TTaskListForm(QWidget* parent);
  // Re-reads the block from the crontab; a crontab that cannot be read is shown and leaves the
  // list empty.
  void Refresh();
  // The wizard for a new task with the program preset; the list is re-read afterwards.
  void NewTask(const std::string& program);
  // Once the list is shown, the wizard opens on top of it with the program preset.
  void NewTaskWhenShown(const std::string& program);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EditTask();
  void DeleteTask();
  int SelectedRow() const;

  QTableWidget* FGrdTasks;
  std::optional<std::string> FPendingProgram;
};

}  // namespace ui
