#include "conversion/USimilarTables.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UNameValueList.h"
#include "conversion/USchemaChoiceOptions.h"
#include "conversion/USourceDatabase.h"
#include "conversion/USourceSetOptions.h"

#include <vector>

namespace conversion {

namespace {

std::vector<std::string> ColumnsOf(const TSourceDatabase& database, const std::string& schema,
                                   const std::string& table) {
  std::vector<std::string> names;
  const TNameValueList types = database.GetDBFieldTypes(schema, table);
  for (const auto& [name, type] : types.Items()) names.push_back(name);
  return names;
}

// How the columns differ from the first table's, or empty when they do not.
std::string HowTheyDiffer(const std::vector<std::string>& columns,
                          const std::vector<std::string>& first) {
  if (columns.size() != first.size()) return std::to_string(columns.size()) + " columns";
  for (std::size_t column = 0; column < columns.size(); ++column)
    if (!SameText(columns[column], first[column]))
      return "column " + std::to_string(column + 1) + " is " + columns[column] + ", not " +
             first[column];
  return {};
}

}  // namespace

std::string WhyNotSimilar(const TConvertSession& session) {
  if (!session.ConvertTypeOptions().IsManyToOne()) return {};
  const auto* set = dynamic_cast<const TNItemSourceSetOptions*>(&session.SourceSetOptions());
  const auto* choice =
      set == nullptr ? nullptr : dynamic_cast<const TSchemaChoiceOptions*>(&set->ChoiceOptions());
  const TSourceDatabase* database = SourceDatabase();
  if (choice == nullptr || database == nullptr || choice->GetItems().size() < 2) return {};
  const std::string& schema = choice->SchemaOptions().SourceSchema();
  const std::vector<std::string>& tables = choice->GetItems();
  const std::vector<std::string> first = ColumnsOf(*database, schema, tables.front());
  std::string differing;
  for (std::size_t index = 1; index < tables.size(); ++index) {
    const std::string why = HowTheyDiffer(ColumnsOf(*database, schema, tables[index]), first);
    if (!why.empty()) differing += "\n" + tables[index] + ": " + why;
  }
  if (differing.empty()) return {};
  std::string header;
  for (const std::string& name : first) header += (header.empty() ? "" : ", ") + name;
  return "These tables do not have the columns of " + tables.front() + " (" +
         std::to_string(first.size()) + " columns: " + header + "):" + differing +
         "\n\nSimilar tables share one header. Untick them, or export them with \"Export "
         "Tables To Files\".";
}

}  // namespace conversion
