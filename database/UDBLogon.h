// The logon of one database: owns the connection, its SSH tunnel, the engine's logon option and,
// once a window asks for it, the engine's logon form. Logs on from a session file's section,
// from command-line parameters or through the form; logs off; tells whether the connection is
// alive and reopens a dead one.
#pragma once

#include "foundation/URttiUtil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace database {

class TConnection;
class TDBLogonForm;
class TDBLogonOption;
class TSSHConnection;

class TDBLogon : public foundation::TObject {
 public:
  // Creates the connection, the tunnel and the logon option of the engine ("DB2") by name.
  // The form is not created here: command-line runs never make one.
  explicit TDBLogon(std::string engineKey);
  ~TDBLogon() override;

  const std::string& EngineKey() const { return FEngineKey; }
  TConnection& Connection() { return *FConnection; }
  TSSHConnection& SSHTunnel() { return *FSSHTunnel; }
  TDBLogonOption& GetLogonOption() { return *FLogonOption; }
  // The form, created on first use; throws EDatabase when no window exists for it.
  TDBLogonForm& LogonForm();
  // Frees the form and its window (before the window system goes away).
  void FreeLogonForm();

  // Loads the section ("SourceDB", "TargetDB") and connects, through the tunnel when the
  // section asks for one. Returns whether the connection is open; throws EDatabase
  // "Can not via ini login database <database>. [At SSH connect: ]<message>".
  bool LogonFromIni(const std::string& fileName, const std::string& section);
  // name=value words ("db2_server=SAMPLE"); never a tunnel. Throws EDatabase
  // "Can not via cmd login database <database>. <message>".
  bool LogonFromParams(const std::vector<std::string>& params);
  // Shows the logon form modally; returns whether the connection is open afterwards.
  bool LogonByForm();
  void Logoff();
  bool IsConnected() const;
  // Runs the dialect's probe; when it fails, disconnects (ignoring errors) and connects again.
  // Returns whether the connection is open; never throws (a failed reconnect is logged and
  // shown through the message handler, or, when why is given, handed back there instead).
  bool EnsureConnected(std::string* why = nullptr);
  // Shows a failed reconnect to the user; installed by the window layer (none: logged only).
  using TMessageHandler = std::function<void(const std::string& text)>;
  static void SetMessageHandler(TMessageHandler handler);
  // The option's display text of the connection.
  std::string GetConnectionText() const;

 private:
  bool Connected();

  std::string FEngineKey;
  std::unique_ptr<TConnection> FConnection;
  std::unique_ptr<TSSHConnection> FSSHTunnel;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<TDBLogonForm> FLogonForm;
};

}  // namespace database
