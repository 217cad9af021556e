// DrawingML classes read and written as fragments, the way their parents read and write them:
// prefixes resolved by namespace, enumerations, alternate content, kept extensions, effects in
// document order and pictures through the image store.
#include "spreadsheet/drawingml/tests/FragmentTestSupport.h"
#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawingml::xpgParseDrawingCommon {
namespace {

using drawingml::testing::Body;
using drawingml::testing::TCase;
using drawingml::testing::TResult;

// Binds prefix a to the main DrawingML namespace. Each input fragment has to declare the prefixes
// it uses itself, since it is read without the document that would normally enclose it; the
// expected strings leave this declaration out.
constexpr const char* kA = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

class TStore : public ssruntime::TXPGImageStore {
 public:
  int FindImage(std::string_view part, std::string_view rid) const override {
    // Logged before the result is decided, so failed lookups are recorded too. Part and id are
    // joined with a bar, which lets one string comparison check both.
    Found.emplace_back(std::string(part) + "|" + std::string(rid));
    // Only rId2 resolves, to image 7. Any other id gives -1, which stands for no such image.
    return rid == "rId2" ? 7 : -1;
  }
  // Image 7 becomes rId17. The offset of 10 keeps written ids apart from the rId2, rId4 and rId5
  // used in the inputs; a missing image saved by mistake would show up as rId9.
  std::string SaveImage(int image) override { return "rId" + std::to_string(image + 10); }
  ssruntime::TOPC_XLSX* Package() const override { return nullptr; }
  // Mutable because FindImage is const in the interface and still has to record its calls.
  mutable std::vector<std::string> Found;
};

// Supplies this namespace's UnitInfo, from which the class is picked by name. Leaving out the
// store means reading and writing with a null one, which is a case of its own for pictures.
TResult RoundTrip(const std::string& className, const std::string& xml, TStore* store = nullptr) {
  return drawingml::testing::RoundTrip(UnitInfo(), className, xml, store);
}

// Each row gives a description, the class to read into, the input, the expected output and the
// messages reading should report. Input and output differ on purpose in many rows: colours become
// upper case, enumeration literals take their canonical case, and attributes and children move to
// the class's write order. Booleans are normalised as well: rotWithShape="true" is written as 1
// and grow="F" as 0.
TEST(DrawingCommonTest, FragmentsRoundTripAsTheirParentsWriteThem) {
  // A std::string rather than the raw pointer, because the rows join it to string literals with +
  // and two character pointers cannot be added.
  const std::string a = kA;
  // The same namespace under another prefix. In the row using it the root keeps its name as read,
  // d:solidFill, while the children are written with a:, so they must have been matched by
  // namespace and not by the letters before the colon.
  const std::string d = R"(xmlns:d="http://schemas.openxmlformats.org/drawingml/2006/main")";
  const std::string mc =
      R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";
  // The markup compatibility namespace again, bound to x, so that a reader looking for the literal
  // text mc: would fail the nested row. There the outer Choice loses red, the inner Choice loses
  // tan, and the inner Fallback's bgClr reaches pattFill beside the navy fgClr that follows the
  // block.
  const std::string x = R"(xmlns:x="http://schemas.openxmlformats.org/markup-compatibility/2006")";
  // Some rows pin what happens to absent values. A scrgbClr with only r="5" is written with g and
  // b as 2147483632, and the same number appears for a missing sp, thresh or y, whereas a missing
  // hR in arcTo becomes an empty string. The byte sum rows use names whose character codes add up
  // alike: t+x is 116+120 and s+y is 115+121, both 236; hue and amt both give 322. Telling such
  // names apart by sum alone would swap or lose values.
  const std::vector<TCase> cases = {
      {"another prefix: resolved, written with a:",
       "CT_SolidColorFillProperties",
       "<d:solidFill " + d +
           "><d:srgbClr val=\"ff0000\"><d:alpha val=\"5\"/></d:srgbClr></d:solidFill>",
       "<d:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"5\"/></a:srgbClr></d:solidFill>",
       {}},
      {"default namespace, a declared inside",
       "CT_Color",
       "<fgClr xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><sysClr "
       "val=\"window\" "
       "lastClr=\"ffffff\"/></fgClr>",
       "<fgClr><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></fgClr>",
       {}},
      {"transforms in order, bare ones kept, repeats kept",
       "CT_Color",
       "<a:fgClr " + a +
           "><a:schemeClr val=\"ACCENT1\"><a:lumMod val=\"75000\"/><a:inv/><a:gray/>"
           "<a:alpha val=\"1\"/><a:alpha val=\"2\"/><a:gamma/></a:schemeClr></a:fgClr>",
       "<a:fgClr><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/><a:inv/><a:gray/>"
       "<a:alpha val=\"1\"/><a:alpha val=\"2\"/><a:gamma/></a:schemeClr></a:fgClr>",
       {}},
      {"a sibling enumeration's literal is unknown; reading goes on",
       "CT_Color",
       "<a:fgClr " + a +
           "><a:schemeClr val=\"menuBar\"><a:tint val=\"3\"/></a:schemeClr>"
           "<a:prstClr val=\"blu\"/><a:srgbClr val=\"00ff00\"/></a:fgClr>",
       "<a:fgClr><a:srgbClr val=\"00FF00\"/><a:schemeClr><a:tint val=\"3\"/></a:schemeClr>"
       "</a:fgClr>",
       {"Row 0: Can not find enum \"stscvmenuBar\"", "Row 0: Can not find enum \"stpcvblu\""}},
      {"srgbClr without val is not written; scrgbClr writes its sentinels",
       "CT_Color",
       "<a:fgClr " + a +
           "><a:srgbClr><a:alpha val=\"1\"/></a:srgbClr><a:scrgbClr r=\"5\"/></a:fgClr>",
       "<a:fgClr><a:scrgbClr r=\"5\" g=\"2147483632\" b=\"2147483632\"/></a:fgClr>",
       {}},
      {"duotone keeps both colours of one kind in order",
       "CT_DuotoneEffect",
       "<a:duotone " + a +
           "><a:prstClr val=\"red\"/><a:srgbClr val=\"000000\"/>"
           "<a:srgbClr val=\"ffffff\"/></a:duotone>",
       "<a:duotone><a:prstClr val=\"red\"/><a:srgbClr val=\"000000\"/><a:srgbClr val=\"FFFFFF\"/>"
       "</a:duotone>",
       {}},
      {"tile: tx and sy share a byte sum",
       "CT_TileInfoProperties",
       "<a:tile " + a + " sy=\"0\" tx=\"0\" sx=\"7\" ty=\"-1\" flip=\"xy\" algn=\"BR\"/>",
       "<a:tile tx=\"0\" ty=\"-1\" sx=\"7\" sy=\"0\" flip=\"xy\" algn=\"br\"/>",
       {}},
      {"gradient: stops (one without a position stays so), lin, write order",
       "CT_GradientFillProperties",
       "<a:gradFill " + a +
           " rotWithShape=\"true\"><a:tileRect l=\"0\"/><a:lin ang=\"5400000\" "
           "scaled=\"0\"/><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs>"
           "<a:srgbClr val=\"123456\"/></a:gs></a:gsLst></a:gradFill>",
       "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs>"
       "<a:gs><a:srgbClr val=\"123456\"/></a:gs></a:gsLst><a:lin "
       "ang=\"5400000\" "
       "scaled=\"0\"/><a:tileRect/></a:gradFill>",
       {}},
      {"two extensions, nested content and their declarations kept in order",
       "CT_OfficeArtExtensionList",
       "<a:extLst " + a +
           "><a:ext uri=\"{A}\" xmlns:c15=\"urn:c15\"><c15:x k=\"1\"><c15:y>2</c15:y>"
           "<c15:z/></c15:x></a:ext><a:ext uri=\"{B}\"><b:q "
           "xmlns:b=\"urn:b\"><b:r/></b:q></a:ext></a:extLst>",
       "<a:extLst><a:ext uri=\"{A}\" xmlns:c15=\"urn:c15\"><c15:x k=\"1\"><c15:y>2</c15:y><c15:z/>"
       "</c15:x></a:ext><a:ext uri=\"{B}\"><b:q xmlns:b=\"urn:b\"><b:r/></b:q></a:ext></a:extLst>",
       {}},
      {"alternate content under mc: Choice dropped, Fallback in the block's place",
       "CT_PatternFillProperties",
       "<a:pattFill " + a + " " + mc +
           " prst=\"pct50\"><mc:AlternateContent><mc:Choice Requires=\"q\">"
           "<a:bgClr><a:prstClr val=\"red\"/></a:bgClr></mc:Choice><mc:Fallback><a:fgClr>"
           "<a:prstClr val=\"blue\"/></a:fgClr></mc:Fallback></mc:AlternateContent></a:pattFill>",
       "<a:pattFill prst=\"pct50\"><a:fgClr><a:prstClr val=\"blue\"/></a:fgClr></a:pattFill>",
       {}},
      {"nested blocks under x: inside Choice dropped, inside Fallback routed to the parent",
       "CT_PatternFillProperties",
       "<a:pattFill " + a + " " + x +
           "><x:AlternateContent><x:Choice><x:AlternateContent>"
           "<x:Fallback><a:fgClr><a:prstClr "
           "val=\"red\"/></a:fgClr></x:Fallback></x:AlternateContent>"
           "</x:Choice><x:Fallback><x:AlternateContent><x:Choice><a:fgClr><a:prstClr val=\"tan\"/>"
           "</a:fgClr></x:Choice><x:Fallback><a:bgClr><a:prstClr "
           "val=\"blue\"/></a:bgClr></x:Fallback>"
           "</x:AlternateContent></x:Fallback></x:AlternateContent><a:fgClr><a:prstClr "
           "val=\"navy\"/>"
           "</a:fgClr></a:pattFill>",
       "<a:pattFill><a:fgClr><a:prstClr val=\"navy\"/></a:fgClr><a:bgClr><a:prstClr val=\"blue\"/>"
       "</a:bgClr></a:pattFill>",
       {}},
      {"a container keeps its type as read and its effects in document order",
       "CT_EffectContainer",
       "<a:cont " + a +
           " type=\"sib\" name=\"n\"><a:blur rad=\"1\"/><a:glow><a:prstClr val=\"red\"/>"
           "</a:glow><a:blur/><a:cont><a:grayscl/></a:cont><a:foo "
           "name=\"z\"/><a:alphaBiLevel/></a:cont>",
       "<a:cont type=\"sib\" name=\"n\"><a:blur rad=\"1\"/><a:glow><a:prstClr "
       "val=\"red\"/></a:glow><a:blur/>"
       "<a:cont><a:grayscl/></a:cont><a:alphaBiLevel thresh=\"2147483632\"/></a:cont>",
       {"Row 0: Unknown Element \"a:foo\""}},
      {"effect list: fixed order, one object per kind",
       "CT_EffectList",
       "<a:effectLst " + a +
           "><a:softEdge rad=\"9\"/><a:outerShdw dist=\"1\"/><a:outerShdw "
           "algn=\"CTR\" rotWithShape=\"0\"/><a:glow/><a:blur grow=\"F\"/></a:effectLst>",
       "<a:effectLst><a:blur grow=\"0\"/><a:outerShdw dist=\"1\" algn=\"ctr\" rotWithShape=\"0\"/>"
       "<a:softEdge rad=\"9\"/></a:effectLst>",
       {}},
      {"line: write order, a bare miter kept, a sibling join kept",
       "CT_LineProperties",
       "<a:ln " + a +
           " algn=\"in\" w=\"9525\"><a:miter/><a:round/><a:tailEnd type=\"triangle\"/>"
           "<a:headEnd/><a:prstDash val=\"dash\"/><a:solidFill><a:schemeClr "
           "val=\"tx1\"/></a:solidFill>"
           "<a:custDash><a:ds d=\"1\"/></a:custDash></a:ln>",
       "<a:ln w=\"9525\" algn=\"in\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
       "<a:prstDash val=\"dash\"/><a:custDash><a:ds d=\"1\" sp=\"2147483632\"/></a:custDash>"
       "<a:round/><a:miter/><a:tailEnd type=\"triangle\"/></a:ln>",
       {}},
      {"group transform: 64-bit coordinates, children in write order",
       "CT_GroupTransform2D",
       "<a:xfrm " + a +
           " rot=\"0\" flipV=\"yes\"><a:chExt cx=\"1\" cy=\"2\"/><a:chOff x=\"0\" "
           "y=\"0\"/><a:ext cx=\"4000000000\" cy=\"5\"/><a:off x=\"-3000000000\"/></a:xfrm>",
       "<a:xfrm><a:off x=\"-3000000000\" y=\"2147483632\"/><a:ext cx=\"4000000000\" cy=\"5\"/>"
       "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1\" cy=\"2\"/></a:xfrm>",
       {}},
      {"custom geometry: write order, guide values as text, commands in document order",
       "CT_CustomGeometry2D",
       "<a:custGeom " + a +
           "><a:pathLst><a:path w=\"5\" fill=\"none\"><a:moveTo><a:pt x=\"0\" "
           "y=\"adj\"/></a:moveTo><a:lnTo><a:pt x=\"99999999999\" y=\"-5400000\"/></a:lnTo>"
           "<a:arcTo wR=\"w\" stAng=\"0\" swAng=\"5400000\"/><a:close/><a:lnTo><a:pt x=\"1\" "
           "y=\"2\"/></a:lnTo></a:path></a:pathLst><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
           "<a:avLst/><a:ahLst><a:ahPolar gdRefR=\"p\"/><a:ahXY "
           "gdRefX=\"x\"/></a:ahLst></a:custGeom>",
       "<a:custGeom><a:avLst/><a:ahLst><a:ahXY gdRefX=\"x\"/><a:ahPolar gdRefR=\"p\"/></a:ahLst>"
       "<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"5\" fill=\"none\">"
       "<a:moveTo><a:pt x=\"0\" y=\"adj\"/></a:moveTo><a:lnTo><a:pt x=\"99999999999\" "
       "y=\"-5400000\"/></a:lnTo><a:arcTo wR=\"w\" hR=\"\" stAng=\"0\" swAng=\"5400000\"/>"
       "<a:close/><a:lnTo><a:pt x=\"1\" y=\"2\"/></a:lnTo></a:path></a:pathLst></a:custGeom>",
       {}},
      {"tint: hue and amt share a byte sum",
       "CT_TintEffect",
       "<a:tint " + a + " amt=\"50000\" hue=\"1200000\"/>",
       "<a:tint hue=\"1200000\" amt=\"50000\"/>",
       {}},
  };
  // Repeats are treated differently by class, and the rows hold both behaviours. A container or a
  // colour's transform list keeps each occurrence in document order, while the effect list merges
  // two outerShdw elements into one: dist from the first, algn and rotWithShape from the second.
  // Empty elements differ too: a bare miter, blur in a container or avLst survives, but an empty
  // glow in the effect list and an empty headEnd disappear. The transform row uses 4000000000 and
  // -3000000000, which do not fit in 32 bits.
  drawingml::testing::CheckCases(UnitInfo(), cases);
}

TEST(DrawingCommonTest, PicturesReachImagesOnlyThroughTheStore) {
  // The embed attribute comes before cstate here and after it in the expected output, so the
  // attribute order is checked along with the id.
  const std::string in =
      std::string("<a:blipFill ") + kA +
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<a:blip r:embed="rId2" cstate="print"><a:grayscl/></a:blip>)"
      R"(<a:stretch><a:fillRect/></a:stretch></a:blipFill>)";
  TStore store;
  const TResult found = RoundTrip("CT_BlipFillProperties", in, &store);
  // Checked before the store is used again, since the next round trip with it would add another
  // entry. The whole vector is compared, so a second lookup for the same picture would fail as
  // well as a wrong part name.
  EXPECT_EQ(store.Found, std::vector<std::string>{"xl/drawings/drawing3.xml|rId2"});
  // The id goes from rId2 to image 7 on reading and from 7 to rId17 on writing. Seeing rId2 here
  // would mean the store was bypassed on the way out.
  EXPECT_EQ(Body(found.Xml),
            R"(<a:blipFill><a:blip cstate="print" r:embed="rId17"><a:grayscl/></a:blip>)"
            R"(<a:stretch><a:fillRect/></a:stretch></a:blipFill>)");

