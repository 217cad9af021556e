// Reads and writes a part through the generator's feature test unit (tests/xpgFeatureTest.toml):
// streamed items, text children, groups, choices, hooks and both flavours of unset values.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/runtime/tests/xpgFeatureTest.h"
#include "spreadsheet/runtime/xpgPFragment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ssruntime::xpgFeatureTest {

// The hand-written hooks the descriptions name: an extension keeps its children as read.
TXPGBase* TCT_Extension::KeepChild(TXPGReader& reader) {
  return FKept.Add(reader);
}

int TCT_Extension::CountKept() {
  return FKept.Count();
}

void TCT_Extension::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

void TCT_Row::ChildEnded() {
  ++FEnded;
}

void TCT_Kinds::ClearKept() {
  ++FCleared;
}

void TCT_Kinds::WriteLast(TXpgWriteXML& writer) {
  writer.AddAttribute("last", "1");
}

bool TCT_Kinds::ReadLast(std::string_view name, const std::string&) {
  return name == "last";
}

void TCT_Kinds::WriteMarker(TXpgWriteXML& writer) {
  writer.EmptyElement("marker");
}

// Written only when its big number is set, whatever else it holds.
bool TCT_Kinds::Wanted() {
  return Big() != 2147483632;
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

struct TCellSeen {
  std::string R, RId, V, Refs, Formula;
  std::uint32_t S = 0;
  std::int32_t Rgb = 0, N = 0;
  bool Ph = false;
  int Anchor = -1;
};

TEST(XpgGeneratorFeatures, ReadsEveryKindOfMember) {
  TXPGDocFeatureTest doc(nullptr);
  std::vector<TCellSeen> cells;
  doc.GetRow().SetOnReadC([&](TCT_Cell& cell) {
    cells.push_back({cell.R(), cell.RId(), cell.V(), cell.Refs().GetDelimitedText(),
                     cell.F().Text(), cell.S(), cell.Rgb(), cell.N(), cell.Ph(),
                     cell.F().Anchor()});
  });
  XpgLoadDoc(doc,
             "<row xmlns:c=\"urn:feature:chart\" xmlns:a=\"urn:feature:drawing\">"
             "<c r=\"A1\" s=\"3\" rgb=\"FF00FF00\" x:id=\"rId5\" ph=\"1\" refs=\"a b\">"
             "<v>1.5</v><n>12abc</n><f anchor=\"B\">SUM(A)</f></c>"
             "<c r=\"B1\"><v/><n>7</n></c>"
             "<t>one</t><t/>"
             "<c:varyColors val=\"yes\"/><c:idx val=\"4\"/>"
             "<c:extLst><c:ext uri=\"{X}\"><c14:foo a=\"1\"><c14:bar/></c14:foo></c:ext></c:extLst>"
             "<a:fill><a:noFill/><a:solidFill/><c:layoutTarget val=\"Inner\"/><c:x val=\"2.5\"/>"
             "</a:fill></row>");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].R, "A1");
  EXPECT_EQ(cells[0].S, 3u);
  EXPECT_EQ(cells[0].Rgb, static_cast<std::int32_t>(0xFF00FF00));
  EXPECT_EQ(cells[0].RId, "rId5");  // any prefix
  EXPECT_TRUE(cells[0].Ph);
  EXPECT_EQ(cells[0].Refs, "a b");
  EXPECT_EQ(cells[0].V, "1.5");
  EXPECT_EQ(cells[0].N, 0);  // not a number
  EXPECT_EQ(cells[0].Formula, "SUM(A)");
  EXPECT_EQ(cells[0].Anchor, kST_TextAnchoringType_b);
  // The streamed item is cleared for every element.
  EXPECT_EQ(cells[1].R, "B1");
  EXPECT_EQ(cells[1].V, "");
  EXPECT_EQ(cells[1].N, 7);
  EXPECT_EQ(cells[1].Rgb, -1);
  EXPECT_EQ(cells[1].Formula, "");

  auto& row = doc.GetRow();
  EXPECT_EQ(row.Ended(), 8);  // c, c, t, t, c:varyColors, c:idx, c:extLst, a:fill
  EXPECT_EQ(row.T().GetCount(), 2);
  EXPECT_EQ(row.T().GetItems(1), "");
  ASSERT_NE(row.Shared().VaryColors(), nullptr);
  EXPECT_EQ(row.Shared().VaryColors()->Val(), 1);  // "yes" is no boolean: the default, true
  EXPECT_EQ(row.Shared().Idx().Val(), 4);
  ASSERT_NE(row.ExtLst(), nullptr);
  auto& ext = row.ExtLst()->Ext().GetItems(0);
  EXPECT_EQ(ext.Uri(), "{X}");
  ASSERT_EQ(ext.Kept().Count(), 1);
  EXPECT_EQ(ext.Kept().GetItems(0).Name(), "c14:foo");
  ASSERT_EQ(ext.Kept().GetItems(0).Count(), 1);
  EXPECT_EQ(ext.Kept().GetItems(0).GetItems(0).Name(), "c14:bar");
  ASSERT_NE(row.Fill(), nullptr);
  EXPECT_NE(row.Fill()->NoFill(), nullptr);  // reading keeps both members of the choice
  EXPECT_NE(row.Fill()->SolidFill(), nullptr);
  EXPECT_EQ(row.Fill()->LayoutTarget()->Val(), kST_LayoutTarget_inner);
  EXPECT_EQ(row.Fill()->X()->Val(), 2.5);
  EXPECT_EQ(doc.Errors().LastMessage(), "");

  row.Fill()->Create_SolidFill();
  EXPECT_EQ(row.Fill()->NoFill(), nullptr);
}

