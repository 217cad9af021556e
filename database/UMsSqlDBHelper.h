// The SQL Server dialect: names in square brackets, "select top n", parameters converted to
// the column's type, and an "if not exists ... else update" upsert.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TMsSqlDBHelper : public TDBHelper {
 public:
  std::string QuoteName(const std::string& name) const override;
  // Lines: "if not exists (select 1 from T where K=v)", tab "insert into ...", "else",
  // tab "update T set <every column, the key too> where K=v".
  std::string GetUpsertSql(const std::string& schema, const std::string& table,
                           const std::string& keyColumn,
                           const std::vector<std::string>& columnNames,
                           const std::vector<std::string>& values) const override;
  // "convert(" + type + ",:" + name + ")".
  std::string GetParamExpression(const std::string& paramName,
                                 const std::string& dbTypeName) const override;
  std::string GetLobParamExpression(const std::string& paramName,
                                    const std::string& dbTypeName) const override;
  // 0x<hex>.
  std::string BinaryLiteral(std::string_view hex) const override;
  bool HasStringToDateFunction() const override { return false; }
  std::string GetCurrentTimeSql() const override { return "select getdate()"; }
  std::string LimitRows(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override { return "IMAGE, VARBINARY(MAX)"; }
  std::string GetClobTypeName() const override { return "[N]TEXT, [N]VARCHAR(MAX)"; }
};

}  // namespace database
