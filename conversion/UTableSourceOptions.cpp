#include "conversion/UTableSourceOptions.h"

#include "platform/TextCase.h"

#include "conversion/EConversion.h"
#include "conversion/UDBTableStruct.h"
#include "conversion/USessionIni.h"
#include "conversion/USourceDatabase.h"

#include "foundation/UTextUtil.h"

#include "foundation/URttiUtil.h"

namespace conversion {

namespace {

// The ini reader has already dropped the outermost pair of quotes of the whole list
// ("A","B" reads as A","B), so every quote character goes.
std::string Unquote(std::string name) {
  std::erase(name, '"');
  return name;
}

}  // namespace

BRANNOCH_REGISTER_CLASS(TTableSourceOptions);

TTableSourceOptions::TTableSourceOptions() {
  FTableOptions.SetSchema(FSchemaOptions.SourceSchema());
}

void TTableSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  LobOptions().SaveToFile(fileName, section);
  FSchemaOptions.SaveToFile(fileName, section);
  FTableOptions.SaveToFile(fileName, section);
}

void TTableSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  LobOptions().LoadFromFile(fileName, section);
  FSchemaOptions.LoadFromFile(fileName, section);
  FTableOptions.LoadFromFile(fileName, section);
  FTableOptions.SetSchema(FSchemaOptions.SourceSchema());
  FTableOptions.SetShowViews(FSchemaOptions.ShowViews());
  ReadLegacyFieldList(fileName, section);
}

void TTableSourceOptions::ReadLegacyFieldList(const std::string& fileName,
                                              const std::string& section) {
  if (platform::LowerCaseText(section) != "unload" || !SelectedNames().empty()) return;
  TSessionIniReader ini(fileName);
  std::string fields = ini.ReadString(section, "SelectedFields");
  if (fields.empty()) {
    fields = ini.ReadString(section, "UnloadFields");
    FLegacyFieldList = true;
  }
  std::vector<std::string> names;
  for (const std::string& name : SplitTrimmed(fields, ','))
    names.push_back(Unquote(foundation::TrimText(name)));
  SetSelectedNames(std::move(names));
}

bool TTableSourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FSchemaOptions.SameAs(o->FSchemaOptions) &&
         FTableOptions.SameAs(o->FTableOptions) && TSourceOptions::SameAs(other) &&
         LobOptions().SameAs(o->LobOptions());
}

std::string TTableSourceOptions::GetDescription() const {
  auto& self = const_cast<TTableSourceOptions&>(*this);
  return TSourceOptions::GetDescription() + "\r\nSource Field Types:\r\n" +
         JoinTexts(self.TableStruct().ColumnNames(), "\r\n") + "\r\nSource Field DB Type:\r\n" +
         self.TableStruct().DBTypes().Text();
}

std::unique_ptr<TTableStruct> TTableSourceOptions::InitTableStruct() {
  return std::make_unique<TDBTableStruct>();
}

std::unique_ptr<TDataReader> TTableSourceOptions::CreateDataReader() {
  TSourceDatabase* database = SourceDatabase();
  return database == nullptr ? nullptr : database->NewDataReader();
}

void TTableSourceOptions::ConfigureReader(const std::string& sql) {
  TDataReader* reader = BaseReader();
  if (reader == nullptr) return;
  auto* dbReader = foundation::TRttiUtil::Cast<TDBReader>(reader);
  dbReader->SetSourceKind("Table");
  dbReader->SetLobOptions(&LobOptions());
  dbReader->SetSchema(GetSchema());
  dbReader->SetTableName(GetTable());
  dbReader->SetSql(sql);
  SetItemNames(GetTable(), GetTable());
}

void TTableSourceOptions::SetupDataReader() {
  ConfigureReader(GetSelectSql());
}

void TTableSourceOptions::SetupSampleReader() {
  TSourceDatabase* database = SourceDatabase();
  if (database == nullptr) return;
  ConfigureReader("select * from " + database->QualifiedName(GetSchema(), GetTable()));
}

void TTableSourceOptions::LoadTableStruct() {
  auto& structure = static_cast<TDBTableStruct&>(TableStruct());
  structure.Clear();
  structure.SetSchema(GetSchema());
  structure.SetTableName(GetTable());
  structure.FillStruct();
  if (!OriginNames().empty()) structure.SetFieldNames(GetSelectedOriginColumnNames());
}

std::vector<std::string> TTableSourceOptions::GetSelectedOriginColumnNames() const {
  if (FLegacyFieldList) return SelectedNames();
  return TSourceOptions::GetSelectedOriginColumnNames();
}

std::string TTableSourceOptions::GetSourceDescription() const {
  const TSourceDatabase* database = SourceDatabase();
  const std::string schema = foundation::TrimText(GetSchema());
  return "DB: " + (database == nullptr ? std::string() : database->ConnectionText()) +
         ", Table: " + (schema.empty() ? std::string() : schema + ".") +
         foundation::TrimText(GetTable());
}

std::string TTableSourceOptions::GetItemName() const {
  return foundation::TrimText(GetTable());
}

void TTableSourceOptions::SetSourceStoreValue(const std::string& kind,
                                              const std::string& /*value*/) {
  throw EConversion("TTableSourceOptions has no source store value " + kind);
}

std::string TTableSourceOptions::GetSourceStoreValue(const std::string& kind) const {
  throw EConversion("TTableSourceOptions has no source store value " + kind);
}

void TTableSourceOptions::SetSchema(const std::string& schema) {
  FSchemaOptions.SetSourceSchema(schema);
  FTableOptions.SetSchema(schema);
}

void TTableSourceOptions::SetTable(const std::string& name) {
  FTableOptions.SetSourceTable(name);
  SetItemNames(name, name);
}

std::string TTableSourceOptions::GetSelectSql() const {
  const TSourceDatabase* database = SourceDatabase();
  if (database == nullptr) throw EConversion("No source database connection");
  return "select " + database->QuoteNameList(GetSelectedOriginColumnNames()) + " from " +
         database->QualifiedName(GetSchema(), GetTable());
}

}  // namespace conversion
