#include "database/USqliteDBHelper.h"

#include "database/UConnection.h"
#include "database/UDialectText_p.h"

#include "platform/TextCase.h"

namespace database {

std::string TSqliteDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '"', '"');
}

std::string TSqliteDBHelper::NonFiniteLiteral(TNonFinite value) const {
  switch (value) {
    case TNonFinite::Infinity:
      return "9e999";
    case TNonFinite::NegativeInfinity:
      return "-9e999";
    case TNonFinite::NaN:
      break;
  }
  return {};
}

std::string TSqliteDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn,
                                          const std::vector<std::string>& columnNames,
                                          const std::vector<std::string>& values) const {
  const TUpsertParts parts = BuildUpsertParts(schema, table, keyColumn, columnNames, values, false);
  return "INSERT OR REPLACE INTO " + parts.Target + " (" + parts.Columns + ")\r\n" + "VALUES (" +
         parts.Values + ")";
}

std::string TSqliteDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  return LimitClauseRows(sql, rowCount);
}

std::optional<bool> TSqliteDBHelper::TransactionKept(TConnection& connection) const {
  try {
    platform::TOdbcStatement(connection.Odbc()).Execute("begin");
  } catch (const std::exception& error) {
    if (platform::LowerCaseText(error.what()).find("within a transaction") != std::string::npos)
      return true;
    return std::nullopt;
  }
  return false;
}

}  // namespace database
