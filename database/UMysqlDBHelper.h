// The MySQL dialect: back-quoted names, backslash escapes in literals, str_to_date,
// " limit n", "ON DUPLICATE KEY UPDATE" as the upsert, and long varchars widened to text so
// that a row stays within the engine's row size.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TMysqlDBHelper : public TDBHelper {
 public:
  // A well-formed back-quoted name stays; any other is enclosed in backquotes, inner ones
  // doubled.
  std::string QuoteName(const std::string& name) const override;
  // Every "\" doubled first, then every "'" written as "\'".
  void AppendQuotedValue(std::string& out, std::string_view text) const override;
  int GetCommitInterval() const override { return 50; }
  // InnoDB's DELETE locks the rows it removes (and reads the newest ones): a second Replace waits.
  bool EmptiesTableInTransaction() const override { return true; }
  // "INSERT INTO T (cols)", "VALUES (vals)", "ON DUPLICATE KEY UPDATE <sets>"; when the key is
  // the only column (nothing to update) "INSERT IGNORE INTO T (cols)", "VALUES (vals)".
  std::string GetUpsertSql(const std::string& schema, const std::string& table,
                           const std::string& keyColumn,
                           const std::vector<std::string>& columnNames,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override { return true; }
  std::string GetStringToDateFunction(foundation::TFieldType fieldType) const override;
  std::string GetCurrentTimeSql() const override { return "select now()"; }
  std::string LimitRows(const std::string& sql, int rowCount) const override;
  std::string GetClobTypeName() const override { return "TEXT"; }
  // True when "select" occurs fewer than two times (a sub-query is counted separately).
  bool CanUseRecordCount(TConnection& connection, const std::string& sql) const override;
  // When the varchar widths add up to more than 20000, every varchar wider than 250 becomes
  // "text". Throws EDatabase for a varchar type without a readable width.
  void AdjustFieldTypes(
      std::vector<std::pair<std::string, std::string>>& fieldTypes) const override;
};

}  // namespace database
