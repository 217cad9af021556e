// The PostgreSQL dialect: double-quoted names, to_timestamp, " limit n", no transactions of its
// own, and a "WITH upsert AS (UPDATE ...) INSERT ... WHERE NOT EXISTS" upsert.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TPostgresDBHelper : public TDBHelper {
 public:
  // A well-formed quoted name stays; any other is enclosed in double quotes, inner ones doubled.
  std::string QuoteName(const std::string& name) const override;
  bool UseTransaction() const override { return false; }
  bool EmptiesTableInTransaction() const override { return true; }
  // "lock table T in share row exclusive mode" (a mode that excludes itself and writers, not
  // readers), " nowait" unless told to wait.
  std::string GetReplaceLockSql(const std::string& qualifiedTable, bool wait) const override;
  // The transaction's id is still assigned (it wrote); an aborted transaction answers nothing
  // but an error, a rolled-back one has no id yet.
  std::optional<bool> TransactionKept(TConnection& connection) const override;
  // Two lines: "WITH upsert AS (UPDATE T SET <sets> WHERE K=v RETURNING *)" and
  // "INSERT INTO T (cols) SELECT vals WHERE NOT EXISTS (SELECT * FROM upsert)". When the key
  // is the only column there is nothing to update: one line inserts the row when no row has
  // its key.
  std::string GetUpsertSql(const std::string& schema, const std::string& table,
                           const std::string& keyColumn,
                           const std::vector<std::string>& columnNames,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override { return true; }
  std::string GetStringToDateFunction(foundation::TFieldType fieldType) const override;
  std::string GetCurrentTimeSql() const override { return "select now()"; }
  std::string LimitRows(const std::string& sql, int rowCount) const override;
  // '\x<hex>'::bytea (lower-case digits).
  std::string BinaryLiteral(std::string_view hex) const override;
  // 'NaN'::float8, 'Infinity'::float8, '-Infinity'::float8.
  std::string NonFiniteLiteral(TNonFinite value) const override;
  std::string GetBlobTypeName() const override { return "BYTEA"; }
  std::string GetClobTypeName() const override { return "TEXT"; }
};

}  // namespace database
