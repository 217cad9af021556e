// The classes of comments, tables, external links, filters, protection, part references,
// conditional formats, validations and workbook extras: what each keeps, drops and always
// writes, read from small fragments or parts and written back.
#include "spreadsheet/spreadsheetml/tests/XlsxFragmentSupport.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Used where whole parts are loaded. The fragments given to CheckCases carry no default namespace;
// they are read with the namespaces of the unit.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds the full message that a case expects: kind "Attribute" and name "other" give Row 0:
// Unknown Attribute "other". The row number is fixed at 0, as none of these inputs reads rows of a
// sheet.
std::string Unknown(const std::string& kind, const std::string& name) {
  return "Row 0: Unknown " + kind + " \"" + name + "\"";
}

// ------------------------------------------------------------------------------- comments

std::string SaveComments(TXPGDocXLSX& doc) {
  // Unlike Body in the sheet data tests, this keeps the root tag, so the namespace declarations on
  // it are part of the comparison.
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(TCT_Comments));
  return WithoutDeclaration(out.ToString());
}

// The events hand over one comment object that is filled anew, so a handler must copy what it
// needs before it returns. The second comment proves the emptying: it has no authorId and no guid
// and must not show the 2 and {G} of the first.
TEST(XlsxComments, EachReadEventHoldsThatCommentOnly) {
  TXPGDocXLSX doc;
  std::vector<std::string> read;
  auto& list = doc.GetComments().CommentList();
  list.SetOnReadItem([&](TCT_Comment& c) {
    // The fields are reference, author, guid, plain text and number of runs. A1 keeps its text in
    // a run, so its plain text is empty and the count is 1; B2 has it the other way round.
    read.push_back(c.Ref() + "/" + std::to_string(c.AuthorId()) + "/" + c.Guid() + "/" +
                   c.RichText().T() + "/" + std::to_string(c.RichText().R().Count()));
  });
  ssruntime::XpgLoadDoc(doc, std::string("<comments xmlns=\"") + kMain +
                                 R"("><authors><author>Ann</author><author/>)"
                                 R"(<author> </author></authors><commentList>)"
                                 R"(<comment ref="A1" authorId="2" guid="{G}"><text><r><t>x</t>)"
                                 R"(</r></text></comment><comment ref="B2"><text><t>plain</t>)"
                                 R"(</text></comment></commentList></comments>)");
  EXPECT_THAT(read, ElementsAre("A1/2/{G}//1", "B2/0//plain/0"));
  const auto& authors = doc.GetComments().Authors().Author();
  // An assertion that stops the test, because the lines after it index into the list. Empty and
  // blank authors must be kept: authorId is a position in this list, and A1 with authorId 2 would
  // point past the end if the empty author were dropped.
  ASSERT_EQ(authors.GetCount(), 3);
  EXPECT_EQ(authors.GetItems(1), "");
  EXPECT_EQ(authors.GetItems(2), " ");
  // Emptied after the last event: nothing of it is written as the first comment.
  EXPECT_TRUE(list.Item().Ref().empty());
  EXPECT_EQ(list.Item().RichText().T(), "");
}

// Two cases must be told apart by the writer: a comment with nothing assigned is left out and the
// next one is asked for, while a comment with any value is written with both ref and authorId,
// even when one of them is empty or 0.
TEST(XlsxComments, WriterSkipsEmptyCommentsAndAlwaysWritesTheList) {
  TXPGDocXLSX doc;
  // Nothing assigned: still the document element with its list, never a bare declaration.
  EXPECT_EQ(SaveComments(doc), "<comments><commentList></commentList></comments>");
  doc.GetComments().Authors().Author().Add("Ann");
  int call = 0;
  std::vector<bool> clearedBefore;
  doc.GetComments().CommentList().SetOnWriteItem([&](TCT_Comment* c, bool& more) {
    // Recorded before anything is assigned in this call, so it shows what the writer hands over.
    // There are four calls, three that answer and the last that ends the list, hence four times
    // true below.
    clearedBefore.push_back(c->Ref().empty() && c->AuthorId() == 0 && c->RichText().T().empty());
    switch (call++) {
      case 0:
        c->SetAuthorId(1);  // no ref: written empty
        break;
      case 1:
        break;  // nothing assigned: skipped, asked again
      case 2:
        c->SetRef("C3");
        c->SetGuid("{G}");
        c->RichText().SetT("hi");
        break;
      default:
        // Returns without touching "more", which ends the list.
        return;
    }
    // Reached in the second call too, although nothing was assigned there; an empty comment is
    // skipped without being taken for the end.
    more = true;
  });
  EXPECT_EQ(SaveComments(doc),
            R"(<comments><authors><author>Ann</author></authors><commentList>)"
            R"(<comment ref="" authorId="1"/><comment ref="C3" authorId="0" guid="{G}">)"
            R"(<text><t>hi</t></text></comment></commentList></comments>)");
  EXPECT_THAT(clearedBefore, ElementsAre(true, true, true, true));
}

