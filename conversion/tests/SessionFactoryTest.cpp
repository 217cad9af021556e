/*
 * Checks how the session factory turns type names, file extensions and ini files into sessions,
 * and how it reports names it cannot resolve. A reduced text export class is registered first,
 * because the text destinations in these tests are built through it. The early tests ask the
 * factory for class names, file settings and single option objects. The later ones mostly write an
 * ini file to the temporary folder, load a session from it and inspect its source, destination and
 * item map through dynamic casts. Item-dependent values, such as the destination file of a set,
 * are read after ConfigOne has selected the item.
 */
#include "conversion/EConversion.h"
#include "conversion/UConvertSession.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/UItemMapOptions.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/USchemaChoiceOptions.h"
#include "conversion/USessionIni.h"
#include "conversion/USourceSetOptions.h"
#include "conversion/UTableSourceOptions.h"

#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Export options of the text destination as the exporters library provides them, reduced to
// one key: the factory finds it by name like any class that arrives after the factory.
class TTxtExportOptions : public conversion::TFileExportOptions {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override {
    // Key and section must match those in LoadFromFile, or a saved delimiter would not come back
    // on the next load.
    conversion::TSessionIniWriter ini(fileName);
    ini.WriteString(section, "DestDelimiter", FDelimiter);
    ini.Save();
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    FDelimiter = conversion::TSessionIniReader(fileName).ReadString(section, "DestDelimiter");
  }
  bool SameAs(const conversion::TDataConvertModel& other) const override {
    // The pointer form of the cast yields null for options of another class, so these compare as
    // different instead of throwing. The null test has to stand before the delimiter is read.
    const auto* o = dynamic_cast<const TTxtExportOptions*>(&other);
    return o != nullptr && o->FDelimiter == FDelimiter;
  }
  void Assign(const conversion::TFileExportOptions& other) override {
    // The reference form of the cast throws std::bad_cast when the other options are of another
    // class, where SameAs would just return false.
    FDelimiter = dynamic_cast<const TTxtExportOptions&>(other).FDelimiter;
  }
  // Both writer steps stay empty: the tests configure items and look at the resulting options, and
  // no rows are written through this class.
  void CreateWriter() override {}
  void ConfigureWriter() override {}
  std::string GetDefaultExt() const override { return "csv"; }
  std::string FDelimiter;
};
// The class is registered from the global namespace, which is why a cast further down spells it
// with a leading ::.
BRANNOCH_REGISTER_CLASS(TTxtExportOptions);

