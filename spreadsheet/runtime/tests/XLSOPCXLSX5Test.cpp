#include "spreadsheet/runtime/XLSOPCXLSX5.h"

#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssruntime {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A package written by the SpreadsheetML container, with tiny stand-ins for the parts.
TParts WriteWorkbookPackage() {
  TMemoryStream zip;
  TOPC_XLSX package;
  package.OpenWrite(zip, false);
  TMemoryStream data;
  data.WriteBuffer("<x/>", 4);
  package.WriteItem(package.CreateWorkbook(), data);
  TOPCItem& sheet1 = package.CreateWorksheet(1);
  package.WriteItem(sheet1, data);
  TOPCItem& drawing = package.CreateDrawing(sheet1, 1);
  package.WriteItem(drawing, data);
  package.WriteItem(package.CreateChart(), data);
  package.CloseDrawing();
  package.AddHyperlink(sheet1, "https://example.org/a b");
  package.CloseSheet();
  package.WriteItem(package.CreateWorksheet(2), data);
  package.CloseSheet();
  package.Close();
  return ReadZip(zip);
}

TEST(OPC_XLSX, WritesTheWorkbookParts) {
  const TParts parts = WriteWorkbookPackage();
  std::vector<std::string> names;
  for (const auto& entry : parts) names.push_back(entry.first);
  EXPECT_THAT(names, ElementsAre("[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                 "xl/charts/chart1.xml", "xl/drawings/_rels/drawing1.xml.rels",
                                 "xl/drawings/drawing1.xml", "xl/workbook.xml",
                                 "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet1.xml",
                                 "xl/worksheets/sheet2.xml"));
  const std::string& sheetRels = parts.at("xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_THAT(sheetRels, HasSubstr("<Relationship Target=\"../drawings/drawing1.xml\" Type=\"" +
                                   std::string(kRelDrawing) + "\" Id=\"rId1\" />"));
  EXPECT_THAT(sheetRels, HasSubstr("<Relationship TargetMode=\"External\" "
                                   "Target=\"https://example.org/a b\" Type=\"" +
                                   std::string(kRelHyperlink) + "\" Id=\"rId2\" />"));
  const std::string& types = parts.at("[Content_Types].xml");
  std::size_t overrides = 0;
  for (std::size_t at = types.find("<Override"); at != std::string::npos;
       at = types.find("<Override", at + 1))
    ++overrides;
  EXPECT_EQ(overrides, 5u);
  EXPECT_THAT(types, HasSubstr("PartName=\"/xl/charts/chart1.xml\""));
}

TEST(OPC_XLSX, CountersStartAgainInEveryPackage) {
  TOPC_XLSX package;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    package.Clear();
    TMemoryStream zip;
    package.OpenWrite(zip, false);
    package.CreateWorkbook();
    TOPCItem& sheet = package.CreateWorksheet(1);
    EXPECT_EQ(package.CreateTable(sheet).GetFullName(), "xl/tables/table1.xml");
    EXPECT_EQ(package.CreateTable(sheet).GetFullName(), "xl/tables/table2.xml");
    package.Close();
  }
  EXPECT_THAT([&] { package.CreateStyles(); },
              ThrowsMessage<ESpreadsheet>(StrEq("OPC Workbook is not open.")));
}

