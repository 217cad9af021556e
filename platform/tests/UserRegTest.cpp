#include "platform/UserReg.h"

#include "platform/EPlatform.h"

#include "platform/tests/EnvironmentGuard.h"
#include "platform/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

using testing_support::ReadBytes;
using testing_support::TEnvironmentGuard;
using testing_support::TTestFolder;

class UserReg : public testing::Test {
 protected:
  TTestFolder FFolder;
  TEnvironmentGuard FConfig{"XDG_CONFIG_HOME", FFolder.Path()};
};

TEST_F(UserReg, StoreLivesUnderTheConfigFolderWithOwnerOnlyMode) {
  EXPECT_EQ(UserRegistryPath(), FFolder.Path() + "/Tarvolin/registry.ini");
  WriteUserRegValue("Software\\Tarvolin\\Brannoch", "Delimiter", ";");
  struct stat info {};
  ASSERT_EQ(::stat(UserRegistryPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBytes(UserRegistryPath()), "[Software\\Tarvolin\\Brannoch]\nDelimiter=;\n");
}

TEST_F(UserReg, ValuesComeBackExactlyAndNamesIgnoreCase) {
  const std::string key = "Software\\Tarvolin\\VI2Vave\\SAMPLE@h//x:50000:D";
  const std::vector<std::string> values = {"plain",       "",     "  padded  ", "\"quoted\"", "'q'",
                                           "caf\xC3\xA9", "a=b;c"};
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    WriteUserRegValue(key, "Value", value);
    EXPECT_EQ(ReadUserRegValue(key, "value"), value);
  }
  EXPECT_EQ(ReadUserRegValue("software\\tarvolin\\vi2vave\\sample@H//X:50000:d", "VALUE"), "a=b;c");
  EXPECT_EQ(ReadUserRegValue(key, "Other"), std::nullopt);
  EXPECT_EQ(ReadUserRegValue("Software\\Missing", "Value"), std::nullopt);
}

// Values of a key written together land exactly as one by one would write them, in one change:
// a value that cannot be stored leaves the store as it was, none of the others half written.
TEST_F(UserReg, ValuesWrittenTogetherLandWholeOrNotAtAll) {
  const std::string key = "Software\\Tarvolin\\Brannoch\\Recent";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"File1", "/home/me/a.uld"}, {"File2", "  padded  "}, {"File3", "\"quoted\""}};
  WriteUserRegValue("Software\\Other", "Kept", "1");
  for (const auto& [name, value] : values) WriteUserRegValue(key, name, value);
  const std::string oneByOne = ReadBytes(UserRegistryPath());
  DeleteUserRegKey(key);

  WriteUserRegValues(key, values);
  EXPECT_EQ(ReadBytes(UserRegistryPath()), oneByOne);

  const std::vector<std::pair<std::string, std::string>> broken = {{"File1", "/home/me/new.uld"},
                                                                   {"File2", "two\nlines"}};
  EXPECT_THROW(WriteUserRegValues(key, broken), EPlatform);
  EXPECT_EQ(ReadBytes(UserRegistryPath()), oneByOne);
}

TEST_F(UserReg, ListsSubKeysAndValues) {
  WriteUserRegValue("Software\\Tarvolin\\VI2Vave\\zeta", "User", "u");
  WriteUserRegValue("Software\\Tarvolin\\VI2Vave\\Alpha", "User", "u");
  WriteUserRegValue("Software\\Tarvolin\\VI2Vave\\Alpha\\Deeper", "X", "x");
  WriteUserRegValue("Software\\Tarvolin\\VI2Vave", "LastServer", "Alpha");
  WriteUserRegValue("Software\\Tarvolin\\VI2Vave", "CLIDriverFolder", "/opt/clidriver");
  CreateUserRegKey("Software\\Tarvolin\\VI2Vave\\LastTime");
  EXPECT_EQ(UserRegSubKeys("Software\\Tarvolin\\VI2VAVE"),
            (std::vector<std::string>{"Alpha", "LastTime", "zeta"}));
  EXPECT_EQ(UserRegSubKeys("Software"), (std::vector<std::string>{"Tarvolin"}));
  EXPECT_EQ(UserRegValueNames("Software\\Tarvolin\\VI2Vave"),
            (std::vector<std::string>{"LastServer", "CLIDriverFolder"}));
  EXPECT_TRUE(UserRegKeyExists("software\\tarvolin"));
  EXPECT_TRUE(UserRegKeyExists("Software\\Tarvolin\\VI2Vave\\LastTime"));

  DeleteUserRegKey("Software\\Tarvolin\\VI2Vave\\Alpha");
  EXPECT_FALSE(UserRegKeyExists("Software\\Tarvolin\\VI2Vave\\Alpha\\Deeper"));
  EXPECT_EQ(UserRegSubKeys("Software\\Tarvolin\\VI2Vave"),
            (std::vector<std::string>{"LastTime", "zeta"}));
  DeleteUserRegValue("Software\\Tarvolin\\VI2Vave", "LastServer");
  EXPECT_EQ(ReadUserRegValue("Software\\Tarvolin\\VI2Vave", "LastServer"), std::nullopt);
}

TEST_F(UserReg, ConcurrentWritersLoseNoValue) {
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    writers.emplace_back([writer] {
      for (int index = 0; index < 10; ++index) {
        const std::string name = std::to_string(writer) + "_" + std::to_string(index);
        WriteUserRegValue("Software\\Test", name, "v");
      }
    });
  }
  for (auto& thread : writers) thread.join();
  EXPECT_EQ(UserRegValueNames("Software\\Test").size(), 40u);
}

}  // namespace
}  // namespace platform