namespace conversion {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::TMemoryDatabase;
using testing::TSessionFixture;
using testing::TTempFolder;

using FactoryTest = TSessionFixture;

TEST_F(FactoryTest, LooksUpRolesWithCsvAndTsvAsText) {
  for (const char* type : {"Txt", "Csv", "Tsv"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Factory().GetDestTypeClass(type, "FileExportOptions"), "TxtExportOptions");
    EXPECT_EQ(Factory().GetDestTypeClass(type, "DestSetContainOptions"), "FolderContainOptions");
  }
  // Excel has a folder class of its own, unlike the three text types, which share one.
  EXPECT_EQ(Factory().GetDestTypeClass("Excel", "DestSetContainOptions"),
            "ExcelFolderContainOptions");
  EXPECT_EQ(Factory().GetSourceTypeClass("Table", "SourceUIPackage"), "ShowDataSourceUIPackage");
  EXPECT_EQ(Factory().GetSourceTypeClass("Table_Origin", "SourceController"),
            "TableSourceController");
  // StrEq compares the whole text, so the type/role pair at the end of the message is part of what
  // is tested.
  EXPECT_THAT(
      [&] { Factory().GetDestTypeClass("Ini", "DestOptions"); },
      ThrowsMessage<EConversion>(StrEq("TConvertSessionObjectFactory.GetDestTypeClass Result Empty "
                                       "Error DestType/ClassType: Ini/DestOptions")));
  EXPECT_THAT([&] { Factory().GetSourceTypeClass("Table", "NoRole"); },
              ThrowsMessage<EConversion>(
                  StrEq("TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue "
                        "False Error SourceType/ClassType: Table/NoRole")));
  // Xml gets as far as a class name, and the failure comes when no class of that name is found. It
  // is therefore an EBrannoch naming the class, not an EConversion naming the type and role.
  EXPECT_THAT([&] { Factory().NewDestOptions("Xml"); },
              ThrowsMessage<EBrannoch>(
                  StrEq("Can not find class type: UXmlExportOptions.TXmlExportOptions")));
}

TEST_F(FactoryTest, LateRegistrationsReplaceEarlierOnes) {
  Factory().RegisterDestRoleClass("Rdf", "DestOptions", "FileDestOptions");
  Factory().RegisterDestRoleClass("Rdf", "FileExportOptions", "TxtExportOptions");
  auto options = Factory().NewDestOptions("Rdf");
  EXPECT_EQ(dynamic_cast<TFileDestOptions&>(*options).DestType(), "Rdf");
  // Only the export role changes here and DestOptions still names a usable class. NewDestOptions
  // throws all the same, since making the destination also makes its export options.
  Factory().RegisterDestRoleClass("Rdf", "FileExportOptions", "NoSuchOptions");
  EXPECT_THROW(Factory().NewDestOptions("Rdf"), EBrannoch);
}

TEST_F(FactoryTest, SessionFileExtensions) {
  EXPECT_TRUE(Factory().IsSessionFile("/x/a.uld"));
  // Case matters to IsSessionFile but not to GetConvertTypeOfExt: a.ULD is refused here, while
  // .ULD still maps to a convert type on the next line.
  EXPECT_FALSE(Factory().IsSessionFile("/x/a.ULD"));
  EXPECT_EQ(Factory().GetConvertTypeOfExt(".ULD"), "TableToSelectFile");
  EXPECT_EQ(Factory().GetConvertTypeOfExt(".ula"), "TableSetToSelectFileSet");
  // An unknown extension gives an empty string, and an unknown convert type below gives a setting
  // with an empty section; neither throws.
  EXPECT_EQ(Factory().GetConvertTypeOfExt(".txt"), "");
  const TSessionFileSetting setting = Factory().GetSessionFileSetting("TableSetToSelectFile");
  EXPECT_EQ(setting.MruSubKey, "SimilarTablesSessions");
  EXPECT_EQ(setting.Filter, "Export Similar Tables Session(*.uls)|*.uls");
  EXPECT_EQ(setting.DefaultExt, "uls");
  EXPECT_EQ(setting.Section, "Unload");
  EXPECT_EQ(Factory().GetSessionFileSetting("Nothing").Section, "");
}

TEST_F(FactoryTest, TheFourthCombinationHasNoSession) {
  // The convert type splits at "To" into source Table and destination TxtSet, one table into a set
  // of files, and the source set cannot be made for that pair.
  auto options = TConvertTypeOptions::FromConvertType("TableToTxtSet");
  EXPECT_THAT(
      [&] { Factory().NewSourceSetOptions(*options); },
      ThrowsMessage<EConversion>(StrEq(
          "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ConvertType: "
          "TableToTxtSet, SourceType: Table, DestType: TxtSet, SourceStoreType: ")));
  TItemMapItems items;
  EXPECT_THAT(
      [&] { Factory().NewItemMapSourceColumnOptions("Table", items); },
      ThrowsMessage<EConversion>(StrEq(
          "TLombericSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: Table")));
}

TEST_F(FactoryTest, AnOldTableSessionWithoutSectionKeysTakesItsExtensionsType) {
  // The section has no ConvertType, so .ULD decides it, in capitals too. The old keys are carried
  // over: DataFile becomes the destination file and UseUnicode=1 the encoding "Unicode".
  const std::string file =
      FFolder.Write("old.ULD", "[Unload]\nFileType=CSV\nDataFile=/tmp/t.csv\nUseUnicode=1\n");
  auto session = Factory().NewSessionFromFile(file);
  EXPECT_EQ(session->ConvertTypeOptions().ConvertType(), "TableToSelectFile");
  EXPECT_EQ(session->ConvertTypeOptions().DestType(), "Txt");
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  EXPECT_EQ(dest.GetDestFile(), "/tmp/t.csv");
  EXPECT_EQ(dest.FileOptions().Encoding(), "Unicode");
  // The file gives no error limit, and a loaded session then allows 50. A session made with
  // NewSession starts at 0, as a later test shows.
  EXPECT_EQ(session->MiscOptions().ErrorsToAllow(), 50);
  EXPECT_EQ(session->RecentFiles().Key(), "Software\\Tarvolin\\Brannoch\\TableSessions");
  // Taking over old keys does not count as a change, so a freshly loaded session is unmodified.
  EXPECT_FALSE(session->IsModified());
}

TEST_F(FactoryTest, SavingKeepsOtherKeysAndLeavesABackup) {
  const std::string file = FFolder.Write(
      "q.ulq",
      "[SourceDB]\nDatabase=X\n[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\n"
      "DestType=Csv\nSql=select 1{<br>}from t\nDestFile=/tmp/q.csv\nCustom=kept\n");
  // Read before the save, so that the backup can be compared with the bytes the file held until
  // then.
  const std::string original = TTempFolder::Read(file);
  auto session = Factory().NewSessionFromFile(file);
  auto& query = dynamic_cast<TQuerySourceOptions&>(session->SourceSetOptions().SourceOptions());
  // The {<br>} mark in the ini value stands for a line break: it is CR LF in memory and is written
  // back as the mark, which keeps the query on one ini line.
  EXPECT_EQ(query.Sql(), "select 1\r\nfrom t");
  session->MiscOptions().SetErrorsToAllow(7);
  EXPECT_TRUE(session->IsModified());
  session->SaveToFile(file);
  EXPECT_EQ(TTempFolder::Read(file + ".bak"), original);
  EXPECT_EQ(session->RecentFiles().Key(), "Software\\Tarvolin\\Brannoch\\QuerySessions");
  EXPECT_EQ(session->RecentFiles().Files().front(), file);
  const TSessionIniReader ini(file);
  EXPECT_EQ(ini.ReadString("SourceDB", "Database"), "X");
  EXPECT_EQ(ini.ReadString("Unload", "Custom"), "kept");
  EXPECT_EQ(ini.ReadString("Unload", "Sql"), "select 1{<br>}from t");
  EXPECT_EQ(ini.ReadString("Unload", "ErrorsToAllow"), "7");
  EXPECT_FALSE(session->IsModified());
  EXPECT_EQ(session->GetItemCount(), 1);
}

TEST_F(FactoryTest, ANewSessionIsNamedByItsSummary) {
  auto session = Factory().NewSession(TConvertTypeOptions::FromConvertType("QueryToCsv"));
  dynamic_cast<TQuerySourceOptions&>(session->SourceSetOptions().SourceOptions())
      .SetSql("select 1");
  dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions())
      .FileOptions()
      .SetDestFile("o.csv");
  EXPECT_TRUE(session->IsModified());
  // With no file behind the session, its name is built from the source and destination
  // descriptions, so both are set first.
  EXPECT_EQ(session->GetFileName(), "From : select 1\r\nTo : File: o.csv ");
  EXPECT_EQ(session->MiscOptions().ErrorsToAllow(), 0);
  EXPECT_EQ(session->Section(), "");
}

