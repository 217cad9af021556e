// The scheduled task wizard's times: a daily, weekly or monthly run at an "hh:mm" time as a
// cron time, and a cron time read back from the table as the form that made it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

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

}  // namespace platform
