// The scheduled tasks of the user's crontab block as windows: "Task Scheduler" lists the block's
// entries (one per batch file) with New, Edit and Delete, and the "Scheduled task wizard" makes
// or changes one entry from a daily, weekly or monthly time or a cron time typed as it is.
#pragma once

#include "platform/ScheduleTimes.h"

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace ui {

class TRadioGroup;

class TTaskWizard : public QDialog {
 public:
  explicit TTaskWizard(QWidget* parent);
  // Opens on an entry of the block: its program and time; OK replaces that entry.
  void EditEntry(const std::string& program, const std::string& cronTime);
  void SetProgram(const std::string& program);
  void SetTaskTime(const platform::TTaskTime& time);
  platform::TTaskTime GetTaskTime() const;
  // The batch file OK scheduled, as an absolute path; empty when nothing was scheduled.
  const std::string& ScheduledProgram() const { return FScheduledProgram; }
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
  std::string FEditedProgram;     // the entry being edited; empty for a new task
  std::string FScheduledProgram;  // the batch file OK scheduled (absolute); empty before
};

class TTaskListForm : public QDialog {
 public:
  explicit TTaskListForm(QWidget* parent);
  // Re-reads the block from the crontab and selects the entry of the batch file select (none
  // when empty); a crontab that cannot be read is shown and leaves the list empty.
  void Refresh(const std::string& select = {});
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
