// The result of one SQL query as the source of an export.
#pragma once

#include "conversion/USourceOptions.h"
#include "conversion/USourceSchemaOptions.h"

#include <memory>
#include <string>

namespace conversion {

class TQuerySourceOptions : public TSourceOptions {
 public:
  // The item is named "Data".
  TQuerySourceOptions();

  // The inherited keys, then "Sql".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string GetDescription() const override;
  std::unique_ptr<TTableStruct> InitTableStruct() override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // The trimmed query, less one trailing ";".
  void SetupDataReader() override;
  void LoadTableStruct() override;
  // A query with statements before the last one opens its reader for the run here: the last
  // statement may read what only those make (a temporary table), and they run once per run.
  void RefreshForRun() override;
  // The query when shorter than 85 characters, else its first 80 and " ...".
  std::string GetSourceDescription() const override;
  // A query is one item; its name stays "Data".
  std::string GetItemName() const override { return ItemName(); }
  void SetItemName(const std::string& /*name*/) override {}
  // A query source has no source store value; both throw.
  void SetSourceStoreValue(const std::string& kind, const std::string& value) override;
  std::string GetSourceStoreValue(const std::string& kind) const override;

  std::string Sql() const { return FQueryOptions.Sql(); }
  void SetSql(std::string sql) { FQueryOptions.SetSql(std::move(sql)); }
  TSourceQueryOptions& QueryOptions() { return FQueryOptions; }

 private:
  TSourceQueryOptions FQueryOptions;
};

// The text a query reader runs: trimmed, less one trailing ";".
std::string QueryToRun(const std::string& sql);

}  // namespace conversion