TEST_F(FactoryTest, ManyToManySessionWalksTheIncludedItemsIntoTheFolder) {
  TMemoryDatabase database;
  database.Tables["A"] = {{"ID", "NAME"}, {{"1", "x"}}};
  database.Tables["C"] = {{"K"}, {{"9"}}};
  SetSourceDatabase(&database);
  const std::string file = FFolder.Write(
      "all.ula",
      "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=CsvSet\n"
      "SourceSchema=S\nTables=A,B,C\nDestFolder=/out\nDestDelimiter=;\n");
  auto session = Factory().NewSessionFromFile(file);
  auto& map = dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions());
  ASSERT_EQ(map.Items().size(), 3u);
  // Table B is listed in the session but absent from the database. Leaving it out brings the count
  // from 3 to 2 and keeps ConfigOne away from it.
  map.Items()[1].Include = false;
  EXPECT_EQ(session->GetItemCount(), 2);
  // The index counts included items: with B out, 0 is A and 1 is C, which is still entry 2 of
  // Items(). Hence C.csv, column K and Items()[2] below.
  session->ConfigOne(1);
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  EXPECT_EQ(dest.GetDestFile(), "/out/C.csv");
  EXPECT_EQ(dynamic_cast<::TTxtExportOptions&>(dest.ExportOptions()).FDelimiter, ";");
  EXPECT_EQ(dest.DestColumns(), std::vector<std::string>{"K"});
  EXPECT_EQ(map.Items()[2].DestItem, "C");
  EXPECT_EQ(session->GetSourceItemName(), "C");
  // Two items are included, so 0 and 1 are the valid indexes and 2 is the first one past the end.
  EXPECT_THAT([&] { map.GetOriginIndex(2); },
              ThrowsMessage<EConversion>(StrEq("TNToNItemMapOptions.GetOriginIndex(2)")));
}

