#include "app/UCmdLineProcessor.h"

#include "app/EApp.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/URunNames.h"
#include "conversion/USessionObjectFactory.h"

#include "database/UConnection.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"

#include "foundation/UFileLogAppender.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UTextUtil.h"

#include "platform/RunSignals.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace app {

namespace {

// The session or script a signal that ends the run names, while it runs; then the name before.
class TSignalName {
 public:
  TSignalName(const std::string& name, const std::string& before) : FBefore(before) {
    platform::SetSignalRunName(name);
  }
  ~TSignalName() {
    platform::SetSignalRunName(FBefore);
    platform::SetSignalItemName({});
  }
  TSignalName(const TSignalName&) = delete;
  TSignalName& operator=(const TSignalName&) = delete;

 private:
  std::string FBefore;
};

bool FileExists(const std::string& name) {
  std::error_code ignored;
  return !name.empty() && std::filesystem::is_regular_file(name, ignored);
}

int Rank(int code) {
  return code == kExitFailure ? 2 : code == kExitPartly ? 1 : 0;
}

// Parameter names the run reads; logon names also with the prefix "db2_".
constexpr const char* kRunParams[] = {"logfile",    "session",  "workspace",
                                      "source_sql", "dest_sql", "sql"};
constexpr const char* kLogonParams[] = {"username", "password", "server",
                                        "protocol", "hostname", "port",
                                        "unicode",  "database", "querytimeout"};

bool IsKnownParam(const std::string& word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos) return false;
  std::string name = platform::LowerCaseText(foundation::TrimText(word.substr(0, equals)));
  for (const char* known : kRunParams)
    if (name == known) return true;
  if (name.rfind("db2_", 0) == 0) name.erase(0, 4);
  for (const char* known : kLogonParams)
    if (name == known) return true;
  return false;
}

constexpr const char* kUsage =
    "usage: brannoch session=FILE [logfile=FILE] [LOGON]\n"
    "       brannoch workspace=FILE [logfile=FILE] [LOGON]   (one session file per line)\n"
    "       brannoch sql=FILE|source_sql=FILE|dest_sql=FILE [logfile=FILE] [LOGON]\n"
    "LOGON: db2_server=DATABASE db2_username=NAME db2_password=PASSWORD\n"
    "       [db2_protocol=TCPIP db2_hostname=HOST db2_port=PORT] [db2_unicode=True]\n"
    "       [db2_querytimeout=SECONDS]   (a statement's first answer; 0: no bound)\n"
    "       (the names also without \"db2_\"; without them the logon comes from the session\n"
    "       file's [SourceDB] section)\n"
    "       brannoch --help | -h | --version\n";

}  // namespace

const char* CommandLineUsage() {
  return kUsage;
}

bool NamesASecret(const std::string& word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = platform::LowerCaseText(word.substr(0, equals));
  return name.find("pw") != std::string::npos || name.find("pass") != std::string::npos;
}

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> params)
    : FParams(std::move(params)), FErrorStream(&std::cerr) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  if (FLogAppender && FCmdLogger != nullptr) FCmdLogger->RemoveAppender(FLogAppender.get());
}

std::string TCmdLineProcessor::ParamValue(const std::string& name) const {
  for (const std::string& word : FParams) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    if (platform::SameTextIgnoringCase(foundation::TrimText(word.substr(0, equals)), name))
      return foundation::TrimText(word.substr(equals + 1));
  }
  return "";
}

void TCmdLineProcessor::NoteExit(int code) {
  if (Rank(code) > Rank(FExitCode)) FExitCode = code;
}

void TCmdLineProcessor::Fail(const std::string& text) {
  CmdLogger().Error(text);
  TellError(text);
  NoteExit(kExitFailure);
}

void TCmdLineProcessor::TellError(const std::string& text) const {
  std::string line = text;
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  *FErrorStream << "brannoch: " << line << std::endl;
}

