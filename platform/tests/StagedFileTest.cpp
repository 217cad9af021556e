// Output files reach their destination only on commit: a failed or concurrent run leaves what
// stood there untouched and no temporary or lock file behind.
#include "platform/StagedFile.h"

#include "platform/OutputFile.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class TUmaskGuard {
 public:
  explicit TUmaskGuard(mode_t mask) : FOld(::umask(mask)) {}
  ~TUmaskGuard() { ::umask(FOld); }

 private:
  mode_t FOld;
};

TEST(StagedFile, CommitPutsTheFileInPlaceAndKeepsTheEarlierOneAsBak) {
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "first");
  WriteBytes(out + ".bak", "older");
  ::chmod(out.c_str(), 0640);

  TStagedFile staged;
  staged.Begin(out);
  EXPECT_EQ(std::filesystem::path(staged.TemporaryPath()).parent_path(), folder.Path());
  WriteBytes(staged.TemporaryPath(), "second");
  EXPECT_EQ(ReadBytes(out), "first");  // nothing shows before the commit
  staged.Commit();

  EXPECT_EQ(ReadBytes(out), "second");
  EXPECT_EQ(ReadBytes(out + ".bak"), "first");
  EXPECT_EQ(ModeOf(out), 0640u);  // the mode of the file it replaced, not mkstemp's 0600
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.csv", "out.csv.bak"}));
  EXPECT_FALSE(staged.IsActive());
}

// A killed run once left its hidden files for good, and a failed rename had already removed the
// earlier ".bak". The next run on the destination removes the files of dead runs (only those
// of its own destination), and ".bak" changes only once the new file is in place.
TEST(StagedFile, LeftoversOfKilledRunsGoAndAFailedCommitKeepsTheBak) {
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "first");
  WriteBytes(out + ".bak", "older");
  for (const char* name : {".out.csv.a1B2c3", ".out.csv.Zz9Yy8.bak", ".out.csv.keep", "other",
                           ".other.csv.a1B2c3", ".out.csv.a1B2c3d"})
    WriteBytes(folder.File(name), "left");
  TStagedFile staged;
  staged.Begin(out);
  const std::string temporary = std::filesystem::path(staged.TemporaryPath()).filename();
  std::vector<std::string> kept{".other.csv.a1B2c3", ".out.csv.a1B2c3d", ".out.csv.keep",
                                ".out.csv.lock",     temporary,          "other",
                                "out.csv",           "out.csv.bak"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Listing(folder.Path()), kept);
  // The rename into place fails: a folder cannot replace a file.
  std::filesystem::remove(staged.TemporaryPath());
  std::filesystem::create_directory(staged.TemporaryPath());
  EXPECT_THROW(staged.Commit(), EOutputFile);
  EXPECT_EQ(ReadBytes(out), "first");
  EXPECT_EQ(ReadBytes(out + ".bak"), "older");
  EXPECT_FALSE(std::filesystem::exists(folder.File(temporary + ".bak")));
}

TEST(StagedFile, NewFileGetsTheUsualModeLessTheUmask) {
  TTestFolder folder;
  const TUmaskGuard mask(027);
  TStagedFile staged;
  staged.Begin(folder.File("new.csv"));
  staged.Commit();
  EXPECT_EQ(ModeOf(folder.File("new.csv")), 0640u);
  EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"new.csv"});
}

TEST(StagedFile, AbandonedOrDestroyedLeavesTheDestinationAsItWas) {
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "good");
  {
    TStagedFile staged;
    staged.Begin(out);
    WriteBytes(staged.TemporaryPath(), "half a row");
    staged.Abandon();
    EXPECT_FALSE(staged.IsActive());
    staged.Begin(out);
    WriteBytes(staged.TemporaryPath(), "cut");
  }  // never committed
  EXPECT_EQ(ReadBytes(out), "good");
  EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"out.csv"});
}