TEST(XpgGeneratorFeatures, EnumerationLiteralsAreLookedUpInTheirOwnEnumeration) {
  // ST_TextAlignType and ST_TextAnchoringType share the prefix "sttat": the literal of one is
  // no value of the other. Unknown literals are reported; the member keeps its value.
  struct TCase {
    std::string Attributes;
    int Anchor, Algn;
    std::string Report;
  };
  const std::vector<TCase> cases = {
      {"anchor=\"dist\" algn=\"DIST\"", kST_TextAnchoringType_dist, kST_TextAlignType_dist, ""},
      {"anchor=\"Ctr\"", kST_TextAnchoringType_ctr, 65535, ""},
      {"anchor=\"l\" algn=\"r\"", 65535, kST_TextAlignType_r,
       "Row 0: Can not find enum \"sttatl\""},
      {"anchor=\"middle\"", 65535, 65535, "Row 0: Can not find enum \"sttatmiddle\""},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Attributes);
    TXPGDocFeatureTest doc(nullptr);
    std::vector<std::string> reports;
    doc.Errors().SetOnError([&](TXpgPErrors& errors) { reports.push_back(errors.LastMessage()); });
    int anchor = -1, algn = -1;
    doc.GetRow().SetOnReadC([&](TCT_Cell& cell) {
      anchor = cell.F().Anchor();
      algn = cell.F().Algn();
    });
    XpgLoadDoc(doc, "<row><c><f " + testCase.Attributes + "/><v>1</v></c></row>");
    EXPECT_EQ(anchor, testCase.Anchor);
    EXPECT_EQ(algn, testCase.Algn);
    if (testCase.Report.empty())
      EXPECT_TRUE(reports.empty());
    else
      EXPECT_THAT(reports, ElementsAre(testCase.Report));
  }
}

TEST(XpgGeneratorFeatures, WritesStreamedItemsAndUnsetValues) {
  TXPGDocFeatureTest doc(nullptr);
  auto& row = doc.GetRow();
  int produced = 0;
  row.SetOnWriteC([&](TCT_Cell* cell, bool& more) {
    if (produced == 2) return;
    more = true;
    ++produced;
    cell->SetR("A" + std::to_string(produced));
    if (produced == 2) cell->F().SetText("1+1");
  });
  row.T().Add("x");
  row.Create_Fill().Create_NoFill();
  row.Fill()->Create_X();
  const std::string xml = XpgSaveDoc(doc);
  EXPECT_THAT(xml, HasSubstr("<row>\r<c r=\"A1\" />\r<c r=\"A2\" >\r<f>1+1</f>\r</c>\r"
                             "<t>x</t>\r"
                             // required by the group: written with its unset value
                             "<c:idx val=\"2147483632\" />\r"
                             "<a:fill>\r<a:noFill/>\r<c:x val=\"NaN\" />\r</a:fill>\r</row>\r"));
  EXPECT_TRUE(std::isnan(row.Fill()->X()->Val()));
}

std::string SaveAs(TXPGDocFeatureTest& doc, const std::type_info& rootClass) {
  TMemoryStream stream;
  doc.SaveToStream(stream, rootClass);
  return stream.ToString();
}

