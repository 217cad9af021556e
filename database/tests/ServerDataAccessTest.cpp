// The connection, query, script and metadata objects against the test database.
#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UMetadata.h"
#include "database/UQuery.h"
#include "database/UScript.h"
#include "database/UUniProvider.h"
#include "database/tests/TestServer.h"

#include "platform/Odbc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace database {
namespace {

// A provider that connects to the database as a DSN, standing for an engine adapter.
class TTestDsnUniProvider : public TUniProvider {
 public:
  using TUniProvider::TUniProvider;
  std::string ConnectionString(const TConnection& connection) const override {
    std::string result;
    AppendPair(result, "DSN", connection.Database());
    AppendPair(result, "UID", connection.Username());
    AppendPair(result, "PWD", connection.Password());
    return result;
  }
};

const bool registered = [] {
  foundation::TRttiUtil::RegisterFactory(
      TUniProvider::ClassNameFor("TestDsn"), nullptr,
      [](foundation::TComponent* owner) -> std::unique_ptr<foundation::TComponent> {
        return std::make_unique<TTestDsnUniProvider>(owner);
      });
  return true;
}();

class DbServerDataAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    BRANNOCH_REQUIRE_TEST_SERVER();
    FConnection.SetProviderName("TestDsn");
    FConnection.SetDatabase(testserver::Dsn());
    FConnection.SetUsername(testserver::kUser);
    FConnection.SetPassword(testserver::kPassword);
    FConnection.Connect();
  }
  std::vector<std::string> Column(TDataSet& data, const char* field) {
    std::vector<std::string> values;
    for (; !data.Eof(); data.Next()) values.push_back(data.FieldByName(field).AsString());
    return values;
  }
  TConnection FConnection;
};

TEST_F(DbServerDataAccess, ReadsEveryKindOfValueAsText) {
  TQuery query(&FConnection);
  query.SetSQL("select * from \"SALES\".\"ORDERS\" order by \"ID\"");
  query.Open();
  const std::vector<std::vector<std::string>> expected = {
      {"1", "Alpha", "1234.50", "2023-01-05", "2023-01-05 10:11:12", "0.1", "A01", "1",
       "first note", "00FF10"},
      {"2", "Müller & Söhne", "-0.01", "2023-02-28", "2023-02-28 23:59:59.123456", "1e+20", "B02",
       "2", "Grüße, 日本語 and 😀", ""},
      {"3", "Nulls", "", "", "", "", "", "", "", ""}};
  for (const auto& row : expected) {
    ASSERT_FALSE(query.Eof());
    ASSERT_EQ(query.FieldCount(), row.size());
    for (std::size_t index = 0; index < row.size(); ++index) {
      SCOPED_TRACE(query.Fields(index).FieldName());
      EXPECT_EQ(query.Fields(index).AsString(), row[index]);
    }
    query.Next();
  }
  EXPECT_TRUE(query.Eof());

  using foundation::TFieldType;
  const TFieldType types[] = {TFieldType::ftInteger,    TFieldType::ftWideString,
                              TFieldType::ftBCD,        TFieldType::ftDate,
                              TFieldType::ftTimeStamp,  TFieldType::ftFloat,
                              TFieldType::ftWideString, TFieldType::ftSmallint,
                              TFieldType::ftWideMemo,   TFieldType::ftBlob};
  for (std::size_t index = 0; index < std::size(types); ++index) {
    SCOPED_TRACE(query.Fields(index).FieldName());
    EXPECT_EQ(query.Fields(index).DataType(), types[index]);
  }
}

