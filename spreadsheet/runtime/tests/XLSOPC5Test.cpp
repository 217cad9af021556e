#include "spreadsheet/runtime/XLSOPC5.h"

#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ssruntime {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(OPCItem, FullNamesAndRelsNames) {
  struct TCase {
    std::vector<std::string> Targets;  // from the part below the root down to the item
    const char* FullName;
    const char* RelsName;
  };
  const TCase cases[] = {
      {{"xl/workbook.xml"}, "xl/workbook.xml", "xl/_rels/workbook.xml.rels"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml"},
       "xl/drawings/drawing1.xml",
       "xl/drawings/_rels/drawing1.xml.rels"},
      {{"item.xml"}, "item.xml", "_rels/item.xml.rels"},
      {{"xl/workbook.xml", "/xl/worksheets/sheet1.xml"},
       "xl/worksheets/sheet1.xml",
       "xl/worksheets/_rels/sheet1.xml.rels"},
      // Resolution stops at an absolute target: the workbook's folder is not put in front again.
      {{"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "../drawings/drawing1.xml"},
       "xl/drawings/drawing1.xml",
       "xl/drawings/_rels/drawing1.xml.rels"},
      {{"xl/workbook.xml", "/root.xml"}, "root.xml", "_rels/root.xml.rels"},
      {{"a/b/c.xml", "../../../d.xml"}, "d.xml", "_rels/d.xml.rels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FullName);
    TOPCContainer container;
    TOPCItem* item = &container.Root();
    for (const auto& target : c.Targets) item = &item->AddChild("t", target);
    EXPECT_EQ(item->GetFullName(), c.FullName);
    EXPECT_EQ(item->GetRelsName(), c.RelsName);
    EXPECT_EQ(item->GetTarget(), c.Targets.back());
  }
  TOPCContainer container;
  EXPECT_EQ(container.Root().GetRelsName(), "_rels/.rels");
}

TEST(OPCItem, NewIdsSkipIdsReadFromAFile) {
  TOPCContainer container;
  TMemoryStream zip;
  BuildZip({{"[Content_Types].xml", kMinimalTypes},
            {"_rels/.rels", Rels({{"rId1", "a", "a.xml"}, {"rId3", "b", "b.xml"}})}},
           zip);
  container.Open(zip, false);
  container.Close();
  TOPCItem& root = container.Root();
  EXPECT_EQ(root.AddChild("c", "c.xml").GetRId(), "rId2");
  EXPECT_EQ(root.AddExternalChild("d", "http://d/").GetRId(), "rId4");
  // Id lookups ignore case; a known target gives its child back.
  EXPECT_EQ(root.FindById("RID3")->GetTarget(), "b.xml");
  EXPECT_EQ(root.TargetOfId("none"), "");
  EXPECT_EQ(&root.AddChild("other type", "a.xml"), root.FindById("rId1"));
  EXPECT_EQ(root.Count(), 4);
}

TEST(OPCItem, SearchesByType) {
  TOPCContainer container;
  TOPCItem& root = container.Root();
  root.AddChild("one", "1.xml");
  root.AddChild("two", "2a.xml");
  root.AddChild("two", "2b.xml");
  TOPCItemList list{&root};
  EXPECT_TRUE(root.FindItemsOfType("two", list, false));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_FALSE(root.FindItemsOfType("three", list, true));
  EXPECT_EQ(root.FindOneOfType("one")->GetTarget(), "1.xml");
  EXPECT_EQ(root.FindOneOfType("none"), nullptr);
  EXPECT_THAT([&] { root.FindOneOfType("two"); },
              ThrowsMessage<ESpreadsheet>(StrEq("OPC: only one item of type two excpected")));
}

TEST(OPCContentTypes, EntriesCompareWithoutCaseAndOverridesGetASlash) {
  TOPC_ContentTypes types(true);
  ASSERT_EQ(types.Count(), 8);
  EXPECT_EQ(types.GetItems(7).Key(), "emf");
  types.AddDefault("PNG", "image/other");  // the standard png Default stays alone
  EXPECT_EQ(types.Count(), 8);
  EXPECT_EQ(types.GetItems(types.FindDefault("Png")).ContentType(), "image/png");
  types.AddOverride("xl/workbook.xml", "w");
  types.AddOverride("/XL/Workbook.xml", "again");
  EXPECT_EQ(types.Count(), 9);
  EXPECT_EQ(types.GetItems(8).Key(), "/xl/workbook.xml");
  EXPECT_EQ(types.FindOverride("/xl/WORKBOOK.xml"), 8);
  types.Clear();
  EXPECT_EQ(types.Count(), 8);
  EXPECT_EQ(TOPC_ContentTypes(false).GetItems(4).Key(), "bmp");
}

TEST(OPCContainer, WritesRelationshipsAndContentTypes) {
  TMemoryStream zip;
  {
    TOPCContainer container;
    container.SetRelationshipsNamespace(std::string(kTestRelsNamespace));
    container.OpenWrite(zip, false);
    TOPCItem& part = container.CreateItem(container.Root(), "main", "text/main", "doc/main.xml");
    TMemoryStream data;
    data.WriteBuffer("<main/>", 7);
    container.WriteItem(part, data);
    container.CreateItem(part, "inner", "", "inner.xml");
    container.CreateExternalItem(part, "link", "http://example.org/?a&b");
    container.Close();
  }
  const TParts parts = ReadZip(zip);
  std::vector<std::string> names;
  for (const auto& entry : parts) names.push_back(entry.first);
  EXPECT_THAT(names, ElementsAre("[Content_Types].xml", "_rels/.rels", "doc/_rels/main.xml.rels",
                                 "doc/main.xml"));
  EXPECT_EQ(parts.at("doc/main.xml"), "<main/>");
  const std::string& rels = parts.at("doc/_rels/main.xml.rels");
  EXPECT_THAT(rels, HasSubstr("<Relationship Target=\"inner.xml\" Type=\"inner\" Id=\"rId1\" />"));
  EXPECT_THAT(rels,
              HasSubstr("<Relationship TargetMode=\"External\" "
                        "Target=\"http://example.org/?a&amp;b\" Type=\"link\" Id=\"rId2\" />"));
  const std::string& types = parts.at("[Content_Types].xml");
  EXPECT_THAT(types,
              HasSubstr("<Override ContentType=\"text/main\" PartName=\"/doc/main.xml\" />"));
  EXPECT_LT(types.find("<Default Extension=\"bmp\""), types.find("<Override"));
}

// A Strict Open XML package names the relationship types of its parts otherwise, one to one
// (two of them without their hyphen): read as their transitional twins, written back in the
// package's form; the package's own types and those of others stay as they are.
TEST(OPCContainer, StrictRelationshipTypesAreReadAsTransitionalAndWrittenBackStrict) {
  const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  const std::string transitional =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::pair<std::string, std::string> cases[] = {
      {strict + "officeDocument", transitional + "officeDocument"},
      {strict + "extendedProperties", transitional + "extended-properties"},
      {strict + "customProperties", transitional + "custom-properties"},
      {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
       "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"},
      {"http://schemas.microsoft.com/office/2006/relationships/vbaProject",
       "http://schemas.microsoft.com/office/2006/relationships/vbaProject"},
  };
  std::vector<std::vector<std::string>> relationships;
  for (const auto& [read, as] : cases) {
    SCOPED_TRACE(read);
    EXPECT_EQ(OPCTransitionalRelType(read), as);
    EXPECT_EQ(OPCStrictRelType(as), read);
    relationships.push_back({"rId" + std::to_string(relationships.size() + 1), read,
                             "part" + std::to_string(relationships.size() + 1) + ".xml"});
  }
  TMemoryStream zip;
  BuildZip({{"[Content_Types].xml", kMinimalTypes}, {"_rels/.rels", Rels(relationships)}}, zip);
  TOPCContainer container;
  container.Open(zip, false);
  EXPECT_TRUE(container.IsStrict());
  EXPECT_EQ(container.Root().GetItems(1).RelType(), transitional + "extended-properties");
  container.Close();

  for (const bool form : {true, false}) {
    TMemoryStream written;
    TOPCContainer writer;
    writer.SetRelationshipsNamespace(std::string(kTestRelsNamespace));
    writer.SetStrict(form);
    writer.OpenWrite(written, false);
    for (const auto& [read, as] : cases)
      writer.CreateItem(writer.Root(), as, "", "x" + std::to_string(writer.Root().Count()));
    writer.Close();
    const std::string rels = ReadZip(written).at("_rels/.rels");
    for (const auto& [read, as] : cases)
      EXPECT_THAT(rels, HasSubstr("Type=\"" + (form ? read : as) + "\""));
  }
}

// The form is the main document's: other parts named the Strict way in a transitional package
// (or the transitional way in a Strict one) do not turn the whole package over.
TEST(OPCContainer, ThePackageTakesTheFormOfItsMainDocument) {
  const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  const std::string transitional =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  struct TCase {
    std::string Main;
    std::string Other;
    bool Strict;
  };
  const TCase cases[] = {
      {transitional + "officeDocument", strict + "extendedProperties", false},
      {strict + "officeDocument", transitional + "extended-properties", true},
      {transitional + "officeDocument", transitional + "extended-properties", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Main + " " + c.Other);
    TMemoryStream zip;
    BuildZip({{"[Content_Types].xml", kMinimalTypes},
              {"_rels/.rels", Rels({{"rId1", c.Main, "main.xml"}})},
              {"main.xml", "<main/>"},
              {"_rels/main.xml.rels", Rels({{"rId1", c.Other, "other.xml"}})},
              {"other.xml", "<other/>"}},
             zip);
    TOPCContainer container;
    container.Open(zip, false);
    EXPECT_EQ(container.IsStrict(), c.Strict);
    EXPECT_EQ(container.Root().GetItems(0).GetItems(0).RelType(),
              transitional + "extended-properties");
    container.Close();
  }
}

TEST(OPCContainer, ReadsTheTreeAndKeepsUnreadParts) {
  TMemoryStream zip;
  BuildZip({{"[Content_Types].xml", kMinimalTypes},
            {"_rels/.rels", Rels({{"rId1", "main", "doc/main.xml"},
                                  {"rId2", "custom", "custom/item1.xml"},
                                  {"rId3", "web", "http://example.org/", "External"}})},
            {"doc/main.xml", "<main/>"},
            {"custom/item1.xml", "<custom/>"}},
           zip);
  TOPCContainer container;
  container.SetFlagOpenedAsRead(true);
  container.Open(zip, false);
  EXPECT_THAT([&] { container.Open(zip, false); },
              ThrowsMessage<ESpreadsheet>(StrEq("OPC is allready open")));
  TOPCItem* main = container.OpenItemById(container.Root(), "main", "rId1");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(ReadAll(*container.OpenItemStream(*main)), "<main/>");
  container.CloseItem(*main);
  EXPECT_THAT([&] { container.CloseItem(*main); },
              ThrowsMessage<ESpreadsheet>(StrEq("Close on not open OPC Item.")));
  EXPECT_THAT([&] { container.OpenItemById(container.Root(), "other", "rId1"); },
              ThrowsMessage<ESpreadsheet>(StrEq("OPC Item is not of excpected type \"other\"")));
  EXPECT_EQ(container.OpenItemById(container.Root(), "main", "rId9"), nullptr);

  TOPCItemList unread;
  container.LoadUnreadItems(unread);
  ASSERT_EQ(unread.size(), 2u);
  EXPECT_EQ(unread[0]->GetFullName(), "custom/item1.xml");
  ASSERT_NE(unread[0]->Data(), nullptr);
  EXPECT_EQ(unread[0]->Data()->ToString(), "<custom/>");
  EXPECT_EQ(unread[0]->ContentType(), "text/custom");
  EXPECT_TRUE(unread[1]->IsExternal());
  EXPECT_EQ(unread[1]->Data(), nullptr);
  container.Close();
}

TEST(OPCContainer, CyclicPackageOpens) {
  TMemoryStream zip;
  BuildZip({{"[Content_Types].xml", kMinimalTypes},
            {"_rels/.rels", Rels({{"rId1", "t", "a.xml"}})},
            {"_rels/a.xml.rels", Rels({{"rId1", "t", "b.xml"}, {"rId2", "t", "a.xml"}})},
            {"_rels/b.xml.rels", Rels({{"rId1", "t", "/a.xml"}})}},
           zip);
  TOPCContainer container;
  container.Open(zip, false);
  TOPCItem& a = container.Root().GetItems(0);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetItems(1).Count(), 0);  // a links to itself: kept, not followed
  TOPCItem& b = a.GetItems(0);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.GetItems(0).GetFullName(), "a.xml");
  EXPECT_EQ(b.GetItems(0).Count(), 0);
}

