// Chart leaf classes read and written as their parents do: the four write rules of value
// elements, flags without val, kept extensions, data sources and caches, layouts, titles and
// labels, series parts and series; and the chart document the leaves belong to.
#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/drawingml/tests/FragmentTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawingml::xpgParseChart {
namespace {

using drawingml::testing::TCase;

// The fragments use the c and a prefixes, so their root element has to declare both. The expected
// texts leave these declarations out.
const std::string kC = R"(xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")";
const std::string kA = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

// A chart element with that content.
std::string C(const std::string& tag, const std::string& content) {
  // C("upBars", "") gives one self-closed c:upBars, and any content gives a start tag, the content
  // and an end tag. The content goes in unescaped, so a case must write &amp;amp; itself where it
  // wants an ampersand.
  return "<c:" + tag + " " + kC + " " + kA +
         (content.empty() ? "/>" : ">" + content + "</c:" + tag + ">");
}

// A case holds its title, the schema type to read, the input, the expected output and the expected
// reports; an empty last list means that no report may come. The type is named apart from the tag
// because one tag serves several types: ser is read as CT_AreaSer, CT_LineSer, CT_PieSer or
// CT_BarSer.
void Check(const std::vector<TCase>& cases) {
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

// "always": val written whatever it holds, the unset value included.
TEST(ChartValuesTest, AlwaysWritten) {
  // A missing val and an unreadable one differ: c:x without val stays NaN, while "abc" in c:w is
  // read as 0. Integers without val show their unset value, 2147483632. The scaling case also
  // fixes order and number form: min, max, logBase come back as logBase, max, min, and 1E+20 is
  // written 1E20.
  Check({
      {"an index never given a value",
       "CT_DPt",
       C("dPt", "<c:idx/><c:explosion/>"),
       R"(<c:dPt><c:idx val="2147483632"/><c:explosion val="2147483632"/></c:dPt>)",
       {}},
      {"a position never given a value is NaN",
       "CT_ManualLayout",
       C("manualLayout", R"(<c:x/><c:y val="0.25"/><c:w val="abc"/>)"),
       R"(<c:manualLayout><c:x val="NaN"/><c:y val="0.25"/><c:w val="0"/></c:manualLayout>)",
       {}},
      {"scaling limits and logarithm base",
       "CT_Scaling",
       C("scaling", R"(<c:min val="-1.5"/><c:max val="1E+20"/><c:logBase/>)"),
       R"(<c:scaling><c:logBase val="NaN"/><c:max val="1E20"/><c:min val="-1.5"/></c:scaling>)",
       {}},
  });
}

// "default": counts only when not the schema default, but carries val whenever written.
TEST(ChartValuesTest, WrittenWhenNotTheDefault) {
  // In the first case only yMode goes, because factor is the default of the modes; edge and inner
  // are not defaults and stay, and "Inner" is matched without regard to case but written in lower
  // case. The trendline drops period 2 and keeps order 3. Trendline type, error bar type and error
  // value type are written even when the input has none, so linear and both appear in outputs
  // whose inputs lack them.
  Check({
      {"modes and target at their defaults are left out",
       "CT_ManualLayout",
       C("manualLayout",
         R"(<c:xMode val="edge"/><c:yMode val="factor"/><c:layoutTarget val="Inner"/>)"
         R"(<c:x val="0.1"/>)"),
       R"(<c:manualLayout><c:layoutTarget val="inner"/><c:xMode val="edge"/><c:x val="0.1"/>)"
       R"(</c:manualLayout>)",
       {}},
      {"order and period: 2 is the default",
       "CT_Trendline",
       C("trendline", R"(<c:period val="2"/><c:order val="3"/><c:forward val="2.5"/>)"),
       R"(<c:trendline><c:trendlineType val="linear"/><c:order val="3"/><c:forward val="2.5"/>)"
       R"(</c:trendline>)",
       {}},
      {"orientation: written with val, the default too, also when absent",
       "CT_Scaling",
       C("scaling", R"(<c:orientation val="maxMin"/>)"),
       R"(<c:scaling><c:orientation val="maxMin"/></c:scaling>)",
       {}},
      {"error bars: type and value type always carry val",
       "CT_ErrBars",
       C("errBars", R"(<c:errValType val="stdDev"/><c:errDir val="y"/>)"),
       R"(<c:errBars><c:errDir val="y"/><c:errBarType val="both"/><c:errValType val="stdDev"/>)"
       R"(</c:errBars>)",
       {}},
      {"a trendline without its type names the default",
       "CT_Trendline",
       C("trendline", R"(<c:spPr><a:ln w="1"/></c:spPr>)"),
       R"(<c:trendline><c:spPr><a:ln w="1"/></c:spPr><c:trendlineType val="linear"/>)"
       R"(</c:trendline>)",
       {}},
      {"a bar shape: a box is the default",
       "CT_BarSer",
       C("ser", R"(<c:shape val="box"/><c:idx val="0"/>)"),
       R"(<c:ser><c:idx val="0"/></c:ser>)",
       {}},
      {"a bar shape of another kind",
       "CT_BarSer",
       C("ser", R"(<c:shape val="cylinder"/>)"),
       R"(<c:ser><c:shape val="cylinder"/></c:ser>)",
       {}},
  });
}

// "required": 65535 until a value comes; such an element is written, empty.
TEST(ChartValuesTest, RequiredWithASentinel) {
  // An empty c:dLblPos or c:symbol must survive, since its presence was in the input even though
  // it holds no value. The unknown literal "above" leaves the position at its unset value, so it
  // too comes back as an empty element, and c:showPercent after it is still read. The report shows
  // the enum name that was looked up, the prefix stdlp joined to the literal, not the literal
  // alone.
  Check({
      {"a label position without val, kept empty",
       "CT_DLbls",
       C("dLbls", R"(<c:dLblPos/><c:showVal val="1"/>)"),
       R"(<c:dLbls><c:dLblPos/><c:showVal val="1"/></c:dLbls>)",
       {}},
      {"a marker symbol without val is written beside another child",
       "CT_Marker",
       C("marker", R"(<c:size val="7"/><c:symbol/>)"),
       R"(<c:marker><c:symbol/><c:size val="7"/></c:marker>)",
       {}},
      {"the automatic symbol other programs write is kept, not lost to a bare symbol",
       "CT_Marker",
       C("marker", R"(<c:symbol val="auto"/>)"),
       R"(<c:marker><c:symbol val="auto"/></c:marker>)",
       {}},
      {"an unknown literal is reported and reading goes on",
       "CT_DLbls",
       C("dLbls", R"(<c:dLblPos val="above"/><c:showPercent val="0"/>)"),
       R"(<c:dLbls><c:dLblPos/><c:showPercent val="0"/></c:dLbls>)",
       {"Row 0: Can not find enum \"stdlpabove\""}},
  });
}

// Flags: val's default is true. Without val a flag is true and written back as read.
TEST(ChartValuesTest, FlagsWithAndWithoutVal) {
  // Bare flags and flags with val stand side by side in one element, so the bare state has to be
  // kept per flag. "yes" is written back as 1 and "true" as 1, because the text read is not kept.
  // In the last case a c:size without val disappears while the empty c:spPr next to it stays: the
  // size is optional, but shape properties count by being there.
  Check({
      {"a bare delete stays, a bare showVal stays",
       "CT_DLbls",
       C("dLbls", R"(<c:showVal/><c:delete/><c:showLegendKey val="0"/>)"),
       R"(<c:dLbls><c:delete/><c:showLegendKey val="0"/><c:showVal/></c:dLbls>)",
       {}},
      {"other words read as true and are written 1",
       "CT_LineSer",
       C("ser", R"(<c:smooth val="yes"/>)"),
       R"(<c:ser><c:smooth val="1"/></c:ser>)",
       {}},
      {"false and true",
       "CT_PictureOptions",
       C("pictureOptions", R"(<c:applyToEnd val="true"/><c:applyToFront val="0"/>)"),
       R"(<c:pictureOptions><c:applyToFront val="0"/><c:applyToEnd val="1"/></c:pictureOptions>)",
       {}},
      {"an unknown first attribute is reported; the flag stays bare",
       "CT_LineSer",
       C("ser", R"(<c:smooth v="0"/>)"),
       R"(<c:ser><c:smooth/></c:ser>)",
       {"Row 0: Unknown Attribute \"v\""}},
      {"optional marker size; empty shape properties stay",
       "CT_Marker",
       C("marker", R"(<c:size/><c:spPr/>)"),
       "<c:marker><c:spPr/></c:marker>",
       {}},
  });
}

TEST(ChartValuesTest, FlagsReadWithoutValAreTrue) {
  // Declared first so that it outlives the flag that is constructed with it as owner.
  TXPGDrawingDocBase owner;
  const auto result = drawingml::testing::RoundTrip(UnitInfo(), "CT_Boolean", C("delete", ""));
  EXPECT_EQ(drawingml::testing::Body(result.Xml), "<c:delete/>");
  TCT_Boolean flag(&owner);
  // The flag has read nothing yet, so this is the value a bare element stands for.
  EXPECT_EQ(flag.Val(), 1);  // schema default
  // A value set in code must be written with val, unlike the bare flag read above. Zero is the
  // telling value here, since losing it would turn the flag back to true.
  flag.SetVal(0);
  flag.CheckAssigned();
  // The expected text comes from the same writer, so the check does not depend on how attributes
  // are laid out.
  EXPECT_EQ(ssruntime::XpgAttributesXml([&](auto& writer) { flag.WriteAttributes(writer); }),
            ssruntime::XpgAttributesXml([](auto& writer) { writer.AddAttribute("val", "0"); }));
}

TEST(ChartValuesTest, ExtensionsAreKeptWhole) {
  // The c16 declaration sits on the c:ext itself and has to come back there, or the prefix inside
  // it would be undeclared. Kept content is not checked against known names: c:q raises no report
  // inside an extension, while c:foo directly in the list is reported and dropped. In the second
  // case the unknown name attribute is lost, but the child is not.
  Check({
      {"declarations and content of every c:ext",
       "CT_ExtensionList",
       C("extLst",
         R"(<c:ext uri="{C3380CC4-5D6E-409C-BE32-E72D297353CC}" xmlns:c16="urn:c16">)"
         R"(<c16:uniqueId val="{0001}"/></c:ext><c:ext uri="{B}"><x:a xmlns:x="urn:x">t<x:b/>)"
         R"(</x:a></c:ext><c:foo/>)"),
       R"(<c:extLst><c:ext uri="{C3380CC4-5D6E-409C-BE32-E72D297353CC}" xmlns:c16="urn:c16">)"
       R"(<c16:uniqueId val="{0001}"/></c:ext><c:ext uri="{B}"><x:a xmlns:x="urn:x">t<x:b/>)"
       R"(</x:a></c:ext></c:extLst>)",
       {"Row 0: Unknown Element \"c:foo\""}},
      {"a c:ext alone: another first attribute is reported, its children kept",
       "CT_Extension",
       "<c:ext " + kC + R"( name="n"><c:q k="1"/></c:ext>)",
       R"(<c:ext><c:q k="1"/></c:ext>)",
       {"Row 0: Unknown Attribute \"name\""}},
  });
}

TEST(ChartDataTest, SourcesAndCaches) {
  // Points are kept as a list, not keyed by index: two points with idx 3 both stay, and idx 1
  // stays ahead of idx 0. A point without idx shows the unset integer. Cached numbers are kept as
  // text, so 1.50 and -0 come back unchanged. The reference whose c:f is empty is left out, though
  // a filled one beside it is written. In the last case sourceLinked="yes" becomes 0, the opposite
  // of a flag element, where the same word gives 1.
  Check({
      {"points: value as text, empty value, no idx",
       "CT_StrData",
       C("strCache", R"(<c:pt idx="3"><c:v>12.5</c:v></c:pt><c:pt idx="3"><c:v></c:v></c:pt><c:pt>)"
                     R"(<c:v>a &amp; b</c:v></c:pt><c:ptCount val="3"/>)"),
       R"(<c:strCache><c:ptCount val="3"/><c:pt idx="3"><c:v>12.5</c:v></c:pt><c:pt idx="3"/>)"
       R"(<c:pt idx="2147483632"><c:v>a &amp; b</c:v></c:pt></c:strCache>)",
       {}},
      {"a number cache in schema order, numbers as read",
       "CT_NumDataSource",
       C("val", R"(<c:numRef><c:numCache><c:pt idx="1" formatCode="0.0"><c:v>1.50</c:v></c:pt>)"
                R"(<c:ptCount val="2"/><c:formatCode>General</c:formatCode><c:pt idx="0">)"
                R"(<c:v>-0</c:v></c:pt></c:numCache><c:f>Sheet1!$B$2:$B$3</c:f></c:numRef>)"),
       R"(<c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>General)"
       R"(</c:formatCode><c:ptCount val="2"/><c:pt idx="1" formatCode="0.0"><c:v>1.50</c:v>)"
       R"(</c:pt><c:pt idx="0"><c:v>-0</c:v></c:pt></c:numCache></c:numRef></c:val>)",
       {}},
      {"an empty reference is left out; both choices of a category kept",
       "CT_AxDataSource",
       C("cat", R"(<c:strRef><c:f/></c:strRef><c:numRef><c:f>A1</c:f></c:numRef>)"
                R"(<c:multiLvlStrRef><c:multiLvlStrCache><c:lvl><c:pt idx="0"><c:v>x</c:v></c:pt>)"
                R"(</c:lvl></c:multiLvlStrCache></c:multiLvlStrRef>)"),
       R"(<c:cat><c:multiLvlStrRef><c:multiLvlStrCache><c:lvl><c:pt idx="0"><c:v>x</c:v>)"
       R"(</c:pt></c:lvl></c:multiLvlStrCache></c:multiLvlStrRef><c:numRef><c:f>A1</c:f>)"
       R"(</c:numRef></c:cat>)",
       {}},
      {"a title text: reference and rich text, an empty rich text kept",
       "CT_Tx",
       C("tx", R"(<c:rich/><c:strRef><c:f>B1</c:f></c:strRef>)"),
       R"(<c:tx><c:strRef><c:f>B1</c:f></c:strRef><c:rich/></c:tx>)",
       {}},
      {"a series name holding both: the reference only",
       "CT_SerTx",
       C("tx", R"(<c:v>Name</c:v><c:strRef><c:f>B1</c:f></c:strRef>)"),
       R"(<c:tx><c:strRef><c:f>B1</c:f></c:strRef></c:tx>)",
       {}},
      {"a series name as text",
       "CT_SerTx",
       C("tx", R"(<c:v>Sales</c:v>)"),
       R"(<c:tx><c:v>Sales</c:v></c:tx>)",
       {}},
      {"number formats: formatCode always, sourceLinked other words false",
       "CT_TrendlineLbl",
       C("trendlineLbl", R"(<c:numFmt formatCode="0.0%" sourceLinked="yes"/>)"),
       R"(<c:trendlineLbl><c:numFmt formatCode="0.0%" sourceLinked="0"/></c:trendlineLbl>)",
       {}},
  });
}

TEST(ChartLabelsTest, LayoutsTitlesAndLabels) {
  // A label without an index gets an empty c:idx, and the empty separator after it is dropped
  // while ";" is kept. An unknown element does not hide its content: c:showVal inside c:odd still
  // sets the label, and c:nope is reported in its own right. An empty title is expected as a start
  // and an end tag because TCT_Title::Present makes it count as filled. Rich text gains an
  // a:lstStyle that the input lacks. In the last case the prefix decides: d:x is not taken for
  // c:x.
  Check({
      {"a label set with flags only",
       "CT_DLbls",
       C("dLbls", R"(<c:showLegendKey val="0"/><c:showVal val="1"/>)"),
       R"(<c:dLbls><c:showLegendKey val="0"/><c:showVal val="1"/></c:dLbls>)",
       {}},
      {"leader lines without properties still switch them on",
       "CT_DLbls",
       C("dLbls", R"(<c:leaderLines/><c:showLeaderLines val="1"/><c:separator>;</c:separator>)"),
       R"(<c:dLbls><c:separator>;</c:separator><c:showLeaderLines val="1"/>)"
       R"(<c:leaderLines></c:leaderLines></c:dLbls>)",
       {}},
      {"a label: empty idx first, shared settings after layout and text",
       "CT_DLbls",
       C("dLbls",
         R"(<c:dLbl><c:showVal val="1"/><c:tx><c:strRef><c:f>C1</c:f></c:strRef></c:tx>)"
         R"(<c:layout><c:manualLayout><c:x val="0.5"/></c:manualLayout></c:layout></c:dLbl>)"
         R"(<c:separator></c:separator>)"),
       R"(<c:dLbls><c:dLbl><c:idx/><c:layout><c:manualLayout><c:x val="0.5"/></c:manualLayout>)"
       R"(</c:layout><c:tx><c:strRef><c:f>C1</c:f></c:strRef></c:tx><c:showVal val="1"/>)"
       R"(</c:dLbl></c:dLbls>)",
       {}},
      {"an unknown child of a label is reported once; its known children reach the label",
       "CT_DLbl",
       C("dLbl", R"(<c:idx val="2"/><c:odd><c:showVal val="0"/><c:nope/></c:odd>)"),
       R"(<c:dLbl><c:idx val="2"/><c:showVal val="0"/></c:dLbl>)",
       {"Row 0: Unknown Element \"c:odd\"", "Row 0: Unknown Element \"c:nope\""}},
      {"a title with an empty layout keeps it",
       "CT_Title",
       C("title", R"(<c:layout/><c:overlay val="0"/>)"),
       R"(<c:title><c:layout/><c:overlay val="0"/></c:title>)",
       {}},
      {"an empty title (the automatic one) is kept",
       "CT_Title",
       C("title", ""),
       "<c:title></c:title>",
       {}},
      {"rich text of a title",
       "CT_Title",
       C("title", R"(<c:tx><c:rich><a:bodyPr rot="0"/><a:p><a:r><a:t>T</a:t></a:r></a:p>)"
                  R"(</c:rich></c:tx>)"),
       R"(<c:title><c:tx><c:rich><a:bodyPr rot="0"/><a:lstStyle/><a:p><a:r><a:t>T</a:t>)"
       R"(</a:r></a:p></c:rich></c:tx></c:title>)",
       {}},
      {"a name under another prefix is unknown",
       "CT_ManualLayout",
       "<c:manualLayout " + kC + R"( xmlns:d="urn:other"><d:x val="1"/></c:manualLayout>)",
       "<c:manualLayout/>",
       {"Row 0: Unknown Element \"d:x\""}},
  });
}

TEST(ChartSeriesTest, SeriesAndTheirParts) {
  // An area series keeps a list of error bars, a line series a single one. There the second
  // c:errBars is read into the first, so the output joins direction x from one with noEndCap from
  // the other. c:shape is unknown to a line series, yet the c:smooth inside it reaches the series.
  // For a bar series the unknown shape "cube" leaves the default, which is not written. Colours
  // come back in upper case, ff0000 as FF0000.
  Check({
      {"shared members first, then the series' own in schema order",
       "CT_AreaSer",
       C("ser",
         R"(<c:val><c:numRef><c:f>B2</c:f></c:numRef></c:val><c:cat><c:strRef><c:f>A2</c:f>)"
         R"(</c:strRef></c:cat><c:tx><c:v>S</c:v></c:tx><c:idx val="0"/><c:order val="1"/>)"),
       R"(<c:ser><c:idx val="0"/><c:order val="1"/><c:tx><c:v>S</c:v></c:tx><c:cat><c:strRef>)"
       R"(<c:f>A2</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>B2</c:f></c:numRef></c:val>)"
       R"(</c:ser>)",
       {}},
      {"an area series keeps two error bars in order",
       "CT_AreaSer",
       C("ser", R"(<c:errBars><c:errDir val="x"/></c:errBars><c:errBars><c:errDir val="y"/>)"
                R"(</c:errBars>)"),
       R"(<c:ser><c:errBars><c:errDir val="x"/><c:errBarType val="both"/><c:errValType)"
       R"( val="fixedVal"/></c:errBars><c:errBars><c:errDir val="y"/><c:errBarType val="both"/>)"
       R"(<c:errValType val="fixedVal"/></c:errBars></c:ser>)",
       {}},
      {"a line series holds one error bars; an unknown child is reported once",
       "CT_LineSer",
       C("ser", R"(<c:errBars><c:errDir val="x"/></c:errBars><c:errBars><c:noEndCap val="1"/>)"
                R"(</c:errBars><c:shape val="cone"><c:smooth val="0"/></c:shape>)"),
       R"(<c:ser><c:errBars><c:errDir val="x"/><c:errBarType val="both"/><c:errValType)"
       R"( val="fixedVal"/><c:noEndCap val="1"/></c:errBars><c:smooth val="0"/></c:ser>)",
       {"Row 0: Unknown Element \"c:shape\""}},
      {"pie: explosion, an exploded point with its marker and fill",
       "CT_PieSer",
       C("ser", R"(<c:dPt><c:idx val="1"/><c:bubble3D val="0"/><c:explosion val="20"/>)"
                R"(<c:spPr><a:solidFill><a:srgbClr val="ff0000"/></a:solidFill></c:spPr>)"
                R"(</c:dPt><c:explosion val="5"/>)"),
       R"(<c:ser><c:explosion val="5"/><c:dPt><c:idx val="1"/><c:bubble3D val="0"/>)"
       R"(<c:explosion val="20"/><c:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)"
       R"(</c:spPr></c:dPt></c:ser>)",
       {}},
      {"an unknown bar shape is reported and the rest read",
       "CT_BarSer",
       C("ser", R"(<c:shape val="cube"/><c:invertIfNegative val="0"/>)"),
       R"(<c:ser><c:invertIfNegative val="0"/></c:ser>)",
       {"Row 0: Can not find enum \"stscube\""}},
      {"a surface series; a band format without idx",
       "CT_BandFmts",
       C("bandFmts", R"(<c:bandFmt><c:spPr><a:noFill/></c:spPr></c:bandFmt>)"),
       R"(<c:bandFmts><c:bandFmt><c:idx/><c:spPr><a:noFill/></c:spPr></c:bandFmt></c:bandFmts>)",
       {}},
      {"up bars without properties count for nothing",
       "CT_UpDownBar",
       C("upBars", ""),
       "<c:upBars/>",
       {}},
  });
}

// Texts keep their blanks and line ends: a separator ", ", a run " B ".
TEST(ChartLabelsTest, TextsKeepTheirBlanks) {
  // Searches the raw output for each text instead of comparing a whole document, so these checks
  // cover only the characters between the tags.
  const auto result = drawingml::testing::RoundTrip(
      UnitInfo(), "CT_DLbls",
      C("dLbls",
        "<c:separator>, </c:separator><c:txPr><a:p><a:r><a:t> B </a:t></a:r><a:r>"
        "<a:t>\nx\t</a:t></a:r></a:p></c:txPr>"));
  // The blank after the comma is part of the separator; trimming it would join the label's parts
  // more tightly than the chart had them.
  EXPECT_NE(result.Raw.find("<c:separator>, </c:separator>"), std::string::npos) << result.Raw;
  EXPECT_NE(result.Raw.find("<a:t> B </a:t>"), std::string::npos) << result.Raw;
  // A leading line feed and a trailing tab must come back as those same characters, neither
  // trimmed nor replaced by blanks.
  EXPECT_NE(result.Raw.find("<a:t>\nx\t</a:t>"), std::string::npos) << result.Raw;
}

// The chart document owns the chart objects, takes their reports and carries no image store.
TEST(ChartDocumentTest, OwnsTheLeavesAndTakesTheirReports) {
  TXPGDocXLSXChart doc;
  // A document asked for its own drawing document has to give itself, with the same address.
  EXPECT_EQ(TXPGDrawingDocBase::Of(&doc), &doc);
  EXPECT_EQ(doc.Images(), nullptr);
  std::vector<std::string> reports;
  // The handler has to be set before the load below, because the reports come while the text is
  // being read. It copies each message into the list, so the messages can be compared after the
  // load.
  doc.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& errors) { reports.push_back(errors.LastMessage()); });
  // The unknown element lies two levels down, inside c:chart, so this also shows that a report
  // from a nested object reaches the document. Loading goes on after it without raising.
  ssruntime::XpgLoadDoc(doc, C("chartSpace", "<c:chart><c:foo/></c:chart>"));
  EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Element \"c:foo\""}));
  // A series made directly, without a parent element, takes the document itself as its owner.
  TCT_BarSer series(&doc);
  EXPECT_EQ(series.Owner(), &doc);
}

