#include "conversion/UUniDBReader.h"

#include "conversion/EConversion.h"
#include "conversion/URunOptions.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/ULastingStatement.h"
#include "database/UScript.h"

#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include "platform/Files.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

namespace conversion {

namespace {

constexpr int kDefaultFetchRows = 50;  // the read buffer's own default

foundation::TLogger& Global() {
  return foundation::TLog::Global();
}

// The bytes of upper- or lower-case hexadecimal text (the form binary values arrive in).
std::string HexToBytes(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

TUniDBReader::TUniDBReader() : FFetchRows(kDefaultFetchRows) {
  // The run reads its rows through, nothing else on the connection meanwhile: the next block
  // arrives while the rows of this one are converted.
  FQuery.SetFetchAhead(true);
}
TUniDBReader::~TUniDBReader() {
  FQuery.Close();
  EndReading();
}

void TUniDBReader::SetConnection(database::TConnection* connection) {
  FQuery.Close();
  EndReading();
  FKeptForRun = false;
  FConnection = connection;
  FQuery.SetConnection(connection);
  FDBHelper = connection == nullptr
                  ? nullptr
                  : database::TDBObjectFactory::CreateDBHelper(connection->ProviderName());
}

void TUniDBReader::RunLeadingStatements(const std::vector<std::string>& statements) {
  database::TScript script(FConnection);
  script.SetOnError([](const database::EDatabase& error, const std::string& statement,
                       database::TErrorAction& action) {
    Global().Debug("Script Error: " + statement + "\r\n" + error.what());
    foundation::TLog::GetLogger("cmdline").Error("Run sql error: " + statement + "\r\n" +
                                                 error.what());
    action = database::TErrorAction::Fail;
  });
  std::string text;
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) text += statements[i] + ";\n";
  script.SetSQL(text);
  script.Execute();
}

void TUniDBReader::Open() {
  const bool kept = std::exchange(FKeptForRun, false);
  if (!kept || !FQuery.Active() || GetCurrentIndex() != 1 || FKeptSql != Sql()) {
    OpenRows(TotalWanted());
    return;
  }
  Global().Debug("TUniDBReader.Open: the result opened for this run");
  if (TotalWanted()) CalcTotalRows();
}

void TUniDBReader::OpenForRun() {
  OpenRows(false);
  FKeptForRun = true;
  FKeptSql = Sql();
}

void TUniDBReader::OpenRows(bool count) {
  FLobFirstRecord = FLobLastRecord = -1;
  FLobColumns.clear();
  Global().Debug("TUniDBReader.Open");
  Global().Debug(Sql());
  OpenQuery(true);
  if (count)
    CalcTotalRows();
  else
    SetTotalRows(-1);
  SetCurrentIndex(1);
}

void TUniDBReader::OpenFirst(std::int64_t /*rowCount*/) {
  Global().Debug("TUniDBReader.OpenFirst");
  Global().Debug(Sql());
  try {
    OpenQuery(false);
  } catch (const EBrannoch& error) {
    // The names stay empty; the run's own Open reports the error.
    Global().Debug("TUniDBReader.OpenFirst failed: " + std::string(error.what()));
    FQuery.Close();
    return;
  }
  // Nothing was run: the total is unknown and no row follows.
  SetTotalRows(-1);
}

void TUniDBReader::BeginReading() {
  if (FInTransaction || FConnection == nullptr) return;
  try {
    platform::TOdbcConnection& odbc = FConnection->Odbc();
    if (!odbc.AutoCommit()) return;
    odbc.SetAutoCommit(false);
    FInTransaction = true;
  } catch (const platform::EOdbc& error) {
    throw database::EDatabase(error.what());
  }
}

void TUniDBReader::RollBackReading() {
  if (!FInTransaction) return;
  FInTransaction = false;
  try {
    platform::TOdbcConnection& odbc = FConnection->Odbc();
    odbc.Rollback();
    odbc.SetAutoCommit(true);
  } catch (const platform::EOdbc& error) {
    throw database::EDatabase(error.what());
  }
}

void TUniDBReader::EndReading() noexcept {
  try {
    RollBackReading();
  } catch (const std::exception& error) {
    // A connection that was lost or closed meanwhile has nothing left to undo.
    Global().Debug("TUniDBReader.EndReading: " + std::string(error.what()));
  }
}

void TUniDBReader::OpenQuery(bool run) {
  FQuery.Close();
  EndReading();
  FKeptForRun = false;
  FDescribedFields.clear();
  FDescribedStatement.clear();
  const std::vector<std::string> statements = database::SplitScript(Sql());
  if (const auto lasting = database::FindLastingStatement(statements))
    throw EConversion((lasting->ControlsTransaction
                           ? "The query may not control its transaction: "
                           : "The query may not run what a rollback does not take back: ") +
                      lasting->Statement);
  BeginReading();
  // Statements before the last one (settings, temporary tables) run as a script when the rows
  // are read, and only then; the rows come from the last statement.
  if (run && statements.size() > 1) RunLeadingStatements(statements);
  FQuery.SetSQL(statements.empty() ? Sql() : statements.back());
  try {
    if (run)
      FQuery.Open();
    else
      FQuery.Prepare();
  } catch (const database::EDatabase& error) {
    Global().Debug("Script Error: " + FQuery.SQL() + "\r\n" + error.what());
    foundation::TLog::GetLogger("cmdline").Error("Run sql error: " + FQuery.SQL() + "\r\n" +
                                                 error.what());
    throw;
  }
  // A statement without a result set (DDL, DML) is no query: it is refused, and what it did
  // is rolled back with the reader.
  if (run && FQuery.FieldCount() == 0) {
    const std::string statement = FQuery.SQL();
    FQuery.Close();
    EndReading();
    throw EConversion("The query returns no rows: " + statement);
  }
  for (std::size_t i = 0; i < FQuery.FieldCount(); ++i)
    FDescribedFields.emplace_back(FQuery.Fields(i).FieldName(), FQuery.Fields(i).DataType());
  FDescribedStatement = FQuery.SQL();
  if (FieldNames().empty())
    for (std::size_t i = 0; i < FQuery.FieldCount(); ++i)
      MutableFieldNames().push_back(FQuery.Fields(i).FieldName());
  FLobColumnFlags.clear();
  for (std::size_t i = 0; i < FQuery.FieldCount(); ++i)
    FLobColumnFlags.push_back(foundation::IsLobType(FQuery.Fields(i).DataType()) ? 1 : 0);
}

void TUniDBReader::CalcTotalRows() {
  SetTotalRows(CountRowsByQuery());
}

std::int64_t TUniDBReader::CountRowsByQuery() {
  const std::string text = "select count(1) from (" + Sql() + ") a";
  try {
    database::TQuery count(FConnection);
    count.SetSQL(text);
    count.Open();
    const std::string value = count.Eof() ? std::string() : count.Fields(0).AsString();
    std::int64_t rows = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rows);
    if (error != std::errc() || end != value.data() + value.size())
      throw EConversion("count query gave '" + value + "'");
    return rows;
  } catch (const EBrannoch& error) {
    Global().Debug("count query error: " + text + "\r\n" + error.what());
    return -1;
  }
}

void TUniDBReader::EndRead() {
  FKeptForRun = false;
  FQuery.Close();
  RollBackReading();
}

void TUniDBReader::Close() {
  FKeptForRun = false;
  FLobFirstRecord = FLobLastRecord = -1;
  FLobColumns.clear();
  MutableFieldNames().clear();
  FQuery.Close();
  EndReading();
  SetTotalRows(0);
}

void TUniDBReader::GotoIndex(std::int64_t index) {
  Global().Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(index) +
                 ", self index: " + std::to_string(GetCurrentIndex()) +
                 ", RecNo: " + std::to_string(GetCurrentIndex()));
  if (index == 1 && GetCurrentIndex() != 1) {
    if (FConnection == nullptr) throw EConversion("Query is nil");
    if (!FQuery.Active()) throw EConversion("Query is not active");
    if (FQuery.Eof()) throw EConversion("Query is end");
  }
  while (GetCurrentIndex() < index && HasNext()) Next();
}

