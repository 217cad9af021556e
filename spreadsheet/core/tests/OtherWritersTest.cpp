// Workbooks as other programs write them, read and written back: what once changed a user's
// workbook, broke the package or sent rows to another sheet. Each fixture is our own small
// workbook with the other program's way put into its parts.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/tests/BookPartsTestSupport.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sscore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Our own workbook: sheet "Big" (A1 "first", A2 "second") and an empty "Other", as parts.
ssruntime::TParts BaseParts() {
  TTessaroon5 book;
  book.GetItems(0).SetName("Big");
  book.GetItems(0).SetAsString(0, 0, "first");
  book.GetItems(0).SetAsString(0, 1, "second");
  book.Add();
  book.GetItems(1).SetName("Other");
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return ssruntime::ReadZip(bytes);
}

void AddOverride(ssruntime::TParts& parts, const std::string& name, const std::string& type) {
  std::string& types = parts["[Content_Types].xml"];
  types = Replaced(types, "</Types>",
                   "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/></Types>");
}

ssruntime::TParts RoundTrip(const ssruntime::TParts& parts) {
  TTessaroon5 book;
  Read(parts, book);
  return Written(book);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// A workbook whose Normal style has the name of its language once came back with a second
// style of builtinId 0, which readers refuse.
TEST(OtherWriters, ALocalizedNormalStyleStaysTheOnlyNormal) {
  for (const char* name : {"Standard", "標準", "표준", "常规"}) {
    SCOPED_TRACE(name);
    ssruntime::TParts parts = BaseParts();
    parts["xl/styles.xml"] =
        Replaced(parts["xl/styles.xml"], "name=\"Normal\"", "name=\"" + std::string(name) + "\"");
    const std::string styles = RoundTrip(parts)["xl/styles.xml"];
    EXPECT_EQ(Count(styles, "builtinId=\"0\""), 1u) << styles;
    EXPECT_THAT(styles, HasSubstr("name=\"" + std::string(name) + "\""));
    EXPECT_THAT(styles, Not(HasSubstr("name=\"Normal\"")));
  }
}

// Fonts without a scheme (as other programs write them) got the theme's minor scheme on the
// first font, so a reader showed the theme's face in place of the one named.
TEST(OtherWriters, AFontWithoutASchemeGetsNone) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/styles.xml"] =
      Replaced(parts["xl/styles.xml"], "<fonts count=\"1\"\\s*>[\\s\\S]*?</fonts>",
               "<fonts count=\"2\"><font><name val=\"Arial\"/><family val=\"2\"/><sz val=\"10\"/>"
               "</font><font><name val=\"Cambria\"/><sz val=\"12\"/><scheme val=\"major\"/></font>"
               "</fonts>");
  const std::string styles = RoundTrip(parts)["xl/styles.xml"];
  const std::size_t start = styles.find("<fonts");
  const std::string fonts = styles.substr(start, styles.find("</fonts>") - start);
  const std::size_t second = fonts.find("<font>", fonts.find("<font>") + 1);
  ASSERT_NE(second, std::string::npos) << fonts;
  EXPECT_THAT(fonts.substr(0, second), HasSubstr("Arial"));
  EXPECT_THAT(fonts.substr(0, second), Not(HasSubstr("<scheme"))) << fonts;
  EXPECT_THAT(fonts.substr(second), HasSubstr("<scheme val=\"major\""));
}

// A table whose document element carries a later edition's mc:Ignorable and xr:uid got both
// twice on <table>: a part no XML reader accepts.
TEST(OtherWriters, ATablesRevisionAttributesAreWrittenOnce) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/worksheets/sheet1.xml"] =
      Replaced(parts["xl/worksheets/sheet1.xml"], "</worksheet>",
               "<tableParts count=\"1\"><tablePart r:id=\"rId9\"/></tableParts></worksheet>");
  parts["xl/worksheets/_rels/sheet1.xml.rels"] =
      ssruntime::Rels({{"rId9", std::string(kRelNs) + "/table", "../tables/table1.xml"}});
  parts["xl/tables/table1.xml"] =
      "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "mc:Ignorable=\"xr xr3\" "
      "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
      "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\" id=\"1\" "
      "xr:uid=\"{734C305C-E988-46DA-A3A3-940444B6590B}\" name=\"T\" displayName=\"T\" "
      "ref=\"A1:A2\"><autoFilter ref=\"A1:A2\"/><tableColumns count=\"1\"><tableColumn id=\"1\" "
      "xr3:uid=\"{567ED1F1-0D45-476A-AE96-03B1753EA33D}\" name=\"first\"/></tableColumns>"
      "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
  AddOverride(parts, "xl/tables/table1.xml",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml");
  const ssruntime::TParts written = RoundTrip(parts);
  ASSERT_TRUE(written.count("xl/tables/table1.xml"));
  const std::string& table = written.at("xl/tables/table1.xml");
  const std::string tag = table.substr(table.find("<table"), table.find('>', table.find("<table")));
  for (const char* attribute : {"mc:Ignorable=", "xr:uid=", "xmlns:xr=", "xmlns:mc="}) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(Count(tag, attribute), 1u) << tag;
  }
  EXPECT_EQ(Count(table, "xr3:uid="), 1u);
}

