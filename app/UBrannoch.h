// The product's application class and the program's entry.
#pragma once

#include "app/ULomberic.h"

namespace app {

class TBrannoch : public TLomberic {
 public:
  using TLomberic::TLomberic;

  // Creates the application on the first call (with the program path and parameters given),
  // returns the same object afterwards.
  static TBrannoch& Instance(const std::string& programPath = {},
                             std::vector<std::string> arguments = {});
  // Frees the application object (at the end of the run).
  static void FreeInstance();
};

// The whole program: start-up, run, orderly shut-down. Returns the process exit status.
int RunProgram(int argc, char** argv);

// The process list shows the argument memory for the whole run: once the words are copied, the
// value of every word that may carry a password (NamesASecret: db2_password=, password=, and
// mistyped names such as pwd=) is overwritten there with "x", as database clients do. (A saved
// logon or the session's encrypted [SourceDB] keeps it off the list altogether.)
void HideSecretArguments(int argc, char** argv);

}  // namespace app
