// The database writers over the SQLite ODBC driver (a database file per test, no server): the
// writer's contract, the commit interval of the dialect's transactions, a run that fails, and
// rows a batch hands back to the loop.
#include "conversion/EConversion.h"
#include "conversion/UDBWriter.h"
#include "conversion/UTableStruct.h"

#include "database/UConnection.h"

#include "foundation/URttiUtil.h"

#include "SessionTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace conversion {
namespace {

constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class DBWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kSqliteDriver))
        << "missing: " << kSqliteDriver << " (Debian package libsqliteodbc)";
    FTarget.SetProviderName("SQLite");
    FTarget.ConnectWith(ConnectionString());
    Execute("create table t (id integer primary key, name text)");
    FStructure.SetTableName("t");
    FStructure.SetFieldNames({"id", "name"});
    FStructure.FieldTypes()["id"] = foundation::TFieldType::ftInteger;
    FStructure.FieldTypes()["name"] = foundation::TFieldType::ftString;
    FStructure.SetDestMode("Insert");
  }

  std::string ConnectionString() const {
    return std::string("DRIVER=") + kSqliteDriver + ";Database=" + FFolder.File("t.db") + ";";
  }
  void Execute(const std::string& sql) {
    platform::TOdbcStatement statement(FTarget.Odbc());
    statement.Execute(sql);
  }
  // The rows another connection sees: what was committed.
  std::string CommittedCount() {
    database::TConnection other;
    other.ConnectWith(ConnectionString());
    platform::TOdbcStatement statement(other.Odbc());
    statement.Execute("select count(*) from t");
    statement.Fetch();
    return std::string(statement.Text(0));
  }
  void WriteRows(TUniDBWriter& writer, int first, int last) {
    for (int id = first; id <= last; ++id) {
      writer.BeginRecord();
      writer.SetValue(0, std::to_string(id));
      writer.SetValue(1, "n" + std::to_string(id));
      writer.Write();
    }
  }
  std::unique_ptr<TUniDBWriter> MakeWriter(const std::string& engine) {
    FStructure.SetDBType(engine);
    auto writer = foundation::TRttiUtil::CreateAs<TUniDBWriter>("UDB2Writer.TDB2Writer");
    writer->SetTableStruct(&FStructure);
    writer->SetConnection(&FTarget);
    return writer;
  }

  testing::TTempFolder FFolder;
  database::TConnection FTarget;
  TTableStruct FStructure;
};

TEST_F(DBWriterTest, NamesItsTableAndRefusesToStartWithoutColumns) {
  FStructure.SetSchema("S");
  auto writer = MakeWriter("DB2");
  EXPECT_EQ(writer->GetDestDescription(), "To Table: \"S\".\"t\"");
  FStructure.SetFieldNames({});
  try {
    writer->BeforeWork();
    FAIL() << "no error";
  } catch (const EConversion& error) {
    EXPECT_STREQ(error.what(), "FieldNames is not init.");
  }
}

// The DB2 dialect commits every 1000 rows; the last group is committed when the run ends, and
// dropped when it fails.
TEST_F(DBWriterTest, OneByOneCommitsEveryIntervalAndAtTheEnd) {
  auto writer = MakeWriter("DB2");
  writer->BeforeWork();
  EXPECT_EQ(writer->WriteMode(), "one_by_one");
  WriteRows(*writer, 1, 1500);
  EXPECT_EQ(CommittedCount(), "1000");
  writer->AfterWork();
  EXPECT_EQ(CommittedCount(), "1500");

  Execute("delete from t");
  auto failing = MakeWriter("DB2");
  failing->BeforeWork();
  WriteRows(*failing, 1, 2300);
  failing->AbortWork();
  EXPECT_EQ(CommittedCount(), "2000");
}