// Every kind of value the fixtures hold (a table with large objects among its columns, and the
// DB2-like types around them), read in blocks with the large objects alone row by row, and read
// in blocks fetched ahead by a thread of the statement, gives the very text and NULLs of the
// same rows read column by column with SQLGetData.
TEST_F(DbServerDataAccess, BlocksGiveTheTextOfColumnByColumnReads) {
  const std::string orders = "select * from \"SALES\".\"ORDERS\" order by \"ID\"";
  const std::string kinds =
      "select n, \"ID\", \"PHOTO\", n::bigint * 1234567890123 as big, n::smallint as small,\n"
      "  (n / 3.0)::real as r, (n / 7.0)::double precision as d, (n * 1.005)::numeric(31,9) as "
      "dec,\n"
      "  time '12:34:56' + n * interval '1 second' as t, date '2020-02-29' + n as dt,\n"
      "  timestamp '2020-01-02 03:04:05.120' + n * interval '1 microsecond' as ts,\n"
      "  ('c' || n)::char(5) as fixed, ('ä' || n)::varchar(10) as var, n % 2 = 0 as flag,\n"
      "  decode(md5(n::text), 'hex') as bytes, \"NOTE\", repeat('x', (n % 13) * 700) as longtext,\n"
      "  case when n % 3 = 0 then null else n end as sometimes\n"
      "from generate_series(1, 1200) as n cross join \"SALES\".\"ORDERS\" order by n, \"ID\"";
  enum class TMode { Blocks, RowByRow, Ahead };
  for (const std::string& sql : {orders, kinds}) {
    SCOPED_TRACE(sql);
    const auto read = [&](TMode mode, std::size_t& blockRows) {
      platform::TOdbcStatement statement(FConnection.Odbc());
      statement.SetRowByRow(mode == TMode::RowByRow);
      statement.SetFetchAhead(mode == TMode::Ahead);
      EXPECT_TRUE(statement.Execute(sql));
      blockRows = statement.BlockRows();
      std::vector<std::string> cells;
      while (statement.Fetch())
        for (std::size_t column = 0; column < statement.ColumnCount(); ++column) {
          cells.push_back(statement.IsNull(column) ? std::string("<NULL>")
                                                   : std::string(statement.Text(column)));
          // The record loop's read into a buffer it reuses gives the same, a NULL no text.
          std::string text = "the value before";
          const bool present = statement.ReadText(column, text);
          EXPECT_EQ(present ? text : text.empty() ? "<NULL>" : "<NULL> with " + text, cells.back());
        }
      return cells;
    };
    std::size_t blockRows = 0;
    std::size_t rowByRowRows = 0;
    std::size_t aheadRows = 0;
    const std::vector<std::string> blocks = read(TMode::Blocks, blockRows);
    const std::vector<std::string> rows = read(TMode::RowByRow, rowByRowRows);
    const std::vector<std::string> ahead = read(TMode::Ahead, aheadRows);
    EXPECT_GT(blockRows, 1u);
    EXPECT_EQ(rowByRowRows, 1u);
    EXPECT_EQ(aheadRows, blockRows);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks, rows);
    EXPECT_EQ(ahead, rows);
  }
}

// Fetched ahead or not, a result hands out the same rows and fails at the same row with the
// same message: a server failure in a later block, and long values that the thread must not
// read ahead without bound (each longer than a block's share, together past what it keeps).
TEST_F(DbServerDataAccess, FetchingAheadKeepsRowsValuesAndFailures) {
  struct TCase {
    const char* Sql;
    bool Fails;
  };
  const TCase cases[] = {
      {"select n, 100 / (7777 - n) as q, repeat('y', n % 5000) as t "
       "from generate_series(1, 9000) as n",
       true},
      {"select n, repeat(chr(65 + n % 26), 150000 + n) as big, n * 2 as twice "
       "from generate_series(1, 700) as n",
       false},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Sql);
    const auto read = [&](bool ahead, std::string& failure) {
      TQuery query(&FConnection);
      query.SetFetchAhead(ahead);
      query.SetSQL(item.Sql);
      std::vector<std::string> cells;
      try {
        for (query.Open(); !query.Eof(); query.Next())
          for (std::size_t column = 0; column < query.FieldCount(); ++column) {
            const std::string_view text = query.Fields(column).Text();
            // The long values by their length and ends: the whole texts would make a failure
            // unreadable.
            cells.push_back(text.size() > 100 ? std::to_string(text.size()) + ":" +
                                                    std::string(text.substr(0, 3)) +
                                                    std::string(text.substr(text.size() - 3))
                                              : std::string(text));
          }
      } catch (const EDatabase& error) {
        failure = error.what();
      }
      return cells;
    };
    std::string failure;
    std::string aheadFailure;
    const std::vector<std::string> plain = read(false, failure);
    const std::vector<std::string> ahead = read(true, aheadFailure);
    if (item.Fails) {
      EXPECT_THAT(failure, ::testing::HasSubstr("division by zero"));
      // The rows of the blocks before the failing one (where a block ends depends on the
      // driver's prefetch).
      EXPECT_GT(plain.size(), 0u);
      EXPECT_LT(plain.size(), 7777u * 3);
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(plain.size(), 700u * 3);
    }
    EXPECT_EQ(aheadFailure, failure);
    EXPECT_EQ(ahead.size(), plain.size());
    EXPECT_TRUE(ahead == plain);
  }
}

