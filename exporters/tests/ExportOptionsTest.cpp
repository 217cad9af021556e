// The XML, JSON and HTML export options: session keys, defaults, comparison, the writer each
// makes and configures, the creation by role through the session object factory, and the
// names derived from an item; the delimiter a text session without one gets, and the items of a
// folder.
#include "exporters/UHtmlExportOptions.h"
#include "exporters/UHtmlWriter.h"
#include "exporters/UJsonExportOptions.h"
#include "exporters/UJsonWriter.h"
#include "exporters/UTxtExportOptions.h"
#include "exporters/UXmlExportOptions.h"
#include "exporters/UXmlWriter.h"

#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/USessionObjectFactory.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace exporters {
namespace {

using testing::TTempFolder;

TEST(TxtExportOptions, AnEmptyDelimiterIsTheOneOfTheFileKind) {
  struct TCase {
    const char* Keys;
    const char* Delimiter;  // nullptr: refused
  };
  const TCase cases[] = {
      {"DestType=Csv", ","},     {"DestType=Tsv", "TAB"},
      {"DestType=CsvSet", ","},  {"DestType=Csv\nFileType=Tsv", "TAB"},
      {"DestType=Txt", nullptr}, {"DestType=Csv\nDestDelimiter=;", ";"},
  };
  const TTempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    TTxtExportOptions options;
    options.LoadFromFile(folder.Write("t.uld", std::string("[Unload]\n") + c.Keys + "\n"),
                         "Unload");
    if (c.Delimiter != nullptr) {
      EXPECT_EQ(options.EffectiveDelimiter(), c.Delimiter);
      continue;
    }
    try {
      (void)options.EffectiveDelimiter();
      ADD_FAILURE() << "no delimiter was accepted";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "The text file has no delimiter: set DestDelimiter");
    }
  }
}

// The items of a folder once got the folder's options without the kind of file: every table of
// a CsvSet or TsvSet session without DestDelimiter failed as a text file without a delimiter.
TEST(TxtExportOptions, EachItemOfAFolderHasTheDelimiterOfTheFolderKind) {
  const auto factory = conversion::TLombericSessionObjectFactory::Create();
  conversion::SetSessionObjectFactory(factory.get());
  struct TCase {
    const char* DestType;
    const char* Keys;
    const char* File;
    const char* Delimiter;  // nullptr: refused, as a one-file text session without one
  };
  const TCase cases[] = {
      {"Csv", "DestType=CsvSet", "PA.csv", ","},
      {"Tsv", "DestType=TsvSet", "PA.tsv", "TAB"},
      {"Txt", "DestType=TxtSet", "PA.txt", nullptr},
      {"Csv", "DestType=CsvSet\nDestDelimiter=;", "PA.csv", ";"},
      {"Csv", "DestType=CsvSet\nFileType=Tsv", "PA.tsv", "TAB"},
  };
  const TTempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    const std::string file =
        folder.Write("s.ula", "[Unload]\nDestFolder=" + folder.File("out") + "\n" + c.Keys + "\n");
    conversion::TFolderContainOptions folderOptions(c.DestType);
    folderOptions.LoadFromFile(file, "Unload");
    conversion::TFileDestOptions item(c.DestType);
    folderOptions.ConfigItem(item, {"PA", "PA"});
    EXPECT_EQ(item.FileOptions().DestFile(), folder.File("out") + "/" + c.File);
    const auto& options = dynamic_cast<const TTxtExportOptions&>(item.ExportOptions());
    if (c.Delimiter != nullptr) {
      EXPECT_EQ(options.EffectiveDelimiter(), c.Delimiter);
      continue;
    }
    EXPECT_THROW((void)options.EffectiveDelimiter(), std::exception);
  }
  conversion::SetSessionObjectFactory(nullptr);
}

TEST(XmlExportOptions, DerivesRootAndRecordNamesFromTheItem) {
  struct TCase {
    const char* Item;
    const char* Root;
    const char* Record;
  };
  const TCase cases[] = {
      {"Categories", "Categories", "category"},
      {"CATEGORIES", "CATEGORIES", "category"},
      {"Orders", "Orders", "Order"},
      {"STATUS", "STATUS", "STATU"},
      {"Company", "Companies", "Company"},
      {"COMPANY", "COMPANIES", "COMPANY"},
      {"ORDER", "ORDERS", "ORDER"},
      {"Order_2", "Order_2s", "Order_2"},
      {"", "S", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    TXmlExportOptions options;
    options.SetDefaultNames(c.Item);
    EXPECT_EQ(options.RootName(), c.Root);
    EXPECT_EQ(options.RecordName(), c.Record);
  }
}

TEST(XmlExportOptions, KeysRoundTripAndConfigureTheWriter) {
  const TTempFolder folder;
  const std::string file = folder.Write("s.uld", "[Unload]\nDestType=Xml\n");
  TXmlExportOptions saved;
  saved.SetRootName("Orders");
  saved.SetRecordName("Order");
  saved.SetFieldNodeType("Attribute");
  saved.SaveToFile(file, "Unload");
  EXPECT_NE(TTempFolder::Read(file).find("RootName=Orders"), std::string::npos);

  TXmlExportOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(saved));
  loaded.SetRecordName("Row");
  EXPECT_FALSE(loaded.SameAs(saved));
  loaded.Assign(saved);
  EXPECT_TRUE(loaded.SameAs(saved));
  EXPECT_EQ(loaded.GetDefaultExt(), "xml");

  TXmlExportOptions empty;
  empty.LoadFromFile(folder.Write("e.uld", "[Unload]\n"), "Unload");
  EXPECT_EQ(empty.RootName() + empty.RecordName() + empty.FieldNodeType(), "");

  loaded.TableStruct().SetFieldNames({"ID", "NAME"});
  loaded.CreateWriter();
  loaded.ConfigureWriter();
  const auto& writer = dynamic_cast<const TXmlWriter&>(*loaded.Writer());
  EXPECT_EQ(writer.RootName(), "Orders");
  EXPECT_EQ(writer.RecordName(), "Order");
  EXPECT_EQ(writer.FieldNodeType(), "Attribute");
  EXPECT_EQ(writer.GetFieldNames(), (std::vector<std::string>{"ID", "NAME"}));
}

