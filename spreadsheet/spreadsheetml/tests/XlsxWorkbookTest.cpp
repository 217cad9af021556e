// The workbook root: its children written back as held, the defined names through the
// workbook's and the container's events, the calculation defaults and the protection hashes.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {
namespace {

using ::testing::ElementsAre;

// Round-trip tests for the workbook root: a short XML text is loaded into a document, saved again
// and compared as text. Book wraps the children under test in a root element, and Body saves the
// document and strips the output down to those children. The table tests run each case on a fresh
// document and name the case in the failure message. The defined names are not compared from
// stored data: handlers bound on the workbook and on its names container record them on reading
// and supply them on writing.
constexpr const char* kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not matched again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
}

// The main namespace is the default one, so the children need no prefix, and r is bound here
// because the sheets and external references in the cases use r:id.
std::string Book(const std::string& body) {
  return std::string(
             R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")") +
         " xmlns:r=\"" + kRelationships + "\">" + body + "</workbook>";
}

// The written workbook without declaration, root tag, line breaks and the blank before the end
// of a tag with attributes.
std::string Body(TXPGDocXLSX& doc) {
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(TCT_Workbook));
  std::string xml = out.ToString();
  ReplaceAll(xml, "\r", "");
  ReplaceAll(xml, "\n", "");
  // The blank is dropped only behind a closing quote, which lets the expected strings be written
  // in one compact form.
  ReplaceAll(xml, "\" />", "\"/>");
  ReplaceAll(xml, "\" >", "\">");
  // Looking for the bracket from the root tag on skips the one that ends the declaration. If no
  // root was written, the failed search plus 1 wraps to 0 and the whole text is returned, so the
  // mismatch shows in the test output.
  const auto start = xml.find('>', xml.find("<workbook")) + 1;
  const auto end = xml.rfind("</workbook>");
  // A root written as one empty tag has no end tag; what follows it is then returned.
  if (end == std::string::npos) return xml.substr(start);
  return xml.substr(start, end - start);
}

// A workbook with nothing set still writes this element, because its calcId starts at 125725.
// Expected texts therefore end with it unless the case reads a calcPr of its own.
constexpr const char* kCalcPr = R"(<calcPr calcId="125725"/>)";