// ------------------------------------------------------------------------- external links

namespace xl = spreadsheetml::xpgParseXLinks;

// This document is saved without naming a root type, unlike TXPGDocXLSX, which needs one.
std::string SaveLink(xl::TXPGDocXLink& doc) {
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out);
  return WithoutDeclaration(out.ToString());
}

// Covers what is kept, dropped or changed on the way through: the cell type "n" is left out, a
// missing item name becomes "0", and rows and cols of the DDE values are not written back.
TEST(ExternalLinks, ReadAndWrittenBackWithWhatTheyMean) {
  xl::TXPGDocXLink doc;
  std::vector<std::string> errors;
  doc.Errors().SetOnError([&](ssruntime::TXpgPErrors& e) { errors.push_back(e.LastMessage()); });
  // Both prefixes stand for the same namespace "R", so the id under q is not refused for its
  // namespace but for its prefix.
  ssruntime::XpgLoadDoc(
      doc, std::string("<externalLink xmlns=\"") + kMain +
               R"(" xmlns:r="R" xmlns:q="R"><externalBook q:id="rId9" other="1">)"
               R"(<definedNames><definedName name="First" refersTo="A!$A$1" sheetId="0"/>)"
               R"(<definedName name="Book"/><definedName/></definedNames><sheetDataSet>)"
               R"(<sheetData sheetId="0"><row r="0"><cell r="A1" t="d"><v>2024-03-01</v></cell>)"
               R"(<cell r="B1" t="n"><v>1</v></cell><cell r="C1" t="bogus"/></row></sheetData>)"
               R"(</sheetDataSet></externalBook><ddeLink ddeService="S" ddeTopic="T"><ddeItems>)"
               R"(<ddeItem><values rows="1" cols="1"><value t="str"><val>v</val></value>)"
               R"(</values></ddeItem></ddeItems></ddeLink></externalLink>)");
  const auto& book = doc.GetExternalLink().ExternalBook();
  EXPECT_EQ(book.Id(), "");  // the id is taken only under the name r:id
  EXPECT_EQ(book.DefinedNames().DefinedName().GetItems(0).SheetId(), 0);
  // A name without a scope holds -1, which leaves 0 free to mean the first sheet. With 0 as the
  // default, the scope of "First" could not be told from that of "Book", and one of them would be
  // written wrongly.
  EXPECT_EQ(book.DefinedNames().DefinedName().GetItems(1).SheetId(), -1);
  const auto& cells = book.SheetDataSet().SheetData().GetItems(0).Row().GetItems(0).Cell();
  EXPECT_EQ(xl::kST_CellTypeLiterals[cells.GetItems(0).T()], "d");
  EXPECT_EQ(cells.GetItems(1).T(), 1);  // "n" keeps its ordinal
  // An unknown cell type raises a message made of a type prefix and the value, but the cell itself
  // is kept and later written without t. As this is the single message, the attributes q:id and
  // other raise none.
  EXPECT_THAT(errors, ElementsAre(HasSubstr("stectbogus")));
  // A book and a DDE link both written, book first; the date cell unchanged, n left out; a
  // name scoped to the first sheet keeps sheetId 0; an item without a name is "0".
  EXPECT_EQ(SaveLink(doc),
            R"(<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="R" xmlns:q="R"><externalBook r:id=""><definedNames>)"
            R"(<definedName name="First" refersTo="A!$A$1" sheetId="0"/>)"
            R"(<definedName name="Book"/><definedName name=""/></definedNames><sheetDataSet>)"
            R"(<sheetData sheetId="0"><row r="0"><cell r="A1" t="d"><v>2024-03-01</v></cell>)"
            R"(<cell r="B1"><v>1</v></cell><cell r="C1"/></row></sheetData></sheetDataSet>)"
            R"(</externalBook><ddeLink ddeService="S" ddeTopic="T"><ddeItems><ddeItem name="0">)"
            R"(<values><value t="str"><val>v</val></value></values></ddeItem></ddeItems>)"
            R"(</ddeLink></externalLink>)");
}

