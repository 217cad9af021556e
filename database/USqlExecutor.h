// Runs SQL scripts (created tables, dropped tables, SQL files) on a database.
#pragma once

#include "foundation/URttiUtil.h"

#include <string>

namespace database {

class TSqlExecutor : public foundation::TObject {
 public:
  // True when every statement ran; a failing statement raises with the server's message.
  [[nodiscard]] virtual bool Execute(const std::string& scriptText) = 0;
  // Runs the statements that follow in one transaction, up to Commit or Rollback; false (and
  // nothing changed) when the executor cannot. Throws with the driver's message.
  virtual bool BeginTransaction() { return false; }
  virtual void Commit() {}
  // Undoes the transaction's statements; never throws (a refusal is logged).
  virtual void Rollback() noexcept {}
};

}  // namespace database
