// The SQLite dialect: names in square brackets, " limit n", "INSERT OR REPLACE" as the upsert.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TSqliteDBHelper : public TDBHelper {
 public:
  // Between double quotes, inner ones doubled: SQLite cannot escape a "]" inside brackets.
  std::string QuoteName(const std::string& name) const override;
  // 9e999 and -9e999 (SQLite reads them as the infinities); it has no NaN.
  std::string NonFiniteLiteral(TNonFinite value) const override;
  // "INSERT OR REPLACE INTO T (cols)", CR LF, "VALUES (vals)"; the table's own primary key
  // decides which row is replaced, so the key column is not used.
  std::string GetUpsertSql(const std::string& schema, const std::string& table,
                           const std::string& keyColumn,
                           const std::vector<std::string>& columnNames,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override { return false; }
  // The DELETE takes the database's write lock: a second writer waits for it.
  bool EmptiesTableInTransaction() const override { return true; }
  // A BEGIN fails within an open transaction; when it succeeds, the engine had ended the one
  // before by itself (a full disk), and the new one stands in for it.
  std::optional<bool> TransactionKept(TConnection& connection) const override;
  std::string LimitRows(const std::string& sql, int rowCount) const override;
};

}  // namespace database