TEST(ExternalLinks, FilledByTheWriter) {
  xl::TXPGDocXLink doc;
  // Nothing was loaded, so there are no declarations to carry over and the default namespace has
  // to be added by hand.
  doc.Root().Namespaces().AddNameValue("xmlns", kMain);
  auto& book = doc.GetExternalLink().ExternalBook();
  book.SetId("rId1");
  // A sheet's data in a link is written even with no rows and sheetId 0, so the entry for a sheet
  // is not lost.
  book.SheetDataSet().SheetData().Add();  // sheetId 0, nothing else: still written
  auto& name = book.DefinedNames().DefinedName().Add();
  name.SetName("N");
  // Differs from the default of -1 and is therefore written as sheetId="0".
  name.SetSheetId(0);
  // Adding the item is enough for the whole DDE link to be written: service and topic come out as
  // empty attributes and the item gets the name "0".
  doc.GetExternalLink().DdeLink().DdeItems().DdeItem().Add();
  // Compared as a part of the output, so the root tag and its declarations are left out of this
  // check.
  EXPECT_THAT(SaveLink(doc),
              HasSubstr(R"(<externalBook r:id="rId1"><definedNames><definedName name="N" )"
                        R"(sheetId="0"/></definedNames><sheetDataSet><sheetData sheetId="0"/>)"
                        R"(</sheetDataSet></externalBook><ddeLink ddeService="" ddeTopic="">)"
                        R"(<ddeItems><ddeItem name="0"/></ddeItems></ddeLink>)"));
}

// ------------------------------------------------------------------------------- tables

std::string SaveTable(TXPGDocXLSX& doc) {
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(TCT_Table));
  return WithoutDeclaration(out.ToString());
}

// The input mixes values that must survive as they are with some that must go. dataDxfId "007" and
// "01" keep their leading zeros, an empty name is written, and the second column stays without an
// id; the count of the columns and the empty totalsRowFormula are dropped.
TEST(XlsxTable, AttributesOnceAfterALoadAndDefaultsAfterClear) {
  TXPGDocXLSX doc;
  ssruntime::XpgLoadDoc(
      doc,
      std::string("<table xmlns=\"") + kMain +
          R"(" id="3" displayName="T" ref="A1:B3" tableType="queryTable" )"
          R"(headerRowCount="0" totalsRowShown="0" dataDxfId="007" connectionId="2">)"
          R"(<tableColumns count="0"><tableColumn id="1" name="" dataDxfId="01"/>)"
          R"(<tableColumn><calculatedColumnFormula array="1">A2&amp;B2</calculatedColumnFormula>)"
          R"(<totalsRowFormula/><xmlColumnPr mapId="0" xpath="" xmlDataType="integer"/>)"
          R"(</tableColumn></tableColumns></table>)");
  const std::string saved = SaveTable(doc);
  EXPECT_EQ(saved,
            R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(id="3" displayName="T" ref="A1:B3" tableType="queryTable" headerRowCount="0" )"
            R"(totalsRowShown="0" dataDxfId="007" connectionId="2"><tableColumns>)"
            R"(<tableColumn id="1" name="" dataDxfId="01"/><tableColumn>)"
            R"(<calculatedColumnFormula array="1">A2&amp;B2</calculatedColumnFormula>)"
            R"(<xmlColumnPr mapId="0" xpath="" xmlDataType="integer"/></tableColumn>)"
            R"(</tableColumns></table>)");
  // Saving must leave the document unchanged: a second save gives the same text, with the
  // attributes and declarations once.
  EXPECT_EQ(SaveTable(doc), saved);
  auto& table = doc.GetTable();
  table.Clear();
  // The declarations that came with the load belong to the document's root, not to the table, so
  // they are cleared separately; otherwise xmlns would still stand in the expected tag below.
  doc.Root().Namespaces().Clear();
  table.SetId(1);
  table.SetDisplayName("Items");
  table.SetRef("A1:C4");
  // Three attributes and an empty tag: the columns are gone, and headerRowCount and totalsRowShown
  // are back at their defaults rather than at the 0 that was loaded.
  EXPECT_EQ(SaveTable(doc), R"(<table id="1" displayName="Items" ref="A1:C4"/>)");
}

// ----------------------------------------------------------------- filters and sort states