// A result closed while its thread waits for a block (the server is busy with a slow row) ends
// that fetch (cancelled where the driver can cancel a fetch, else waited for) and leaves the
// connection ready for the next statement, with and without a query timeout (with one, the
// fetch runs under the stall guard, and the cancel goes through it). Once the caller is in the
// second block of 2000 rows, the thread fetches the third, which holds the slow row at either
// prefetch setting of the driver; the result is closed once the server sleeps on it.
TEST_F(DbServerDataAccess, ClosingAResultWhileItsNextBlockIsFetchedLeavesTheConnectionReady) {
  TQuery pid(&FConnection);
  pid.SetSQL("select pg_backend_pid()");
  pid.Open();
  const std::string backend = pid.Fields(0).AsString();
  pid.Close();
  TConnection watcher;
  watcher.SetProviderName("TestDsn");
  watcher.SetDatabase(testserver::Dsn());
  watcher.SetUsername(testserver::kUser);
  watcher.SetPassword(testserver::kPassword);
  watcher.Connect();
  // 0: no bound; else one no call here comes near.
  for (const int seconds : {0, 600}) {
    SCOPED_TRACE("query timeout " + std::to_string(seconds));
    FConnection.Odbc().SetQueryTimeout(seconds);
    TQuery query(&FConnection);
    query.SetFetchAhead(true);
    query.SetSQL(
        "select n, case when n = 4800 then pg_sleep(2)::text else 'row' end as t "
        "from generate_series(1, 20000) as n");
    query.Open();
    for (int row = 1; row <= 2010; ++row, query.Next()) {
      ASSERT_FALSE(query.Eof());
      EXPECT_EQ(query.Fields(0).AsString(), std::to_string(row));
    }
    for (;;) {
      TQuery sleeping(&watcher);
      sleeping.SetSQL("select count(*) from pg_stat_activity where pid = " + backend +
                      " and wait_event = 'PgSleep'");
      sleeping.Open();
      if (sleeping.Fields(0).AsString() == "1") break;
    }
    query.Close();
    TQuery next(&FConnection);
    next.SetSQL("select 41 + 1 as answer");
    next.Open();
    ASSERT_FALSE(next.Eof());
    EXPECT_EQ(next.Fields(0).AsString(), "42");
  }
}

TEST_F(DbServerDataAccess, TellsNullFromEmptyAndFindsFieldsIgnoringCase) {
  TQuery query(&FConnection);
  query.SetSQL(
      "select \"PHOTO\", \"AMOUNT\" from \"SALES\".\"ORDERS\" where \"ID\" in (2, 3) order by "
      "\"ID\"");
  query.Open();
  EXPECT_FALSE(query.FieldByName("photo").IsNull());  // an empty binary value
  EXPECT_EQ(query.FieldByName("Photo").AsString(), "");
  query.Next();
  EXPECT_TRUE(query.FieldByName("PHOTO").IsNull());
  EXPECT_TRUE(query.FieldByName("amount").IsNull());
  EXPECT_THAT([&] { query.FieldByName("NOPE"); },
              ::testing::ThrowsMessage<EDatabase>(::testing::StrEq("Field 'NOPE' not found")));
}

