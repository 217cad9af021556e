// The command table shared by the test drivers (dbtool, sstool): each group of subcommands
// lives in its own file and registers itself with a static initialiser:
//   static const bool registered = tools::RegisterCommand({"ini", "ini get FILE SECTION KEY",
//   Run});
// Errors are reported by throwing; RunTool prints the message on stderr and exits 1.
#pragma once

#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// Runs one subcommand; args excludes the program and subcommand names. Returns the exit code.
using TCommandFn = std::function<int(const std::vector<std::string>& args)>;

struct TCommand {
  std::string Name;   // first word on the command line
  std::string Usage;  // one line for the help text
  TCommandFn Run;
};

// Thrown for a wrong number or form of arguments; RunTool adds the usage line.
struct EUsage {
  std::string Message;
};

// An error message as printed: the engine parts a record's or shape's position from the
// message behind it with a bare carriage return, which on a terminal would let the second part
// overwrite the first; each such CR becomes a line feed.
inline std::string MessageLines(std::string_view text) {
  std::string out(text);
  for (std::size_t at = 0; at < out.size(); ++at)
    if (out[at] == '\r' && (at + 1 == out.size() || out[at + 1] != '\n')) out[at] = '\n';
  return out;
}

inline std::map<std::string, TCommand>& CommandTable() {
  static std::map<std::string, TCommand> table;
  return table;
}

inline bool RegisterCommand(TCommand command) {
  std::string name = command.Name;
  CommandTable().insert_or_assign(std::move(name), std::move(command));
  return true;
}

// Throws EUsage unless args has between minCount and maxCount entries.
inline void RequireArgs(const std::vector<std::string>& args, std::size_t minCount,
                        std::size_t maxCount) {
  if (args.size() < minCount || args.size() > maxCount) throw EUsage{"wrong number of arguments"};
}

// Runs the command words[0] with the arguments that follow it; returns its exit code.
inline int RunCommand(const char* toolName, const std::vector<std::string>& words) {
  const auto printUsage = [&] {
    std::cerr << "usage: " << toolName << " <command> [arguments]\n";
    for (const auto& entry : CommandTable()) std::cerr << "  " << entry.second.Usage << "\n";
    return 1;
  };
  if (words.empty()) return printUsage();
  const auto found = CommandTable().find(words[0]);
  if (found == CommandTable().end()) {
    std::cerr << toolName << ": unknown command '" << words[0] << "'\n";
    return printUsage();
  }
  const std::vector<std::string> args(words.begin() + 1, words.end());
  try {
    return found->second.Run(args);
  } catch (const EUsage& usage) {
    std::cerr << usage.Message << "\nusage: " << toolName << " " << found->second.Usage << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << MessageLines(error.what()) << "\n";
    return 1;
  }
}

inline int RunTool(const char* toolName, int argc, char** argv) {
  return RunCommand(toolName, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace tools
