#include "database/UDBLogonOption.h"

#include "database/UConnection.h"
#include "database/UCryptUtil.h"
#include "database/ULogonStore.h"
#include "database/USSHConnection.h"

#include "foundation/UDataTypeUtil.h"

#include "foundation/UMyIniFile.h"

namespace database {

TDBLogonOption::TDBLogonOption() : FSSHOption(std::make_unique<TSSHConnectionOption>()) {}

TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetRegistryKey() const {
  const std::string type = GetDBType();
  if (type == "DB2") return "Software\\Tarvolin\\VI2Vave";
  std::string keyWord = type;
  if (type == "PostgreSQL") keyWord = "Postgres";
  if (type == "SQL Server") keyWord = "SqlServer";
  return "Software\\Tarvolin\\" + keyWord + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& logonName) {
  TLogonOption::LoadFromRegistry(logonName);
  const std::string key = GetLogonKey(logonName);
  const std::string unicode = ReadRegText(key, "UseUnicode");
  FUseUnicode = unicode.empty() ? "0" : (TextToBoolLenient(unicode) ? "True" : "False");
  FUseSSH = ReadRegBool(key, "UseSSH", false);
  if (FUseSSH) FSSHOption->LoadFromRegistry(key);
}

void TDBLogonOption::SaveToRegistry(const std::string& logonName) {
  // Refuse an SSH password the cipher cannot keep before any value of the logon is written.
  if (FUseSSH) CheckPasswordStorable(FSSHOption->SSHPassword());
  TLogonOption::SaveToRegistry(logonName);
  const std::string key = GetLogonKey(logonName);
  WriteRegBool(key, "UseUnicode", TextToBoolLenient(FUseUnicode));
  WriteRegBool(key, "UseSSH", FUseSSH);
  if (FUseSSH) FSSHOption->SaveToRegistry(key);
}

void TDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TLogonOption::LoadFromIni(fileName, section);
  const foundation::TMyIniFile ini(fileName);
  FUseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
  FUseSSH = ini.ReadBool(section, "UseSSH", false);
  if (FUseSSH) FSSHOption->LoadFromIni(fileName, section);
}

void TDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  if (FUseSSH) CheckPasswordStorable(FSSHOption->SSHPassword());
  TLogonOption::SaveToIni(fileName, section);
  foundation::TMyIniFile ini(fileName);
  ini.WriteBool(section, "UseUnicode", TextToBoolLenient(FUseUnicode));
  ini.WriteBool(section, "UseSSH", FUseSSH);
  ini.WriteString(section, "DBType", GetDBType());
  if (FUseSSH) FSSHOption->SaveToIni(fileName, section, KeepsPasswordsInIni());
}

void TDBLogonOption::ReadFromConnectionAndSSH(const TConnection& connection,
                                              const TSSHConnection& tunnel) {
  FUseSSH = tunnel.IsOpen();
  FSSHOption->ReadFromTunnel(tunnel);
  ReadFromConnection(connection);
}

void TDBLogonOption::ApplyToConnectionAndSSH(TConnection& connection, TSSHConnection& tunnel) {
  FSSHOption->ApplyToTunnel(tunnel);
  ApplyToConnection(connection);
}

std::string TDBLogonOption::GetConnectionText(const TConnection& connection) const {
  return foundation::ConnectionKey(connection.Username(), connection.Server(), connection.Port(),
                                   connection.Database());
}

std::string TDBLogonOption::ToString() const {
  return "DBType: " + GetDBType() + ", UseSSH: " + BoolToDisplayText(FUseSSH) +
         ", UseUnicode: " + FUseUnicode;
}

}  // namespace database
