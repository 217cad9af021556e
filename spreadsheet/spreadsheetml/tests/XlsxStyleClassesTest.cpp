// The SpreadsheetML classes of the style sheet, shared strings and rich text, read from small
// fragments and written back: what each keeps, drops and always writes.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/tests/XlsxFragmentSupport.h"
#include "spreadsheet/spreadsheetml/xpgParseDocPropsApp.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Spliced into the style sheet and sst inputs built at run time. The raw-string style sheet in
// CollectionsKeepTheirCountsAndOrder spells the same URI out, so the two have to change together.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Matched only as a substring in the last shared-string test; the exact comparisons strip it first
// with WithoutDeclaration.
constexpr const char* kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Each case gives a label, a class name, the XML read and the XML expected back. Inputs are
// shuffled so that the output order comes from the class, not the source. In the first case strike
// with val "junk" counts as true and shadow with "FALSE" as false, so the false spellings ignore
// case; true flags come back bare and false ones vanish. A repeated element replaces the earlier
// one entirely: after u bare and then u none, nothing is left to write.
TEST(XlsxFont, PropertiesKeepTheLastReadAndWriteInTheirOrder) {
  CheckCases({
      {"booleans without val are true, only false/0/f read false; the last of a name wins",
       "CT_Font",
       R"(<font><b/><i val="0"/><strike val="junk"/><outline val="f"/><shadow val="FALSE"/>)"
       R"(<condense val="true"/><extend val="1"/><sz val="11"/><name val="Arial"/>)"
       R"(<name val="Calibri"/></font>)",
       R"(<font><name val="Calibri"/><b/><strike/><condense/><extend/><sz val="11"/></font>)"},
      {"u without val is single, written bare; none is not written", "CT_Font",
       R"(<font><u/><u val="none"/></font>)", R"(<font/>)"},
      {"a single underline alone is written", "CT_Font", R"(<font><u val="none"/><u/></font>)",
       R"(<font><u/></font>)"},
      {"other underlines keep val; 0 charset and family are not set", "CT_Font",
       R"(<font><vertAlign val="superscript"/><u val="doubleAccounting"/><charset val="0"/>)"
       R"(<family val="2"/><scheme val="minor"/><color theme="1"/></font>)",
       R"(<font><family val="2"/><color theme="1"/><u val="doubleAccounting"/>)"
       R"(<vertAlign val="superscript"/><scheme val="minor"/></font>)"},
      {"run properties follow the same rules", "CT_RPrElt",
       R"(<rPr><sz val="9"/><rFont val="Tahoma"/><b val="0"/><i/><u/></rPr>)",
       R"(<rPr><rFont val="Tahoma"/><i/><sz val="9"/><u/></rPr>)"},
  });
}

// Presence is tracked apart from value, because zero is a real colour, index or theme. A palette
// entry read as 00000000 returns as 000000, while an entry without rgb stays without it. Eight
// digits are written when the alpha byte is not zero and six when it is, so 0000FF00 becomes
// 00FF00 but ff00ff00 becomes FF00FF00, in upper case. A zero tint is the exception and is
// dropped.
TEST(XlsxColor, ValuesAtTheirUnsetBitsAreKept) {
  CheckCases({
      {"zero alpha dropped", "CT_Color", R"(<color rgb="00FF0000"/>)", R"(<color rgb="FF0000"/>)"},
      {"opaque white", "CT_Color", R"(<color rgb="FFFFFFFF"/>)", R"(<color rgb="FFFFFFFF"/>)"},
      {"indexed 0", "CT_Color", R"(<color indexed="0"/>)", R"(<color indexed="0"/>)"},
      {"theme 0, tint 0 left out", "CT_Color", R"(<color theme="0" tint="0"/>)",
       R"(<color theme="0"/>)"},
      {"write order", "CT_Color", R"(<color tint="-0.25" theme="3" auto="1"/>)",
       R"(<color auto="1" theme="3" tint="-0.25"/>)"},
      {"palette entry 00000000", "CT_IndexedColors",
       R"(<indexedColors><rgbColor rgb="00000000"/><rgbColor/><rgbColor rgb="ff00ff00"/>)"
       R"(<rgbColor rgb="0000FF00"/></indexedColors>)",
       R"(<indexedColors><rgbColor rgb="000000"/><rgbColor/><rgbColor rgb="FF00FF00"/>)"
       R"(<rgbColor rgb="00FF00"/></indexedColors>)"},
  });
  // Set rather than read.
  ssruntime::TXPGDocBase owner;
  TCT_Color color(&owner);
  // As a 32-bit value -1 has the bits FFFFFFFF, the opaque white of the case above. It must count
  // as assigned, so it cannot double as the mark for "no colour".
  color.SetRgbValue(-1);
  EXPECT_GT(color.CheckAssigned(), 0);
  // Clearing has to reset the assigned state along with the value, otherwise a reused colour would
  // still be written.
  color.Clear();
  EXPECT_EQ(color.CheckAssigned(), 0);
}