// A row that fails inside a transaction costs only itself; in a batch, the database's refusal
// reaches the loop with the row's values after Write has returned, each as it was given (one
// sent as it is, one read into the number it is sent as).
TEST_F(DBWriterTest, FailingRowsFailAloneInEveryStrategy) {
  for (const char* mode : {"one_by_one", "batch_operate", "loader", "values_array"}) {
    SCOPED_TRACE(mode);
    Execute("delete from t");
    Execute("insert into t values (7, 'there before')");
    Execute("insert into t values (27, 'there before')");
    auto writer = MakeWriter("SQLite");
    std::vector<std::vector<std::string>> handedBack;
    writer->SetRowErrorHandler([&](const std::vector<std::string>& values, const std::string&) {
      handedBack.push_back(values);
    });
    writer->SetWriteMode(mode);
    writer->BeforeWork();
    int thrown = 0;
    // Past the first twenty rows too, where most values take a shorter road.
    for (int id = 1; id <= 30; ++id) {
      writer->BeginRecord();
      writer->SetValue(0, id == 7 ? " 7 " : std::to_string(id));
      writer->SetValue(1, "n" + std::to_string(id));
      try {
        writer->Write();
      } catch (const EConversion&) {
        ++thrown;
      }
    }
    writer->AfterWork();
    // One by one, Write itself fails; a batch fails after the row's Write has returned.
    const bool batch = std::string(mode) != "one_by_one";
    EXPECT_EQ(thrown, batch ? 0 : 2);
    using TRows = std::vector<std::vector<std::string>>;
    const TRows expected = batch ? TRows{{" 7 ", "n7"}, {"27", "n27"}} : TRows{};
    EXPECT_EQ(handedBack, expected);
    EXPECT_EQ(CommittedCount(), "30");
  }
}

// The statement a strategy runs names its columns unless they are the table's own, all of them
// in the table's order: then the values go by position. Another order or a part of the columns
// keeps the list, and every value lands in its own column.
TEST_F(DBWriterTest, TheInsertNamesItsColumnsUnlessTheyAreTheTablesInOrder) {
  struct TCase {
    std::vector<std::string> Fields;
    const char* Head;  // how the statement of a failing row starts
  };
  const TCase cases[] = {
      {{"id", "name"}, "insert into \"t\" values("},
      {{"name", "id"}, "insert into \"t\" (\"name\",\"id\") "},
      {{"id"}, "insert into \"t\" (\"id\") "},
  };
  for (const char* mode : {"one_by_one", "batch_operate", "loader"}) {
    for (const TCase& test : cases) {
      SCOPED_TRACE(std::string(mode) + " " + test.Head);
      Execute("delete from t");
      Execute("insert into t values (2, 'there before')");
      FStructure.SetFieldNames(test.Fields);
      auto writer = MakeWriter("SQLite");
      std::vector<std::string> messages;
      writer->SetRowErrorHandler([&](const std::vector<std::string>&, const std::string& message) {
        messages.push_back(message);
      });
      writer->SetWriteMode(mode);
      writer->BeforeWork();
      for (int id = 1; id <= 3; ++id) {
        writer->BeginRecord();
        for (std::size_t column = 0; column < test.Fields.size(); ++column)
          writer->SetValue(static_cast<int>(column), test.Fields[column] == "id"
                                                         ? std::to_string(id)
                                                         : "n" + std::to_string(id));
        try {
          writer->Write();
        } catch (const EConversion& error) {
          messages.push_back(error.what());
        }
      }
      writer->AfterWork();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_TRUE(messages[0].starts_with(test.Head)) << messages[0];
      const std::string expected =
          test.Fields.size() == 1 ? "1||2|there before|3|" : "1|n1|2|there before|3|n3";
      platform::TOdbcStatement rows(FTarget.Odbc());
      rows.Execute("select id, name from t order by id");
      std::string found;
      while (rows.Fetch())
        found += (found.empty() ? "" : "|") + std::string(rows.Text(0)) + "|" +
                 std::string(rows.Text(1));
      EXPECT_EQ(found, expected);
    }
  }
}