TEST(XpgGeneratorFeatures, PrefixesBoundToTheUnitsNamespacesAreReadAsTheUsualOnes) {
  // Another prefix for each namespace, the default namespace under a prefix, and the chart
  // namespace declared where it is used, before the one attribute of its class.
  TXPGDocFeatureTest doc(nullptr);
  std::vector<std::string> reports;
  doc.Errors().SetOnError([&](TXpgPErrors& errors) { reports.push_back(errors.LastMessage()); });
  std::vector<std::string> cells;
  doc.GetRow().SetOnReadC([&](TCT_Cell& cell) { cells.push_back(cell.R() + "/" + cell.RId()); });
  XpgLoadDoc(doc,
             "<x:row xmlns:x=\"urn:feature:main\" xmlns:d=\"urn:feature:drawing\">"
             "<x:c r=\"A1\" xmlns:rel=\"urn:feature:rel\" rel:id=\"rId3\"><x:v>1</x:v></x:c>"
             "<d:fill><d:noFill/>"
             "<cc:layoutTarget xmlns:cc=\"urn:feature:chart\" val=\"inner\"/></d:fill>"
             "</x:row>");
  EXPECT_THAT(cells, ElementsAre("A1/rId3"));
  auto& row = doc.GetRow();
  ASSERT_NE(row.Fill(), nullptr);
  EXPECT_NE(row.Fill()->NoFill(), nullptr);
  ASSERT_NE(row.Fill()->LayoutTarget(), nullptr);
  EXPECT_EQ(row.Fill()->LayoutTarget()->Val(), kST_LayoutTarget_inner);
  EXPECT_TRUE(reports.empty()) << reports.front();  // declarations are no attributes

  // Written with the usual prefixes, each declared on the document element.
  row.Fill()->LayoutTarget()->SetVal(kST_LayoutTarget_inner);
  const std::string xml = SaveAs(doc, typeid(TCT_Row));
  EXPECT_THAT(xml,
              HasSubstr("<row xmlns:x=\"urn:feature:main\"\r\nxmlns:d=\"urn:feature:drawing\"\r\n"
                        "xmlns=\"urn:feature:main\""));
  EXPECT_THAT(xml, HasSubstr("xmlns:a=\"urn:feature:drawing\""));
  EXPECT_THAT(xml, HasSubstr("xmlns:c=\"urn:feature:chart\""));
  EXPECT_THAT(xml, HasSubstr("<a:fill>\r<a:noFill/>\r<c:layoutTarget val=\"inner\" />"));
}

TEST(XpgGeneratorFeatures, NamesOfAnotherNamespaceNeverPassForOurs) {
  // "a" bound to a foreign namespace: a:fill is unknown, absorbed with its content.
  TXPGDocFeatureTest doc(nullptr);
  std::vector<std::string> reports;
  doc.Errors().SetOnError([&](TXpgPErrors& errors) { reports.push_back(errors.LastMessage()); });
  XpgLoadDoc(doc, "<row xmlns=\"urn:feature:main\" xmlns:a=\"urn:other\"><a:fill/></row>");
  EXPECT_EQ(doc.GetRow().Fill(), nullptr);
  EXPECT_THAT(reports, ElementsAre("Row 0: Unknown Element \"a:fill\""));

  // The document element's own attribute under that prefix is kept as written: its declaration
  // is kept with it, and a name in {uri}local form would make the part unreadable.
  TXPGDocFeatureTest rooted(nullptr);
  rooted.Errors().SetOnError([](TXpgPErrors&) {});
  XpgLoadDoc(rooted, "<row xmlns=\"urn:feature:main\" xmlns:a=\"urn:other\" a:mark=\"1\"/>");
  const std::string xml = SaveAs(rooted, typeid(TCT_Row));
  EXPECT_THAT(xml, HasSubstr("xmlns:a=\"urn:other\""));
  EXPECT_THAT(xml, HasSubstr("a:mark=\"1\""));
  EXPECT_THAT(xml, Not(HasSubstr("{urn:other}")));
  TXPGDocFeatureTest again(nullptr);
  again.Errors().SetOnError([](TXpgPErrors&) {});
  XpgLoadDoc(again, xml);
  EXPECT_EQ(SaveAs(again, typeid(TCT_Row)), xml);
}