void TUniDBReader::Next() {
  SetCurrentIndex(GetCurrentIndex() + 1);
  FQuery.Next();
}

std::string TUniDBReader::GetFieldName(int column) const {
  return FQuery.Fields(static_cast<std::size_t>(column)).FieldName();
}

bool TUniDBReader::IsNull(int column) const {
  return FQuery.Fields(static_cast<std::size_t>(column)).IsNull();
}

std::string TUniDBReader::FieldToText(int column, bool filtered) const {
  const database::TField& field = FQuery.Fields(static_cast<std::size_t>(column));
  // A NULL large object has no file.
  if (field.IsNull()) return {};
  if (filtered && foundation::IsLobType(field.DataType())) return LobFieldToText(field);
  return field.AsString();
}

void TUniDBReader::ReadFilteredValue(int column, std::string& value) const {
  ReadCell(column, value);
}

bool TUniDBReader::ReadCell(int column, std::string& value) const {
  const database::TField& field = FQuery.Fields(static_cast<std::size_t>(column));
  const auto index = static_cast<std::size_t>(column);
  // Every value of every row passes here: whether a column holds large objects is known once,
  // and a large object goes to a file only when the options say so; else it is text as any.
  if (index >= FLobColumnFlags.size() || FLobColumnFlags[index] == 0 || !LobsToFiles())
    return field.ReadText(value);
  if (field.IsNull()) {
    value.clear();
    return false;
  }
  value = LobFieldToText(field);
  return true;
}

