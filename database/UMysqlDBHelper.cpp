#include "database/UMysqlDBHelper.h"

#include "database/EDatabase.h"
#include "database/UDialectText_p.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

#include <charconv>

namespace database {

namespace {

// Beyond this sum of varchar widths a MySQL row no longer fits its size limit.
constexpr long long kMaxVarcharWidthSum = 20000;
// Varchars up to this width stay varchars when the others are widened.
constexpr long long kMaxKeptVarcharWidth = 250;

long long VarcharWidth(const std::string& column, const std::string& loweredType) {
  const std::string digits =
      foundation::TrimText(foundation::TextBetween(loweredType, "varchar(", ")"));
  long long width = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, width);
  if (digits.empty() || error != std::errc() || stop != end)
    throw EDatabase("column '" + column + "': the type '" + loweredType +
                    "' has no width that can be read");
  return width;
}

}  // namespace

std::string TMysqlDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '`', '`');
}

void TMysqlDBHelper::AppendQuotedValue(std::string& out, std::string_view text) const {
  for (char c : text) {
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
}

std::string TMysqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn,
                                         const std::vector<std::string>& columnNames,
                                         const std::vector<std::string>& values) const {
  const TUpsertParts parts = BuildUpsertParts(schema, table, keyColumn, columnNames, values, true);
  // "ON DUPLICATE KEY UPDATE" with nothing after it is a syntax error: a table whose only
  // column is the key gets the insert-if-absent form.
  if (parts.Sets.empty())
    return "INSERT IGNORE INTO " + parts.Target + " (" + parts.Columns + ")\r\n" + "VALUES (" +
           parts.Values + ")";
  return "INSERT INTO " + parts.Target + " (" + parts.Columns + ")\r\n" + "VALUES (" +
         parts.Values + ")\r\n" + "ON DUPLICATE KEY UPDATE " + parts.Sets;
}

std::string TMysqlDBHelper::GetStringToDateFunction(foundation::TFieldType) const {
  return "str_to_date";
}

std::string TMysqlDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  return LimitClauseRows(sql, rowCount);
}

bool TMysqlDBHelper::CanUseRecordCount(TConnection&, const std::string& sql) const {
  return foundation::CountOccurrences("select", platform::LowerCaseText(sql)) < 2;
}

void TMysqlDBHelper::AdjustFieldTypes(
    std::vector<std::pair<std::string, std::string>>& fieldTypes) const {
  std::vector<long long> widths(fieldTypes.size(), -1);  // -1: not a varchar
  long long sum = 0;
  for (std::size_t i = 0; i < fieldTypes.size(); ++i) {
    const std::string lowered = platform::LowerCaseText(fieldTypes[i].second);
    if (lowered.find("varchar") == std::string::npos) continue;
    widths[i] = VarcharWidth(fieldTypes[i].first, lowered);
    sum += widths[i];
  }
  if (sum <= kMaxVarcharWidthSum) return;
  for (std::size_t i = 0; i < fieldTypes.size(); ++i)
    if (widths[i] > kMaxKeptVarcharWidth) fieldTypes[i].second = "text";
}

}  // namespace database
