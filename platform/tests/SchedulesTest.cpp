#include "platform/EPlatform.h"
#include "platform/Schedules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr const char* kBegin = "# BEGIN brannoch schedules\n";
constexpr const char* kEnd = "# END brannoch schedules\n";

TEST(Schedules, EveryPathComesBackFromItsLine) {
  const char* paths[] = {"/b/plain.sh",   "/b/it's.sh",  "/b/100%.sh", "/b/a\\%b.sh",
                         "/b/a\\\\%b.sh", "/b/end\\",    "/b/''.sh",   "/b/$x `y` \"z\".sh",
                         "/b/Grüße.sh",   "/b/tab\there"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const TSchedule schedule{"0 3 * * mon-fri", path};
    const std::string table = TableWithSchedule("", schedule);
    const std::vector<TSchedule> read = SchedulesInTable(table);
    ASSERT_EQ(read.size(), 1u) << table;
    EXPECT_EQ(read[0].Time, schedule.Time);
    EXPECT_EQ(read[0].BatchFile, path);
  }
}

TEST(Schedules, LinesOfTheBlockThatAreNotOursStayUntilTheBlockEmpties) {
  const std::string table = std::string("A=1\n") + kBegin + "# a note\n" +
                            ScheduleLine({"@daily", "/b/x.sh"}) + "\n" + kEnd + "B=2\n";
  bool removed = false;
  const std::string rest = TableWithoutSchedule(table, "/b/x.sh", &removed);
  EXPECT_TRUE(removed);
  EXPECT_EQ(rest, std::string("A=1\n") + kBegin + "# a note\n" + kEnd + "B=2\n");
  EXPECT_TRUE(SchedulesInTable(rest).empty());
  EXPECT_EQ(TableWithoutSchedule(rest, "/b/x.sh", &removed), rest);
  EXPECT_FALSE(removed);
}

TEST(Schedules, ABlockWithoutItsEndIsRefused) {
  const std::string table = std::string("A=1\n") + kBegin + "@daily /bin/sh '/b/x.sh'\n";
  EXPECT_THAT([&] { (void)SchedulesInTable(table); },
              ThrowsMessage<EPlatform>(HasSubstr("without the line \"# END brannoch schedules\"")));
  EXPECT_THROW((void)TableWithSchedule(table, {"@daily", "/b/y.sh"}), EPlatform);
}

TEST(Schedules, ATableWithTwoBlocksIsRefused) {
  // Deleting the first block's last entry once made the second block the block, so the deleted
  // batch file was listed again.
  const std::string entry = "@daily /bin/sh '/b/x.sh'\n";
  for (const std::string& table :
       {std::string(kBegin) + entry + kEnd + "A=1\n" + kBegin + entry + kEnd,
        std::string(kBegin) + entry + kBegin + entry + kEnd}) {
    SCOPED_TRACE(table);
    EXPECT_THAT([&] { (void)SchedulesInTable(table); },
                ThrowsMessage<EPlatform>(HasSubstr("more than once; mend it with crontab -e")));
    bool removed = false;
    EXPECT_THROW((void)TableWithoutSchedule(table, "/b/x.sh", &removed), EPlatform);
    EXPECT_THROW((void)TableWithSchedule(table, {"@daily", "/b/y.sh"}), EPlatform);
  }
}

TEST(Schedules, TimesCronTakes) {
  struct TCase {
    const char* time;
    const char* written;  // nullptr: refused
  };
  const TCase cases[] = {
      {"@daily", "@daily"},
      {" @reboot ", "@reboot"},
      {"*/15  0-6\t* jan,feb SUN", "*/15 0-6 * jan,feb SUN"},
      {"@Daily", nullptr},
      {"@daily 1", nullptr},
      {"* * * *", nullptr},
      {"* * * * * *", nullptr},
      {"0 0 * * 1%", nullptr},
      {"0 0 * * ?", nullptr},
      {"", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.time);
    if (c.written != nullptr) {
      EXPECT_EQ(NormalizeScheduleTime(c.time), c.written);
    } else {
      EXPECT_THROW((void)NormalizeScheduleTime(c.time), EPlatform);
    }
  }
}

}  // namespace
}  // namespace platform
