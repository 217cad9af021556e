// Drawings and charts of other programs' workbooks through a read and a write: what once lost a
// picture's place, a control, a chart's number format or a relationship its content names.
// Each fixture is our own small workbook with a drawing part put into it as the other program
// writes one.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/core/tests/BookPartsTestSupport.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace sscore {
namespace {

using ::testing::HasSubstr;

constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kDrawingHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// 1x1 PNG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c"
    "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x02\x01\xe2\xb8\xa0\xa3\0\0\0\0IEND\xae"
    "B`\x82",
    69);

std::string Marker(const char* name, int col, int row) {
  return std::string("<xdr:") + name + "><xdr:col>" + std::to_string(col) +
         "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row) +
         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + name + ">";
}

std::string TwoCell(const std::string& object, int col = 0, int row = 0) {
  return "<xdr:twoCellAnchor editAs=\"oneCell\">" + Marker("from", col, row) +
         Marker("to", col + 2, row + 3) + object + "<xdr:clientData/></xdr:twoCellAnchor>";
}

std::string Picture(int id, const std::string& relId) {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"Picture\" descr=\"\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
         "r:embed=\"" +
         relId +
         "\"/><a:stretch/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"9525\" cy=\"9525\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
         "</a:prstGeom></xdr:spPr></xdr:pic>";
}

std::string ChartFrame(int id, const std::string& relId) {
  return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" +
         std::to_string(id) +
         "\" name=\"Chart\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
         "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" +
         relId + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
}

// The hidden twin of a control of an earlier edition, as a later edition writes it beside the
// control's own drawing (a Choice and an empty Fallback).
std::string ControlTwin(int id) {
  return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
         "2006\"><mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
         "Requires=\"a14\">" +
         TwoCell(
             "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"" + std::to_string(id) +
                 "\" name=\"Check Box 1\" hidden=\"1\"><a:extLst><a:ext "
                 "uri=\"{63B3BB69-23CF-44E3-9099-C40C66FF867C}\"><a14:compatExt spid=\"_x0000_s" +
                 std::to_string(id) +
                 "\"/></a:ext></a:extLst></xdr:cNvPr><xdr:cNvSpPr/>"
                 "</xdr:nvSpPr><xdr:spPr/></xdr:sp>",
             3, 3) +
         "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
}

// A chart as LibreOffice and gnumeric write them: a date axis with an element its schema does
// not have (noMultiLvlLbl), values at their defaults, a gradient stop as a percentage, colours
// in small letters, alternate content of a later edition.
const std::string kChart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<c:roundedCorners val=\"0\"/><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org"
    "/markup-compatibility/2006\"><mc:Choice Requires=\"c14\" xmlns:c14=\"http://schemas.microsoft"
    ".com/office/drawing/2007/8/2/chart\"><c14:style val=\"102\"/></mc:Choice><mc:Fallback>"
    "<c:style val=\"2\"/></mc:Fallback></mc:AlternateContent><c:chart><c:plotArea><c:lineChart>"
    "<c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"0\"/><c:order "
    "val=\"0\"/><c:val><c:numRef><c:f>Big!$B$1:$B$2</c:f></c:numRef></c:val></c:ser><c:axId "
    "val=\"1\"/><c:axId val=\"2\"/></c:lineChart><c:dateAx><c:axId val=\"1\"/><c:scaling>"
    "<c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"b\"/>"
    "<c:numFmt formatCode=\"dd/mm/yyyy\" sourceLinked=\"0\"/><c:majorTickMark val=\"cross\"/>"
    "<c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"2\"/>"
    "<c:crosses val=\"autoZero\"/><c:auto val=\"1\"/><c:lblOffset val=\"100\"/>"
    "<c:noMultiLvlLbl val=\"0\"/></c:dateAx><c:valAx><c:axId val=\"2\"/><c:scaling>"
    "<c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"l\"/>"
    "<c:crossAx val=\"1\"/></c:valAx></c:plotArea><c:plotVisOnly val=\"1\"/><c:dispBlanksAs "
    "val=\"zero\"/></c:chart><c:spPr><a:gradFill><a:gsLst><a:gs pos=\"0%\"><a:srgbClr "
    "val=\"ffefd1\"/></a:gs><a:gs pos=\"100%\"><a:srgbClr val=\"f0ebd5\"/></a:gs></a:gsLst>"
    "<a:lin ang=\"5400000\"/></a:gradFill></c:spPr></c:chartSpace>";