TEST(XlsxAutoFilter, CriteriaColumnsAndSortConditions) {
  // A case that gives no list of errors expects none, so values dropped here are dropped silently,
  // such as top="1" and iconSet="3Arrows". Boolean and numeric values of 0 are kept where they
  // differ from "not set": top="0" is written and brings val="0" with it, and dxfId="0" is kept as
  // well.
  CheckCases({
      {"an unset column is written with colId 0; an autofilter of such a column alone counts "
       "nothing",
       "CT_AutoFilter", R"(<autoFilter ref="A1:B2"><filterColumn/></autoFilter>)",
       R"(<autoFilter ref="A1:B2"><filterColumn colId="0"/></autoFilter>)"},
      {"two criteria: filters before top10", "CT_FilterColumn",
       R"(<filterColumn colId="2"><top10 val="5"/><filters><filter val="x"/></filters>)"
       R"(</filterColumn>)",
       R"(<filterColumn colId="2"><filters><filter val="x"/></filters><top10 val="5"/>)"
       R"(</filterColumn>)"},
      {"top10 percent with val only; top false with val 0", "CT_FilterColumn",
       R"(<filterColumn><top10 percent="1" val="7" top="1"/></filterColumn>)",
       R"(<filterColumn colId="0"><top10 percent="1" val="7"/></filterColumn>)"},
      {"top10 top false", "CT_Top10", R"(<top10 top="0"/>)", R"(<top10 top="0" val="0"/>)"},
      {"colorFilter dxfId 0 kept", "CT_ColorFilter", R"(<colorFilter dxfId="0"/>)",
       R"(<colorFilter dxfId="0"/>)"},
      {"colorFilter without dxfId", "CT_ColorFilter", R"(<colorFilter cellColor="0"/>)",
       R"(<colorFilter cellColor="0"/>)"},
      {"dynamicFilter without type", "CT_DynamicFilter", R"(<dynamicFilter val="2.5"/>)",
       R"(<dynamicFilter val="2.5"/>)"},
      {"customFilters in order, and", "CT_CustomFilters",
       R"(<customFilters and="1"><customFilter operator="greaterThan" val="1"/>)"
       R"(<customFilter val="b"/></customFilters>)",
       R"(<customFilters and="1"><customFilter operator="greaterThan" val="1"/>)"
       R"(<customFilter val="b"/></customFilters>)"},
      {"dateGroupItem year always, the rest when set", "CT_Filters",
       R"(<filters calendarType="japan"><dateGroupItem month="2" dateTimeGrouping="day"/>)"
       R"(</filters>)",
       R"(<filters calendarType="japan"><dateGroupItem year="0" month="2" )"
       R"(dateTimeGrouping="day"/></filters>)"},
      {"sortCondition with ref only, an empty one without attributes", "CT_SortState",
       R"(<sortState ref="A1:A9"><sortCondition ref="A2:A9"/><sortCondition/>)"
       R"(<sortCondition sortBy="icon" iconSet="3Arrows" dxfId="0" iconId="1" ref="B2"/>)"
       R"(</sortState>)",
       R"(<sortState ref="A1:A9"><sortCondition ref="A2:A9"/><sortCondition/>)"
       R"(<sortCondition sortBy="icon" ref="B2" dxfId="0" iconId="1"/></sortState>)"},
  });
  // Cleared, a filled autofilter is unassigned.
  ssruntime::TXPGDocBase owner;
  // Built directly on an owner instead of by class name. The owner is declared first and so
  // outlives the filter.
  TCT_AutoFilter filter(&owner);
  filter.SetRef("A1");
  filter.FilterColumn().Add().SetColId(1);
  filter.SortState().SetRef("A1");
  filter.SortState().SetSortMethod(kST_SortMethod_stroke);
  // Has to reach the objects inside as well: the column, the sort reference and the sort method
  // were set one level down. A method left over would make the next filter write a sortState it
  // was not given.
  filter.Clear();
  EXPECT_EQ(filter.CheckAssigned(), 0);
  EXPECT_EQ(filter.SortState().SortMethod(), kST_SortMethod_none);
}

// ------------------------------------------------------------- protection and sheet extras

