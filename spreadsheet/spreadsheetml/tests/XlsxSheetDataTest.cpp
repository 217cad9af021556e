// The streaming worksheet classes: the order of the read events, what a cell hands over, the
// formula forms, what the writers skip and always write, and the worksheet root around them.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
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

// Replaces from left to right and goes on behind the inserted text, so a replacement that contains
// the pattern is not searched again. The pattern must not be empty: an empty one matches at any
// position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // With an empty replacement the position stays where it is, so the second of two adjacent
  // matches is still found: "a\r\rb" without "\r" becomes "ab".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
}

// The main namespace is the default one here and no prefix is declared, so a body that reads r:id
// declares xmlns:r on its own element.
std::string Sheet(const std::string& body) {
  return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + body +
         "</worksheet>";
}

// The written worksheet, declaration and root tag left out, without line breaks and the blank
// before the end of a tag with attributes.
std::string Body(TXPGDocXLSX& doc) {
  // The document holds several possible roots; the type passed to SaveToStream picks the
  // worksheet.
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(TCT_Worksheet));
  std::string xml = out.ToString();
  // Line breaks go everywhere, inside texts as well, so a case that goes through Body cannot check
  // a line break in a value.
  ReplaceAll(xml, "\r", "");
  ReplaceAll(xml, "\n", "");
  ReplaceAll(xml, "\" />", "\"/>");
  ReplaceAll(xml, "\" >", "\">");
  // The search for the end of the tag starts at the root's name because the declaration before it
  // has a ">" of its own. If no root was written, both searches give npos, adding 1 wraps to 0,
  // and the whole output is returned for the failure message.
  const auto start = xml.find('>', xml.find("<worksheet")) + 1;
  const auto end = xml.rfind("</worksheet>");
  // A root written as one empty tag has no end tag; what follows its ">" is then the empty string.
  if (end == std::string::npos) return xml.substr(start);
  return xml.substr(start, end - start);
}

// The handlers set by BindLog hold a reference to this log, so it has to live as long as the
// document may raise read events.
struct TReadLog {
  std::vector<std::string> Events;
  std::vector<std::string> Errors;
};

// Binds the read events of the document's worksheet, each logging what it was handed.
void BindLog(TXPGDocXLSX& doc, TReadLog& log) {
  // Messages are added in the order they are raised, so tests can compare the list as a whole; an
  // empty list means the load went through without a message.
  doc.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& errors) { log.Errors.push_back(errors.LastMessage()); });
  auto& data = doc.GetWorksheet().SheetData();
  // std::to_string prints a double with six decimals, which is why a height of 20.5 is expected as
  // "20.500000" and a missing one as "0.000000".
  data.SetOnReadItem([&](TCT_Row& row) {
    log.Events.push_back("row r=" + std::to_string(row.FR) + " ht=" + std::to_string(row.FHt));
  });
  // The cell event is set once, on the row object that Item() returns, and it fires for the cells
  // of later rows too. The first read case shows this with A2 and A3 in two rows.
  data.Item().SetOnReadItem([&](TCT_Cell& cell) {
    auto& f = cell.F();
    std::string text =
        "c " + cell.FR + " t=" + std::string(kST_CellTypeLiterals[cell.FT]) + " v=" + cell.FV;
    // Whether a formula stood in the cell is asked separately from its text: the tag <f t="shared"
    // si="0"/> has no text but must still be logged, as "f= ft=shared si=0". SiSet likewise tells
    // si 0 from no si.
    if (f.Available())
      text += " f=" + f.FText + " ft=" + std::string(kST_CellFormulaTypeLiterals[f.FT]) +
              (f.SiSet() ? " si=" + std::to_string(f.Si()) : "") +
              (f.FRef.empty() ? "" : " ref=" + f.FRef);
    // Logs just that an inline string was present; its text is not part of the event line.
    if (cell.Is().Available()) text += " is";
    log.Events.push_back(text);
  });
  // Columns are reported through the document, not through the worksheet or its sheet data as rows
  // and cells are.
  doc.SetOnReadCol([&](TCT_Col& col) {
    log.Events.push_back("col " + std::to_string(col.FMin) + "-" + std::to_string(col.FMax));
  });
}