// A pivot table's cache and the workbook's are one part beside the workbook; a chart sheet has
// the content type of its kind.
TEST(OPC_XLSX, PivotCacheOfATableAndChartsheetTypes) {
  TMemoryStream zip;
  TOPC_XLSX package;
  package.OpenWrite(zip, false);
  TMemoryStream data;
  data.WriteBuffer("<x/>", 4);
  TOPCItem& workbook = package.CreateWorkbook();
  package.CreateWorksheet(1);
  TOPCItem& table = package.CreatePivotTable();
  TOPCItem& fromTable = package.CreatePivotCacheDefinition(&table, 1);
  EXPECT_EQ(fromTable.GetTarget(), "../pivotCache/pivotCacheDefinition1.xml");
  EXPECT_EQ(fromTable.GetFullName(), "xl/pivotCache/pivotCacheDefinition1.xml");
  package.WriteItem(table, data);
  package.CloseSheet();
  package.WriteItem(package.CreateChartsheet(2), data);
  package.CloseSheet();
  for (TOPCItem* parent : {static_cast<TOPCItem*>(nullptr), &workbook}) {
    TOPCItem& fromWorkbook = package.CreatePivotCacheDefinition(parent, 1);
    EXPECT_EQ(fromWorkbook.GetTarget(), "pivotCache/pivotCacheDefinition1.xml");
    EXPECT_EQ(fromWorkbook.GetFullName(), "xl/pivotCache/pivotCacheDefinition1.xml");
  }
  package.WriteItem(package.CreatePivotCacheDefinition(nullptr, 1), data);
  package.WriteItem(workbook, data);
  package.Close();
  const TParts parts = ReadZip(zip);
  EXPECT_THAT(parts.at("xl/pivotTables/_rels/pivotTable1.xml.rels"),
              HasSubstr("Target=\"../pivotCache/pivotCacheDefinition1.xml\""));
  const std::string& types = parts.at("[Content_Types].xml");
  EXPECT_THAT(types, HasSubstr("PartName=\"/xl/chartsheets/sheet2.xml\""));
  EXPECT_THAT(types, HasSubstr("application/vnd.openxmlformats-officedocument.spreadsheetml."
                               "chartsheet+xml"));
  EXPECT_EQ(types.find("Chartsheet+xml"), std::string::npos);
  EXPECT_EQ(types.find("PartName=\"/xl/pivotCache/pivotCacheDefinition1.xml\""),
            types.rfind("PartName=\"/xl/pivotCache/pivotCacheDefinition1.xml\""));
}