bool TCmdLineProcessor::Init() {
  if (FParams.empty()) return false;
  FLogFile = ParamValue("logfile");
  platform::SetSignalLogFile(FLogFile);
  FCmdLogger = &foundation::TLog::GetLogger("cmdline");
  if (!FLogFile.empty()) {
    FLogAppender = std::make_shared<foundation::TFileLogAppender>(FLogFile);
    FLogAppender->SetLevel(foundation::kLogInfo);
    FCmdLogger->AddAppender(FLogAppender);
  }
  return true;
}

int TCmdLineProcessor::Run() {
  if (!Init()) return kExitFailure;
  try {
    if (!Process()) NoteExit(kExitFailure);
  } catch (const std::exception& error) {
    Fail(error.what());
  }
  return FExitCode;
}

bool TDBConvertCmdLineProcessor::CheckParams() {
  const auto unknown = std::find_if_not(Params().begin(), Params().end(), IsKnownParam);
  if (unknown != Params().end()) {
    // A mistyped password word is named, never shown with its value.
    if (NamesASecret(*unknown))
      TellError("unknown parameter \"" +
                foundation::TrimText(unknown->substr(0, unknown->find('='))) +
                "\" (its value is not shown)");
    else
      TellError("unknown parameter \"" + *unknown + "\"");
  } else if (ParamValue("session").empty() && ParamValue("workspace").empty() &&
             ParamValue("sql").empty() && ParamValue("source_sql").empty() &&
             ParamValue("dest_sql").empty()) {
    TellError("nothing to run: no session=, workspace= or sql= parameter");
  } else {
    return true;
  }
  ErrorStream() << kUsage << std::flush;
  return false;
}

bool TDBConvertCmdLineProcessor::Process() {
  if (!CheckParams()) return false;
  FSessionFile = ParamValue("session");
  // Until a session or script runs, a signal that ends the run names what the run was given.
  FRunName = ParamValue("workspace");
  for (const char* name : {"session", "source_sql", "dest_sql", "sql"})
    if (FRunName.empty()) FRunName = ParamValue(name);
  const TSignalName runName(FRunName, {});
  if (!Logon()) return false;
  FWorkspaceFile = ParamValue("workspace");
  // Every session of a workspace belongs to one run: a later one does not take the sheets and
  // files that an earlier one wrote.
  const conversion::TRunScope run;
  if (!FWorkspaceFile.empty()) {
    RunWorkspace();
  } else if (!FSessionFile.empty()) {
    RunSession();
  } else {
    const struct {
      const char* Name;
      const char* Target;
    } kSqlParams[] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
    for (const auto& param : kSqlParams) {
      FSqlFile = ParamValue(param.Name);
      if (FSqlFile.empty()) continue;
      FSqlTarget = param.Target;
      RunSqlFile();
      break;
    }
  }
  return true;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& name) const {
  if (FSessionFile.empty() || !FileExists(FSessionFile)) return false;
  for (const std::string& section : foundation::TMyIniFile(FSessionFile).ReadSections())
    if (platform::SameTextIgnoringCase(section, name)) return true;
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (FSourceDBFactory == nullptr && FTargetDBFactory == nullptr) return true;
  bool hasLogonParams = false;
  for (const std::string& word : Params()) {
    const std::string name = platform::LowerCaseText(word.substr(0, word.find('=')));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos)
      hasLogonParams = true;
  }
  try {
    bool result = true;
    if (FSourceDBFactory != nullptr) {
      if (hasLogonParams)
        result = FSourceDBFactory->GetLogon().LogonFromParams(Params());
      else if (SessionHasSection("SourceDB"))
        result = FSourceDBFactory->GetLogon().LogonFromIni(FSessionFile, "SourceDB");
      else if (FTargetDBFactory == FSourceDBFactory && SessionHasSection("TargetDB"))
        result = FSourceDBFactory->GetLogon().LogonFromIni(FSessionFile, "TargetDB");
      else {
        Fail("Can not logon Source DB, no cmd params, no ini values.");
        return false;
      }
      if (!result) {
        Fail("Can not logon Source DB.");
        return false;
      }
    }
    if (FTargetDBFactory != nullptr && FTargetDBFactory != FSourceDBFactory) {
      if (hasLogonParams)
        result = FTargetDBFactory->GetLogon().LogonFromParams(Params());
      else if (SessionHasSection("TargetDB"))
        result = FTargetDBFactory->GetLogon().LogonFromIni(FSessionFile, "TargetDB");
      else {
        Fail("Can not logon Target DB, no cmd params, no ini values.");
        return false;
      }
      if (!result) Fail("Can not logon Target DB.");
    }
    return result;
  } catch (const std::exception& error) {
    Fail(error.what());
    return false;
  }
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
  if (!FileExists(FWorkspaceFile)) {
    Fail("workspace file: " + FWorkspaceFile + " not exists.");
    return;
  }
  CmdLogger().Info(FWorkspaceFile);
  std::ifstream in(FWorkspaceFile, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FSessionFile = line;
    RunSession();
  }
}

