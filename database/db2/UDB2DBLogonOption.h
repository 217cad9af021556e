// The DB2 logon: user, database (or catalogued alias), protocol, host and port, in the registry
// store, session files, command-line parameters and the connection.
#pragma once

#include "database/UDBLogonOption.h"

namespace db2 {

class TDB2DBLogonOption : public database::TDBLogonOption {
 public:
  const std::string& Username() const { return FUsername; }
  void SetUsername(std::string value) { FUsername = std::move(value); }
  // The database name, or a catalogued alias when the protocol is "Standard"; the windows and
  // parameters call it "server".
  const std::string& Database() const { return FDatabase; }
  void SetDatabase(std::string value) { FDatabase = std::move(value); }
  // "TCPIP" or "Standard".
  const std::string& Protocol() const { return FProtocol; }
  void SetProtocol(std::string value) { FProtocol = std::move(value); }
  const std::string& Hostname() const { return FHostname; }
  void SetHostname(std::string value) { FHostname = std::move(value); }
  // Text: empty means no port.
  const std::string& Port() const { return FPort; }
  void SetPort(std::string value) { FPort = std::move(value); }
  // Seconds a statement may take to give its first answer, as text; "0" or empty: no bound.
  const std::string& QueryTimeout() const { return FQueryTimeout; }
  void SetQueryTimeout(std::string value) { FQueryTimeout = std::move(value); }

  std::string GetDBType() const override { return "DB2"; }
  // Username, then Password, then Database must be set; ErrorMessage names the first missing.
  bool Validate() override;
  void LoadFromRegistry(const std::string& logonName) override;
  void SaveToRegistry(const std::string& logonName) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // db2_username (else username), db2_password, db2_server, db2_protocol, db2_hostname,
  // db2_port, db2_unicode, db2_querytimeout; an empty protocol becomes "Standard". SSH and
  // SavePassword are never taken from parameters.
  void LoadFromParams(const database::TParamList& params) override;
  // ' db2_username="..." db2_password="..." ...' with the plain password; each value is quoted
  // as sh reads it in double quotes, so the text can stand on a shell command line.
  std::string GetParamsText() const override;

  // Server := Hostname, port := Port (empty: none; not a number: EDatabase "'<port>' is not a
  // valid integer value"), database, user, password; the options "UseUnicode", "Protocol" (which
  // decides between a TCPIP connection and the catalogued alias), "CLIDriverFolder" and
  // "QueryTimeout" (not a whole number of seconds: EDatabase).
  void ApplyToConnection(database::TConnection& connection) override;
  // User, password and "UseUnicode" from the connection; Database, Protocol, Hostname and Port
  // from the items of its server text read as "name=value;..." (absent items give "").
  void ReadFromConnection(const database::TConnection& connection) override;
  // GetDisplayText; the connection is not used.
  std::string GetConnectionText(const database::TConnection& connection) const override;

  // The number of a port text: 0 for "" (no port); throws EDatabase "'<port>' is not a valid
  // integer value" for anything but a whole number.
  static int PortNumber(const std::string& port);

  // The display text and saved-logon name: user@host:port:database, or user@database for the
  // protocol "Standard".
  std::string GetDisplayText() const;

 private:
  std::string FUsername;
  std::string FDatabase;
  std::string FProtocol;
  std::string FHostname;
  std::string FPort;
  std::string FQueryTimeout;
};

}  // namespace db2
