// Scheduled runs of batch files, kept in the user's crontab: one block of entries between the
// lines "# BEGIN brannoch schedules" and "# END brannoch schedules", one entry per batch file,
// "<time> /bin/sh '<absolute batch path>'". Lines outside the block are never changed. The
// crontab program found on PATH reads ("crontab -l") and installs ("crontab -") the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TSchedule {
  std::string Time;       // five cron fields joined by one blank, or an @-word such as "@daily"
  std::string BatchFile;  // absolute path
};

// Schedules the batch file at the time, replacing its earlier entry. Throws EPlatform, with the
// crontab untouched, for a time that is neither five cron fields nor an @-word, a path holding a
// line break, a batch file that does not exist, or a crontab that cannot be read or written.
void AddSchedule(const std::string& batchFile, const std::string& time);
// The entries of the block, in table order.
std::vector<TSchedule> ListSchedules();
// Removes the batch file's entry (and the block with its last entry); false when it had none.
bool DeleteSchedule(const std::string& batchFile);

// The steps above on the text of a table, without the crontab program.
// The time in its written form (fields joined by one blank); throws EPlatform when it is not
// five cron fields or an @-word.
std::string NormalizeScheduleTime(std::string_view time);
// The entry line (without line break): the path in sh single quotes ("'" as "'\''"), each "%"
// as "\%" (cron's escape), and a backslash before a "%" outside the quotes as "\\".
std::string ScheduleLine(const TSchedule& schedule);
std::string TableWithSchedule(std::string_view table, const TSchedule& schedule);
// The table without the batch file's entry; removed tells whether there was one.
std::string TableWithoutSchedule(std::string_view table, std::string_view batchFile, bool* removed);
std::vector<TSchedule> SchedulesInTable(std::string_view table);

}  // namespace platform
