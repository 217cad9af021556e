#include "database/UMsSqlDBHelper.h"

#include "database/UDialectText_p.h"

namespace database {

std::string TMsSqlDBHelper::BinaryLiteral(std::string_view hex) const {
  return "0x" + std::string(hex);
}

std::string TMsSqlDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '[', ']');
}

std::string TMsSqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn,
                                         const std::vector<std::string>& columnNames,
                                         const std::vector<std::string>& values) const {
  const TUpsertParts parts = BuildUpsertParts(schema, table, keyColumn, columnNames, values, true);
  return "if not exists (select 1 from " + parts.Target + " where " + parts.KeyCondition + ")\r\n" +
         "\tinsert into " + parts.Target + " (" + parts.Columns + ") values (" + parts.Values +
         ")\r\n" + "else\r\n" + "\tupdate " + parts.Target + " set " + parts.Assignments +
         " where " + parts.KeyCondition;
}

std::string TMsSqlDBHelper::GetParamExpression(const std::string& paramName,
                                               const std::string& dbTypeName) const {
  return "convert(" + dbTypeName + ",:" + paramName + ")";
}

std::string TMsSqlDBHelper::GetLobParamExpression(const std::string& paramName,
                                                  const std::string& dbTypeName) const {
  return GetParamExpression(paramName, dbTypeName);
}

std::string TMsSqlDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  return SelectTopRows(sql, rowCount);
}

}  // namespace database