TEST(XlsxWorkbook, ChildrenWrittenBackAsHeld) {
  struct TCase {
    std::string What;
    // The children of the root alone; Book adds the root.
    std::string In;
    std::string Out;
    // The exact messages in the order they are reported; an empty list means that the load must
    // report nothing.
    std::vector<std::string> Errors;
  };
  // Expected attributes stand in the order of the writer, not of the input: date1904 is read after
  // showInkAnnotation and written before it. Passwords pass through a number, so "a1" comes back
  // as "00A1", while "zz" reads as 0 and its attribute is left out.
  const std::vector<TCase> cases = {
      {"nothing read: calcPr with calcId alone", "", kCalcPr, {}},
      {"workbook properties in their order",
       R"(<workbookPr showInkAnnotation="0" date1904="1" defaultThemeVersion="124226"/>)",
       R"(<workbookPr date1904="1" showInkAnnotation="0" defaultThemeVersion="124226"/>)" +
           std::string(kCalcPr),
       {}},
      {"16-bit hashes as four upper-case digits; the later hashes kept after them",
       R"(<workbookProtection workbookPassword="cc1a" revisionsPassword="a1" lockStructure="1")"
       R"( workbookAlgorithmName="SHA-512" workbookHashValue="h+/=" workbookSaltValue="s==")"
       R"( workbookSpinCount="100000" revisionsAlgorithmName="SHA-1" revisionsHashValue="rh")"
       R"( revisionsSaltValue="rs" revisionsSpinCount="5"/>)",
       R"(<workbookProtection workbookPassword="CC1A" revisionsPassword="00A1" lockStructure="1")"
       R"( workbookAlgorithmName="SHA-512" workbookHashValue="h+/=" workbookSaltValue="s==")"
       R"( workbookSpinCount="100000" revisionsAlgorithmName="SHA-1" revisionsHashValue="rh")"
       R"( revisionsSaltValue="rs" revisionsSpinCount="5"/>)" +
           std::string(kCalcPr),
       {}},
      {"file sharing keeps its later hash too; a password that is no hexadecimal reads 0",
       R"(<fileVersion appName="xl" rupBuild="9303"/><fileSharing userName="me")"
       R"( reservationPassword="zz" algorithmName="SHA-512" hashValue="v" saltValue="s")"
       R"( spinCount="10"/>)",
       R"(<fileVersion appName="xl" rupBuild="9303"/><fileSharing userName="me")"
       R"( algorithmName="SHA-512" hashValue="v" saltValue="s" spinCount="10"/>)" +
           std::string(kCalcPr),
       {}},
      {"views: tabRatio 600 and activeTab 0 are defaults; an all-default list is no element",
       R"(<bookViews><workbookView tabRatio="600" activeTab="0"/></bookViews>)",
       kCalcPr,
       {}},
      {"views with a value set",
       R"(<bookViews><workbookView tabRatio="600" activeTab="0"/><workbookView activeTab="2")"
       R"( visibility="hidden" autoFilterDateGrouping="0"/></bookViews>)",
       R"(<bookViews><workbookView/><workbookView visibility="hidden" activeTab="2")"
       R"( autoFilterDateGrouping="0"/></bookViews>)" +
           std::string(kCalcPr),
       {}},
      {"sheets: state when not visible; name, sheetId and r:id always together",
       R"(<sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="" sheetId="0")"
       R"( state="veryHidden"/></sheets>)",
       R"(<sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="" sheetId="0")"
       R"( state="veryHidden" r:id=""/></sheets>)" +
           std::string(kCalcPr),
       {}},
      {"a sheet's id under another namespace is unknown; an external reference takes any prefix",
       R"(<sheets><sheet name="A" sheetId="1" q:id="rId1" xmlns:q="urn:q"/></sheets>)"
       R"(<externalReferences><externalReference q:id="rId4" xmlns:q="urn:q"/>)"
       R"(</externalReferences>)",
       R"(<sheets><sheet name="A" sheetId="1" r:id=""/></sheets><externalReferences>)"
       R"(<externalReference r:id="rId4"/></externalReferences>)" +
           std::string(kCalcPr),
       {R"(Row 0: Unknown Attribute "q:id")"}},
      {"calcPr: one thousandth is not the default; the default delta is not written",
       R"(<calcPr calcId="191029" iterateDelta="0.001" iterateCount="100" fullPrecision="1"/>)",
       R"(<calcPr calcId="191029" iterateDelta="0.001"/>)",
       {}},
      {"calcPr: the default delta read is not written; calcId 0 is not written",
       R"(<calcPr calcId="0" iterateDelta="0.000999999999748979" calcMode="manual"/>)",
       R"(<calcPr calcMode="manual"/>)",
       {}},
      {"a repeated single child read into the same object; a repeated list appends",
       R"(<workbookPr date1904="1"/><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets>)"
       R"(<workbookPr codeName="C"/><sheets><sheet name="B" sheetId="2" r:id="rId2"/></sheets>)",
       R"(<workbookPr date1904="1" codeName="C"/><sheets><sheet name="A" sheetId="1")"
       R"( r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId2"/></sheets>)" +
           std::string(kCalcPr),
       {}},
      {"an unknown child is reported and dropped",
       R"(<future a="1"><workbookPr date1904="1"/></future>)",
       R"(<workbookPr date1904="1"/>)" + std::string(kCalcPr),
       {R"(Row 0: Unknown Element "future")"}},
  };
  for (const auto& c : cases) {
    TXPGDocXLSX doc;
    std::vector<std::string> errors;
    // Bound before the load, since the messages are raised during reading and only the last one
    // can be asked for.
    doc.Errors().SetOnError(
        [&](ssruntime::TXpgPErrors& sink) { errors.push_back(sink.LastMessage()); });
    ssruntime::XpgLoadDoc(doc, Book(c.In));
    std::string body = Body(doc);
    // The expected text of the one case that declares q leaves the declaration out, so it is
    // removed here if it was written. The other cases don't contain it.
    ReplaceAll(body, std::string(" xmlns:q=\"urn:q\""), "");
    EXPECT_EQ(body, c.Out) << c.What;
    EXPECT_EQ(errors, c.Errors) << c.What;
  }
}