TEST(XlsxProtection, PasswordsHashesAndAlwaysWrittenAttributes) {
  // Passwords go through a number: they are read as hexadecimal and written with four upper-case
  // digits. "0F0" is 240 and comes back as "00F0", whereas "XYZ1" gives 0, which counts as no
  // password, and raises no message. The attributes follow the writer's order, so sheet comes
  // before formatCells whatever the input had. A range with nothing set stays an empty tag, but
  // one with a name gets sqref="" too.
  CheckCases({
      {"sheet then formatCells, nothing else", "CT_SheetProtection",
       R"(<sheetProtection formatCells="0" sheet="1"/>)",
       R"(<sheetProtection sheet="1" formatCells="0"/>)"},
      {"a four-digit password in upper case; one below 0x1000 keeps four digits",
       "CT_ProtectedRanges",
       R"(<protectedRanges><protectedRange password="cc1a" sqref="A1" name="a"/>)"
       R"(<protectedRange password="0F0" sqref="A1 B2" name="b"/></protectedRanges>)",
       R"(<protectedRanges><protectedRange password="CC1A" sqref="A1" name="a"/>)"
       R"(<protectedRange password="00F0" sqref="A1 B2" name="b"/></protectedRanges>)"},
      {"password 0, empty or not hexadecimal is not written", "CT_SheetProtection",
       R"(<sheetProtection password="XYZ1" objects="1"/>)", R"(<sheetProtection objects="1"/>)"},
      {"the later hashes are kept after the first-edition attributes", "CT_SheetProtection",
       R"(<sheetProtection spinCount="100000" saltValue="c2E=" hashValue="aA==" )"
       R"(algorithmName="SHA-512" sheet="1"/>)",
       R"(<sheetProtection sheet="1" algorithmName="SHA-512" hashValue="aA==" )"
       R"(saltValue="c2E=" spinCount="100000"/>)"},
      {"a range with a name and no sqref; a hashed range keeps its hash", "CT_ProtectedRanges",
       R"(<protectedRanges><protectedRange name="n"/><protectedRange/>)"
       R"(<protectedRange name="h" sqref="C3" algorithmName="SHA-512" hashValue="aA=="/>)"
       R"(</protectedRanges>)",
       R"(<protectedRanges><protectedRange sqref="" name="n"/><protectedRange/>)"
       R"(<protectedRange sqref="C3" name="h" algorithmName="SHA-512" hashValue="aA=="/>)"
       R"(</protectedRanges>)"},
      {"scenarios: no sqref when empty; inputCells numFmtId 0 not written", "CT_Scenarios",
       R"(<scenarios show="2"><scenario name="s"><inputCells r="A1" val="1" numFmtId="0"/>)"
       R"(</scenario></scenarios>)",
       R"(<scenarios show="2"><scenario name="s"><inputCells r="A1" val="1"/></scenario>)"
       R"(</scenarios>)"},
      {"scenarios: sqref after current and show", "CT_Scenarios",
       R"(<scenarios sqref="A1 B2" current="1"/>)", R"(<scenarios current="1" sqref="A1 B2"/>)"},
      {"dataConsolidate with sum alone is not written", "CT_DataConsolidate",
       R"(<dataConsolidate function="sum"/>)", R"(<dataConsolidate/>)"},
      {"dataConsolidate max", "CT_DataConsolidate", R"(<dataConsolidate function="max"/>)",
       R"(<dataConsolidate function="max"/>)"},
      {"dataRefs looks at its first attribute only",
       "CT_DataRefs",
       R"(<dataRefs other="1" count="2"/>)",
       R"(<dataRefs/>)",
       {Unknown("Attribute", "other")}},
      {"ignoredError: sqref always once another is set", "CT_IgnoredErrors",
       R"(<ignoredErrors><ignoredError formula="1"/><ignoredError/></ignoredErrors>)",
       R"(<ignoredErrors><ignoredError sqref="" formula="1"/><ignoredError/></ignoredErrors>)"},
  });
}

// -------------------------------------------------------------------- part references etc.

TEST(XlsxSheetObjects, RelationshipIdsObjectsAndSmartTags) {
  // Here the id is accepted under another prefix, in contrast to the external book above. It is
  // written as r:id, so xmlns:r is added next to the declaration that was read. For the legacy
  // drawing the first attribute decides: ref is reported, the id behind it is not read, and
  // r:id="" is still written. Objects and controls get their required attributes, as 0 or empty,
  // as soon as another one is set.
  CheckCases({
      {"an id under another prefix is read and written as r:id", "CT_Drawing",
       R"(<drawing xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
       R"( rel:id="rId3"/>)",
       R"(<drawing xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
       R"( r:id="rId3"/>)"},
      {"another first attribute is unknown and the id stays empty",
       "CT_LegacyDrawing",
       R"(<legacyDrawing ref="x" r:id="rId1"/>)",
       R"(<legacyDrawing r:id=""/>)",
       {Unknown("Attribute", "ref")}},
      {"tableParts count is the stored value", "CT_TableParts",
       R"(<tableParts count="2"><tablePart r:id="rId1"/><tablePart r:id="rId2"/></tableParts>)",
       R"(<tableParts count="2"><tablePart r:id="rId1"/><tablePart r:id="rId2"/></tableParts>)"},
      {"oleObject: shapeId 0 with a progId; oleUpdate kept", "CT_OleObjects",
       R"(<oleObjects><oleObject progId="P"/><oleObject oleUpdate="OLEUPDATE_ONCALL" )"
       R"(shapeId="5"/></oleObjects>)",
       R"(<oleObjects><oleObject progId="P" shapeId="0"/><oleObject )"
       R"(oleUpdate="OLEUPDATE_ONCALL" shapeId="5"/></oleObjects>)"},
      {"control: shapeId and r:id always", "CT_Controls",
       R"(<controls><control name="B"/></controls>)",
       R"(<controls><control shapeId="0" r:id="" name="B"/></controls>)"},
      {"webPublishItem: id, divId and destinationFile always", "CT_WebPublishItems",
       R"(<webPublishItems><webPublishItem title="t"/></webPublishItems>)",
       R"(<webPublishItems><webPublishItem id="0" divId="" destinationFile="" title="t"/>)"
       R"(</webPublishItems>)"},
      {"cellSmartTag type 0 alone is empty; with deleted it carries type 0", "CT_CellSmartTags",
       R"(<cellSmartTags r="A1"><cellSmartTag type="0"/><cellSmartTag deleted="1"/>)"
       R"(</cellSmartTags>)",
       R"(<cellSmartTags r="A1"><cellSmartTag/><cellSmartTag type="0" deleted="1"/>)"
       R"(</cellSmartTags>)"},
  });
}

