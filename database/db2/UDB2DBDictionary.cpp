#include "database/db2/UDB2DBDictionary.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UQuery.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include <charconv>

namespace db2 {

namespace {

// Adds the trimmed values of the query's one column; false when the query failed.
bool ReadNames(database::TConnection& connection, const std::string& sql,
               std::vector<std::string>& names) {
  try {
    database::TQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    for (; !query.Eof(); query.Next())
      names.push_back(foundation::TrimText(query.Fields(0).Text()));
    return true;
  } catch (const database::EDatabase& error) {
    foundation::TLog::Global().Debug("TDB2DBDictionary: " + sql + ": " + error.what());
    return false;
  }
}

}  // namespace

std::string TDB2DBDictionary::QuoteName(const std::string& name) const {
  return DBHelper().QuoteName(name);
}

// A catalog that fails part way still gives the schemas read before the failure: only an empty
// first list asks the older catalog view.
std::vector<std::string> TDB2DBDictionary::GetSchemas() {
  std::vector<std::string> names;
  static_cast<void>(ReadNames(RequireConnection(), "select name from sysibm.SYSSCHEMATA", names));
  if (names.empty())
    static_cast<void>(
        ReadNames(RequireConnection(), "select distinct table_schema from systables", names));
  return names;
}

std::string TDB2DBDictionary::GetCurrentSchema() {
  std::vector<std::string> names;
  if (!ReadNames(RequireConnection(), "select CURRENT schema from sysibm.sysdummy1", names) ||
      names.empty())
    return {};
  return names.front();
}

void TDB2DBDictionary::GetConstraints(const std::string& schema, const std::string& table,
                                      database::TTableInfo& info) {
  foundation::TLog::Global().Info("TDB2DBDictionary.GetConstraints: " + schema + "." + table);
  // Names go into literals escaped: a table named IT'S must neither fail nor inject.
  std::string sql = "SELECT COLNAME, KEYSEQ, GENERATED FROM syscat.COLUMNS WHERE \r\n";
  if (!schema.empty()) sql += "tabschema='" + DBHelper().QuoteValue(schema) + "' and \r\n";
  sql += "tabname='" + DBHelper().QuoteValue(table) + "' ORDER BY COLNO";
  database::TQuery query(&RequireConnection());
  query.SetSQL(sql);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const std::string column = query.FieldByName("COLNAME").AsString();
    const std::string keySeqText = foundation::TrimText(query.FieldByName("KEYSEQ").Text());
    int keySeq = 0;
    std::from_chars(keySeqText.data(), keySeqText.data() + keySeqText.size(), keySeq);
    info.PrimaryKeys().SetValue(column, database::TTableInfo::FlagText(keySeq > 0));
    info.AutoIncrements().SetValue(
        column, database::TTableInfo::FlagText(query.FieldByName("GENERATED").AsString() == "D"));
  }
}

}  // namespace db2
