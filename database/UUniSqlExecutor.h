// The SQL executor over a script on the factory's connection: statements run in order and the
// first failing one ends the run with the server's message.
#pragma once

#include "database/UScript.h"
#include "database/USqlExecutor.h"

namespace database {

class TConnection;

class TUniSqlExecutor : public TSqlExecutor {
 public:
  TUniSqlExecutor();

  void SetConnection(TConnection* connection) { FConnection = connection; }
  TConnection* Connection() const { return FConnection; }
  bool Succeeded() const { return FSucceeded; }

  // Logs the text at debug level, runs it and returns true; throws EDatabase with the
  // server's message of the first failing statement (nothing after it runs).
  [[nodiscard]] bool Execute(const std::string& scriptText) override;
  // On the connection, with autocommit off until Commit or Rollback.
  bool BeginTransaction() override;
  void Commit() override;
  void Rollback() noexcept override;

 private:
  TScript FScript;
  TConnection* FConnection = nullptr;
  bool FSucceeded = false;
};

}  // namespace database
