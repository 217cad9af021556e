#include "database/USSHConnectionOption.h"

#include "database/UCryptUtil.h"
#include "database/ULogonStore.h"
#include "database/USSHConnection.h"

#include "foundation/UMyIniFile.h"

namespace database {

void TSSHConnectionOption::ReadFromTunnel(const TSSHConnection& tunnel) {
  FSSHHost = tunnel.SSHHost();
  FSSHPort = tunnel.SSHPort();
  FSSHUserName = tunnel.SSHUserName();
  FSSHPassword = tunnel.SSHPassword();
}

void TSSHConnectionOption::ApplyToTunnel(TSSHConnection& tunnel) const {
  tunnel.SetSSHHost(FSSHHost);
  tunnel.SetSSHPort(FSSHPort);
  tunnel.SetSSHUserName(FSSHUserName);
  tunnel.SetSSHPassword(FSSHPassword);
}

void TSSHConnectionOption::LoadFromRegistry(const std::string& key) {
  FSSHHost = ReadRegText(key, "SSHHost");
  FSSHPort = ReadRegIntegerRequired(key, "SSHPort");
  FSSHUserName = ReadRegText(key, "SSHUserName");
  FSSHSavePassword = ReadRegBoolRequired(key, "SSHSavePassword");
  FSSHPasswordEncrypted = ReadRegBool(key, "SSHPasswordEncrypted", false);
  FSSHPassword = ReadRegText(key, "SSHPassword");
  if (FSSHPasswordEncrypted && !FSSHPassword.empty()) FSSHPassword = DecryptPassword(FSSHPassword);
}

void TSSHConnectionOption::SaveToRegistry(const std::string& key) const {
  // Encrypt first: a password that cannot be stored must not leave half a logon behind.
  const std::string stored =
      FSSHSavePassword && !FSSHPassword.empty() ? EncryptPassword(FSSHPassword) : std::string();
  WriteRegText(key, "SSHHost", FSSHHost);
  WriteRegInteger(key, "SSHPort", FSSHPort);
  WriteRegText(key, "SSHUserName", FSSHUserName);
  WriteRegBool(key, "SSHSavePassword", FSSHSavePassword);
  WriteRegBool(key, "SSHPasswordEncrypted", true);
  WriteRegText(key, "SSHPassword", stored);
}

void TSSHConnectionOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  const foundation::TMyIniFile ini(fileName);
  FSSHHost = ini.ReadString(section, "SSHHost", "");
  FSSHPort = ini.ReadInteger(section, "SSHPort", 22);
  FSSHUserName = ini.ReadString(section, "SSHUserName", "");
  FSSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
  FSSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
  FSSHPassword = ini.ReadString(section, "SSHPassword", "");
  if (FSSHPasswordEncrypted && !FSSHPassword.empty()) FSSHPassword = DecryptPassword(FSSHPassword);
}

void TSSHConnectionOption::SaveToIni(const std::string& fileName, const std::string& section,
                                     bool keepPassword) const {
  const bool keep = FSSHSavePassword || keepPassword;
  const std::string stored =
      !keep || FSSHPassword.empty() ? std::string() : EncryptPassword(FSSHPassword);
  foundation::TMyIniFile ini(fileName);
  ini.WriteString(section, "SSHHost", FSSHHost);
  ini.WriteInteger(section, "SSHPort", FSSHPort);
  ini.WriteString(section, "SSHUserName", FSSHUserName);
  ini.WriteBool(section, "SSHSavePassword", FSSHSavePassword);
  ini.WriteBool(section, "SSHPasswordEncrypted", true);
  ini.WriteString(section, "SSHPassword", stored);
}

}  // namespace database
