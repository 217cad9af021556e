#include "foundation/UFileUtil.h"

#include "foundation/EFoundation.h"
#include "platform/EPlatform.h"
#include "platform/tests/EnvironmentGuard.h"
#include "platform/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace foundation {
namespace {

using testing_support::ReadBytes;
using testing_support::TEnvironmentGuard;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

TEST(UFileUtil, TryCreateFileDoesNotTruncateAnExistingFile) {
  const TTestFolder folder;
  const std::string path = folder.File("run.log");
  WriteBytes(path, "earlier run\r\n");
  EXPECT_EQ(TryCreateFile(path), "");
  EXPECT_EQ(ReadBytes(path), "earlier run\r\n");
}

TEST(UFileUtil, TryCreateFileCreatesAMissingFileOrReportsWhy) {
  const TTestFolder folder;
  EXPECT_EQ(TryCreateFile(folder.File("new.csv")), "");
  EXPECT_TRUE(std::filesystem::exists(folder.File("new.csv")));
  const std::string bad = folder.File("missing/new.csv");
  EXPECT_EQ(TryCreateFile(bad), "Cannot create file \"" + bad + "\". No such file or directory");
  EXPECT_EQ(TryCreateFile(folder.Path()),
            "Cannot create file \"" + folder.Path() + "\". Is a directory");
}

TEST(UFileUtil, WriteAndReadTextFiles) {
  const TTestFolder folder;
  const std::string path = folder.File("t.txt");
  WriteTextFile("caf\xC3\xA9", path);
  EXPECT_EQ(ReadBytes(path), "caf\xC3\xA9\r\n");
  WriteTextFile("x", "");  // an empty name writes nothing and raises nothing
  EXPECT_THROW(WriteTextFile("x", folder.File("no/dir.txt")), platform::EPlatform);

  WriteBytes(path, "a\nb\r\nc\rd");
  EXPECT_EQ(ReadTextFile(path), "a\r\nb\r\nc\r\nd\r\n");
  WriteBytes(path, std::string("\xFF\xFE"
                               "a\0\n\0",
                               6));
  EXPECT_EQ(ReadTextFile(path), "a\r\n");
  WriteBytes(path, "");
  EXPECT_EQ(ReadTextFile(path), "");
}

TEST(UFileUtil, FileNameParts) {
  EXPECT_EQ(RemoveFileExt("x.csv_old.csv"), "x.csv_old");
  EXPECT_EQ(RemoveFileExt("noext"), "noext");
  EXPECT_EQ(RemoveFileExt("/a.b/c"), "/a.b/c");
  EXPECT_EQ(FileNameWithoutExt("/usr/bin/brannoch"), "brannoch");
  EXPECT_EQ(FileNameWithoutExt("/tmp/s.session.uld"), "s.session");
}

TEST(UFileUtil, ForceDirectoryPathCreatesEveryLevel) {
  const TTestFolder folder;
  ForceDirectoryPath(folder.Path() + "/a/b/c");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/a/b/c"));
  ForceDirectoryPath(folder.Path() + "/a/b/c");  // existing folders are fine
}

TEST(UFileUtil, GetAppDataDirCreatesTheParents) {
  const TTestFolder folder;
  const std::string data = folder.Path() + "/deep/er/share";
  const TEnvironmentGuard guard("XDG_DATA_HOME", data);
  EXPECT_EQ(GetAppDataPath(), data);
  EXPECT_EQ(GetAppDataDir("Brannoch"), data + "/Brannoch/");
  EXPECT_TRUE(std::filesystem::is_directory(data + "/Brannoch"));
  EXPECT_EQ(GetExceptionLogPath("Brannoch"), data + "/Brannoch/exception.log");
}

TEST(UFileUtil, FoldersEndWithoutSlashAndTheProgramFolderWithOne) {
  const TTestFolder folder;
  const TEnvironmentGuard home("HOME", folder.Path() + "/");
  const TEnvironmentGuard data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(GetDocumentsPath(), folder.Path() + "/Documents");
  EXPECT_EQ(GetAppDataPath(), folder.Path() + "/.local/share");
  EXPECT_EQ(GetAppDataDir("Brannoch").back(), '/');
}

TEST(UFileUtil, UserPathPlacesHomeAndRelativeNamesAlikeForEveryRoad) {
  // A session's "~/sub/x.csv" once wrote under a folder named "~" in the current folder, and
  // "x.csv" landed wherever the run was started.
  const TEnvironmentGuard home("HOME", "/h/me");
  const struct {
    const char* Name;
    const char* Path;
  } cases[] = {
      {"~/sub/x.csv", "/h/me/sub/x.csv"},
      {"~", "/h/me/"},
      {"x.csv", "/h/me/Documents/x.csv"},
      {"sub/x.csv", "/h/me/Documents/sub/x.csv"},
      {"./x.csv", "/h/me/Documents/x.csv"},
      {"../x.csv", "/h/me/x.csv"},
      {"~x.csv", "/h/me/Documents/~x.csv"},
      {"/abs/./y/../x.csv", "/abs/x.csv"},
      {"#yyyy#/x.csv", "/h/me/Documents/#yyyy#/x.csv"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UserPath(c.Name), c.Path);
  }
}

TEST(UFileUtil, GetAppDataDirNamesTheFolderItCannotCreate) {
  const TTestFolder folder;
  WriteBytes(folder.File("file"), "");
  const TEnvironmentGuard guard("XDG_DATA_HOME", folder.File("file"));
  try {
    GetAppDataDir("Brannoch");
    FAIL() << "no exception";
  } catch (const EFoundation& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create \"" + folder.File("file") + "/Brannoch\"");
  }
}

}  // namespace
}  // namespace foundation
