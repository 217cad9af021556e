// The strategies that gather rows before they reach the database (parameter arrays, loader-sized
// arrays, multi-row INSERTs) and the update-then-insert strategy.
#include "conversion/UDBWriteExecutor.h"

#include "conversion/EConversion.h"
#include "conversion/UDigitBytes_p.h"

#include "database/UConnection.h"
#include "database/UDBHelper.h"

#include "foundation/UDateFormatParser.h"
#include "foundation/UDateTime.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

#include <bit>
#include <cstring>

namespace conversion {

namespace {

constexpr int kBatchOperateRows = 1000;  // the array size of one execution
constexpr int kLoaderRows = 2000;        // the loader's load interval
constexpr int kValuesArrayRows = 500;    // rows per multi-row INSERT

}  // namespace

// --- parameter arrays -----------------------------------------------------------------------

TBatchOperateExecutor::TBatchOperateExecutor() {
  FBatchSize = kBatchOperateRows;
  FName = "TBatchOperateExecutor";
}

TBatchOperateExecutor::~TBatchOperateExecutor() = default;

void TBatchOperateExecutor::Start() {
  FSql = ExecutedInsert(FSqlCreator->GetInsertParamTemplate());
  // Each array is a transaction of its own, so that a failing one can be taken back whole.
  PrepareRows([this](platform::TOdbcConnection&) { BeginRows(); });
  FArrays = true;
  // Values are checked by their binding alone: CheckValue is not asked.
  CheckOnly(std::vector<char>(FFieldNames.size(), 0));
}

void TBatchOperateExecutor::WriteRow(std::int64_t rowIndex) {
  FLastRowIndex = rowIndex;
  EnsureRow();
  FRowOpen = false;
  if (FRows.RowCount() < static_cast<std::size_t>(FBatchSize)) return;
  try {
    Flush();
  } catch (const EDestinationFailure&) {
    // This row is the array's last: lost with it, and not yet counted by the caller.
    if (FLostRows > 0) --FLostRows;
    throw;
  }
}

void TBatchOperateExecutor::Flush() {
  if (FRowOpen) {
    // A row whose values failed is not part of the batch.
    FRows.Truncate(FRows.RowCount() - 1);
    FRowOpen = false;
  }
  if (FRows.RowCount() == 0) return;
  // The array is done with whatever happens below: rows kept after a failure would be sent
  // again with every later row (time growing with the square of the rows, rows doubled).
  // Whatever ends the array early ends the item: its remaining rows are lost, not row errors.
  std::size_t done = 0;  // rows written alone, or handed back, before a failure
  try {
    FlushArray(done);
  } catch (const std::exception& error) {
    FLostRows += static_cast<std::int64_t>(FRows.RowCount() - done);
    FRows.Clear();
    if (dynamic_cast<const EDestinationFailure*>(&error) != nullptr) throw;
    throw EDestinationFailure(error.what());
  }
  FRows.Clear();
}

void TBatchOperateExecutor::FlushArray(std::size_t& done) {
  bool written = false;
  if (FArrays) {
    try {
      written = FStatement->ExecuteParamArray(FRows);
      FArrays = written;
      if (written) CommitRows();
    } catch (const std::exception& error) {
      CheckDestination(error);
      foundation::TLog::Global().Debug(
          std::string(FName) + ": the array of " + std::to_string(FRows.RowCount()) +
          " rows failed, its rows are written one by one: " + error.what());
      RollbackRows();
      written = false;
    }
  }
  if (!written) WriteRowsAlone(done);
  if (written) done = FRows.RowCount();
}

void TBatchOperateExecutor::WriteRowsAlone(std::size_t& done) {
  SetStatementsAlone(true);
  for (std::size_t slot = 0; slot < FRows.RowCount(); ++slot) {
    try {
      ExecuteAlone([&] { FStatement->ExecuteWithParams(FRows, slot, false); });
    } catch (const std::exception& error) {
      CheckDestination(error);
      ReportRow(slot, StatementFailure(FSql, error.what()));
    }
    done = slot + 1;
  }
  SetStatementsAlone(false);
}

void TBatchOperateExecutor::Finish() {
  Flush();
  EndRows();
  FStatement.reset();
}

void TBatchOperateExecutor::Abort() noexcept {
  try {
    // Enclosed, the writer rolls back the transaction it began.
    if (!FEnclosed && FConnection != nullptr && FConnection->Connected()) {
      FConnection->Odbc().Rollback();
      FConnection->Odbc().SetAutoCommit(true);
    }
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error(std::string("Rollback failed: ") + error.what());
  }
  FStatement.reset();
}

TLoaderExecutor::TLoaderExecutor() {
  SetBatchSize(kLoaderRows);
  FName = "TLoaderExecutor";
}

void TLoaderExecutor::Start() {
  TBatchOperateExecutor::Start();
  // CheckValue is not asked about the values of a column known to hold no dates.
  std::vector<char> checked(FFieldNames.size(), 1);
  for (std::size_t column = 0; column < checked.size(); ++column) {
    const foundation::TFieldType type = FSqlCreator->GetFieldTypeOf(static_cast<int>(column));
    if (type != foundation::TFieldType::ftUnknown && !foundation::IsDateTimeType(type))
      checked[column] = 0;
  }
  CheckOnly(std::move(checked));
}

namespace {

// Date formats whose values put each digit at a fixed place, as layouts: Y M D h m s f are the
// digits of year, month, day, hour, minute, second and fraction, every other character stands
// for itself. A value that fits its column's layout and names a real date and time is one the
// format's pattern takes too (two-digit parts within their ranges); any other value goes to
// the pattern, which decides as it always has.
struct TDateLayout {
  const char* Format;  // canonical name
  const char* Layout;
};

constexpr TDateLayout kDateLayouts[] = {
    {"yyyy-mm-dd", "YYYY-MM-DD"},
    {"yyyy-mm-dd hh24:mi", "YYYY-MM-DD hh:mm"},
    {"yyyy-mm-dd hh24:mi:ss", "YYYY-MM-DD hh:mm:ss"},
    {"yyyy-mm-dd hh24:mi:ss.f", "YYYY-MM-DD hh:mm:ss.f"},
    {"yyyy-mm-dd hh24:mi:ss.ff", "YYYY-MM-DD hh:mm:ss.ff"},
    {"yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD hh:mm:ss.fff"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD hh:mm:ss.ffffff"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "YYYY-MM-DD hh:mm:ss.fffffff"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "YYYY-MM-DD hh:mm:ss.fffffffff"},
    {"yyyy-mm-ddThh24:mi:ss.fff", "YYYY-MM-DDThh:mm:ss.fff"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "YYYY-MM-DD-hh.mm.ss.ffffff"},
    {"yyyy/mm/dd", "YYYY/MM/DD"},
    {"yyyy.mm.dd", "YYYY.MM.DD"},
    {"mm/dd/yyyy", "MM/DD/YYYY"},
    {"mm-dd-yyyy", "MM-DD-YYYY"},
    {"dd/mm/yyyy", "DD/MM/YYYY"},
    {"dd.mm.yyyy", "DD.MM.YYYY"},
    {"dd-mm-yyyy", "DD-MM-YYYY"},
    {"hh24:mi:ss", "hh:mm:ss"},
};

// A layout's places are counted in bytes.
constexpr bool LayoutsAreShort() {
  for (const TDateLayout& layout : kDateLayouts)
    if (std::string_view(layout.Layout).size() > 255) return false;
  return true;
}
static_assert(LayoutsAreShort());

const char* LayoutOf(const std::string& format) {
  for (const TDateLayout& layout : kDateLayouts)
    if (platform::SameTextIgnoringCase(format, layout.Format)) return layout.Layout;
  return nullptr;
}

}  // namespace

TLoaderExecutor::TDateLayoutCode TLoaderExecutor::CompileLayout(const char* layout) {
  TDateLayoutCode code;
  code.Places = layout;
  // Parts the layout has start at 0 and take its digits; the others keep the defaults.
  code.Defaults = {1900, 1, 1, 0, 0, 0, 0};
  for (std::size_t at = 0; at < code.Places.size(); ++at) {
    const std::size_t part = std::string_view("YMDhmsf").find(code.Places[at]);
    if (part == std::string_view::npos) {
      code.Literals.push_back(static_cast<std::uint8_t>(at));
      continue;
    }
    code.Defaults[part] = 0;
    if (!code.Runs.empty() && code.Runs.back().Part == part &&
        code.Runs.back().At + code.Runs.back().Length == at) {
      ++code.Runs.back().Length;
      continue;
    }
    code.Runs.push_back({static_cast<std::uint8_t>(part), static_cast<std::uint8_t>(at), 1});
  }
  if (code.Places.size() <= 8 * code.DigitPlaces.size()) {
    code.InWords = true;
    for (std::size_t at = 0; at < code.Places.size(); ++at) {
      const unsigned shift = 8 * (at % 8);
      if (std::string_view("YMDhmsf").find(code.Places[at]) != std::string_view::npos) {
        code.DigitPlaces[at / 8] |= std::uint64_t{0x80} << shift;
      } else {
        code.LiteralPlaces[at / 8] |= std::uint64_t{0xFF} << shift;
        code.LiteralBytes[at / 8] |= std::uint64_t{static_cast<unsigned char>(code.Places[at])}
                                     << shift;
      }
    }
  }
  return code;
}

bool TLoaderExecutor::IsRealDate(std::string_view text, const TDateLayoutCode& code) {
  constexpr std::uint8_t kFractionPart = 6;
  // Asked for every date of a run: every place holds a digit or its own character first, then
  // the parts' digits are read.
  if (text.size() != code.Places.size()) return false;
  if (code.InWords && std::endian::native == std::endian::little) {
    // Every place at once: eight characters a word, the first the word's lowest byte.
    std::array<std::uint64_t, 4> words{};
    const std::size_t size = text.size();
    std::size_t whole = 0;
    for (; 8 * whole + 8 <= size; ++whole) std::memcpy(&words[whole], text.data() + 8 * whole, 8);
    if (const std::size_t rest = size - 8 * whole; rest != 0) {
      if (whole == 0) {
        std::memcpy(&words[0], text.data(), rest);
      } else {
        // The last eight characters, without those of the word before.
        std::uint64_t last = 0;
        std::memcpy(&last, text.data() + size - 8, 8);
        words[whole] = last >> (8 * (8 - rest));
      }
    }
    std::uint64_t wrong = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint64_t word = words[i];
      wrong |= (NonDigitBytes(word) & code.DigitPlaces[i]) |
               ((word ^ code.LiteralBytes[i]) & code.LiteralPlaces[i]);
    }
    if (wrong != 0) return false;
  } else {
    for (const std::uint8_t at : code.Literals)
      if (text[at] != code.Places[at]) return false;
    for (const TDateLayoutCode::TRun& run : code.Runs)
      for (std::size_t at = run.At; at < run.At + run.Length; ++at)
        if (text[at] < '0' || text[at] > '9') return false;
  }
  // Every place holds its digit now. What the fraction's digits are does not matter.
  std::array<int, 7> parts = code.Defaults;  // year, month, day, hour, minute, second, fraction
  for (const TDateLayoutCode::TRun& run : code.Runs) {
    if (run.Part == kFractionPart) continue;
    const char* const digits = text.data() + run.At;
    int value = parts[run.Part];
    if (run.Length == 2) {
      value = value * 100 + (digits[0] - '0') * 10 + (digits[1] - '0');
    } else {
      for (std::size_t at = 0; at < run.Length; ++at) value = value * 10 + (digits[at] - '0');
    }
    parts[run.Part] = value;
  }
  // The date and time the parts name exist (the checks of the date and time encoders).
  const int year = parts[0];
  const int month = parts[1];
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && parts[2] >= 1 &&
         parts[2] <= foundation::DaysInMonth(year, month) && parts[3] < 24 && parts[4] < 60 &&
         parts[5] < 60;
}

void TLoaderExecutor::CheckValue(int columnIndex, const std::string& text) {
  // Asked for every value of a column that may hold dates: one found to hold none costs a look.
  const auto index = static_cast<std::size_t>(columnIndex);
  if (index < FDateColumns.size() && FDateColumns[index].HoldsDates == 0) return;
  CheckDate(index, text);
}

void TLoaderExecutor::CheckDate(std::size_t index, const std::string& text) {
  // Which columns hold dates, and in which layout, is looked up once, not for every value.
  const int columnIndex = static_cast<int>(index);
  if (FDateColumns.size() <= index) {
    FDateColumns.resize(FFieldNames.size() > index ? FFieldNames.size() : index + 1);
  }
  TDateColumn& column = FDateColumns[index];
  if (column.HoldsDates < 0) {
    const foundation::TFieldType type = FSqlCreator->GetFieldTypeOf(columnIndex);
    column.HoldsDates =
        type != foundation::TFieldType::ftUnknown && foundation::IsDateTimeType(type) ? 1 : 0;
  }
  if (column.HoldsDates == 0) return;
  const std::string_view value = foundation::TrimmedView(text);
  if (!column.LayoutKnown) {
    // The column's format is fixed by its first date (ParseDate below) when none was given.
    const std::string format =
        FSqlCreator->DateFormats().Value(FSqlCreator->ColumnNames().at(index));
    if (!format.empty()) {
      const std::string canonical =
          FSqlCreator->TableStruct()->DateParser().CanonicalFormat(format);
      if (const char* layout = LayoutOf(canonical.empty() ? format : canonical))
        column.Layout = CompileLayout(layout);
      column.LayoutKnown = true;
    }
  }
  if (!column.Layout.Places.empty() && IsRealDate(value, column.Layout)) return;
  const std::string trimmed(value);
  if (TSqlCreator::MayBeNullDateText(trimmed)) {
    const std::string lower = platform::LowerCaseText(trimmed);
    if (TSqlCreator::IsNullDateText(lower) || foundation::IsNullText(lower)) return;
  }
  // The loader takes dates, not texts: one that does not parse is the row's error.
  FSqlCreator->ParseDate(columnIndex, trimmed);
}

// --- multi-row INSERT -----------------------------------------------------------------------

TValuesArrayExecutor::TValuesArrayExecutor() {
  FBatchSize = kValuesArrayRows;
}

TValuesArrayExecutor::~TValuesArrayExecutor() = default;

void TValuesArrayExecutor::Start() {
  std::string sql = FSqlCreator->GetStatementTemplate();
  FValuesAt = FSqlCreator->ValuesKeywordAt();
  if (FValuesAt == 0)
    throw EConversion("values_array writes INSERT statements only; the destination mode is " +
                      FSqlCreator->DestMode());
  FHead = sql.substr(0, FValuesAt) + "values";
  if (platform::LowerCaseText(FConnection->ProviderName()) == "mysql" &&
      FHead.starts_with("insert into"))
    FHead.replace(0, 11, "insert ignore into");
  FValuesAt += std::string_view("values").size();
  FRow = std::make_unique<TSqlStatement>(FSqlCreator->NewStatement());
  FStatement = std::make_unique<platform::TOdbcStatement>(FConnection->Odbc());
  SetStatementsAlone(true);
  FRowParts.assign(static_cast<std::size_t>(FBatchSize), {});
  FPending = 0;
  FRowStarted = false;
}

void TValuesArrayExecutor::SetValue(std::int64_t, int columnIndex, const std::string& text) {
  StartRow();
  KeepText(FPending, columnIndex, text);
  FSqlCreator->FillValue(*FRow, columnIndex, text);
}

void TValuesArrayExecutor::SetNull(std::int64_t, int columnIndex) {
  StartRow();
  KeepText(FPending, columnIndex, "");
  FSqlCreator->FillNull(*FRow, columnIndex);
}

void TValuesArrayExecutor::StartRow() {
  if (FRowStarted) return;
  ClearKept(FPending);
  FRowStarted = true;
}

void TValuesArrayExecutor::WriteRow(std::int64_t rowIndex) {
  FLastRowIndex = rowIndex;
  StartRow();
  FRowStarted = false;
  std::string& part = FRowParts[FPending];
  part = "\r\n";
  const std::string statement = FRow->Text();
  part.append(statement, FValuesAt);
  FRow->Reset();
  if (++FPending < static_cast<std::size_t>(FBatchSize)) return;
  try {
    Flush();
  } catch (const EDestinationFailure&) {
    // This row is the statement's last: lost with it, and not yet counted by the caller.
    if (FLostRows > 0) --FLostRows;
    throw;
  }
}

void TValuesArrayExecutor::Flush() {
  if (FPending == 0) return;
  FBuffer = FHead;
  for (std::size_t row = 0; row < FPending; ++row) {
    if (row > 0) FBuffer += ",";
    FBuffer += FRowParts[row];
  }
  const std::size_t pending = FPending;
  FPending = 0;  // done with, whatever happens below
  try {
    ExecuteAlone([&] { FStatement->Execute(FBuffer); });
  } catch (const std::exception& error) {
    FLostRows += static_cast<std::int64_t>(pending);
    CheckDestination(error);
    FLostRows -= static_cast<std::int64_t>(pending);
    foundation::TLog::Global().Debug(
        "TValuesArrayExecutor: the INSERT of " + std::to_string(pending) +
        " rows failed, its rows are written one by one: " + error.what());
    // One statement is all or nothing: no row of it is in the table.
    for (std::size_t row = 0; row < pending; ++row) {
      const std::string single = FHead + FRowParts[row];
      try {
        ExecuteAlone([&] { FStatement->Execute(single); });
      } catch (const std::exception& rowError) {
        FLostRows += static_cast<std::int64_t>(pending - row);
        CheckDestination(rowError);
        FLostRows -= static_cast<std::int64_t>(pending - row);
        ReportRow(row, StatementFailure(single, rowError.what()));
      }
    }
  }
}

void TValuesArrayExecutor::Finish() {
  Flush();
  FStatement.reset();
}

// --- update, else insert --------------------------------------------------------------------

TSimpleUpsertExecutor::TSimpleUpsertExecutor() = default;
TSimpleUpsertExecutor::~TSimpleUpsertExecutor() = default;

void TSimpleUpsertExecutor::Start() {
  FSqlCreator->Prepare();
  FUpdateTemplate = FSqlCreator->GetUpdateTemplate();
  FUpdate = std::make_unique<TSqlStatement>(FSqlCreator->NewStatement());
  // A creator keeps one template: the INSERT has one of its own.
  FInsertCreator = std::make_unique<TSqlCreator>();
  FInsertCreator->SetTableStruct(FSqlCreator->TableStruct());
  FInsertTemplate = FInsertCreator->GetInsertTemplate();
  FInsert = std::make_unique<TSqlStatement>(FInsertCreator->NewStatement());
  SetStatementsAlone(true);
  FStatement = std::make_unique<platform::TOdbcStatement>(FConnection->Odbc());
}

void TSimpleUpsertExecutor::SetValue(std::int64_t, int columnIndex, const std::string& text) {
  FSqlCreator->FillValue(*FUpdate, columnIndex, text);
  FInsertCreator->FillValue(*FInsert, columnIndex, text);
}

void TSimpleUpsertExecutor::SetNull(std::int64_t, int columnIndex) {
  FSqlCreator->FillNull(*FUpdate, columnIndex);
  FInsertCreator->FillNull(*FInsert, columnIndex);
}

void TSimpleUpsertExecutor::WriteRow(std::int64_t rowIndex) {
  FLastRowIndex = rowIndex;
  std::string sql = FUpdate->Text();
  try {
    ExecuteAlone([&] {
      FStatement->Execute(sql);
      if (FStatement->AffectedRows() <= 0) {
        sql = FInsert->Text();
        FStatement->Execute(sql);
      }
    });
  } catch (const std::exception& error) {
    FUpdate->Reset();
    FInsert->Reset();
    CheckDestination(error);
    throw EConversion(StatementFailure(sql, error.what()));
  }
  FUpdate->Reset();
  FInsert->Reset();
}

}  // namespace conversion
