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
using testing_support::Listing;
using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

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
TEST(StagedFile, OnlyFilesOfDeadRunsGoAndTheUsersOwnHiddenFilesStay) {
  // Once every ".out.csv." + six letters or digits went, the user's ".out.csv.Thesis" too.
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "first");
  WriteBytes(out + ".bak", "older");
  WriteBytes(folder.File("target"), "kept");
  const std::vector<std::string> users = {".out.csv.backup",
                                          ".out.csv.old001",
                                          ".out.csv.Thesis",
                                          ".out.csv.a1B2c3",
                                          ".out.csv.a1B2c3.bak",
                                          ".out.csv.brannoch-a1B2c3",
                                          ".out.csv.brannoch-a1B2c3d.tmp",
                                          ".other.csv.brannoch-a1B2c3.tmp",
                                          "other"};
  for (const std::string& name : users) WriteBytes(folder.File(name), "the user's");
  // What a killed run left: its temporary file, which nobody holds any more.
  WriteBytes(folder.File(".out.csv.brannoch-Zz9Yy8.tmp"), "dead");
  // A link under a run file's name is nobody's temporary file: neither it nor its target goes.
  std::filesystem::create_symlink(folder.File("target"),
                                  folder.File(".out.csv.brannoch-LnK123.tmp"));
  // A run that is still alive holds its file.
  std::string live;
  const int liveHandle = CreateRunFile(out, ".tmp", live);
  ASSERT_GE(liveHandle, 0);

  TStagedFile staged;
  staged.Begin(out);
  const std::string temporary = std::filesystem::path(staged.TemporaryPath()).filename();
  EXPECT_TRUE(temporary.starts_with(".out.csv.brannoch-") && temporary.ends_with(".tmp"));
  std::vector<std::string> kept = users;
  for (const std::string name :
       {".out.csv.brannoch-LnK123.tmp", ".out.csv.lock", "out.csv", "out.csv.bak", "target"})
    kept.push_back(name);
  kept.push_back(std::filesystem::path(live).filename());
  kept.push_back(temporary);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Listing(folder.Path()), kept);
  for (const std::string& name : users) EXPECT_EQ(ReadBytes(folder.File(name)), "the user's");
  EXPECT_EQ(ReadBytes(folder.File("target")), "kept");
  ::close(liveHandle);
  ::unlink(live.c_str());

  // The rename into place fails: a folder cannot replace a file.
  std::filesystem::remove(staged.TemporaryPath());
  std::filesystem::create_directory(staged.TemporaryPath());
  EXPECT_THROW(staged.Commit(), EOutputFile);
  EXPECT_EQ(ReadBytes(out), "first");
  EXPECT_EQ(ReadBytes(out + ".bak"), "older");
  EXPECT_FALSE(std::filesystem::exists(folder.File(temporary + ".bak")));
}

TEST(StagedFile, TheEarlierFileThatAKilledCommitSetAsideIsNeverLost) {
  // A run killed while it put its file in place leaves the earlier file under its temporary
  // name + ".bak": a second name of the destination, or (where no hard link can be made) the
  // only copy of it.
  struct TCase {
    const char* Name;
    const char* Destination;  // nullptr: none left
    bool Linked;              // the copy is a second name of the destination
    const char* Expected;     // the destination afterwards
    const char* Backup;       // the ".bak" copy afterwards
  };
  const TCase cases[] = {
      {"killed after moving the earlier file away", nullptr, false, "earlier", "older"},
      {"killed before the new file took its place", "earlier", true, "earlier", "older"},
      {"killed after the new file took its place", "new", false, "new", "earlier"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFolder folder;
    const std::string out = folder.File("out.csv");
    const std::string copy = folder.File(".out.csv.brannoch-Kd7Ab2.tmp.bak");
    WriteBytes(out + ".bak", "older");
    if (c.Linked) {
      WriteBytes(out, c.Destination);
      ASSERT_EQ(::link(out.c_str(), copy.c_str()), 0);
    } else {
      WriteBytes(copy, "earlier");
      if (c.Destination != nullptr) WriteBytes(out, c.Destination);
    }
    TStagedFile staged;
    staged.Begin(out);
    staged.Abandon();
    EXPECT_EQ(ReadBytes(out), c.Expected);
    EXPECT_EQ(ReadBytes(out + ".bak"), c.Backup);
    EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.csv", "out.csv.bak"}));
  }
  // The copy of a run that still holds its temporary file is that run's.
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  WriteBytes(out, "new");
  std::string live;
  const int liveHandle = CreateRunFile(out, ".tmp", live);
  ASSERT_GE(liveHandle, 0);
  WriteBytes(live + ".bak", "earlier");
  TStagedFile staged;
  staged.Begin(out);
  staged.Abandon();
  EXPECT_EQ(ReadBytes(live + ".bak"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(out + ".bak"));
  ::close(liveHandle);
}

TEST(StagedFile, ALockFileThatIsNoRegularFileIsRefusedNeverFollowed) {
  // A link planted at ".<name>.lock" once made the run create the file it pointed to.
  TTestFolder folder;
  const std::string out = folder.File("out.csv");
  const std::string lock = folder.File(".out.csv.lock");
  WriteBytes(out, "before");
  WriteBytes(folder.File("precious"), "kept");
  for (const std::string target : {"absent", "precious"}) {
    SCOPED_TRACE(target);
    std::filesystem::create_symlink(folder.File(target), lock);
    EXPECT_FALSE(DestinationBeingWritten(out));
    TStagedFile staged;
    EXPECT_THAT([&] { staged.Begin(out); },
                ThrowsMessage<EOutputFile>(StrEq("Cannot write \"" + out + "\": its lock file \"" +
                                                 lock + "\" is a symbolic link")));
    EXPECT_FALSE(staged.IsActive());
    std::filesystem::remove(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("absent")));
  EXPECT_EQ(ReadBytes(folder.File("precious")), "kept");
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  TStagedFile staged;
  EXPECT_THAT([&] { staged.Begin(out); },
              ThrowsMessage<EOutputFile>(StrEq("Cannot write \"" + out + "\": its lock file \"" +
                                               lock + "\" is not a regular file")));
  std::filesystem::remove(lock);
  EXPECT_EQ(ReadBytes(out), "before");
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.csv", "precious"}));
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
