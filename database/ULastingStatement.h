// What the statements of a query may not do: a query reads in a transaction of its own that is
// rolled back when the read ends, so that nothing it runs outlives it. A statement that controls
// that transaction (COMMIT, ROLLBACK, SAVEPOINT, BEGIN, SET TRANSACTION, ...) or whose effect no
// rollback takes back (TRUNCATE, which DB2 does at once and for good; ACTIVATE NOT LOGGED
// INITIALLY, after which a rollback leaves the table unusable) would break that, and is refused
// before anything runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace database {

struct TLastingStatement {
  std::string Statement;             // as written
  bool ControlsTransaction = false;  // false: no rollback takes its effect back
};

// The first such statement of the list (statements as SplitScript gives them); nullopt when none
// is. Words are matched without regard to case, outside quotes and comments. A compound
// statement (BEGIN ... END, DO) is refused when it holds transaction control anywhere. CALL is
// not looked into: what a procedure does is the server's to know.
std::optional<TLastingStatement> FindLastingStatement(const std::vector<std::string>& statements);

}  // namespace database