TEST_F(DbServerDataAccess, ReadsResultsLongerThanOneBlockAndValuesLongerThanOneChunk) {
  TQuery query(&FConnection);
  query.SetSQL("select n, repeat('é', 3) as t from generate_series(1, 5000) as n");
  query.Open();
  long long sum = 0;
  int rows = 0;
  for (; !query.Eof(); query.Next()) {
    sum += std::stoll(query.Fields(0).AsString());
    ++rows;
  }
  EXPECT_EQ(rows, 5000);
  EXPECT_EQ(sum, 5000LL * 5001 / 2);

  query.SetSQL("select repeat('é', 100000)::text as long_text, 7 as after_it");
  query.Open();
  const std::string text = query.Fields(0).AsString();
  EXPECT_EQ(text.size(), 200000u);
  EXPECT_EQ(text.substr(0, 4), "éé");
  EXPECT_EQ(query.Fields(1).AsString(), "7");
}

// What the record loop reads of a field (TField::ReadText): whether it has a value, and its
// text, into a buffer that held another value before (a NULL leaves it empty).
std::pair<bool, std::string> ReadTextOf(const TField& field) {
  std::string text = "the value before";
  const bool present = field.ReadText(text);
  return {present, text};
}

// Long character columns (text, a varchar without a length) come in blocks; a value longer
// than its bound buffer is read again whole, wherever it lies in the block, and a character of
// two UTF-16 units across the buffer's end is never split.
TEST_F(DbServerDataAccess, ReadsLongCharacterValuesInBlocksWithoutCuttingAny) {
  const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct TCase {
    std::string Text;  // empty with IsNull: NULL
    bool IsNull;
  };
  std::vector<TCase> cases;
  for (int units : {2, 3998, 3999, 4000, 4001, 9000}) {
    cases.push_back({std::string(static_cast<std::size_t>(units - 1), 'a') + "\xC3\xA9", false});
    cases.push_back({std::string(static_cast<std::size_t>(units - 2), 'b') + smile, false});
    cases.push_back({"", true});
  }
  cases.push_back({"", false});
  cases.push_back({std::string(70000, 'z') + smile, false});
  std::string values;
  for (std::size_t row = 0; row < cases.size(); ++row) {
    values += row == 0 ? "" : ", ";
    values += "(" + std::to_string(row) + ", ";
    values += cases[row].IsNull ? "NULL" : "'" + cases[row].Text + "'";
    values += ")";
  }
  TQuery query(&FConnection);
  query.SetSQL(
      "select n, t::text as long_text, t::varchar as plain, n * 2 as after_it from "
      "(values " +
      values + ") as v(n, t) order by n");
  query.Open();
  EXPECT_GT(query.BlockRows(), 1u);
  for (std::size_t row = 0; row < cases.size(); ++row, query.Next()) {
    SCOPED_TRACE(row);
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.Fields(0).AsString(), std::to_string(row));
    for (std::size_t column : {1u, 2u}) {
      EXPECT_EQ(query.Fields(column).IsNull(), cases[row].IsNull);
      EXPECT_EQ(query.Fields(column).AsString(), cases[row].Text);
      EXPECT_EQ(ReadTextOf(query.Fields(column)),
                std::make_pair(!cases[row].IsNull, cases[row].Text));
    }
    EXPECT_EQ(query.Fields(3).AsString(), std::to_string(row * 2));
  }
  EXPECT_TRUE(query.Eof());
}

