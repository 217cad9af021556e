// The crontab block of the schedules: any table text is listed, an entry added and removed
// again. An added entry must be listed and a removed one gone; a table that cannot take the
// entry is refused with a message. Every listed time (and the text itself as a time) opens in
// the task wizard as a form whose cron time opens as the same form again.
#include "FuzzSupport.h"

#include "platform/EPlatform.h"
#include "platform/ScheduleTimes.h"
#include "platform/Schedules.h"

#include <optional>
#include <string>

namespace {

void CheckWizardForm(const std::string& cronTime) {
  const platform::TTaskTime form = platform::TaskTimeOf(cronTime);
  const std::optional<std::string> made = platform::CronTimeOf(form);
  if (!made) fuzzing::Fail("a read time has no cron time", cronTime, form.Time);
  if (form.Kind == platform::TTaskScheduleKind::Custom) {
    if (*made != cronTime) fuzzing::Fail("a custom time changed", cronTime, *made);
    return;
  }
  try {
    (void)platform::NormalizeScheduleTime(*made);
  } catch (const platform::EPlatform&) {
    fuzzing::Fail("the wizard made a time cron cannot take", cronTime, *made);
  }
  const platform::TTaskTime again = platform::TaskTimeOf(*made);
  if (again.Kind != form.Kind || again.Time != form.Time || again.WeekDay != form.WeekDay ||
      again.MonthDay != form.MonthDay || platform::CronTimeOf(again) != made)
    fuzzing::Fail("the wizard's time does not open as the same form", cronTime, *made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table = fuzzing::AsText(data, size);
  const platform::TSchedule entry{"5 4 * * *", "/home/user/batch 100%.sh"};
  CheckWizardForm(std::string(table));
  try {
    for (const platform::TSchedule& schedule : platform::SchedulesInTable(table))
      CheckWizardForm(schedule.Time);
    const std::string added = platform::TableWithSchedule(table, entry);
    bool found = false;
    for (const platform::TSchedule& schedule : platform::SchedulesInTable(added))
      found = found || (schedule.BatchFile == entry.BatchFile && schedule.Time == entry.Time);
    if (!found) fuzzing::Fail("the added entry is not listed", table, added);
    bool removed = false;
    const std::string without = platform::TableWithoutSchedule(added, entry.BatchFile, &removed);
    if (!removed) fuzzing::Fail("the added entry could not be removed", added, without);
    for (const platform::TSchedule& schedule : platform::SchedulesInTable(without))
      if (schedule.BatchFile == entry.BatchFile)
        fuzzing::Fail("the removed entry is still listed", added, without);
  } catch (const platform::EPlatform&) {
    // a table whose block is damaged is refused with a message
  }
  return 0;
}