// A core-properties relationship of a misspelt type left the part unread; kept, it was written
// beside our own docProps/core.xml, and the write failed as a duplicate zip entry.
TEST(OtherWriters, CorePropertiesBehindAMisspeltRelationshipAreReadOnce) {
  ssruntime::TParts parts = BaseParts();
  parts["_rels/.rels"] = Replaced(parts["_rels/.rels"], "relationships/metadata/core-properties",
                                  "relationships/meatadata/core-properties");
  parts["docProps/core.xml"] =
      Replaced(parts["docProps/core.xml"], "<dc:creator/>|<dc:creator>[^<]*</dc:creator>",
               "<dc:creator>Somebody</dc:creator>");
  const ssruntime::TParts written = RoundTrip(parts);
  EXPECT_THAT(written.at("docProps/core.xml"), HasSubstr("<dc:creator>Somebody</dc:creator>"));
  EXPECT_THAT(written.at("_rels/.rels"), HasSubstr("relationships/metadata/core-properties"));
  EXPECT_THAT(written.at("_rels/.rels"), Not(HasSubstr("meatadata")));
}

// The part a relationship of the rels part names ("" when none).
std::string TargetOf(const ssruntime::TParts& parts, const std::string& rels,
                     const std::string& pattern) {
  const std::string& text = parts.at(rels);
  const std::regex element("<Relationship [^>]*>"), target("Target=\"\\.\\./([^\"]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
       it != std::sregex_iterator(); ++it) {
    const std::string relationship = it->str();
    std::smatch match;
    if (std::regex_search(relationship, std::regex(pattern)) &&
        std::regex_search(relationship, match, target))
      return "xl/" + match[1].str();
  }
  return {};
}

// A part kept under a sheet (unknown to us) and a part the writer makes may have one name;
// written twice, the package failed "Duplicate file ... in Zip". Whichever comes second takes
// another name; what relates to it goes by id.
TEST(OtherWriters, AKeptPartAndAWrittenPartNeverShareAName) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/worksheets/_rels/sheet1.xml.rels"] =
      ssruntime::Rels({{"rId7", "http://example.com/relationships/notes", "../comments1.xml"}});
  const std::string notes = "<notes xmlns=\"http://example.com/notes\">kept</notes>";
  parts["xl/comments1.xml"] = notes;
  AddOverride(parts, "xl/comments1.xml", "application/x-notes+xml");
  TTessaroon5 book;
  Read(parts, book);
  book.GetItems(1).Comments().SetAsPlainText(0, 0, "a note of ours");
  const ssruntime::TParts written = Written(book);
  const std::string kept = TargetOf(written, "xl/worksheets/_rels/sheet1.xml.rels", "Id=\"rId7\"");
  const std::string ours =
      TargetOf(written, "xl/worksheets/_rels/sheet2.xml.rels", "relationships/comments\"");
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(ours.empty());
  EXPECT_NE(kept, ours);
  EXPECT_EQ(written.at(kept), notes);
  EXPECT_THAT(written.at(ours), HasSubstr("a note of ours"));
  const std::string types = written.at("[Content_Types].xml");
  const std::size_t override = types.find("PartName=\"/" + kept + "\"");
  ASSERT_NE(override, std::string::npos);
  const std::size_t first = types.rfind('<', override), last = types.find('>', override);
  EXPECT_THAT(types.substr(first, last - first),
              HasSubstr("ContentType=\"application/x-notes+xml\""));
}