// Integers, dates and times at the edges of their ranges (the extreme integers, an era, an
// infinity, a time zone, fractions) as the driver hands them over, between NULLs in blocks.
// Also which values come as numbers (TField::ReadNumber) and that such a number is the one the
// text stands for: integers a double holds exactly and doubles with a number, nothing else.
TEST_F(DbServerDataAccess, FormatsIntegersDatesAndTimesAtTheirEdges) {
  struct TCase {
    const char* Sql;
    const char* Text;
    bool Number = false;
  };
  const TCase cases[] = {
      {"bigint '-9223372036854775808'", "-9223372036854775808"},
      {"bigint '9223372036854775807'", "9223372036854775807"},
      {"bigint '9007199254740992'", "9007199254740992", true},
      {"bigint '-9007199254740993'", "-9007199254740993"},
      {"smallint '-7'", "-7", true},
      {"float8 '-0'", "-0", true},
      {"float8 '1e-310'", "1e-310", true},
      {"float8 '0.1'", "0.1", true},
      {"float8 'NaN'", "NaN"},
      {"float8 '-infinity'", "-Infinity"},
      {"numeric '1.50'", "1.50"},
      {"numeric(5,5) '-0.12345'", "-0.12345"},
      // Far longer than a numeric's described size: read again whole.
      {"numeric '-1234567890123456789012345678901234567890123456789012345678901234567890.01'",
       "-1234567890123456789012345678901234567890123456789012345678901234567890.01"},
      {"numeric 'NaN'", "NaN"},
      {"date '2020-02-29'", "2020-02-29"},
      {"date '0044-03-15 BC'", "0044-03-15"},
      {"time '12:34:56.789'", "12:34:56"},
      {"time '23:59:59'", "23:59:59"},
      {"timestamp '2020-01-02 03:04:05.120'", "2020-01-02 03:04:05.12"},
      {"timestamp '2020-01-02 03:04:05.000001'", "2020-01-02 03:04:05.000001"},
      {"timestamp '2020-01-02 03:04:05'", "2020-01-02 03:04:05"},
      {"timestamp '0001-01-01 00:00:00 BC'", "-0001-01-01 00:00:00"},
      {"timestamp 'infinity'", "9999-12-31 23:59:59"},
      {"timestamp '-infinity'", "-9999-01-01 00:00:00"},
      {"timestamptz '2020-01-02 03:04:05.5+00'", "2020-01-02 03:04:05.5"},
  };
  TQuery zone(&FConnection);
  zone.SetSQL("set time zone 'UTC'");
  zone.ExecSQL();
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Sql);
    TQuery query(&FConnection);
    query.SetSQL(std::string("select n, case when n % 3 = 1 then ") + item.Sql +
                 " end as v from generate_series(1, 7) as n");
    query.Open();
    EXPECT_GT(query.BlockRows(), 1u);
    for (int row = 1; row <= 7; ++row, query.Next()) {
      ASSERT_FALSE(query.Eof());
      EXPECT_EQ(query.Fields(1).IsNull(), row % 3 != 1);
      EXPECT_EQ(query.Fields(1).AsString(), row % 3 == 1 ? item.Text : "");
      EXPECT_EQ(ReadTextOf(query.Fields(1)),
                std::make_pair(row % 3 == 1, std::string(row % 3 == 1 ? item.Text : "")));
      double number = 0;
      ASSERT_EQ(query.Fields(1).ReadNumber(number), row % 3 == 1 && item.Number);
      if (row % 3 != 1 || !item.Number) continue;
      const std::string_view text = item.Text;
      double parsed = 0;
      std::from_chars(text.data(), text.data() + text.size(), parsed);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(number), std::bit_cast<std::uint64_t>(parsed));
    }
  }
}

TEST_F(DbServerDataAccess, ErrorsCarryTheServerMessageWithoutComponentPrefixes) {
  TQuery query(&FConnection);
  query.SetSQL("select * from no_such_table");
  try {
    query.Open();
    FAIL() << "no error";
  } catch (const EDatabase& error) {
    EXPECT_THAT(error.what(),
                ::testing::StartsWith("ERROR: relation \"no_such_table\" does not exist"));
  }
  TConnection wrong;
  wrong.SetProviderName("TestDsn");
  wrong.SetDatabase(testserver::Dsn());
  wrong.SetUsername(testserver::kUser);
  wrong.SetPassword("wrong");
  try {
    wrong.Connect();
    FAIL() << "no error";
  } catch (const EDatabase& error) {
    EXPECT_THAT(error.what(), ::testing::Not(::testing::StartsWith("[")));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("password authentication failed"));
  }
  EXPECT_FALSE(wrong.Connected());
  EXPECT_FALSE(FConnection.ServerVersion().empty());
}

