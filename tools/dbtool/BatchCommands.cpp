// dbtool batch params [--masked] WORD...   the parameter text of a DB2 logon made from the
//                                          logon WORDs (one argument each, as brannoch takes
//                                          them), or its masked form
// dbtool batch names SESSION               the derived log and batch file names, one a line
// dbtool batch make --exe PATH [--log LOG] [--batch FILE] SESSION WORD...
//                                          the logon sections into SESSION and the batch file;
//                                          missing names are derived, an empty one stays empty
// dbtool schedule add BATCH TIME | list | delete BATCH
//                                          the user's crontab entries of batch files
// A refusal prints its message on stderr and exits 1.
#include "app/UBatchFileCreator.h"
#include "app/UBatchOptions.h"
#include "database/db2/UDB2DBLogonOption.h"
#include "tools/common/ToolCommands.h"

#include "platform/Schedules.h"

#include <iostream>
#include <optional>

namespace {

// Removes "NAME VALUE" from args and returns the value; nothing when absent.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 >= args.size()) throw tools::EUsage{name + " needs a value"};
    std::string value = args[i + 1];
    const auto at = args.begin() + static_cast<std::ptrdiff_t>(i);
    args.erase(at, at + 2);
    return value;
  }
  return std::nullopt;
}

int Refuse(const std::string& message) {
  std::cerr << message << "\n";
  return 1;
}

int RunBatch(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  if (args.empty()) throw tools::EUsage{"missing batch command"};
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "names") {
    tools::RequireArgs(args, 1, 1);
    const app::TDerivedFileNames names = app::DeriveFileNames(args[0]);
    std::cout << names.LogFile << "\n" << names.BatchFile << "\n";
    return 0;
  }
  db2::TDB2DBLogonOption logon;
  if (command == "params") {
    const bool masked = !args.empty() && args[0] == "--masked";
    if (masked) args.erase(args.begin());
    logon.LoadFromParams(args);
    const std::string text = logon.GetParamsText();
    std::cout << (masked ? app::MaskLogonParams(text) : text) << "\n";
    return 0;
  }
  if (command != "make") throw tools::EUsage{"unknown batch command '" + command + "'"};
  const std::optional<std::string> exe = TakeOption(args, "--exe");
  const std::optional<std::string> log = TakeOption(args, "--log");
  const std::optional<std::string> batch = TakeOption(args, "--batch");
  if (!exe || args.empty()) throw tools::EUsage{"--exe and SESSION are required"};
  const std::string session = args[0];
  args.erase(args.begin());
  logon.LoadFromParams(args);
  app::TLogonBatchOptions options;
  options.SetExeName(*exe);
  options.SetSourceLogonOption(&logon);
  const app::TDerivedFileNames derived = app::DeriveFileNames(session);
  const std::string batchFile = batch.value_or(derived.BatchFile);
  if (!app::ApplyAndWrite(options, session, log.value_or(derived.LogFile), batchFile))
    return Refuse(options.ErrorMessage());
  std::cout << app::BatchFileCreatedMessage(batchFile) << "\n";
  return 0;
}

int RunSchedule(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing schedule command"};
  const std::string& command = args[0];
  if (command == "add" && args.size() == 3) {
    platform::AddSchedule(args[1], args[2]);
  } else if (command == "list" && args.size() == 1) {
    for (const platform::TSchedule& schedule : platform::ListSchedules())
      std::cout << schedule.Time << "\t" << schedule.BatchFile << "\n";
  } else if (command == "delete" && args.size() == 2) {
    if (!platform::DeleteSchedule(args[1]))
      return Refuse("No schedule for batch file \"" + args[1] + "\".");
  } else {
    throw tools::EUsage{"unknown schedule command or wrong number of arguments"};
  }
  return 0;
}

const bool registeredBatch =
    tools::RegisterCommand({"batch",
                            "batch params [--masked] WORD... | batch names SESSION | "
                            "batch make --exe PATH [--log LOG] [--batch FILE] SESSION WORD...",
                            RunBatch});
const bool registeredSchedule = tools::RegisterCommand(
    {"schedule", "schedule add BATCH TIME | schedule list | schedule delete BATCH", RunSchedule});

}  // namespace
