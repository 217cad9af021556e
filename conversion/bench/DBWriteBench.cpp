// Writing 200,000 rows x 10 mixed columns into the test database: through the database writer
// with each strategy, and through a plain prepared INSERT loop over bare ODBC calls with the
// same commits (every 1000 rows) in the same run for comparison. Needs the test database (eval
// "$(scripts/services/postgres.sh start)"). Rows are made as texts on the fly, as a reader hands
// them over, so peak memory (maxrss) shows what writing itself keeps. Also: the delimited text
// reader over a 1,000,000-row file (scripts/bench-dbwrite.sh times Python's csv module over the
// same file).
#include "conversion/UDBWriter.h"
#include "conversion/UFileReader.h"
#include "conversion/UTableStruct.h"

#include "database/UConnection.h"

#include "foundation/URttiUtil.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCommitInterval = 1000;  // the DB2 dialect's commit interval
constexpr std::size_t kColumns = 10;
constexpr const char* kCreate =
    "create schema if not exists bench; drop table if exists bench.write10; "
    "create unlogged table bench.write10 (id bigint, qty integer, price numeric(14,2), "
    "name varchar(30), hash varchar(40), day date, stamp timestamp, ratio double precision, "
    "code varchar(3), small smallint)";

using TRow = std::array<std::string, kColumns>;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

std::string ConnectionText() {
  return "DSN=" + Env("BRANNOCH_TEST_DSN") + ";UID=db2inst1;PWD=secret;";
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string Number(double value) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// Row n as a reader gives it: texts in the database's own forms.
void MakeRow(std::int64_t n, TRow& row) {
  char text[64];
  row[0] = std::to_string(n);
  row[1] = std::to_string(n % 1000);
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(n * 125 / 100),
                static_cast<long long>(n * 125 % 100));
  row[2] = text;
  row[3] = "name " + row[0];
  std::snprintf(text, sizeof text, "%016llx%016llx",
                static_cast<unsigned long long>(n * 0x9E3779B97F4A7C15ULL),
                static_cast<unsigned long long>(n * 0xC2B2AE3D27D4EB4FULL));
  row[4] = text;
  std::snprintf(text, sizeof text, "20%02lld-%02lld-%02lld", static_cast<long long>(n % 30),
                static_cast<long long>(n % 12 + 1), static_cast<long long>(n % 28 + 1));
  row[5] = text;
  std::snprintf(text, sizeof text, "2020-01-01 %02lld:%02lld:%02lld.%06lld",
                static_cast<long long>(n / 3600 % 24), static_cast<long long>(n / 60 % 60),
                static_cast<long long>(n % 60), static_cast<long long>(n % 1000000));
  row[6] = text;
  row[7] = Number(static_cast<double>(n) / 7.0);
  row[8] = "C" + std::to_string(n % 10);
  row[9] = std::to_string(n % 100);
}

bool Prepare(benchmark::State& state, database::TConnection& connection) {
  if (Env("BRANNOCH_TEST_DSN").empty()) {
    state.SkipWithError("the test database is not running");
    return false;
  }
  connection.SetProviderName("DB2");
  connection.ConnectWith(ConnectionText());
  return true;
}

void Recreate(database::TConnection& connection) {
  connection.Odbc().SetAutoCommit(true);
  platform::TOdbcStatement statement(connection.Odbc());
  statement.Execute(kCreate);
}

std::int64_t CountRows(database::TConnection& connection) {
  platform::TOdbcStatement statement(connection.Odbc());
  statement.Execute("select count(*) from bench.write10");
  statement.Fetch();
  return std::stoll(std::string(statement.Text(0)));
}

void Report(benchmark::State& state, std::int64_t rows) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["maxrss_kB"] = static_cast<double>(PeakRssKb());
}

// The writer of the engine with the strategy; args: rows.
void WriteThroughWriter(benchmark::State& state, const char* engine, const char* mode) {
  database::TConnection connection;
  if (!Prepare(state, connection)) return;
  connection.SetProviderName(engine);
  const std::int64_t count = state.range(0);
  conversion::TTableStruct structure;
  structure.SetDBType(engine);
  structure.SetSchema("bench");
  structure.SetTableName("write10");
  structure.SetDestMode("Insert");
  using foundation::TFieldType;
  const std::pair<const char*, TFieldType> columns[kColumns] = {
      {"id", TFieldType::ftLargeint},     {"qty", TFieldType::ftInteger},
      {"price", TFieldType::ftBCD},       {"name", TFieldType::ftString},
      {"hash", TFieldType::ftString},     {"day", TFieldType::ftDate},
      {"stamp", TFieldType::ftTimeStamp}, {"ratio", TFieldType::ftFloat},
      {"code", TFieldType::ftString},     {"small", TFieldType::ftSmallint}};
  std::vector<std::string> names;
  for (const auto& [name, type] : columns) {
    names.push_back(name);
    structure.FieldTypes()[name] = type;
  }
  structure.SetFieldNames(names);
  TRow row;
  std::int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Recreate(connection);
    state.ResumeTiming();
    auto writer =
        foundation::TRttiUtil::CreateAs<conversion::TUniDBWriter>("UDB2Writer.TDB2Writer");
    writer->SetTableStruct(&structure);
    writer->SetConnection(&connection);
    writer->SetWriteMode(mode);
    writer->BeforeWork();
    for (std::int64_t n = 1; n <= count; ++n) {
      MakeRow(n, row);
      writer->BeginRecord();
      for (std::size_t column = 0; column < kColumns; ++column)
        writer->SetValue(static_cast<int>(column), row[column]);
      writer->Write();
    }
    writer->AfterWork();
    written += count;
  }
  if (CountRows(connection) != count) state.SkipWithError("wrong row count");
  Report(state, written);
}

