// The SQL dialects of the engines other than DB2: creation by name, quoting, switches, row
// limits, upserts, Oracle's expressions and loader, and the type adjustments.
#include "database/EDatabase.h"
#include "database/UAccessDBHelper.h"
#include "database/UConnection.h"
#include "database/UDBFDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UMsSqlDBHelper.h"
#include "database/UMysqlDBHelper.h"
#include "database/UOraUtil.h"
#include "database/UOracleDBHelper.h"
#include "database/UPostgresDBHelper.h"
#include "database/USqliteDBHelper.h"
#include "foundation/UDateFormatParser.h"

#include "platform/System.h"
#include "platform/TypeName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace database {
namespace {

using foundation::TFieldType;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using TFieldTypes = std::vector<std::pair<std::string, std::string>>;

// The helpers are constant and shared by the tests, so a dialect method must be const to be called
// on them. They live at namespace scope, which keeps the addresses stored in the case tables valid
// and lets the lambdas below use them without a capture.
const TAccessDBHelper kAccess;
const TMsSqlDBHelper kMsSql;
const TMysqlDBHelper kMysql;
const TOracleDBHelper kOracle;
const TPostgresDBHelper kPostgres;
const TSqliteDBHelper kSqlite;
const TDBFDBHelper kDBF;

// A helper can be made from its unit-qualified class name or from a provider name, and both routes
// must end at the same class. The class name read back from the first object links the two.
TEST(Dialects, AreCreatedByQualifiedNameAndByProviderName) {
  struct TCase {
    const char* qualifiedName;
    const char* providerName;
  };
  const TCase cases[] = {
      {"UAccessDBHelper.TAccessDBHelper", "Access"},
      {"UMsSqlDBHelper.TMsSqlDBHelper", "SQL Server"},
      {"UMysqlDBHelper.TMysqlDBHelper", "MySQL"},
      {"UOracleDBHelper.TOracleDBHelper", "Oracle"},
      {"UPostgresDBHelper.TPostgresDBHelper", "PostgreSQL"},
      {"USqliteDBHelper.TSqliteDBHelper", "SQLite"},
      {"UDBFDBHelper.TDBFDBHelper", "DBF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.qualifiedName);
    const auto byName = foundation::TRttiUtil::CreateAs<TDBHelper>(c.qualifiedName);
    // The typeid of the object, not of the pointer, gives the class that was created behind
    // TDBHelper.
    const std::string className = platform::ShortClassName(typeid(*byName));
    // The unit name is U plus the class name without its first letter, so TAccessDBHelper gives
    // UAccessDBHelper.TAccessDBHelper. A class that breaks this pattern fails here.
    EXPECT_EQ(std::string(c.qualifiedName), "U" + className.substr(1) + "." + className);
    const auto byProvider = TDBObjectFactory::CreateDBHelper(c.providerName);
    EXPECT_EQ(platform::ShortClassName(typeid(*byProvider)), className);
  }
  // DB2 belongs to this list although the table above has no row for it. EngineClassName builds
  // the name to look up, and the class created from it must carry that same name.
  for (const char* provider :
       {"Access", "DB2", "SQL Server", "MySQL", "Oracle", "PostgreSQL", "SQLite", "DBF"}) {
    SCOPED_TRACE(provider);
    const std::string name = foundation::EngineClassName(provider, "DateFormatParser");
    const auto parser = foundation::TRttiUtil::CreateAs<foundation::TDateFormatParser>(name);
    const std::string className = platform::ShortClassName(typeid(*parser));
    EXPECT_EQ(name, "U" + className.substr(1) + "." + className);
  }
}

TEST(Dialects, QuoteNamesAndPassOnlyWellFormedQuotedNames) {
  struct TCase {
    const TDBHelper* helper;
    const char* name;
    const char* quoted;
  };
  // A name that is already quoted and well formed comes back as it is. In any other name the
  // closing quote character is doubled and the whole is wrapped. In [a]b] the inner bracket is
  // single, so the outer brackets count as part of the name: doubling gives [a]]b]] and wrapping
  // gives [[a]]b]]]. The opening bracket is not doubled.
  const TCase cases[] = {
      {&kMsSql, "Order", "[Order]"},
      {&kMsSql, "[Order]", "[Order]"},
      {&kMsSql, "[a]]b]", "[a]]b]"},
      {&kMsSql, "a]b", "[a]]b]"},       // a lone "]" used to pass through unquoted
      {&kMsSql, "[a]b]", "[[a]]b]]]"},  // looks bracketed but is not well formed
      {&kAccess, "My Table", "[My Table]"},
      {&kSqlite, "x", "\"x\""},
      {&kSqlite, "E]F", "\"E]F\""},  // SQLite cannot escape "]" inside brackets
      {&kSqlite, "a\"b", "\"a\"\"b\""},
      {&kDBF, "x]; drop table t", "[x]]; drop table t]"},
      {&kMysql, "name", "`name`"},
      {&kMysql, "`name`", "`name`"},
      {&kMysql, "a`b", "`a``b`"},
      {&kOracle, "ORDERS", "\"ORDERS\""},
      {&kOracle, "a\"b", "\"a\"\"b\""},
      {&kPostgres, "\"Mixed\"", "\"Mixed\""},
      {&kPostgres, "it's", "\"it's\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.helper->QuoteName(c.name), c.quoted);
  }
  // The schema is trimmed before it is quoted, so the blanks around dbo do not become part of the
  // name.
  EXPECT_EQ(kMsSql.QualifiedName(" dbo ", "T"), "[dbo].[T]");
  EXPECT_EQ(kMysql.QuoteNameList({"a", "b"}), "`a`,`b`");
}

// Binary values as hexadecimal text, and the floats without a number literal: what each
// engine's script can hold, or a refusal the row loop counts as a row error.
TEST(Dialects, BinaryAndNonFiniteLiterals) {
  // The base class can be created itself and answers for DB2, so it stands in the table beside the
  // derived helpers.
  const TDBHelper base;
  struct TCase {
    const TDBHelper* helper;
    const char* binary;  // nullptr: refused
    const char* nan;     // "": none
    const char* infinity;
  };
  // The input is bare hexadecimal digits and each dialect adds its own wrapping; PostgreSQL also
  // turns them to lower case. For infinity SQLite gets 9e999, a number beyond the largest double
  // (about 1.8e308). No number overflows to NaN, so that column stays empty.
  const TCase cases[] = {
      {&base, "X'00FF10'", "", ""},  // DB2
      {&kMysql, "X'00FF10'", "", ""},
      {&kSqlite, "X'00FF10'", "", "9e999"},
      {&kPostgres, "'\\x00ff10'::bytea", "'NaN'::float8", "'Infinity'::float8"},
      {&kMsSql, "0x00FF10", "", ""},
      {&kOracle, "HEXTORAW('00FF10')", "BINARY_DOUBLE_NAN", "BINARY_DOUBLE_INFINITY"},
      {&kAccess, nullptr, "", ""},
      {&kDBF, nullptr, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(platform::ShortClassName(typeid(*c.helper)));
    // A null pointer must not reach the comparison, which would read it as a C string, so refusal
    // has its own branch.
    if (c.binary != nullptr)
      EXPECT_EQ(c.helper->BinaryLiteral("00FF10"), c.binary);
    else
      EXPECT_THROW(c.helper->BinaryLiteral("00FF10"), EDatabase);
    // An engine without such a literal answers with empty text instead of throwing, so a caller
    // has to test for it.
    EXPECT_EQ(c.helper->NonFiniteLiteral(TNonFinite::NaN), c.nan);
    EXPECT_EQ(c.helper->NonFiniteLiteral(TNonFinite::Infinity), c.infinity);
  }
  EXPECT_EQ(kPostgres.NonFiniteLiteral(TNonFinite::NegativeInfinity), "'-Infinity'::float8");
  EXPECT_EQ(kSqlite.NonFiniteLiteral(TNonFinite::NegativeInfinity), "-9e999");
}

// The order of the two replacements matters. For a\'b, doubling the backslash first gives a\\'b,
// and escaping the quote then gives a\\\'b, which MySQL reads back as the input. The other way
// round, the backslash added for the quote would be doubled too, leaving the quote bare to end the
// literal.
TEST(Dialects, MysqlEscapesBackslashesBeforeQuotes) {
  EXPECT_EQ(kMysql.QuoteValue("a\\'b"), "a\\\\\\'b");  // \' -> \\ then \'
  EXPECT_EQ(kMysql.QuoteValue("O'Brien"), "O\\'Brien");
  // QuoteValue escapes only and adds no surrounding quotes, so empty text stays empty.
  EXPECT_EQ(kMysql.QuoteValue(""), "");
  EXPECT_EQ(kOracle.QuoteValue("O'Brien"), "O''Brien");
}

TEST(Dialects, AnswerTheirSwitchesAndTypeNames) {
  struct TCase {
    const char* engine;
    const TDBHelper* helper;
    bool useTransaction;
    int commitInterval;
    bool stringToDate;
    // This is a whole statement to run, while the keyword below is an expression to place inside
    // another statement. Empty text means that the dialect offers none.
    const char* currentTimeSql;
    const char* currentTimeKeyword;
    const char* blob;
    const char* clob;
    // One expected value serves DialectFlagA, DialectFlagB and DialectFlagC, which agree within
    // each row: true for Oracle, false for the others. A dialect that answers them differently
    // needs separate columns.
    bool flags;
  };
  const TCase cases[] = {
      {"Access", &kAccess, true, 1000, false, "", "", "OLE Object", "Memo", false},
      {"MsSql", &kMsSql, true, 1000, false, "select getdate()", "", "IMAGE, VARBINARY(MAX)",
       "[N]TEXT, [N]VARCHAR(MAX)", false},
      {"Mysql", &kMysql, true, 50, true, "select now()", "", "BLOB", "TEXT", false},
      {"Oracle", &kOracle, true, 1000, true, "select sysdate from dual", "sysdate", "BLOB", "CLOB",
       true},
      {"Postgres", &kPostgres, false, 1000, true, "select now()", "", "BYTEA", "TEXT", false},
      {"Sqlite", &kSqlite, true, 1000, false, "", "", "BLOB", "CLOB", false},
      {"DBF", &kDBF, true, 1000, false, "", "", "General", "Memo", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.engine);
    EXPECT_EQ(c.helper->UseTransaction(), c.useTransaction);
    EXPECT_EQ(c.helper->GetCommitInterval(), c.commitInterval);
    EXPECT_EQ(c.helper->HasStringToDateFunction(), c.stringToDate);
    EXPECT_EQ(c.helper->GetCurrentTimeSql(), c.currentTimeSql);
    EXPECT_EQ(c.helper->GetCurrentTimeKeyword(), c.currentTimeKeyword);
    EXPECT_EQ(c.helper->GetBlobTypeName(), c.blob);
    EXPECT_EQ(c.helper->GetClobTypeName(), c.clob);
    EXPECT_EQ(c.helper->DialectFlagA(), c.flags);
    EXPECT_EQ(c.helper->DialectFlagB(), c.flags);
    EXPECT_EQ(c.helper->DialectFlagC(), c.flags);
    // Without a conversion function the name is empty, not an error, so the switch and the name
    // have to agree.
    if (!c.stringToDate) {
      EXPECT_EQ(c.helper->GetStringToDateFunction(TFieldType::ftDate), "");
    }
  }
  EXPECT_EQ(kMysql.GetStringToDateFunction(TFieldType::ftTime), "str_to_date");
  EXPECT_EQ(kPostgres.GetStringToDateFunction(TFieldType::ftDate), "to_timestamp");
  // The parameter name is passed without its colon, which the method adds. SQL Server also wraps
  // the marker in a conversion to the column type; MySQL ignores the type and returns the marker
  // alone.
  EXPECT_EQ(kMsSql.GetParamExpression("P1", "datetime"), "convert(datetime,:P1)");
  EXPECT_EQ(kMsSql.GetLobParamExpression("P2", "image"), "convert(image,:P2)");
  EXPECT_EQ(kMysql.GetParamExpression("P1", "datetime"), ":P1");
}

// Oracle's DATE holds a time of day but no fractions of a second, so date, time and datetime share
// to_date, while the two timestamp types need functions that keep fractions and the zone. A type
// that is no date gets an empty name.
TEST(Dialects, OracleDateFunctionFollowsTheFieldType) {
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftDate), "to_date");
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftTime), "to_date");
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftDateTime), "to_date");
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftTimeStamp), "to_timestamp");
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftTimeStampOffset), "to_timestamp_tz");
  EXPECT_EQ(kOracle.GetStringToDateFunction(TFieldType::ftString), "");
}