TEST(JsonExportOptions, KeysDefaultsAndComparison) {
  const TTempFolder folder;
  TJsonExportOptions empty;
  empty.SetJsonFormat("JSON Lines");
  empty.LoadFromFile(folder.Write("e.uld", "[Unload]\n"), "Unload");
  EXPECT_EQ(empty.JsonFormat(), "Array With Name");
  EXPECT_EQ(empty.ArrayName(), "");

  const std::string file = folder.Write("s.uld", "[Unload]\nDestType=Json\n");
  TJsonExportOptions saved;
  saved.SetJsonFormat("One By One");
  saved.SetArrayName("items");
  saved.SaveToFile(file, "Unload");
  TJsonExportOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_EQ(loaded.JsonFormat(), "One By One");
  EXPECT_EQ(loaded.ArrayName(), "items");
  EXPECT_TRUE(loaded.SameAs(saved));
  // A changed array name alone is a change that must be saved.
  loaded.SetDefaultNames("ORDERS");
  EXPECT_EQ(loaded.ArrayName(), "ORDERS");
  EXPECT_FALSE(loaded.SameAs(saved));
  loaded.Assign(saved);
  EXPECT_TRUE(loaded.SameAs(saved));
  EXPECT_FALSE(loaded.SameAs(THtmlExportOptions()));
  EXPECT_EQ(loaded.GetDefaultExt(), "json");

  loaded.CreateWriter();
  loaded.ConfigureWriter();
  const auto& writer = dynamic_cast<const TJsonWriter&>(*loaded.Writer());
  EXPECT_EQ(writer.JsonFormat(), "One By One");
  EXPECT_EQ(writer.ArrayName(), "items");
}

TEST(HtmlExportOptions, NoKeysAndAPlainWriter) {
  const TTempFolder folder;
  const std::string file = folder.Write("s.uld", "[Unload]\nDestType=Html\n");
  THtmlExportOptions options;
  options.SaveToFile(file, "Unload");
  EXPECT_EQ(TTempFolder::Read(file), "[Unload]\nDestType=Html\n");
  EXPECT_TRUE(options.SameAs(THtmlExportOptions()));
  EXPECT_FALSE(options.SameAs(TJsonExportOptions()));
  EXPECT_EQ(options.GetDefaultExt(), "html");
  options.TableStruct().SetFieldNames({"A"});
  options.CreateWriter();
  options.ConfigureWriter();
  EXPECT_EQ(typeid(*options.Writer()), typeid(THtmlWriter));
  EXPECT_EQ(options.Writer()->GetFieldNames(), std::vector<std::string>{"A"});
}

// The session object factory finds the options of each destination type by their role.
TEST(ExportOptions, SessionFactoryCreatesThemByDestinationType) {
  const auto factory = conversion::TLombericSessionObjectFactory::Create();
  EXPECT_EQ(typeid(*factory->NewFileExportOptions("Xml")), typeid(TXmlExportOptions));
  EXPECT_EQ(typeid(*factory->NewFileExportOptions("Json")), typeid(TJsonExportOptions));
  EXPECT_EQ(typeid(*factory->NewFileExportOptions("Html")), typeid(THtmlExportOptions));
}

// A session without "Encoding" once wrote its JSON file in Windows-1252, which JSON readers
// refuse: JSON is UTF-8 unless the session names another encoding.
TEST(ExportOptions, ASessionWithoutAnEncodingWritesJsonInUtf8) {
  const auto factory = conversion::TLombericSessionObjectFactory::Create();
  conversion::SetSessionObjectFactory(factory.get());
  const TTempFolder folder;
  const struct {
    const char* DestType;
    const char* Keys;
    const char* Encoding;
  } cases[] = {
      {"Json", "", "UTF-8"},
      {"Json", "Encoding=ANSI\n", "ANSI"},
      {"Json", "UseUnicode=1\n", "Unicode"},
      {"Json", "UseUnicode=0\n", "UTF-8"},
      {"Csv", "", "ANSI"},
      {"Xml", "UseUnicode=0\n", "ANSI"},
      {"Html", "Encoding=UTF-8\n", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.DestType) + " " + c.Keys);
    const std::string file = folder.Write("s.uld", std::string("[Unload]\n") + c.Keys);
    conversion::TFileDestOptions one(c.DestType);
    one.LoadFromFile(file, "Unload");
    EXPECT_EQ(one.FileOptions().Encoding(), c.Encoding);
    conversion::TFolderContainOptions folders(c.DestType);
    folders.LoadFromFile(file, "Unload");
    EXPECT_EQ(folders.FolderOptions().Encoding(), c.Encoding);
  }
  conversion::SetSessionObjectFactory(nullptr);
}

}  // namespace
}  // namespace exporters
