#include "database/UDBHelper.h"

#include "database/EDatabase.h"
#include "foundation/UTextUtil.h"

#include "platform/TypeName.h"

namespace database {

namespace {

const char* const kAbstractError = "Abstract Error";

}  // namespace

std::string TDBHelper::BinaryLiteral(std::string_view hex) const {
  return "X'" + std::string(hex) + "'";
}

std::string TDBHelper::QuoteName(const std::string& name) const {
  return name;
}

std::string TDBHelper::QuoteValue(const std::string& text) const {
  std::string result;
  AppendQuotedValue(result, text);
  return result;
}

void TDBHelper::AppendQuotedValue(std::string& out, std::string_view text) const {
  // Runs without a quote go out whole; most values hold none.
  for (std::size_t quote = text.find('\''); quote != std::string_view::npos;
       quote = text.find('\'')) {
    out.append(text, 0, quote + 1);
    out += '\'';
    text.remove_prefix(quote + 1);
  }
  out += text;
}

std::string TDBHelper::GetUpsertSql(const std::string&, const std::string&, const std::string&,
                                    const std::vector<std::string>&,
                                    const std::vector<std::string>&) const {
  throw EDatabase(kAbstractError);
}

std::string TDBHelper::GetParamExpression(const std::string& paramName, const std::string&) const {
  return ":" + paramName;
}

std::string TDBHelper::GetLobParamExpression(const std::string& paramName,
                                             const std::string&) const {
  return ":" + paramName;
}

bool TDBHelper::HasStringToDateFunction() const {
  throw EDatabase(kAbstractError);
}

std::string TDBHelper::GetStringToDateFunction(foundation::TFieldType) const {
  if (!HasStringToDateFunction()) return {};
  throw EDatabase("Class: " + platform::ShortClassName(typeid(*this)) +
                  " Should implement GetStringToDateFunction");
}

std::string TDBHelper::LimitRows(const std::string& sql, int) const {
  return sql;
}

std::string TDBHelper::GetDateColumnExpr(const std::string& column, const std::string&) const {
  return QuoteName(column);
}

std::string TDBHelper::GetNumberColumnExpr(const std::string& column, const std::string&) const {
  return QuoteName(column);
}

bool TDBHelper::CanUseDirectLoad(TConnection&) const {
  return false;
}

bool TDBHelper::CanUseRecordCount(TConnection&, const std::string&) const {
  return true;
}

void TDBHelper::AdjustFieldTypes(std::vector<std::pair<std::string, std::string>>&) const {}

std::string TDBHelper::QualifiedName(const std::string& schema, const std::string& table) const {
  const std::string quotedTable = QuoteName(foundation::TrimText(table));
  const std::string trimmedSchema = foundation::TrimText(schema);
  if (trimmedSchema.empty()) return quotedTable;
  return QuoteName(trimmedSchema) + "." + quotedTable;
}

std::string TDBHelper::QuoteNameList(const std::vector<std::string>& names) const {
  std::string result;
  for (const std::string& name : names) {
    if (!result.empty()) result += ",";
    result += QuoteName(name);
  }
  return result;
}

std::string TDBHelper::QuoteIdentifier(const std::string& name, char open, char close) {
  if (name.size() >= 2 && name.front() == open && name.back() == close) {
    bool wellFormed = true;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      if (name[i] != close) continue;
      if (i + 2 < name.size() && name[i + 1] == close) {
        ++i;
        continue;
      }
      wellFormed = false;
      break;
    }
    if (wellFormed) return name;
  }
  std::string result(1, open);
  for (char c : name) {
    result.push_back(c);
    if (c == close) result.push_back(close);
  }
  result.push_back(close);
  return result;
}

TDBHelper::TUpsertParts TDBHelper::BuildUpsertParts(const std::string& schema,
                                                    const std::string& table,
                                                    const std::string& keyColumn,
                                                    const std::vector<std::string>& columnNames,
                                                    const std::vector<std::string>& values,
                                                    bool withKey) const {
  TUpsertParts parts;
  parts.Target = QualifiedName(schema, table);
  if (columnNames.size() != values.size())
    throw EDatabase("upsert of " + parts.Target + ": " + std::to_string(columnNames.size()) +
                    " columns but " + std::to_string(values.size()) + " values");
  bool keyFound = false;
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    const std::string separator = i == 0 ? "" : ",";
    const std::string assignment = QuoteName(columnNames[i]) + "=" + values[i];
    parts.Columns += separator + QuoteName(columnNames[i]);
    parts.Values += separator + values[i];
    parts.Assignments += separator + assignment;
    if (columnNames[i] != keyColumn) {
      parts.Sets += (parts.Sets.empty() ? "" : ",") + assignment;
    } else if (!keyFound) {
      parts.KeyCondition = assignment;
      keyFound = true;
    }
  }
  // Without this check the key's value would be read from past the end of the list.
  if (withKey && !keyFound)
    throw EDatabase("upsert of " + parts.Target + ": the key column '" + keyColumn +
                    "' is not one of the columns");
  return parts;
}

}  // namespace database