TEST(Dialects, LimitRows) {
  struct TCase {
    const TDBHelper* helper;
    const char* sql;
    int rows;
    const char* limited;
  };
  // The limit takes one of three shapes: top after the first select, limit at the end, or a ROWNUM
  // condition for Oracle. Only the leading select is rewritten, so the nested one in the second
  // row stays, and a statement such as exec proc is left alone. Zero is a real limit, giving limit
  // 0. Oracle's condition is joined with "and" when a WHERE is there already, else with "where".
  // DBF returns the statement unchanged.
  const TCase cases[] = {
      {&kAccess, "select * from t", 10, "select top 10 * from t"},
      {&kMsSql, "select a from (select b from t) x", 5, "select top 5 a from (select b from t) x"},
      // Upper case used to lose the whole statement after the keyword.
      {&kAccess, "SELECT * FROM T", 10, "select top 10 * FROM T"},
      {&kMsSql, "Select a From t", 3, "select top 3 a From t"},
      {&kMsSql, "exec proc", 3, "exec proc"},
      {&kMysql, "select * from t", 100, "select * from t limit 100"},
      {&kPostgres, "select 1", 0, "select 1 limit 0"},
      {&kSqlite, "select * from t", 7, "select * from t limit 7"},
      {&kDBF, "select * from t", 7, "select * from t"},
      {&kOracle, "select * from t", 10, "select * from t where ROWNUM <= 10"},
      {&kOracle, "SELECT * FROM T WHERE A=1", 10, "SELECT * FROM T WHERE A=1 and ROWNUM <= 10"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(c.helper->LimitRows(c.sql, c.rows), c.limited);
  }
}

// Values arrive as finished SQL literals and match the columns by position: the key QTY is the
// third column, so its value is 5. An empty schema leaves the table name unqualified.
TEST(Dialects, UpsertForms) {
  const std::vector<std::string> columns = {"ID", "NAME", "QTY"};
  const std::vector<std::string> values = {"1", "'x'", "5"};
  EXPECT_EQ(kMsSql.GetUpsertSql("dbo", "T", "ID", columns, values),
            "if not exists (select 1 from [dbo].[T] where [ID]=1)\r\n"
            "\tinsert into [dbo].[T] ([ID],[NAME],[QTY]) values (1,'x',5)\r\n"
            "else\r\n"
            "\tupdate [dbo].[T] set [ID]=1,[NAME]='x',[QTY]=5 where [ID]=1");
  // The key column is left out of the update list. Which row counts as a duplicate is decided by
  // the unique indexes of the table, not by the key named here.
  EXPECT_EQ(kMysql.GetUpsertSql("", "T", "NAME", columns, values),
            "INSERT INTO `T` (`ID`,`NAME`,`QTY`)\r\n"
            "VALUES (1,'x',5)\r\n"
            "ON DUPLICATE KEY UPDATE `ID`=1,`QTY`=5");
  // Oracle does not let a MERGE update a column used in its ON condition, so the key QTY must be
  // missing from the SET list.
  EXPECT_EQ(kOracle.GetUpsertSql("S", "T", "QTY", columns, values),
            "MERGE INTO \"S\".\"T\" USING dual ON (\"QTY\"=5)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"ID\"=1,\"NAME\"='x'\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"QTY\")\r\n"
            "VALUES (1,'x',5)");
  // The update returns the rows it changed, and the insert runs only when there are none. Both
  // parts belong to one statement.
  EXPECT_EQ(kPostgres.GetUpsertSql("public", "T", "ID", columns, values),
            "WITH upsert AS (UPDATE \"public\".\"T\" SET \"NAME\"='x',\"QTY\"=5 WHERE \"ID\"=1 "
            "RETURNING *)\r\n"
            "INSERT INTO \"public\".\"T\" (\"ID\",\"NAME\",\"QTY\") SELECT 1,'x',5 WHERE NOT "
            "EXISTS (SELECT * FROM upsert)");
  // SQLite replaces by the table's own unique keys, so the key argument has no effect and is not
  // even checked against the columns.
  EXPECT_EQ(kSqlite.GetUpsertSql("", "T", "not used", columns, values),
            "INSERT OR REPLACE INTO \"T\" (\"ID\",\"NAME\",\"QTY\")\r\nVALUES (1,'x',5)");
}

// With the key left out of the SET list nothing remains to update, so the dialects that leave it
// out need another form, which inserts an absent row and leaves an existing one as it is.
TEST(Dialects, UpsertOfAKeyOnlyTableInsertsWhenAbsent) {
  // An empty SET list used to make these statements invalid.
  EXPECT_EQ(kMysql.GetUpsertSql("", "T", "K", {"K"}, {"7"}),
            "INSERT IGNORE INTO `T` (`K`)\r\nVALUES (7)");
  EXPECT_EQ(kOracle.GetUpsertSql("", "T", "K", {"K"}, {"7"}),
            "MERGE INTO \"T\" USING dual ON (\"K\"=7)\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"K\")\r\n"
            "VALUES (7)");
  EXPECT_EQ(kPostgres.GetUpsertSql("", "T", "K", {"K"}, {"7"}),
            "INSERT INTO \"T\" (\"K\") SELECT 7 WHERE NOT EXISTS (SELECT * FROM \"T\" WHERE "
            "\"K\"=7)");
  // SQL Server needs no special form: its update sets the key as well, so the SET list is never
  // empty.
  EXPECT_EQ(kMsSql.GetUpsertSql("", "T", "K", {"K"}, {"7"}),
            "if not exists (select 1 from [T] where [K]=7)\r\n"
            "\tinsert into [T] ([K]) values (7)\r\n"
            "else\r\n"
            "\tupdate [T] set [K]=7 where [K]=7");
}

TEST(Dialects, UpsertRefusesMissingKeysMismatchedValuesAndEnginesWithoutUpsert) {
  // The key's value is found through its place among the columns, so a key that is not listed
  // leaves nothing to compare with and must be refused.
  EXPECT_THAT(
      [] {
        (void)kPostgres.GetUpsertSql("", "T", "ID", {"A", "B"}, {"1", "2"});
      },
      ThrowsMessage<EDatabase>(
          StrEq("upsert of \"T\": the key column 'ID' is not one of the columns")));
  EXPECT_THAT(
      [] {
        (void)kMysql.GetUpsertSql("", "T", "A", {"A", "B"}, {"1"});
      },
      ThrowsMessage<EDatabase>(StrEq("upsert of `T`: 2 columns but 1 values")));
  // Access and DBF have no upsert of their own, and the call ends in this error instead of
  // returning unusable SQL.
  EXPECT_THAT([] { (void)kAccess.GetUpsertSql("", "T", "A", {"A"}, {"1"}); },
              ThrowsMessage<EDatabase>(StrEq("Abstract Error")));
  EXPECT_THAT([] { (void)kDBF.GetUpsertSql("", "T", "A", {"A"}, {"1"}); },
              ThrowsMessage<EDatabase>(StrEq("Abstract Error")));
}

TEST(Dialects, OracleColumnExpressions) {
  // DEFAULT and empty text both mean that no format was chosen, and the plain column is selected.
  EXPECT_EQ(kOracle.GetDateColumnExpr("D", "DEFAULT"), "\"D\"");
  EXPECT_EQ(kOracle.GetDateColumnExpr("D", ""), "\"D\"");
  // The expression is given the column's own name as alias, so the result field can still be found
  // under D.
  EXPECT_EQ(kOracle.GetDateColumnExpr("D", "yyyy-mm-dd"), "to_char(\"D\",'yyyy-mm-dd') \"D\"");
  // A quote in the format is escaped instead of ending the literal.
  EXPECT_EQ(kOracle.GetDateColumnExpr("D", "dd\"'\"mm"), "to_char(\"D\",'dd\"''\"mm') \"D\"");
  EXPECT_EQ(kOracle.GetNumberColumnExpr("N", ""), "\"N\"");
  // Oracle's to_char leaves a leading blank for the sign of a number, which ltrim takes off.
  EXPECT_EQ(kOracle.GetNumberColumnExpr("N", "999.99"), "ltrim(to_char(\"N\",'999.99')) \"N\"");
  EXPECT_EQ(kPostgres.GetDateColumnExpr("D", "yyyy"), "\"D\"");
}

// Each dialect judges by the text of the query. MySQL refuses a subquery in the FROM clause, which
// Oracle accepts; Oracle refuses PIVOT and UNPIVOT, here written once in upper and once in lower
// case.
TEST(Dialects, RecordCountDecisions) {
  TConnection connection;  // neither dialect asks the server
  EXPECT_TRUE(kMysql.CanUseRecordCount(connection, "select * from t"));
  EXPECT_FALSE(kMysql.CanUseRecordCount(connection, "SELECT * FROM (select a from t) x"));
  EXPECT_TRUE(kOracle.CanUseRecordCount(connection, "select * from (select 1 from dual)"));
  EXPECT_FALSE(
      kOracle.CanUseRecordCount(connection, "select * from t PIVOT (sum(a) for b in (1))"));
  EXPECT_FALSE(kOracle.CanUseRecordCount(connection, "select * from t unpivot (a for b in (c))"));
  EXPECT_TRUE(kPostgres.CanUseRecordCount(connection, "select (select 1)"));
}

// Gives a test an empty Oracle home of its own and puts the environment variable back afterwards.
// The variable belongs to the whole process, so a value left behind would reach later tests.
class OracleHome : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = platform::GetEnvironmentVariable("ORACLE_HOME");
    FHome = std::filesystem::path(::testing::TempDir()) / "brannoch_oracle_home";
    // A directory left by an interrupted run could still hold bin/sqlldr and spoil the check that
    // expects it to be missing.
    std::filesystem::remove_all(FHome);
    std::filesystem::create_directories(FHome / "bin");
  }
  void TearDown() override {
    platform::SetEnvironmentVariable("ORACLE_HOME", FSaved.value_or(""));
    std::filesystem::remove_all(FHome);
  }
  std::optional<std::string> FSaved;
  std::filesystem::path FHome;
};