// The default delta lies about 2.5e-13 below 0.001, too close to tell apart in a rounded print, so
// the bit patterns are compared.
TEST(XlsxWorkbook, CalculationDefaultsAreTheExactValues) {
  TXPGDocXLSX doc;
  auto& calc = doc.GetWorkbook().CalcPr();
  EXPECT_EQ(calc.CalcId(), 125725);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(calc.IterateDelta()), 0x3F50624DD2DFFFFEull);
  // Both values are moved off their defaults first, so the checks below pass only if Clear
  // restores them. The reference calc is used across Clear, which relies on the child object being
  // kept.
  calc.SetIterateDelta(0.001);
  calc.SetCalcId(0);
  doc.GetWorkbook().Clear();
  EXPECT_EQ(std::bit_cast<std::uint64_t>(calc.IterateDelta()), 0x3F50624DD2DFFFFEull);
  EXPECT_EQ(calc.CalcId(), 125725);
}

// What each read event is handed, in order: the items during their element, the container when
// its element ended.
TEST(XlsxWorkbook, DefinedNamesReachTheReadEventsOneByOne) {
  TXPGDocXLSX doc;
  std::vector<std::string> seen, errors;
  doc.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& sink) { errors.push_back(sink.LastMessage()); });
  auto& book = doc.GetWorkbook();
  // The values are copied into a string inside the handler, as the item is only good for the
  // element being read.
  book.DefinedNames().SetOnReadItem([&](TCT_DefinedName& name) {
    seen.push_back(name.Name() + "@" + std::to_string(name.LocalSheetId()) + "=" + name.Text() +
                   (name.Hidden() ? " hidden" : ""));
  });
  book.SetOnReadDefinedNames([&](TCT_DefinedNames&) { seen.push_back("end"); });
  ssruntime::XpgLoadDoc(
      doc, Book(R"(<definedNames><definedName name="G">Data!$A$1:$B$2</definedName>)"
                R"(<definedName name="Empty" hidden="1"/><definedName name="L" localSheetId="0">)"
                R"(1&lt;2</definedName><definedName name="N" localSheetId="x">1</definedName>)"
                R"(<definedName name="Kids">3<inner/></definedName></definedNames>)"
                R"(<calcPr/><definedNames/>)"));
  // Nothing carries over from one name to the next: Empty has no text after G, and Kids is back at
  // -1 after N. The sheet id "x" reads as 0, and the text 3 survives the inner element. The second
  // "end" comes from the empty list behind calcPr.
  EXPECT_THAT(seen, ElementsAre("G@-1=Data!$A$1:$B$2", "Empty@-1= hidden", "L@0=1<2", "N@0=1",
                                "Kids@-1=3", "end", "end"));
  EXPECT_THAT(errors, ElementsAre());

  // Without the item event: read without a report, nothing kept.
  TXPGDocXLSX plain;
  // The list is shared with the first document, so it is emptied before the second load.
  errors.clear();
  plain.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& sink) { errors.push_back(sink.LastMessage()); });
  ssruntime::XpgLoadDoc(plain, Book(R"(<definedNames><definedName name="G">1</definedName>)"
                                    R"(</definedNames>)"));
  EXPECT_THAT(errors, ElementsAre());
  EXPECT_EQ(Body(plain), kCalcPr);
}

