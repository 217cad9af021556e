// Writing 200,000 rows x 10 mixed columns into the test database through the database writer
// with each strategy (scripts/bench-dbwrite.sh runs each in a process of its own against the
// plain ODBC loop of scripts/bench/plain_insert.c, which makes the same rows). Needs the test
// database (eval "$(scripts/services/postgres.sh start)"). Rows are made as texts on the fly, as
// a reader hands them over, so peak memory (maxrss) shows what writing itself keeps. Also: the
// delimited text reader over a 1,000,000-row file (scripts/bench-dbwrite.sh times Python's csv
// module over the same file).
#include "conversion/UDBWriter.h"
#include "conversion/UFileReader.h"
#include "conversion/UTableStruct.h"

#include "database/UConnection.h"

#include "foundation/URttiUtil.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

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

// Row n as a reader gives it: texts in the database's own forms, made as the plain loop of
// scripts/bench/plain_insert.c makes them (the same formats, so that both spend the same on them;
// the ratio as 17 significant digits).
void MakeRow(std::int64_t n, TRow& row) {
  const auto v = static_cast<long long>(n);
  char text[64];
  const auto put = [&](std::string& value, int length) {
    value.assign(text, static_cast<std::size_t>(length));
  };
  put(row[0], std::snprintf(text, sizeof text, "%lld", v));
  put(row[1], std::snprintf(text, sizeof text, "%lld", v % 1000));
  put(row[2], std::snprintf(text, sizeof text, "%lld.%02lld", v * 125 / 100, v * 125 % 100));
  put(row[3], std::snprintf(text, sizeof text, "name %lld", v));
  put(row[4], std::snprintf(text, sizeof text, "%016llx%016llx",
                            static_cast<unsigned long long>(v) * 0x9E3779B97F4A7C15ULL,
                            static_cast<unsigned long long>(v) * 0xC2B2AE3D27D4EB4FULL));
  put(row[5],
      std::snprintf(text, sizeof text, "20%02lld-%02lld-%02lld", v % 30, v % 12 + 1, v % 28 + 1));
  put(row[6], std::snprintf(text, sizeof text, "2020-01-01 %02lld:%02lld:%02lld.%06lld",
                            v / 3600 % 24, v / 60 % 60, v % 60, v % 1000000));
  put(row[7], std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v) / 7.0));
  put(row[8], std::snprintf(text, sizeof text, "C%lld", v % 10));
  put(row[9], std::snprintf(text, sizeof text, "%lld", v % 100));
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
