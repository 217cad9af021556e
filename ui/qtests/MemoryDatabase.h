// Tables of two schemas in memory, as the source database of window tests.
#pragma once

#include "conversion/UDataReader.h"
#include "conversion/USourceDatabase.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui_tests {

// Tables of two schemas served from memory: the reader answers the table its options name.
class TTablesDatabase : public conversion::TSourceDatabase {
 public:
  using TTable = std::pair<std::vector<std::string>, std::vector<std::vector<std::string>>>;
  // Outer key is the schema, inner key the table, and the pair holds column names and then rows.
  // T1 has one row, T2 has columns but no rows, and R1 has a single column. Both maps iterate in
  // key order, so R comes before S whatever the order written here.
  std::map<std::string, std::map<std::string, TTable>> Schemas = {
      {"S", {{"T1", {{"ID", "NAME"}, {{"1", "a"}}}}, {"T2", {{"ID", "NAME"}, {}}}}},
      {"R", {{"R1", {{"K"}, {{"9"}}}}}}};
  // Views by schema, listed after the tables when a page asks for them.
  std::map<std::string, std::vector<std::string>> Views;

  std::string DefaultSchema() const override { return "S"; }
  // An unknown schema gives an empty list, not an error. Names come out in key order, and views
  // are left to GetViews.
  std::vector<std::string> GetTables(const std::string& schema) const override {
    std::vector<std::string> names;
    const auto found = Schemas.find(schema);
    if (found != Schemas.end())
      for (const auto& [name, table] : found->second) names.push_back(name);
    return names;
  }
  std::vector<std::string> GetViews(const std::string& schema) const override {
    const auto found = Views.find(schema);
    return found == Views.end() ? std::vector<std::string>() : found->second;
  }
  std::string QualifiedName(const std::string& schema, const std::string& table) const override {
    return "\"" + schema + "\".\"" + table + "\"";
  }
  std::string QuoteNameList(const std::vector<std::string>& names) const override {
    std::string result;
    // The comma goes in front of each name but the first, which is recognised by the still empty
    // result. ID and NAME become "ID","NAME", and an empty list gives an empty string.
    for (const auto& name : names) result += (result.empty() ? "\"" : ",\"") + name + "\"";
    return result;
  }
  std::string ConnectionText() const override { return "TESTDB"; }
  std::string DatabaseName() const override { return "TESTDB"; }
  conversion::TNameValueList GetDBFieldTypes(const std::string&,
                                             const std::string&) const override {
    return {};
  }
  std::vector<std::string> FetchFieldNames(const std::string&) const override { return {}; }
  std::unique_ptr<conversion::TDBReader> NewDataReader() override;

  // Looks the bare table name up in one schema after the other, so a name present in both R and S
  // answers with R's table. The pointer leads into Schemas and holds as long as that entry stays
  // there. An unknown name gives null.
  const TTable* Find(const std::string& table) const {
    for (const auto& [schema, tables] : Schemas)
      if (const auto found = tables.find(table); found != tables.end()) return &found->second;
    return nullptr;
  }
};

// Borrows the database and a table inside it, so the database must outlive the reader.
class TTablesReader : public conversion::TDBReader {
 public:
  explicit TTablesReader(const TTablesDatabase& database) : FDatabase(&database) {}
  // The argument is ignored. The table is looked up here and not in the constructor, so the name
  // has to be set before this call.
  void OpenFirst(std::int64_t) override {
    FTable = FDatabase->Find(TableName());
    Open();
  }
  // Rewinds without a lookup. If OpenFirst has not found a table before, FTable is null and
  // HasNext answers false.
  void Open() override { FRow = 0; }
  void Close() override {}
  void GotoIndex(std::int64_t) override {}
  // FRow is the row GetValue reads, so this asks whether the current row exists, not a later one.
  // For T1 it is true at row 0 and false after one Next.
  bool HasNext() override { return FTable != nullptr && FRow < FTable->second.size(); }
  void Next() override { ++FRow; }
  // Needs a table found by OpenFirst. A column out of range, a negative one included, makes at()
  // throw std::out_of_range.
  std::string GetFieldName(int column) const override {
    return FTable->first.at(static_cast<std::size_t>(column));
  }
  std::string GetValue(int column) const override {
    return FTable->second.at(FRow).at(static_cast<std::size_t>(column));
  }
  std::int64_t GetTotalRows() const override {
    return FTable == nullptr ? 0 : static_cast<std::int64_t>(FTable->second.size());
  }
  int GetColumnCount() const override {
    return FTable == nullptr ? 0 : static_cast<int>(FTable->first.size());
  }
  std::string GetSourceDescription() const override { return "memory"; }
  std::string GetBadFileName() const override { return ""; }
  void SetFetchRows(int) override {}
  int GetFetchRows() const override { return 50; }

 private:
  const TTablesDatabase* FDatabase;
  const TTablesDatabase::TTable* FTable = nullptr;
  std::size_t FRow = 0;
};

// Stands below TTablesReader because make_unique needs the complete class, and is inline because a
// header may be included in several sources.
inline std::unique_ptr<conversion::TDBReader> TTablesDatabase::NewDataReader() {
  return std::make_unique<TTablesReader>(*this);
}

}  // namespace ui_tests
