#include "database/UPostgresDBHelper.h"

#include "database/UConnection.h"
#include "database/UDialectText_p.h"

#include "platform/TextCase.h"

namespace database {

std::string TPostgresDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '"', '"');
}

std::string TPostgresDBHelper::BinaryLiteral(std::string_view hex) const {
  return "'\\x" + platform::LowerCaseText(hex) + "'::bytea";
}

std::string TPostgresDBHelper::NonFiniteLiteral(TNonFinite value) const {
  switch (value) {
    case TNonFinite::NaN:
      return "'NaN'::float8";
    case TNonFinite::Infinity:
      return "'Infinity'::float8";
    case TNonFinite::NegativeInfinity:
      return "'-Infinity'::float8";
  }
  return {};
}

std::string TPostgresDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                            const std::string& keyColumn,
                                            const std::vector<std::string>& columnNames,
                                            const std::vector<std::string>& values) const {
  const TUpsertParts parts = BuildUpsertParts(schema, table, keyColumn, columnNames, values, true);
  // "UPDATE T SET  WHERE ..." is a syntax error: a table whose only column is the key gets
  // the insert-if-absent form.
  if (parts.Sets.empty())
    return "INSERT INTO " + parts.Target + " (" + parts.Columns + ") SELECT " + parts.Values +
           " WHERE NOT EXISTS (SELECT * FROM " + parts.Target + " WHERE " + parts.KeyCondition +
           ")";
  return "WITH upsert AS (UPDATE " + parts.Target + " SET " + parts.Sets + " WHERE " +
         parts.KeyCondition + " RETURNING *)\r\n" + "INSERT INTO " + parts.Target + " (" +
         parts.Columns + ") SELECT " + parts.Values + " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

std::string TPostgresDBHelper::GetStringToDateFunction(foundation::TFieldType) const {
  return "to_timestamp";
}

std::string TPostgresDBHelper::GetReplaceLockSql(const std::string& qualifiedTable,
                                                 bool wait) const {
  return "lock table " + qualifiedTable + " in share row exclusive mode" + (wait ? "" : " nowait");
}

std::optional<bool> TPostgresDBHelper::TransactionKept(TConnection& connection) const {
  try {
    platform::TOdbcStatement statement(connection.Odbc());
    if (!statement.Execute("select txid_current_if_assigned() is not null") || !statement.Fetch())
      return std::nullopt;
    const std::string answer = platform::LowerCaseText(std::string(statement.Text(0)));
    return answer == "1" || answer == "t" || answer == "true";
  } catch (const std::exception&) {
    return false;  // "current transaction is aborted": nothing runs until it is rolled back
  }
}

std::string TPostgresDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  return LimitClauseRows(sql, rowCount);
}

}  // namespace database
