#include "app/UBrannoch.h"

#include "app/EApp.h"
#include "app/UCmdLineProcessor.h"

#include <cstring>
#include <memory>

namespace app {

namespace {
std::unique_ptr<TBrannoch>& Owned() {
  static std::unique_ptr<TBrannoch> application;
  return application;
}
}  // namespace

void HideSecretArguments(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    char* word = argv[index];
    if (!NamesASecret(word)) continue;
    for (char* at = std::strchr(word, '=') + 1; *at != '\0'; ++at) *at = 'x';
  }
}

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
  HideSecretArguments(argc, argv);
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