// Texts as XML carries them: a literal CR LF is a line feed (it came back as a CR LF); a
// formula's text result in the file's "_x000D_" form shows a CR, and goes back as XML's
// reference to one, which readers of cached results show as a CR too (they took "_x000D_" as
// it stands); a formula's result given as a shared string shows that string, not its index; a
// formula without a cached result shows nothing, not 0, and is written back without one; a
// t="str" cell with an empty v is an empty text, one without v no value.
TEST(OtherWriters, TextsAndResultsReadAsOtherReadersReadThem) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/sharedStrings.xml"] =
      Replaced(parts["xl/sharedStrings.xml"], "<t>first</t>", "<t>one\r\ntwo\rthree</t>");
  parts["xl/worksheets/sheet1.xml"] =
      Replaced(parts["xl/worksheets/sheet1.xml"], "</sheetData>",
               "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>\"a\"&amp;CHAR(13)</f><v>a_x000D_</v></c>"
               "<c r=\"B3\"><f>SUM(A1:A2)</f></c></row>"
               "<row r=\"4\"><c r=\"A4\" t=\"str\"><f t=\"array\" "
               "ref=\"A4:A5\">A1:A2</f><v>one</v></c></row>"
               "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c></row>"
               "<row r=\"6\"><c r=\"A6\" t=\"str\"><v></v></c><c r=\"B6\" t=\"str\"/>"
               "<c r=\"C6\" t=\"str\"><f>\"_x\"&amp;\"0041_\"</f><v>_x005F_x0041_</v></c>"
               "</row></sheetData>");
  TTessaroon5 book;
  Read(parts, book);
  TXLSWorksheet& sheet = book.GetItems(0);
  TXLSCellItem item;
  ASSERT_TRUE(sheet.Cells().TryFindCell(0, 5, item));
  EXPECT_EQ(TXLSCellMMU::GetCellType(item), xctString);
  EXPECT_EQ(sheet.GetAsString(0, 5), "");
  ASSERT_TRUE(sheet.Cells().TryFindCell(1, 5, item));
  EXPECT_EQ(TXLSCellMMU::GetCellType(item), xctBlank);
  EXPECT_EQ(sheet.GetAsString(2, 5), "_x0041_");
  EXPECT_EQ(sheet.GetAsString(0, 0), "one\ntwo\nthree");
  EXPECT_EQ(sheet.GetAsString(0, 2), "a\r");
  EXPECT_EQ(sheet.GetAsString(1, 2), "");
  EXPECT_EQ(sheet.GetAsFmtString(1, 2), "");
  EXPECT_EQ(std::get<std::uint8_t>(sheet.GetAsVariant(1, 2)), 0);
  EXPECT_EQ(sheet.GetAsString(0, 4), "second");
  const ssruntime::TParts written = Written(book);
  const std::string& strings = written.at("xl/sharedStrings.xml");
  EXPECT_THAT(strings, HasSubstr("one\ntwo\nthree"));
  EXPECT_THAT(strings, Not(HasSubstr("&#13;")));
  const std::string& data = written.at("xl/worksheets/sheet1.xml");
  EXPECT_THAT(data, HasSubstr("<v xml:space=\"preserve\" >a&#13;</v>"));
  // A text that reads as an escape keeps its own escape.
  EXPECT_THAT(data, HasSubstr("<v>_x005F_x0041_</v>"));
  TTessaroon5 again;
  Read(written, again);
  EXPECT_EQ(again.GetItems(0).GetAsString(0, 2), "a\r");
  EXPECT_EQ(again.GetItems(0).GetAsString(2, 5), "_x0041_");
  ASSERT_TRUE(again.GetItems(0).Cells().TryFindCell(0, 5, item));
  EXPECT_EQ(TXLSCellMMU::GetCellType(item), xctString);
  const std::size_t b3 = data.find("r=\"B3\"");
  ASSERT_NE(b3, std::string::npos);
  EXPECT_THAT(data.substr(b3, data.find("</c>", b3) - b3), Not(HasSubstr("<v>")));
}

// Rows with a format but no cells once made the sheet's used area: a sheet whose empty rows ran
// to its last row counted as full, and appended rows went to another sheet.
TEST(OtherWriters, RowsWithoutCellsDoNotMakeASheetFull) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/worksheets/sheet1.xml"] =
      Replaced(parts["xl/worksheets/sheet1.xml"], "</sheetData>",
               "<row r=\"100\" ht=\"20\" customHeight=\"1\"/><row r=\"1048576\" ht=\"20\" "
               "customHeight=\"1\"/></sheetData>");
  TTessaroon5 book;
  Read(parts, book);
  EXPECT_EQ(book.GetItems(0).GetLastRow(), 1);
  // The rows' heights are written back all the same.
  const std::string data = Written(book).at("xl/worksheets/sheet1.xml");
  EXPECT_THAT(data, HasSubstr("r=\"1048576\""));
  EXPECT_THAT(data, HasSubstr("r=\"100\""));
}

