#include "platform/Ini.h"

#include "platform/EPlatform.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

const char* const kSession =
    "; session written by hand\r\n"
    "[Unload]\r\n"
    "  DestType = Excel  \r\n"
    "Sql=\"select 1\"\r\n"
    "destType=second\r\n"
    "Quoted='a'\r\n"
    "Half=\"a\r\n"
    "\r\n"
    "[SourceDB]\r\n"
    "Server=h\r\n"
    "[unload]\r\n"
    "Later=x\r\n";

TEST(Ini, ReadsWithProfileRules) {
  const TProfile profile = TProfile::Parse(kSession);
  struct TCase {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const TCase cases[] = {
      {"Unload", "DestType", "Excel"},  // blanks around key and value dropped
      {"UNLOAD", "desttype", "Excel"},  // names ignore case; the first of two keys wins
      {"Unload", "Sql", "select 1"},    // one pair of enclosing quotes removed
      {"Unload", "Quoted", "a"},
      {"Unload", "Half", "\"a"},  // an unpaired quote stays
      {"SourceDB", "Server", "h"},
      {"Unload", "Later", std::nullopt},  // only the first section of a name counts
      {"Missing", "Server", std::nullopt},
      {"Unload", "Missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(profile.Read(c.section, c.key), c.value);
  }
  EXPECT_EQ(profile.SectionNames(), (std::vector<std::string>{"Unload", "SourceDB"}));
  EXPECT_EQ(profile.KeyNames("unload"),
            (std::vector<std::string>{"DestType", "Sql", "Quoted", "Half"}));
}

TEST(Ini, WritingKeepsEveryOtherLine) {
  TProfile profile = TProfile::Parse(kSession);
  profile.Write("unload", "DESTTYPE", "Csv");  // replaces the first line of the key
  profile.Write("SourceDB", "Port", "50000");  // appended after the section's last entry
  profile.Write("Unload", "New", "n");         // before the blank line ending the section
  profile.Write("TargetDB", "Server", "t");    // a new section at the end
  EXPECT_EQ(profile.Text(),
            "; session written by hand\r\n"
            "[Unload]\r\n"
            "DestType=Csv\r\n"
            "Sql=\"select 1\"\r\n"
            "destType=second\r\n"
            "Quoted='a'\r\n"
            "Half=\"a\r\n"
            "New=n\r\n"
            "\r\n"
            "[SourceDB]\r\n"
            "Server=h\r\n"
            "Port=50000\r\n"
            "[unload]\r\n"
            "Later=x\r\n"
            "[TargetDB]\r\n"
            "Server=t\r\n");
}

TEST(Ini, DeletesKeysAndSections) {
  TProfile profile = TProfile::Parse(kSession);
  EXPECT_TRUE(profile.DeleteKey("Unload", "desttype"));  // both lines of the key
  EXPECT_EQ(profile.Read("Unload", "DestType"), std::nullopt);
  EXPECT_FALSE(profile.DeleteKey("Unload", "DestType"));
  EXPECT_TRUE(profile.EraseSection("UNLOAD"));  // every section of the name
  EXPECT_EQ(profile.SectionNames(), (std::vector<std::string>{"SourceDB"}));
}

TEST(Ini, RefusesNamesAndValuesAnIniLineCannotKeep) {
  TProfile profile;
  EXPECT_THROW(profile.Write("S", "K", "two\nlines"), EPlatform);
  EXPECT_THROW(profile.Write("S", "a=b", "v"), EPlatform);
  EXPECT_THROW(profile.Write("S", "", "v"), EPlatform);
  EXPECT_THROW(profile.Write("S\r\n[T]", "K", "v"), EPlatform);
  EXPECT_EQ(profile.Text(), "");
}

TEST(Ini, FilesReadInAnyEncodingAndWriteUtf8) {
  const TTestFolder folder;
  const std::string path = folder.File("session.ini");
  // UTF-16LE with mark: "[S]\r\nName=é\r\n"
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("[\0S\0]\0\r\0\n\0", 10) +
                            std::string("N\0a\0m\0e\0=\0\xE9\0\r\0\n\0", 16);
  WriteBytes(path, utf16);
  EXPECT_EQ(ReadProfileString(path, "s", "NAME"), "\xC3\xA9");
  WriteProfileString(path, "S", "Other", "1");
  EXPECT_EQ(ReadBytes(path), "[S]\r\nName=\xC3\xA9\r\nOther=1\r\n");

  WriteBytes(path, "[S]\nName=caf\xE9\n");  // Windows-1252
  EXPECT_EQ(ReadProfileString(path, "S", "Name"), "caf\xC3\xA9");
}

TEST(Ini, AStrayByteInOneValueLeavesTheOthersUtf8) {
  // One invalid byte written into a value made the whole file read as Windows-1252: every
  // other value with a letter beyond ASCII came back scrambled.
  const TTestFolder folder;
  const std::string path = folder.File("registry.ini");
  WriteProfileString(path, "Logons", "Name", "M\xC3\xBCller");
  WriteProfileString(path, "Recent", "Item0", "/home/me/caf\xE9.uld");
  WriteProfileString(path, "Ke\xFFy", "Na\xFEme", "v");
  EXPECT_EQ(ReadProfileString(path, "Logons", "Name"), "M\xC3\xBCller");
  EXPECT_EQ(ReadProfileString(path, "Recent", "Item0"), "/home/me/caf\xEF\xBF\xBD.uld");
  EXPECT_EQ(ReadProfileString(path, "Ke\xFFy", "Na\xFEme"), "v");
  EXPECT_EQ(ReadBytes(path),
            "[Logons]\nName=M\xC3\xBCller\n[Recent]\nItem0=/home/me/caf\xEF\xBF\xBD.uld\n"
            "[Ke\xEF\xBF\xBDy]\nNa\xEF\xBF\xBDme=v\n");
}

TEST(Ini, MissingFileReadsNothingAndIsCreatedOnWrite) {
  const TTestFolder folder;
  const std::string path = folder.File("new.ini");
  EXPECT_EQ(ReadProfileString(path, "S", "K"), std::nullopt);
  WriteProfileString(path, "S", "K", "v");
  EXPECT_EQ(ReadBytes(path), "[S]\nK=v\n");
}

TEST(Ini, LongValuesAreReadWhole) {
  const std::string longValue(400'000, 'x');
  const TProfile profile = TProfile::Parse("[S]\nK=" + longValue + "\n");
  EXPECT_EQ(profile.Read("S", "K"), longValue);
}

}  // namespace
}  // namespace platform