// --------------------------------------------------- conditional formats and validations

TEST(XlsxConditionalFormats, RulesValuesAndBars) {
  // The cfvo entries decide whether a bar has content: with none, its colour is dropped, and with
  // two, a colour is written even if it is empty. In the first rule an empty formula is kept,
  // since the position of a formula matters, while an empty colorScale is dropped. Priority 0
  // appears there because type and dxfId are set.
  CheckCases({
      {"dxfId 0 kept, priority written once another attribute is", "CT_CfRule",
       R"(<cfRule type="expression" dxfId="0"><formula>A1&gt;1</formula><formula/>)"
       R"(<colorScale/></cfRule>)",
       R"(<cfRule type="expression" dxfId="0" priority="0"><formula>A1&gt;1</formula>)"
       R"(<formula></formula></cfRule>)"},
      {"a rule without dxfId writes none", "CT_CfRule", R"(<cfRule priority="2"/>)",
       R"(<cfRule priority="2"/>)"},
      {"a bar with a colour and no cfvo holds nothing", "CT_DataBar",
       R"(<dataBar minLength="0"><color rgb="FF00FF00"/></dataBar>)",
       R"(<dataBar minLength="0"></dataBar>)"},
      {"a bar with two cfvo and no colour writes an empty colour", "CT_DataBar",
       R"(<dataBar><cfvo type="min"/><cfvo type="max"/></dataBar>)",
       R"(<dataBar><cfvo type="min"/><cfvo type="max"/><color/></dataBar>)"},
      {"an iconSet at its defaults without cfvo is not written", "CT_CfRule",
       R"(<cfRule priority="1"><iconSet iconSet="3TrafficLights1"/></cfRule>)",
       R"(<cfRule priority="1"/>)"},
      {"pivot with an empty sqref", "CT_ConditionalFormatting",
       R"(<conditionalFormatting pivot="1"><cfRule priority="1"/></conditionalFormatting>)",
       R"(<conditionalFormatting pivot="1"><cfRule priority="1"/></conditionalFormatting>)"},
  });
}

// XML readers turn a plain line break or tab in an attribute into a blank, so the writer has to
// put these out as character references for a multi-line prompt to survive the next load. The
// count is carried over and not worked out: 5 stays 5 with one validation. An operator of
// "between" is the default and is left out.
TEST(XlsxDataValidations, DefaultsAlwaysWrittenSqrefAndLineBreaks) {
  CheckCases({
      {"whole between: type, no operator, then sqref and formula1", "CT_DataValidation",
       R"(<dataValidation operator="between" type="whole" sqref="A1"><formula1>1</formula1>)"
       R"(</dataValidation>)",
       R"(<dataValidation type="whole" sqref="A1"><formula1>1</formula1></dataValidation>)"},
      {"no sqref: empty once another attribute is set", "CT_DataValidation",
       R"(<dataValidation allowBlank="1"/>)", R"(<dataValidation allowBlank="1" sqref=""/>)"},
      {"only formula1: no attributes", "CT_DataValidations",
       R"(<dataValidations><dataValidation><formula1>"a,b"</formula1></dataValidation>)"
       R"(</dataValidations>)",
       R"(<dataValidations><dataValidation><formula1>&quot;a,b&quot;</formula1>)"
       R"(</dataValidation></dataValidations>)"},
      {"multi-line prompt and error keep CR, LF and TAB", "CT_DataValidation",
       "<dataValidation sqref=\"A1\" prompt=\"a&#13;&#10;b\" error=\"c&#10;d&#9;e\"/>",
       "<dataValidation error=\"c&#10;d&#9;e\" prompt=\"a&#13;&#10;b\" sqref=\"A1\"/>"},
      {"the stored count", "CT_DataValidations",
       R"(<dataValidations count="5"><dataValidation sqref="A1"/></dataValidations>)",
       R"(<dataValidations count="5"><dataValidation sqref="A1"/></dataValidations>)"},
  });
}

// ------------------------------------------------------------------------ workbook extras