void BM_WriterOneByOne(benchmark::State& state) {
  WriteThroughWriter(state, "DB2", "one_by_one");
}
void BM_WriterBatchOperate(benchmark::State& state) {
  WriteThroughWriter(state, "DB2", "batch_operate");
}
void BM_WriterLoader(benchmark::State& state) {
  WriteThroughWriter(state, "DB2", "loader");
}
void BM_WriterValuesArray(benchmark::State& state) {
  WriteThroughWriter(state, "Postgres", "values_array");
}

// The peer: one prepared INSERT, every value bound once as text, executed per row, a commit
// every 1000 rows.
void BM_PlainPreparedInsert(benchmark::State& state) {
  database::TConnection connection;
  if (!Prepare(state, connection)) return;
  const std::int64_t count = state.range(0);
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const std::string text = ConnectionText();
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0,
                                      nullptr, SQL_DRIVER_NOPROMPT))) {
    state.SkipWithError("connect failed");
    return;
  }
  constexpr SQLLEN kWidth = 64;
  std::array<std::array<char, kWidth>, kColumns> buffers{};
  std::array<SQLLEN, kColumns> lengths{};
  TRow row;
  std::int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Recreate(connection);
    state.ResumeTiming();
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLPrepare(stmt, (SQLCHAR*)"insert into bench.write10 values (?,?,?,?,?,?,?,?,?,?)", SQL_NTS);
    for (std::size_t column = 0; column < kColumns; ++column)
      SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                       SQL_VARCHAR, kWidth, 0, buffers[column].data(), kWidth, &lengths[column]);
    for (std::int64_t n = 1; n <= count; ++n) {
      MakeRow(n, row);
      for (std::size_t column = 0; column < kColumns; ++column) {
        std::memcpy(buffers[column].data(), row[column].data(), row[column].size());
        lengths[column] = static_cast<SQLLEN>(row[column].size());
      }
      if (!SQL_SUCCEEDED(SQLExecute(stmt))) {
        state.SkipWithError("insert failed");
        break;
      }
      if (n % kCommitInterval == 0) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    written += count;
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (CountRows(connection) != count) state.SkipWithError("wrong row count");
  Report(state, written);
}

// The peer of the batch strategies: the same prepared INSERT run with column-wise parameter
// arrays of 1000 rows as text, a commit after each array.
void BM_PlainParamArray(benchmark::State& state) {
  database::TConnection connection;
  if (!Prepare(state, connection)) return;
  const std::int64_t count = state.range(0);
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const std::string text = ConnectionText();
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0,
                                      nullptr, SQL_DRIVER_NOPROMPT))) {
    state.SkipWithError("connect failed");
    return;
  }
  constexpr SQLLEN kWidth = 64;
  constexpr std::size_t kArray = kCommitInterval;
  std::vector<std::vector<char>> buffers(kColumns, std::vector<char>(kWidth * kArray));
  std::vector<std::vector<SQLLEN>> lengths(kColumns, std::vector<SQLLEN>(kArray));
  TRow row;
  std::int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Recreate(connection);
    state.ResumeTiming();
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLPrepare(stmt, (SQLCHAR*)"insert into bench.write10 values (?,?,?,?,?,?,?,?,?,?)", SQL_NTS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    for (std::size_t column = 0; column < kColumns; ++column)
      SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                       SQL_VARCHAR, kWidth, 0, buffers[column].data(), kWidth,
                       lengths[column].data());
    std::size_t filled = 0;
    const auto flush = [&] {
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(filled), 0);
      const bool ok = SQL_SUCCEEDED(SQLExecute(stmt));
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
      filled = 0;
      return ok;
    };
    for (std::int64_t n = 1; n <= count; ++n) {
      MakeRow(n, row);
      for (std::size_t column = 0; column < kColumns; ++column) {
        std::memcpy(buffers[column].data() + filled * kWidth, row[column].data(),
                    row[column].size());
        lengths[column][filled] = static_cast<SQLLEN>(row[column].size());
      }
      if (++filled == kArray && !flush()) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (filled > 0 && !flush()) state.SkipWithError("insert failed");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    written += count;
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (CountRows(connection) != count) state.SkipWithError("wrong row count");
  Report(state, written);
}

// The delimited text reader over a file of 1,000,000 rows x 10 columns (made once, in the
// system's temporary folder, written as Python's csv module writes).
void BM_TxtFileReader(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("brannoch_bench_rows_" + std::to_string(count) + ".csv"))
                               .string();
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path + ".part", std::ios::binary);
    out << "id,qty,price,name,hash,day,stamp,ratio,code,small\r\n";
    TRow row;
    for (std::int64_t n = 1; n <= count; ++n) {
      MakeRow(n, row);
      // Every fourth name quoted with a comma and a doubled quote inside, as csv writes it.
      if (n % 4 == 0) row[3] = "\"" + row[3] + ", \"\"q\"\"\"";
      for (std::size_t column = 0; column < kColumns; ++column)
        out << (column > 0 ? "," : "") << row[column];
      out << "\r\n";
    }
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  std::int64_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    conversion::TTxtFileReader reader;
    reader.SetFileName(path);
    reader.Open();
    for (; reader.HasNext(); reader.Next()) {
      for (int column = 0; column < reader.GetColumnCount(); ++column)
        bytes += reader.GetValue(column).size();
      ++rows;
    }
    reader.Close();
  }
  if (rows != count * state.iterations()) state.SkipWithError("wrong row count");
  benchmark::DoNotOptimize(bytes);
  Report(state, rows);
}

}  // namespace

BENCHMARK(BM_PlainPreparedInsert)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_PlainParamArray)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_WriterOneByOne)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_WriterBatchOperate)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_WriterLoader)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_WriterValuesArray)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_TxtFileReader)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
