#include "conversion/UDBWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "database/UConnection.h"
#include "database/UDBHelper.h"

#include "foundation/ULog.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <string_view>

namespace conversion {

BRANNOCH_REGISTER_CLASS(TDB2Writer);

namespace {

constexpr const char* kOneByOne = "one_by_one";

}  // namespace

TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

const std::vector<std::string>& TDBWriter::GetFieldNames() const {
  static const std::vector<std::string> kNone;
  return FTableStruct != nullptr ? FTableStruct->ColumnNames() : kNone;
}

bool TDBWriter::NeedReadSourceSample() const {
  return FTableStruct != nullptr && FTableStruct->HasAutoDetectFormats();
}

void TDBWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
  FTableStruct->ReadSourceSample(rows);
}

const std::string& TDBWriter::GetDestMode() const {
  return FTableStruct->DestMode();
}

void TDBWriter::SetTableStruct(TTableStruct* structure) {
  FTableStruct = structure;
  FSqlCreator->SetTableStruct(structure);
}

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::GetWriteMode() {
  if (FWriteMode.empty()) FWriteMode = kOneByOne;
}

void TDB2Writer::GetWriteMode() {
  TUniDBWriter::GetWriteMode();
}

std::string TUniDBWriter::GetDestDescription() const {
  if (TableStruct() == nullptr) return "To Table: ";
  const TTableStruct& structure = *TableStruct();
  return "To Table: " +
         SqlCreator().DBHelper().QualifiedName(structure.Schema(), structure.TableName());
}

void TUniDBWriter::BeforeWork() {
  FRowIndex = 0;
  FSkipWork = false;
  if (GetFieldNames().empty()) throw EConversion("FieldNames is not init.");
  if (FConnection == nullptr || !FConnection->Connected())
    throw EConversion("The destination database is not connected");
  BeforePrepare();
  if (FSkipWork) return;
  PrepareTable();
  AfterPrepare();
  GetWriteMode();
  FExecutor = CreateExecutor();
  FExecutor->SetSqlCreator(&SqlCreator());
  FExecutor->SetFieldNames(GetFieldNames());
  FExecutor->SetRowErrorHandler(RowErrorHandler());
  FExecutor->SetQuery(*FConnection);
  FExecutor->SetEnclosed(FEnclosed);
  FExecutor->Start();
}

void TUniDBWriter::PrepareTable() {
  FEnclosed = false;
  FEmptiedAtOnce = false;
  if (platform::LowerCaseText(GetDestMode()) != "replace") return;
  if (SqlCreator().DBHelper().EmptiesTableInTransaction()) {
    EmptyInTransaction();
    return;
  }
  FEmptiedAtOnce = true;
  platform::TOdbcConnection& odbc = FConnection->Odbc();
  odbc.SetAutoCommit(true);
  platform::TOdbcStatement statement(odbc);
  try {
    statement.Execute(SqlCreator().GetTruncateSql());
    return;
  } catch (const std::exception& error) {
    foundation::TLog::Global().Debug(std::string("truncate failed, delete instead: ") +
                                     error.what());
  }
  const std::string sql = SqlCreator().GetDeleteSql();
  try {
    statement.Execute(sql);
  } catch (const std::exception& error) {
    throw EConversion(sql + "\r\n" + error.what());
  }
}

