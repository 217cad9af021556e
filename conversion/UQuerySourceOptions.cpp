#include "conversion/UQuerySourceOptions.h"

#include "conversion/EConversion.h"
#include "conversion/UDBTableStruct.h"
#include "conversion/USourceDatabase.h"
#include "conversion/UUniDBReader.h"

#include "database/UScript.h"

#include "platform/Utf16.h"

namespace conversion {

namespace {

constexpr std::size_t kFullDescriptionLength = 85;  // shorter queries are described whole
constexpr std::size_t kDescriptionCut = 80;

}  // namespace

BRANNOCH_REGISTER_CLASS(TQuerySourceOptions);

std::string QueryToRun(const std::string& sql) {
  const auto first = sql.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  std::string result = sql.substr(first, sql.find_last_not_of(" \t\r\n") - first + 1);
  if (!result.empty() && result.back() == ';') result.pop_back();
  return result;
}

TQuerySourceOptions::TQuerySourceOptions() {
  SetItemNames("Data", "Data");
}

void TQuerySourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  LobOptions().SaveToFile(fileName, section);
  FQueryOptions.SaveToFile(fileName, section);
}

void TQuerySourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  LobOptions().LoadFromFile(fileName, section);
  FQueryOptions.LoadFromFile(fileName, section);
}

bool TQuerySourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FQueryOptions.SameAs(o->FQueryOptions) && TSourceOptions::SameAs(other) &&
         LobOptions().SameAs(o->LobOptions());
}

std::string TQuerySourceOptions::GetDescription() const {
  auto& self = const_cast<TQuerySourceOptions&>(*this);
  return TSourceOptions::GetDescription() + "\r\nSource Field Types:\r\n" +
         JoinTexts(self.TableStruct().ColumnNames(), "\r\n");
}

std::unique_ptr<TTableStruct> TQuerySourceOptions::InitTableStruct() {
  return std::make_unique<TDBTableStruct>();
}

std::unique_ptr<TDataReader> TQuerySourceOptions::CreateDataReader() {
  TSourceDatabase* database = SourceDatabase();
  return database == nullptr ? nullptr : database->NewDataReader();
}

void TQuerySourceOptions::SetupDataReader() {
  TDataReader* reader = BaseReader();
  if (reader == nullptr) return;
  auto* dbReader = foundation::TRttiUtil::Cast<TDBReader>(reader);
  dbReader->SetSourceKind("Query");
  dbReader->SetLobOptions(&LobOptions());
  dbReader->SetSql(QueryToRun(Sql()));
}

void TQuerySourceOptions::LoadTableStruct() {
  // The fields of the statement whose rows are read: the last one. As the reader described it
  // when it was opened last, after the statements before it: prepared on its own it may name
  // what only those make (a temporary table), which the reader's transaction took back.
  const std::vector<std::string> statements = database::SplitScript(QueryToRun(Sql()));
  const std::string statement = statements.empty() ? Sql() : statements.back();
  auto& structure = static_cast<TDBTableStruct&>(TableStruct());
  const auto* reader = dynamic_cast<const TUniDBReader*>(BaseReader());
  if (reader != nullptr && !reader->DescribedFields().empty() &&
      reader->DescribedStatement() == statement)
    structure.SetFieldNamesAndTypes(reader->DescribedFields());
  else
    structure.FetchFieldNamesAndTypes(statement);
}

void TQuerySourceOptions::RefreshForRun() {
  const std::vector<std::string> statements = database::SplitScript(QueryToRun(Sql()));
  auto* reader = dynamic_cast<TUniDBReader*>(BaseReader());
  if (statements.size() < 2 || reader == nullptr) {
    Refresh();
    return;
  }
  ClearSourceInfo();
  SetupSampleReader();
  reader->OpenForRun();
  std::vector<std::string> names;
  for (int column = 0; column < reader->GetColumnCount(); ++column)
    names.push_back(reader->GetFieldName(column));
  SetOriginNames(std::move(names));
}

std::string TQuerySourceOptions::GetSourceDescription() const {
  const std::string sql = Sql();
  if (platform::Utf16Length(sql) < kFullDescriptionLength) return sql;
  return std::string(platform::Utf16Left(sql, kDescriptionCut)) + " ...";
}

void TQuerySourceOptions::SetSourceStoreValue(const std::string& kind,
                                              const std::string& /*value*/) {
  throw EConversion("TQuerySourceOptions has no source store value " + kind);
}

std::string TQuerySourceOptions::GetSourceStoreValue(const std::string& kind) const {
  throw EConversion("TQuerySourceOptions has no source store value " + kind);
}

}  // namespace conversion