TEST_F(DbServerDataAccess, StatementsWithMarkersRunArraysAndDescribeTheirResultWhenAsked) {
  platform::TOdbcStatement(FConnection.Odbc())
      .Execute("create temporary table marked (id integer, name varchar(20))");
  platform::TOdbcParamRows rows;
  rows.Reset({{platform::TOdbcParamType::Integer}, {platform::TOdbcParamType::Text}});
  for (int n = 1; n <= 2500; ++n) {
    const std::size_t row = rows.AddRow();
    rows.SetInteger(row, 0, n);
    rows.SetText(row, 1, "n" + std::to_string(n));
  }
  platform::TOdbcStatement insert(FConnection.Odbc());
  insert.Prepare("insert into marked values (?, ?)");
  ASSERT_TRUE(insert.ExecuteParamArray(rows));

  // The description of a statement with markers comes when it is asked for.
  platform::TOdbcStatement select(FConnection.Odbc());
  select.Prepare("select name, id from marked where id > ?");
  ASSERT_EQ(select.ColumnCount(), 2u);
  EXPECT_EQ(select.Column(0).Name, "name");
  EXPECT_EQ(select.Column(1).Name, "id");

  platform::TOdbcStatement check(FConnection.Odbc());
  ASSERT_TRUE(check.Execute("select count(*), sum(id), max(name) from marked"));
  ASSERT_TRUE(check.Fetch());
  EXPECT_EQ(check.Text(0), "2500");
  EXPECT_EQ(check.Text(1), "3126250");
  EXPECT_EQ(check.Text(2), "n999");

  // A missing table is reported by the prepare, before any row is sent.
  platform::TOdbcStatement missing(FConnection.Odbc());
  try {
    missing.Prepare("insert into no_such_table values (?, ?)");
    FAIL() << "prepared";
  } catch (const platform::EOdbc& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("\"no_such_table\" does not exist"));
  }
}

// Arrays one after another through one statement reuse their buffers and, while they would be
// bound the same, their bindings; the buffers are not cleared between arrays: every value must
// arrive as its own row gave it, whatever the array before held there (longer texts, wide
// texts, numbers written anew, given with their own text or as decimal text alone, a number
// that is no finite one and so sends its whole array's numbers as numbers).
TEST_F(DbServerDataAccess, ArraysAfterArraysArriveAsTheirRowsGaveThem) {
  platform::TOdbcStatement(FConnection.Odbc())
      .Execute(
          "create temporary table arrays (id bigint, name varchar(60), amount double precision)");
  platform::TOdbcParamRows params;
  params.Reset({{platform::TOdbcParamType::Integer},
                {platform::TOdbcParamType::Text},
                {platform::TOdbcParamType::Double}});
  struct TRow {
    std::int64_t id;
    std::string idText;  // empty: written anew
    const char* name;    // nullptr: NULL
    double amount;
    std::string amountText;
  };
  const std::string longName = std::string(50, 'x') + "end";
  const std::vector<std::vector<TRow>> arrays = {
      {{1, "1", longName.c_str(), 0.1, "0.10"},
       {2, "", "grüß", 1e300, ""},
       {3, "3", "third row", 123456.789, "123456.789"}},
      {{4, "4", "a", 2.5, "2.5"}, {5, "", "", -0.25, ""}, {6, "6", nullptr, 7, "7"}},
      {{7, "", "bc", 0.1, ""}},
      {{8, "8", "inf", std::numeric_limits<double>::infinity(), ""},
       {9, "9", "decimal", 0, "-12.5"},
       {10, "", "own", 0.25, "0.250"}},
      {{11, "11", "decimal again", 0, "3.75"}, {12, "12", nullptr, -1e-7, ""}},
  };
  platform::TOdbcStatement insert(FConnection.Odbc());
  insert.Prepare("insert into arrays values (?, ?, ?)");
  for (const auto& array : arrays) {
    params.Clear();
    for (const TRow& row : array) {
      const std::size_t slot = params.AddRow();
      params.SetInteger(slot, 0, row.id, row.idText);
      if (row.name == nullptr)
        params.SetNull(slot, 1);
      else
        params.SetText(slot, 1, row.name);
      // A text without its number stands for the number alone.
      if (row.amount == 0 && !row.amountText.empty())
        params.SetDecimalText(slot, 2, row.amountText);
      else
        params.SetDouble(slot, 2, row.amount, row.amountText);
    }
    ASSERT_TRUE(insert.ExecuteParamArray(params));
  }
  platform::TOdbcStatement check(FConnection.Odbc());
  ASSERT_TRUE(
      check.Execute("select id, coalesce(name, '<null>'), amount::text from arrays order by id"));
  std::vector<std::string> read;
  while (check.Fetch())
    read.push_back(std::string(check.Text(0)) + "|" + std::string(check.Text(1)) + "|" +
                   std::string(check.Text(2)));
  EXPECT_THAT(read,
              ::testing::ElementsAre("1|" + longName + "|0.1", "2|grüß|1e+300",
                                     "3|third row|123456.789", "4|a|2.5", "5||-0.25", "6|<null>|7",
                                     "7|bc|0.1", "8|inf|Infinity", "9|decimal|-12.5", "10|own|0.25",
                                     "11|decimal again|3.75", "12|<null>|-1e-07"));
}

