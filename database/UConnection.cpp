#include "database/UConnection.h"

#include "database/EDatabase.h"
#include "database/UUniProvider.h"
#include "foundation/URttiUtil.h"

#include <algorithm>
#include <charconv>

namespace database {

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool TCaseInsensitiveLess::operator()(const std::string& left, const std::string& right) const {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return LowerAscii(a) < LowerAscii(b); });
}

std::string TConnection::SpecificOption(const std::string& name) const {
  const auto found = FSpecificOptions.find(name);
  return found == FSpecificOptions.end() ? std::string() : found->second;
}

void TConnection::Connect() {
  if (FOdbc.IsOpen()) return;
  const std::unique_ptr<TUniProvider> provider = foundation::TRttiUtil::CreateAs<TUniProvider>(
      TUniProvider::ClassNameFor(FProviderName), nullptr);
  const std::string connectionString = provider->ConnectionString(*this);
  try {
    FOdbc.Open(connectionString);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
  ApplyQueryTimeout();
}

void TConnection::ApplyQueryTimeout() {
  const std::string seconds = SpecificOption("QueryTimeout");
  int value = 0;
  const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  FOdbc.SetQueryTimeout(error == std::errc() && end == seconds.data() + seconds.size() ? value : 0);
}

void TConnection::ConnectWith(const std::string& connectionString) {
  if (FOdbc.IsOpen()) return;
  try {
    FOdbc.Open(connectionString);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
  ApplyQueryTimeout();
}

void TConnection::Disconnect() {
  try {
    FOdbc.Close();
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

void TConnection::CopySettings(const TConnection& other) {
  FProviderName = other.FProviderName;
  FServer = other.FServer;
  FPort = other.FPort;
  FDatabase = other.FDatabase;
  FUsername = other.FUsername;
  FPassword = other.FPassword;
  FSpecificOptions = other.FSpecificOptions;
}

void TConnection::TakeOver(TConnection& other) {
  try {
    FOdbc.Close();
  } catch (const platform::EOdbc&) {
    // Released all the same.
  }
  FOdbc.Swap(other.FOdbc);
}

std::string TConnection::ServerVersion() const {
  try {
    return FOdbc.DbmsVersion();
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

platform::TOdbcConnection& TConnection::Odbc() {
  if (!FOdbc.IsOpen()) throw EDatabase("Connection is not opened");
  return FOdbc;
}

}  // namespace database