// Settings that hold their default value, empty layouts and empty paragraph properties come
// back where the chart had them (other programs write them), and stay away where it had not.
TEST(ChartValuesTest, DefaultsReadAreWrittenBack) {
  // The orientation minMax, the legend position r, gap width 150 and overlap 0 are kept because
  // they were read; the empty legend shows that nothing is added where they were not. An empty
  // plot area comes back without a c:layout, but as soon as it has content, even an empty c:spPr,
  // WriteInOrder puts the c:layout first. The bar chart also gains a clustered grouping that its
  // input does not name.
  Check({
      {"axis orientation",
       "CT_Scaling",
       C("scaling", R"(<c:orientation val="minMax"/>)"),
       R"(<c:scaling><c:orientation val="minMax"/></c:scaling>)",
       {}},
      {"legend position and empty layout",
       "CT_Legend",
       C("legend", R"(<c:legendPos val="r"/><c:layout/>)"),
       R"(<c:legend><c:legendPos val="r"/><c:layout/></c:legend>)",
       {}},
      {"an empty legend stays empty", "CT_Legend", C("legend", ""), "<c:legend/>", {}},
      {"an empty plot area stays: a chart without one is no chart to its readers",
       "CT_Chart",
       C("chart", R"(<c:plotArea/><c:plotVisOnly val="1"/>)"),
       R"(<c:chart><c:plotArea/><c:plotVisOnly val="1"/></c:chart>)",
       {}},
      {"empty shape properties of gridlines stay: without them a reader draws the lines",
       "CT_ChartLines",
       C("majorGridlines", "<c:spPr/>"),
       "<c:majorGridlines><c:spPr/></c:majorGridlines>",
       {}},
      {"empty shape properties of a title and a plot area stay",
       "CT_Chart",
       C("chart", R"(<c:title><c:overlay val="0"/><c:spPr/></c:title><c:plotArea><c:spPr/>)"
                  R"(</c:plotArea>)"),
       R"(<c:chart><c:title><c:overlay val="0"/><c:spPr/></c:title><c:plotArea><c:layout/>)"
       R"(<c:spPr/></c:plotArea></c:chart>)",
       {}},
      {"gap width, overlap and an area chart's grouping at their defaults",
       "CT_PlotArea",
       C("plotArea",
         R"(<c:areaChart><c:grouping val="standard"/><c:axId val="1"/></c:areaChart>)"
         R"(<c:pieChart><c:firstSliceAng val="0"/></c:pieChart><c:barChart><c:barDir val="col"/>)"
         R"(<c:gapWidth val="150"/><c:overlap val="0"/><c:axId val="1"/></c:barChart>)"),
       R"(<c:plotArea><c:layout/><c:areaChart><c:grouping val="standard"/><c:axId val="1"/>)"
       R"(</c:areaChart><c:pieChart><c:firstSliceAng val="0"/></c:pieChart><c:barChart>)"
       R"(<c:barDir val="col"/><c:grouping val="clustered"/><c:gapWidth val="150"/>)"
       R"(<c:overlap val="0"/><c:axId val="1"/></c:barChart></c:plotArea>)",
       {}},
      {"a title's paragraph with empty properties",
       "CT_Title",
       C("title",
         "<c:tx><c:rich><a:bodyPr/><a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:t>T</a:t>"
         "</a:r></a:p></c:rich></c:tx>"),
       "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:r>"
       "<a:t>T</a:t></a:r></a:p></c:rich></c:tx></c:title>",
       {}},
  });
}