// A hand-edited session without a folder (or with blanks only) fails its items instead of writing
// them into the file-system root.
TEST_F(FactoryTest, AFolderSessionWithoutAFolderFailsEachItem) {
  TMemoryDatabase database;
  database.Tables["A"] = {{"ID"}, {{"1"}}};
  SetSourceDatabase(&database);
  for (const char* folder : {"DestFolder=\n", "DestFolder=   \n"}) {
    const std::string file = FFolder.Write(
        "all.ula",
        std::string("[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
                    "DestType=CsvSet\nSourceSchema=S\nTables=A\n") +
            folder);
    auto session = Factory().NewSessionFromFile(file);
    // Loading succeeds without a folder; the error comes when an item is configured.
    EXPECT_THAT([&] { session->ConfigOne(0); },
                ThrowsMessage<EConversion>(StrEq("Please choice data file folder.")))
        << folder;
    // The destination file is still empty after the failure, so no path was put together from the
    // blank folder and the table name.
    auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
    EXPECT_EQ(dest.GetDestFile(), "") << folder;
  }
}

TEST_F(FactoryTest, ManyToOneFlagsTheFirstAndLastItem) {
  TMemoryDatabase database;
  SetSourceDatabase(&database);
  const std::string file = FFolder.Write(
      "s.uls",
      "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Txt\n"
      "SelectedItems=T1,T2,T3\n");
  auto session = Factory().NewSessionFromFile(file);
  // Taken once before the loop: ConfigOne updates this same object, so the reference shows the
  // flags of the current item.
  const TDestOptions& dest = session->DestSetOptions().DestOptions();
  // First and last flag by item: T1 is the first, T2 neither, T3 the last.
  const bool expected[3][2] = {{true, false}, {false, false}, {false, true}};
  for (int i = 0; i < 3; ++i) {
    session->ConfigOne(i);
    EXPECT_TRUE(dest.SharedOutput());
    EXPECT_EQ(dest.IsFirstItem(), expected[i][0]) << i;
    EXPECT_EQ(dest.IsLastItem(), expected[i][1]) << i;
  }
  EXPECT_EQ(session->GetSourceItemName(), "T3");
}

TEST_F(FactoryTest, ASetWithoutItemsCannotBeLoaded) {
  // The same session as in the test above but without SelectedItems. An empty set fails on
  // loading, before any item could be configured.
  const std::string file = FFolder.Write(
      "s.uls", "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Txt\n");
  EXPECT_THROW(Factory().NewSessionFromFile(file), EConversion);
}

}  // namespace
}  // namespace conversion