// Rows run one at a time through one prepared statement, whose markers keep their bindings
// while they would be bound the same: every value must arrive as its own row gave it, whatever
// the row before held (longer, shorter, NULL, not ASCII), after a failed row, and after an array.
TEST_F(DbServerDataAccess, RowsRunAloneArriveWholeWhateverTheRowBeforeHeld) {
  platform::TOdbcStatement(FConnection.Odbc())
      .Execute(
          "create temporary table alone (id integer primary key, name varchar(60), "
          "amount double precision)");
  struct TRow {
    int id;
    const char* name;  // nullptr: NULL
    bool amountNull;
    double amount;
  };
  const std::string longer(40, 'x');
  const std::string longest = std::string(55, 'y') + "end";
  const std::vector<TRow> rows = {
      {1, "abc", false, 1.5},
      {2, "abcdef", false, 2.25},      // longer, in the same buffer
      {3, "ab", true, 0},              // shorter; the number NULL
      {4, nullptr, false, -3},         // NULL text
      {5, "grüß", false, 4},           // not ASCII: a wide binding
      {6, "plain", false, 5},          // ASCII again
      {7, longer.c_str(), false, 6},   // past the buffer's first room
      {8, longest.c_str(), false, 7},  // and past it once more
      {9, "", false, 1e300},
      {10, "same", false, 8},
      {11, "same", false, 8},  // bound exactly as the row before
  };
  platform::TOdbcParamRows params;
  params.Reset({{platform::TOdbcParamType::Integer},
                {platform::TOdbcParamType::Text},
                {platform::TOdbcParamType::Double}});
  const auto fill = [&](const TRow& row) {
    const std::size_t slot = params.AddRow();
    params.SetInteger(slot, 0, row.id);
    if (row.name == nullptr)
      params.SetNull(slot, 1);
    else
      params.SetText(slot, 1, row.name);
    if (row.amountNull)
      params.SetNull(slot, 2);
    else
      params.SetDouble(slot, 2, row.amount);
    return slot;
  };
  platform::TOdbcStatement insert(FConnection.Odbc());
  insert.Prepare("insert into alone values (?, ?, ?)");
  for (std::size_t index = 0; index < rows.size(); ++index) {
    SCOPED_TRACE(rows[index].id);
    EXPECT_EQ(insert.ExecuteWithParams(params, fill(rows[index])), 1);
    if (index == 5) {
      // A row that fails (the id is taken): the next ones still arrive as given.
      EXPECT_THROW(insert.ExecuteWithParams(params, fill({1, "taken", false, 0})), platform::EOdbc);
    }
  }
  // An array through the same statement, then rows alone once more.
  platform::TOdbcParamRows array;
  array.Reset({{platform::TOdbcParamType::Integer},
               {platform::TOdbcParamType::Text},
               {platform::TOdbcParamType::Double}});
  for (int id = 20; id < 23; ++id) {
    const std::size_t slot = array.AddRow();
    array.SetInteger(slot, 0, id);
    array.SetText(slot, 1, "array " + std::to_string(id));
    array.SetDouble(slot, 2, id);
  }
  ASSERT_TRUE(insert.ExecuteParamArray(array));
  EXPECT_EQ(insert.ExecuteWithParams(params, fill({30, "same", false, 8})), 1);

  platform::TOdbcStatement check(FConnection.Odbc());
  ASSERT_TRUE(
      check.Execute("select id, coalesce(name, '<null>'), coalesce(amount::text, "
                    "'<null>') from alone order by id"));
  std::vector<std::string> read;
  while (check.Fetch())
    read.push_back(std::string(check.Text(0)) + "|" + std::string(check.Text(1)) + "|" +
                   std::string(check.Text(2)));
  EXPECT_THAT(read, ::testing::ElementsAre("1|abc|1.5", "2|abcdef|2.25", "3|ab|<null>",
                                           "4|<null>|-3", "5|grüß|4", "6|plain|5",
                                           "7|" + longer + "|6", "8|" + longest + "|7", "9||1e+300",
                                           "10|same|8", "11|same|8", "20|array 20|20",
                                           "21|array 21|21", "22|array 22|22", "30|same|8"));
}