// The loader refuses a date its column's format reads as no real date; the column's format is
// fixed by its first value. Values of every layout, well-formed or not, are refused or taken
// alike by every dialect's names of the formats.
TEST_F(DBWriterTest, TheLoaderRefusesDatesItsColumnsFormatCannotRead) {
  struct TCase {
    const char* First;  // fixes the column's format
    const char* Value;
    bool Refused;
  };
  const TCase cases[] = {
      {"2024-01-02", "2024-02-29", false},
      {"2024-01-02", "  1999-12-31 ", false},
      {"2024-01-02", "2023-02-29", true},
      {"2024-01-02", "2024-04-31", true},
      {"2024-01-02", "0000-01-01", true},
      {"2024-01-02", "2024-2-5", false},  // single digits: read by the format's pattern
      {"2024-01-02", "", false},
      {"2024-01-02", "null", false},
      {"2024-01-02", "1900-01-01", false},
      {"2024-01-02 03:04:05", "2024-12-31 23:59:59", false},
      {"2024-01-02 03:04:05", "2024-01-02 24:00:00", true},
      {"2024-01-02 03:04:05", "2024-01-02 3:04:05", false},
      {"2024-01-02 03:04:05", "2024-02-31 03:04:05", true},
      {"2024-01-02 03:04:05.123456", "1999-12-31 23:59:59.999999", false},
      {"2024-01-02 03:04:05.123456", "2024-02-30 00:00:00.000001", true},
      {"2024-01-02 03:04:05.123", "2024-06-30 12:00:00.5", false},
      {"2024-01-02-03.04.05.123456", "2024-01-02-23.59.59.000000", false},
      {"2024-01-02-03.04.05.123456", "2024-02-30-03.04.05.123456", true},
      {"2024-01-02T03:04:05.123", "2024-11-31T03:04:05.123", true},
      {"31/12/2024", "1/2/2024", false},
      {"31/12/2024", "29/02/2023", true},
      {"12/31/2024", "02/29/2024", false},
      {"12/31/2024", "02/30/2024", true},
      {"31.12.2024", "31.04.2024", true},
      {"2024/12/31", "2024/02/29", false},
      {"23:59:59", "24:00:00", true},
      {"23:59:59", "00:00:00", false},
      {"2024-01-02-03.04.05.123456", "2024-12-31-23.59.59.999999", false},
      {"2024-01-02-03.04.05.123456", "2023-02-29-00.00.00.000000", true},
  };
  Execute("create table d (id integer, stamp text)");
  FStructure.SetTableName("d");
  FStructure.SetFieldNames({"id", "stamp"});
  FStructure.FieldTypes()["stamp"] = foundation::TFieldType::ftDateTime;
  for (const char* engine : {"SQLite", "DB2"}) {
    for (const TCase& test : cases) {
      SCOPED_TRACE(std::string(engine) + " " + test.First + " then '" + test.Value + "'");
      FStructure.DateFormats().Clear();
      auto writer = MakeWriter(engine);
      writer->SetWriteMode("loader");
      writer->BeforeWork();
      std::vector<bool> refused;
      for (const char* value : {test.First, test.Value}) {
        writer->BeginRecord();
        writer->SetValue(0, "1");
        try {
          writer->SetValue(1, value);
          refused.push_back(false);
        } catch (const EConversion&) {
          refused.push_back(true);
        }
        writer->Write();
      }
      writer->AbortWork();
      EXPECT_EQ(refused, (std::vector<bool>{false, test.Refused}));
    }
  }
}