TEST_F(OracleHome, DirectLoadNeedsSqlLoaderAndNoDirectFalse) {
  TConnection connection;
  platform::SetEnvironmentVariable("ORACLE_HOME", "");
  EXPECT_EQ(ReadOracleHomeValue("ORACLE_HOME"), "");
  EXPECT_FALSE(SqlLoaderInstalled());
  platform::SetEnvironmentVariable("ORACLE_HOME", FHome.string());
  EXPECT_EQ(ReadOracleHomeValue("ORACLE_HOME"), FHome.string());
  EXPECT_FALSE(kOracle.CanUseDirectLoad(connection));  // bin/sqlldr is missing
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // next check. It gets no execute permission: its presence is enough.
  std::ofstream(FHome / "bin" / "sqlldr") << "#!/bin/sh\n";
  EXPECT_TRUE(SqlLoaderInstalled());
  EXPECT_TRUE(kOracle.CanUseDirectLoad(connection));  // no "Direct" option allows it
  // The option is read without regard to case: FALSE in capitals forbids the direct load.
  connection.SpecificOptions()["Direct"] = "FALSE";
  EXPECT_FALSE(kOracle.CanUseDirectLoad(connection));
  connection.SpecificOptions()["Direct"] = "true";
  EXPECT_TRUE(kOracle.CanUseDirectLoad(connection));
  // The loader and the option are still in place here, so the refusal comes from the dialect
  // itself.
  EXPECT_FALSE(kPostgres.CanUseDirectLoad(connection));
}

