// The command-line run: reads name=value parameters, logs to the run's log file on the logger
// "cmdline", logs on to the database once, then runs a workspace (a list of session files), one
// session file, or an SQL script file. Its exit status tells a scheduled run what happened.
#pragma once

#include "conversion/USessionExecutor.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace conversion {
class TConvertSessionObjectFactory;
class TDBConvertObjectFactory;
}  // namespace conversion

namespace database {
class TDBObjectFactory;
}

namespace foundation {
class TFileLogAppender;
class TLogger;
}  // namespace foundation

namespace app {

// Process exit statuses of a command-line run.
constexpr int kExitSuccess = 0;  // every item succeeded (or nothing was to run)
constexpr int kExitFailure = 1;  // an item failed, the logon failed, a file was missing, ...
constexpr int kExitPartly = 2;   // some item was converted partly (row errors or stop)

// The usage text of the command line, printed after a mistake in the parameters and for --help.
const char* CommandLineUsage();

// Whether a command-line word may carry a secret: it has a value and its name (the text before
// '=') holds "pw" or "pass" in any case: db2_password, password, and mistyped ones such as pwd,
// db2_pwd or passwd. Such a value is never echoed, and is overwritten in the arguments.
bool NamesASecret(const std::string& word);

class TCmdLineProcessor {
 public:
  explicit TCmdLineProcessor(std::vector<std::string> params);
  virtual ~TCmdLineProcessor();
  TCmdLineProcessor(const TCmdLineProcessor&) = delete;
  TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

  // Init, then Process; an exception is logged at error level on "cmdline" and fails the run.
  // Returns the exit status.
  int Run();

  void SetSessionObjectFactory(conversion::TConvertSessionObjectFactory* factory) {
    FSessionObjectFactory = factory;
  }
  // The trimmed value of the parameter (name without regard to case); empty when absent.
  std::string ParamValue(const std::string& name) const;
  const std::vector<std::string>& Params() const { return FParams; }
  const std::string& LogFile() const { return FLogFile; }
  int ExitCode() const { return FExitCode; }
  // Where the one line per failure goes (std::cerr unless a test says otherwise).
  void SetErrorStream(std::ostream& stream) { FErrorStream = &stream; }

 protected:
  virtual bool Process() { return false; }
  // Records an outcome; a failure outranks a partial conversion, which outranks success.
  void NoteExit(int code);
  // A failure that makes the exit status 1: logged at error level on "cmdline" and told on
  // the error stream as one line "brannoch: " + text (line breaks made blanks), so that a
  // scheduled run is silent when it succeeds and says why when it does not.
  void Fail(const std::string& text);
  // One line on the error stream only (the log already has the text, or has no place for it).
  void TellError(const std::string& text) const;
  std::ostream& ErrorStream() const { return *FErrorStream; }
  foundation::TLogger& CmdLogger() const { return *FCmdLogger; }
  conversion::TConvertSessionObjectFactory* SessionObjectFactory() const {
    return FSessionObjectFactory;
  }

 private:
  bool Init();

  std::vector<std::string> FParams;
  std::string FLogFile;
  conversion::TConvertSessionObjectFactory* FSessionObjectFactory = nullptr;  // not owned
  foundation::TLogger* FCmdLogger = nullptr;
  std::shared_ptr<foundation::TFileLogAppender> FLogAppender;  // shared with "cmdline"
  int FExitCode = kExitSuccess;
  std::ostream* FErrorStream;
};

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  using TCmdLineProcessor::TCmdLineProcessor;

  void SetSourceDBFactory(database::TDBObjectFactory* factory) { FSourceDBFactory = factory; }
  void SetTargetDBFactory(database::TDBObjectFactory* factory) { FTargetDBFactory = factory; }
  void SetSourceConvertFactory(conversion::TDBConvertObjectFactory* factory) {
    FSourceConvertFactory = factory;
  }
  void SetTargetConvertFactory(conversion::TDBConvertObjectFactory* factory) {
    FTargetConvertFactory = factory;
  }

 protected:
  bool Process() override;

 private:
  // Unknown parameter names, or none of session=, workspace=, sql=, source_sql=, dest_sql=:
  // the parameters of the command line go to the error stream and the run fails.
  bool CheckParams();
  bool Logon();
  bool SessionHasSection(const std::string& name) const;
  void RunWorkspace();
  void RunSession();
  void RunSqlFile();

  std::string FWorkspaceFile;
  std::string FSessionFile;
  std::string FSqlFile;
  std::string FSqlTarget;                                  // "source", "dest" or "check"
  database::TDBObjectFactory* FSourceDBFactory = nullptr;  // not owned
  database::TDBObjectFactory* FTargetDBFactory = nullptr;  // not owned; none in this program
  conversion::TDBConvertObjectFactory* FSourceConvertFactory = nullptr;
  conversion::TDBConvertObjectFactory* FTargetConvertFactory = nullptr;
  std::string FRunName;  // what a signal that ends the run names outside a session or script
};

// Runs one session file with a log outputer on the command line's log file.
class TConvertSessionCmdHandler {
 public:
  explicit TConvertSessionCmdHandler(conversion::TConvertSessionObjectFactory& factory)
      : FSessionObjectFactory(&factory) {}
  // The items' outcome; throws what loading the session throws.
  conversion::TRunOutcome Execute(const std::string& sessionFile, const std::string& logFile);

 private:
  conversion::TConvertSessionObjectFactory* FSessionObjectFactory;
};

}  // namespace app