bool TUniDBReader::ReadNumber(int column, double& value) const {
  const auto index = static_cast<std::size_t>(column);
  if (index < FLobColumnFlags.size() && FLobColumnFlags[index] != 0) return false;
  return FQuery.Fields(index).ReadNumber(value);
}

bool TUniDBReader::LobsToFiles() const {
  const auto* blob = dynamic_cast<const TBlobUnloadOptions*>(LobOptions());
  return blob != nullptr && blob->ToSeparateFile();
}

std::string TUniDBReader::LobFieldToText(const database::TField& field) const {
  if (!LobsToFiles()) return field.AsString();
  const auto* blob = static_cast<const TBlobUnloadOptions*>(LobOptions());
  const std::int64_t record = GetCurrentIndex();
  const std::string path = blob->GetBlobFileBase(record) + "." + field.FieldName() + ".blob";
  blob->ForceBlobFolder(record);
  const bool binary = field.Kind() == platform::TOdbcValueKind::LongBinary ||
                      field.Kind() == platform::TOdbcValueKind::Binary;
  if (FLobFirstRecord < 0) FLobFirstRecord = record;
  FLobLastRecord = std::max(FLobLastRecord, record);
  if (std::find(FLobColumns.begin(), FLobColumns.end(), field.FieldName()) == FLobColumns.end())
    FLobColumns.push_back(field.FieldName());
  platform::WriteFileBytes(path, binary ? HexToBytes(field.Text()) : field.AsString());
  return path;
}

void TUniDBReader::RemoveWrittenFiles() noexcept {
  const auto* blob = dynamic_cast<const TBlobUnloadOptions*>(LobOptions());
  if (blob == nullptr || FLobFirstRecord < 0) return;
  std::error_code ignored;
  std::string folder;
  for (std::int64_t record = FLobFirstRecord; record <= FLobLastRecord; ++record) {
    const std::string base = blob->GetBlobFileBase(record);
    for (const std::string& column : FLobColumns)
      std::filesystem::remove(base + "." + column + ".blob", ignored);
    // A record folder emptied by this is removed too (a folder that holds more stays).
    if (const std::string current = blob->SubFolder(record); current != folder) {
      if (!folder.empty()) std::filesystem::remove(folder, ignored);
      folder = current;
    }
  }
  if (!folder.empty()) std::filesystem::remove(folder, ignored);
  FLobFirstRecord = FLobLastRecord = -1;
  FLobColumns.clear();
}

}  // namespace conversion
