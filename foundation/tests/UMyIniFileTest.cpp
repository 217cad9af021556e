#include "foundation/UMyIniFile.h"

#include "platform/tests/TestFolder.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

TEST(UMyIniFile, ValuesLongerThan307200CharactersAreReadWhole) {
  const TTestFolder folder;
  const std::string path = folder.File("query.ulq");
  for (const std::size_t length : {300'000u, 307'200u, 400'000u}) {
    SCOPED_TRACE(length);
    const std::string sql = "select " + std::string(length - 7, 'x');
    WriteBytes(path, "[Unload]\r\nSql=" + sql + "\r\n");
    EXPECT_EQ(TMyIniFile(path).ReadString("Unload", "Sql", "").size(), length);
  }
}

TEST(UMyIniFile, ReadsTypedValuesWithDefaults) {
  const TTestFolder folder;
  const std::string path = folder.File("s.uld");
  WriteBytes(path, "[Unload]\nA=12\nB=0x1F\nC=-1\nD=abc\nE=0\nF=\"q\"\n");
  const TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("unload", "F", "d"), "q");
  EXPECT_EQ(ini.ReadString("Unload", "Missing", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Unload", "A", 5), 12);
  EXPECT_EQ(ini.ReadInteger("Unload", "B", 5), 31);
  EXPECT_EQ(ini.ReadInteger("Unload", "D", 5), 5);
  EXPECT_TRUE(ini.ReadBool("Unload", "C", false));  // -1 and 1 both read as true
  EXPECT_TRUE(ini.ReadBool("Unload", "A", false));
  EXPECT_FALSE(ini.ReadBool("Unload", "E", true));
  EXPECT_TRUE(ini.ReadBool("Unload", "Missing", true));
  EXPECT_EQ(TMyIniFile(folder.File("none.ini")).ReadString("S", "K", "d"), "d");
}

TEST(UMyIniFile, WritesKeepOtherSectionsAndKeys) {
  const TTestFolder folder;
  const std::string path = folder.File("s.uld");
  WriteBytes(path, "[SourceDB]\r\nServer=h\r\n[Unload]\r\nA=1\r\n");
  TMyIniFile ini(path);
  ini.WriteBool("Unload", "Flag", true);
  ini.WriteInteger("Unload", "A", 7);
  ini.WriteString("TargetDB", "Server", "t");
  EXPECT_EQ(ReadBytes(path),
            "[SourceDB]\r\nServer=h\r\n[Unload]\r\nA=7\r\nFlag=1\r\n[TargetDB]\r\nServer=t\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"SourceDB", "Unload", "TargetDB"}));
  EXPECT_EQ(ini.ReadSection("unload"), (std::vector<std::string>{"A", "Flag"}));
  EXPECT_TRUE(ini.SectionExists("targetdb"));
  EXPECT_TRUE(ini.ValueExists("Unload", "flag"));
  ini.DeleteKey("Unload", "Flag");
  ini.EraseSection("TargetDB");
  EXPECT_EQ(ReadBytes(path), "[SourceDB]\r\nServer=h\r\n[Unload]\r\nA=7\r\n");
}

// A reader of many keys reads the file when it is made: a later change by another writer is not
// in what it reads, a write of its own is (the file is read again). A plain reader sees both.
TEST(UMyIniFile, AReaderLoadedOnceReadsTheFileAsItWasAndItsOwnWrites) {
  const TTestFolder folder;
  const std::string path = folder.File("s.uld");
  WriteBytes(path, "[Unload]\nA=1\n");
  const TMyIniFile afresh(path);
  TMyIniFile once(path, TMyIniFile::TLoadOnce());
  TMyIniFile(path).WriteString("Unload", "A", "2");
  EXPECT_EQ(afresh.ReadString("Unload", "A", ""), "2");
  EXPECT_EQ(once.ReadString("Unload", "A", ""), "1");
  once.WriteString("Unload", "B", "3");
  EXPECT_EQ(once.ReadString("Unload", "A", ""), "2");
  EXPECT_EQ(once.ReadSection("Unload"), (std::vector<std::string>{"A", "B"}));
  once.DeleteKey("Unload", "B");
  EXPECT_FALSE(once.ValueExists("Unload", "B"));
  once.EraseSection("Unload");
  EXPECT_FALSE(once.SectionExists("Unload"));
  EXPECT_TRUE(TMyIniFile(folder.File("none.ini"), TMyIniFile::TLoadOnce()).ReadSections().empty());
}

}  // namespace
}  // namespace foundation