void TUniDBWriter::EmptyInTransaction() {
  platform::TOdbcConnection& odbc = FConnection->Odbc();
  const database::TDBHelper& helper = SqlCreator().DBHelper();
  const std::string table =
      helper.QualifiedName(TableStruct()->Schema(), TableStruct()->TableName());
  // A transaction left open on the connection is not this run's to commit.
  if (!odbc.AutoCommit()) odbc.Rollback();
  odbc.SetAutoCommit(false);
  FEnclosed = true;  // from here on AbortWork rolls back
  platform::TOdbcStatement statement(odbc);
  std::string sql = helper.GetReplaceLockSql(table, false);
  try {
    if (!sql.empty()) {
      try {
        statement.Execute(sql);
      } catch (const platform::EOdbc& error) {
        if (error.State() != "55P03") throw;  // lock not available
        odbc.Rollback();
        foundation::TLog::Global().Info(
            table + ": table is being replaced by another run; this run waits for it to end");
        sql = helper.GetReplaceLockSql(table, true);
        statement.Execute(sql);
      }
    }
    sql = SqlCreator().GetDeleteSql();
    statement.Execute(sql);
  } catch (const std::exception& error) {
    // An engine that locks the whole database (SQLite) gives up waiting after its busy timeout.
    if (platform::LowerCaseText(error.what()).find("database is locked") != std::string::npos)
      throw EConversion(table + ": table is being replaced by another run\r\n" + sql + "\r\n" +
                        error.what());
    throw EConversion(sql + "\r\n" + error.what());
  }
}

std::unique_ptr<TDBWriteExecutor> TUniDBWriter::CreateExecutor() const {
  if (FWriteMode == "loader") return std::make_unique<TLoaderExecutor>();
  if (FWriteMode == "batch_operate") return std::make_unique<TBatchOperateExecutor>();
  if (FWriteMode == "values_array") return std::make_unique<TValuesArrayExecutor>();
  if (FWriteMode == "simple_upsert") return std::make_unique<TSimpleUpsertExecutor>();
  return std::make_unique<TOneByOneExecutor>();
}

void TUniDBWriter::AfterWork() {
  if (FExecutor) {
    FExecutor->Finish();
    FExecutor.reset();
  }
  if (FEnclosed) {
    platform::TOdbcConnection& odbc = FConnection->Odbc();
    try {
      odbc.Commit();
    } catch (const std::exception& error) {
      // AbortWork rolls back what the engine kept; nothing of the run counts as written.
      std::string text = error.what();
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::erase(text, '\r');
      throw EDestinationFailure("The rows replacing the table could not be committed: " + text);
    }
    FEnclosed = false;
    odbc.SetAutoCommit(true);
  }
  AfterFinish();
}

void TUniDBWriter::AbortWork() noexcept {
  if (FExecutor) {
    FExecutor->Abort();
    FExecutor.reset();
  }
  const std::string table = GetDestDescription().substr(std::string_view("To Table: ").size());
  if (FEnclosed) {
    FEnclosed = false;
    try {
      if (FConnection != nullptr && FConnection->Connected()) {
        FConnection->Odbc().Rollback();
        FConnection->Odbc().SetAutoCommit(true);
      }
      foundation::TLog::Global().Info(table +
                                      ": the run failed, the table keeps its rows as before it");
    } catch (const std::exception& error) {
      foundation::TLog::Global().Error(std::string("Rollback failed: ") + error.what());
    }
  } else if (FEmptiedAtOnce) {
    // The engine empties the table for good at once: the documented price of Replace there.
    foundation::TLog::Global().Error(
        table +
        ": the run failed after the table was emptied; it holds only the rows written "
        "before the failure");
  }
  FEmptiedAtOnce = false;
}

std::int64_t TUniDBWriter::RowsNotDurable() const {
  // Inside the Replace's transaction no row is durable before the end.
  if (FEnclosed) return FRowIndex;
  return FExecutor ? FExecutor->PendingRows() : 0;
}

void TUniDBWriter::SetValue(int columnIndex, const std::string& value) {
  if (FExecutor) FExecutor->SetValue(FRowIndex, columnIndex, value);
}

void TUniDBWriter::SetNull(int columnIndex) {
  if (FExecutor) FExecutor->SetNull(FRowIndex, columnIndex);
}

void TUniDBWriter::Write() {
  if (FExecutor) FExecutor->WriteRow(FRowIndex);
  ++FRowIndex;
}

}  // namespace conversion