// The number text each kind of column sends, as the database stores it in a column of text: a
// column's notation is fixed by its first value, and a later plain number is read under it like
// any other; spaces and brackets around a number go, a value the column cannot take is the
// row's error. A plain decimal goes as it came (the number it reads as is the same); an integer
// with a leading zero or a minus zero, and a double in any other notation, go as the number's
// own digits.
TEST_F(DBWriterTest, NumbersAreSentAsTheirColumnsNotationReadsThem) {
  struct TCase {
    foundation::TFieldType Type;
    const char* First;  // fixes the column's notation
    const char* Value;
    const char* Stored;  // nullptr: refused
  };
  using foundation::TFieldType;
  const TCase cases[] = {
      {TFieldType::ftInteger, "1", "15", "15"},
      {TFieldType::ftInteger, "1", " 15 ", "15"},
      {TFieldType::ftInteger, "1", "(15)", "15"},
      {TFieldType::ftInteger, "1", "-2147483648", "-2147483648"},
      {TFieldType::ftInteger, "1", "+5", nullptr},
      {TFieldType::ftInteger, "1", "1.5", nullptr},
      {TFieldType::ftInteger, "1", "1e3", nullptr},
      {TFieldType::ftLargeint, "1", "-9223372036854775808", "-9223372036854775808"},
      {TFieldType::ftBCD, "1.5", "12345678901234567890.1234567891",
       "12345678901234567890.1234567891"},
      {TFieldType::ftBCD, "1.5", " 2.50 ", "2.50"},
      {TFieldType::ftBCD, "1.5", "-0.001", "-0.001"},
      {TFieldType::ftBCD, "1.234,5", "1.5", "15"},  // the point groups thousands
      {TFieldType::ftFloat, "0.5", "0.1", "0.1"},
      {TFieldType::ftFloat, "0.5", "1e300", "1e+300"},
      {TFieldType::ftFloat, "0.5", "-1.5E-7", "-1.5e-07"},
      {TFieldType::ftFloat, "0.5", "1e999", nullptr},
      {TFieldType::ftFloat, "0.5", " 2 ", "2"},
      {TFieldType::ftFloat, "0.5", "2.50", "2.50"},
      {TFieldType::ftFloat, "0.5", "-0.10000000000000001", "-0.10000000000000001"},
      {TFieldType::ftFloat, "0.5", "2.", "2"},
      {TFieldType::ftFloat, "0.5", ".5", "0.5"},
      {TFieldType::ftFloat, "0.5", "1234567890123456789012345678901234.5",
       "1.2345678901234568e+33"},
      {TFieldType::ftInteger, "1", "007", "7"},
      {TFieldType::ftInteger, "1", "-0", "0"},
      {TFieldType::ftInteger, "1", "-15", "-15"},
      {TFieldType::ftLargeint, "1", "9007199254740993", "9007199254740993"},
  };
  Execute("create table n (id integer, value text)");
  FStructure.SetTableName("n");
  FStructure.SetFieldNames({"id", "value"});
  for (const char* mode : {"one_by_one", "batch_operate"}) {
    for (const TCase& test : cases) {
      SCOPED_TRACE(std::string(mode) + " " + test.First + " then '" + test.Value + "'");
      Execute("delete from n");
      FStructure.FieldTypes()["value"] = test.Type;
      auto writer = MakeWriter("SQLite");
      writer->SetWriteMode(mode);
      writer->BeforeWork();
      bool refused = false;
      int id = 0;
      for (const char* value : {test.First, test.Value}) {
        writer->BeginRecord();
        writer->SetValue(0, std::to_string(++id));
        try {
          writer->SetValue(1, value);
        } catch (const EConversion&) {
          refused = true;
        }
        writer->Write();
      }
      writer->AfterWork();
      platform::TOdbcStatement rows(FTarget.Odbc());
      rows.Execute("select value from n where id = 2");
      if (test.Stored == nullptr) {
        EXPECT_TRUE(refused);
        continue;
      }
      EXPECT_FALSE(refused);
      ASSERT_TRUE(rows.Fetch());
      EXPECT_EQ(rows.Text(0), test.Stored);
    }
  }
}