  // No image in the store for the id (a picture type it does not hold): the id is written as
  // read, the drawing carries that relationship. No store at all: the picture keeps its effects
  // but no attributes.
  std::string other = in;
  // The id occurs once in the input, and the replacement has the same length of 4, so nothing else
  // changes.
  other.replace(other.find("rId2"), 4, "rId5");
  EXPECT_EQ(Body(RoundTrip("CT_BlipFillProperties", other, &store).Xml),
            R"(<a:blipFill><a:blip cstate="print" r:embed="rId5"><a:grayscl/></a:blip>)"
            R"(<a:stretch><a:fillRect/></a:stretch></a:blipFill>)");
  EXPECT_EQ(Body(RoundTrip("CT_BlipFillProperties", in).Xml),
            "<a:blipFill><a:blip><a:grayscl/></a:blip><a:stretch><a:fillRect/></a:stretch>"
            "</a:blipFill>");
}

// A picture linked from outside the package (r:link) keeps its id, with or without an embedded
// picture beside it and with or without a store: the drawing carries the external relationship
// under that id. A link to a picture the store holds gets the id the store writes it under. A
// blip with nothing but the link is still written.
TEST(DrawingCommonTest, LinkedPicturesKeepTheirLink) {
  // Blip is placed inside a blipFill both on input and, as Written, in the expected output. Store
  // says whether the round trip gets an image store or a null pointer.
  struct TLinkCase {
    const char* What;
    std::string Blip;
    bool Store;
    std::string Written;
  };
  // Both attributes go through the same lookup but independently: with embed rId2 and link rId4,
  // the first becomes rId17 and the second stays. The written order is cstate, embed, link
  // whatever the input order, as the rows that start with the link show.
  const std::vector<TLinkCase> cases = {
      {"link alone", R"(<a:blip r:link="rId4"/>)", true, R"(<a:blip r:link="rId4"/>)"},
      {"link alone, compression and effects",
       R"(<a:blip r:link="rId4" cstate="print"><a:grayscl/></a:blip>)", true,
       R"(<a:blip cstate="print" r:link="rId4"><a:grayscl/></a:blip>)"},
      {"link beside a picture the store holds", R"(<a:blip r:embed="rId2" r:link="rId4"/>)", true,
       R"(<a:blip r:embed="rId17" r:link="rId4"/>)"},
      {"link beside a picture the store does not hold", R"(<a:blip r:link="rId4" r:embed="rId5"/>)",
       true, R"(<a:blip r:embed="rId5" r:link="rId4"/>)"},
      {"link to a picture the store holds: the id the store gives", R"(<a:blip r:link="rId2"/>)",
       true, R"(<a:blip r:link="rId17"/>)"},
      {"link alone, no store", R"(<a:blip r:link="rId4"/>)", false, R"(<a:blip r:link="rId4"/>)"},
  };
  for (const TLinkCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string in =
        std::string("<a:blipFill ") + kA +
        R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
        c.Blip + "<a:stretch/></a:blipFill>";
    // A new store for each row, so no row depends on lookups made by an earlier one.
    TStore store;
    const TResult found = RoundTrip("CT_BlipFillProperties", in, c.Store ? &store : nullptr);
    // An id the store does not know, such as rId4 or rId5, is an ordinary case and must not
    // produce a message.
    EXPECT_TRUE(found.Reports.empty());
    EXPECT_EQ(Body(found.Xml), "<a:blipFill>" + c.Written + "<a:stretch/></a:blipFill>");
  }
}