// A row's event comes after those of its cells, so a handler for a cell cannot count on having
// seen the row's number or height. Anything kept per row has to be collected from the cells first
// and completed when the row event arrives.
TEST(XlsxSheetData, ReadEventsComeCellsFirstWithWhatEachElementHeld) {
  struct TCase {
    std::string What;
    std::string Body;
    std::vector<std::string> Events;
  };
  // In the first case the empty <c/> gives "c  t=n v=" with two blanks, since its reference is
  // empty; type and value of B2 before it are gone. The row without r is logged as 0, not as the
  // number after 2. The formula case needs si=0 and si=65535 both printed, so neither value can
  // stand for "not set".
  const std::vector<TCase> cases = {
      {"cells before their row; a shared-string index as text; the cell cleared after its event",
       R"(<sheetData><row r="2" ht="20.5"><c r="A2" t="s"><v>7</v></c><c r="B2"><v>1.5</v></c>)"
       R"(<c/></row><row><c r="A3" t="b"><v>1</v></c></row></sheetData>)",
       {"c A2 t=s v=7", "c B2 t=n v=1.5", "c  t=n v=", "row r=2 ht=20.500000", "c A3 t=b v=1",
        "row r=0 ht=0.000000"}},
      {"formula forms: text only, shared with an empty tag and si 0, array, si 65535 kept",
       R"(<sheetData><row r="1"><c r="A1"><f>SUM(B1:B2)</f><v>3</v></c>)"
       R"(<c r="B1"><f t="shared" si="0"/><v>4</v></c>)"
       R"(<c r="C1"><f t="array" ref="C1:C2">A1:A2*2</f></c>)"
       R"(<c r="D1"><f t="shared" ref="D1:D9" si="65535">A1</f></c></row></sheetData>)",
       {"c A1 t=n v=3 f=SUM(B1:B2) ft=normal", "c B1 t=n v=4 f= ft=shared si=0",
        "c C1 t=n v= f=A1:A2*2 ft=array ref=C1:C2", "c D1 t=n v= f=A1 ft=shared si=65535 ref=D1:D9",
        "row r=1 ht=0.000000"}},
      {"inline string; any child starting with c is a cell, with v a value; columns",
       R"(<cols><col min="1" max="3" width="9"/></cols><cols><col min="5" max="5"/></cols>)"
       R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t> x </t></is></c>)"
       R"(<cell r="B1"><value>9</value></cell></row></sheetData>)",
       {"col 1-3", "col 5-5", "c A1 t=inlineStr v= is", "c B1 t=n v=9", "row r=1 ht=0.000000"}},
  };
  for (const auto& c : cases) {
    // A new document and log for each case keep values and events of one case out of the next.
    TXPGDocXLSX doc;
    TReadLog log;
    BindLog(doc, log);
    ssruntime::XpgLoadDoc(doc, Sheet(c.Body));
    EXPECT_EQ(log.Events, c.Events) << c.What;
    EXPECT_THAT(log.Errors, ElementsAre()) << c.What;
  }
}

// An extension list between two cells must not end the row: B1 behind it still arrives, followed
// by the row event. Two messages are expected, one for the list and one for the element in it, and
// none for the uri attribute.
TEST(XlsxSheetData, RowExtensionsAreReportedAndItsCellsKept) {
  TXPGDocXLSX doc;
  TReadLog log;
  BindLog(doc, log);
  ssruntime::XpgLoadDoc(doc, Sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c>)"
                                   R"(<extLst><ext uri="x"/></extLst><c r="B1"><v>2</v></c>)"
                                   R"(</row></sheetData>)"));
  EXPECT_THAT(log.Events, ElementsAre("c A1 t=n v=1", "c B1 t=n v=2", "row r=1 ht=0.000000"));
  EXPECT_THAT(log.Errors, ElementsAre(HasSubstr("extLst"), HasSubstr("ext")));
}