TEST(XlsxWorkbookExtras, DefaultsAndAlwaysWrittenAttributes) {
  // Two rules meet here. A value equal to its default is dropped, so an element with nothing else
  // becomes an empty tag; once something else is set, the required attributes follow as 0 or
  // empty. For the view "v", the name brings guid, both window sizes and activeSheetId with it,
  // but showComments="commIndicator" is dropped as the default, while "commNone" of "w" is
  // written.
  CheckCases({
      {"builtInGroupCount 16 alone counts nothing; items written without it", "CT_FunctionGroups",
       R"(<functionGroups builtInGroupCount="16"><functionGroup name="F"/></functionGroups>)",
       R"(<functionGroups><functionGroup name="F"/></functionGroups>)"},
      {"webPublishing: dpi only", "CT_WebPublishing", R"(<webPublishing dpi="120"/>)",
       R"(<webPublishing dpi="120"/>)"},
      {"webPublishing: the defaults", "CT_WebPublishing",
       R"(<webPublishing targetScreenSize="800x600" css="1"/>)", R"(<webPublishing/>)"},
      {"fileRecoveryPr with autoRecover 1 only is empty", "CT_FileRecoveryPr",
       R"(<fileRecoveryPr autoRecover="1"/>)", R"(<fileRecoveryPr/>)"},
      {"customWorkbookView with a name", "CT_CustomWorkbookViews",
       R"(<customWorkbookViews><customWorkbookView name="v" showComments="commIndicator"/>)"
       R"(<customWorkbookView name="w" showComments="commNone"/></customWorkbookViews>)",
       R"(<customWorkbookViews><customWorkbookView name="v" guid="" windowWidth="0" )"
       R"(windowHeight="0" activeSheetId="0"/><customWorkbookView name="w" guid="" )"
       R"(windowWidth="0" windowHeight="0" activeSheetId="0" showComments="commNone"/>)"
       R"(</customWorkbookViews>)"},
      {"pivotCache cacheId 0 with an id", "CT_PivotCaches",
       R"(<pivotCaches><pivotCache cacheId="0" r:id="rId3"/></pivotCaches>)",
       R"(<pivotCaches><pivotCache cacheId="0" r:id="rId3"/></pivotCaches>)"},
      {"smartTagPr at its defaults", "CT_SmartTagPr", R"(<smartTagPr show="all" embed="0"/>)",
       R"(<smartTagPr/>)"},
      {"webPublishObject with an id", "CT_WebPublishObjects",
       R"(<webPublishObjects><webPublishObject id="4"/></webPublishObjects>)",
       R"(<webPublishObjects><webPublishObject id="4" divId="" destinationFile=""/>)"
       R"(</webPublishObjects>)"},
  });
}

// ------------------------------------------------------------ chartsheets and dialogsheets

std::string SaveRoot(TXPGDocXLSX& doc, const std::type_info& root) {
  // The root is chosen by its type, so one document can be asked for its chartsheet, dialogsheet
  // or worksheet in turn.
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, root);
  return WithoutDeclaration(out.ToString());
}

TEST(XlsxChartsheet, ViewsProtectionAndCustomViews) {
  TXPGDocXLSX doc;
  // One view at its defaults is written with its workbookViewId: a chartsheet needs a view.
  ssruntime::XpgLoadDoc(doc, std::string("<chartsheet xmlns=\"") + kMain +
                                 R"("><sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
                                 R"(</chartsheet>)");
  // Differs from a worksheet, where a single view at its defaults counts as nothing and no
  // sheetViews are written.
  EXPECT_GT(doc.GetChartsheet().CheckAssigned(), 0);
  // Removes the xmlns that came with the load, so the expected root tag is bare.
  doc.Root().Namespaces().Clear();
  EXPECT_EQ(SaveRoot(doc, typeid(TCT_Chartsheet)),
            R"(<chartsheet><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>)");
  // The second load goes into the same object, so the first view has to be gone for the output
  // below to hold just the view with zoomScale 50.
  doc.GetChartsheet().Clear();
  ssruntime::XpgLoadDoc(
      doc, std::string("<chartsheet>") +
               R"(<sheetPr published="0"><tabColor rgb="FFFF0000"/></sheetPr><sheetViews>)"
               R"(<sheetView zoomScale="50" workbookViewId="0"/></sheetViews>)"
               R"(<sheetProtection password="abc" content="1" algorithmName="SHA-512" )"
               R"(hashValue="aA=="/><customSheetViews><customSheetView guid="{G}" scale="100" )"
               R"(state="visible"><pageSetup orientation="landscape"/></customSheetView>)"
               R"(</customSheetViews><drawing r:id="rId1"/></chartsheet>)");
  // The password "abc" is filled up to "0ABC" here as well, and the hash attributes follow the
  // older ones. Of the custom view the guid and the page setup remain, since scale 100 and state
  // "visible" are its defaults.
  EXPECT_EQ(SaveRoot(doc, typeid(TCT_Chartsheet)),
            R"(<chartsheet><sheetPr published="0"><tabColor rgb="FFFF0000"/></sheetPr>)"
            R"(<sheetViews><sheetView zoomScale="50" workbookViewId="0"/></sheetViews>)"
            R"(<sheetProtection password="0ABC" content="1" algorithmName="SHA-512" )"
            R"(hashValue="aA=="/><customSheetViews><customSheetView guid="{G}">)"
            R"(<pageSetup orientation="landscape"/></customSheetView></customSheetViews>)"
            R"(<drawing r:id="rId1"/></chartsheet>)");
  // Cleared: nothing counts, published is true again, no protection.
  doc.GetChartsheet().Clear();
  // Checks the values behind the count too: Published must return to true, its default, and not to
  // false, or the next chartsheet would be written with published="0".
  EXPECT_EQ(doc.GetChartsheet().CheckAssigned(), 0);
  EXPECT_TRUE(doc.GetChartsheet().SheetPr().Published());
  EXPECT_EQ(doc.GetChartsheet().SheetProtection().Password(), 0);
  // An empty chartsheet is a single empty tag, unlike a worksheet, which keeps its sheetData.
  EXPECT_EQ(SaveRoot(doc, typeid(TCT_Chartsheet)), "<chartsheet/>");
}

