#include "conversion/UDBTableStruct.h"

#include "conversion/EConversion.h"
#include "conversion/USourceDatabase.h"

#include "foundation/ULog.h"

namespace conversion {

namespace {

TSourceDatabase& Database() {
  TSourceDatabase* database = SourceDatabase();
  if (database == nullptr) throw EConversion("No source database connection");
  return *database;
}

}  // namespace

void TDBTableStruct::FillStruct() {
  foundation::TLogger& log = foundation::TLog::Global();
  log.Info("TDBTableStruct.FillStruct, DBType: " + DBType());
  DBTypes() = Database().GetDBFieldTypes(Schema(), TableName());
  log.Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema() + "." + TableName());
  const std::string query =
      "select * from " + Database().QualifiedName(Schema(), TableName()) + " where 1=0";
  FetchFieldNamesAndTypes(query);
  log.Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + query);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  SetFieldNamesAndTypes(Database().FetchFields(sql));
}

void TDBTableStruct::SetFieldNamesAndTypes(
    const std::vector<std::pair<std::string, foundation::TFieldType>>& fields) {
  std::vector<std::string> names;
  FieldTypes().clear();
  for (const auto& [name, type] : fields) {
    names.push_back(name);
    FieldTypes()[name] = type;
  }
  SetFieldNames(names);
}

}  // namespace conversion