// Cell formats refer to fills and borders by position, so an empty entry in those collections must
// still be written: dropping the first of two borders would make borderId 1 point past the end. A
// fill inside a dxf is not addressed that way and disappears when nothing is set, leaving a start
// and end tag pair. Defaults differ by member: a stop always gets its position, 0 if none was
// read, while outline is written only when it is 0.
TEST(XlsxFillsAndBorders, WrittenAsTheirRulesSay) {
  CheckCases({
      {"stop without position", "CT_GradientFill",
       R"(<gradientFill degree="90"><stop><color theme="0"/></stop><stop position="1">)"
       R"(<color rgb="FF4472C4"/></stop></gradientFill>)",
       R"(<gradientFill degree="90"><stop position="0"><color theme="0"/></stop>)"
       R"(<stop position="1"><color rgb="FF4472C4"/></stop></gradientFill>)"},
      {"path gradient writes type first", "CT_GradientFill",
       R"(<gradientFill bottom="0.5" type="path" left="0.5" right="0.5" top="0.5"/>)",
       R"(<gradientFill type="path" left="0.5" right="0.5" top="0.5" bottom="0.5"/>)"},
      {"patternType none kept", "CT_Fill", R"(<fill><patternFill patternType="none"/></fill>)",
       R"(<fill><patternFill patternType="none"/></fill>)"},
      {"a fill with nothing set keeps an empty patternFill", "CT_Fills",
       R"(<fills><fill><patternFill/></fill><fill/></fills>)",
       R"(<fills><fill><patternFill/></fill><fill><patternFill/></fill></fills>)"},
      {"a differential format leaves it out", "CT_Dxf", R"(<dxf><fill><patternFill/></fill></dxf>)",
       R"(<dxf></dxf>)"},
      {"both fills, patternFill first", "CT_Fill",
       R"(<fill><gradientFill degree="45"/><patternFill patternType="solid">)"
       R"(<bgColor indexed="64"/><fgColor rgb="FFFFFF00"/></patternFill></fill>)",
       R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/>)"
       R"(<bgColor indexed="64"/></patternFill><gradientFill degree="45"/></fill>)"},
      {"empty sides left out", "CT_Border",
       R"(<border><left/><right/><top/><bottom/><diagonal/></border>)", R"(<border/>)"},
      {"sides in order, outline 0 after the diagonals", "CT_Border",
       R"(<border outline="0" diagonalDown="1"><bottom style="double"/>)"
       R"(<left style="thin"><color indexed="64"/></left><horizontal style="hair"/></border>)",
       R"(<border diagonalDown="1" outline="0"><left style="thin"><color indexed="64"/></left>)"
       R"(<bottom style="double"/><horizontal style="hair"/></border>)"},
      {"outline 1 not written", "CT_Border", R"(<border outline="1"/>)", R"(<border/>)"},
      {"empty borders still written", "CT_Borders",
       R"(<borders count="2"><border/><border><left/></border></borders>)",
       R"(<borders count="2"><border/><border/></borders>)"},
  });
}