TEST(StagedFile, DestinationThatIsNoRegularFileIsRefusedUntouched) {
  TTestFolder folder;
  std::filesystem::create_directory(folder.File("dir"));
  WriteBytes(folder.File("dir/inside"), "kept");
  WriteBytes(folder.File("target"), "kept");
  std::filesystem::create_symlink(folder.File("target"), folder.File("link"));
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  for (const std::string name : {"dir", "link", "fifo"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.File(name);
    TStagedFile staged;
    EXPECT_THAT([&] { staged.Begin(path); },
                ThrowsMessage<EOutputFile>(
                    StrEq("Cannot write \"" + path + "\": it exists and is not a regular file")));
    EXPECT_FALSE(staged.IsActive());
  }
  EXPECT_EQ(ReadBytes(folder.File("dir/inside")), "kept");
  EXPECT_EQ(ReadBytes(folder.File("target")), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link")));
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"dir", "fifo", "link", "target"}));
  // A device is refused the same way, before anything is renamed.
  TStagedFile device;
  EXPECT_THROW(device.Begin("/dev/null"), EOutputFile);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(StagedFile, WriteProtectedDestinationIsRefusedUntouched) {
  TTestFolder folder;
  const std::string out = folder.File("out.xlsx");
  WriteBytes(out, "kept");
  ::chmod(out.c_str(), 0444);
  TStagedFile staged;
  EXPECT_THAT([&] { staged.Begin(out); },
              ThrowsMessage<EOutputFile>(StrEq("Can not write " + out + ": permission denied")));
  EXPECT_FALSE(staged.IsActive());
  EXPECT_EQ(ReadBytes(out), "kept");
  EXPECT_EQ(ModeOf(out), 0444u);
  EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"out.xlsx"});
  // A file the owner may write is written, whatever the others may do.
  ::chmod(out.c_str(), 0600);
  staged.Begin(out);
  staged.Commit();
  EXPECT_EQ(ModeOf(out), 0600u);
}

TEST(StagedFile, SecondWriterOfOneDestinationIsRefusedWhileTheFirstRuns) {
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "before");
  // Looking leaves nothing behind and sees the lock only while a run holds it.
  EXPECT_FALSE(DestinationBeingWritten(out));
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.csv"}));
  TStagedFile first;
  first.Begin(out);
  EXPECT_TRUE(DestinationBeingWritten(out));
  TStagedFile second;
  EXPECT_THAT(
      [&] { second.Begin(out); },
      ThrowsMessage<EOutputFile>(StrEq("Cannot write \"" + out + "\": another run is writing it")));
  EXPECT_EQ(ReadBytes(out), "before");
  WriteBytes(first.TemporaryPath(), "after");
  first.Commit();
  EXPECT_FALSE(DestinationBeingWritten(out));
  // The lock ends with the first run: the next run may write.
  second.Begin(out);
  second.Abandon();
  EXPECT_EQ(ReadBytes(out), "after");
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.csv", "out.csv.bak"}));
}

TEST(StagedFile, UnwritableFolderNamesTheSystemError) {
  TTestFolder folder;
  WriteBytes(folder.File("plain"), "a file where a folder should be");
  TStagedFile staged;
  EXPECT_THAT([&] { staged.Begin(folder.File("plain/out.csv")); },
              ThrowsMessage<EOutputFile>(StrEq("I/O error 20: Not a directory (\"" +
                                               folder.File("plain/out.csv") + "\")")));
}

TEST(StagedFile, WriteFailuresNameTheDestinationNotTheHiddenFile) {
  // A full disk once read 'Cannot write file ".../.big.xls.sCAiST". No space left on device'.
  TTestFolder folder;
  const std::string out = folder.File("big.xls");
  TStagedFile staged;
  staged.Begin(out);
  const std::string hidden = staged.TemporaryPath();
  EXPECT_THAT(
      [&] {
        staged.Write([](const std::string& path) {
          throw std::runtime_error("Cannot write file \"" + path + "\". No space left on device");
        });
      },
      ThrowsMessage<EOutputFile>(
          StrEq("Cannot write file \"" + out + "\". No space left on device")));
  // The system's error number stays with a failure of the output file itself.
  try {
    staged.Write([](const std::string& path) {
      throw EOutputFile("Cannot close file \"" + path + "\". Disk quota exceeded", EDQUOT);
    });
    ADD_FAILURE();
  } catch (const EOutputFile& error) {
    EXPECT_EQ(error.Code(), EDQUOT);
    EXPECT_EQ(std::string(error.what()), "Cannot close file \"" + out + "\". Disk quota exceeded");
  }
  // What does not name the hidden file passes as it is.
  EXPECT_THROW(staged.Write([](const std::string&) { throw std::out_of_range("index 3"); }),
               std::out_of_range);
  // Whatever happened, the file is still the one begun, and commits.
  staged.Write([](const std::string& path) { WriteBytes(path, "done"); });
  EXPECT_EQ(staged.TemporaryPath(), hidden);
  staged.Commit();
  EXPECT_EQ(ReadBytes(out), "done");
}

}  // namespace
}  // namespace platform
