// The SSH settings of a logon: what the user entered for the tunnel, stored with the logon in
// the registry store or in a session file's logon section, and copied to and from the tunnel.
#pragma once

#include "foundation/URttiUtil.h"

#include <string>

namespace database {

class TSSHConnection;

class TSSHConnectionOption : public foundation::TObject {
 public:
  const std::string& SSHHost() const { return FSSHHost; }
  void SetSSHHost(std::string value) { FSSHHost = std::move(value); }
  int SSHPort() const { return FSSHPort; }
  void SetSSHPort(int value) { FSSHPort = value; }
  const std::string& SSHUserName() const { return FSSHUserName; }
  void SetSSHUserName(std::string value) { FSSHUserName = std::move(value); }
  bool SSHSavePassword() const { return FSSHSavePassword; }
  void SetSSHSavePassword(bool value) { FSSHSavePassword = value; }
  // Plain text; encrypted only in storage.
  const std::string& SSHPassword() const { return FSSHPassword; }
  void SetSSHPassword(std::string value) { FSSHPassword = std::move(value); }
  bool SSHPasswordEncrypted() const { return FSSHPasswordEncrypted; }
  void SetSSHPasswordEncrypted(bool value) { FSSHPasswordEncrypted = value; }

  // Host, port, user and password from or to the tunnel.
  void ReadFromTunnel(const TSSHConnection& tunnel);
  void ApplyToTunnel(TSSHConnection& tunnel) const;

  // The values of a saved logon's key. Loading throws EDatabase when "SSHPort" or
  // "SSHSavePassword" is missing, and "Error: not a Hex String" for a damaged password.
  void LoadFromRegistry(const std::string& key);
  // Writes the password only when SSHSavePassword is set.
  void SaveToRegistry(const std::string& key) const;
  void LoadFromIni(const std::string& fileName, const std::string& section);
  // The encrypted password only when SSHSavePassword is set or keepPassword asks for it (the
  // logon section of an unattended run).
  void SaveToIni(const std::string& fileName, const std::string& section, bool keepPassword) const;

 private:
  std::string FSSHHost;
  int FSSHPort = 22;
  std::string FSSHUserName;
  bool FSSHSavePassword = false;
  std::string FSSHPassword;
  bool FSSHPasswordEncrypted = false;
};

}  // namespace database
