// The SQL statement builder over real dialects: templates with their exact spacing, literals
// of every column class, and values placed in one pass so that names and values can never
// reach into another column's placeholder.
#include "conversion/USqlCreator.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

#include "platform/TextCase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace conversion {
namespace {

using foundation::TFieldType;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct TFixture {
  TTableStruct Structure;
  TSqlCreator Creator;

  TFixture(const std::string& engine, const std::vector<std::string>& columns,
           const std::string& mode = "Replace", const std::string& key = "") {
    Structure.SetDBType(engine);
    Structure.SetSchema("S");
    Structure.SetTableName("T");
    Structure.SetFieldNames(columns);
    Structure.SetDestMode(mode);
    Structure.SetUpdateKey(key);
    Creator.SetTableStruct(&Structure);
  }

  // The statement of one row.
  std::string Row(const std::vector<std::string>& values) {
    TSqlStatement statement = Creator.NewStatement();
    for (std::size_t i = 0; i < values.size(); ++i)
      Creator.FillValue(statement, static_cast<int>(i), values[i]);
    return statement.Text();
  }
};

TEST(SqlCreator, InsertTemplateHasItsExactSpacingAndPlaceholders) {
  TFixture db2("DB2", {"ID", "NAME"});
  EXPECT_EQ(db2.Creator.GetStatementTemplate(),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (:p_ID_0,:p_NAME_0) ");
  TFixture sqlite("SQLite", {"ID", "NAME"}, "");
  EXPECT_EQ(sqlite.Creator.GetStatementTemplate(),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (:p_ID_0,:p_NAME_0) ");
  // The run's parameter names, never the raw column names (which may hold blanks).
  EXPECT_EQ(db2.Creator.GetInsertParamTemplate(),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (:p_ID_0,:p_NAME_0) ");
  TFixture blank("DB2", {"ORDER ID", "values"});
  EXPECT_EQ(blank.Creator.GetInsertParamTemplate(),
            "insert into \"S\".\"T\" (\"ORDER ID\",\"values\") \r\n  values "
            "(:p_ORDER_ID_0,:p_values_0) ");
  // values_array splits where the builder put its keyword, not at a column named "values".
  const std::string insert = blank.Creator.GetInsertTemplate();
  EXPECT_EQ(insert.substr(blank.Creator.ValuesKeywordAt(), 8), "values (");
  EXPECT_EQ(db2.Creator.GetDeleteSql(), "delete from \"S\".\"T\"");
  EXPECT_EQ(db2.Creator.GetTruncateSql(), "truncate table \"S\".\"T\"");
}

TEST(SqlCreator, TextValuesAreQuotedAndEscapedByTheDialect) {
  TFixture db2("DB2", {"A"});
  db2.Structure.NullIfs().SetValue("A", "none");
  db2.Creator.GetStatementTemplate();
  struct TCase {
    const char* value;
    const char* literal;
  };
  const TCase cases[] = {
      {"it's", "'it''s'"},
      {"", "''"},                        // an empty text is a text, not NULL
      {"NONE", "null"},                  // the column's NullIf text, in any case
      {"null", "'null'"},                // NULL comes as a flag: a text is always a text
      {"R&D '&' co", "'R&D ''&'' co'"},  // "'&" is kept as it is
      {"a\r\nb", "'a\r\nb'"},            // line breaks stay inside a text
      {"back\\slash", "'back\\slash'"},
      {"'", "''''"},  // quotes at either end and side by side
      {"''x'", "'''''x'''"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(db2.Row({c.value}),
              std::string("insert into \"S\".\"T\" (\"A\") \r\n  values (") + c.literal + ") ");
  }
  TFixture mysql("MySQL", {"A"});
  mysql.Creator.GetStatementTemplate();
  EXPECT_EQ(mysql.Row({"it's a \\ b"}),
            "insert into `S`.`T` (`A`) \r\n  values ('it\\'s a \\\\ b') ");
}

// Filling one placeholder after another by replace-all let column A's value land in A_0's
// placeholder (":p_A_0" starts ":p_A_0_0") and let a value that holds a later placeholder's
// text take that column's value.
TEST(SqlCreator, ValuesAreFilledInOnePassWhateverTheyHold) {
  TFixture fixture("PostgreSQL", {"A", "A_0", "B"});
  EXPECT_EQ(fixture.Creator.GetStatementTemplate(),
            "insert into \"S\".\"T\" (\"A\",\"A_0\",\"B\") \r\n  values (:p_A_0,:p_A_0_0,:p_B_0) ");
  EXPECT_EQ(fixture.Row({"x", "y", "z"}),
            "insert into \"S\".\"T\" (\"A\",\"A_0\",\"B\") \r\n  values ('x','y','z') ");
  EXPECT_EQ(fixture.Row({":p_B_0", ":p_A_0_0", "'); drop table t; --"}),
            "insert into \"S\".\"T\" (\"A\",\"A_0\",\"B\") \r\n"
            "  values (':p_B_0',':p_A_0_0','''); drop table t; --') ");
  // A column left unfilled keeps its placeholder.
  TSqlStatement statement = fixture.Creator.NewStatement();
  fixture.Creator.FillValue(statement, 1, "y");
  EXPECT_EQ(statement.Text(),
            "insert into \"S\".\"T\" (\"A\",\"A_0\",\"B\") \r\n  values (:p_A_0,'y',:p_B_0) ");
}

// A writer fills one statement row after row: each row's literals are its own, whatever the
// row before held in the same column.
TEST(SqlCreator, AReusedStatementHoldsOnlyTheValuesOfItsRow) {
  TFixture fixture("PostgreSQL", {"N", "T", "D"});
  fixture.Structure.FieldTypes() = {
      {"N", TFieldType::ftInteger}, {"T", TFieldType::ftString}, {"D", TFieldType::ftDateTime}};
  fixture.Creator.SetFieldTypes(fixture.Structure.FieldTypes());
  fixture.Creator.GetStatementTemplate();
  TSqlStatement statement = fixture.Creator.NewStatement();
  const auto row = [&](const std::vector<std::optional<std::string>>& values) {
    statement.Reset();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i])
        fixture.Creator.FillValue(statement, static_cast<int>(i), *values[i]);
      else
        fixture.Creator.FillNull(statement, static_cast<int>(i));
    }
    const std::string text = statement.Text();
    return text.substr(text.find("values"));
  };
  EXPECT_EQ(row({"123456789", "a long text that's longer than the next", "2020-01-01 00:00:01"}),
            "values (123456789,'a long text that''s longer than the next','2020-01-01 00:00:01') ");
  EXPECT_EQ(row({"7", "o'k", "2021-02-03"}), "values (7,'o''k','2021-02-03') ");
  EXPECT_EQ(row({std::nullopt, "", std::nullopt}), "values (null,'',null) ");
  EXPECT_EQ(row({"-1", "x", ""}), "values (-1,'x',null) ");
}

TEST(SqlCreator, ColumnsWithTheSameParameterNameAreNumbered) {
  TFixture fixture("DB2", {"A B", "A-B", "A.B"});
  fixture.Creator.Prepare();
  EXPECT_EQ(fixture.Creator.GetParamName(0), "p_A_B_0");
  EXPECT_EQ(fixture.Creator.GetParamName(1), "p_A_B_0_001");
  EXPECT_EQ(fixture.Creator.GetParamName(2), "p_A_B_0_001_001");
  fixture.Creator.GetStatementTemplate();
  EXPECT_EQ(fixture.Row({"1", "2", "3"}),
            "insert into \"S\".\"T\" (\"A B\",\"A-B\",\"A.B\") \r\n  values ('1','2','3') ");
}

TEST(SqlCreator, NumberValuesBecomeCheckedNumberLiterals) {
  struct TCase {
    const char* value;
    const char* literal;
  };
  const TCase cases[] = {
      {"12.50", "12.50"},
      {"-0.01", "-0.01"},
      {"1e+20", "1e+20"},
      {"(12.50)", "-12.50"},  // accounting notation: a negative amount
      {"($1,234.50)", "-1234.50"},
      {"NumberInt(5)", "5"},
      {"1,234.50", "1234.50"},
      {"1.234,50", "1234.50"},
      {"n/a", "null"},
      {"-", "null"},
      {"", "null"},
      {"null", "null"},
      {" NaN ", "'NaN'::float8"},  // the float values without a number literal
      {"inf", "'Infinity'::float8"},
      {"-inf", "'-Infinity'::float8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    TFixture fixture("PostgreSQL", {"N"});
    fixture.Structure.NumberColumns() = {"N"};
    fixture.Creator.GetStatementTemplate();
    EXPECT_EQ(fixture.Row({c.value}),
              std::string("insert into \"S\".\"T\" (\"N\") \r\n  values (") + c.literal + ") ");
  }
  // A value that gives no number must never reach the script unquoted.
  for (const char* bad : {"xyz", "1); drop table t; --", "1 2"}) {
    SCOPED_TRACE(bad);
    TFixture fixture("PostgreSQL", {"N"});
    fixture.Structure.NumberColumns() = {"N"};
    fixture.Creator.GetStatementTemplate();
    EXPECT_THAT(
        [&] { fixture.Row({bad}); },
        ThrowsMessage<EConversion>(StrEq(std::string("Column N: '") + bad + "' is not a number")));
  }
}

TEST(SqlCreator, TheSourceNumericFieldTypesMakeNumberColumns) {
  TFixture fixture("SQLite", {"ID", "NAME"});
  fixture.Structure.NumberColumns() = {"NAME"};  // overruled by the source's field types
  fixture.Creator.SetFieldTypes({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}});
  fixture.Creator.GetStatementTemplate();
  EXPECT_EQ(fixture.Creator.NumberColumns(), std::vector<std::string>{"ID"});
  EXPECT_EQ(fixture.Row({"7", "7"}),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (7,'7') ");
}

// NULL arrives as a flag and is null in every column; the empty text of a date, time or boolean
// column can only be NULL too, while the empty text and empty bytes stay what they are.
TEST(SqlCreator, NullAndEmptyValuesByColumnType) {
  TFixture fixture("PostgreSQL", {"D", "B", "S", "X"});
  fixture.Structure.DateFormats().SetValue("D", "yyyy-mm-dd");
  fixture.Creator.SetFieldTypes({{"D", TFieldType::ftDate},
                                 {"B", TFieldType::ftBoolean},
                                 {"S", TFieldType::ftString},
                                 {"X", TFieldType::ftVarBytes}});
  fixture.Creator.GetStatementTemplate();
  const std::string head = "insert into \"S\".\"T\" (\"D\",\"B\",\"S\",\"X\") \r\n  values (";
  EXPECT_EQ(fixture.Row({"", "", "", ""}), head + "null,null,'','\\x'::bytea) ");
  EXPECT_EQ(fixture.Row({"2023-01-05", "True", "null", "00FF10"}),
            head + "to_timestamp('2023-01-05','YYYY-MM-DD'),'True','null','\\x00ff10'::bytea) ");
  TSqlStatement statement = fixture.Creator.NewStatement();
  for (int column = 0; column < 4; ++column) fixture.Creator.FillNull(statement, column);
  EXPECT_EQ(statement.Text(), head + "null,null,null,null) ");
}

TEST(SqlCreator, ValuesADialectCannotHoldAreRowErrors) {
  TFixture access("Access", {"X"});
  access.Creator.SetFieldTypes({{"X", TFieldType::ftVarBytes}});
  access.Creator.GetStatementTemplate();
  EXPECT_THAT(
      [&] { access.Row({"00FF"}); },
      ThrowsMessage<EConversion>(StrEq("Column X: Access scripts cannot hold binary values")));
  TFixture mysql("MySQL", {"F"});
  mysql.Creator.SetFieldTypes({{"F", TFieldType::ftFloat}});
  mysql.Creator.GetStatementTemplate();
  EXPECT_THAT([&] { mysql.Row({"inf"}); },
              ThrowsMessage<EConversion>(StrEq("Column F: Infinity cannot be written for MySQL")));
}

TEST(SqlCreator, DateValuesGoIntoTheDialectsDateFunction) {
  TFixture fixture("PostgreSQL", {"D", "N"});
  fixture.Structure.DateFormats().SetValue("D", "yyyy-mm-dd");
  const std::string head = "insert into \"S\".\"T\" (\"D\",\"N\") \r\n  values (";
  EXPECT_EQ(fixture.Creator.GetStatementTemplate(),
            head + "to_timestamp(:p_D_0,'YYYY-MM-DD'),:p_N_0) ");
  EXPECT_EQ(fixture.Row({"2023-01-05", "x"}),
            head + "to_timestamp('2023-01-05','YYYY-MM-DD'),'x') ");
  // The texts of no date drop the function with the value.
  for (const char* none : {"1900-01-01", "N/A", "", " 1899-12-31 00:00:00 ", "--", "null"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(fixture.Row({none, "x"}), head + "null,'x') ");
  }
  // A quote in a date value is escaped after the value was prepared.
  EXPECT_EQ(fixture.Row({"2023'01", "x"}), head + "to_timestamp('2023''01','YYYY-MM-DD'),'x') ");
}

// Whether a date value goes as it is follows its column's format: a column without one yet
// takes plain values as they are until its first date fixes one, and from then on its format
// decides. Every value said to go as it is is what its preparation gives.
TEST(SqlCreator, ADateGoesAsItIsByItsColumnsFormatOnceItHasOne) {
  TFixture fixture("DB2", {"D", "E"});
  fixture.Structure.DateFormats().SetValue("E", "yyyy-mm-dd");
  fixture.Creator.GetStatementTemplate();
  const auto stays = [&](int column, const std::string& value) {
    const bool asItIs = fixture.Creator.DateValueStaysAsItIs(column, value);
    if (asItIs) {
      EXPECT_EQ(fixture.Creator.FormatDateValue(column, value), value);
    }
    return asItIs;
  };
  EXPECT_TRUE(stays(0, "43831"));
  EXPECT_TRUE(stays(0, "2020-01-05"));
  EXPECT_TRUE(stays(1, "2020-01-05"));
  EXPECT_FALSE(stays(1, "2020-01-05T00:00"));
  fixture.Structure.DateFormats().SetValue("D", "Excel Date");
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(stays(0, "43831"));
    EXPECT_EQ(fixture.Creator.FormatDateValue(0, "43831"), "2020-01-01");
    EXPECT_TRUE(stays(0, ""));
    EXPECT_TRUE(stays(1, "1999-12-31"));
  }
}

TEST(SqlCreator, TheCurrentTimeKeywordReplacesTheWholeDateFunction) {
  TFixture fixture("Oracle", {"D"});
  fixture.Structure.DateFormats().SetValue("D", "yyyy-mm-dd");
  const std::string placeholder = [&] {
    fixture.Creator.GetStatementTemplate();
    return fixture.Creator.GetValuePlaceholder(0);
  }();
  EXPECT_THAT(placeholder, HasSubstr(":p_D_0"));
  EXPECT_EQ(fixture.Row({"SYSDATE"}), "insert into \"S\".\"T\" (\"D\") \r\n  values (sysdate) ");
}

TEST(SqlCreator, DialectsWithoutADateFunctionTakeDatesAsText) {
  TFixture fixture("SQLite", {"D"});
  fixture.Structure.DateFormats().SetValue("D", "yyyy-mm-dd");
  EXPECT_EQ(fixture.Creator.GetStatementTemplate(),
            "insert into \"S\".\"T\" (\"D\") \r\n  values (:p_D_0) ");
  EXPECT_EQ(fixture.Row({"2023-01-05"}),
            "insert into \"S\".\"T\" (\"D\") \r\n  values ('2023-01-05') ");
  EXPECT_EQ(fixture.Row({"1900-01-01"}), "insert into \"S\".\"T\" (\"D\") \r\n  values (null) ");
}

TEST(SqlCreator, BooleanColumnsByEngine) {
  struct TCase {
    const char* engine;
    const char* value;
    const char* literal;
  };
  const TCase cases[] = {
      {"PostgreSQL", "True", "True"}, {"PostgreSQL", "False", "False"},
      {"PostgreSQL", "", "null"},     {"SQLite", "True", "1"},
      {"SQLite", "no", "0"},          {"MySQL", "1", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " " + c.value);
    TFixture fixture(c.engine, {"B"});
    fixture.Structure.FieldTypes()["B"] = TFieldType::ftBoolean;
    fixture.Creator.GetStatementTemplate();
    const std::string row = fixture.Row({c.value});
    EXPECT_EQ(row.substr(row.find("values (")), std::string("values (") + c.literal + ") ");
  }
}

TEST(SqlCreator, FieldTypesClassifyTheColumns) {
  TFixture fixture("DB2", {"D", "N", "L", "M", "S"});
  fixture.Structure.FieldTypes() = {{"D", TFieldType::ftTimeStamp},
                                    {"N", TFieldType::ftBCD},
                                    {"L", TFieldType::ftBlob},
                                    {"M", TFieldType::ftMemo},
                                    {"S", TFieldType::ftString}};
  fixture.Creator.Prepare();
  EXPECT_EQ(fixture.Creator.DateColumns(), std::vector<std::string>{"D"});
  EXPECT_EQ(fixture.Creator.NumberColumns(), std::vector<std::string>{"N"});
  EXPECT_EQ(fixture.Creator.LobColumns(), (std::vector<std::string>{"L", "M"}));
  EXPECT_TRUE(fixture.Creator.HasBinaryLob());
}

TEST(SqlCreator, UpdateTemplateSetsEveryColumnButTheKey) {
  TFixture fixture("DB2", {"ID", "NAME", "CITY"}, "Update", "id");
  EXPECT_EQ(fixture.Creator.GetStatementTemplate(),
            "update \"S\".\"T\" set \"NAME\"=:p_NAME_0,\"CITY\"=:p_CITY_0\r\n"
            "where \"ID\"=:p_ID_0 ");
  EXPECT_EQ(fixture.Row({"1", "it's", "X"}),
            "update \"S\".\"T\" set \"NAME\"='it''s',\"CITY\"='X'\r\nwhere \"ID\"='1' ");
}

// Without its key column an UPDATE has no where clause and changes every row of the table.
TEST(SqlCreator, UpdateWithoutItsKeyColumnIsRefused) {
  TFixture unknown("DB2", {"ID", "NAME"}, "Update", "CODE");
  EXPECT_THAT([&] { unknown.Creator.GetStatementTemplate(); },
              ThrowsMessage<EConversion>(
                  StrEq("The update key CODE is not a destination column of \"S\".\"T\": an update "
                        "without it would change every row")));
  TFixture empty("DB2", {"ID", "NAME"}, "update", "");
  EXPECT_THAT([&] { empty.Creator.GetStatementTemplate(); },
              ThrowsMessage<EConversion>(
                  StrEq("No update key is set for \"S\".\"T\": an update without one would change "
                        "every row")));
  TFixture onlyKey("DB2", {"ID"}, "Update", "ID");
  EXPECT_THAT([&] { onlyKey.Creator.GetStatementTemplate(); },
              ThrowsMessage<EConversion>(
                  StrEq("The update of \"S\".\"T\" has no column to set besides its key ID")));
  TFixture upsert("PostgreSQL", {"ID", "NAME"}, "Upsert", "CODE");
  EXPECT_THAT([&] { upsert.Creator.GetStatementTemplate(); },
              ThrowsMessage<EConversion>(HasSubstr("The update key CODE is not a destination")));
}

TEST(SqlCreator, UpsertTemplateIsTheDialectsWithValuesInPlace) {
  TFixture fixture("PostgreSQL", {"ID", "NAME"}, "upsert", "id");
  EXPECT_EQ(fixture.Creator.GetStatementTemplate(),
            "WITH upsert AS (UPDATE \"S\".\"T\" SET \"NAME\"=:p_NAME_0 WHERE \"ID\"=:p_ID_0 "
            "RETURNING *)\r\nINSERT INTO \"S\".\"T\" (\"ID\",\"NAME\") SELECT :p_ID_0,:p_NAME_0 "
            "WHERE NOT EXISTS (SELECT * FROM upsert)");
  EXPECT_EQ(fixture.Row({"7", ":p_ID_0"}),
            "WITH upsert AS (UPDATE \"S\".\"T\" SET \"NAME\"=':p_ID_0' WHERE \"ID\"='7' "
            "RETURNING *)\r\nINSERT INTO \"S\".\"T\" (\"ID\",\"NAME\") SELECT '7',':p_ID_0' "
            "WHERE NOT EXISTS (SELECT * FROM upsert)");
}

TEST(SqlCreator, NullDateTexts) {
  for (const char* text :
       {"", "-", "--", "null", "n/a", "1899-12-31", "1899-12-31 00:00:00", "1900-01-01",
        "1900-01-01 00:00:00", "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"})
    EXPECT_TRUE(TSqlCreator::IsNullDateText(text)) << text;
  for (const char* text : {"1900-01-02", "none", "0"})
    EXPECT_FALSE(TSqlCreator::IsNullDateText(text)) << text;
  // Without lower-casing first: the same answer for every case of every text.
  for (const char* text : {"",
                           "-",
                           "--",
                           "null",
                           "NULL",
                           "Null",
                           "n/a",
                           "N/A",
                           "n/A",
                           "1899-12-31",
                           "1900-01-01",
                           "1900-01-01 00:00:00",
                           "0000-00-00 00:00:00.0",
                           "00-00-0000",
                           "0/0/0 0:0:0.0",
                           "0",
                           "none",
                           "NONE",
                           "nul",
                           "nulls",
                           "2020-01-01",
                           "1900-01-02",
                           "-1",
                           "0/0/0 0:0:0.00",
                           "9999-12-31",
                           "1899-12-31 00:00:00.000",
                           "n",
                           "N/AX"}) {
    EXPECT_EQ(TSqlCreator::IsNullDateTextAnyCase(text),
              TSqlCreator::IsNullDateText(platform::LowerCaseText(text)))
        << text;
  }
}

TEST(SqlCreator, TheFirstNumberOfAColumnFixesItsFormat) {
  TFixture fixture("PostgreSQL", {"N"});
  fixture.Structure.NumberColumns() = {"N"};
  fixture.Creator.GetStatementTemplate();
  auto appender = std::make_shared<foundation::TMemoryLogAppender>();
  foundation::TLog::Global().AddAppender(appender);
  EXPECT_EQ(fixture.Creator.ParseNumber(0, "$5", "SQL"), "5");
  // The column stays a dollar column (no second format line); a value without the dollar sign
  // keeps its number.
  EXPECT_EQ(fixture.Creator.ParseNumber(0, "7", "SQL"), "7");
  EXPECT_EQ(fixture.Creator.ParseNumber(0, "US$8", "SQL"), "8");
  foundation::TLog::Global().RemoveAppender(appender.get());
  ASSERT_EQ(appender->Lines().size(), 1u);
  EXPECT_THAT(appender->Lines()[0], HasSubstr("\tIn TSqlCreator.ParseNumber, N => nfDollar"));
  fixture.Creator.Prepare();  // a new run forgets the format
  EXPECT_EQ(fixture.Creator.ParseNumber(0, "7", "SQL"), "7");
}

TEST(SqlCreator, SampleRowsGiveDateFormatsAndNumberColumns) {
  TFixture fixture("PostgreSQL", {"D", "N", "T", "YM"});
  fixture.Creator.ReadSourceSample(
      {{"2023-01-05", "12", "x", "202001"}, {"2023-02-28", "N/A", "y", "202002"}});
  EXPECT_EQ(fixture.Creator.DateColumns(), std::vector<std::string>{"D"});
  EXPECT_EQ(fixture.Structure.NumberColumns(), (std::vector<std::string>{"N", "YM"}));
  EXPECT_THAT([&] { fixture.Creator.ReadSourceSample({{"2023-01-05"}}); },
              ThrowsMessage<EConversion>(StrEq(
                  "TTableStruct.ReadSourceSampleForToFile, FieldName: N FieldIndex: 1 >  Source "
                  "Column Count: 1 - 1")));
}

TEST(SqlCreator, AnEngineWithoutDialectIsRefused) {
  TTableStruct structure;
  EXPECT_ANY_THROW(structure.SetDBType("Nonesuch"));
}

}  // namespace
}  // namespace conversion