void TDBConvertCmdLineProcessor::RunSession() {
  if (!FileExists(FSessionFile)) {
    Fail("session file: " + FSessionFile + " not exists.");
    return;
  }
  CmdLogger().Info(FSessionFile);
  if (SessionObjectFactory() == nullptr || !SessionObjectFactory()->IsSessionFile(FSessionFile)) {
    Fail("invalid session file: " + FSessionFile);
    return;
  }
  // A signal that ends the run names the session, as the failures below do.
  const TSignalName name(FSessionFile, FRunName);
  try {
    // A file with a session's name but none of a session's sections is no session file: said
    // so here rather than by whatever loading it would stumble on.
    if (conversion::DetectSessionSection(FSessionFile).empty()) {
      Fail("invalid session file: " + FSessionFile + " (it has no [Unload] section)");
      return;
    }
    const conversion::TRunOutcome outcome =
        TConvertSessionCmdHandler(*SessionObjectFactory()).Execute(FSessionFile, LogFile());
    if (outcome.RunFailed || outcome.Failed > 0)
      NoteExit(kExitFailure);
    else if (outcome.Partly > 0)
      NoteExit(kExitPartly);
    for (const std::string& problem : outcome.Problems) TellError(FSessionFile + ": " + problem);
  } catch (const std::exception& error) {
    // A session that cannot be loaded fails; the next session of a workspace still runs.
    Fail(FSessionFile + ": " + error.what());
  }
}

void TDBConvertCmdLineProcessor::RunSqlFile() {
  database::TDBObjectFactory* factory = nullptr;
  if (FSqlTarget == "source")
    factory = FSourceDBFactory;
  else if (FSqlTarget == "dest")
    factory = FTargetDBFactory;
  else
    factory = FSourceDBFactory != nullptr ? FSourceDBFactory : FTargetDBFactory;
  if (factory == nullptr) {
    Fail("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    return;
  }
  CmdLogger().Info("start execute sql.");
  const TSignalName name(FSqlFile, FRunName);
  try {
    if (!FileExists(FSqlFile)) throw EApp("sql file: " + FSqlFile + " not exists.");
    database::TUniSqlExecutor& executor = factory->GetSqlExecutor();
    executor.SetConnection(&factory->GetConnection());
    const std::string text = foundation::ReadTextFile(FSqlFile);
    CmdLogger().Info(text);
    (void)executor.Execute(text);
  } catch (const std::exception& error) {
    Fail("exception: " + std::string(error.what()));
  }
  CmdLogger().Info("end execute sql.");
}

conversion::TRunOutcome TConvertSessionCmdHandler::Execute(const std::string& sessionFile,
                                                           const std::string& logFile) {
  std::unique_ptr<conversion::TConvertSession> session =
      FSessionObjectFactory->NewSessionFromFile(sessionFile);
  std::unique_ptr<conversion::TLogConvertOutputer> outputer =
      FSessionObjectFactory->NewLogOutputer(logFile);
  std::unique_ptr<conversion::TConvertSessionExecutor> executor =
      FSessionObjectFactory->NewExecutor();
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  executor->SetCmdLineFlag();
  executor->Execute();
  return executor->Outcome();
}

}  // namespace app
