#include "conversion/USchemaChoiceOptions.h"

#include "conversion/EConversion.h"
#include "conversion/USourceDatabase.h"
#include "conversion/UTableSourceOptions.h"

#include "foundation/URttiUtil.h"

namespace conversion {

BRANNOCH_REGISTER_CLASS(TSchemaChoiceOptions);

void TSchemaChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSchemaOptions.SaveToFile(fileName, section);
  FItemsOptions.SaveToFile(fileName, section);
}

void TSchemaChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSchemaOptions.LoadFromFile(fileName, section);
  FItemsOptions.LoadFromFile(fileName, section);
}

bool TSchemaChoiceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FSchemaOptions.SameAs(o->FSchemaOptions) &&
         FItemsOptions.SameAs(o->FItemsOptions);
}

std::string TSchemaChoiceOptions::GetFirstItem() const {
  if (GetItems().empty())
    throw EConversion("No table is selected in schema " + FSchemaOptions.SourceSchema());
  return GetItems().front();
}

int TSchemaChoiceOptions::GetItemCount() const {
  return static_cast<int>(GetItems().size());
}

void TSchemaChoiceOptions::SelectItem(TSourceOptions& sourceOptions, int index) {
  auto* table = foundation::TRttiUtil::Cast<TTableSourceOptions>(&sourceOptions);
  table->SetSchema(FSchemaOptions.SourceSchema());
  table->SetTable(GetItems().at(static_cast<std::size_t>(index)));
}

int TSchemaChoiceOptions::IndexOfItem(const std::string& name) const {
  return IndexOfName(GetItems(), name);
}

std::string TSchemaChoiceOptions::GetSourceDescription() const {
  if (!FSchemaOptions.SourceSchema().empty()) return FSchemaOptions.SourceSchema();
  const TSourceDatabase* database = SourceDatabase();
  return database == nullptr ? std::string() : database->DatabaseName();
}

}  // namespace conversion
