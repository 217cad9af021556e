// sstool serve: many commands in one process, for callers that run thousands of them (the
// corpus test), so that each does not pay the start of the program again.
//   serve    reads standard input one line at a time: a command and its arguments separated
//            by tabs. Each command runs as it would on the command line; its standard output is
//            dropped, and after it comes the line "@exit CODE LENGTH" on standard output and
//            then the LENGTH bytes it wrote to standard error. Ends at the end of the input.
#include "tools/common/ToolCommands.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t tab = std::min(line.find('\t', start), line.size());
    words.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return words;
}

// Swaps a stream's buffer for the time of one command.
class TRedirect {
 public:
  TRedirect(std::ostream& stream, std::streambuf* buffer)
      : FStream(stream), FSaved(stream.rdbuf(buffer)) {}
  ~TRedirect() { FStream.rdbuf(FSaved); }
  TRedirect(const TRedirect&) = delete;
  TRedirect& operator=(const TRedirect&) = delete;

 private:
  std::ostream& FStream;
  std::streambuf* FSaved;
};

int RunServe(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 0, 0);
  std::ostream answers(std::cout.rdbuf());
  std::string line;
  while (std::getline(std::cin, line)) {
    std::ostringstream errors;
    std::ostringstream dropped;
    int code = 0;
    {
      const TRedirect error(std::cerr, errors.rdbuf());
      const TRedirect output(std::cout, dropped.rdbuf());
      code = tools::RunCommand("sstool", SplitTabs(line));
    }
    const std::string text = errors.str();
    answers << "@exit " << code << ' ' << text.size() << '\n' << text;
    answers.flush();
  }
  return 0;
}

const bool kRegistered = tools::RegisterCommand(
    {"serve",
     "serve (commands on standard input, one a line, arguments separated by tabs; after each "
     "\"@exit CODE LENGTH\" and LENGTH bytes of its error output)",
     RunServe});

}  // namespace
