// A run that a crash or a stop signal ends removes its temporary files and locks, leaves its
// destinations as they were, and says so in one line on stderr and in its log. Each case runs in
// a child process (a death test) that the signal ends.
#include "platform/RunSignals.h"

#include "platform/Clock.h"
#include "platform/StagedFile.h"
#include "platform/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing_support::Listing;
using testing_support::ReadBytes;
using testing_support::TTestFolder;
using testing_support::WriteBytes;

std::string LocalNow() {
  const TLocalTime now = NowLocal();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.Year, now.Month, now.Day,
                now.Hour, now.Minute, now.Second);
  return text;
}

// What the child does before the signal: a run of session "s.uld", item "T", writing dest.
void StartRun(TStagedFile& staged, const std::string& dest, const std::string& log) {
  InstallRunSignalHandlers();
  SetSignalLogFile(log);
  SetSignalRunName("s.uld");
  SetSignalItemName("DB: u@D, Table: S.T");
  staged.Begin(dest);
  WriteBytes(staged.TemporaryPath(), "half of the rows");
}

// The signal from another process, as kill sends it.
[[noreturn]] void SentFromOutside(int signal) {
  const pid_t self = ::getpid();
  const pid_t sender = ::fork();
  if (sender == 0) {
    ::kill(self, signal);
    ::_exit(0);
  }
  for (;;) ::pause();
}

struct TSignalCase {
  const char* Name;
  int Signal;
  bool Earlier;      // a file stands at the destination before the run
  bool InDriver;     // the signal comes during a call into the database driver
  bool FromOutside;  // sent by another process, not raised by the fault itself
  const char* Line;  // after "brannoch: s.uld: DB: u@D, Table: S.T: "
};

class RunSignals : public testing::TestWithParam<TSignalCase> {};

TEST_P(RunSignals, RemoveTheRunsFilesAndSayWhatBecameOfTheDestination) {
  const TSignalCase& param = GetParam();
  TTestFolder folder;
  const std::string dest = folder.File("out.csv");
  const std::string log = folder.File("run.log");
  if (param.Earlier) WriteBytes(dest, "the earlier export");
  const std::string line = std::string("brannoch: s.uld: DB: u@D, Table: S.T: ") + param.Line +
                           (param.Earlier ? "; \"" + dest + "\" was left as it was"
                                          : "; nothing was written to \"" + dest + "\"");
  const auto run = [&] {
    TStagedFile staged;
    StartRun(staged, dest, log);
    // The run's files are there until the signal comes: its temporary file and its lock.
    if (Listing(folder.Path()).size() != (param.Earlier ? 3u : 2u)) ::_exit(99);
    std::optional<TDriverCall> inDriver;
    if (param.InDriver) inDriver.emplace();
    if (param.FromOutside) SentFromOutside(param.Signal);
    ::raise(param.Signal);
    ::_exit(98);
  };
  const bool crash = param.Signal != SIGTERM && param.Signal != SIGINT && param.Signal != SIGHUP;
  std::string pattern = line;
  for (const char special : std::string("\\().[]*+?{}|^$"))
    for (std::size_t at = pattern.find(special); at != std::string::npos;
         at = pattern.find(special, at + 2))
      pattern.insert(at, "\\");
  const std::string before = LocalNow();
  if (crash)
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), pattern);
  else
    EXPECT_EXIT(run(), testing::KilledBySignal(param.Signal), pattern);
  const std::string after = LocalNow();

  const std::vector<std::string> left = param.Earlier
                                            ? std::vector<std::string>{"out.csv", "run.log"}
                                            : std::vector<std::string>{"run.log"};
  EXPECT_EQ(Listing(folder.Path()), left);
  if (param.Earlier) {
    EXPECT_EQ(ReadBytes(dest), "the earlier export");
  }
  // The log's line as its other lines: the local time, the level, the text.
  const std::string logged = ReadBytes(log);
  std::smatch found;
  ASSERT_TRUE(std::regex_match(
      logged, found,
      std::regex(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d):\d{3}\] \[error\]\t(.*)\r\n)")))
      << logged;
  EXPECT_LE(before, found[1].str());
  EXPECT_LE(found[1].str(), after);
  EXPECT_EQ(found[2].str(), line.substr(std::string("brannoch: ").size()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RunSignals,
    testing::Values(
        TSignalCase{"CrashInTheDriver", SIGSEGV, true, true, false,
                    "the run ended by signal 11 (Segmentation fault) inside the database driver"},
        TSignalCase{"AbortInTheDriverOfAFreshFile", SIGABRT, false, true, false,
                    "the run ended by signal 6 (Aborted) inside the database driver"},
        // kill -SEGV from another process is no fault of the driver's.
        TSignalCase{"CrashSignalSentFromOutside", SIGSEGV, true, true, true,
                    "the run ended by signal 11 (Segmentation fault)"},
        TSignalCase{"BusError", SIGBUS, false, false, false,
                    "the run ended by signal 7 (Bus error)"},
        TSignalCase{"Terminated", SIGTERM, true, false, true,
                    "the run was stopped by signal 15 (Terminated)"},
        TSignalCase{"InterruptedOnAFreshFile", SIGINT, false, true, true,
                    "the run was stopped by signal 2 (Interrupt)"},
        TSignalCase{"HungUp", SIGHUP, true, false, false,
                    "the run was stopped by signal 1 (Hangup)"}),
    [](const testing::TestParamInfo<TSignalCase>& each) { return std::string(each.param.Name); });

TEST(RunSignalsHold, AStopDuringAHoldComesOnceTheFileIsInPlace) {
  TTestFolder folder;
  const std::string dest = folder.File("out.csv");
  WriteBytes(dest, "the earlier export");
  const auto run = [&] {
    TStagedFile staged;
    StartRun(staged, dest, folder.File("run.log"));
    WriteBytes(staged.TemporaryPath(), "every row");
    const TSignalHold hold;
    ::raise(SIGTERM);
    staged.Commit();
  };
  // The file is whole and in place, the earlier one its copy; nothing is said to be left as it
  // was.
  EXPECT_EXIT(run(), testing::KilledBySignal(SIGTERM),
              "^brannoch: s\\.uld: DB: u@D, Table: S\\.T: the run was stopped by signal 15 "
              "\\(Terminated\\)\n$");
  EXPECT_EQ(Listing(folder.Path()),
            (std::vector<std::string>{"out.csv", "out.csv.bak", "run.log"}));
  EXPECT_EQ(ReadBytes(dest), "every row");
  EXPECT_EQ(ReadBytes(dest + ".bak"), "the earlier export");
}

TEST(RunSignalsIgnored, AStopSignalIgnoredAtTheStartStaysIgnored) {
  // nohup, and the background jobs of a script, start a program with these ignored.
  const auto run = [] {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    InstallRunSignalHandlers();
    ::raise(SIGHUP);
    ::raise(SIGINT);
    ::_exit(7);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace platform
