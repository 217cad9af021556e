#include "foundation/UExceptionStat.h"

#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

#include <memory>

namespace foundation {

namespace {
std::shared_ptr<TMemoryLogAppender>& RunErrorLog() {
  static std::shared_ptr<TMemoryLogAppender> log;
  return log;
}

TExceptionStat::TReporter& Reporter() {
  static TExceptionStat::TReporter reporter;
  return reporter;
}
}  // namespace

void TExceptionStat::Start() {
  if (RunErrorLog()) return;
  auto log = std::make_shared<TMemoryLogAppender>();
  log->SetErrorLevel();
  log->SetMaxLength(kMaxLength);
  TLog::Global().AddAppender(log);
  RunErrorLog() = std::move(log);
}

void TExceptionStat::Stop() {
  if (!RunErrorLog()) return;
  TLog::Global().RemoveAppender(RunErrorLog().get());
  RunErrorLog().reset();
}

bool TExceptionStat::IsStarted() {
  return RunErrorLog() != nullptr;
}

bool TExceptionStat::HasErrors() {
  return RunErrorLog() && !RunErrorLog()->GetText().empty();
}

void TExceptionStat::Clear() {
  if (RunErrorLog()) RunErrorLog()->Clear();
}

void TExceptionStat::ReportIfErrors(const std::string& message) {
  if (!HasErrors()) return;
  ShowExceptionReport(message);
  Clear();
}

void TExceptionStat::SetReporter(TReporter reporter) {
  Reporter() = std::move(reporter);
}

void TExceptionStat::ShowExceptionReport(const std::string& message) {
  if (Reporter()) Reporter()(message);
}

}  // namespace foundation