// Each part links twice to the next: read as a tree, the package held 2^40 items and never
// finished opening. Read as a graph, every part is read once and the later relationship to a
// part refers to the item that read it.
TEST(OPCContainer, RelationshipBombIsReadOnce) {
  constexpr int kParts = 40;
  TParts parts{{"[Content_Types].xml", kMinimalTypes},
               {"_rels/.rels", Rels({{"rId1", "t", "p0.xml"}})}};
  for (int i = 0; i < kParts; ++i) {
    const std::string next = "p" + std::to_string(i + 1) + ".xml";
    parts["p" + std::to_string(i) + ".xml"] = "<p/>";
    parts["_rels/p" + std::to_string(i) + ".xml.rels"] =
        Rels({{"rId1", "t", next}, {"rId2", "t", "../" + next}});
  }
  TMemoryStream zip;
  BuildZip(parts, zip);
  TOPCContainer container;
  container.Open(zip, false);

  TOPCItem& first = container.Root().GetItems(0);
  ASSERT_EQ(first.Count(), 2);
  TOPCItem& direct = first.GetItems(0);
  TOPCItem& again = first.GetItems(1);
  EXPECT_EQ(&again.Part(), &direct);
  EXPECT_EQ(again.GetTarget(), "../p1.xml");  // the relationship keeps its own target
  EXPECT_EQ(again.Count(), 0);
  EXPECT_EQ(container.OpenItemById(first, "t", "rId2"), &direct);

  TOPCItemList unread;
  container.GetUnreadItems(unread);
  ASSERT_EQ(unread.size(), static_cast<std::size_t>(kParts + 1));
  EXPECT_EQ(unread.back()->GetFullName(), "p40.xml");
  container.Root().FlagTreeRead();
  unread.clear();
  container.GetUnreadItems(unread);
  EXPECT_TRUE(unread.empty());
}