TEST(Dialects, MysqlWidensVarcharsOnlyWhenTheirSumExceeds20000) {
  // The widths add up to 10000 + 10001 + 250 = 20251, above the limit. The two wide columns become
  // text, while the narrow one keeps its type; int has no share in the sum.
  TFieldTypes over = {
      {"A", "varchar(10000)"}, {"B", "VARCHAR(10001)"}, {"C", "varchar(250)"}, {"D", "int"}};
  kMysql.AdjustFieldTypes(over);
  EXPECT_EQ(over, (TFieldTypes{{"A", "text"}, {"B", "text"}, {"C", "varchar(250)"}, {"D", "int"}}));
  // Exactly 20000 is still within the limit, so nothing changes.
  TFieldTypes atLimit = {{"A", "varchar(10000)"}, {"B", "varchar(10000)"}};
  const TFieldTypes unchanged = atLimit;
  kMysql.AdjustFieldTypes(atLimit);
  EXPECT_EQ(atLimit, unchanged);
  // A varchar without a width cannot be added to the sum, so it is reported with its column
  // instead of being counted as zero.
  TFieldTypes noWidth = {{"A", "varchar"}};
  EXPECT_THAT([&] { kMysql.AdjustFieldTypes(noWidth); },
              ThrowsMessage<EDatabase>(
                  StrEq("column 'A': the type 'varchar' has no width that can be read")));
}