// Rows and cells handed over by the write events, as the XLSX writer fills them.
struct TRowOut {
  // Each entry of Cells fills one cell, in writing order. An entry that does nothing stands for a
  // cell handed over with nothing set.
  std::int32_t R = 0;
  double Ht = 0;
  std::vector<std::function<void(TCT_Cell&)>> Cells;
};

// Feeds the writer from the list by way of its two events. The list is held by reference and must
// outlive the save. The positions are shared pointers because both handlers need them after this
// function has returned. They are not reset at the end, so a second save of the same document
// would get no rows.
void BindWrite(TXPGDocXLSX& doc, std::vector<TRowOut>& rows) {
  auto& data = doc.GetWorksheet().SheetData();
  auto next = std::make_shared<std::size_t>(0);
  auto cell = std::make_shared<std::size_t>(0);
  data.SetOnWriteItem([&rows, next, cell](TCT_Row* row, bool& more) {
    // At the end "more" is left untouched instead of being set to false, so this relies on the
    // writer passing it in as false.
    if (*next == rows.size()) return;
    // The handler empties the row itself, so no height or number of the row before stays. The cell
    // handler does no such thing and relies on cells arriving empty: B1 sets FS to 2, and C1 is
    // expected without s.
    row->Clear();
    row->FR = rows[*next].R;
    row->FHt = rows[*next].Ht;
    // Counted up before the cells are asked for. From here on the current row is the one at *next
    // - 1, and the cell position must start again at 0 or the new row would lose its first cells.
    ++*next;
    *cell = 0;
    more = true;
  });
  data.Item().SetOnWriteItem([&rows, next, cell](TCT_Cell* item, bool& more) {
    // The subtraction needs a row to have been handed over already, which holds because cells are
    // asked for within a row.
    const auto& cells = rows[*next - 1].Cells;
    if (*cell == cells.size()) return;
    cells[(*cell)++](*item);
    more = true;
  });
}

// Skipping a cell does not end the row: the empty handler still answers that there is more, and
// the writer leaves that cell out. A row is written even with no cells, whereas a height of 0
// counts as not set.
TEST(XlsxSheetData, WritersSkipWhatIsUnsetAndAlwaysWriteRowsAndSheetData) {
  struct TCase {
    std::string What;
    std::vector<TRowOut> Rows;
    std::string Out;
  };
  const std::vector<TCase> cases = {
      {"no rows: sheetData with start and end tags and nothing else",
       {},
       "<sheetData></sheetData>"},
      {"a row with only r; a cell with nothing set is skipped",
       {{3, 0, {[](TCT_Cell&) {}}}},
       R"(<sheetData><row r="3"></row></sheetData>)"},
      {"numbers, shared strings, inline strings with edge blanks, formulas",
       {{1,
         15.75,
         {[](TCT_Cell& c) {
            c.FR = "A1";
            c.FV = "1.5";
          },
          [](TCT_Cell& c) {
            c.FR = "B1";
            c.FT = kST_CellType_s;
            // Set after the type but written before it, because the order of the attributes is the
            // writer's and not that of the assignments.
            c.FS = 2;
            c.FV = "0";
          },
          [](TCT_Cell& c) {
            c.FR = "C1";
            c.FT = kST_CellType_inlineStr;
            // The blanks at both ends bring xml:space="preserve" with them, and "<" is written as
            // an entity.
            c.Is().SetT(" a<b ");
          },
          [](TCT_Cell& c) {
            c.FR = "D1";
            c.F().FText = "A1&\"x\"";
          },
          [](TCT_Cell& c) {
            c.FR = "E1";
            c.F().FT = kST_CellFormulaType_shared;
            // A shared formula without a text is written as an empty tag with its index, followed
            // by the value. The highest 16-bit number has to come through as an ordinary index.
            c.F().SetSi(65535);
            c.FV = "2";
          },
          [](TCT_Cell& c) {
            c.FR = "F1";
            c.F().FT = kST_CellFormulaType_array;
            c.F().FRef = "F1:F2";
            c.F().FText = "A1:A2";
          }}}},
       R"(<sheetData><row r="1" ht="15.75"><c r="A1"><v>1.5</v></c>)"
       R"(<c r="B1" s="2" t="s"><v>0</v></c>)"
       R"(<c r="C1" t="inlineStr"><is><t xml:space="preserve"> a&lt;b </t></is></c>)"
       R"(<c r="D1"><f>A1&amp;&quot;x&quot;</f></c>)"
       R"(<c r="E1"><f t="shared" si="65535"/><v>2</v></c>)"
       R"(<c r="F1"><f t="array" ref="F1:F2">A1:A2</f></c></row></sheetData>)"},
  };
  // Taken as a copy because BindWrite needs a list that is not const; the copy lives until the
  // body has been compared.
  for (auto c : cases) {
    TXPGDocXLSX doc;
    BindWrite(doc, c.Rows);
    EXPECT_EQ(Body(doc), c.Out) << c.What;
  }
}