TEST(XlsxDialogsheet, ReadAndWrittenAsATree) {
  TXPGDocXLSX doc;
  std::vector<std::string> errors;
  doc.Errors().SetOnError([&](ssruntime::TXpgPErrors& e) { errors.push_back(e.LastMessage()); });
  // Written in the writer's order and without default values, so the same text can serve as input
  // and as expected output. A new attribute has to be put where the writer puts it, or the
  // comparison fails.
  const std::string body =
      R"(<sheetPr codeName="Dialog1"/><sheetViews><sheetView showGridLines="0" )"
      R"(workbookViewId="0"/></sheetViews>)"
      R"(<sheetFormatPr defaultRowHeight="12.75"/><sheetProtection password="CC1A" )"
      R"(objects="1"/><pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" )"
      R"(footer="0.5"/><legacyDrawing r:id="rId1"/><oleObjects><oleObject progId="P" )"
      R"(shapeId="1025" r:id="rId2"/></oleObjects>)";
  // No namespace is declared on the root, so nothing is added to the tag and the output can be
  // compared with the plain one.
  ssruntime::XpgLoadDoc(doc, "<dialogsheet>" + body + "</dialogsheet>");
  EXPECT_THAT(errors, ElementsAre());
  EXPECT_EQ(SaveRoot(doc, typeid(TCT_Dialogsheet)), "<dialogsheet>" + body + "</dialogsheet>");
  // The worksheet member is not written when the dialogsheet is asked for.
  EXPECT_THAT(SaveRoot(doc, typeid(TCT_Worksheet)), ::testing::Not(HasSubstr("dialogsheet")));
}

TEST(XlsxCustomSheetView, AttributesOfOneByteSumAndAlwaysWrittenGuid) {
  // The first view has attributes and therefore gets guid="", while the second has just a pane and
  // a selection and stays without any. colorId 64 is the default and is dropped. The attributes
  // follow the writer's order: showRowCol comes before hiddenRows and state before view, the
  // reverse of the input in both cases. If the two flags shared one value, setting hiddenRows
  // would disturb showRowCol.
  CheckCases({
      {"showRowCol and hiddenRows apart, in write order", "CT_CustomSheetViews",
       R"(<customSheetViews><customSheetView hiddenRows="1" showRowCol="0" colorId="64" )"
       R"(scale="85"/><customSheetView><pane ySplit="2" state="frozen"/><selection )"
       R"(sqref="B3"/></customSheetView></customSheetViews>)",
       R"(<customSheetViews><customSheetView guid="" scale="85" showRowCol="0" )"
       R"(hiddenRows="1"/><customSheetView><pane ySplit="2" state="frozen"/><selection )"
       R"(sqref="B3"/></customSheetView></customSheetViews>)"},
      {"print settings and a filter inside", "CT_CustomSheetView",
       R"(<customSheetView guid="{G}" view="pageLayout" state="hidden" topLeftCell="C4">)"
       R"(<rowBreaks count="1"><brk id="4" max="16383" man="1"/></rowBreaks>)"
       R"(<autoFilter ref="A1:B4"/></customSheetView>)",
       R"(<customSheetView guid="{G}" state="hidden" view="pageLayout" topLeftCell="C4">)"
       R"(<rowBreaks count="1"><brk id="4" max="16383" man="1"/></rowBreaks>)"
       R"(<autoFilter ref="A1:B4"/></customSheetView>)"},
  });
}

}  // namespace
}  // namespace spreadsheetml::xpgParserXLSX