// Supplies the target connection whose DBFFormat option steers the type mapping. The callback is
// static and captures the fixture, so TearDown must clear it before the fixture is destroyed.
class DBFTarget : public ::testing::Test {
 protected:
  void TearDown() override { TDBFDBHelper::SetTargetConnectionFn(nullptr); }
  void UseFormat(const std::string& format) {
    FConnection.SpecificOptions()["DBFFormat"] = format;
    TDBFDBHelper::SetTargetConnectionFn([this] { return &FConnection; });
  }
  TConnection FConnection;
};

TEST_F(DBFTarget, MapsTypesForFormatsOtherThanVisualFoxPro) {
  // Type names match without regard to case. A varchar becomes a char of the same width but at
  // most 254, so 255 is cut to 254 and 40 stays. Memo and double precision have no mapping and
  // pass through.
  const TFieldTypes types = {{"A", "VarChar(255)"},    {"B", "varchar(40)"}, {"C", "datetime"},
                             {"D", "float"},           {"E", "Integer"},     {"F", "Memo"},
                             {"G", "double precision"}};
  TFieldTypes mapped = types;
  UseFormat("dfdBaseIII");
  kDBF.AdjustFieldTypes(mapped);
  EXPECT_EQ(mapped, (TFieldTypes{{"A", "char(254)"},
                                 {"B", "char(40)"},
                                 {"C", "date"},
                                 {"D", "numeric"},
                                 {"E", "numeric"},
                                 {"F", "Memo"},
                                 {"G", "double precision"}}));
  for (const char* format : {"dfVisualFoxPro", "dfAuto"}) {
    SCOPED_TRACE(format);
    UseFormat(format);
    TFieldTypes kept = types;
    kDBF.AdjustFieldTypes(kept);
    EXPECT_EQ(kept, types);
  }
  TDBFDBHelper::SetTargetConnectionFn(nullptr);  // no target database: Visual FoxPro
  TFieldTypes kept = types;
  kDBF.AdjustFieldTypes(kept);
  EXPECT_EQ(kept, types);
}

}  // namespace
}  // namespace database
