// The database readers against the test database: counting, the row limit of a sample, values
// as text, forward moves, large objects written to files of their own.
#include "conversion/EConversion.h"
#include "conversion/UDBConvertObjectFactory.h"
#include "conversion/URunOptions.h"
#include "conversion/UUniDBReader.h"

#include "database/UConnection.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuery.h"
#include "database/tests/TestServer.h"

#include "platform/TypeName.h"
#include "platform/tests/EnvironmentGuard.h"

#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace conversion {
namespace {

constexpr const char* kOrders = "select * from \"SALES\".\"ORDERS\" order by \"ID\"";

class DbServerReader : public ::testing::Test {
 protected:
  void SetUp() override {
    BRANNOCH_REQUIRE_TEST_SERVER();
    ASSERT_TRUE(FFactory.GetLogon().LogonFromParams(
        {"db2_server=" + testserver::Dsn(), "db2_username=db2inst1", "db2_password=secret"}));
    FConvertFactory.SetConnection(&FFactory.GetConnection());
    FReader = FConvertFactory.NewDataReader();
  }

  database::TDBObjectFactory FFactory{"DB2"};
  TDBConvertObjectFactory FConvertFactory;
  std::unique_ptr<TUniDBReader> FReader;
};

TEST_F(DbServerReader, DB2ReaderCountsAndReadsEveryValueAsText) {
  EXPECT_EQ(platform::ShortClassName(typeid(*FReader)), "TDB2Reader");
  FReader->SetSourceKind("Query");
  FReader->SetSql(kOrders);
  FReader->Open();
  EXPECT_EQ(FReader->GetTotalRows(), 3);
  EXPECT_EQ(FReader->GetColumnCount(), 10);
  EXPECT_EQ(FReader->GetFieldName(4), "CREATED");
  FReader->GotoIndex(1);
  ASSERT_TRUE(FReader->HasNext());
  FReader->Next();
  EXPECT_EQ(FReader->GetCurrentIndex(), 2);
  std::vector<std::string> values;
  for (int column = 0; column < FReader->GetColumnCount(); ++column)
    values.push_back(FReader->FilteredValue(column));
  EXPECT_EQ(values, (std::vector<std::string>{"2", "Müller & Söhne", "-0.01", "2023-02-28",
                                              "2023-02-28 23:59:59.123456", "1e+20", "B02", "2",
                                              "Grüße, 日本語 and 😀", ""}));
  FReader->Next();
  FReader->Next();
  EXPECT_FALSE(FReader->HasNext());
  EXPECT_EQ(FReader->GetSourceDescription(), std::string("From Query: ") + kOrders);
  FReader->Close();
  EXPECT_EQ(FReader->GetTotalRows(), 0);
}

// The names of a source come from describing its statement: nothing is run, so a statement
// that changes data changes nothing.
TEST_F(DbServerReader, OpenFirstDescribesWithoutRunning) {
  FReader->SetSourceKind("Query");
  FReader->SetSql(
      "with added as (insert into \"HR\".\"STAFF\" (\"NAME\") values ('described') returning "
      "\"ID\", \"NAME\") select * from added");
  FReader->OpenFirst(2);
  EXPECT_EQ(FReader->FieldNames(), (std::vector<std::string>{"ID", "NAME"}));
  EXPECT_EQ(FReader->GetTotalRows(), -1);
  EXPECT_FALSE(FReader->HasNext());
  FReader->Close();
  database::TQuery count(&FFactory.GetConnection());
  count.SetSQL("select count(*) from \"HR\".\"STAFF\" where \"NAME\" = 'described'");
  count.Open();
  EXPECT_EQ(count.Fields(0).AsString(), "0");
}

// A query's SQL once ran DDL and DML and the run ended as if it had read nothing. What a reader
// runs is rolled back when it closes, rows read or not, and a statement that gives no result
// set is refused; the connection is left in autocommit as it was.
TEST_F(DbServerReader, ReadingChangesNothing) {
  const auto staff = [&] {
    database::TQuery count(&FFactory.GetConnection());
    count.SetSQL("select count(*) from \"HR\".\"STAFF\"");
    count.Open();
    return count.Fields(0).AsString();
  };
  const std::string before = staff();
  FReader->SetSourceKind("Query");
  FReader->SetSql(
      "delete from \"HR\".\"STAFF\"; insert into \"HR\".\"STAFF\" (\"NAME\") values ('read') "
      "returning \"NAME\"");
  FReader->Open();
  ASSERT_TRUE(FReader->HasNext());
  EXPECT_EQ(FReader->GetValue(0), "read");
  FReader->Close();
  EXPECT_EQ(staff(), before);
  EXPECT_TRUE(FFactory.GetConnection().Odbc().AutoCommit());

  struct TCase {
    const char* sql;
    const char* refused;  // the statement named
  };
  const TCase cases[] = {
      {"delete from \"HR\".\"STAFF\"", "delete from \"HR\".\"STAFF\""},
      {"drop table \"HR\".\"STAFF\"", "drop table \"HR\".\"STAFF\""},
      {"select 1; create table \"HR\".\"GONE\" (\"X\" integer)",
       "create table \"HR\".\"GONE\" (\"X\" integer)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    FReader->SetSql(c.sql);
    EXPECT_THAT([&] { FReader->Open(); },
                ::testing::ThrowsMessage<EConversion>(
                    ::testing::StrEq(std::string("The query returns no rows: ") + c.refused)));
    FReader->Close();
    EXPECT_EQ(staff(), before);
    EXPECT_TRUE(FFactory.GetConnection().Odbc().AutoCommit());
  }
}

// Leading statements ran at every open, descriptions included: three times in one run. A
// description runs none of them, and the run's Open keeps the result OpenForRun opened.
TEST_F(DbServerReader, LeadingStatementsRunOnceARunAndNeverForADescription) {
  const auto sql = [&](const std::string& text) {
    database::TQuery query(&FFactory.GetConnection());
    query.SetSQL(text);
    query.Open();
    return query.Eof() ? std::string() : query.Fields(0).AsString();
  };
  const std::string sequence = "\"HR\".\"READS\"";
  sql("drop sequence if exists " + sequence + "; create sequence " + sequence + "; select 1");
  const auto taken = [&] { return sql("select last_value || is_called::text from " + sequence); };
  FReader->SetSourceKind("Query");
  FReader->SetSql("select nextval('" + sequence + "'); select 2 as \"TWO\"");
  FReader->OpenFirst(10);
  EXPECT_EQ(FReader->FieldNames(), (std::vector<std::string>{"TWO"}));
  FReader->Close();
  EXPECT_EQ(taken(), "1false");

  FReader->OpenForRun();
  EXPECT_EQ(FReader->GetTotalRows(), -1);
  FReader->Open();
  ASSERT_TRUE(FReader->HasNext());
  EXPECT_EQ(FReader->GetValue(0), "2");
  FReader->EndRead();
  FReader->Close();
  EXPECT_EQ(taken(), "1true");

  // Moved past row 1, or given other SQL, a reader runs its statements again.
  FReader->OpenForRun();
  FReader->SetSql("select nextval('" + sequence + "'); select 3");
  FReader->Open();
  EXPECT_EQ(FReader->GetValue(0), "3");
  FReader->Close();
  EXPECT_EQ(taken(), "3true");
  sql("drop sequence " + sequence + "; select 1");
}

// "ReadBuffer" of config.ini is what a new reader asks for its first rows; the run's own reads
// fetch blocks of 2000 rows, whatever it, the row's width and the driver's prefetch say (the
// DSN's Fetch is 1000, psqlODBC's default 100). A wide row is bound shorter instead, and its
// long values still arrive whole.
TEST_F(DbServerReader, BlocksAreSizedInRowsNotToTheReadBufferOrTheRowWidth) {
  testing::TTempFolder folder;
  const testing_support::TEnvironmentGuard data("XDG_DATA_HOME", folder.File("data"));
  std::filesystem::create_directories(folder.File("data") + "/Brannoch");
  for (const auto& [ini, fetchRows] : std::vector<std::pair<std::string, int>>{
           {"", 50}, {"[DBRead]\nReadBuffer=2\n", 2}, {"[Unload]\nReadBuffer=3000\n", 3000}}) {
    SCOPED_TRACE(ini);
    std::ofstream(folder.File("data") + "/Brannoch/config.ini") << ini;
    TDBReadSettings::Reload();
    std::unique_ptr<TUniDBReader> reader = FConvertFactory.NewDataReader();
    EXPECT_EQ(reader->GetFetchRows(), fetchRows);
    reader->SetSourceKind("Query");
    reader->SetSql("select \"ID\", \"CUSTOMER\" from \"SALES\".\"ORDERS\" order by \"ID\"");
    reader->Open();
    EXPECT_EQ(reader->BlockRows(), 2000u);
    std::vector<std::string> ids;
    for (; reader->HasNext(); reader->Next()) ids.push_back(reader->GetValue(0));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
    reader->Close();
    // 20 columns of 4,000 characters, each value 3,000 long or more.
    std::string wide = "select \"ID\"";
    for (int column = 0; column < 20; ++column)
      wide += ", cast(repeat(\"CUSTOMER\" || '" + std::to_string(column) +
              "', 3000 / (length(\"CUSTOMER\") + 1)) as varchar(4000)) as c" +
              std::to_string(column);
    reader->SetSql(wide + " from \"SALES\".\"ORDERS\" order by \"ID\"");
    reader->Open();
    EXPECT_EQ(reader->BlockRows(), 2000u);
    std::vector<std::string> values;
    for (; reader->HasNext(); reader->Next())
      for (int column = 1; column <= 20; ++column) values.push_back(reader->GetValue(column));
    ASSERT_EQ(values.size(), 60u);
    // The customers and their lengths in characters.
    const std::pair<std::string, std::size_t> customers[] = {
        {"Alpha", 5}, {"M\xC3\xBCller & S\xC3\xB6hne", 14}, {"Nulls", 5}};
    for (std::size_t row = 0; row < 3; ++row)
      for (std::size_t column = 0; column < 20; ++column) {
        SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(column));
        std::string expected;
        const auto& [customer, length] = customers[row];
        for (std::size_t at = 0; at < 3000 / (length + 1); ++at)
          expected += customer + std::to_string(column);
        EXPECT_EQ(values[row * 20 + column], expected);
      }
    reader->Close();
  }
  TDBReadSettings::Reload();
}

TEST_F(DbServerReader, FailedCountLeavesTheTotalUnknownAndMovedReaderRefusesRowOne) {
  // Leading statements run as a script; the count over the whole text fails.
  FReader->SetSourceKind("Query");
  FReader->SetSql("set search_path to \"SALES\"; select \"ID\" from \"ORDERS\"");
  FReader->Open();
  EXPECT_EQ(FReader->GetTotalRows(), -1);
  FReader->Next();
  FReader->Next();
  FReader->Next();
  EXPECT_THAT([&] { FReader->GotoIndex(1); },
              ::testing::ThrowsMessage<EConversion>(::testing::StrEq("Query is end")));
}

TEST_F(DbServerReader, LargeObjectsGoToFilesOfTheirOwn) {
  testing::TTempFolder folder;
  TBlobUnloadOptions lob;
  lob.SetToSeparateFile(true);
  lob.SetFolderRoot(folder.File("lob"));
  lob.SetFolderFileCount(1000);
  FReader->SetLobOptions(&lob);
  FReader->SetSourceKind("Query");
  FReader->SetSql("select \"PHOTO\" from \"SALES\".\"ORDERS\" order by \"ID\"");
  FReader->Open();
  const std::string path = folder.File("lob/00000000/00000001.PHOTO.blob");
  EXPECT_EQ(FReader->FilteredValue(0), path);
  EXPECT_EQ(FReader->GetValue(0), "00FF10");  // the raw value stays text
  EXPECT_EQ(testing::TTempFolder::Read(path), std::string("\x00\xFF\x10", 3));

  // A failed item leaves none of them behind; what else stands in the folder stays.
  FReader->Next();
  FReader->FilteredValue(0);
  folder.Write("lob/keep.txt", "kept");
  FReader->RemoveWrittenFiles();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(folder.File("lob/00000000")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("lob/keep.txt")));
}

}  // namespace
}  // namespace conversion
