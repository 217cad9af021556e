#include "conversion/UDBSourceDatabase.h"

#include "conversion/UDBConvertObjectFactory.h"
#include "conversion/UUniDBReader.h"

#include "database/UConnection.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuery.h"

namespace conversion {

std::string TDBSourceDatabase::DefaultSchema() const {
  database::TDBDictionary& dictionary = FDBFactory->GetDictionary();
  return dictionary.CurrentSchema().empty() ? dictionary.GetCurrentSchema()
                                            : dictionary.CurrentSchema();
}

std::vector<std::string> TDBSourceDatabase::GetTables(const std::string& schema) const {
  return FDBFactory->GetDictionary().GetTables(schema);
}

std::vector<std::string> TDBSourceDatabase::GetViews(const std::string& schema) const {
  return FDBFactory->GetDictionary().GetViews(schema);
}

std::string TDBSourceDatabase::QualifiedName(const std::string& schema,
                                             const std::string& table) const {
  return FDBFactory->GetDictionary().DBHelper().QualifiedName(schema, table);
}

std::string TDBSourceDatabase::QuoteNameList(const std::vector<std::string>& names) const {
  return FDBFactory->GetDictionary().DBHelper().QuoteNameList(names);
}

std::string TDBSourceDatabase::ConnectionText() const {
  return FDBFactory->GetDictionary().GetConnectionText();
}

std::string TDBSourceDatabase::DatabaseName() const {
  return FDBFactory->GetDictionary().GetDatabaseName();
}

TNameValueList TDBSourceDatabase::GetDBFieldTypes(const std::string& schema,
                                                  const std::string& table) const {
  const foundation::TNameValueList types =
      FDBFactory->GetDictionary().GetDBFieldTypes(schema, table);
  TNameValueList result;
  for (const auto& [name, type] : types.Items()) result.SetValue(name, type);
  return result;
}

std::vector<std::string> TDBSourceDatabase::FetchFieldNames(const std::string& sql) const {
  std::vector<std::string> names;
  for (const auto& field : FetchFields(sql)) names.push_back(field.first);
  return names;
}

std::vector<std::pair<std::string, foundation::TFieldType>> TDBSourceDatabase::FetchFields(
    const std::string& sql) const {
  database::TQuery query(&FDBFactory->GetConnection());
  query.SetSQL(sql);
  // Described, never run: the statement may be long or change data.
  query.Prepare();
  std::vector<std::pair<std::string, foundation::TFieldType>> fields;
  for (std::size_t i = 0; i < query.FieldCount(); ++i)
    fields.emplace_back(query.Fields(i).FieldName(), query.Fields(i).DataType());
  query.Close();
  return fields;
}

std::unique_ptr<TDBReader> TDBSourceDatabase::NewDataReader() {
  return FConvertFactory->NewDataReader();
}

}  // namespace conversion