// Form controls and embedded objects of later editions come as alternate content among the
// sheet's children: once refused, they are kept in their place, the parts they name kept under
// the sheet with their ids. Content naming a relationship the write makes anew is refused,
// naming part, element and relationship.
TEST(OtherWriters, AlternateContentInAWorksheetIsKeptInItsPlace) {
  const std::string controls =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/"
      "main\" Requires=\"x14\"><controls><control shapeId=\"1025\" r:id=\"rId5\" name=\"Check Box "
      "1\"><controlPr defaultSize=\"0\"/></control></controls></mc:Choice><mc:Fallback/>"
      "</mc:AlternateContent>";
  const auto withControls = [&](const std::string& id, const std::string& after = "") {
    ssruntime::TParts parts = BaseParts();
    std::string content = controls + after;
    if (id != "rId5") content = Replaced(content, "rId5", id);
    parts["xl/worksheets/sheet1.xml"] =
        Replaced(parts["xl/worksheets/sheet1.xml"], "</worksheet>", content + "</worksheet>");
    parts["xl/worksheets/_rels/sheet1.xml.rels"] = ssruntime::Rels(
        {{"rId5", "http://schemas.microsoft.com/office/2006/relationships/ctrlProp",
          "../ctrlProps/ctrlProp1.xml"},
         {"rId6", std::string(kRelNs) + "/hyperlink", "https://example.com/", "External"}});
    parts["xl/ctrlProps/ctrlProp1.xml"] =
        "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
        "objectType=\"CheckBox\"/>";
    AddOverride(parts, "xl/ctrlProps/ctrlProp1.xml",
                "application/vnd.ms-excel.controlproperties+xml");
    return parts;
  };
  const ssruntime::TParts written = RoundTrip(withControls("rId5"));
  const std::string& data = written.at("xl/worksheets/sheet1.xml");
  EXPECT_THAT(data, HasSubstr("<control shapeId=\"1025\" r:id=\"rId5\" name=\"Check Box 1\""));
  EXPECT_LT(data.find("</sheetData>"), data.find("AlternateContent"));
  const std::string& rels = written.at("xl/worksheets/_rels/sheet1.xml.rels");
  const std::size_t link = rels.find("Target=\"../ctrlProps/ctrlProp1.xml\"");
  ASSERT_NE(link, std::string::npos) << rels;
  const std::string relationship =
      rels.substr(rels.rfind('<', link), rels.find('>', link) - rels.rfind('<', link));
  EXPECT_THAT(relationship, HasSubstr("Id=\"rId5\""));
  EXPECT_THAT(
      relationship,
      HasSubstr("Type=\"http://schemas.microsoft.com/office/2006/relationships/ctrlProp\""));
  EXPECT_TRUE(written.count("xl/ctrlProps/ctrlProp1.xml"));

  // An extension list read after it is written after it, as it came: no reason to refuse (it
  // was taken for a child the write puts before the kept content).
  const std::string extensions =
      "<extLst><ext uri=\"{64002731-A6B0-56B0-2670-7721B7C09600}\" "
      "xmlns:mx=\"http://schemas.microsoft.com/office/mac/excel/2008/main\"><mx:PLV Mode=\"0\"/>"
      "</ext></extLst>";
  const std::string withList =
      RoundTrip(withControls("rId5", extensions)).at("xl/worksheets/sheet1.xml");
  EXPECT_LT(withList.find("AlternateContent"), withList.find("<extLst"));
  EXPECT_THAT(withList, HasSubstr("<mx:PLV Mode=\"0\""));

  TTessaroon5 book;
  Read(withControls("rId6"), book);
  EXPECT_EQ(book.GetItems(0).GetAsString(0, 1), "second");
  ssruntime::TMemoryStream bytes;
  EXPECT_THAT([&] { book.WriteToStream(bytes); },
              ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(::testing::StrEq(
                  "The workbook holds content that can not be written back yet: "
                  "\"xl/worksheets/sheet1.xml: element 'mc:AlternateContent' (relationship "
                  "rId6)\"")));
}

