// DrawingML text, 3-D and shapes read and written as their parents do: run and paragraph
// properties, bullets and tab stops, text bodies whose runs, breaks and fields keep their order,
// scenes and extrusions, shape properties, styles, non-visual properties and whole shapes.
#include "spreadsheet/drawingml/tests/FragmentTestSupport.h"
#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawingml::xpgParseDrawingCommon {
namespace {

using drawingml::testing::TCase;

// Each fragment is parsed as a document of its own, so its root has to declare the prefixes it
// uses. Body removes these declarations again before the comparison, which is why the expected
// texts have none.
const std::string kA = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";
const std::string kR =
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
const std::string kXdr =
    R"(xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")";

// An element of the a: namespace with that content.
std::string A(const std::string& tag, const std::string& attributes, const std::string& content) {
  // The attributes follow the last declaration directly, so a text that is not empty must begin
  // with a blank, as in ( b="1"). Empty content gives a self-closing tag.
  return "<a:" + tag + " " + kA + " " + kR + attributes +
         (content.empty() ? "/>" : ">" + content + "</a:" + tag + ">");
}

// The input is deliberately out of order or incomplete, so the expected text shows what the
// classes themselves decide: the order of attributes and children, and which values count as
// defaults.
TEST(DrawingTextTest, CharacterProperties) {
  // A word that is no boolean gives the attribute's default, but what is then written differs:
  // b="yes" comes out as b="0", while smtClean="yes" falls back to a default that is left out.
  // dirty="0" is written because it differs from its default, and so is err="1". An enum word that
  // is not known loses only its own attribute: u="single" is reported with the prefix "sttut"
  // before the word, and strike and the font after it survive. For fonts, charset 1 is the default
  // and 0 is a real value, written together with an empty typeface.
  const std::vector<TCase> cases = {
      {"attributes in schema order, booleans as 1",
       "CT_TextCharacterProperties",
       A("rPr", R"( b="1" sz="1000" lang="en-US")", ""),
       R"(<a:rPr lang="en-US" sz="1000" b="1"/>)",
       {}},
      {"defaults left out, other words give the default",
       "CT_TextCharacterProperties",
       A("rPr", R"( dirty="0" smtClean="yes" b="yes" i="FALSE" err="1")", ""),
       R"(<a:rPr b="0" i="0" dirty="0" err="1"/>)",
       {}},
      {"an unknown underline is reported and reading goes on",
       "CT_TextCharacterProperties",
       A("rPr", R"( u="single" strike="sngStrike")", "<a:latin typeface=\"Arial\"/>"),
       R"(<a:rPr strike="sngStrike"><a:latin typeface="Arial"/></a:rPr>)",
       {"Row 0: Can not find enum \"sttutsingle\""}},
      {"the fill before the fonts, a bare underline kept",
       "CT_TextCharacterProperties",
       A("rPr", R"( u="sng")",
         "<a:latin typeface=\"Calibri\"/><a:uLnTx/><a:solidFill><a:srgbClr val=\"ff0000\"/>"
         "</a:solidFill>"),
       R"(<a:rPr u="sng"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:uLnTx/>)"
       R"(<a:latin typeface="Calibri"/></a:rPr>)",
       {}},
      {"a font with only its default charset is left out; charset 0 is a value",
       "CT_TextCharacterProperties",
       A("rPr", "", "<a:latin charset=\"1\"/><a:ea charset=\"0\"/>"),
       R"(<a:rPr><a:ea typeface="" charset="0"/></a:rPr>)",
       {}},
      {"a ten-byte panose is kept as read",
       "CT_TextFont",
       A("latin", R"( typeface="Calibri" panose="020F0502020204030204" pitchFamily="34")", ""),
       R"(<a:latin typeface="Calibri" panose="020F0502020204030204" pitchFamily="34"/>)",
       {}},
      {"a link keeps every attribute, in schema order, and its sound",
       "CT_TextCharacterProperties",
       A("rPr", "",
         R"(<a:hlinkClick tooltip="Go" endSnd="1" r:id="rId3" history="false" action="ppaction://x">)"
         R"(<a:snd r:embed="rId4" name="ding"/></a:hlinkClick><a:hlinkMouseOver><a:snd/>)"
         R"(</a:hlinkMouseOver>)"),
       R"(<a:rPr><a:hlinkClick r:id="rId3" action="ppaction://x" tooltip="Go" history="0")"
       R"( endSnd="1"><a:snd r:embed="rId4" name="ding"/></a:hlinkClick><a:hlinkMouseOver>)"
       R"(<a:snd r:embed=""/></a:hlinkMouseOver></a:rPr>)",
       {}},
  };
  // Reports are compared as well, so a case with an empty list also requires that reading raised
  // none. Classes are found by their names as text, so a misspelt name fails when the test runs,
  // not when it is compiled.
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// Missing values are treated differently from one element to the next here, and a change to one
// element's rule must not spread to its neighbours.
TEST(DrawingTextTest, ParagraphPropertiesAndBullets) {
  // A spcPct without val is written with 2147483632, whereas a buSzPct without val disappears and
  // a buChar without char stays with an empty one. startAt="1" is a default and is dropped, but
  // marL="0" is a value and is kept. Tab stops are judged as a list: one stop with a position
  // keeps the empty stops on both sides of it, so that the order and number of stops survive,
  // while a list holding a single empty stop is not written at all.
  const std::vector<TCase> cases = {
      {"spacing: the one child read",
       "CT_TextParagraphProperties",
       A("pPr", "",
         "<a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:lnSpc><a:spcPct val=\"90000\"/>"
         "</a:lnSpc><a:spcAft><a:spcPct/></a:spcAft>"),
       R"(<a:pPr><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPts val="600"/>)"
       R"(</a:spcBef><a:spcAft><a:spcPct val="2147483632"/></a:spcAft></a:pPr>)",
       {}},
      {"bullets: a size without val is left out, auto numbers and characters always kept",
       "CT_TextParagraphProperties",
       A("pPr", R"( algn="ctr" marL="0")",
         "<a:buChar/><a:buSzPct/><a:buAutoNum type=\"arabicPeriod\" startAt=\"1\"/>"
         "<a:buClrTx/><a:buFont typeface=\"Wingdings\"/>"),
       R"(<a:pPr marL="0" algn="ctr"><a:buClrTx/><a:buFont typeface="Wingdings"/>)"
       R"(<a:buAutoNum type="arabicPeriod"/><a:buChar char=""/></a:pPr>)",
       {}},
      {"presence is the value",
       "CT_TextParagraphProperties",
       A("pPr", "", "<a:buNone/>"),
       R"(<a:pPr><a:buNone/></a:pPr>)",
       {}},
      {"a bullet picture without a picture is left out",
       "CT_TextParagraphProperties",
       A("pPr", R"( lvl="1")", "<a:buBlip/>"),
       R"(<a:pPr lvl="1"/>)",
       {}},
      {"every tab stop in order, empty ones empty",
       "CT_TextParagraphProperties",
       A("pPr", "", "<a:tabLst><a:tab/><a:tab pos=\"914400\" algn=\"dec\"/><a:tab/></a:tabLst>"),
       R"(<a:pPr><a:tabLst><a:tab/><a:tab pos="914400" algn="dec"/><a:tab/></a:tabLst></a:pPr>)",
       {}},
      {"tab stops that carry nothing are not written",
       "CT_TextParagraphProperties",
       A("pPr", R"( rtl="1")", "<a:tabLst><a:tab/></a:tabLst>"),
       R"(<a:pPr rtl="1"/>)",
       {}},
      {"list style levels in schema order",
       "CT_TextListStyle",
       A("lstStyle", "", "<a:lvl3pPr indent=\"5\"/><a:defPPr><a:defRPr sz=\"1200\"/></a:defPPr>"),
       R"(<a:lstStyle><a:defPPr><a:defRPr sz="1200"/></a:defPPr><a:lvl3pPr indent="5"/>)"
       R"(</a:lstStyle>)",
       {}},
  };
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// Order matters in two ways in a paragraph: runs, breaks and fields must stay as they came, while
// the paragraph properties move to the front wherever they were read.
TEST(DrawingTextTest, TextBodies) {
  // A body is written with bodyPr and lstStyle even when the input has neither. In the second case
  // the run has no text and dirty="1" is a default, so nothing is left of the first paragraph, yet
  // it is still written as an empty a:p: dropping it would lose a line of the text. The unknown
  // a:q is reported and the field before it is kept. For the body properties, rIns="0" is a value,
  // and elements without attributes, such as normAutofit, are kept because their presence is the
  // setting.
  const std::vector<TCase> cases = {
      {"runs, breaks and fields keep their order; paragraph properties first",
       "CT_TextBody",
       A("txBody", "",
         "<a:p><a:r><a:rPr b=\"1\"/><a:t>A</a:t></a:r><a:br/><a:r><a:t>B</a:t></a:r>"
         "<a:fld id=\"{1}\" type=\"slidenum\"><a:t>1</a:t></a:fld><a:r><a:t>C</a:t></a:r>"
         "<a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en\"/></a:p>"),
       R"(<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr b="1"/>)"
       R"(<a:t>A</a:t></a:r><a:br/><a:r><a:t>B</a:t></a:r><a:fld id="{1}" type="slidenum">)"
       R"(<a:t>1</a:t></a:fld><a:r><a:t>C</a:t></a:r><a:endParaRPr lang="en"/></a:p>)"
       R"(</a:txBody>)",
       {}},
      {"an empty run and unassigned end properties are left out, an empty paragraph kept",
       "CT_TextBody",
       A("txBody", "",
         "<a:p><a:r><a:t></a:t></a:r><a:endParaRPr dirty=\"1\"/></a:p><a:p/>"
         "<a:p><a:fld id=\"x\"/><a:q/></a:p>"),
       R"(<a:txBody><a:bodyPr/><a:lstStyle/><a:p/><a:p/><a:p><a:fld id="x"/></a:p></a:txBody>)",
       {"Row 0: Unknown Element \"a:q\""}},
      {"body properties: schema order, anchor literals, autofit and warp kept",
       "CT_TextBody",
       A("txBody", "",
         "<a:bodyPr anchor=\"ctr\" wrap=\"square\" rIns=\"0\" upright=\"1\"><a:prstTxWarp/>"
         "<a:normAutofit/><a:flatTx/></a:bodyPr>"),
       R"(<a:txBody><a:bodyPr wrap="square" rIns="0" anchor="ctr" upright="1"><a:prstTxWarp/>)"
       R"(<a:normAutofit/><a:flatTx/></a:bodyPr><a:lstStyle/></a:txBody>)",
       {}},
      {"anchor dist, shape autofit",
       "CT_TextBodyProperties",
       A("bodyPr", R"( anchor="dist")", "<a:spAutoFit/>"),
       R"(<a:bodyPr anchor="dist"><a:spAutoFit/></a:bodyPr>)",
       {}},
  };
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// These cases separate elements that are written whenever their parent is from elements that
// vanish when they hold only defaults.
TEST(DrawingThreeDTest, ScenesAndExtrusions) {
  // A scene that is written has both a camera and a light rig, empty if need be, and a backdrop
  // has all three of its vectors. The sp3d of the fourth case holds nothing but defaults
  // (warmMatte, and a circle bevel of 76200 by 76200), so it is left out and only the empty spPr
  // remains. Changing the bevel to prst="angle" is enough to have it written, without a width or
  // height. Colours come back in capitals: 00ff00 as 00FF00.
  const std::vector<TCase> cases = {
      {"camera and light rig as read",
       "CT_Scene3D",
       A("scene3d", "",
         "<a:lightRig dir=\"t\" rig=\"threePt\"/><a:camera prst=\"orthographicFront\"/>"),
       R"(<a:scene3d><a:camera prst="orthographicFront"/><a:lightRig rig="threePt" dir="t"/>)"
       R"(</a:scene3d>)",
       {}},
      {"zoom at its default left out, fov 0 is a value, a bare rotation writes its sentinels",
       "CT_Scene3D",
       A("scene3d", "",
         "<a:camera prst=\"perspectiveFront\" zoom=\"100000\" fov=\"0\"><a:rot/></a:camera>"),
       R"(<a:scene3d><a:camera prst="perspectiveFront" fov="0"><a:rot lat="2147483632")"
       R"( lon="2147483632" rev="2147483632"/></a:camera><a:lightRig/></a:scene3d>)",
       {}},
      {"a backdrop alone: empty camera and light rig, its vectors always",
       "CT_Scene3D",
       A("scene3d", "", "<a:backdrop><a:anchor x=\"1\" y=\"2\" z=\"3\"/></a:backdrop>"),
       R"(<a:scene3d><a:camera/><a:lightRig/><a:backdrop><a:anchor x="1" y="2" z="3"/><a:norm/>)"
       R"(<a:up/></a:backdrop></a:scene3d>)",
       {}},
      {"default bevels and material are left out",
       "CT_ShapeProperties",
       A("spPr", "",
         "<a:sp3d prstMaterial=\"warmMatte\"><a:bevelT w=\"76200\" h=\"76200\" prst=\"circle\"/>"
         "</a:sp3d>"),
       R"(<a:spPr/>)",
       {}},
      {"a bevel of another kind and an extrusion colour",
       "CT_Shape3D",
       A("sp3d", R"( extrusionH="12700" prstMaterial="plastic")",
         "<a:extrusionClr><a:srgbClr val=\"00ff00\"/></a:extrusionClr><a:bevelT prst=\"angle\"/>"),
       R"(<a:sp3d extrusionH="12700" prstMaterial="plastic"><a:bevelT prst="angle"/>)"
       R"(<a:extrusionClr><a:srgbClr val="00FF00"/></a:extrusionClr></a:sp3d>)",
       {}},
  };
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// An element of the xdr: namespace with that content.
std::string Xdr(const std::string& tag, const std::string& attributes, const std::string& content) {
  // The a: prefix is declared too, because shapes of this namespace hold a: elements such as
  // prstGeom. As in A, attributes must bring their own leading blank.
  return "<xdr:" + tag + " " + kXdr + " " + kA + " " + kR + attributes +
         (content.empty() ? "/>" : ">" + content + "</xdr:" + tag + ">");
}

// An attribute that was read as empty must stay apart from one that was absent: macro="" is
// written back in the second case, and no macro appears in the third, which had none.
TEST(DrawingShapesTest, PropertiesStylesAndShapes) {
  // A shape is written with nvSpPr and spPr even when neither was read. fLocksText="1" and
  // fPublished="0" are defaults and are dropped, while fLocksText="0" is kept. A cNvPr without id
  // and name gets 2147483632 and an empty name, since both are written regardless. A style with
  // only lnRef gains the other three references as empty elements. Names are matched with their
  // prefix, so a:spPr directly in the shape is reported while the xdr:spPr after it is read.
  const std::vector<TCase> cases = {
      {"shape properties in schema order",
       "CT_ShapeProperties",
       A("spPr", R"( bwMode="auto")",
         "<a:ln w=\"9525\"/><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
         "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill><a:xfrm rot=\"60000\"/>"),
       R"(<a:spPr bwMode="auto"><a:xfrm rot="60000"/><a:prstGeom prst="rect"><a:avLst/>)"
       R"(</a:prstGeom><a:solidFill>)"
       R"(<a:schemeClr val="accent1"/></a:solidFill><a:ln w="9525"/></a:spPr>)",
       {}},
      {"empty macro, text link and adjust list are written back as read",
       "CT_Shape",
       Xdr("sp", R"( macro="" textlink="")",
           "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr>"),
       R"(<xdr:sp macro="" textlink=""><xdr:nvSpPr/><xdr:spPr><a:prstGeom prst="rect">)"
       R"(<a:avLst/></a:prstGeom></xdr:spPr></xdr:sp>)",
       {}},
      {"a shape with only text: empty non-visual part and properties",
       "CT_Shape",
       Xdr("sp", R"( fLocksText="1" fPublished="0")",
           "<xdr:txBody><a:p><a:r><a:t>x</a:t></a:r></a:p></xdr:txBody>"),
       R"(<xdr:sp><xdr:nvSpPr/><xdr:spPr/><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>)"
       R"(<a:t>x</a:t></a:r></a:p></xdr:txBody></xdr:sp>)",
       {}},
      {"non-visual part: properties without id and name, an empty shape part, a link kept",
       "CT_Shape",
       Xdr("sp", R"( macro="" fLocksText="0")",
           "<xdr:nvSpPr><xdr:cNvPr descr=\"d\"><a:hlinkClick r:id=\"rId9\" tooltip=\"t\"/>"
           "</xdr:cNvPr></xdr:nvSpPr><xdr:spPr/><xdr:style><a:lnRef idx=\"2\"><a:schemeClr "
           "val=\"accent1\"/></a:lnRef></xdr:style>"),
       R"(<xdr:sp macro="" fLocksText="0"><xdr:nvSpPr>)"
       R"(<xdr:cNvPr id="2147483632" name="" descr="d"><a:hlinkClick r:id="rId9" tooltip="t"/>)"
       R"(</xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr>)"
       R"(<xdr:spPr/><xdr:style><a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef>)"
       R"(<a:fillRef/><a:effectRef/><a:fontRef/></xdr:style></xdr:sp>)",
       {}},
      {"locks: only true ones; all false is left out; a text box",
       "CT_ShapeNonVisual",
       Xdr("nvSpPr", "",
           "<xdr:cNvPr id=\"3\" name=\"TextBox 2\"/><xdr:cNvSpPr txBox=\"1\"><a:spLocks "
           "noGrp=\"1\" noSelect=\"0\"/></xdr:cNvSpPr>"),
       R"(<xdr:nvSpPr><xdr:cNvPr id="3" name="TextBox 2"/><xdr:cNvSpPr txBox="1">)"
       R"(<a:spLocks noGrp="1"/></xdr:cNvSpPr></xdr:nvSpPr>)",
       {}},
      {"a:-prefixed names in an xdr: place are unknown",
       "CT_Shape",
       Xdr("sp", "", "<a:spPr/><xdr:spPr><a:noFill/></xdr:spPr>"),
       R"(<xdr:sp><xdr:nvSpPr/><xdr:spPr><a:noFill/></xdr:spPr></xdr:sp>)",
       {"Row 0: Unknown Element \"a:spPr\""}},
  };
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// The drawing layer gives a shape its defaults with Clear, after which it writes no attribute.
TEST(DrawingShapesTest, ClearGivesTheShapeItsDefaults) {
  // Declared before the shape, so it is destroyed after the shape that was given its address.
  TXPGDrawingDocBase owner;
  TCT_Shape shape(&owner);
  // The default is true, so false is the value that lets the check after Clear notice a reset.
  shape.SetFLocksText(false);
  shape.SetMacro("m");
  shape.Create_TxBody();
  shape.Clear();
  EXPECT_TRUE(shape.FLocksText());
  EXPECT_EQ(shape.Macro(), "");
  EXPECT_EQ(shape.TxBody(), nullptr);
  // An empty macro alone would not prove the reset, because an empty one that was read is still
  // written. The count of 0 shows that nothing is assigned any more.
  EXPECT_EQ(shape.CheckAssigned(), 0);
}

}  // namespace
}  // namespace drawingml::xpgParseDrawingCommon