// A combo chart's chart types and its axes come back in the order read, not grouped by kind:
// a line over bars, a second bar group after the line, a value axis before the category axis.
TEST(ChartPlotAreaTest, ChartTypesAndAxesKeepTheOrderRead) {
  // The pieces serve as input and as expected output alike, so each must already be in the form
  // the writer gives: children in schema order, and required ones such as c:grouping present.
  const std::string bar = R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)"
                          R"(<c:axId val="1"/><c:axId val="2"/></c:barChart>)";
  // Axis ids 3 and 4 belong to no axis in these cases. Reading and writing do not resolve the ids,
  // so the chart still comes back unchanged.
  const std::string line = R"(<c:lineChart><c:grouping val="standard"/><c:axId val="3"/>)"
                           R"(<c:axId val="4"/></c:lineChart>)";
  // The two axes name each other in c:crossAx, 1 and 2. The empty c:scaling stays in the output,
  // so it has to stand in the piece as well.
  const std::string val = R"(<c:valAx><c:axId val="2"/><c:scaling/><c:axPos val="l"/>)"
                          R"(<c:tickLblPos val="nextTo"/><c:crossAx val="1"/></c:valAx>)";
  const std::string cat = R"(<c:catAx><c:axId val="1"/><c:scaling/><c:axPos val="b"/>)"
                          R"(<c:tickLblPos val="nextTo"/><c:crossAx val="2"/></c:catAx>)";
  const std::string area = R"(<c:areaChart><c:grouping val="standard"/><c:axId val="1"/>)"
                           R"(</c:areaChart>)";
  // The first case notes the kinds 2, 10, 2, 10, 18, 16. The pass over chart types writes line,
  // bars, line, bars, and the pass over axes writes the value axis, then the category axis;
  // grouping by kind would give both lines first and the category axis before the value axis. In
  // the second case bars (10) precede area (0), which kind order would turn round.
  Check({
      {"line, bars, line, bars and value axis first",
       "CT_PlotArea",
       C("plotArea", line + bar + line + bar + val + cat),
       "<c:plotArea><c:layout/>" + line + bar + line + bar + val + cat + "</c:plotArea>",
       {}},
      {"area after bars, shape properties after the axes",
       "CT_PlotArea",
       C("plotArea", bar + area + cat + val + R"(<c:spPr><a:noFill/></c:spPr>)"),
       "<c:plotArea><c:layout/>" + bar + area + cat + val + "<c:spPr><a:noFill/></c:spPr>" +
           "</c:plotArea>",
       {}},
  });
}

}  // namespace
}  // namespace drawingml::xpgParseChart
