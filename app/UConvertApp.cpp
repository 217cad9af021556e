#include "app/UConvertApp.h"

#include "app/EApp.h"
#include "app/UBatchFileCreator.h"
#include "app/USessionManager.h"

#include "conversion/USessionObjectFactory.h"

#include "foundation/ULog.h"

namespace app {

TConvertApp::TConvertApp(const std::string& programPath, std::vector<std::string> arguments)
    : TApp(programPath, std::move(arguments)) {
  if (HasInstance()) throw ESilentAbort();
  SetSingleton(this);
}

TConvertApp::~TConvertApp() {
  if (FSessionObjectFactory) conversion::SetSessionObjectFactory(nullptr);
  SetSingleton(nullptr);
}

TConvertApp& TConvertApp::Instance() {
  auto* app = HasInstance() ? dynamic_cast<TConvertApp*>(&TApp::Instance()) : nullptr;
  if (app == nullptr) throw EApp("TConvertApp not create.");
  return *app;
}

void TConvertApp::Initialize() {
  try {
    FSessionObjectFactory = CreateSessionObjectFactory();
    CreateDBFactories();
    if (FSessionObjectFactory) conversion::SetSessionObjectFactory(FSessionObjectFactory.get());
    FBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
    FBatchFileCreator->SetSourceLogonOption(GetSourceLogonOption());
    FBatchFileCreator->SetTargetLogonOption(GetTargetLogonOption());
    FSessionManager = std::make_unique<TSessionManager>(FBatchFileCreator.get());
  } catch (const std::exception& error) {
    // The window mode shows the exception report here; the process then ends without running.
    HandleException(error.what());
    FreeDBFactories();
    throw ESilentAbort();
  }
}

}  // namespace app
