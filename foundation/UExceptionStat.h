// The run-error log of a window run: every error line of "Global" between the opening and the
// closing of the run's logs, kept in memory so that a run that logged errors can offer the
// exception report once. The report itself is a window: the window layer installs it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace foundation {

class TExceptionStat {
 public:
  static constexpr std::int32_t kMaxLength = 1'024;  // characters of error lines kept

  // Creates the run-error log and attaches it to "Global" (a second Start keeps the first).
  static void Start();
  // Detaches and frees the run-error log.
  static void Stop();
  static bool IsStarted();
  // The run-error log exists and is not empty.
  static bool HasErrors();
  static void Clear();
  // When HasErrors: the exception report with the message, then Clear.
  static void ReportIfErrors(const std::string& message);

  // Shows the exception report with a message; installed by the window layer.
  using TReporter = std::function<void(const std::string& message)>;
  static void SetReporter(TReporter reporter);
  // Runs the installed reporter (nothing without one).
  static void ShowExceptionReport(const std::string& message);
};

}  // namespace foundation