// Later editions put each embedded object and each control in alternate content inside
// oleObjects and controls: kept in its place with the parts it names, after any item of the
// main namespace read before it. One read after it would be written before it: refused, the
// message naming part and element.
TEST(OtherWriters, AlternateContentAmongEmbeddedObjectsAndControlsIsKept) {
  const std::string object =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice Requires=\"x14\"><oleObject progId=\"Package\" shapeId=\"1025\" "
      "r:id=\"rId5\"><objectPr defaultSize=\"0\" r:id=\"rId7\"><anchor moveWithCells=\"1\"><from>"
      "<xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0"
      "</xdr:rowOff></from><to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row>"
      "<xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice><mc:Fallback>"
      "<oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId5\"/></mc:Fallback>"
      "</mc:AlternateContent>";
  const std::string plain = "<oleObject progId=\"Package\" shapeId=\"1026\" r:id=\"rId6\"/>";
  const std::string control =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice Requires=\"x14\"><control shapeId=\"1027\" r:id=\"rId8\" name=\"Check "
      "Box 1\"><controlPr defaultSize=\"0\"/></control></mc:Choice><mc:Fallback>"
      "<control shapeId=\"1027\" r:id=\"rId8\" name=\"Check Box 1\"/></mc:Fallback>"
      "</mc:AlternateContent>";
  const auto withObjects = [&](const std::string& objects, const std::string& controls) {
    ssruntime::TParts parts = BaseParts();
    std::string& sheet = parts["xl/worksheets/sheet1.xml"];
    sheet = Replaced(sheet, "<worksheet ",
                     "<worksheet xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
                     "spreadsheetDrawing\" ");
    sheet = Replaced(sheet, "</worksheet>",
                     "<oleObjects>" + objects + "</oleObjects>" +
                         (controls.empty() ? "" : "<controls>" + controls + "</controls>") +
                         "</worksheet>");
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        ssruntime::Rels({{"rId5", rel + "package", "../embeddings/Package1.bin"},
                         {"rId6", rel + "package", "../embeddings/Package2.bin"},
                         {"rId7", rel + "image", "../media/image1.emf"},
                         {"rId8", "http://schemas.microsoft.com/office/2006/relationships/ctrlProp",
                          "../ctrlProps/ctrlProp1.xml"}});
    parts["xl/embeddings/Package1.bin"] = "first object";
    parts["xl/embeddings/Package2.bin"] = "second object";
    parts["xl/media/image1.emf"] = "picture";
    parts["xl/ctrlProps/ctrlProp1.xml"] =
        "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
        "objectType=\"CheckBox\"/>";
    for (const char* name : {"xl/embeddings/Package1.bin", "xl/embeddings/Package2.bin"})
      AddOverride(parts, name, "application/vnd.openxmlformats-officedocument.package");
    AddOverride(parts, "xl/media/image1.emf", "image/x-emf");
    AddOverride(parts, "xl/ctrlProps/ctrlProp1.xml",
                "application/vnd.ms-excel.controlproperties+xml");
    return parts;
  };

  const ssruntime::TParts written = RoundTrip(withObjects(plain + object, control));
  const std::string& data = written.at("xl/worksheets/sheet1.xml");
  const std::size_t objects = data.find("<oleObjects>");
  ASSERT_NE(objects, std::string::npos) << data;
  EXPECT_LT(objects, data.find("shapeId=\"1026\""));
  EXPECT_LT(data.find("shapeId=\"1026\""), data.find("<mc:AlternateContent", objects));
  EXPECT_LT(data.find("</objectPr>"), data.find("</oleObjects>"));
  EXPECT_LT(data.find("</oleObjects>"), data.find("<controls>"));
  EXPECT_THAT(data, HasSubstr("<control shapeId=\"1027\" r:id=\"rId8\" name=\"Check Box 1\""));
  EXPECT_EQ(Count(data, "shapeId=\"1025\""), 2U);
  const std::string& rels = written.at("xl/worksheets/_rels/sheet1.xml.rels");
  for (const char* link : {"Id=\"rId5\"", "Id=\"rId6\"", "Id=\"rId7\"", "Id=\"rId8\""})
    EXPECT_THAT(rels, HasSubstr(link));
  for (const char* part : {"xl/embeddings/Package1.bin", "xl/embeddings/Package2.bin",
                           "xl/media/image1.emf", "xl/ctrlProps/ctrlProp1.xml"})
    EXPECT_TRUE(written.count(part)) << part;

  TTessaroon5 book;
  Read(withObjects(object + plain, ""), book);
  ssruntime::TMemoryStream bytes;
  EXPECT_THAT([&] { book.WriteToStream(bytes); },
              ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(
                  ::testing::StrEq("The workbook holds content that can not be written back yet: "
                                   "\"xl/worksheets/sheet1.xml: element 'mc:AlternateContent'\"")));
}

// A workbook extension list naming a part of its own by relationship id was refused: the part
// is kept and the extension names it by the id the write gives it, write after write. One
// naming a part the write makes anew (a sheet) is refused, naming part, element and
// relationship.
TEST(OtherWriters, KeptContentNamingTheWorkbooksPartsFollowsTheirNewIds) {
  const auto withExtension = [](const std::string& id) {
    ssruntime::TParts parts = BaseParts();
    parts["xl/workbook.xml"] = Replaced(
        parts["xl/workbook.xml"], "</workbook>",
        "<extLst><ext uri=\"CustomDataVersion1\"><go:customData xmlns:go=\"urn:example:custom\" "
        "r:id=\"" +
            id + "\" signature=\"AMtx\"/></ext></extLst></workbook>");
    parts["xl/_rels/workbook.xml.rels"] = Replaced(
        parts["xl/_rels/workbook.xml.rels"], "</Relationships>",
        "<Relationship Id=\"rId99\" Type=\"urn:example:custom/metadata\" Target=\"metadata\"/>"
        "</Relationships>");
    parts["xl/metadata"] = "custom bytes";
    AddOverride(parts, "xl/metadata", "application/binary");
    return parts;
  };
  TTessaroon5 book;
  Read(withExtension("rId99"), book);
  for (int write = 0; write < 2; ++write) {
    const ssruntime::TParts written = Written(book);
    std::smatch named;
    const std::string& workbook = written.at("xl/workbook.xml");
    ASSERT_TRUE(std::regex_search(workbook, named, std::regex("customData [^>]*r:id=\"(\\w+)\"")))
        << workbook;
    const std::string& rels = written.at("xl/_rels/workbook.xml.rels");
    EXPECT_TRUE(std::regex_search(rels, std::regex("Target=\"metadata\" Type=\"urn:example:custom/"
                                                   "metadata\" Id=\"" +
                                                   named[1].str() + "\"")))
        << rels;
    EXPECT_EQ(Count(rels, "Target=\"metadata\""), 1U);
    EXPECT_EQ(written.at("xl/metadata"), "custom bytes");
  }

  TTessaroon5 refused;
  Read(withExtension("rId1"), refused);
  ssruntime::TMemoryStream bytes;
  EXPECT_THAT([&] { refused.WriteToStream(bytes); },
              ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(
                  ::testing::StrEq("The workbook holds content that can not be written back yet: "
                                   "\"xl/workbook.xml: extLst (relationship rId1)\"")));
}