TEST(XlsxSheetData, ColsComeOnlyWithAColumnAndNeitherClearedNorTested) {
  TXPGDocXLSX doc;
  // A column added to the worksheet's own list does not reach the output; columns are written from
  // the write event alone.
  doc.GetWorksheet().Cols().Add();
  EXPECT_EQ(Body(doc), "<sheetData></sheetData>") << "no event, no cols";
  // A handler that answers nothing leads to no cols tags at all, so the first column must be asked
  // for before the start tag is written.
  doc.SetOnWriteCol([](TCT_Col*, bool&) {});
  EXPECT_EQ(Body(doc), "<sheetData></sheetData>") << "no column, no cols";
  int n = 0;
  doc.SetOnWriteCol([&](TCT_Col* col, bool& more) {
    if (n == 2) return;
    // Both ends get the old value of n: the first call gives 0-0 and raises n to 1, the second
    // gives 1-1, and the third stops at n == 2. The width is set in the first call but is expected
    // on both columns, since the column is not emptied in between. Column 0-0 is written although
    // its bounds are zero.
    col->FMin = col->FMax = n++;  // the width set once stays
    if (n == 1) col->FWidth = 12.5;
    more = true;
  });
  EXPECT_EQ(Body(doc),
            R"(<cols><col min="0" max="0" width="12.5"/><col min="1" max="1" width="12.5"/>)"
            R"(</cols><sheetData></sheetData>)");
}

TEST(XlsxSheetData, ClearOfTheWorksheetKeepsTheReadEvents) {
  TXPGDocXLSX doc;
  TReadLog log;
  BindLog(doc, log);
  ssruntime::XpgLoadDoc(doc, Sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
                                   R"(</sheetData><mergeCells count="1"><mergeCell ref="A1:B2"/>)"
                                   R"(</mergeCells>)"));
  // Drops what was read, such as the merged cells, but leaves the handlers bound, so one binding
  // serves several sheets loaded one after another.
  doc.GetWorksheet().Clear();
  log.Events.clear();
  ssruntime::XpgLoadDoc(doc, Sheet(R"(<sheetData><row r="5"><c r="A5"><v>2</v></c></row>)"
                                   R"(</sheetData>)"));
  EXPECT_THAT(log.Events, ElementsAre("c A5 t=n v=2", "row r=5 ht=0.000000"));
}