// Containers nest in containers; the objects free, count and write their children recursively,
// so a part nesting them without bound is refused instead of exhausting the stack.
TEST(DrawingCommonTest, ContainersNestedWithoutBoundAreRefused) {
  // Builds depth containers inside one outer container, so the result holds depth + 1 of them with
  // a single blur at the centre. Only the outermost declares the namespace; the inner ones inherit
  // it.
  const auto nested = [](int depth) {
    std::string xml = "<a:cont " + std::string(kA) + ">";
    for (int i = 0; i < depth; ++i) xml += "<a:cont>";
    xml += "<a:blur rad=\"1\"/>";
    for (int i = 0; i < depth; ++i) xml += "</a:cont>";
    return xml + "</a:cont>";
  };
  // 990 gives 991 containers, and the blur is one level further at 992, just under the limit of
  // 1000. Lowering the limit or adding levels per container would make this call throw.
  const TResult fine = RoundTrip("CT_EffectContainer", nested(990));
  int written = 0;
  // Counts opening tags only, since a closing tag has a slash after the bracket. Searching on from
  // at + 1 steps past the match just found; without it the loop would not end.
  for (std::size_t at = fine.Xml.find("<a:cont"); at != std::string::npos;
       at = fine.Xml.find("<a:cont", at + 1))
    ++written;
  EXPECT_EQ(written, 991);
  EXPECT_THROW(
      {
        try {
          // Far beyond the limit, so the refusal has to come while the nesting is still being read
          // in. If it came only after the tree was built, freeing that tree would already recurse
          // this deep.
          RoundTrip("CT_EffectContainer", nested(100000));
        } catch (const ssruntime::EXpgError& error) {
          // EXPECT_THROW checks only the type, so the message is compared here to make sure the
          // depth limit was the cause and not some other XML error.
          EXPECT_STREQ(error.what(), "XML error: element objects nested deeper than 1000 levels");
          // Rethrown so that EXPECT_THROW still sees the exception; swallowing it here would make
          // the assertion fail. The string check above is non-fatal, so this line is reached even
          // when the text differs.
          throw;
        }
      },
      ssruntime::EXpgError);
}

}  // namespace
}  // namespace drawingml::xpgParseDrawingCommon