// Our own workbook (sheet "Big": A1 "first", B1 1, B2 2) with the drawing part given on it,
// related by the drawing relationships given.
ssruntime::TParts WithDrawing(const std::string& anchors,
                              const std::vector<std::vector<std::string>>& relationships) {
  TTessaroon5 book;
  book.GetItems(0).SetName("Big");
  book.GetItems(0).SetAsString(0, 0, "first");
  book.GetItems(0).SetAsFloat(1, 0, 1);
  book.GetItems(0).SetAsFloat(1, 1, 2);
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  ssruntime::TParts parts = ssruntime::ReadZip(bytes);
  std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  sheet = Replaced(sheet, "</worksheet>", "<drawing r:id=\"rId7\"/></worksheet>");
  parts["xl/worksheets/_rels/sheet1.xml.rels"] =
      ssruntime::Rels({{"rId7", std::string(kRel) + "/drawing", "../drawings/drawing1.xml"}});
  parts["xl/drawings/drawing1.xml"] = kDrawingHead + anchors + "</xdr:wsDr>";
  parts["xl/drawings/_rels/drawing1.xml.rels"] = ssruntime::Rels(relationships);
  parts["xl/media/image1.png"] = kPng;
  parts["xl/charts/chart1.xml"] = kChart;
  std::string& types = parts["[Content_Types].xml"];
  types = Replaced(types, "</Types>",
                   "<Default Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/xl"
                   "/drawings/drawing1.xml\" ContentType=\"application/vnd.openxmlformats-"
                   "officedocument.drawing+xml\"/><Override PartName=\"/xl/charts/chart1.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+"
                   "xml\"/></Types>");
  return parts;
}

// The part's tags without the line breaks and the space before each tag's end that the writer
// puts in.
std::string Tags(std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  for (const char* end : {" >", " />"}) {
    for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, at))
      text.erase(at, 1);
  }
  return text;
}

// The target the part's relationship of that id leads to, as the relationship part holds it;
// empty when there is none.
std::string TargetOf(const std::string& rels, const std::string& id) {
  std::smatch found;
  if (std::regex_search(rels, found,
                        std::regex("<Relationship [^>]*Target=\"([^\"]*)\"[^>]*Id=\"" + id + "\"")))
    return found[1];
  if (std::regex_search(rels, found,
                        std::regex("<Relationship [^>]*Id=\"" + id + "\"[^>]*Target=\"([^\"]*)\"")))
    return found[1];
  return {};
}

// Hidden twins of controls were dropped (their Choice read as nothing, their empty Fallback in
// its place), and a later edition's picture went with its block: each block is kept whole in its
// place among the anchors or among a group's members, its relationships with it, and a picture
// added later gets an id above every id they hold.
TEST(DrawingsAsReadTest, AlternateContentAmongAnchorsAndGroupMembersIsKeptWhole) {
  const std::string laterPicture =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice Requires=\"a14\" xmlns:a14=\"http://schemas.microsoft.com/office/drawing/"
      "2010/main\">" +
      TwoCell(Picture(1500, "rId2"), 6, 0) + "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
  const std::string group =
      "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"20\" name=\"Group\"/><xdr:cNvGrpSpPr/>"
      "</xdr:nvGrpSpPr><xdr:grpSpPr/>" +
      ControlTwin(1030) + Picture(21, "rId1") + "</xdr:grpSp>";
  const ssruntime::TParts parts = WithDrawing(
      ControlTwin(1025) + TwoCell(Picture(2, "rId1")) + laterPicture + TwoCell(group, 10, 10),
      {{"rId1", std::string(kRel) + "/image", "../media/image1.png"},
       {"rId2", std::string(kRel) + "/image", "../media/image1.png"}});
  TTessaroon5 book;
  Read(parts, book);
  EXPECT_EQ(book.NotWritable(), "");
  TXLSDrawing& api = book.GetItems(0).GetDrawing();
  EXPECT_EQ(api.MaxId(), 1500);
  EXPECT_EQ(api.Images().Count(), 1);  // the kept block's picture is no object of the API

  for (const bool added : {false, true}) {
    SCOPED_TRACE(added ? "a picture added" : "as read");
    if (added) {
      const TXLSDrawingImage& picture = api.InsertPicture(0, 1, 20, 2, 22);
      EXPECT_EQ(picture.Anchor().ObjectChoices().Pic()->NvPicPr()->CNvPr()->Id(), 1501);
    }
    const ssruntime::TParts written = Written(book);
    const std::string drawing = Tags(written.at("xl/drawings/drawing1.xml"));
    // Both twins and the later picture, each whole in its place.
    const std::size_t first = drawing.find("_x0000_s1025");
    const std::size_t picture = drawing.find("id=\"2\"");
    const std::size_t later = drawing.find("id=\"1500\"");
    const std::size_t grouped = drawing.find("_x0000_s1030");
    ASSERT_NE(grouped, std::string::npos) << drawing;
    EXPECT_LT(first, picture);
    EXPECT_LT(picture, later);
    EXPECT_LT(later, grouped);
    EXPECT_LT(drawing.find("name=\"Group\""), grouped);
    EXPECT_THAT(drawing, HasSubstr("<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/"
                                   "drawing/2010/main\" Requires=\"a14\""));
    EXPECT_THAT(drawing, HasSubstr("<mc:Fallback/></mc:AlternateContent>"));
    // The picture in the kept block names its image by the id read, which leads to the image.
    const std::string& rels = written.at("xl/drawings/_rels/drawing1.xml.rels");
    const std::string target = TargetOf(rels, "rId2");
    ASSERT_FALSE(target.empty()) << rels;
    EXPECT_EQ(written.at("xl/" + target.substr(3)), kPng);
  }
}