// These two lists ask twice: a call with a null item asks whether there is anything to write, and
// later calls ask for the items themselves. With a false answer to the first question neither the
// list's tags nor an item appears.
TEST(XlsxMergedCellsAndHyperlinks, WrittenOnlyWhenTheProbeAnswersItemsFollow) {
  for (const bool any : {false, true}) {
    TXPGDocXLSX doc;
    auto& sheet = doc.GetWorksheet();
    int merged = 0, links = 0;
    sheet.MergeCells().SetOnWriteItem([&](TCT_MergeCell* item, bool& more) {
      // The null check has to come first, as there is no item to fill during the probe. After it,
      // the counter lets one item through; the next call leaves "more" alone and so ends the list.
      if (item == nullptr) {
        more = any;
      } else if (merged++ == 0) {
        item->SetRef("A1:B2");
        more = true;
      }
    });
    sheet.Hyperlinks().SetOnWriteItem([&](TCT_Hyperlink* item, bool& more) {
      if (item == nullptr) {
        more = any;
      } else if (links++ == 0) {
        item->SetRef("C1");
        item->SetId("rId1");
        more = true;
      }
    });
    EXPECT_EQ(Body(doc), any ? R"(<sheetData></sheetData><mergeCells><mergeCell ref="A1:B2"/>)"
                               R"(</mergeCells><hyperlinks><hyperlink ref="C1" r:id="rId1"/>)"
                               R"(</hyperlinks>)"
                             : "<sheetData></sheetData>")
        << any;
  }
}

TEST(XlsxPageLayout, PrintSettingsWrittenBackAsTheWorksheetHoldsThem) {
  struct TCase {
    std::string What;
    std::string In;
    std::string Out;
  };
  // In the first case count is worked out anew, 7 becoming 3 for three breaks, while
  // manualBreakCount is carried over: it stays 3 although two breaks have man="1". In the page
  // setup case "yes" is read as false and therefore written as "0".
  const std::vector<TCase> cases = {
      {"break count is the number of breaks; manual count alone gives an empty element",
       R"(<rowBreaks count="7" manualBreakCount="3"><brk id="4" max="16383" man="1"/>)"
       R"(<brk id="9" man="1"/><brk id="12" pt="1"/></rowBreaks>)"
       R"(<colBreaks manualBreakCount="2"/>)",
       R"(<rowBreaks count="3" manualBreakCount="3"><brk id="4" max="16383" man="1"/>)"
       R"(<brk id="9" man="1"/><brk id="12" pt="1"/></rowBreaks>)"
       R"(<colBreaks count="0" manualBreakCount="2"/>)"},
      {"one margin set writes all six; all zero writes none", R"(<pageMargins left="0.7"/>)",
       R"(<pageMargins left="0.7" right="0" top="0" bottom="0" header="0" footer="0"/>)"},
      {"zero margins", R"(<pageMargins left="0" right="0"/>)", ""},
      {"page setup at its defaults is dropped",
       R"(<pageSetup scale="100" orientation="default" usePrinterDefaults="1"/>)", ""},
      {"page setup values other than the defaults, any integer kept; a false boolean written",
       R"(<pageSetup paperSize="9999" orientation="portrait" usePrinterDefaults="yes" r:id="rId3")"
       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>)",
       R"(<pageSetup paperSize="9999" orientation="portrait" usePrinterDefaults="0")"
       R"( r:id="rId3"/>)"},
      {"print options and header/footer: attributes alone, texts kept as read",
       R"(<printOptions gridLines="1" gridLinesSet="0"/><headerFooter differentFirst="1"/>)",
       R"(<printOptions gridLines="1" gridLinesSet="0"/><headerFooter differentFirst="1"/>)"},
      {"header text with its codes",
       R"(<headerFooter><oddHeader>&amp;L&amp;"Arial,Bold"Page &amp;P</oddHeader>)"
       R"(<firstFooter>x</firstFooter></headerFooter>)",
       R"(<headerFooter><oddHeader>&amp;L&amp;&quot;Arial,Bold&quot;Page &amp;P</oddHeader>)"
       R"(<firstFooter>x</firstFooter></headerFooter>)"},
  };
  for (const auto& c : cases) {
    TXPGDocXLSX doc;
    TReadLog log;
    BindLog(doc, log);
    ssruntime::XpgLoadDoc(doc, Sheet(c.In));
    std::string body = Body(doc);
    // The writer puts out sheetData even for a sheet without rows; taken away here, a case that
    // expects nothing can say so with an empty string.
    ReplaceAll(body, "<sheetData></sheetData>", "");
    ReplaceAll(body,
               " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"",
               "");
    EXPECT_EQ(body, c.Out) << c.What;
    EXPECT_THAT(log.Errors, ElementsAre()) << c.What;
  }
}

