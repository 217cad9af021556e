// The Oracle dialect: double-quoted names, to_date / to_timestamp / to_timestamp_tz by field
// type, "sysdate", ROWNUM row limits, a MERGE over dual as the upsert, to_char column
// expressions, and SQL*Loader for direct loads.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TOracleDBHelper : public TDBHelper {
 public:
  // A well-formed quoted name stays; any other is enclosed in double quotes, inner ones doubled.
  std::string QuoteName(const std::string& name) const override;
  // "MERGE INTO T USING dual ON (K=v)", "WHEN MATCHED THEN UPDATE SET <sets>",
  // "WHEN NOT MATCHED THEN INSERT (cols)", "VALUES (vals)"; when the key is the only column the
  // WHEN MATCHED line is left out (an empty SET list is a syntax error).
  std::string GetUpsertSql(const std::string& schema, const std::string& table,
                           const std::string& keyColumn,
                           const std::vector<std::string>& columnNames,
                           const std::vector<std::string>& values) const override;
  std::string GetCurrentTimeKeyword() const override { return "sysdate"; }
  // HEXTORAW('<hex>').
  std::string BinaryLiteral(std::string_view hex) const override;
  // BINARY_DOUBLE_NAN, BINARY_DOUBLE_INFINITY, -BINARY_DOUBLE_INFINITY.
  std::string NonFiniteLiteral(TNonFinite value) const override;
  bool HasStringToDateFunction() const override { return true; }
  // Date, time and date-time: "to_date"; timestamp: "to_timestamp"; timestamp with offset:
  // "to_timestamp_tz"; any other type: empty.
  std::string GetStringToDateFunction(foundation::TFieldType fieldType) const override;
  std::string GetCurrentTimeSql() const override { return "select sysdate from dual"; }
  // " where ROWNUM <= n" appended, or " and ROWNUM <= n" when the statement has "where" in it
  // (any letter case).
  std::string LimitRows(const std::string& sql, int rowCount) const override;
  // "to_char(Q,'format') Q"; Q alone when the format is empty or "default" (any case).
  std::string GetDateColumnExpr(const std::string& column,
                                const std::string& format) const override;
  // "ltrim(to_char(Q,'format')) Q"; Q alone when the format is empty.
  std::string GetNumberColumnExpr(const std::string& column,
                                  const std::string& format) const override;
  // SQL*Loader is installed and the connection's option "Direct" is not "false" (any case).
  bool CanUseDirectLoad(TConnection& connection) const override;
  // False for statements with " pivot" or " unpivot" (any case).
  bool CanUseRecordCount(TConnection& connection, const std::string& sql) const override;
  bool DialectFlagA() const override { return true; }
  bool DialectFlagB() const override { return true; }
  bool DialectFlagC() const override { return true; }
};

}  // namespace database