// The five ids of an xf are written even when none was read, so an empty xf grows to numFmtId,
// fontId, fillId, borderId and xfId, all 0; the flags and child elements appear only when set.
// Cells are locked by default, which is why locked 0 must survive and why hidden alone must not
// bring a locked attribute with it. In an alignment, zero rotation and indent are dropped, but
// horizontal general is kept although it is the default.
TEST(XlsxCellFormats, AlignmentProtectionNumberFormatsAndXf) {
  CheckCases({
      {"general is written, zeros are not", "CT_CellAlignment",
       R"(<alignment horizontal="general" textRotation="0" indent="0" wrapText="1"/>)",
       R"(<alignment horizontal="general" wrapText="1"/>)"},
      {"every member", "CT_CellAlignment",
       R"(<alignment readingOrder="2" shrinkToFit="1" justifyLastLine="1" relativeIndent="1" )"
       R"(indent="3" textRotation="255" vertical="distributed" horizontal="centerContinuous"/>)",
       R"(<alignment horizontal="centerContinuous" vertical="distributed" textRotation="255" )"
       R"(indent="3" relativeIndent="1" justifyLastLine="1" shrinkToFit="1" readingOrder="2"/>)"},
      {"hidden alone: still locked", "CT_CellProtection", R"(<protection hidden="1"/>)",
       R"(<protection hidden="1"/>)"},
      {"unlocked", "CT_CellProtection", R"(<protection locked="0"/>)",
       R"(<protection locked="0"/>)"},
      {"numFmt without code", "CT_NumFmt", R"(<numFmt numFmtId="164"/>)",
       R"(<numFmt numFmtId="164" formatCode=""/>)"},
      {"numFmt 0 with a code", "CT_NumFmt", R"(<numFmt formatCode="0.00%" numFmtId="0"/>)",
       R"(<numFmt numFmtId="0" formatCode="0.00%"/>)"},
      {"xf with nothing set", "CT_Xf", R"(<xf/>)",
       R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"},
      {"xf with only an alignment", "CT_Xf", R"(<xf><alignment vertical="top"/></xf>)",
       R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0">)"
       R"(<alignment vertical="top"/></xf>)"},
      {"xf ids then the flags", "CT_Xf",
       R"(<xf applyFont="1" fontId="2" quotePrefix="1"><protection locked="0"/></xf>)",
       R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" quotePrefix="1" )"
       R"(applyFont="1"><protection locked="0"/></xf>)"},
      {"cell formats hold their empty items", "CT_CellXfs", R"(<cellXfs><xf/></cellXfs>)",
       R"(<cellXfs><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"},
  });
}

// Counts are stored attributes: fonts with count 5 and a single font goes back out with 5, so code
// that adds items must set the count itself. A count of 0 is left out, as tableStyles shows. For
// builtinId and dxfId, 0 is a valid id and presence decides. The style sheet input runs colors,
// cellXfs, tableStyles, fonts, numFmts; the output runs numFmts, fonts, cellXfs, tableStyles,
// colors, since the schema fixes that sequence.
TEST(XlsxStyleSheet, CollectionsKeepTheirCountsAndOrder) {
  CheckCases({
      {"the Normal style keeps builtinId 0", "CT_CellStyle",
       R"(<cellStyle name="Normal" xfId="0" builtinId="0"/>)",
       R"(<cellStyle name="Normal" xfId="0" builtinId="0"/>)"},
      {"a custom style has no builtinId", "CT_CellStyle", R"(<cellStyle name="Mine" xfId="1"/>)",
       R"(<cellStyle name="Mine" xfId="1"/>)"},
      {"table style element: dxfId 0 kept, size 1 left out", "CT_TableStyle",
       R"(<tableStyle name="T" pivot="0" count="2"><tableStyleElement type="headerRow" )"
       R"(size="1" dxfId="0"/><tableStyleElement type="firstRowStripe" size="2"/></tableStyle>)",
       R"(<tableStyle name="T" pivot="0" count="2"><tableStyleElement type="headerRow" )"
       R"(dxfId="0"/><tableStyleElement type="firstRowStripe" size="2"/></tableStyle>)"},
      {"stored counts, not the items'", "CT_Fonts", R"(<fonts count="5"><font><b/></font></fonts>)",
       R"(<fonts count="5"><font><b/></font></fonts>)"},
      {"differential format with a bold font", "CT_Dxfs",
       R"(<dxfs count="1"><dxf><font><b/></font></dxf></dxfs>)",
       R"(<dxfs count="1"><dxf><font><b/></font></dxf></dxfs>)"},
      {"collections in their order", "CT_Stylesheet",
       R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
       R"(<colors><mruColors><color rgb="FF00FF00"/></mruColors></colors>)"
       R"(<cellXfs count="1"><xf/></cellXfs><tableStyles count="0" )"
       R"(defaultTableStyle="TableStyleMedium2"/><fonts count="1"><font><sz val="11"/></font>)"
       R"(</fonts><numFmts count="1"><numFmt numFmtId="164" formatCode="0.0"/></numFmts>)"
       R"(</styleSheet>)",
       R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
       R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0"/></numFmts>)"
       R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1">)"
       R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
       R"(<tableStyles defaultTableStyle="TableStyleMedium2"/><colors><mruColors>)"
       R"(<color rgb="FF00FF00"/></mruColors></colors></styleSheet>)"},
  });
}

TEST(XlsxExtensions, ContentIsKeptInPlace) {
  // The same string serves as input and expected output, so the x14 declaration has to stay on its
  // ext: without it the prefixed names inside would be unbound.
  const char* ext =
      R"(<extLst><ext uri="{EB79DEF2-80B8-43e5-95BD-54CBDDCBCD8F}" )"
      R"(xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
      R"(<x14:slicerStyles defaultSlicerStyle="SlicerStyleLight1"><x14:a b="1">t</x14:a>)"
      R"(</x14:slicerStyles></ext><ext uri="{X}"/></extLst>)";
  CheckCases({{"an ext with its declarations and nested content", "CT_ExtensionList", ext, ext}});
  // In a style sheet, after the collections.
  const auto sheet =
      Rewrite("CT_Stylesheet", std::string("<styleSheet xmlns=\"") + kMain + "\">" + ext +
                                   "<fonts count=\"1\"><font/></fonts></styleSheet>");
  // The input has extLst ahead of fonts. Matching from the end tag of fonts to the end tag of
  // styleSheet shows that the list moved behind the collection and that nothing follows it.
  EXPECT_THAT(sheet.Xml, HasSubstr(std::string("</fonts>") + ext + "</styleSheet>"));
}

// Literals of another enumeration with the same key prefix are unknown here.
TEST(XlsxEnumerations, SiblingLiteralsAreUnknown) {
  // Hiragana is a phonetic type, and both enumerations use the prefix stpt. A lookup by prefix
  // alone would accept it as a pattern; instead the attribute is dropped and one error naming the
  // value is recorded.
  const auto pattern = Rewrite("CT_PatternFill", R"(<patternFill patternType="Hiragana"/>)");
  EXPECT_EQ(pattern.Xml, "<patternFill/>");
  EXPECT_THAT(pattern.Errors, ElementsAre(HasSubstr("Hiragana")));
  const auto phonetic =
      Rewrite("CT_PhoneticPr", R"(<phoneticPr fontId="1" type="solid" alignment="center"/>)");
  // Only the bad attribute is lost; its neighbours on the same element are still read.
  EXPECT_EQ(phonetic.Xml, R"(<phoneticPr fontId="1" alignment="center"/>)");
  EXPECT_THAT(phonetic.Errors, ElementsAre(HasSubstr("solid")));

  struct TLookup {
    std::optional<int> Found;
    std::optional<int> Expected;
  };
  // The numbers pin the value each literal maps to, so inserting or reordering literals makes a
  // row fail. The rows with nullopt use a literal that is valid in a sibling enumeration: percent
  // gives 1 as a ST_CfvoType and nothing as a ST_CellType. INLINESTR shows that lookups ignore
  // case.
  const std::vector<TLookup> lookups = {
      {FindST_CellType("percent"), std::nullopt},  // stct: of ST_CfvoType
      {FindST_CfvoType("percent"), 1},
      {FindST_CalendarType("inlineStr"), std::nullopt},  // stct: of ST_CellType
      {FindST_CellType("INLINESTR"), 6},
      {FindST_CfType("gregorian"), std::nullopt},  // stct: of ST_CalendarType
      {FindST_CfType("aboveAverage"), 17},
      {FindST_Objects("portrait"), std::nullopt},  // sto: of ST_Orientation
      {FindST_Orientation("placeholders"), std::nullopt},
      {FindST_Orientation("landscape"), 2},
      {FindST_PhoneticType("gray125"), std::nullopt},  // stpt: of ST_PatternType
      {FindST_PatternType("gray0625"), 18},
      {FindST_XmlDataType("anyType"), 44},
      {FindST_TargetScreenSize("1920x1200"), 10},
      {FindST_IconSetType("5Quarters"), 16},
  };
  for (std::size_t i = 0; i < lookups.size(); ++i)
    EXPECT_EQ(lookups[i].Found, lookups[i].Expected) << "lookup " << i;
  // The prefix stct is shared by several enumerations, yet the prefix-based lookup must agree with
  // FindST_CellType, which gives 6 above.
  EXPECT_EQ(StrToEnum("stct", "inlineStr"), 6);
  EXPECT_EQ(kST_DynamicFilterTypeLiterals.size(), 35u);
  EXPECT_EQ(kST_TableStyleTypeLiterals[27], "pageFieldValues");
}

// The xml:space attribute follows from the text: a blank or line break at either end brings it,
// blanks between letters do not. The last run of the fourth case shrinks to a bare r, because bold
// false leaves its properties empty and its text is empty too. A phoneticPr read without fontId is
// written with -1, and it moves behind the phonetic runs. The _x000D_ sequence is not decoded on
// reading, so it returns unchanged.
TEST(XlsxRichText, TextComesFirstAndKeepsItsBlanks) {
  CheckCases({
      {"leading blank", "CT_Rst", R"(<si><t xml:space="preserve"> a</t></si>)",
       R"(<si><t xml:space="preserve"> a</t></si>)"},
      {"inner blanks only", "CT_Rst", R"(<si><t>a b</t></si>)", R"(<si><t>a b</t></si>)"},
      {"trailing line break", "CT_Rst", "<si><t xml:space=\"preserve\">a\n</t></si>",
       "<si><t xml:space=\"preserve\">a\n</t></si>"},
      {"runs with no empty t before them", "CT_Rst",
       R"(<si><r><rPr><u/></rPr><t>x</t></r><r><t xml:space="preserve">y </t></r>)"
       R"(<r><rPr><b val="0"/></rPr><t/></r></si>)",
       R"(<si><r><rPr><u/></rPr><t>x</t></r><r><t xml:space="preserve">y </t></r>)"
       R"(<r/></si>)"},
      {"phonetic runs and properties", "CT_Rst",
       R"(<si><t>東京</t><phoneticPr type="Hiragana"/><rPh sb="0" eb="2"><t>トウキョウ</t>)"
       R"(</rPh><rPh><t>x</t></rPh></si>)",
       R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><rPh><t>x</t></rPh>)"
       R"(<phoneticPr fontId="-1" type="Hiragana"/></si>)"},
      {"markup and _xHHHH_ pass as they are", "CT_Rst", R"(<si><t>&amp;&lt;"'_x000D_</t></si>)",
       R"(<si><t>&amp;&lt;&quot;&apos;_x000D_</t></si>)"},
  });
}