// Read, then written back as the worksheet holds them: the head of the sheet and the root.
TEST(XlsxSheetHead, PropertiesViewsAndFormatWrittenBackAsHeld) {
  struct TCase {
    std::string What;
    std::string In;
    std::string Out;
    std::vector<std::string> Errors;
  };
  // The first attribute decides for dimension: with spans in front, ref is not taken, so the
  // element is missing from the output. In the repeated sheetPr, codeName "One" is replaced by
  // "Two" but syncRef stays, because the second element does not empty the object first.
  const std::vector<TCase> cases = {
      {"a view with nothing but defaults, no children: no sheetViews",
       R"(<sheetViews><sheetView zoomScale="100" colorId="64" workbookViewId="0"/></sheetViews>)",
       "",
       {}},
      {"a selected view is written; a second default view then as workbookViewId alone",
       R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/><sheetView workbookViewId="0"/>)"
       R"(</sheetViews>)",
       R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/>)"
       R"(<sheetView workbookViewId="0"/></sheetViews>)",
       {}},
      {"a frozen pane keeps what differs; a selection keeps its references in order",
       R"(<sheetViews><sheetView workbookViewId="0"><pane xSplit="0" ySplit="1" topLeftCell="A2")"
       R"( activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="B3")"
       R"( activeCellId="0" sqref="A2:B3 C5"/></sheetView></sheetViews>)",
       R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2")"
       R"( activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="B3")"
       R"( sqref="A2:B3 C5"/></sheetView></sheetViews>)",
       {}},
      {"a selection without sqref holds A1",
       R"(<sheetViews><sheetView workbookViewId="1"><selection activeCell="C3"/></sheetView>)"
       R"(</sheetViews>)",
       R"(<sheetViews><sheetView workbookViewId="1"><selection activeCell="C3" sqref="A1"/>)"
       R"(</sheetView></sheetViews>)",
       {}},
      {"pivot selection: x with v 0 has no attributes; the two flags of one byte sum kept apart",
       R"(<sheetViews><sheetView workbookViewId="0"><pivotSelection pane="bottomRight" axis="axisRow")"
       R"( r:id="rId2" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<pivotArea field="0" dataOnly="0"><references count="1"><reference field="3")"
       R"( countASubtotal="1"><x v="0"/><x v="2"/></reference><reference stdDevSubtotal="1"/>)"
       R"(</references></pivotArea></pivotSelection></sheetView></sheetViews>)",
       R"(<sheetViews><sheetView workbookViewId="0"><pivotSelection pane="bottomRight" axis="axisRow")"
       R"( r:id="rId2"><pivotArea dataOnly="0"><references count="1"><reference field="3")"
       R"( countASubtotal="1"><x/><x v="2"/></reference><reference stdDevSubtotal="1"/>)"
       R"(</references></pivotArea></pivotSelection></sheetView></sheetViews>)",
       {}},
      {"sheet properties with their three children",
       R"(<sheetPr filterMode="1" published="0"><tabColor theme="4"/><outlinePr summaryBelow="0"/>)"
       R"(<pageSetUpPr fitToPage="1"/></sheetPr>)",
       R"(<sheetPr published="0" filterMode="1"><tabColor theme="4"/><outlinePr summaryBelow="0"/>)"
       R"(<pageSetUpPr fitToPage="1"/></sheetPr>)",
       {}},
      {"format defaults: only the row height",
       R"(<sheetFormatPr defaultRowHeight="15"/>)",
       R"(<sheetFormatPr defaultRowHeight="15"/>)",
       {}},
      {"format defaults: the row height goes with any other value",
       R"(<sheetFormatPr baseColWidth="10" customHeight="1"/>)",
       R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="0" customHeight="1"/>)",
       {}},
      {"format defaults all at their defaults",
       R"(<sheetFormatPr baseColWidth="8" defaultRowHeight="0"/>)",
       "",
       {}},
      {"dimension looks at its first attribute only",
       R"(<dimension spans="1" ref="A1:B2"/><sheetCalcPr fullCalcOnLoad="1"/>)",
       R"(<sheetCalcPr fullCalcOnLoad="1"/>)",
       {R"(Row 0: Unknown Attribute "spans")"}},
      {"a repeated single child is read into the same object",
       R"(<sheetPr codeName="One" syncRef="A1"/><dimension ref="A1"/><sheetPr codeName="Two"/>)",
       R"(<sheetPr syncRef="A1" codeName="Two"/><dimension ref="A1"/>)",
       {}},
      {"an unknown child is reported and its content read into the worksheet",
       R"(<future><dimension ref="B2:C3"/></future>)",
       R"(<dimension ref="B2:C3"/>)",
       {R"(Row 0: Unknown Element "future")"}},
  };
  for (const auto& c : cases) {
    TXPGDocXLSX doc;
    TReadLog log;
    BindLog(doc, log);
    ssruntime::XpgLoadDoc(doc, Sheet(c.In));
    std::string body = Body(doc);
    ReplaceAll(body, "<sheetData></sheetData>", "");
    ReplaceAll(body,
               " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"",
               "");
    EXPECT_EQ(body, c.Out) << c.What;
    EXPECT_EQ(log.Errors, c.Errors) << c.What;
  }
}

