// The item choice of a many-table source: a schema and the chosen tables (and views) of it.
#pragma once

#include "conversion/USourceSchemaOptions.h"
#include "conversion/USourceSetOptions.h"

#include <string>
#include <vector>

namespace conversion {

class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
 public:
  // "SourceSchema", "ShowViews", then "SelectedItems".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // Throws when no item is chosen.
  std::string GetFirstItem() const override;
  int GetItemCount() const override;
  // The table source gets the schema and the index-th chosen table.
  void SelectItem(TSourceOptions& sourceOptions, int index) override;
  // Without regard to case; -1 when absent.
  int IndexOfItem(const std::string& name) const override;
  const std::vector<std::string>& GetItems() const override {
    return FItemsOptions.SelectedItems();
  }
  // The schema, or the source database's name when no schema is set.
  std::string GetSourceDescription() const override;

  TSourceSchemaOptions& SchemaOptions() { return FSchemaOptions; }
  const TSourceSchemaOptions& SchemaOptions() const { return FSchemaOptions; }
  TSourceItemsOptions& ItemsOptions() { return FItemsOptions; }

 private:
  TSourceSchemaOptions FSchemaOptions;
  TSourceItemsOptions FItemsOptions;
};

}  // namespace conversion
