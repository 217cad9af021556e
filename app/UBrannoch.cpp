#include "app/UBrannoch.h"

#include "app/EApp.h"

#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace app {

namespace {
std::unique_ptr<TBrannoch>& Owned() {
  static std::unique_ptr<TBrannoch> application;
  return application;
}

// The process list shows the argument memory for the whole run: once the words are copied, the
// characters of a password given as db2_password= are overwritten there, as database clients
// do. (A saved logon or the session's encrypted [SourceDB] keeps it off the list altogether.)
void HidePasswordArguments(int argc, char** argv) {
  constexpr std::string_view kKey = "db2_password";
  for (int index = 1; index < argc; ++index) {
    char* word = argv[index];
    char* equals = std::strchr(word, '=');
    if (equals == nullptr) continue;
    const std::string name = foundation::TrimText(std::string(word, equals));
    if (!platform::SameTextIgnoringCase(name, kKey)) continue;
    for (char* at = equals + 1; *at != '\0'; ++at) *at = 'x';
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