// As the XLSX writer fills a sheet's head: a new selection writes "A1" unless emptied; an empty
// sheet is its sheetData alone; Clear brings a filled worksheet back to that.
TEST(XlsxSheetHead, FilledByTheWriterAndClearedForTheNextSheet) {
  TXPGDocXLSX doc;
  auto& sheet = doc.GetWorksheet();
  EXPECT_EQ(Body(doc), "<sheetData></sheetData>");
  sheet.Dimension().SetRef("A1:J1000");
  auto& view = sheet.SheetViews().SheetView().Add();
  view.SetTabSelected(true);
  auto& pane = view.Pane();
  // Only the vertical split is set, so no xSplit is expected; zero counts as not set, as in the
  // frozen pane case above.
  pane.SetYSplit(1);
  pane.SetTopLeftCell("A2");
  pane.SetActivePane(kST_Pane_bottomLeft);
  pane.SetState(kST_PaneState_frozen);
  // A new selection starts with the reference "A1", which is written though it was not assigned
  // here.
  view.Selection().Add().SetPane(kST_Pane_bottomLeft);
  // With that reference removed nothing is left to write, yet the selection stays in the list and
  // comes out as an empty tag.
  view.Selection().Add().Sqref().Clear();
  sheet.SheetFormatPr().SetDefaultRowHeight(15);
  EXPECT_EQ(Body(doc),
            R"(<dimension ref="A1:J1000"/><sheetViews><sheetView tabSelected="1")"
            R"( workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft")"
            R"( state="frozen"/><selection pane="bottomLeft" sqref="A1"/><selection/></sheetView>)"
            R"(</sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData></sheetData>)");
  sheet.Clear();
  EXPECT_EQ(Body(doc), "<sheetData></sheetData>");

  // The reader takes properties and views only when they stood in the input.
  ssruntime::XpgLoadDoc(doc, Sheet(R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews>)"));
  // Available tells whether the element stood in the input, not whether it differs from its
  // defaults: this view has none but default values and would not be written. Asking for SheetPr
  // through its accessor does not make it available.
  EXPECT_TRUE(sheet.SheetViews().Available());
  EXPECT_FALSE(sheet.SheetPr().Available());
  sheet.Clear();
  EXPECT_FALSE(sheet.SheetViews().Available());
}

}  // namespace
}  // namespace spreadsheetml::xpgParserXLSX