// Style items in alternate content (a program's own font extensions beside a plain fallback)
// were refused, and the items after them took other positions: each is read from its Fallback
// and written back as that, every later item keeping its position.
TEST(OtherWriters, StyleItemsInAlternateContentKeepTheirPositions) {
  ssruntime::TParts parts = BaseParts();
  std::string& styles = parts["xl/styles.xml"];
  const std::size_t fonts = Count(styles.substr(0, styles.find("</fonts>")), "<font>");
  const std::size_t cellXfs = styles.find("<cellXfs");
  const std::size_t formats =
      Count(styles.substr(cellXfs, styles.find("</cellXfs>") - cellXfs), "<xf ");
  styles = Replaced(
      styles, "</fonts>",
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice xmlns:hs=\"urn:example:fonts\" Requires=\"hs\"><font hs:extension=\"1\">"
      "<sz val=\"9\"/><name val=\"Choice\"/><hs:size val=\"100\"/></font></mc:Choice>"
      "<mc:Fallback><font><sz val=\"9\"/><name val=\"Fallback\"/></font></mc:Fallback>"
      "</mc:AlternateContent><font><b/><sz val=\"14\"/><name val=\"After\"/></font></fonts>");
  styles = Replaced(styles, "</cellXfs>",
                    "<xf numFmtId=\"0\" fontId=\"" + std::to_string(fonts + 1) +
                        "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>");
  std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  sheet = Replaced(sheet, "<c r=\"A1\"", "<c r=\"A1\" s=\"" + std::to_string(formats) + "\"");

  TTessaroon5 book;
  Read(parts, book);
  EXPECT_EQ(book.NotWritable(), "");
  const ssruntime::TParts written = Written(book);
  const std::string& out = written.at("xl/styles.xml");
  EXPECT_THAT(out, Not(HasSubstr("AlternateContent")));
  EXPECT_THAT(out, Not(HasSubstr("Choice")));
  // A1's format, and that format's font.
  std::smatch found;
  const std::string& data = written.at("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(std::regex_search(data, found, std::regex("<c r=\"A1\" s=\"(\\d+)\""))) << data;
  // The index-th element of the tag (its start up to the next one's).
  const auto nth = [](const std::string& xml, const std::string& tag, std::size_t index) {
    std::size_t at = xml.find(tag);
    for (std::size_t n = 0; n < index && at != std::string::npos; ++n) at = xml.find(tag, at + 1);
    if (at == std::string::npos) return std::string();
    const std::size_t next = xml.find(tag, at + 1);
    return xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
  };
  const std::string cellFormats = out.substr(out.find("<cellXfs"));
  const std::string format =
      nth(cellFormats, "<xf ", static_cast<std::size_t>(std::stoi(found[1].str())));
  ASSERT_TRUE(std::regex_search(format, found, std::regex("fontId=\"(\\d+)\""))) << format;
  const std::string fontList = out.substr(0, out.find("</fonts>"));
  const auto font = static_cast<std::size_t>(std::stoi(found[1].str()));
  EXPECT_THAT(nth(fontList, "<font>", font), HasSubstr("After"));
}

// The transitional names of a workbook package and their Strict Open XML twins, one to one.
constexpr std::pair<const char*, const char*> kStrictNames[] = {
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
     "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
     "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
     "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"},
    {kRelNs, "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
     "http://purl.oclc.org/ooxml/spreadsheetml/main"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main",
     "http://purl.oclc.org/ooxml/drawingml/main"},
};

// The names of the package itself are the same in both forms; any other of its namespaces
// is a transitional one.
bool HoldsTransitionalNames(std::string text) {
  for (const char* shared : {"http://schemas.openxmlformats.org/package/2006/",
                             "http://schemas.openxmlformats.org/markup-compatibility/2006"})
    text = std::regex_replace(text, std::regex(shared), "");
  return text.find("http://schemas.openxmlformats.org/") != std::string::npos;
}