// Changes the chart of the first sheet's first anchor through its document: rounded corners.
void SetRoundedCorners(TTessaroon5& book) {
  auto& drawing = dynamic_cast<TXc12SheetDrawingDoc&>(book.GetItems(0).Model().Drawing());
  drawingml::TXPGChartPart* chart = drawing.Document()
                                        .GetWsDr()
                                        .TwoCellAnchor(0)
                                        .ObjectChoices()
                                        .GraphicFrame()
                                        ->Graphic()
                                        ->GraphicData()
                                        ->Chart();
  ASSERT_NE(chart, nullptr);
  chart->Document().Root().ChartSpace().RoundedCorners()->SetVal(1);
}

// A chart came back from its classes: LibreOffice's date axis element made the workbook
// unwritable, a gradient stop at "0%" became "0", values at their defaults and the case of hex
// digits were lost. A chart nobody changed is written as the bytes read; one changed through
// its document is written from it, and refused when that would lose an element the classes do
// not know.
TEST(DrawingsAsReadTest, ChartsComeBackAsReadUnlessChanged) {
  const ssruntime::TParts parts =
      WithDrawing(TwoCell(ChartFrame(2, "rId3")),
                  {{"rId3", std::string(kRel) + "/chart", "../charts/chart1.xml"}});
  TTessaroon5 book;
  Read(parts, book);
  EXPECT_EQ(book.NotWritable(), "");
  for (int write = 0; write < 2; ++write) {
    const ssruntime::TParts written = Written(book);
    EXPECT_EQ(written.at("xl/charts/chart1.xml"), kChart);
  }

  SetRoundedCorners(book);
  ssruntime::TMemoryStream bytes;
  EXPECT_THAT([&] { book.WriteToStream(bytes); },
              ::testing::ThrowsMessage<ssruntime::ESpreadsheet>(
                  ::testing::StrEq("The workbook holds content that can not be written back yet: "
                                   "\"xl/charts/chart1.xml: element 'c:noMultiLvlLbl'\"")));

  // Without the element the classes do not know, the changed chart is written from them.
  TTessaroon5 plain;
  ssruntime::TParts known = parts;
  known["xl/charts/chart1.xml"] = Replaced(kChart, "<c:noMultiLvlLbl val=\"0\"/>", "");
  Read(known, plain);
  SetRoundedCorners(plain);
  const std::string changed = Written(plain).at("xl/charts/chart1.xml");
  EXPECT_NE(changed, known.at("xl/charts/chart1.xml"));
  EXPECT_THAT(changed, HasSubstr("<c:roundedCorners"));
  EXPECT_THAT(changed, ::testing::Not(HasSubstr("<c:roundedCorners val=\"0\"")));
}

// A cell position of A1 without offsets is all zeros: written as an empty element, it lost the
// picture's or chart's place (LibreOffice then showed three of four charts). Shapes lost a line
// whose solid fill names no colour and a description that is empty, and read a gradient stop
// at "50%" as 0. A relationship to a place that is no part (LibreOffice's link to a cell,
// "#Big!A1", without the external mode) was dropped while the shape's link still named it.
TEST(DrawingsAsReadTest, ShapesKeepTheirPlaceLinesStopsAndLinks) {
  const std::string shape =
      "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"Box\" descr=\"\">"
      "<a:hlinkClick r:id=\"rId4\"/></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom "
      "prst=\"rect\"><a:avLst/></a:prstGeom><a:gradFill><a:gsLst><a:gs pos=\"50%\"><a:srgbClr "
      "val=\"FF0000\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst>"
      "</a:gradFill><a:ln><a:solidFill/></a:ln></xdr:spPr></xdr:sp>";
  const ssruntime::TParts parts =
      WithDrawing(TwoCell(Picture(2, "rId1")) + TwoCell(shape, 4, 4),
                  {{"rId1", std::string(kRel) + "/image", "../media/image1.png"},
                   {"rId4", std::string(kRel) + "/hyperlink", "#Big!A1"}});
  TTessaroon5 book;
  Read(parts, book);
  const ssruntime::TParts written = Written(book);
  const std::string drawing = Tags(written.at("xl/drawings/drawing1.xml"));
  EXPECT_THAT(drawing, HasSubstr("<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
                                 "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"));
  EXPECT_THAT(drawing, HasSubstr("<a:ln><a:solidFill/></a:ln>"));
  EXPECT_THAT(drawing, HasSubstr("<a:gs pos=\"50%\">"));
  EXPECT_THAT(drawing, HasSubstr("<a:gs pos=\"100000\">"));
  EXPECT_THAT(drawing, HasSubstr("name=\"Box\" descr=\"\""));
  EXPECT_THAT(drawing, HasSubstr("<a:hlinkClick r:id=\"rId4\""));
  const std::string& rels = written.at("xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_EQ(TargetOf(rels, "rId4"), "#Big!A1") << rels;
  EXPECT_THAT(rels, ::testing::Not(HasSubstr("TargetMode")));
}

}  // namespace
}  // namespace sscore
