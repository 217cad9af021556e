#include "database/UUniSqlExecutor.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "foundation/UDataTypeUtil.h"
#include "foundation/ULog.h"

namespace database {

TUniSqlExecutor::TUniSqlExecutor() {
  FScript.SetOnError([this](const EDatabase& error, const std::string&, TErrorAction& action) {
    action = TErrorAction::Abort;
    FSucceeded = false;
    throw EDatabase(error.what());
  });
}

bool TUniSqlExecutor::Execute(const std::string& scriptText) {
  foundation::TLog::Global().Debug(scriptText);
  FSucceeded = true;
  FScript.SetConnection(FConnection);
  FScript.SetSQL(scriptText);
  FScript.Execute();
  if (FConnection != nullptr) {
    foundation::ReopenIfDBF(FConnection->ProviderName(), [this] {
      FConnection->Disconnect();
      FConnection->Connect();
    });
  }
  return FSucceeded;
}

bool TUniSqlExecutor::BeginTransaction() {
  if (FConnection == nullptr) return false;
  try {
    FConnection->Odbc().SetAutoCommit(false);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
  return true;
}

void TUniSqlExecutor::Commit() {
  try {
    platform::TOdbcConnection& odbc = FConnection->Odbc();
    odbc.Commit();
    odbc.SetAutoCommit(true);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

void TUniSqlExecutor::Rollback() noexcept {
  try {
    platform::TOdbcConnection& odbc = FConnection->Odbc();
    odbc.Rollback();
    odbc.SetAutoCommit(true);
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Rollback: " + std::string(error.what()));
  }
}

}  // namespace database