TEST(OPC_XLSX, OpensAWorkbookAndItsParts) {
  const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  TParts parts = {{"[Content_Types].xml", kMinimalTypes},
                  {"_rels/.rels", Rels({{"rId1", office + "officeDocument", "xl/workbook.xml"}})},
                  {"xl/workbook.xml", "<workbook/>"},
                  {"xl/_rels/workbook.xml.rels",
                   Rels({{"rId1", office + "worksheet", "worksheets/sheet1.xml"},
                         {"rId2", office + "styles", "styles.xml"},
                         {"rId3", office + "chartsheet", "chartsheets/sheet1.xml"}})},
                  {"xl/worksheets/sheet1.xml", "<worksheet/>"},
                  {"xl/styles.xml", "<styleSheet/>"}};
  TMemoryStream zip;
  BuildZip(parts, zip);
  TOPC_XLSX package;
  package.Open(zip, false);
  ASSERT_NE(package.Workbook(), nullptr);
  EXPECT_EQ(ReadAll(*package.OpenWorksheet("rId1")), "<worksheet/>");
  EXPECT_EQ(ReadAll(*package.ReadStyles()), "<styleSheet/>");
  EXPECT_EQ(package.ReadSharedStrings(), nullptr);
  EXPECT_TRUE(package.IsChartsheet("rId3"));
  EXPECT_THAT([&] { package.OpenWorksheet("rId3"); },
              ThrowsMessage<ESpreadsheet>(
                  StrEq("OPC Item is not of excpected type \"" + office + "worksheet\"")));
  EXPECT_THAT([&] { package.OpenWorksheet("rId9"); },
              ThrowsMessage<ESpreadsheet>(StrEq("Can not find worksheet in OPC")));
  package.Close();

  struct TCase {
    const char* RootRels;
    const char* Message;
  };
  const std::string two = Rels({{"rId1", office + "officeDocument", "xl/workbook.xml"},
                                {"rId2", office + "officeDocument", "xl/other.xml"}});
  const std::string none = Rels({});
  const TCase cases[] = {{two.c_str(), "More than one workbook in OPC"},
                         {none.c_str(), "Can not find workbook in OPC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    parts["_rels/.rels"] = c.RootRels;
    TMemoryStream broken;
    BuildZip(parts, broken);
    TOPC_XLSX other;
    EXPECT_THAT([&] { other.Open(broken, false); }, ThrowsMessage<ESpreadsheet>(StrEq(c.Message)));
  }
}

// Parts that real workbooks reach twice: the pivot cache (from the workbook and from each pivot
// table) and an image shown in two drawings. The sheet's pivot table is read first, so its
// relationship holds the cache; the workbook's reaches the same item, records included.
TEST(OPC_XLSX, PartsReachedTwiceAreOneItem) {
  const auto type = [](std::string_view relType) { return std::string(relType); };
  TParts parts = {
      {"[Content_Types].xml", kMinimalTypes},
      {"_rels/.rels", Rels({{"rId1", type(kRelOfficeDocument), "xl/workbook.xml"}})},
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", type(kRelWorksheet), "worksheets/sheet1.xml"},
             {"rId2", type(kRelPivotCacheDefinition), "pivotCache/pivotCacheDefinition1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels({{"rId1", type(kRelPivotTable), "../pivotTables/pivotTable1.xml"},
             {"rId2", type(kRelDrawing), "../drawings/drawing1.xml"},
             {"rId3", type(kRelDrawing), "/xl/drawings/drawing2.xml"}})},
      {"xl/pivotTables/pivotTable1.xml", "<pivotTableDefinition/>"},
      {"xl/pivotTables/_rels/pivotTable1.xml.rels",
       Rels({{"rId1", type(kRelPivotCacheDefinition), "../pivotCache/pivotCacheDefinition1.xml"}})},
      {"xl/pivotCache/pivotCacheDefinition1.xml", "<pivotCacheDefinition/>"},
      {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
       Rels({{"rId1", type(kRelPivotCacheRecords), "pivotCacheRecords1.xml"}})},
      {"xl/pivotCache/pivotCacheRecords1.xml", "<pivotCacheRecords/>"},
      {"xl/drawings/drawing1.xml", "<d1/>"},
      {"xl/drawings/_rels/drawing1.xml.rels",
       Rels({{"rId1", type(kRelImage), "../media/image1.png"}})},
      {"xl/drawings/drawing2.xml", "<d2/>"},
      {"xl/drawings/_rels/drawing2.xml.rels",
       Rels({{"rId1", type(kRelImage), "/xl/media/image1.png"}})},
      {"xl/media/image1.png", "PNG"}};
  TMemoryStream zip;
  BuildZip(parts, zip);
  TOPC_XLSX package;
  package.Open(zip, false);
  EXPECT_EQ(ReadAll(*package.ReadWorkbook()), "<workbook/>");
  EXPECT_EQ(ReadAll(*package.ReadPivotCacheRecords("rId2", "rId1")), "<pivotCacheRecords/>");

  (void)package.OpenWorksheet("rId1");
  std::string target;
  (void)package.OpenDrawing("rId3");
  EXPECT_EQ(ReadAll(*package.ReadImage("rId1", target)), "PNG");
  EXPECT_EQ(target, "/xl/media/image1.png");  // this drawing's target, not the first one's
  package.CloseDrawing();
  package.CloseSheet();

  TOPCItemList unread;
  package.GetUnreadItems(unread);
  std::vector<std::string> names;
  for (const TOPCItem* item : unread) names.push_back(item->GetFullName());
  EXPECT_THAT(names,
              ElementsAre("xl/pivotTables/pivotTable1.xml",
                          "xl/pivotCache/pivotCacheDefinition1.xml", "xl/drawings/drawing1.xml"));
  package.Close();
}

}  // namespace
}  // namespace ssruntime