// The shared-string table through its document: read and write events, the reused item.
class XlsxSharedStrings : public ::testing::Test {
 protected:
  // The type passed along picks the shared-string table as the root to write. Each call uses a
  // fresh stream, so the results of two saves can be compared directly.
  std::string Save(TXPGDocXLSX& doc) {
    ssruntime::TMemoryStream out;
    doc.SaveToStream(out, typeid(TCT_Sst));
    return out.ToString();
  }
};

TEST_F(XlsxSharedStrings, EveryItemFiresAndNothingElse) {
  TXPGDocXLSX doc;
  std::vector<std::string> read;
  // The text is copied out during the event, since the table reuses one item and a kept reference
  // would show later content. Brackets mark text that came from runs: "[b]" is a run, "b" would be
  // plain text.
  doc.GetSst().SetOnReadItem([&](TCT_Rst& item) {
    std::string text = item.T();
    for (int i = 0; i < item.R().Count(); ++i) text += "[" + item.R().GetItems(i).T() + "]";
    read.push_back(text);
  });
  std::vector<std::string> errors;
  doc.Errors().SetOnError([&](ssruntime::TXpgPErrors& e) { errors.push_back(e.LastMessage()); });
  ssruntime::XpgLoadDoc(doc, std::string("<sst xmlns=\"") + kMain +
                                 R"(" count="4" uniqueCount="3"><si><t>a</t></si><si/>)"
                                 R"(<x><si><t>in unknown</t></si></x><si><r><t>b</t></r></si>)"
                                 R"(<extLst><ext uri="{U}"/></extLst></sst>)");
  EXPECT_THAT(read, ElementsAre("a", "", "in unknown", "[b]"));
  // Exactly one message is expected: the unknown x element is reported, but the si inside it still
  // fires, and extLst raises no error.
  EXPECT_THAT(errors, ElementsAre(HasSubstr("\"x\"")));
  EXPECT_EQ(doc.GetSst().Count(), 4);
}