TEST(OPCContainer, PackageWithTooManyPartsIsRefused) {
  const auto package = [](std::size_t parts, TMemoryStream& zip) {
    std::vector<std::vector<std::string>> relationships;
    for (std::size_t i = 0; i < parts; ++i)
      relationships.push_back({"rId" + std::to_string(i), "t", "p" + std::to_string(i) + ".xml"});
    BuildZip({{"[Content_Types].xml", kMinimalTypes}, {"_rels/.rels", Rels(relationships)}}, zip);
  };
  TMemoryStream most;
  package(kOPCMaxParts, most);
  TOPCContainer container;
  container.Open(most, false);
  EXPECT_EQ(container.Root().Count(), static_cast<int>(kOPCMaxParts));
  container.Close();
  container.Clear();

  TMemoryStream tooMany;
  package(kOPCMaxParts + 1, tooMany);
  EXPECT_THAT([&] { container.Open(tooMany, false); },
              ThrowsMessage<ESpreadsheet>(
                  StrEq("OPC: more than 65535 parts in the package, at _rels/.rels")));
  EXPECT_EQ(container.State(), kOPCStateClosed);
}

TEST(OPCContainer, FailuresOfOpenLeaveItClosed) {
  TMemoryStream zip;
  BuildZip({{"_rels/.rels", Rels({})}}, zip);
  TOPCContainer container;
  EXPECT_THAT([&] { container.Open(zip, false); },
              ThrowsMessage<ESpreadsheet>(StrEq("Can not find file [Content_Types].xml in ZIP")));
  EXPECT_EQ(container.State(), kOPCStateClosed);

  TOPCContainer writer;
  TOPCItem& item = writer.Root().AddChild("t", "x.xml");
  item.Close();
  TMemoryStream out;
  writer.OpenWrite(out, false);
  TMemoryStream data;
  EXPECT_THAT([&] { writer.WriteItem(item, data); },
              ThrowsMessage<ESpreadsheet>(StrEq("OPC Item is not opened for writing.")));
}

}  // namespace
}  // namespace ssruntime
