// The generic application: decides between a command-line run (any parameter) and a window
// run, logs the start, and owns the error log of a window run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
class TFileLogAppender;
}

namespace app {

class TApp {
 public:
  // programPath: the executable's path (argv[0] or /proc/self/exe); arguments: the parameters.
  TApp(const std::string& programPath, std::vector<std::string> arguments);
  virtual ~TApp();
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // The singleton; throws "TApp not create." when none exists.
  static TApp& Instance();
  static bool HasInstance();
  // True when a singleton exists and a window run has begun.
  static bool IsGUIMode();

  virtual bool IsCommandLine() const { return !FArguments.empty(); }
  // The whole life of the process after start-up; returns the process exit status.
  virtual int Run();
  // Returns the exit status of the command-line run (1 when nothing ran it).
  virtual int RunCommandLine();
  virtual int RunGUI() = 0;
  // For exceptions that no code caught: logs the message at error level on "Global"; in a
  // window run shows the exception report and empties the run-error log.
  virtual void HandleException(const std::string& message);

  // The operating system, the system language and the decimal separator, one per line (CR LF);
  // for the exception report and the database information.
  virtual std::string GetSystemInfo() const;

  const std::string& AppName() const { return FAppName; }
  const std::vector<std::string>& Arguments() const { return FArguments; }
  bool GUIMode() const { return FGUIMode; }

  // The file name of the program without its folder, with the first ".exe" removed (case
  // sensitive: "Tool.EXE" stays as it is).
  static std::string AppNameFromPath(const std::string& programPath);

 protected:
  static void SetSingleton(TApp* app);

 private:
  void OpenLogs();
  void CloseLogs();

  std::string FAppName;
  std::vector<std::string> FArguments;
  bool FGUIMode = false;
  std::shared_ptr<foundation::TFileLogAppender> FErrorLog;  // shared with the "Global" logger
};

}  // namespace app
