#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sscore {
namespace {

// A sheet's drawing comes from the class factory as the drawing part's document, with the
// model's image store: empty until an anchor is read, then it has content and writes its anchors
// back in the order read; anchors the program adds go last and are found by kind.
TEST(Xc12SheetDrawingDocTest, SheetDrawingIsTheDrawingDocument) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheet& sheet = manager.GetSheets().Add(-1);
  auto* drawing = dynamic_cast<TXc12SheetDrawingDoc*>(&sheet.Drawing());
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->Document().Images(),
            static_cast<ssruntime::TXPGImageStore*>(&manager.GetGraphicManager()));
  EXPECT_FALSE(drawing->HasContent());

  const std::string part =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff>"
      "<xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"10\" cy=\"20\"/>"
      "<xdr:clientData/></xdr:oneCellAnchor>"
      "<xdr:absoluteAnchor><xdr:pos x=\"1\" y=\"2\"/><xdr:ext cx=\"3\" cy=\"4\"/>"
      "<xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
  ssruntime::TMemoryStream in;
  in.WriteBuffer(part.data(), part.size());
  in.SetPosition(0);
  drawing->Document().LoadFromStream(in);
  EXPECT_TRUE(drawing->HasContent());

  auto& wsDr = drawing->Document().GetWsDr();
  auto& added = wsDr.AddTwoCellAnchor();
  added.From().SetCol(5);
  added.From().SetRow(6);
  added.To().SetCol(7);
  added.To().SetRow(8);
  auto& objects = added.ObjectChoices();
  objects.Create_Pic().Create_NvPicPr().Create_CNvPr().SetId(1001);
  EXPECT_EQ(wsDr.TwoCellAnchorCount(), 1);
  EXPECT_EQ(wsDr.OneCellAnchorCount(), 1);
  EXPECT_EQ(wsDr.AbsoluteAnchorCount(), 1);
  EXPECT_EQ(&wsDr.TwoCellAnchor(0), &added);
  EXPECT_EQ(wsDr.OneCellAnchor(0).From()->Col(), 2);
  EXPECT_THROW((void)wsDr.OneCellAnchor(1), std::out_of_range);
  EXPECT_EQ(objects.Pic()->NvPicPr()->CNvPr()->Id(), 1001);
  EXPECT_EQ(objects.GraphicFrame(), nullptr);
  EXPECT_FALSE(objects.Create_GraphicFrame().HasChart());  // a frame without a chart
  EXPECT_EQ(objects.Pic(), nullptr);                       // one object per anchor
  objects.Create_Pic();

  ssruntime::TMemoryStream out;
  drawing->Document().SaveToStream(out);
  const std::string written = out.ToString();
  const auto one = written.find("<xdr:oneCellAnchor>");
  const auto absolute = written.find("<xdr:absoluteAnchor>");
  const auto two = written.find("<xdr:twoCellAnchor>");
  ASSERT_NE(one, std::string::npos) << written;
  ASSERT_NE(absolute, std::string::npos) << written;
  ASSERT_NE(two, std::string::npos) << written;
  EXPECT_LT(one, absolute) << written;
  EXPECT_LT(absolute, two) << written;
  EXPECT_NE(written.find("<xdr:col>7</xdr:col>"), std::string::npos) << written;
}

}  // namespace
}  // namespace sscore