TEST_F(XlsxSharedStrings, ItemsAreWrittenWithTagsAndClearedAfterwards) {
  TXPGDocXLSX doc;
  doc.GetSst().SetCount(4);
  doc.GetSst().SetUniqueCount(3);
  int call = 0;
  std::vector<bool> clearedBefore;
  // The handler is asked for one string at a time and must set more to true for the item to be
  // written. Calls 0 to 2 do so; call 3 returns with it untouched, which ends the table. That
  // makes four calls for three strings, and four entries in clearedBefore.
  doc.GetSst().SetOnWriteItem([&](TCT_Rst* item, bool& more) {
    clearedBefore.push_back(item->T().empty() && item->R().Count() == 0);
    switch (call++) {
      case 0:
        item->SetT(" lead");
        break;
      case 1:
        break;  // an empty string
      case 2: {
        auto& run = item->R().Add();
        run.SetT("bold");
        run.RPr().B().SetVal(true);
        // The carriage return must go out as a character reference, because an XML parser turns a
        // literal one into a line feed.
        item->R().Add().SetT("tail\r");
        break;
      }
      default:
        return;
    }
    more = true;
  });
  const std::string first = Save(doc);
  EXPECT_EQ(WithoutDeclaration(first),
            R"(<sst count="4" uniqueCount="3"><si><t xml:space="preserve"> lead</t></si>)"
            R"(<si><t/></si><si><r><rPr><b/></rPr><t>bold</t></r>)"
            R"(<r><t xml:space="preserve">tail&#13;</t></r></si></sst>)");
  EXPECT_THAT(clearedBefore, ElementsAre(true, true, true, true));
  // Restarting the script at call 0 makes the second save produce the same strings, so any
  // difference would come from state the first save left in the document.
  call = 0;
  EXPECT_EQ(Save(doc), first);
}

