// Reading 1,000,000 rows x 10 columns from the test database as text: through TQuery, and
// through a plain block-fetch ODBC loop over the same query in the same run for comparison.
// Needs the test database (eval "$(scripts/services/postgres.sh start)"); the table is made
// once, on the first run. Rates are per wall-clock second (the server works in another
// process); peak memory (maxrss) is reported to show that reading stays flat.
#include "database/UConnection.h"
#include "database/UQuery.h"
#include "database/UScript.h"
#include "database/UUniProvider.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;
constexpr const char* kQuery = "select * from bench.rows1m";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

std::string ConnectionText() {
  return "DSN=" + Env("BRANNOCH_TEST_DSN") + ";UID=db2inst1;PWD=secret;";
}

class TBenchDsnUniProvider : public database::TUniProvider {
 public:
  using TUniProvider::TUniProvider;
  std::string ConnectionString(const database::TConnection&) const override {
    return ConnectionText();
  }
};

const bool registered = [] {
  foundation::TRttiUtil::RegisterFactory(
      database::TUniProvider::ClassNameFor("BenchDsn"), nullptr,
      [](foundation::TComponent* owner) -> std::unique_ptr<foundation::TComponent> {
        return std::make_unique<TBenchDsnUniProvider>(owner);
      });
  return true;
}();

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool Prepare(benchmark::State& state, database::TConnection& connection) {
  if (Env("BRANNOCH_TEST_DSN").empty()) {
    state.SkipWithError("the test database is not running");
    return false;
  }
  connection.SetProviderName("BenchDsn");
  connection.Connect();
  database::TScript script(&connection);
  script.SetSQL(
      "create schema if not exists bench;\n"
      "create unlogged table if not exists bench.rows1m as\n"
      "select n::bigint as id, (n % 1000)::integer as qty, (n * 1.25)::numeric(14,2) as price,\n"
      "  ('name ' || n)::varchar(30) as name, md5(n::text)::varchar(40) as hash,\n"
      "  (date '2020-01-01' + (n % 1000)) as day,\n"
      "  (timestamp '2020-01-01 00:00:00' + n * interval '1 second') as stamp,\n"
      "  (n / 7.0)::double precision as ratio, ('C' || (n % 10))::varchar(3) as code,\n"
      "  (n % 100)::smallint as small\n"
      "from generate_series(1, 1000000) as n;\n");
  script.Execute();
  return true;
}

void BM_QueryReadAsText(benchmark::State& state) {
  database::TConnection connection;
  if (!Prepare(state, connection)) return;
  std::int64_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    database::TQuery query(&connection);
    query.SetSQL(kQuery);
    query.Open();
    const std::size_t fields = query.FieldCount();
    for (; !query.Eof(); query.Next()) {
      for (std::size_t index = 0; index < fields; ++index)
        bytes += query.Fields(index).Text().size();
      ++rows;
    }
  }
  if (rows != kRows * state.iterations()) state.SkipWithError("wrong row count");
  benchmark::DoNotOptimize(bytes);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["maxrss_kB"] = static_cast<double>(PeakRssKb());
}

// The same query through the loop a user writes against ODBC: every column bound as SQL_C_CHAR
// text, 256 rows a fetch set before the statement runs.
void BM_PlainOdbcBlockFetch(benchmark::State& state) {
  database::TConnection connection;
  if (!Prepare(state, connection)) return;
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
  constexpr SQLULEN kBlock = 256;
  constexpr SQLLEN kWidth = 256;
  std::int64_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLExecDirect(stmt, (SQLCHAR*)kQuery, SQL_NTS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::vector<unsigned char>> buffers(static_cast<std::size_t>(columns),
                                                    std::vector<unsigned char>(kWidth * kBlock));
    std::vector<std::vector<SQLLEN>> lengths(static_cast<std::size_t>(columns),
                                             std::vector<SQLLEN>(kBlock));
    for (SQLSMALLINT column = 0; column < columns; ++column)
      SQLBindCol(stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR,
                 buffers[static_cast<std::size_t>(column)].data(), kWidth,
                 lengths[static_cast<std::size_t>(column)].data());
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      for (SQLULEN row = 0; row < fetched; ++row)
        for (SQLSMALLINT column = 0; column < columns; ++column)
          bytes += static_cast<std::size_t>(lengths[static_cast<std::size_t>(column)][row]);
      rows += static_cast<std::int64_t>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (rows != kRows * state.iterations()) state.SkipWithError("wrong row count");
  benchmark::DoNotOptimize(bytes);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["maxrss_kB"] = static_cast<double>(PeakRssKb());
}

BENCHMARK(BM_PlainOdbcBlockFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QueryReadAsText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