// Strict Open XML names its namespaces and relationships otherwise, one to one. It was refused
// as "Can not find workbook in OPC", then on every write, as it would have come back
// transitional; now every part comes back in its form, with no transitional name left, and a
// workbook written after it in the same thread is transitional again.
TEST(OtherWriters, AStrictWorkbookIsWrittenBackStrict) {
  ssruntime::TParts parts;
  for (auto [name, text] : BaseParts()) {
    for (const auto& [transitional, strict] : kStrictNames)
      text = std::regex_replace(text, std::regex(transitional), strict);
    parts[name] = text;
  }
  parts["xl/workbook.xml"] =
      Replaced(parts["xl/workbook.xml"], "<workbookPr", "<workbookPr dateCompatibility=\"0\"");
  TTessaroon5 book;
  Read(parts, book);
  ASSERT_EQ(book.Count(), 2);
  EXPECT_EQ(book.GetItems(0).GetAsString(0, 1), "second");
  book.GetItems(1).SetAsString(0, 0, "added");
  const ssruntime::TParts written = Written(book);
  for (const auto& [name, text] : written) {
    SCOPED_TRACE(name);
    if (name.ends_with(".xml") || name.ends_with(".rels")) {
      EXPECT_FALSE(HoldsTransitionalNames(text)) << text;
    }
  }
  EXPECT_THAT(written.at("xl/workbook.xml"), HasSubstr("conformance=\"strict\""));
  EXPECT_THAT(written.at("xl/workbook.xml"), HasSubstr("dateCompatibility=\"0\""));
  EXPECT_THAT(written.at("xl/_rels/workbook.xml.rels"),
              HasSubstr("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet"));
  EXPECT_THAT(written.at("_rels/.rels"),
              HasSubstr("http://purl.oclc.org/ooxml/officeDocument/relationships/"
                        "extendedProperties"));

  TTessaroon5 again;
  Read(written, again);
  EXPECT_EQ(again.GetItems(0).GetAsString(0, 1), "second");
  EXPECT_EQ(again.GetItems(1).GetAsString(0, 0), "added");

  for (const auto& [name, text] : BaseParts()) {
    SCOPED_TRACE(name);
    EXPECT_THAT(text, Not(HasSubstr("purl.oclc.org")));
  }
}

// Packages other readers open: folders separated by backslashes, a relationship to a part the
// package lacks, a sheet listed without its part. All read and write back; the sheet without a
// part reads empty and is listed again without one, until cells are put into it.
TEST(OtherWriters, OddPackagesAreReadAsOtherReadersReadThem) {
  {
    ssruntime::TParts parts;
    for (const auto& [name, text] : BaseParts()) {
      std::string entry = name;
      std::replace(entry.begin(), entry.end(), '/', '\\');
      parts[entry == "[Content_Types].xml" ? "[content_types].xml" : entry] = text;
    }
    parts["xl\\_rels\\workbook.xml.rels"] =
        Replaced(parts["xl\\_rels\\workbook.xml.rels"], "</Relationships>",
                 "<Relationship Id=\"rId99\" Type=\"" + std::string(kRelNs) +
                     "/connections\" Target=\"connections.xml\"/></Relationships>");
    TTessaroon5 book;
    Read(parts, book);
    EXPECT_EQ(book.GetItems(0).GetAsString(0, 0), "first");
    const ssruntime::TParts written = Written(book);
    EXPECT_TRUE(written.count("xl/worksheets/sheet1.xml"));
    EXPECT_THAT(written.at("xl/_rels/workbook.xml.rels"), Not(HasSubstr("connections")));
  }
  ssruntime::TParts parts = BaseParts();
  parts["xl/workbook.xml"] = Replaced(parts["xl/workbook.xml"], "</sheets>",
                                      "<sheet name=\"Module\" sheetId=\"3\" r:id=\"\"/></sheets>");
  TTessaroon5 book;
  Read(parts, book);
  ASSERT_EQ(book.Count(), 3);
  EXPECT_EQ(book.GetItems(2).GetName(), "Module");
  EXPECT_EQ(book.GetItems(2).GetLastRow(), -1);
  ssruntime::TParts written = Written(book);
  EXPECT_THAT(written.at("xl/workbook.xml"),
              HasSubstr("<sheet name=\"Module\" sheetId=\"3\" r:id=\"\""));
  EXPECT_FALSE(written.count("xl/worksheets/sheet3.xml"));
  TTessaroon5 again;
  Read(written, again);
  ASSERT_EQ(again.Count(), 3);
  EXPECT_EQ(again.GetItems(2).GetName(), "Module");
  EXPECT_EQ(again.GetItems(0).GetAsString(0, 0), "first");
  // Cells put into it make it a worksheet of its own.
  again.GetItems(2).SetAsString(1, 1, "now here");
  written = Written(again);
  ASSERT_TRUE(written.count("xl/worksheets/sheet3.xml"));
  EXPECT_THAT(written.at("xl/worksheets/sheet3.xml"), HasSubstr("r=\"B2\""));
  TTessaroon5 filled;
  Read(written, filled);
  EXPECT_EQ(filled.GetItems(2).GetAsString(1, 1), "now here");
}

