// ISO-8601 values of date cells as serial numbers of either date system.
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"

#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

TEST(IsoDateToSerial, DatesTimesAndBothDateSystems) {
  struct TCase {
    std::string Text;
    bool Date1904;
    bool Ok;
    double Serial;
  };
  const TCase cases[] = {
      {"1900-01-01", false, true, 1},
      {"1900-02-28", false, true, 59},
      {"1900-03-01", false, true, 61},  // after the day the 1900 system counts that never was
      {"2024-02-29", false, true, 45351},
      {"2024-02-29T12:00:00", false, true, 45351.5},
      {"2024-02-29T06:00:00.5Z", false, true, 45351.25 + 0.5 / 86400},
      {"1904-01-02", true, true, 1},
      {"2024-02-29", true, true, 45351 - 1462},
      {"13:30", false, true, 13.5 / 24},
      {"2023-02-29", false, false, 0},
      {"2024-13-01", false, false, 0},
      {"2024-01-01T25:00", false, false, 0},
      {"2024-01-01 10:00", false, false, 0},
      {"20240101", false, false, 0},
      {"", false, false, 0},
      {"not a date", false, false, 0},
  };
  for (const TCase& c : cases) {
    double serial = -1;
    EXPECT_EQ(IsoDateToSerial(c.Text, c.Date1904, serial), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(serial, c.Serial) << c.Text;
    }
  }
}

}  // namespace
}  // namespace sscore
