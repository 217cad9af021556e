#include "conversion/UDBWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "database/UConnection.h"
#include "database/UDBHelper.h"

#include "foundation/ULog.h"

#include "platform/TextCase.h"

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
  FExecutor->Start();
}

void TUniDBWriter::PrepareTable() {
  if (platform::LowerCaseText(GetDestMode()) != "replace") return;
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
  AfterFinish();
}

void TUniDBWriter::AbortWork() noexcept {
  if (!FExecutor) return;
  FExecutor->Abort();
  FExecutor.reset();
}

std::int64_t TUniDBWriter::RowsNotDurable() const {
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
