/*
 * Checks what a window run does with an error that no code caught: it is written to the error log,
 * passed to the reporter and kept out of the run's own error record. A command-line application
 * given the same error must not call the reporter. The log path and the reporter are process-wide,
 * so they are set before the application runs and put back afterwards.
 */
#include "app/UApp.h"

#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// A window run whose "window" raises an error that no code caught.
class TErrorInWindowApp : public TApp {
 public:
  using TApp::TApp;
  int RunGUI() override {
    HandleException("Access violation at address 0040");
    foundation::TLog::Global().Error("a run logged an error");
    // Read while the windows still run, because the statistic is no longer started once Run has
    // returned.
    RunErrors = foundation::TExceptionStat::HasErrors();
    return 0;
  }
  bool RunErrors = false;
};

TEST(WindowRun, AnUncaughtErrorIsLoggedReportedAndTheRunErrorLogEmptied) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "window_run";
  std::filesystem::remove_all(folder);
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  std::vector<std::string> reports;
  // The callback holds a reference to the local vector, so it has to be removed before the test
  // ends.
  foundation::TExceptionStat::SetReporter(
      [&](const std::string& text) { reports.push_back(text); });
  {
    // The inner block destroys this application before the second one is created, as only one may
    // exist at a time.
    TErrorInWindowApp application("/usr/bin/brannoch", {});
    EXPECT_EQ(application.Run(), 0);
    EXPECT_TRUE(application.RunErrors);  // the next error after the report is kept
  }
  EXPECT_EQ(reports, std::vector<std::string>{"Access violation at address 0040"});
  EXPECT_FALSE(foundation::TExceptionStat::IsStarted());
  std::ifstream log(folder / "Brannoch" / "exception.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("[error]\tAccess violation at address 0040\r\n"));
  EXPECT_THAT(text.str(), testing::Not(HasSubstr("Start brannoch")));  // error level only

  // A command-line run never reports.
  reports.clear();
  TErrorInWindowApp commandLine("/usr/bin/brannoch", {"session=x"});
  // Called directly, without Run: the parameter alone makes this a command-line application.
  commandLine.HandleException("from the command line");
  EXPECT_TRUE(reports.empty());
  foundation::TExceptionStat::SetReporter({});
  ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(folder);
}

TEST(WindowRun, SystemInformationNamesTheSystemLanguageAndSeparator) {
  TErrorInWindowApp application("/usr/bin/brannoch", {"x=1"});
  const std::string info = application.GetSystemInfo();
  EXPECT_THAT(info, MatchesRegex(".+\r\nSystem Language: .+\r\nSystem Decimal Separator: .+"));
}

}  // namespace
}  // namespace app
