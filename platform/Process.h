// Starting a program found on PATH with given input and collecting what it writes.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TProgramResult {
  int ExitStatus = 0;  // the program's exit status; 128 + signal number when a signal ended it
  std::string Output;  // standard output, bytes as written
  std::string Errors;  // standard error, bytes as written
};

// Runs arguments[0] (looked up on PATH when it holds no "/") with the further arguments, feeds it
// input on standard input, and waits for it to end. Throws EPlatform "Cannot run <program>.
// <reason>" when it cannot be started.
TProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& input);

}  // namespace platform
