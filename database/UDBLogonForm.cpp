#include "database/UDBLogonForm.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBLogonOption.h"
#include "database/USSHConnection.h"

#include "foundation/ULog.h"
#include "platform/TextCase.h"
#include "platform/Version.h"

#include <filesystem>
#include <map>
#include <memory>

namespace database {
namespace {

std::map<std::string, TDBLogonForm::TViewFactory>& ViewFactories() {
  static std::map<std::string, TDBLogonForm::TViewFactory> factories;
  return factories;
}

// Busy cursor for the span of one connection attempt, also when it throws.
class TBusyCursor {
 public:
  explicit TBusyCursor(IDBLogonView& view) : FView(view) { FView.SetBusyCursor(true); }
  ~TBusyCursor() { FView.SetBusyCursor(false); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  IDBLogonView& FView;
};

}  // namespace

void TDBLogonForm::RegisterViewFactory(const std::string& formClassName, TViewFactory factory) {
  ViewFactories()[formClassName] = std::move(factory);
}

bool TDBLogonForm::HasViewFactory(const std::string& formClassName) {
  return ViewFactories().count(formClassName) != 0;
}

TDBLogonForm::~TDBLogonForm() = default;

void TDBLogonForm::SetView(std::unique_ptr<IDBLogonView> view) {
  FView = std::move(view);
  if (FView) FView->AttachForm(*this);
}

void TDBLogonForm::CreateView(const std::string& formClassName) {
  const auto found = ViewFactories().find(formClassName);
  if (found == ViewFactories().end()) {
    throw EDatabase("No logon window is available for " + formClassName);
  }
  SetView(found->second());
}

IDBLogonView& TDBLogonForm::View() const {
  if (!FView) throw EDatabase("The logon form has no window");
  return *FView;
}

TDBLogonOption& TDBLogonForm::LogonOption() const {
  if (FLogonOption == nullptr) throw EDatabase("The logon form has no logon option");
  return *FLogonOption;
}

void TDBLogonForm::SetConnection(TConnection* connection) {
  FConnection = connection;
  InitLogonControls();
}

void TDBLogonForm::ShowIdleStatus() {
  View().SetStatus(FFormUseMode == TFormUseMode::fumConfig ? "" : "Not Connected.",
                   TStatusColour::WindowText);
}

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  FFormUseMode = mode;
  IDBLogonView& view = View();
  switch (mode) {
    case TFormUseMode::fumConfig:
      view.WidenConnectButton(16);
      view.SetConnectCaption("Test Connection");
      break;
    case TFormUseMode::fumSingleLogon:
      view.SetCaption("Logon - Brannoch");
      view.SetConnectCaption("Connect");
      break;
    case TFormUseMode::fumMultiLogon:
      view.SetConnectCaption("Connect");
      break;
    case TFormUseMode::fumSwitchLogon:
      view.HideConnectControls();
      view.SetConnectCaption("Connect");
      break;
  }
  ShowIdleStatus();
}

void TDBLogonForm::ShowModal() {
  View().ShowModal();
}

void TDBLogonForm::TestConnection() {
  if (!ValidateInput()) return;
  IDBLogonView& view = View();
  view.SetStatus("Connecting ...", TStatusColour::WindowText);
  const TBusyCursor busy(view);
  try {
    BeforeConnect();
    Connect();
    if (FCancelled) {
      view.SetStatus("Not Connected", TStatusColour::WindowText);
      return;
    }
    view.SetStatus(FFormUseMode == TFormUseMode::fumConfig ? "Successful!" : "Connected.",
                   TStatusColour::Green);
  } catch (const std::exception& error) {
    view.SetStatus("Cannot Connect.", TStatusColour::Red);
    throw EDatabase(error.what() + GetConnectErrorHint());
  }
}

void TDBLogonForm::Connect() {
  TDBLogonOption& option = LogonOption();
  ControlsToOption(option);
  option.ApplyToConnectionAndSSH(*FConnection, *FSSHTunnel);
  FCancelled = false;
  DoConnect();
  if (FCancelled || !FConnection->Connected()) return;
  const std::string name = option.GetConnectionText(*FConnection);
  option.SaveToRegistry(name);
  option.SetLastServer(name, FDirection);
  foundation::TLog::Global().Debug(option.ToString());
}

void TDBLogonForm::DoConnect() {
  if (LogonOption().UseSSH()) {
    FSSHTunnel->SetDBPort(FConnection->Port());
    FSSHTunnel->Open();
    FConnection->SetServer("127.0.0.1");
    FConnection->SetPort(FSSHTunnel->LocalPort());
  }
  // A server that accepts and never answers holds the attempt until the login timeout: the
  // view keeps the window answering meanwhile and lets the user abandon it. Each attempt
  // connects a connection of its own, so the next attempt never waits for an abandoned one;
  // an abandoned attempt that connects after all is closed again, one that ends is taken over.
  // Shared: the attempt's worker and the view's list of abandoned attempts hold it.
  auto attempt = std::make_shared<TConnection>();
  attempt->CopySettings(*FConnection);
  FCancelled =
      !View().RunAttempt([attempt] { attempt->Connect(); },
                         [attempt] {
                           try {
                             attempt->Disconnect();
                           } catch (const EDatabase& error) {
                             foundation::TLog::Global().Debug("closing an abandoned logon: " +
                                                              std::string(error.what()));
                           }
                         });
  if (!FCancelled) FConnection->TakeOver(*attempt);
}

bool IDBLogonView::RunAttempt(const std::function<void()>& attempt,
                              const std::function<void()>& /*abandon*/) {
  attempt();
  return true;
}

void TDBLogonForm::ConnectClick() {
  TestConnection();
  if (FFormUseMode == TFormUseMode::fumSingleLogon && !FCancelled && FConnection->Connected())
    View().CloseForm();
}

void TDBLogonForm::HelpClick() {
  std::string provider = platform::LowerCaseText(FConnection->ProviderName());
  if (provider == "sql server") provider = "mssql";
  const std::filesystem::path folder =
      std::filesystem::path(platform::ExecutablePath()).parent_path();
  View().OpenHelp((folder / "Help.chm").string(), "/logon/" + provider + "_logon.html");
}

void TDBLogonForm::LoadRecentLogons() {
  TDBLogonOption& option = LogonOption();
  const std::vector<std::string> names = option.GetSavedLogonNames();
  if (names.empty()) {
    View().SetRecentLogons(names, -1);
    return;
  }
  const std::string last = option.GetLastServer(FDirection);
  int selected = 0;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == last) selected = static_cast<int>(index);
  }
  View().SetRecentLogons(names, selected);
  option.LoadFromRegistry(names[static_cast<std::size_t>(selected)]);
  OptionToControls(option);
}

void TDBLogonForm::RecentDatabasesChange() {
  TDBLogonOption& option = LogonOption();
  option.LoadFromRegistry(View().SelectedRecentLogon());
  OptionToControls(option);
}

}  // namespace database
