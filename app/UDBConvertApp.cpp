#include "app/UDBConvertApp.h"

#include "app/EApp.h"
#include "app/UCmdLineProcessor.h"

#include "conversion/UDBConvertObjectFactory.h"
#include "conversion/UDBSourceDatabase.h"
#include "conversion/USessionObjectFactory.h"

#include "database/UConnection.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"

#include "foundation/UDataTypeUtil.h"

namespace app {

namespace {

database::TDBLogonOption* LogonOption(database::TDBObjectFactory* factory) {
  return factory == nullptr ? nullptr : &factory->GetLogon().GetLogonOption();
}

std::string DBInfo(database::TDBObjectFactory* factory) {
  if (factory == nullptr || !factory->GetConnection().Connected()) return "";
  return "DB Type: " + factory->GetDBType() +
         "\r\nVersion: " + factory->GetConnection().ServerVersion();
}

}  // namespace

TDBConvertApp::TDBConvertApp(const std::string& programPath, std::vector<std::string> arguments)
    : TConvertApp(programPath, std::move(arguments)) {}

TDBConvertApp::~TDBConvertApp() {
  FreeDBFactories();
}

TDBConvertApp& TDBConvertApp::Instance() {
  auto* app = HasInstance() ? dynamic_cast<TDBConvertApp*>(&TApp::Instance()) : nullptr;
  if (app == nullptr) throw EApp("TDBConvertApp not create.");
  return *app;
}

database::TDBObjectFactory* TDBConvertApp::TargetDBFactory() const {
  return SourceIsTarget() ? FSourceDBFactory.get() : FTargetDBFactory.get();
}

database::TDBLogonOption* TDBConvertApp::GetSourceLogonOption() const {
  return LogonOption(FSourceDBFactory.get());
}

database::TDBLogonOption* TDBConvertApp::GetTargetLogonOption() const {
  return LogonOption(TargetDBFactory());
}

void TDBConvertApp::InitSourceDBType() {
  FSourceDBType = foundation::ShortNameToEngine("DB2");
}

void TDBConvertApp::InitTargetDBType() {
  FTargetDBType = foundation::ShortNameToEngine("Txt");
}

void TDBConvertApp::CreateDBFactories() {
  InitSourceDBType();
  InitTargetDBType();
  if (!FSourceDBType.empty())
    FSourceDBFactory = std::make_unique<database::TDBObjectFactory>(FSourceDBType);
  if (!SourceIsTarget() && !FTargetDBType.empty())
    FTargetDBFactory = std::make_unique<database::TDBObjectFactory>(FTargetDBType);
  FSourceConvertFactory = std::make_unique<conversion::TDBConvertObjectFactory>();
  FTargetConvertFactory = std::make_unique<conversion::TDBConvertObjectFactory>();
  if (FSourceDBFactory) FSourceConvertFactory->SetConnection(&FSourceDBFactory->GetConnection());
  if (TargetDBFactory() != nullptr)
    FTargetConvertFactory->SetConnection(&TargetDBFactory()->GetConnection());
  if (FSourceDBFactory) {
    FSourceDatabase =
        std::make_unique<conversion::TDBSourceDatabase>(*FSourceDBFactory, *FSourceConvertFactory);
    conversion::SetSourceDatabase(FSourceDatabase.get());
  }
}

void TDBConvertApp::FreeDBFactories() {
  if (conversion::SourceDatabase() == FSourceDatabase.get()) conversion::SetSourceDatabase(nullptr);
  FSourceDatabase.reset();
  FSourceConvertFactory.reset();
  FTargetConvertFactory.reset();
  FTargetDBFactory.reset();
  FSourceDBFactory.reset();
}

int TDBConvertApp::RunCommandLine() {
  TDBConvertCmdLineProcessor processor(Arguments());
  processor.SetSourceDBFactory(FSourceDBFactory.get());
  processor.SetTargetDBFactory(TargetDBFactory());
  processor.SetSourceConvertFactory(FSourceConvertFactory.get());
  processor.SetTargetConvertFactory(FTargetConvertFactory.get());
  processor.SetSessionObjectFactory(SessionObjectFactory());
  return processor.Run();
}

std::string TDBConvertApp::GetSystemInfo() const {
  std::string info = TConvertApp::GetSystemInfo();
  auto* source = FSourceDBFactory.get();
  if (source != nullptr && source->GetConnection().Connected())
    info += "\r\nSource DB Version: " + source->GetConnection().ServerVersion();
  auto* target = TargetDBFactory();
  if (target != nullptr && target->GetConnection().Connected())
    info += "\r\nDest DB Version: " + target->GetConnection().ServerVersion();
  return info;
}

std::string TDBConvertApp::GetSourceDBInfo() const {
  return DBInfo(FSourceDBFactory.get());
}

std::string TDBConvertApp::GetTargetDBInfo() const {
  return DBInfo(TargetDBFactory());
}

}  // namespace app
