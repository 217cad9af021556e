#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

TEST(ExceptionStat, ARunReportsItsOwnErrorsOnce) {
  std::vector<std::string> reports;
  TExceptionStat::SetReporter([&](const std::string& message) { reports.push_back(message); });
  // Without the run-error log (command line) nothing is reported.
  TLog::Global().Error("before the window run");
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(reports.empty());

  TExceptionStat::Start();
  TLog::Global().Info("an info line is no error");
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(reports.empty());
  TLog::Global().Error("In TConvertSessionExecutor.Execute, disk full");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_EQ(reports, std::vector<std::string>{"Convert Has Exception."});
  EXPECT_FALSE(TExceptionStat::HasErrors());

  TExceptionStat::Stop();
  TLog::Global().Error("after the window run");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TExceptionStat::SetReporter({});
}

}  // namespace
}  // namespace foundation
