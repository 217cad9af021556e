#include "app/UApp.h"

#include "app/EApp.h"
#include "conversion/UFileSourceOptions.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

#include <iostream>

namespace app {

namespace {
TApp* gSingleton = nullptr;

}  // namespace

TApp::TApp(const std::string& programPath, std::vector<std::string> arguments)
    : FAppName(AppNameFromPath(programPath)), FArguments(std::move(arguments)) {}

TApp::~TApp() {
  CloseLogs();
}

std::string TApp::AppNameFromPath(const std::string& programPath) {
  const std::size_t slash = programPath.find_last_of('/');
  std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  const std::size_t extension = name.find(".exe");
  if (extension != std::string::npos) name.erase(extension, 4);
  return name;
}

TApp& TApp::Instance() {
  if (gSingleton == nullptr) throw EApp("TApp not create.");
  return *gSingleton;
}

bool TApp::HasInstance() {
  return gSingleton != nullptr;
}

bool TApp::IsGUIMode() {
  return gSingleton != nullptr && gSingleton->FGUIMode;
}

void TApp::SetSingleton(TApp* app) {
  gSingleton = app;
}

int TApp::Run() {
  foundation::TLog::Global().Debug("Start " + FAppName);
  if (IsCommandLine()) {
    // A scheduled run must learn of a failure: it is logged at error level on "cmdline" (the
    // run's log file while the processor lives), shown on stderr and ends the run with 1.
    try {
      return RunCommandLine();
    } catch (const std::exception& error) {
      foundation::TLog::GetLogger("cmdline").Error(error.what());
      std::cerr << FAppName << ": " << error.what() << "\n";
      return 1;
    }
  }
  FGUIMode = true;
  conversion::TFileSourceOptions::SetGUIMode(true);
  OpenLogs();
  const int status = RunGUI();
  CloseLogs();
  return status;
}

int TApp::RunCommandLine() {
  return 1;
}

void TApp::HandleException(const std::string& message) {
  foundation::TLog::Global().Error(message);
  if (FGUIMode) {
    foundation::TExceptionStat::ShowExceptionReport(message);
    foundation::TExceptionStat::Clear();
    return;
  }
  // No window may open in command-line mode; the message goes where a scheduler collects it.
  if (IsCommandLine()) {
    foundation::TLog::GetLogger("cmdline").Error(message);
    std::cerr << FAppName << ": " << message << "\n";
  }
}

std::string TApp::GetSystemInfo() const {
  return foundation::GetOSVersionText() +
         "\r\nSystem Language: " + foundation::GetSystemLanguageName() +
         "\r\nSystem Decimal Separator: " + foundation::GetDecimalSeparator();
}

void TApp::OpenLogs() {
  // "exception.log" in the product's folder under the user's application data.
  FErrorLog = std::make_shared<foundation::TFileLogAppender>(
      foundation::GetExceptionLogPath(foundation::kProductName));
  FErrorLog->SetErrorLevel();
  foundation::TLog::Global().AddAppender(FErrorLog);
  foundation::TExceptionStat::Start();
}

void TApp::CloseLogs() {
  foundation::TExceptionStat::Stop();
  if (!FErrorLog) return;
  foundation::TLog::Global().RemoveAppender(FErrorLog.get());
  FErrorLog.reset();
}

}  // namespace app