TEST_F(XlsxSharedStrings, NothingAssignedStillWritesTheElement) {
  TXPGDocXLSX doc;
  EXPECT_THAT(Save(doc), HasSubstr("<sst"));
  doc.GetSst().SetCount(2);
  EXPECT_THAT(Save(doc), HasSubstr("count=\"2\""));
}

TEST_F(XlsxSharedStrings, AfterALoadAttributesAreWrittenOnceAndTheItemStartsEmpty) {
  TXPGDocXLSX doc;
  ssruntime::XpgLoadDoc(doc, std::string("<sst xmlns=\"") + kMain +
                                 R"(" count="1" uniqueCount="1"><si><r><t>run</t></r></si></sst>)");
  int left = 1;
  doc.GetSst().SetOnWriteItem([&](TCT_Rst* item, bool& more) {
    // Here more is assigned on every call: with left at 1 the first call gives true, the second
    // finds 0 and stops.
    more = left-- > 0;
    if (more) item->SetT("a");
  });
  std::string saved = Save(doc);
  // The first string written does not carry the runs of the last one read.
  EXPECT_THAT(WithoutDeclaration(saved), HasSubstr("<si><t>a</t></si>"));
  // The first and last match coincide only when there is no second copy. The search is
  // case-sensitive, so uniqueCount does not match.
  EXPECT_EQ(saved.find("count=\"1\""), saved.rfind("count=\"1\""));
  EXPECT_EQ(saved.find("xmlns="), saved.rfind("xmlns="));
  EXPECT_THAT(saved, HasSubstr(kDeclaration));
}

