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
#include <functional>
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

// Relationship `id` of a relationships part: its type's last word and its target; empty when
// there is none.
std::pair<std::string, std::string> Relationship(const std::string& rels, const std::string& id) {
  std::smatch found;
  const std::regex element("<Relationship [^>]*Id=\"" + id + "\"[^>]*>");
  if (!std::regex_search(rels, found, element)) return {};
  const std::string text = found.str();
  std::smatch type;
  std::smatch target;
  std::regex_search(text, type, std::regex("Type=\"[^\"]*/([^\"/]+)\""));
  std::regex_search(text, target, std::regex("Target=\"([^\"]+)\""));
  return {type.size() > 1 ? type[1].str() : "", target.size() > 1 ? target[1].str() : ""};
}

// A relationship that names a part the package lacks (a pivot cache's definition or records,
// an external link, a slicer a sheet's extension list names) once crashed every read of the
// workbook, or lost the relationship on the write while the content kept naming its id. Read,
// the workbook writes back; the content names the relationship by an id that leads to the
// target as read, twice over.
TEST(XLSReadXLSX, ReferencesToMissingPartsKeepTheirRelationships) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
  const std::string pivotCaches =
      "<pivotCaches><pivotCache cacheId=\"5\" r:id=\"rIdP\"/></pivotCaches>";
  struct TCase {
    const char* what;
    std::function<void(ssruntime::TParts&)> change;
    const char* part;      // the part of the content naming the relationship
    const char* pattern;   // the id in that part
    const char* relsPart;  // its relationships
    std::pair<std::string, std::string> relationship;  // type and target as read
  };
  const auto addRelationship = [](std::string& rels, const std::string& xml) {
    rels = Replaced(rels, "</Relationships>", xml + "</Relationships>");
  };
  const auto pivotDefinition = [&](ssruntime::TParts& parts) {
    parts["xl/workbook.xml"] =
        Replaced(parts["xl/workbook.xml"], "</workbook>", pivotCaches + "</workbook>");
    addRelationship(parts["xl/_rels/workbook.xml.rels"],
                    "<Relationship Id=\"rIdP\" Type=\"" + rel +
                        "pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition7.xml\"/>");
  };
  const TCase cases[] = {
      {"pivot cache definition",
       pivotDefinition,
       "xl/workbook.xml",
       "<pivotCache [^>]*r:id=\"([^\"]+)\"",
       "xl/_rels/workbook.xml.rels",
       {"pivotCacheDefinition", "pivotCache/pivotCacheDefinition7.xml"}},
      {"pivot cache records",
       [&](ssruntime::TParts& parts) {
         pivotDefinition(parts);
         parts["xl/pivotCache/pivotCacheDefinition7.xml"] =
             "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
             "main\" xmlns:r=\"" +
             rel.substr(0, rel.size() - 1) +
             "\" r:id=\"rId1\" recordCount=\"0\"><cacheSource type=\"worksheet\"/>"
             "</pivotCacheDefinition>";
         parts["xl/pivotCache/_rels/pivotCacheDefinition7.xml.rels"] =
             ssruntime::Rels({{"rId1", rel + "pivotCacheRecords", "pivotCacheRecords7.xml"}});
       },
       "xl/pivotCache/pivotCacheDefinition1.xml",
       "<pivotCacheDefinition [^>]*r:id=\"([^\"]+)\"",
       "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
       {"pivotCacheRecords", "pivotCacheRecords7.xml"}},
      {"external link",
       [&](ssruntime::TParts& parts) {
         parts["xl/workbook.xml"] =
             Replaced(parts["xl/workbook.xml"], "</sheets>",
                      "</sheets><externalReferences><externalReference r:id=\"rIdL\"/>"
                      "</externalReferences>");
         addRelationship(parts["xl/_rels/workbook.xml.rels"],
                         "<Relationship Id=\"rIdL\" Type=\"" + rel +
                             "externalLink\" Target=\"externalLinks/externalLink4.xml\"/>");
       },
       "xl/workbook.xml",
       "<externalReference [^>]*r:id=\"([^\"]+)\"",
       "xl/_rels/workbook.xml.rels",
       {"externalLink", "externalLinks/externalLink4.xml"}},
      {"slicer of a sheet's extension list",
       [&](ssruntime::TParts& parts) {
         parts["xl/worksheets/sheet2.xml"] = Replaced(
             parts["xl/worksheets/sheet2.xml"], "</worksheet>",
             "<extLst><ext uri=\"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}\" xmlns:x14=\"" + x14 +
                 "\"><x14:slicerList><x14:slicer r:id=\"rIdGone\"/></x14:slicerList></ext>"
                 "</extLst></worksheet>");
         parts["xl/worksheets/_rels/sheet2.xml.rels"] =
             ssruntime::Rels({{"rIdGone", rel + "slicer", "../slicers/slicer1.xml"}});
       },
       "xl/worksheets/sheet2.xml",
       "<x14:slicer [^>]*r:id=\"([^\"]+)\"",
       "xl/worksheets/_rels/sheet2.xml.rels",
       {"slicer", "../slicers/slicer1.xml"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ssruntime::TParts parts = SmallWorkbookParts();
    c.change(parts);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "read as made" : "read as written");
      ssruntime::TMemoryStream bytes;
      ssruntime::BuildZip(parts, bytes);
      TTessaroon5 book;
      book.ReadFromStream(bytes);
      ASSERT_EQ(book.Count(), 2);
      EXPECT_EQ(book.GetItems(0).GetAsString(0, 1), "second");
      EXPECT_EQ(book.NotWritable(), "");
      book.GetItems(1).SetAsString(0, 0, "appended");
      ssruntime::TMemoryStream written;
      book.WriteToStream(written);
      parts = ssruntime::ReadZip(written);
      ASSERT_TRUE(parts.count(c.part)) << c.part;
      std::smatch named;
      ASSERT_TRUE(std::regex_search(parts[c.part], named, std::regex(c.pattern))) << parts[c.part];
      EXPECT_EQ(Relationship(parts[c.relsPart], named[1].str()), c.relationship)
          << parts[c.relsPart];
      for (const auto& [name, data] : parts)
        EXPECT_EQ(name.find(c.relationship.second.substr(c.relationship.second.rfind('/') + 1)),
                  std::string::npos);
    }
  }
}

}  // namespace
}  // namespace sscore
