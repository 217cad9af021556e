// The API objects a sheet's drawing part gets after a read, and the highest object id a picture
// added later must pass.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/runtime/UStream.h"

#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

// The root stays open: AfterRead appends the anchors and the closing tag. The mc prefix is not
// bound here, so the alternate content case declares it itself.
constexpr const char* kHead =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// One fixed pair of corners serves all two-cell anchors, as no expected result depends on
// position.
constexpr const char* kFromTo =
    "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
    "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff>"
    "<xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>";

std::string TwoCell(const std::string& object) {
  return std::string("<xdr:twoCellAnchor>") + kFromTo + object +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

// AfterRead loads just the part's text and supplies no image for rId9; a picture in a two-cell
// anchor is still expected to count as an image.
std::string Picture(int id) {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"p\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId9\"/>"
         "</xdr:blipFill><xdr:spPr/></xdr:pic>";
}

// The txBox attribute alone separates a text box from a shape here. The body goes in after the
// shape properties, and one holding a 3-D scene makes the object word art.
std::string Shape(int id, bool textBox, const std::string& body = "") {
  return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"s\"/>" +
         (textBox ? "<xdr:cNvSpPr txBox=\"1\"/>" : "<xdr:cNvSpPr/>") +
         "</xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom></xdr:spPr>" +
         body + "</xdr:sp>";
}

// The member gets the id after the group's, so Group(1500) passes only if the search goes inside
// and finds 1501.
std::string Group(int id) {
  return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"g\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr/>" + Shape(id + 1, false) +
         "</xdr:grpSp>";
}

// Changes the first occurrence. A missing text is reported as a test failure and the input comes
// back unchanged, so the caller still gets usable XML.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// Counts per list and the highest id, as "images shapes textboxes charts wordarts / id".
std::string AfterRead(const std::string& anchors) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  // The cast to a reference throws if the sheet's drawing is of another type, which ends the test
  // instead of reading a wrong object.
  auto& drawing = dynamic_cast<TXc12SheetDrawingDoc&>(sheet.Model().Drawing());
  const std::string part = kHead + anchors + "</xdr:wsDr>";
  ssruntime::TMemoryStream in;
  in.WriteBuffer(part.data(), part.size());
  // Writing leaves the stream at its end, so it is rewound before loading. The document must be
  // loaded before the API's AfterRead, which builds its lists from it.
  in.SetPosition(0);
  drawing.Document().LoadFromStream(in);
  TXLSDrawing& api = sheet.GetDrawing();
  api.AfterRead();
  return std::to_string(api.Images().Count()) + " " + std::to_string(api.Shapes().Count()) + " " +
         std::to_string(api.TextBoxes().Count()) + " " + std::to_string(api.Charts().Count()) +
         " " + std::to_string(api.WordArts().Count()) + " / " + std::to_string(api.MaxId());
}

// The highest id never comes out below 1000, even for an empty drawing; ids count only once they
// pass that. Objects that enter no list must still raise it, or a picture added later could repeat
// an id.
TEST(XLSDrawingTest, AfterReadGivesEachAnchorItsObjectAndFindsTheHighestId) {
  // Word art sits in a one-cell anchor, so that anchor kind is covered too. Its id 7 stays under
  // the floor of 1000.
  const std::string wordArt =
      "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
      "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"10\" cy=\"10\"/>" +
      Shape(7, false,
            "<xdr:txBody><a:bodyPr><a:scene3d><a:camera prst=\"orthographicFront\"/>"
            "<a:lightRig rig=\"threePt\" dir=\"t\"/></a:scene3d></a:bodyPr><a:p/></xdr:txBody>") +
      "<xdr:clientData/></xdr:oneCellAnchor>";
  // Holds a full picture with id 1200, yet the image count is expected to stay 0.
  const std::string absolute =
      "<xdr:absoluteAnchor><xdr:pos x=\"1\" y=\"2\"/><xdr:ext cx=\"3\" cy=\"4\"/>" + Picture(1200) +
      "<xdr:clientData/></xdr:absoluteAnchor>";
  // The graphic data has no chart in it, so the frame adds nothing to the charts.
  const std::string frameWithoutChart =
      "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"9\" name=\"f\"/>"
      "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic>"
      "<a:graphicData uri=\"x\"/></a:graphic></xdr:graphicFrame>";
  // Each row pairs anchors with the text AfterRead returns. In the second, one picture, one shape,
  // one text box and one word art give "1 1 1 0 1", and ids 2, 3, 4 and 7 leave 1000. In the last,
  // the lists stay empty while the highest of 1300, 1400 and 1500 is reported.
  const struct {
    const char* Title;
    std::string Anchors;
    const char* Expected;
  } cases[] = {
      {"nothing", "", "0 0 0 0 0 / 1000"},
      {"a picture, a text box, a shape and word art with ids below 1000",
       TwoCell(Picture(2)) + TwoCell(Shape(3, true)) + TwoCell(Shape(4, false)) + wordArt,
       "1 1 1 0 1 / 1000"},
      {"a group gives no object but its id and its members' ids",
       TwoCell(Group(1500)) + TwoCell(Picture(3)), "1 0 0 0 0 / 1501"},
      {"an absolute anchor only raises the id", absolute, "0 0 0 0 0 / 1200"},
      {"a frame without a chart and a shape without geometry give nothing",
       TwoCell(frameWithoutChart) +
           TwoCell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"1001\" name=\"n\"/><xdr:cNvSpPr/>"
                   "</xdr:nvSpPr><xdr:spPr/></xdr:sp>"),
       "0 0 0 0 0 / 1001"},
      {"frames, connectors and alternate content kept whole hold ids too",
       TwoCell(Replaced(frameWithoutChart, "id=\"9\"", "id=\"1300\"")) +
           TwoCell("<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id=\"1400\" name=\"c\"/>"
                   "<xdr:cNvCxnSpPr/></xdr:nvCxnSpPr><xdr:spPr/></xdr:cxnSp>") +
           "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-"
           "compatibility/2006\"><mc:Choice Requires=\"a14\">" +
           TwoCell(Shape(1500, false)) + "</mc:Choice><mc:Fallback/></mc:AlternateContent>",
       "0 0 0 0 0 / 1500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(AfterRead(c.Anchors), c.Expected);
  }
}

}  // namespace
}  // namespace sscore