// Most values of a run take a shorter road past its first rows (whose dates are logged when
// they fail): whatever the value, it is refused or stored alike in the second row and in the
// thirtieth, by every strategy that binds parameters, under dialects that keep numeric dates as
// they are (DB2) and that do not.
TEST_F(DBWriterTest, AValueIsStoredAlikeInEveryRowOfARun) {
  struct TCase {
    foundation::TFieldType Type;
    const char* First;  // fixes the column's notation
    std::vector<const char*> Values;
  };
  using foundation::TFieldType;
  const std::string longAscii(40, 'x');
  const std::string longWide = std::string(20, 'y') + "\xC3\xA9" + std::string(20, 'z');
  const TCase cases[] = {
      {TFieldType::ftString,
       "a",
       {"abc", "null", "(null)", "NULL", "", " padded ", "h\xC3\xA9llo", "0123", longAscii.c_str(),
        longWide.c_str()}},
      {TFieldType::ftMemo, "a", {"abc", "null", "h\xC3\xA9llo", longWide.c_str()}},
      {TFieldType::ftInteger,
       "1",
       {"15", "-15", "0", "-0", "007", "+5", " 15 ", "(15)", "1.5", "1e3", "", "null", "2147483647",
        "999999999999999999", "9999999999999999999", "abc"}},
      {TFieldType::ftLargeint,
       "1",
       {"9007199254740993", "-9223372036854775808", "1e3", "+1", "00", "-", "1 000"}},
      {TFieldType::ftBCD,
       "1.5",
       {"2.50", "-0.001", "1e3", "+1", ".5", "5.", "1.2.3", "--", "-", "", "null", "(2.5)",
        "12345678901234567890.1234567891", "1,5"}},
      {TFieldType::ftFloat,
       "0.5",
       {"0.1", "12345.678901234567", "-0.10000000000000001", "1e300", "-1.5E-7", ".5", "2.", "-",
        "1234567890123456789012345678901234.5", "123456789012345678901234567890.5", "1e999", " 2 ",
        "nan", "12345678.12345678"}},
      {TFieldType::ftDate,
       "2020-01-05",
       {"2020-01-05", "1900-01-01", " 2020-01-05", "2020-01-05 ", "2020/01/05", "20200105", "N/A",
        "null", "", "0000-00-00 00:00:00.0", "2020-01-05T10:00:00", "9999-12-31", "05.01.2020",
        "2020-01-05\xC3\xA9"}},
      {TFieldType::ftDateTime,
       "2020-01-05 10:20:30",
       {"2020-01-05 10:20:30", "2020-01-05 10:20:30.123456", "2020-01-05 10:20", "1899-12-31",
        "2020-01-05  10:20:30", "3000-01-01 00:00:00\t"}},
  };
  Execute("create table v (id integer, value text)");
  FStructure.SetTableName("v");
  FStructure.SetFieldNames({"id", "value"});
  constexpr int kRows = 30;
  for (const char* engine : {"SQLite", "DB2"}) {
    for (const char* mode : {"one_by_one", "batch_operate", "loader"}) {
      for (const TCase& test : cases) {
        for (const char* value : test.Values) {
          SCOPED_TRACE(std::string(engine) + " " + mode + " " + test.First + " then '" + value +
                       "'");
          Execute("delete from v");
          FStructure.FieldTypes()["value"] = test.Type;
          FStructure.DateFormats().Clear();
          auto writer = MakeWriter(engine);
          writer->SetWriteMode(mode);
          writer->BeforeWork();
          // The value in rows 2 and 30, the notation's first value in the others.
          std::vector<std::string> refused;
          for (int id = 1; id <= kRows; ++id) {
            writer->BeginRecord();
            writer->SetValue(0, std::to_string(id));
            try {
              writer->SetValue(1, id == 2 || id == kRows ? value : test.First);
            } catch (const EConversion& error) {
              refused.push_back(std::to_string(id) + ": " + error.what());
              continue;
            }
            writer->Write();
          }
          writer->AfterWork();
          platform::TOdbcStatement rows(FTarget.Odbc());
          rows.Execute("select id, coalesce(value, '<NULL>') from v where id in (2, " +
                       std::to_string(kRows) + ") order by id");
          std::vector<std::string> stored;
          while (rows.Fetch()) stored.emplace_back(rows.Text(1));
          if (refused.empty()) {
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0], stored[1]);
          } else {
            EXPECT_EQ(refused.size(), 2u) << refused[0];
            EXPECT_TRUE(stored.empty());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace conversion
