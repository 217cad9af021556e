#include "database/UDBLogon.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBHelper.h"
#include "database/UDBLogonForm.h"
#include "database/UDBLogonOption.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuery.h"
#include "database/USSHConnection.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/ULog.h"

#include <filesystem>

namespace database {

namespace {
TDBLogon::TMessageHandler& MessageHandler() {
  static TDBLogon::TMessageHandler handler;
  return handler;
}
}  // namespace

TDBLogon::TDBLogon(std::string engineKey)
    : FEngineKey(std::move(engineKey)),
      FConnection(TDBObjectFactory::CreateConnection(FEngineKey)),
      FSSHTunnel(std::make_unique<TSSHConnection>()),
      FLogonOption(foundation::TRttiUtil::CreateAs<TDBLogonOption>(
          foundation::EngineClassName(FEngineKey, "DBLogonOption"))) {
  FLogonOption->InitConnection(*FConnection);
}

TDBLogon::~TDBLogon() {
  FLogonForm.reset();
  FSSHTunnel->Close();
}

TDBLogonForm& TDBLogon::LogonForm() {
  if (!FLogonForm) {
    const std::string className = foundation::EngineClassName(FEngineKey, "LogonForm");
    auto form = foundation::TRttiUtil::CreateAs<TDBLogonForm>(className);
    form->CreateView(className);
    form->SetSSHTunnel(FSSHTunnel.get());
    form->SetLogonOption(FLogonOption.get());
    FLogonForm = std::move(form);
  }
  return *FLogonForm;
}

void TDBLogon::FreeLogonForm() {
  FLogonForm.reset();
}

bool TDBLogon::Connected() {
  const bool connected = FConnection->Connected();
  FLogonOption->AfterConnect(*FConnection);
  return connected;
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
  const std::string prefix = "Can not via ini login database ";
  try {
    FLogonOption->LoadFromIni(std::filesystem::absolute(fileName).string(), section);
    FLogonOption->ApplyToConnectionAndSSH(*FConnection, *FSSHTunnel);
  } catch (const std::exception& error) {
    throw EDatabase(prefix + FConnection->Database() + ". " + error.what());
  }
  if (FLogonOption->UseSSH()) {
    try {
      FSSHTunnel->SetDBPort(FConnection->Port());
      FSSHTunnel->Open();
      FConnection->SetServer("127.0.0.1");
      FConnection->SetPort(FSSHTunnel->LocalPort());
    } catch (const std::exception& error) {
      throw EDatabase(prefix + FConnection->Database() + ". At SSH connect: " + error.what());
    }
  }
  try {
    FConnection->Connect();
  } catch (const std::exception& error) {
    throw EDatabase(prefix + FConnection->Database() + ". " + error.what());
  }
  return Connected();
}

bool TDBLogon::LogonFromParams(const std::vector<std::string>& params) {
  try {
    FLogonOption->LoadFromParams(params);
    FLogonOption->ApplyToConnectionAndSSH(*FConnection, *FSSHTunnel);
    FConnection->Connect();
  } catch (const std::exception& error) {
    throw EDatabase("Can not via cmd login database " + FConnection->Database() + ". " +
                    error.what());
  }
  return Connected();
}

bool TDBLogon::LogonByForm() {
  TDBLogonForm& form = LogonForm();
  form.SetConnection(FConnection.get());
  form.SetFormUseMode(TFormUseMode::fumSingleLogon);
  form.ShowModal();
  return Connected();
}

void TDBLogon::Logoff() {
  FConnection->Disconnect();
  FSSHTunnel->Close();
}

bool TDBLogon::IsConnected() const {
  return FConnection->Connected();
}

bool TDBLogon::EnsureConnected(std::string* why) {
  const std::string probe =
      TDBObjectFactory::CreateDBHelper(FConnection->ProviderName())->GetCurrentTimeSql();
  if (probe.empty() && FConnection->Connected()) return true;
  if (!probe.empty() && FConnection->Connected()) {
    try {
      TQuery query(FConnection.get());
      query.SetSQL(probe);
      query.Open();
      return true;
    } catch (const EDatabase& error) {
      foundation::TLog::Global().Debug("connection probe failed: " + std::string(error.what()));
    }
  }
  // A connection the layer still holds as open may be dead: "opening" it again would do
  // nothing, so it is closed first.
  try {
    FConnection->Disconnect();
  } catch (const EDatabase& error) {
    foundation::TLog::Global().Debug("disconnect before reconnecting: " +
                                     std::string(error.what()));
  }
  try {
    FConnection->Connect();
  } catch (const std::exception& error) {
    // A caller that asks why says so itself: the line is no error of a later run.
    if (why != nullptr) {
      foundation::TLog::Global().Info(error.what());
      *why = error.what();
    } else {
      foundation::TLog::Global().Error(error.what());
      if (MessageHandler()) MessageHandler()(error.what());
    }
  }
  return FConnection->Connected();
}

void TDBLogon::SetMessageHandler(TMessageHandler handler) {
  MessageHandler() = std::move(handler);
}

std::string TDBLogon::GetConnectionText() const {
  return FLogonOption->GetConnectionText(*FConnection);
}

}  // namespace database
