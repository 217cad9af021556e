// A database connection: where to connect (provider, server, port, database, user, password,
// provider-specific options) and the open ODBC connection. The provider named by
// ProviderName builds the connection string when Connect runs.
#pragma once

#include "platform/Odbc.h"

#include <map>
#include <string>

namespace database {

// Names compared without regard to ASCII case, as option and field names are.
struct TCaseInsensitiveLess {
  bool operator()(const std::string& left, const std::string& right) const;
};
using TSpecificOptions = std::map<std::string, std::string, TCaseInsensitiveLess>;

class TConnection {
 public:
  TConnection() = default;
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  const std::string& ProviderName() const { return FProviderName; }
  void SetProviderName(std::string name) { FProviderName = std::move(name); }
  const std::string& Server() const { return FServer; }
  void SetServer(std::string server) { FServer = std::move(server); }
  int Port() const { return FPort; }  // 0: none
  void SetPort(int port) { FPort = port; }
  const std::string& Database() const { return FDatabase; }
  void SetDatabase(std::string database) { FDatabase = std::move(database); }
  const std::string& Username() const { return FUsername; }
  void SetUsername(std::string username) { FUsername = std::move(username); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string password) { FPassword = std::move(password); }
  TSpecificOptions& SpecificOptions() { return FSpecificOptions; }
  const TSpecificOptions& SpecificOptions() const { return FSpecificOptions; }
  // The option's value, or empty.
  std::string SpecificOption(const std::string& name) const;

  // Opens the connection through the provider's connection string; the option "QueryTimeout"
  // (seconds, 0 or absent: none) bounds the first answer of its statements. Throws EDatabase
  // with the driver's message (or the registry's message for an unknown provider).
  void Connect();
  // Opens the connection with an ODBC connection string used as it is (the provider name still
  // names the engine). Throws EDatabase with the driver's message.
  void ConnectWith(const std::string& connectionString);
  // Closes the connection; throws EDatabase when the driver refuses (it is closed anyway).
  void Disconnect();
  bool Connected() const { return FOdbc.IsOpen(); }

  // Takes where and how the other connects (not its open connection).
  void CopySettings(const TConnection& other);
  // Takes the other's open connection in place of this one's, which is closed first (a refusal
  // to close is ignored: the handle goes anyway); the other is left closed.
  void TakeOver(TConnection& other);

  // The server's version text (SQL_DBMS_VER). Throws EDatabase when not connected.
  std::string ServerVersion() const;

  // The open ODBC connection, for queries, scripts and metadata on it.
  platform::TOdbcConnection& Odbc();

 private:
  void ApplyQueryTimeout();

  std::string FProviderName;
  std::string FServer;
  int FPort = 0;
  std::string FDatabase;
  std::string FUsername;
  std::string FPassword;
  TSpecificOptions FSpecificOptions;
  platform::TOdbcConnection FOdbc;
};

}  // namespace database