// What common readers expect of ours: rich text without an empty <t/> before its runs (taken
// for the whole text), an <xf> with its ids also beside an alignment (skipped without them).
TEST(OtherWriters, RichTextAndCellFormatsAsCommonReadersExpectThem) {
  ssruntime::TParts parts = BaseParts();
  parts["xl/sharedStrings.xml"] =
      Replaced(parts["xl/sharedStrings.xml"], "<si>\\s*<t>first</t>\\s*</si>",
               "<si><r><t>fi</t></r><r><rPr><b/></rPr><t>rst</t></r></si>");
  parts["xl/styles.xml"] =
      Replaced(parts["xl/styles.xml"], "<cellXfs count=\"1\"\\s*>([\\s\\S]*)</cellXfs>",
               "<cellXfs count=\"2\">$1<xf applyAlignment=\"1\"><alignment wrapText=\"1\"/></xf>"
               "</cellXfs>");
  parts["xl/worksheets/sheet1.xml"] =
      Replaced(parts["xl/worksheets/sheet1.xml"], "<c r=\"A2\"", "<c r=\"A2\" s=\"1\"");
  const ssruntime::TParts written = RoundTrip(parts);
  const std::string& strings = written.at("xl/sharedStrings.xml");
  EXPECT_THAT(strings, HasSubstr("<r>"));
  EXPECT_THAT(strings, Not(HasSubstr("<t/>")));
  const std::string& styles = written.at("xl/styles.xml");
  const std::size_t xfs = styles.find("<cellXfs");
  ASSERT_NE(xfs, std::string::npos);
  for (std::size_t at = styles.find("<xf", xfs);
       at != std::string::npos && at < styles.find("</cellXfs>"); at = styles.find("<xf", at + 1)) {
    const std::string tag = styles.substr(at, styles.find('>', at) - at);
    EXPECT_THAT(tag, HasSubstr("numFmtId=")) << tag;
    EXPECT_THAT(tag, HasSubstr("fontId=")) << tag;
  }
  EXPECT_THAT(styles, HasSubstr("wrapText=\"1\""));
}

// Shared strings of every kind in one table, plain ones between the others: each comes back in
// its place, as read (plain texts are written without an element item of their own).
TEST(OtherWriters, SharedStringsOfEveryKindKeepTheirPlaceAndText) {
  ssruntime::TParts parts = BaseParts();
  const std::vector<std::string> items = {
      "<si><t>a &amp; b &lt;c&gt; \"q\"</t></si>",
      "<si><r><t>fi</t></r><r><rPr><b/></rPr><t>rst</t></r></si>",
      "<si><t>x_x005F_x0041_y \xC3\xA9</t></si>",
      "<si><t xml:space=\"preserve\"> lead</t></si>",
      "<si><t>kept</t><rPh sb=\"0\" eb=\"1\"><t>K</t></rPh><phoneticPr fontId=\"0\"/></si>",
      "<si><t>plain</t></si>",
  };
  std::string table;
  std::string cells;
  for (std::size_t index = 0; index < items.size(); ++index) {
    table += items[index];
    const std::string row = std::to_string(index + 1);
    cells += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(index) +
             "</v></c></row>";
  }
  parts["xl/sharedStrings.xml"] =
      Replaced(parts["xl/sharedStrings.xml"], "<sst [^>]*>[\\s\\S]*</sst>",
               "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                   std::to_string(items.size()) + "\" uniqueCount=\"" +
                   std::to_string(items.size()) + "\">" + table + "</sst>");
  parts["xl/worksheets/sheet1.xml"] =
      Replaced(parts["xl/worksheets/sheet1.xml"], "<sheetData[\\s\\S]*</sheetData>",
               "<sheetData>" + cells + "</sheetData>");
  std::string written = RoundTrip(parts).at("xl/sharedStrings.xml");
  std::erase(written, '\r');
  std::vector<std::string> found;
  const std::regex item("<si>[\\s\\S]*?</si>");
  for (auto at = std::sregex_iterator(written.begin(), written.end(), item);
       at != std::sregex_iterator(); ++at)
    found.push_back(at->str());
  ASSERT_EQ(found.size(), items.size()) << written;
  EXPECT_EQ(found[0], "<si><t>a &amp; b &lt;c&gt; &quot;q&quot;</t></si>");
  EXPECT_THAT(found[1], HasSubstr("<t>rst</t>"));
  EXPECT_EQ(found[2], "<si><t>x_x005F_x0041_y \xC3\xA9</t></si>");
  EXPECT_EQ(found[3], "<si><t xml:space=\"preserve\" > lead</t></si>");
  EXPECT_THAT(found[4], HasSubstr("<t>K</t>"));
  EXPECT_THAT(found[4], HasSubstr("phoneticPr"));
  EXPECT_EQ(found[5], "<si><t>plain</t></si>");
}

}  // namespace
}  // namespace sscore
