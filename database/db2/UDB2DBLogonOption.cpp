#include "database/db2/UDB2DBLogonOption.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/ULogonStore.h"
#include "database/db2/UDB2Util.h"

#include "foundation/UMyIniFile.h"
#include "foundation/UTextUtil.h"
#include "platform/TextCase.h"

#include <charconv>

namespace db2 {
namespace {

// The value of the engine's own parameter, else of the generic one.
std::string ParamWithFallback(const database::TParamList& params, const std::string& name) {
  std::string value = database::ParamValue(params, "db2_" + name);
  return value.empty() ? database::ParamValue(params, name) : value;
}

}  // namespace

int TDB2DBLogonOption::PortNumber(const std::string& port) {
  if (port.empty()) return 0;
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size()) {
    throw database::EDatabase("'" + port + "' is not a valid integer value");
  }
  return number;
}

bool TDB2DBLogonOption::Validate() {
  const char* message = nullptr;
  if (FUsername.empty()) {
    message = "Please enter Username.";
  } else if (Password().empty()) {
    message = "Please enter Password.";
  } else if (FDatabase.empty()) {
    message = "Please choose/enter Server.";
  }
  if (message == nullptr) return true;
  SetErrorMessage(message);
  return false;
}

void TDB2DBLogonOption::LoadFromRegistry(const std::string& logonName) {
  TDBLogonOption::LoadFromRegistry(logonName);
  const std::string key = GetLogonKey(logonName);
  FHostname = database::ReadRegText(key, "Hostname");
  FPort = database::ReadRegText(key, "Port");
  FUsername = database::ReadRegText(key, "Username");
  FDatabase = database::ReadRegText(key, "Database");
  if (FDatabase.empty()) FDatabase = database::ReadRegText(key, "Server");
  FProtocol = database::ReadRegText(key, "Protocol");
}

void TDB2DBLogonOption::SaveToRegistry(const std::string& logonName) {
  TDBLogonOption::SaveToRegistry(logonName);
  const std::string key = GetLogonKey(logonName);
  database::WriteRegText(key, "Hostname", FHostname);
  database::WriteRegText(key, "Port", FPort);
  database::WriteRegText(key, "Username", FUsername);
  database::WriteRegText(key, "Database", FDatabase);
  database::WriteRegText(key, "Protocol", FProtocol);
}

void TDB2DBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::LoadFromIni(fileName, section);
  const foundation::TMyIniFile ini(fileName);
  FHostname = ini.ReadString(section, "Hostname", "");
  FPort = ini.ReadString(section, "Port", "50000");
  FUsername = ini.ReadString(section, "Username", "");
  FDatabase = ini.ReadString(section, "Database", "");
  FProtocol = ini.ReadString(section, "Protocol", "");
  FQueryTimeout = ini.ReadString(section, "QueryTimeout", "");
}

void TDB2DBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::SaveToIni(fileName, section);
  foundation::TMyIniFile ini(fileName);
  ini.WriteString(section, "Hostname", FHostname);
  ini.WriteString(section, "Port", FPort);
  ini.WriteString(section, "Username", FUsername);
  ini.WriteString(section, "Database", FDatabase);
  ini.WriteString(section, "Protocol", FProtocol);
  if (!FQueryTimeout.empty() && FQueryTimeout != "0")
    ini.WriteString(section, "QueryTimeout", FQueryTimeout);
}

void TDB2DBLogonOption::LoadFromParams(const database::TParamList& params) {
  FUsername = ParamWithFallback(params, "username");
  SetPassword(ParamWithFallback(params, "password"));
  FDatabase = ParamWithFallback(params, "server");
  FProtocol = ParamWithFallback(params, "protocol");
  FHostname = ParamWithFallback(params, "hostname");
  FPort = ParamWithFallback(params, "port");
  const std::string unicode = platform::LowerCaseText(database::ParamValue(params, "db2_unicode"));
  SetUseUnicode(unicode.empty() ? "False" : unicode);
  if (FProtocol.empty()) FProtocol = "Standard";
  FQueryTimeout = ParamWithFallback(params, "querytimeout");
}

std::string TDB2DBLogonOption::GetParamsText() const {
  const auto pair = [](const char* name, const std::string& value) {
    return std::string(" ") + name + "=" + foundation::ShellDoubleQuoted(value);
  };
  return pair("db2_username", FUsername) + pair("db2_password", Password()) +
         pair("db2_server", FDatabase) + pair("db2_protocol", FProtocol) +
         pair("db2_hostname", FHostname) + pair("db2_port", FPort) +
         pair("db2_unicode", UseUnicode()) +
         (FQueryTimeout.empty() || FQueryTimeout == "0" ? std::string()
                                                        : pair("db2_querytimeout", FQueryTimeout));
}

void TDB2DBLogonOption::ApplyToConnection(database::TConnection& connection) {
  const int port = PortNumber(FPort);
  connection.SetServer(FHostname);
  connection.SetPort(port);
  connection.SetDatabase(FDatabase);
  connection.SetUsername(FUsername);
  connection.SetPassword(Password());
  connection.SpecificOptions()["UseUnicode"] = UseUnicode();
  connection.SpecificOptions()["Protocol"] = FProtocol;
  connection.SpecificOptions()["CLIDriverFolder"] = StoredCliDriverFolder();
  const int timeout = PortNumber(FQueryTimeout);
  if (timeout < 0)
    throw database::EDatabase("'" + FQueryTimeout + "' is not a valid number of seconds");
  connection.SpecificOptions()["QueryTimeout"] = std::to_string(timeout);
}

void TDB2DBLogonOption::ReadFromConnection(const database::TConnection& connection) {
  FUsername = connection.Username();
  SetPassword(connection.Password());
  SetUseUnicode(connection.SpecificOption("UseUnicode"));
  database::TParamList items;
  for (const std::string& item : foundation::SplitString(connection.Server(), ';')) {
    items.push_back(item);
  }
  FDatabase = database::ParamValue(items, "Database");
  FProtocol = database::ParamValue(items, "Protocol");
  FHostname = database::ParamValue(items, "Hostname");
  FPort = database::ParamValue(items, "Port");
}

std::string TDB2DBLogonOption::GetConnectionText(
    const database::TConnection& /*connection*/) const {
  return GetDisplayText();
}

std::string TDB2DBLogonOption::GetDisplayText() const {
  if (FProtocol == "Standard") return FUsername + "@" + FDatabase;
  return FUsername + "@" + FHostname + ":" + FPort + ":" + FDatabase;
}

BRANNOCH_REGISTER_CLASS(TDB2DBLogonOption);

}  // namespace db2