// The app-properties classes write only what is set; bounds and the vector size always.
TEST(AppProperties, VariantsVectorsAndArrays) {
  // Begins with a blank because it is appended directly to the element name.
  const std::string vt =
      R"( xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes")";
  // The second argument makes the class names resolve in the app-properties unit. In a variant, i4
  // with 0 is dropped like empty and null, and true is written as 1. The array gains uBounds 0
  // though only lBounds was read, and the vector keeps size 0 while holding one variant, as the
  // size is stored, not counted.
  CheckCases(
      {
          {"empty, null and zero values are not written", "CT_Variant",
           "<vt:variant" + vt + "><vt:empty/><vt:null/><vt:i4>0</vt:i4><vt:lpstr>x</vt:lpstr>" +
               "<vt:bool>true</vt:bool></vt:variant>",
           "<vt:variant" + vt + "><vt:lpstr>x</vt:lpstr><vt:bool>1</vt:bool></vt:variant>"},
          {"bounds of an array always", "CT_Array", "<vt:array" + vt + R"( lBounds="0"/>)",
           "<vt:array" + vt + R"( lBounds="0" uBounds="0"/>)"},
          {"a vector of size 0 holding variants, no base type", "CT_Vector",
           "<vt:vector" + vt + "><vt:variant><vt:i4>3</vt:i4></vt:variant></vt:vector>",
           "<vt:vector" + vt + R"( size="0"><vt:variant><vt:i4>3</vt:i4></vt:variant>)" +
               "</vt:vector>"},
          {"value lists in order", "CT_Vector",
           "<vt:vector" + vt + R"( baseType="lpstr" size="2"><vt:lpstr>a</vt:lpstr>)" +
               "<vt:lpstr>b &amp; c</vt:lpstr></vt:vector>",
           "<vt:vector" + vt + R"( baseType="lpstr" size="2"><vt:lpstr>a</vt:lpstr>)" +
               "<vt:lpstr>b &amp; c</vt:lpstr></vt:vector>"},
      },
      xpgParseDocPropsApp::UnitInfo());
  ssruntime::TXPGDocBase owner;
  xpgParseDocPropsApp::TCT_Properties properties(&owner);
  properties.SetApplication("Microsoft Excel");
  properties.SetAppVersion("12.000");
  const auto* info = xpgParseDocPropsApp::UnitInfo().FindClass("CT_Properties");
  // Stops the test here, since info is dereferenced for the write below.
  ASSERT_NE(info, nullptr);
  ssruntime::TMemoryStream out;
  // The element name comes from the caller, not from the class.
  ssruntime::XpgWriteFragment(out, properties, *info, {"Properties", {}});
  EXPECT_EQ(WithoutDeclaration(out.ToString()),
            "<Properties><Application>Microsoft Excel</Application>"
            "<AppVersion>12.000</AppVersion></Properties>");
}

}  // namespace
}  // namespace spreadsheetml::xpgParserXLSX
