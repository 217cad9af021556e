// The engine-neutral behaviour of a logon window: use modes, the connect button, saved logons
// and the steps of a connection attempt. The window itself is a view behind IDBLogonView (Qt in
// the windows, a fake in tests), so this logic runs and is tested without any window system.
#pragma once

#include "foundation/URttiUtil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace database {

class TConnection;
class TDBLogonOption;
class TSSHConnection;

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };
enum class TStatusColour { WindowText, Green, Red };

// What the logic needs from a logon window. Control names in FocusControl are the window's own
// ("edtHostname", "edtPort", ...).
class TDBLogonForm;

class IDBLogonView {
 public:
  virtual ~IDBLogonView() = default;
  // The form whose handlers the window's controls call; given when the form takes the view.
  virtual void AttachForm(TDBLogonForm& /*form*/) {}
  virtual void SetCaption(const std::string& caption) = 0;
  // The status label (lblConnect), repainted at once.
  virtual void SetStatus(const std::string& text, TStatusColour colour) = 0;
  virtual void SetConnectCaption(const std::string& caption) = 0;
  virtual void WidenConnectButton(int pixels) = 0;
  // Hides btnConnect, btnHelp and lblConnect.
  virtual void HideConnectControls() = 0;
  // The "Recent Databases" list with one item selected (-1: none).
  virtual void SetRecentLogons(const std::vector<std::string>& names, int selectedIndex) = 0;
  virtual std::string SelectedRecentLogon() const = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void FocusControl(const std::string& controlName) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // Shows the window modally until it is closed.
  virtual void ShowModal() = 0;
  virtual void CloseForm() = 0;
  virtual void OpenHelp(const std::string& helpFile, const std::string& topic) = 0;
  // Runs a connection attempt and answers true when it ended (its error is rethrown), false when
  // the user cancelled it. A window runs it on a worker thread and keeps answering the user
  // meanwhile; an abandoned attempt runs on, and abandon is called on this thread once it has
  // ended. This default runs the attempt here.
  virtual bool RunAttempt(const std::function<void()>& attempt,
                          const std::function<void()>& abandon);
};

class TDBLogonForm : public foundation::TObject {
 public:
  // Creates the view of a logon form; installed by the windows library for each form class.
  using TViewFactory = std::function<std::unique_ptr<IDBLogonView>()>;
  static void RegisterViewFactory(const std::string& formClassName, TViewFactory factory);
  static bool HasViewFactory(const std::string& formClassName);

  ~TDBLogonForm() override;

  // The view must be an engine's view (IDB2LogonView for DB2).
  virtual void SetView(std::unique_ptr<IDBLogonView> view);
  // Creates the view through the factory registered for formClassName; throws EDatabase
  // "No logon window is available for <class>" when none is (command-line mode).
  void CreateView(const std::string& formClassName);

  // Keeps the connection and fills the controls (saved logons).
  void SetConnection(TConnection* connection);
  void SetSSHTunnel(TSSHConnection* tunnel) { FSSHTunnel = tunnel; }
  void SetLogonOption(TDBLogonOption* option) { FLogonOption = option; }
  // "Source" or "Dest" when this form logs on one of two databases; empty otherwise. Names the
  // registry value of the last logon ("Last" + direction + "Server").
  void SetDirection(std::string direction) { FDirection = std::move(direction); }
  const std::string& Direction() const { return FDirection; }
  TFormUseMode FormUseMode() const { return FFormUseMode; }
  void SetFormUseMode(TFormUseMode mode);
  void ShowModal();

  // Validates, connects and saves the logon; on failure shows "Cannot Connect." and throws
  // EDatabase with the error's message and GetConnectErrorHint.
  void TestConnection();

  // Handlers the view calls.
  void ConnectClick();
  void HelpClick();
  void RecentDatabasesChange();

 protected:
  virtual void InitLogonControls() = 0;
  // Opens the tunnel when the option asks for one, then connects.
  virtual void DoConnect();
  // False after showing a message and focusing the control at fault.
  virtual bool ValidateInput() = 0;
  virtual void BeforeConnect() {}
  virtual std::string GetConnectErrorHint() const { return {}; }
  virtual void OptionToControls(TDBLogonOption& option) = 0;
  virtual void ControlsToOption(TDBLogonOption& option) = 0;

  // Fills the saved logons and loads the last one used (or the first).
  void LoadRecentLogons();

  IDBLogonView& View() const;
  TConnection* Connection() const { return FConnection; }
  TDBLogonOption& LogonOption() const;

 private:
  void Connect();
  void ShowIdleStatus();

  std::unique_ptr<IDBLogonView> FView;
  TConnection* FConnection = nullptr;
  TSSHConnection* FSSHTunnel = nullptr;
  TDBLogonOption* FLogonOption = nullptr;
  std::string FDirection;
  TFormUseMode FFormUseMode = TFormUseMode::fumSingleLogon;
  bool FCancelled = false;  // the user cancelled the last connection attempt
};

}  // namespace database
