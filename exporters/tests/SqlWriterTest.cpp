// The SQL-script writer through its export options: the Replace mode's DELETE, one statement
// per row ending in ";" CR LF, the options' session keys, and a refused statement that leaves
// an earlier script untouched.
#include "exporters/USqlExportOptions.h"
#include "exporters/USqlWriter.h"

#include "conversion/EConversion.h"
#include "conversion/UTableStruct.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace exporters {
namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

class SqlWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = std::filesystem::temp_directory_path() /
              ("sqlwriter_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FFolder);
    FOptions.SetDBType("PostgreSQL");
    FOptions.SetDestSchema("S");
    FOptions.SetDestTable("T");
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string File(const std::string& name) const { return (FFolder / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Configures a writer over ID (an integer source column) and NAME, as a run does.
  TSqlWriter& Configure(const std::string& file = "out.sql") {
    FOptions.CreateWriter();
    conversion::TFileWriter* writer = FOptions.Writer();
    writer->SetFileName(File(file));
    writer->SetEncoding("UTF-8");
    FOptions.SetColumnLists({"ID", "NAME"}, {}, {}, {});
    FOptions.ConfigureWriter();
    FSource.SetFieldNames({"ID", "NAME"});
    FSource.FieldTypes() = {{"ID", foundation::TFieldType::ftInteger},
                            {"NAME", foundation::TFieldType::ftString}};
    writer->InitBySourceTableStruct(FSource);
    return *FOptions.SqlWriter();
  }

  std::string Export(const std::vector<std::vector<std::string>>& rows,
                     const std::string& file = "out.sql") {
    TSqlWriter& writer = Configure(file);
    writer.BeforeWork();
    for (const auto& row : rows) {
      writer.BeginRecord();
      for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
      writer.Write();
    }
    writer.AfterWork();
    return Read(File(file));
  }

  std::filesystem::path FFolder;
  TSqlExportOptions FOptions;
  conversion::TTableStruct FSource;
};

TEST_F(SqlWriter, ReplaceModeDeletesFirstAndEveryRowIsOneStatement) {
  for (const char* mode : {"", "REPLACE", "Replace", "anything"}) {
    SCOPED_TRACE(mode);
    FOptions.SetDestMode(mode);
    EXPECT_EQ(Export({}), "delete from \"S\".\"T\";\r\n");
  }
  FOptions.SetDestMode("Replace");
  EXPECT_EQ(Export({{"1", "it's"}, {"2", ""}}),
            "delete from \"S\".\"T\";\r\n"
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (1,'it''s') ;\r\n"
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (2,'') ;\r\n");
  EXPECT_EQ(FOptions.Writer()->GetDescription(),
            "DataWriter class TSqlWriter\r\n Desc: To File: " + File("out.sql"));
}

TEST_F(SqlWriter, InsertUpdateAndUpsertModes) {
  FOptions.SetDestMode("insert");
  EXPECT_EQ(Export({{"1", "a"}}),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\") \r\n  values (1,'a') ;\r\n");
  FOptions.SetDestMode("Update");
  FOptions.SetDestUpdateKey("ID");
  EXPECT_EQ(Export({{"1", "a"}}), "update \"S\".\"T\" set \"NAME\"='a'\r\nwhere \"ID\"=1 ;\r\n");
  FOptions.SetDBType("SQLite");
  FOptions.SetDestMode("Upsert");
  EXPECT_EQ(Export({{"1", "a"}}),
            "INSERT OR REPLACE INTO \"S\".\"T\" (\"ID\",\"NAME\")\r\nVALUES (1,'a');\r\n");
}

// A refused UPDATE fails the item before anything is written: an earlier script under the
// name stays where it is, and no empty script or backup appears.
TEST_F(SqlWriter, UpdateWithAKeyThatIsNoColumnFailsBeforeTheFileIsTouched) {
  { std::ofstream(File("out.sql"), std::ios::binary) << "earlier"; }
  FOptions.SetDestMode("Update");
  FOptions.SetDestUpdateKey("CODE");
  TSqlWriter& writer = Configure();
  EXPECT_THAT([&] { writer.BeforeWork(); },
              ThrowsMessage<conversion::EConversion>(HasSubstr("The update key CODE is not")));
  EXPECT_EQ(Read(File("out.sql")), "earlier");
  EXPECT_FALSE(std::filesystem::exists(File("out.sql.bak")));
}

TEST_F(SqlWriter, DestinationColumnsDefaultToTheSourceColumns) {
  FOptions.SetDestMode("Insert");
  FOptions.CreateWriter();
  conversion::TFileWriter* writer = FOptions.Writer();
  writer->SetFileName(File("out.sql"));
  writer->SetEncoding("UTF-8");
  FOptions.ConfigureWriter();
  FSource.SetFieldNames({"A", "B"});
  writer->InitBySourceTableStruct(FSource);
  writer->BeforeWork();
  writer->BeginRecord();
  writer->SetValue(0, "x");
  writer->SetValue(1, "y");
  writer->Write();
  writer->AfterWork();
  EXPECT_EQ(Read(File("out.sql")),
            "insert into \"S\".\"T\" (\"A\",\"B\") \r\n  values ('x','y') ;\r\n");
}

TEST_F(SqlWriter, OptionsRefuseAnUnknownEngineAndAMissingTable) {
  FOptions.SetDestMode("Insert");
  FOptions.CreateWriter();
  FOptions.SetDBType("");
  EXPECT_THAT([&] { FOptions.ConfigureWriter(); },
              ThrowsMessage<conversion::EConversion>(
                  StrEq("The SQL script's engine (DestDBType) '' is none of Access, DB2, DBF, "
                        "MySQL, Oracle, PostgreSQL, SQL Server, SQLite")));
  FOptions.SetDBType("MySQL");
  FOptions.SetDestTable("");
  EXPECT_THAT([&] { FOptions.ConfigureWriter(); },
              ThrowsMessage<conversion::EConversion>(
                  StrEq("The SQL script has no destination table (DestTable)")));
}

TEST_F(SqlWriter, EveryEngineWritesItsQuotedNames) {
  struct TCase {
    const char* engine;
    const char* target;
  };
  const TCase cases[] = {
      {"Access", "[S].[T]"},     {"DB2", "\"S\".\"T\""},    {"DBF", "[S].[T]"},
      {"MySQL", "`S`.`T`"},      {"Oracle", "\"S\".\"T\""}, {"PostgreSQL", "\"S\".\"T\""},
      {"SQL Server", "[S].[T]"}, {"SQLite", "\"S\".\"T\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.engine);
    FOptions.SetDBType(c.engine);
    FOptions.SetDestMode("");
    const std::string script = Export({{"1", "a"}});
    EXPECT_THAT(script, HasSubstr(std::string("delete from ") + c.target + ";\r\ninsert into " +
                                  c.target + " ("));
    EXPECT_THAT(script, HasSubstr("  values (1,'a') ;\r\n"));
  }
}

TEST_F(SqlWriter, OptionsKeepTheirFiveKeys) {
  const std::string session = File("s.ulx");
  FOptions.SetDBType("SQL Server");
  FOptions.SetDestMode("Upsert");
  FOptions.SetDestUpdateKey("ID");
  FOptions.SaveToFile(session, "Unload");
  TSqlExportOptions loaded;
  loaded.LoadFromFile(session, "Unload");
  EXPECT_TRUE(loaded.SameAs(FOptions));
  EXPECT_EQ(loaded.DestDBType(), "SQL Server");
  EXPECT_EQ(loaded.DestSchema(), "S");
  EXPECT_EQ(loaded.DestTable(), "T");
  EXPECT_EQ(loaded.DestMode(), "Upsert");
  EXPECT_EQ(loaded.DestUpdateKey(), "ID");
  TSqlExportOptions copy;
  copy.Assign(loaded);
  EXPECT_TRUE(copy.SameAs(FOptions));
  EXPECT_EQ(copy.TableStruct().DBType(), "SQL Server");
  copy.SetDefaultNames("ORDERS");
  EXPECT_EQ(copy.DestTable(), "ORDERS");
  EXPECT_FALSE(copy.SameAs(FOptions));
  EXPECT_EQ(copy.GetDefaultExt(), "sql");
}

}  // namespace
}  // namespace exporters
