// ISO-8601 values of date cells as serial numbers of either date system; damaged and hostile
// workbooks refused with a message naming what is wrong.
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/ReadBounds.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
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

// A workbook of our own with the sheets "Big" (A1 "first", A2 "second") and "Other", as parts.
ssruntime::TParts SmallWorkbookParts() {
  TTessaroon5 book;
  book.GetItems(0).SetName("Big");
  book.GetItems(0).SetAsString(0, 0, "first");
  book.GetItems(0).SetAsString(0, 1, "second");
  book.Add();
  book.GetItems(1).SetName("Other");
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return ssruntime::ReadZip(bytes);
}

std::string Replaced(std::string text, const std::string& pattern, const std::string& with) {
  return std::regex_replace(text, std::regex(pattern), with);
}

// Damage that once went unnoticed: a second sheet of the same name was appended to as the
// first and written back doubled; a cell whose string is missing was dropped, so an append
// took a sheet with rows for an empty one and wrote its header over row 1. A text of 1 GiB
// once took 3 GB to read: a text past the bound stops the read at once.
TEST(XLSReadXLSX, DamagedOrHostileWorkbooksAreRefusedNamingWhatIsWrong) {
  struct TCase {
    const char* what;
    const char* part;
    std::string pattern;
    std::string with;
    std::string message;
  };
  const std::string big(std::size_t{17} << 20, 'x');
  const TCase cases[] = {
      {"one name twice", "xl/workbook.xml", "name=\"Other\"", "name=\"Big\"",
       "Two sheets are named \"Big\" in the workbook (a damaged file)"},
      {"names that differ in case only", "xl/workbook.xml", "name=\"Other\"", "name=\"bIG\"",
       "Two sheets are named \"Big\" and \"bIG\" in the workbook (a damaged file)"},
      {"shared string past the table", "xl/worksheets/sheet1.xml", "<v>1</v>", "<v>2</v>",
       "Sheet \"Big\", cell A2: shared string 2 does not exist (the file holds 2; a damaged "
       "file)"},
      {"negative shared string", "xl/worksheets/sheet1.xml", "<v>0</v>", "<v>-1</v>",
       "Sheet \"Big\", cell A1: shared string -1 does not exist (the file holds 2; a damaged "
       "file)"},
      {"text beyond the bound", "xl/sharedStrings.xml", ">second<", ">" + big + "<",
       "xl/sharedStrings.xml is larger than 16 MiB in one text or tag (a damaged or hostile "
       "file)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ssruntime::TParts parts = SmallWorkbookParts();
    ASSERT_TRUE(parts.count(c.part)) << c.part;
    const std::string before = parts[c.part];
    parts[c.part] = Replaced(before, c.pattern, c.with);
    ASSERT_NE(parts[c.part], before) << before;
    ssruntime::TMemoryStream bytes;
    ssruntime::BuildZip(parts, bytes);
    TTessaroon5 book;
    EXPECT_THAT([&] { book.ReadFromStream(bytes); },
                ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(::testing::StrEq(c.message)));
    EXPECT_EQ(book.Count(), 0);
  }
  // The undamaged workbook reads, and a bound names the file it stopped in.
  ssruntime::TMemoryStream good;
  ssruntime::BuildZip(SmallWorkbookParts(), good);
  TTessaroon5 book;
  book.ReadFromStream(good);
  ASSERT_EQ(book.Count(), 2);
  EXPECT_EQ(book.GetItems(0).GetAsString(0, 1), "second");
  ssruntime::TParts parts = SmallWorkbookParts();
  parts["xl/sharedStrings.xml"] =
      Replaced(parts["xl/sharedStrings.xml"], ">second<", ">" + big + "<");
  ssruntime::TMemoryStream hostile;
  ssruntime::BuildZip(parts, hostile);
  const std::string path = ::testing::TempDir() + "hostile_" + std::to_string(getpid()) + ".xlsx";
  std::ofstream(path, std::ios::binary) << hostile.ToString();
  TTessaroon5 other;
  EXPECT_THAT([&] { other.ReadFromFile(path); },
              ::testing::ThrowsMessage<ssruntime::EReadBound>(::testing::StrEq(
                  path + ": xl/sharedStrings.xml is larger than 16 MiB in one text or tag (a "
                         "damaged or hostile file)")));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace sscore