TEST(XpgGeneratorFeatures, RootClassSaveWritesThatDocumentElementOnly) {
  TXPGDocFeatureTest doc(nullptr);
  std::vector<std::string> reports;
  doc.Errors().SetOnError([&](TXpgPErrors& errors) { reports.push_back(errors.LastMessage()); });
  // The root keeps declarations and the attributes its member does not take; the member writes
  // its own (count once, not twice).
  XpgLoadDoc(doc, "<mergeCells xmlns=\"urn:feature:main\" count=\"2\" foo=\"1\"/>");
  EXPECT_TRUE(reports.empty());  // a one-attribute class looks at the first one only
  doc.GetRow().T().Add("row text");
  EXPECT_EQ(SaveAs(doc, typeid(TCT_MergeCells)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
            "<mergeCells xmlns=\"urn:feature:main\"\r\nfoo=\"1\"\r\ncount=\"2\" />\r");
  // Nothing assigned: the empty document element, not the declaration alone.
  TXPGDocFeatureTest empty(nullptr);
  EXPECT_EQ(SaveAs(empty, typeid(TCT_Book)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<book/>\r");
  EXPECT_EQ(SaveAs(empty, typeid(TCT_MergeCells)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<mergeCells/>\r");
}

TEST(XpgGeneratorFeatures, StreamingContainersWriteAsTheirDescriptionsSay) {
  TXPGDocFeatureTest doc(nullptr);
  auto& book = doc.GetBook();
  auto& merges = book.MergeCells();
  // Probe: called once without an item; "no" keeps the container out.
  std::vector<std::string> calls;
  bool any = false;
  merges.SetOnWriteMergeCell([&](TCT_MergeCell* item, bool& more) {
    if (item == nullptr) {
      calls.push_back("probe");
      more = any;
      return;
    }
    calls.push_back("item:" + item->Ref());  // cleared after each write
    if (calls.size() > 3) return;
    item->SetRef("A" + std::to_string(calls.size()));
    more = true;
  });
  EXPECT_THAT(SaveAs(doc, typeid(TCT_Book)), Not(HasSubstr("mergeCells")));
  EXPECT_THAT(calls, ElementsAre("probe"));
  calls.clear();
  any = true;
  const std::string merged = SaveAs(doc, typeid(TCT_Book));
  EXPECT_THAT(merged, HasSubstr("<mergeCells>\r<mergeCell ref=\"A2\" >\r</mergeCell>\r"
                                "<mergeCell ref=\"A3\" >\r</mergeCell>\r</mergeCells>"));
  EXPECT_THAT(calls, ElementsAre("probe", "item:", "item:", "item:"));

  // Columns: the events are the document's; the item is never cleared by the container.
  int cols = 0;
  doc.SetOnWriteCol([&](TCT_Col* col, bool& more) {
    if (cols == 2) return;
    col->SetWidth(col->Width() + 1.5);
    ++cols;
    more = true;
  });
  std::vector<double> widths;
  doc.SetOnReadCol([&](TCT_Col& col) { widths.push_back(col.Width()); });
  const std::string colsXml = SaveAs(doc, typeid(TCT_Book));
  EXPECT_THAT(colsXml, HasSubstr("<cols>\r<col width=\"1.5\" />\r<col width=\"3\" />\r</cols>"));
  TXPGDocFeatureTest reread(nullptr);
  reread.SetOnReadCol([&](TCT_Col& col) { widths.push_back(col.Width()); });
  XpgLoadDoc(reread, colsXml);
  EXPECT_THAT(widths, ElementsAre(1.5, 3));

  // Defined names: one element per "more" of the book's event, each with the item loop.
  int outer = 0, inner = 0;
  book.SetOnWriteDefinedNames([&](TCT_DefinedNames*, bool& more) { more = ++outer <= 2; });
  book.DefinedNames().SetOnWriteDefinedName([&](TCT_DefinedName* name, bool& more) {
    if (inner % 2 == 1) {
      ++inner;
      return;
    }
    ++inner;
    name->SetName("N" + std::to_string(inner));
    name->SetText("A1");
    more = true;
  });
  const std::string names = SaveAs(doc, typeid(TCT_Book));
  EXPECT_THAT(names, HasSubstr("<definedNames>\r<definedName name=\"N1\" >A1</definedName>\r"
                               "</definedNames>\r<definedNames>\r<definedName name=\"N3\" >A1"
                               "</definedName>\r</definedNames>"));
  TXPGDocFeatureTest namesRead(nullptr);
  std::vector<std::string> seen;
  namesRead.GetBook().DefinedNames().SetOnReadDefinedName(
      [&](TCT_DefinedName& name) { seen.push_back(name.Name() + "=" + name.Text()); });
  namesRead.GetBook().SetOnReadDefinedNames([&](TCT_DefinedNames&) { seen.push_back("end"); });
  XpgLoadDoc(namesRead, names);
  EXPECT_THAT(seen, ElementsAre("N1=A1", "end", "N3=A1", "end"));

  // An answer "more" after which no name comes writes no element.
  outer = 0;
  book.SetOnWriteDefinedNames([&](TCT_DefinedNames*, bool& more) { more = ++outer <= 1; });
  book.DefinedNames().SetOnWriteDefinedName([](TCT_DefinedName*, bool&) {});
  EXPECT_THAT(SaveAs(doc, typeid(TCT_Book)), Not(HasSubstr("definedNames")));
  EXPECT_EQ(outer, 2);
}

TEST(XpgGeneratorFeatures, KindsTextFormsHooksAndHeldClasses) {
  TXPGDocFeatureTest doc(nullptr);
  auto& kinds = doc.GetBook().Kinds();
  kinds.SetT(" padded");
  kinds.SetBig(9000000000);
  kinds.SetAt(XmlEncodeDateTime(2020, 1, 2, 3, 4, 5));
  kinds.SetPanose("020B0604020202020204");
  kinds.SetAdj("adj1");
  kinds.Kinds().SetBig(-9000000000);
  kinds.Kinds().SetWhen(XmlEncodeDateTime(1999, 12, 31, 0, 0, 0));
  kinds.Create_Fast().SetV("quick");
  auto& rel = kinds.Create_Rel();
  rel.SetId("rId1");
  rel.SetTarget("t.xml");
  rel.SetType("urn:type");
  kinds.Series().Add(std::make_unique<TCT_Fast>(&doc));
  const std::string xml = SaveAs(doc, typeid(TCT_Book));
  EXPECT_THAT(xml, HasSubstr("<kinds big=\"9000000000\" at=\"2020-01-02T03:04:05Z\" "
                             "panose=\"020B0604020202020204\" adj=\"adj1\" last=\"1\" >\r"
                             "<big>-9000000000</big>\r<when>1999-12-31T00:00:00Z</when>\r"
                             "<t xml:space=\"preserve\" > padded</t>\r<marker/>\r"
                             "<always></always>\r<tag/>\r<fast v=\"quick\" />\r"
                             "<rel Target=\"t.xml\" Type=\"urn:type\" Id=\"rId1\" />\r</kinds>"));

  TXPGDocFeatureTest reread(nullptr);
  XpgLoadDoc(reread, xml);
  auto& back = reread.GetBook().Kinds();
  EXPECT_EQ(back.Big(), 9000000000);
  EXPECT_EQ(back.At(), kinds.At());
  EXPECT_EQ(back.Ext(), 1.5);
  EXPECT_EQ(back.T(), " padded");
  EXPECT_EQ(back.Kinds().Big(), -9000000000);
  EXPECT_EQ(back.Kinds().When(), kinds.Kinds().When());
  ASSERT_NE(back.Fast(), nullptr);
  EXPECT_EQ(back.Fast()->V(), "quick");
  ASSERT_NE(back.Rel(), nullptr);
  EXPECT_EQ(back.Rel()->Target(), "t.xml");
  EXPECT_EQ(reread.Errors().LastMessage(), "Row 0: Unknown Element \"marker\"");  // the hook's

  // The assigned test under another name decides; Clear runs its hook.
  back.SetBig(2147483632);
  EXPECT_THAT(SaveAs(reread, typeid(TCT_Book)), Not(HasSubstr("<kinds")));
  back.Clear();
  EXPECT_EQ(back.Cleared(), 1);
  EXPECT_EQ(back.Fast(), nullptr);
}

// Attributes of other namespaces come back after the class's own, whatever their place in the
// tag; an element holding nothing else is still written; an unprefixed unknown one is reported.
TEST(XpgGeneratorFeatures, AttributesOfOtherNamespacesAreKeptWhereTheClassSaysSo) {
  TXPGDocFeatureTest doc(nullptr);
  XpgLoadDoc(doc,
             "<book xmlns:x=\"urn:x\"><tagged x:uid=\"{1}\" odd=\"2\" name=\"n\" "
             "x:rev=\"3\"/></book>");
  TCT_Tagged& tagged = doc.GetBook().Tagged();
  EXPECT_EQ(tagged.Name(), "n");
  EXPECT_THAT(tagged.Foreign().Items(),
              ElementsAre(std::pair<std::string, std::string>("x:uid", "{1}"),
                          std::pair<std::string, std::string>("x:rev", "3")));
  EXPECT_EQ(doc.Errors().LastMessage(), "Row 0: Unknown Attribute \"odd\"");
  EXPECT_THAT(SaveAs(doc, typeid(TCT_Book)),
              HasSubstr("<tagged name=\"n\" x:uid=\"{1}\" x:rev=\"3\" />"));

  tagged.SetName("");
  EXPECT_THAT(SaveAs(doc, typeid(TCT_Book)), HasSubstr("<tagged x:uid=\"{1}\" x:rev=\"3\" />"));
  tagged.Clear();
  EXPECT_TRUE(tagged.Foreign().Empty());
  EXPECT_THAT(SaveAs(doc, typeid(TCT_Book)), Not(HasSubstr("<tagged")));
}

// A kept attribute whose prefix the element itself declares is written back declared: the
// declaration joins the document element's, unless that binds the prefix already.
TEST(XpgGeneratorFeatures, PrefixesOfKeptAttributesDeclaredBelowTheRootStayDeclared) {
  // A modelled element is written without the declarations of the elements below the root: the
  // prefix of an attribute it keeps must be bound by the root's, to the namespace it was read
  // in, or the part is no well-formed XML.
  const struct {
    const char* Name;
    std::string Xml;
    std::string Tag;                    // as written
    std::vector<std::string> Declared;  // on the root, once each
  } cases[] = {
      {"declared on the element",
       "<book><tagged xmlns:x=\"urn:x\" x:uid=\"{1}\"/></book>",
       "<tagged x:uid=\"{1}\" />",
       {"xmlns:x=\"urn:x\""}},
      {"declared on an element above it",
       "<book><shelf xmlns:x=\"urn:x\"><tagged x:uid=\"{1}\"/></shelf></book>",
       "<tagged x:uid=\"{1}\" />",
       {"xmlns:x=\"urn:x\""}},
      {"the root binds the prefix to the same namespace",
       "<book xmlns:x=\"urn:x\"><shelf xmlns:x=\"urn:x\"><tagged x:uid=\"{1}\"/></shelf></book>",
       "<tagged x:uid=\"{1}\" />",
       {"xmlns:x=\"urn:x\""}},
      {"the root binds the prefix to another namespace",
       "<book xmlns:x=\"urn:x\"><tagged xmlns:x=\"urn:y\" x:uid=\"{1}\"/></book>",
       "<tagged x1:uid=\"{1}\" />",
       {"xmlns:x=\"urn:x\"", "xmlns:x1=\"urn:y\""}},
      {"the next prefix taken too",
       "<book xmlns:x=\"urn:x\" xmlns:x1=\"urn:z\"><shelf xmlns:x=\"urn:y\">"
       "<tagged x:uid=\"{1}\"/></shelf></book>",
       "<tagged x2:uid=\"{1}\" />",
       {"xmlns:x=\"urn:x\"", "xmlns:x1=\"urn:z\"", "xmlns:x2=\"urn:y\""}},
      {"a prefix of the unit bound to another namespace",
       "<book><tagged xmlns:r=\"urn:y\" r:uid=\"{1}\"/></book>",
       "<tagged r1:uid=\"{1}\" />",
       {"xmlns:r1=\"urn:y\""}},
  };
  for (const auto& c : cases) {
    TXPGDocFeatureTest doc(nullptr);
    XpgLoadDoc(doc, c.Xml);
    const std::string saved = SaveAs(doc, typeid(TCT_Book));
    EXPECT_THAT(saved, HasSubstr(c.Tag)) << c.Name << "\n" << saved;
    const std::size_t root = saved.find("<book");
    const std::string head = saved.substr(root, saved.find('>', root) - root);
    for (const std::string& declared : c.Declared) {
      EXPECT_THAT(head, HasSubstr(declared)) << c.Name << "\n" << saved;
      const std::string name = declared.substr(0, declared.find('=') + 1);
      EXPECT_EQ(head.find(name), head.rfind(name)) << c.Name << "\n" << saved;
    }
    // Read again, the attribute stays where it was, under its prefix.
    TXPGDocFeatureTest again(nullptr);
    XpgLoadDoc(again, saved);
    EXPECT_EQ(SaveAs(again, typeid(TCT_Book)), saved) << c.Name;
  }
}

TEST(XpgGeneratorFeatures, KeptContentKeepsTheDeclarationsOfModelledElementsAboveIt) {
  // c:ext and c:extLst write no declarations of their own: kept content under them that uses a
  // prefix they declare carries the declaration itself, overriding the root's binding.
  const struct {
    const char* Name;
    std::string Xml;
    std::string Kept;  // as written
  } cases[] = {
      {"declared on the holder",
       "<row><c:extLst><c:ext uri=\"{X}\" xmlns:q=\"urn:q\"><q:foo q:a=\"1\"><q:bar/></q:foo>"
       "</c:ext></c:extLst></row>",
       "<q:foo q:a=\"1\" xmlns:q=\"urn:q\" >\r<q:bar/>\r</q:foo>"},
      {"declared above the holder, the root binding the prefix elsewhere",
       "<row xmlns:q=\"urn:other\"><c:extLst xmlns:q=\"urn:q\"><c:ext uri=\"{X}\"><q:foo/>"
       "</c:ext></c:extLst></row>",
       "<q:foo xmlns:q=\"urn:q\" />"},
      {"default namespace declared on the holder",
       "<row><c:extLst><c:ext uri=\"{X}\" xmlns=\"urn:q\"><foo/></c:ext></c:extLst></row>",
       "<foo xmlns=\"urn:q\" />"},
      {"declared on the root: kept there",
       "<row xmlns:q=\"urn:q\"><c:extLst><c:ext uri=\"{X}\">"
       "<q:foo/></c:ext></c:extLst></row>",
       "<q:foo/>"},
      {"declared by the kept content itself",
       "<row><c:extLst><c:ext uri=\"{X}\"><q:foo "
       "xmlns:q=\"urn:q\"><q:bar/></q:foo></c:ext></c:extLst></row>",
       "<q:foo xmlns:q=\"urn:q\" >\r<q:bar/>\r</q:foo>"},
  };
  for (const auto& c : cases) {
    TXPGDocFeatureTest doc(nullptr);
    XpgLoadDoc(doc, c.Xml);
    const std::string saved = XpgSaveDoc(doc);
    EXPECT_THAT(saved, HasSubstr(c.Kept)) << c.Name << "\n" << saved;
  }
}

TEST(XpgGeneratorFeatures, KeptContentComesBackAtAnyDepthWithItsDeclarations) {
  TXPGDocFeatureTest doc(nullptr);
  const std::string kept =
      "<c14:foo xmlns:c14=\"urn:c14\" a=\"1 &amp; 2\" >text"
      "<c14:bar b=\"2\" >\r<c14:baz/>\r</c14:bar>\r</c14:foo>\r";
  XpgLoadDoc(doc, "<row xmlns:c=\"urn:feature:chart\"><c:extLst><c:ext uri=\"{X}\">" + kept +
                      "</c:ext></c:extLst></row>");
  EXPECT_EQ(doc.Errors().LastMessage(), "");
  EXPECT_THAT(XpgSaveDoc(doc), HasSubstr("<c:ext uri=\"{X}\" >\r" + kept + "</c:ext>"));
}

TEST(XpgGeneratorFeatures, KeptContentOfAnyDepthIsWrittenAndFreedWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::string xml = "<row xmlns:c=\"urn:feature:chart\"><c:extLst><c:ext>";
  for (int i = 0; i < kDepth; ++i) xml += "<k>";
  for (int i = 0; i < kDepth; ++i) xml += "</k>";
  xml += "</c:ext></c:extLst></row>";
  TXPGDocFeatureTest doc(nullptr);
  XpgLoadDoc(doc, xml);
  const std::string saved = XpgSaveDoc(doc);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '<') - 1,
            2 * (kDepth - 1) + 1 + 7);  // the kept levels (the innermost empty), then row, c:extLst
                                        // and c:ext with both tags, c:idx empty
}

TEST(XpgGeneratorFeatures, ClassesAreFoundByName) {
  const auto& info = UnitInfo();
  EXPECT_EQ(info.Name, "xpgFeatureTest");
  ASSERT_NE(info.FindClass("CT_MergeCell"), nullptr);
  EXPECT_EQ(info.FindClass("TCT_MergeCell"), info.FindClass("CT_MergeCell"));
  EXPECT_EQ(info.FindClass("EG_Shared"), nullptr);  // groups are no elements
  EXPECT_EQ(info.FindClass("CT_Nothing"), nullptr);
  TXPGDocBase owner;
  auto element = info.FindClass("CT_MergeCell")->Create(&owner);
  static_cast<TCT_MergeCell&>(*element).SetRef("B2");
  element->CheckAssigned();
  const std::string xml = XpgAttributesXml(
      [&](TXpgWriteXML& writer) { info.FindClass("CT_MergeCell")->Write(*element, writer, "m"); });
  EXPECT_THAT(xml, HasSubstr("<m ref=\"B2\" />"));
}

TEST(XpgGeneratorFeatures, StreamedItemsAreKeptAndReplayedInOrder) {
  const auto& info = *UnitInfo().FindClass("CT_Cell");
  TXPGKeptItems kept(UnitInfo(), info);
  TXPGDocFeatureTest doc(nullptr);
  doc.GetRow().SetOnReadC([&](TCT_Cell& cell) { kept.Keep(cell); });
  XpgLoadDoc(
      doc,
      "<row><c r=\"A1\" s=\"2\" x:id=\"rId4\"><v>1</v><f anchor=\"b\">A2&amp;\"_x0041_\"</f></c>"
      "<c r=\"B1\"><v/></c><c/></row>");
  ASSERT_EQ(kept.Count(), 3);

  TXPGDocFeatureTest copy(nullptr);
  std::vector<bool> probes;
  copy.GetRow().SetOnWriteC([&](TCT_Cell* cell, bool& more) {
    bool left = false;
    kept.Replay(nullptr, left);  // a probe hands out nothing
    probes.push_back(left);
    kept.Replay(cell, more);
  });
  const std::string xml = XpgSaveDoc(copy);
  EXPECT_THAT(probes, ElementsAre(true, true, true, false));
  EXPECT_THAT(xml, HasSubstr("<c r=\"A1\" s=\"2\" r:id=\"rId4\" >\r<v>1</v>\r"
                             "<f anchor=\"b\" >A2&amp;&quot;_x0041_&quot;</f>\r</c>\r"
                             "<c r=\"B1\" />\r"));
  // The empty third cell has nothing assigned: the container skips it.
  EXPECT_EQ(xml.find("<c/>"), std::string::npos);
}

// A reader that puts its own object in place of the current one for one tag name, as the
// reader of a unit does for alternate content.
class TSubstitutingReader : public TXPGReader {
 public:
  using TXPGReader::TXPGReader;
  class TTaker : public TXPGBase {
   public:
    TTaker() : TXPGBase(nullptr, 0, 0) {}
    TXPGBase* HandleElement(TXPGReader& reader) override {
      Names.emplace_back(reader.GetQName());
      return this;
    }
    std::vector<std::string> Names;
  };
  TTaker Taker;

 protected:
  TXPGBase* Substitute(TXPGBase* current) override {
    return GetLocalName() == "Alternate" ? &Taker : current;
  }
};

TEST(XpgGeneratorFeatures, AReaderMaySubstituteTheCurrentObject) {
  TXPGDocFeatureTest doc(nullptr);
  TSubstitutingReader reader(doc.Errors(), doc.Root());
  TMemoryStream stream;
  XpgFillStream(stream, "<row><Alternate><x/></Alternate><t>after</t></row>");
  (void)reader.Parse(stream);
  EXPECT_THAT(reader.Taker.Names, ElementsAre("Alternate", "x"));
  EXPECT_THAT(doc.GetRow().T().GetDelimitedText(), "after");  // back to the row after it
}

// The image store of drawings, as a workbook model would implement it.
class TImageStoreDouble : public TXPGImageStore {
 public:
  int FindImage(std::string_view drawing, std::string_view rId) const override {
    const auto found = FImages.find(std::string(drawing) + "|" + std::string(rId));
    return found == FImages.end() ? -1 : found->second;
  }
  std::string SaveImage(int image) override {
    if (FWritten.insert(image).second) ++PartsWritten;
    return "rId" + std::to_string(image + 1);
  }
  TOPC_XLSX* Package() const override { return nullptr; }
  std::map<std::string, int> FImages = {{"xl/drawings/drawing1.xml|rId1", 0},
                                        {"xl/drawings/drawing2.xml|rId1", 1}};
  std::set<int> FWritten;
  int PartsWritten = 0;
};

TEST(XpgGeneratorFeatures, DocumentsCarryTheirConstructorArgumentsAndEvents) {
  TImageStoreDouble store;
  TXPGDocFeatureTest doc(&store);
  ASSERT_EQ(doc.Images(), &store);
  // Two drawings, both with "rId1": the drawing part tells their pictures apart.
  EXPECT_EQ(doc.Images()->FindImage("xl/drawings/drawing1.xml", "rId1"), 0);
  EXPECT_EQ(doc.Images()->FindImage("xl/drawings/drawing2.xml", "rId1"), 1);
  EXPECT_EQ(doc.Images()->FindImage("xl/drawings/drawing3.xml", "rId1"), -1);
  EXPECT_EQ(doc.Images()->SaveImage(1), "rId2");
  EXPECT_EQ(doc.Images()->SaveImage(1), "rId2");
  EXPECT_EQ(store.PartsWritten, 1);
  int saved = 0;
  doc.SetOnSaved([&](int parts) { saved = parts; });
  doc.OnSaved()(3);
  EXPECT_EQ(saved, 3);
}

}  // namespace
}  // namespace ssruntime::xpgFeatureTest
