#include "app/UBrannoch.h"

#include "app/EApp.h"

#include "database/ULogonOption.h"

#include <cstring>
#include <memory>

namespace app {

namespace {
std::unique_ptr<TBrannoch>& Owned() {
  static std::unique_ptr<TBrannoch> application;
  return application;
}

// The process list shows the argument memory for the whole run: once the words are copied, the
// characters of a password are overwritten there, as database clients do. Every word the logon
// takes a password from counts, by the logon's own name test (db2_password= or password=, any
// case). (A saved logon or the session's encrypted [SourceDB] keeps it off the list altogether.)
void HidePasswordArguments(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    char* word = argv[index];
    if (!database::IsParamNamed(word, "db2_password") && !database::IsParamNamed(word, "password"))
      continue;
    for (char* at = std::strchr(word, '=') + 1; *at != '\0'; ++at) *at = 'x';
  }
}
}  // namespace

TBrannoch& TBrannoch::Instance(const std::string& programPath, std::vector<std::string> arguments) {
  if (!Owned()) {
    auto application = std::make_unique<TBrannoch>(programPath, std::move(arguments));
    application->Initialize();
    Owned() = std::move(application);
  }
  return *Owned();
}

void TBrannoch::FreeInstance() {
  Owned().reset();
}

int RunProgram(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  HidePasswordArguments(argc, argv);
  try {
    TBrannoch& application = TBrannoch::Instance(argv[0], std::move(arguments));
    const int status = application.Run();
    TBrannoch::FreeInstance();
    return status;
  } catch (const ESilentAbort&) {
    TBrannoch::FreeInstance();
    return 1;
  }
}

}  // namespace app
