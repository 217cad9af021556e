#include "database/UOracleDBHelper.h"

#include "database/UConnection.h"
#include "database/UOraUtil.h"

#include "platform/TextCase.h"

namespace database {

std::string TOracleDBHelper::BinaryLiteral(std::string_view hex) const {
  return "HEXTORAW('" + std::string(hex) + "')";
}

std::string TOracleDBHelper::NonFiniteLiteral(TNonFinite value) const {
  switch (value) {
    case TNonFinite::NaN:
      return "BINARY_DOUBLE_NAN";
    case TNonFinite::Infinity:
      return "BINARY_DOUBLE_INFINITY";
    case TNonFinite::NegativeInfinity:
      return "-BINARY_DOUBLE_INFINITY";
  }
  return {};
}

using foundation::TFieldType;

std::string TOracleDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '"', '"');
}

std::string TOracleDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn,
                                          const std::vector<std::string>& columnNames,
                                          const std::vector<std::string>& values) const {
  const TUpsertParts parts = BuildUpsertParts(schema, table, keyColumn, columnNames, values, true);
  std::string sql = "MERGE INTO " + parts.Target + " USING dual ON (" + parts.KeyCondition + ")";
  if (!parts.Sets.empty()) sql += "\r\nWHEN MATCHED THEN UPDATE SET " + parts.Sets;
  return sql + "\r\nWHEN NOT MATCHED THEN INSERT (" + parts.Columns + ")\r\n" + "VALUES (" +
         parts.Values + ")";
}

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType fieldType) const {
  switch (fieldType) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return "to_date";
    case TFieldType::ftTimeStamp:
      return "to_timestamp";
    case TFieldType::ftTimeStampOffset:
      return "to_timestamp_tz";
    default:
      return {};
  }
}

std::string TOracleDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  const bool hasWhere = platform::LowerCaseText(sql).find("where") != std::string::npos;
  return sql + (hasWhere ? " and" : " where") + " ROWNUM <= " + std::to_string(rowCount);
}

std::string TOracleDBHelper::GetDateColumnExpr(const std::string& column,
                                               const std::string& format) const {
  const std::string quoted = QuoteName(column);
  if (format.empty() || platform::SameTextIgnoringCase(format, "default")) return quoted;
  // The format is escaped: a "'" in it would otherwise end the literal.
  return "to_char(" + quoted + ",'" + QuoteValue(format) + "') " + quoted;
}

std::string TOracleDBHelper::GetNumberColumnExpr(const std::string& column,
                                                 const std::string& format) const {
  const std::string quoted = QuoteName(column);
  if (format.empty()) return quoted;
  return "ltrim(to_char(" + quoted + ",'" + QuoteValue(format) + "')) " + quoted;
}

bool TOracleDBHelper::CanUseDirectLoad(TConnection& connection) const {
  return SqlLoaderInstalled() &&
         platform::LowerCaseText(connection.SpecificOption("Direct")) != "false";
}

bool TOracleDBHelper::CanUseRecordCount(TConnection&, const std::string& sql) const {
  const std::string lowered = platform::LowerCaseText(sql);
  return lowered.find(" pivot") == std::string::npos &&
         lowered.find(" unpivot") == std::string::npos;
}

}  // namespace database