TEST(XlsxWorkbook, DefinedNamesWrittenThroughTheWriteEvents) {
  struct TName {
    std::string Name, Formula;
    // -1 stands for workbook scope; 0 is a real sheet index and must be written.
    int LocalSheetId;
  };
  struct TCase {
    std::string What;
    std::vector<std::vector<TName>> Elements;  // the names of each answer "more"
    std::string Out;
  };
  const std::vector<TCase> cases = {
      {"workbook scope writes no localSheetId, 0 is written; no formula gives an empty tag",
       {{{"G", "Data!$A$1", -1}, {"L", "1<2", 0}, {"E", "", 3}}},
       R"(<definedNames><definedName name="G">Data!$A$1</definedName><definedName name="L")"
       R"( localSheetId="0">1&lt;2</definedName><definedName name="E" localSheetId="3"/>)"
       R"(</definedNames>)"},
      {"two answers, two elements",
       {{{"A", "1", -1}}, {{"B", "2", -1}}},
       R"(<definedNames><definedName name="A">1</definedName></definedNames><definedNames>)"
       R"(<definedName name="B">2</definedName></definedNames>)"},
      {"an answer after which no name comes writes nothing", {{}}, ""},
      {"an item with nothing set is skipped",
       {{{"", "", -1}, {"A", "1", -1}}},
       R"(<definedNames><definedName name="A">1</definedName></definedNames>)"},
  };
  for (const auto& c : cases) {
    TXPGDocXLSX doc;
    auto& book = doc.GetWorkbook();
    book.DefinedNames().Item().SetName("Stale");  // never written without the events
    EXPECT_EQ(Body(doc), kCalcPr) << c.What;
    // element counts the calls of the workbook's handler, and next is the position within the
    // names of the current element.
    std::size_t element = 0, next = 0;
    // Called once for each possible definedNames element. With two entries the first two calls
    // answer true and the third answers false, which ends the writing. Resetting next makes each
    // element start at its first name.
    book.SetOnWriteDefinedNames([&](TCT_DefinedNames*, bool& more) {
      more = element < c.Elements.size();
      ++element;
      next = 0;
    });
    book.DefinedNames().SetOnWriteItem([&](TCT_DefinedName* item, bool& more) {
      // The workbook's handler has already advanced element, so the current entry is one behind;
      // that handler must have run first.
      const auto& names = c.Elements[element - 1];
      // Returning without touching more ends the list, which relies on the flag arriving as false.
      if (next == names.size()) return;
      const auto& name = names[next++];
      // The item may still hold earlier values, such as "Stale", so it is emptied before it is
      // filled.
      item->Clear();
      item->SetName(name.Name);
      item->SetText(name.Formula);
      item->SetLocalSheetId(name.LocalSheetId);
      // Also set for a name with nothing in it: such an item is skipped, and the writer goes on to
      // ask for the next.
      more = true;
    });
    EXPECT_EQ(Body(doc), c.Out + kCalcPr) << c.What;
  }
}

TEST(XlsxWorkbook, ClearLeavesTheEventsBound) {
  TXPGDocXLSX doc;
  auto& book = doc.GetWorkbook();
  std::vector<std::string> seen;
  book.DefinedNames().SetOnReadItem([&](TCT_DefinedName& name) { seen.push_back(name.Name()); });
  book.SetOnReadDefinedNames([&](TCT_DefinedNames&) { seen.push_back("end"); });
  ssruntime::XpgLoadDoc(doc, Book(R"(<workbookPr date1904="1"/><sheets><sheet name="A")"
                                  R"( sheetId="1" r:id="rId1"/></sheets><definedNames>)"
                                  R"(<definedName name="X">1</definedName></definedNames>)"));
  // Must drop the data read so far but not the handlers.
  book.Clear();
  EXPECT_EQ(Body(doc), kCalcPr);
  // Loaded into the same document without binding again, so Y and the second "end" appear only if
  // the handlers outlived Clear.
  ssruntime::XpgLoadDoc(doc, Book(R"(<definedNames><definedName name="Y">2</definedName>)"
                                  R"(</definedNames>)"));
  EXPECT_THAT(seen, ElementsAre("X", "end", "Y", "end"));
}

}  // namespace
}  // namespace spreadsheetml::xpgParserXLSX