TEST_F(DbServerDataAccess, ScriptStopsAtTheFirstFailingStatement) {
  TScript script(&FConnection);
  script.SetSQL(
      "create temporary table script_probe (a int);\n"
      "insert into script_probe values (1);\n"
      "insert into script_probe values ('x');\n"
      "insert into script_probe values (3);\n");
  EXPECT_THROW(script.Execute(), EDatabase);
  TQuery query(&FConnection);
  query.SetSQL("select count(*) from script_probe");
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "1");

  script.SetSQL(
      "--#SET TERMINATOR @\n"
      "do $$ begin insert into script_probe values (10); insert into script_probe values (11); end "
      "$$@\n");
  script.Execute();
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "3");
}

TEST_F(DbServerDataAccess, MetadataMatchesNamesExactly) {
  TMetadata metadata(&FConnection);
  metadata.SetMetaDataKind("Tables");
  metadata.Restrictions()["TABLE_SCHEMA"] = "\"SALES\"";
  metadata.Restrictions()["TABLE_TYPE"] = "TABLE";
  metadata.Open();
  EXPECT_THAT(
      Column(metadata, "TABLE_NAME"),
      ::testing::UnorderedElementsAre("IT'S", "MY TABLE", "ORDERS", "ORDERSX2023", "ORDERS_2023"));

  metadata.Restrictions()["TABLE_SCHEMA"] = "SALE_";  // "_" is no wildcard: SALES is not read
  metadata.Open();
  EXPECT_THAT(Column(metadata, "TABLE_NAME"), ::testing::ElementsAre("ONLY_HERE"));

  metadata.SetMetaDataKind("Columns");
  metadata.Restrictions().clear();
  metadata.Restrictions()["TABLE_SCHEMA"] = "\"SALES\"";
  metadata.Restrictions()["TABLE_NAME"] = "\"ORDERS_2023\"";
  metadata.Open();
  EXPECT_THAT(Column(metadata, "COLUMN_NAME"), ::testing::ElementsAre("ORDER_ID", "TOTAL"));

  metadata.SetMetaDataKind("IndexColumns");
  metadata.Restrictions()["TABLE_NAME"] = "ORDERS";
  metadata.Open();
  std::vector<std::string> pairs;
  for (; !metadata.Eof(); metadata.Next())
    pairs.push_back(metadata.FieldByName("INDEX_NAME").AsString() + ":" +
                    metadata.FieldByName("COLUMN_NAME").AsString());
  EXPECT_THAT(pairs, ::testing::IsSupersetOf({"ORDERS_CUST_IX:CUSTOMER",
                                              "ORDERS_CUST_IX:ORDER_DATE", "ORDERS_CODE_UX:CODE"}));
}

}  // namespace
}  // namespace database
