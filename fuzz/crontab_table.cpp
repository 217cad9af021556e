// The crontab block of the schedules: any table text is listed, an entry added and removed
// again. An added entry must be listed and a removed one gone; a table that cannot take the
// entry is refused with a message.
#include "FuzzSupport.h"

#include "platform/EPlatform.h"
#include "platform/Schedules.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table = fuzzing::AsText(data, size);
  const platform::TSchedule entry{"5 4 * * *", "/home/user/batch 100%.sh"};
  try {
    (void)platform::SchedulesInTable(table);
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
