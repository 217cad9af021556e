// Chart objects over hand-made chart record trees: charts that do not bind stay as read, the
// series' formulas and names read and written through their AI records, the default data
// point's format removed and added, the gel frame keeping its other drawing records, and the
// chart collection refusing new charts.
#include "spreadsheet/xls/drawing/ChartObjects.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ChartRecords.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using Records = std::vector<TDrawingRecord>;
using Bytes = std::vector<std::uint8_t>;

// Record ids used by the trees below. BEGIN and END bracket the children of the record just before
// them, so the builders have to emit them in pairs for the nesting to come out right.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBegin = 0x1033;
constexpr std::uint16_t kEnd = 0x1034;
constexpr std::uint16_t kChart = 0x1002;
constexpr std::uint16_t kSeries = 0x1003;
constexpr std::uint16_t kDataFormat = 0x1006;
constexpr std::uint16_t kSeriesText = 0x100D;
constexpr std::uint16_t kChartFormat = 0x1014;
constexpr std::uint16_t kAxis = 0x101D;
constexpr std::uint16_t kDefaultText = 0x1024;
constexpr std::uint16_t kText = 0x1025;
constexpr std::uint16_t kFrame = 0x1032;
constexpr std::uint16_t kAxisParent = 0x1041;
constexpr std::uint16_t kShtProps = 0x1044;
constexpr std::uint16_t kAi = 0x1051;
constexpr std::uint16_t kSerFmt = 0x105D;
constexpr std::uint16_t kBarShape = 0x105F;
constexpr std::uint16_t kGelFrame = 0x1066;
constexpr std::uint16_t kBar = 0x1017;

TDrawingRecord R(std::uint16_t id, Bytes data = {}) {
  return {id, std::move(data)};
}

// The five format records of a default data point, as a file holds them.
Records DefaultFormat() {
  // BARSHAPE has to stay first, because the removal test reads it back as child 0 of the data
  // format. The others are filled with 1, 2 and 3 so that a mixed-up record shows in a comparison.
  return {R(kBarShape, {0, 0}), R(0x1007, Bytes(12, 1)), R(0x100A, Bytes(16, 2)), R(0x100B, {0, 0}),
          R(0x1009, Bytes(20, 3))};
}

// Builds an AI record: kind, reference type, four zero bytes, then the token length in byte 6. The
// kinds used here are 0 for the series name, 1 for the values and 2 for the categories. Only the
// low length byte is filled, so the tokens must stay under 256 bytes.
Bytes Ai(std::uint8_t kind, std::uint8_t reference, const Bytes& tokens = {}) {
  Bytes data{kind, reference, 0, 0, 0, 0, static_cast<std::uint8_t>(tokens.size()), 0};
  data.insert(data.end(), tokens.begin(), tokens.end());
  return data;
}

// Two zero bytes, a one-byte length, a zero flag for 8-bit characters, then the text: "Sales"
// gives 0, 0, 5, 0 and its five letters.
Bytes SeriesText(const std::string& text) {
  Bytes data{0, 0, static_cast<std::uint8_t>(text.size()), 0};
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

// BOF, CHART { body }, EOF.
Records ChartOf(const Records& body) {
  // The root gets three items, BOF, CHART and EOF, and the body becomes the children of CHART.
  // That is why the tests reach the first body record as GetItems(1).GetItems(0).
  Records out{R(kBof, {0, 6, 0x20, 0}), R(kChart, Bytes(16)), R(kBegin)};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(R(kEnd));
  out.push_back(R(kEof));
  return out;
}

// SERIES { records }.
Records SeriesOf(const Records& records) {
  // Byte 6 is the low byte of the value count, here 5 to match ranges such as B2:B6. The formula
  // test watches this byte when it changes the values.
  Records out{R(kSeries, {1, 0, 1, 0, 5, 0, 5, 0, 1, 0, 0, 0}), R(kBegin)};
  out.insert(out.end(), records.begin(), records.end());
  out.push_back(R(kEnd));
  return out;
}

Records Join(std::initializer_list<Records> parts) {
  Records out;
  for (const Records& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The trees here are read without a font list, so an empty font map is enough for writing them.
Records Written(const TChartRecord& root) {
  Records out;
  root.Write(out, {});
  return out;
}

// The size check leaves this function at once, so the loop never indexes past the shorter list. It
// does not end the calling test, which goes on after the failure.
void ExpectSame(const Records& expected, const Records& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(expected[index].Id, actual[index].Id) << "record " << index;
    EXPECT_EQ(expected[index].Data, actual[index].Data) << "record " << index;
  }
}

// A workbook with the sheet "Data" to which the series' formulas refer.
struct TBook {
  // Externals and Names are declared before Handler because members are initialised in declaration
  // order and Handler is built from both.
  TExternalNames Externals;
  sscore::TXc12DefinedNames Names;
  TFormulaHandler Handler{Externals, Names};

  TBook() {
    // Resolves the sheet name when a formula is encoded. The capital spelling is accepted as well,
    // and any other name gives index -1.
    Handler.OnSheetIndex = [](const std::string& name, int& index, int& count) {
      count = 1;
      index = name == "Data" || name == "DATA" ? 0 : -1;
    };
    // The way back, from sheet index to name, so that decoded tokens read "Data!$B$2" again.
    Handler.OnSheetName = [](int index) { return index == 0 ? std::string("Data") : ""; };
  }
  Bytes Tokens(const std::string& text) {
    return Handler.EncodeFormula(text, TEncodeFormula::kClassReference, 1024);
  }
};

// A binding goes on using Root after it is made, so a TTree has to outlive the bindings built on
// it.
struct TTree {
  TChartRecord Root;
  explicit TTree(const Records& records) { Root.Read(records, 0, nullptr); }
};

// Each case breaks one thing that binding needs. The failure must be reported by TryBind, repeated
// by later access, and leave the record tree as it was read.
TEST(ChartObjectsTest, ChartsThatDoNotBindKeepTheirRecords) {
  // This block is left open on purpose: each case that uses it adds its own content and then the
  // END that closes AXISPARENT.
  const Records axisParent = {R(kAxisParent, Bytes(18)), R(kBegin)};
  const struct {
    const char* Label;
    Records Body;
    // Record ids appear in the messages as hexadecimal digits without a prefix, so 0x1099 is
    // reported as "1099".
    std::string Message;
  } cases[] = {
      {"unknown chart style",
       Join(
           {axisParent, {R(kChartFormat, Bytes(20)), R(kBegin), R(0x1099, {1}), R(kEnd), R(kEnd)}}),
       "Unknown chart style 1099"},
      {"chart format without children", Join({axisParent, {R(kChartFormat, Bytes(20)), R(kEnd)}}),
       "Chart style record is missing"},
      {"unknown axis type", Join({axisParent, {R(kAxis, {7, 0, 1, 2}), R(kEnd)}}),
       "Unknown axis type 7"},
      {"data format without children",
       SeriesOf({R(kAi, Ai(1, 2)), R(kDataFormat, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0})}),
       "DATAFORMAT has no child records"},
      {"gel frame without a property table",
       {R(kFrame, {0, 0, 3, 0}), R(kBegin),
        R(kGelFrame, {0x00, 0x00, 0x22, 0xF1, 0x00, 0x00, 0x00, 0x00}), R(kEnd)},
       "First MSO record in Gelframe is not OPT"},
      {"default text without its text",
       {R(kDefaultText, {2, 0}), R(kFrame, {0, 0, 3, 0})},
       "Excpected Chart record missing: TEXT"},
      {"axis record too short", Join({axisParent, {R(kAxis, {0}), R(kEnd)}}),
       "Chart record 101D is too short"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    const Records input = ChartOf(test.Body);
    TTree tree(input);
    // No formula handler is needed, since none of these cases carries formula tokens.
    TChartBinding chart(tree.Root, nullptr);
    EXPECT_FALSE(chart.TryBind());
    EXPECT_EQ(chart.BindError(), test.Message);
    try {
      // Asking for the series after a failed bind must throw the stored reason again, not hand out
      // an empty or half-filled list.
      chart.Series();
      ADD_FAILURE() << "no error";
    } catch (const ESpreadsheetXls& error) {
      EXPECT_EQ(std::string(error.what()), test.Message);
    }
    ExpectSame(input, Written(tree.Root));
  }
}

TEST(ChartObjectsTest, SeriesFormulasGoThroughTheirAiRecords) {
  TBook book;
  // The first series has a literal name and all four AI records. The second takes its name from a
  // cell and has no AI for categories, which gives the tests below a missing record to run into.
  const Records input =
      ChartOf(Join({SeriesOf({R(kAi, Ai(0, 1)), R(kSeriesText, SeriesText("Sales")),
                              R(kAi, Ai(1, 2, book.Tokens("Data!$B$2:$B$6"))),
                              R(kAi, Ai(2, 2, book.Tokens("Data!$A$2:$A$6"))), R(kAi, Ai(3, 1))}),
                    SeriesOf({R(kAi, Ai(0, 2, book.Tokens("Data!$C$1"))),
                              R(kAi, Ai(1, 2, book.Tokens("Data!$C$2:$C$6")))}),
                    {R(kShtProps, {0x0A, 0, 0, 0})}}));
  TTree tree(input);
  TChartBinding chart(tree.Root, &book.Handler);
  ASSERT_TRUE(chart.TryBind()) << chart.BindError();
  ExpectSame(input, Written(tree.Root));  // binding changes nothing
  auto& series = chart.Series();
  ASSERT_EQ(series.size(), 2u);
  // A literal name comes back in double quotes, as in a formula, which tells it apart from a cell
  // reference such as the second series' name.
  EXPECT_EQ(series[0]->SerieName(), "\"Sales\"");
  EXPECT_EQ(series[0]->Values(), "Data!$B$2:$B$6");
  EXPECT_EQ(series[0]->Category(), "Data!$A$2:$A$6");
  // An AI without tokens reads as an empty string, while an AI that is absent throws, as the
  // categories of the second series show.
  EXPECT_EQ(series[0]->Values2(), "");
  EXPECT_EQ(series[1]->SerieName(), "Data!$C$1");
  EXPECT_THROW(series[1]->Category(), ESpreadsheetXls);  // no AI of categories

  // B2:B11 covers ten cells, so the count in the SERIES record has to move from 5 to 10 along with
  // the tokens.
  series[0]->SetValues("Data!$B$2:$B$11");
  EXPECT_EQ(series[0]->Values(), "Data!$B$2:$B$11");
  EXPECT_EQ(series[0]->Record().Data()[6], 10);  // the series' value count
  // An empty formula clears the tokens but keeps the AI record, so reading the category gives ""
  // and does not throw, here and after rereading.
  series[0]->SetCategory("");
  EXPECT_EQ(series[0]->Category(), "");
  // The setter does not create a missing AI either.
  EXPECT_THROW(series[1]->SetCategory("Data!$A$1"), ESpreadsheetXls);

  // The flags were read as 0x0A, bits 1 and 3, but only bit 1 is reported as an option. Setting
  // the other option clears bit 1 and sets bit 2, and bit 3 is carried over: 0x08 + 0x04 = 0x0C.
  EXPECT_EQ(chart.SheetOptions(), 1 << csoOnlyVisibleCells);
  chart.SetSheetOptions(1 << csoDoNotSize);
  EXPECT_EQ(tree.Root.GetItems(1).GetItems(2).Data()[0], 0x0C);  // other flag bits stay

  // The changed records read back through a new binding.
  TTree again(Written(tree.Root));
  TChartBinding reread(again.Root, &book.Handler);
  ASSERT_TRUE(reread.TryBind());
  EXPECT_EQ(reread.Series()[0]->Values(), "Data!$B$2:$B$11");
  EXPECT_EQ(reread.Series()[0]->Category(), "");
  EXPECT_EQ(reread.Series()[0]->SerieName(), "\"Sales\"");
  EXPECT_EQ(reread.SheetOptions(), 1 << csoDoNotSize);
}

TEST(ChartObjectsTest, LiteralSeriesNameIsStoredWhereverTheNameAiStands) {
  TBook book;
  const Bytes values = book.Tokens("Data!$B$2:$B$6");
  // The cases differ in what follows the name AI: a text to replace, another AI before which a
  // text must be inserted, or nothing, so that the text goes at the end.
  const struct {
    const char* Label;
    Records Series;
  } cases[] = {
      {"text follows the name",
       {R(kAi, Ai(0, 1)), R(kSeriesText, SeriesText("Old")), R(kAi, Ai(1, 2, values))}},
      {"values follow the name",
       {R(kAi, Ai(0, 2, book.Tokens("Data!$B$1"))), R(kAi, Ai(1, 2, values))}},
      {"name is the last record",
       {R(kAi, Ai(1, 2, values)), R(kAi, Ai(0, 2, book.Tokens("Data!$B$1")))}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    TTree tree(ChartOf(SeriesOf(test.Series)));
    TChartBinding chart(tree.Root, &book.Handler);
    TXLSChartSerie& series = *chart.Series().at(0);
    // The euro sign, given in UTF-8, is outside Latin-1, so this goes beyond the one-byte text
    // that SeriesText builds.
    series.SetSerieName("\"Umsatz \xE2\x82\xAC\"");
    EXPECT_EQ(series.SerieName(), "\"Umsatz \xE2\x82\xAC\"");
    EXPECT_EQ(series.Values(), "Data!$B$2:$B$6");

    TTree again(Written(tree.Root));
    TChartBinding reread(again.Root, &book.Handler);
    ASSERT_TRUE(reread.TryBind()) << reread.BindError();
    EXPECT_EQ(reread.Series()[0]->SerieName(), "\"Umsatz \xE2\x82\xAC\"");
    EXPECT_EQ(reread.Series()[0]->Values(), "Data!$B$2:$B$6");
    // Counting over all children shows that an old text was replaced and not doubled, and that a
    // missing one was added once.
    const TChartRecord& record = again.Root.GetItems(1).GetItems(0);
    int texts = 0;
    for (std::size_t index = 0; index < record.Count(); ++index)
      texts += record.GetItems(index).Id() == kSeriesText ? 1 : 0;
    EXPECT_EQ(texts, 1);
  }
  TTree tree(ChartOf(SeriesOf({R(kAi, Ai(0, 1))})));
  TChartBinding chart(tree.Root, &book.Handler);
  // The text length is a single byte, so 255 characters is the most a name can have; 256 between
  // the quotes must be refused.
  EXPECT_THROW(chart.Series()[0]->SetSerieName("\"" + std::string(256, 'x') + "\""),
               ESpreadsheetXls);
}

TEST(ChartObjectsTest, DefaultDataPointFormatIsRemovedAndAdded) {
  // Point number 0xFFFF marks the format as that of the whole series and not of a single point.
  const Bytes point{0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  // Removal takes out the five format records. If that empties the DATAFORMAT, it goes as well; a
  // SERFMT beside them keeps it alive with one child.
  const struct {
    const char* Label;
    Records Children;
    std::size_t Left;  // children of the default DATAFORMAT after the removal; 0: it is gone
  } cases[] = {
      {"only the format", DefaultFormat(), 0},
      {"format and a series format", Join({DefaultFormat(), {R(kSerFmt, {0, 0})}}), 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    Records series{R(kAi, Ai(1, 1)), R(kDataFormat, point), R(kBegin)};
    series.insert(series.end(), test.Children.begin(), test.Children.end());
    series.push_back(R(kEnd));
    TTree tree(ChartOf(SeriesOf(series)));
    TChartBinding chart(tree.Root, nullptr);
    TXLSChartSerie& serie = *chart.Series().at(0);
    ASSERT_TRUE(serie.HasDefDataPoint());
    // The shape is stored in the BARSHAPE record, which was read as {0, 0} and becomes {1, 1}.
    serie.SetGeomtery(sigCone);
    EXPECT_EQ(serie.DefDataPoint()->Record()->GetItems(0).Data(), (Bytes{0x01, 0x01}));
    EXPECT_EQ(serie.Geomtery(), sigCone);

    serie.SetHasDefDataPoint(false);
    EXPECT_FALSE(serie.HasDefDataPoint());
    const TChartRecord& seriesRecord = tree.Root.GetItems(1).GetItems(0);
    if (test.Left == 0) {
      EXPECT_EQ(serie.DefDataPoint(), nullptr);
      // Only the AI of the values is left in the series.
      EXPECT_EQ(seriesRecord.Count(), 1u);
    } else {
      // The data point object still exists here, although HasDefDataPoint is false: that answer
      // depends on the format records, not on the DATAFORMAT itself.
      ASSERT_NE(serie.DefDataPoint(), nullptr);
      EXPECT_EQ(serie.DefDataPoint()->Record()->Count(), test.Left);
      EXPECT_EQ(serie.DefDataPoint()->Record()->GetItems(0).Id(), kSerFmt);
    }
    TTree again(Written(tree.Root));
    TChartBinding reread(again.Root, nullptr);
    ASSERT_TRUE(reread.TryBind()) << reread.BindError();
    EXPECT_FALSE(reread.Series()[0]->HasDefDataPoint());
    if (test.Left == 0) {
      // Adding the format needs a DATAFORMAT to put it in, and none is created when the series has
      // lost it.
      EXPECT_THROW(reread.Series()[0]->SetHasDefDataPoint(true), ESpreadsheetXls);
    } else {
      reread.Series()[0]->SetHasDefDataPoint(true);
      EXPECT_TRUE(reread.Series()[0]->HasDefDataPoint());
      // The five format records are back beside the SERFMT that had stayed.
      EXPECT_EQ(reread.Series()[0]->DefDataPoint()->Record()->Count(), 6u);
    }
  }
}

TEST(ChartObjectsTest, GelFrameKeepsItsOtherDrawingRecords) {
  // OPT with two properties (fill type 384 and fill colour 385), then a tertiary table.
  const Bytes opt{0x23, 0x00, 0x0B, 0xF0, 0x0C, 0x00, 0x00, 0x00, 0x80, 0x01,
                  0x05, 0x00, 0x00, 0x00, 0x81, 0x01, 0x11, 0x22, 0x33, 0x00};
  // A second property table with its own 8-byte header and one 6-byte property. It follows the OPT
  // inside the same GELFRAME data and must survive edits to the first table.
  const Bytes tertiary{0x13, 0x00, 0x22, 0xF1, 0x06, 0x00, 0x00,
                       0x00, 0xBF, 0x01, 0x00, 0x00, 0x60, 0x00};
  Bytes gel = opt;
  gel.insert(gel.end(), tertiary.begin(), tertiary.end());
  const Records input = ChartOf({R(kFrame, {0, 0, 3, 0}), R(kBegin), R(kGelFrame, gel), R(kEnd)});
  TTree tree(input);
  TChartBinding chart(tree.Root, nullptr);
  ASSERT_NE(chart.Frame(), nullptr);
  TGelFrame* frame = chart.Frame()->GelFrame();
  ASSERT_NE(frame, nullptr);
  // The colour bytes 11 22 33 00 are read as a little-endian number, hence 0x332211.
  EXPECT_EQ(frame->Properties().FindValue(385), 0x332211);
  ExpectSame(input, Written(tree.Root));

  frame->SetProperty(385, 0x0000FF);
  // The path runs from CHART through FRAME to GELFRAME, whose data must already hold the new value
  // without a separate save step.
  const Bytes& data = tree.Root.GetItems(1).GetItems(0).GetItems(0).Data();
  ASSERT_EQ(data.size(), gel.size());
  // The value of property 385 starts at byte 16: 8 bytes of header, 6 for the first property and 2
  // for its own id.
  EXPECT_EQ(Bytes(data.begin() + 16, data.begin() + 20), (Bytes{0xFF, 0, 0, 0}));
  EXPECT_EQ(Bytes(data.begin() + static_cast<long>(opt.size()), data.end()), tertiary);
}

TEST(ChartObjectsTest, RereadTreeIsBoundAgainAndNewChartsAreRefused) {
  TChartRecord root;
  root.Read(ChartOf(SeriesOf({R(kAi, Ai(1, 1))})), 0, nullptr);
  TChartBinding chart(root, nullptr);
  // This first access binds the chart to the tree with one series.
  EXPECT_EQ(chart.Series().size(), 1u);
  root.Clear();
  root.Read(ChartOf(Join({SeriesOf({R(kAi, Ai(1, 1))}), SeriesOf({R(kAi, Ai(1, 1))})})), 0,
            nullptr);
  // The same binding has to notice that its tree was cleared and read anew. Series kept from the
  // first bind would still count one and would refer to records that are gone.
  EXPECT_EQ(chart.Series().size(), 2u);

  TDrawingObjects objects{TDrawingObjectsHost{}};
  TDrwCharts charts(objects);
  try {
    charts.Add();
    ADD_FAILURE() << "a chart was added";
  } catch (const ESpreadsheetXls& error) {
    EXPECT_EQ(std::string(error.what()), "Charts can not be added to an xls sheet");
  }
  // The refusal must leave no half-made chart in the collection.
  EXPECT_EQ(charts.Count(), 0);
}

}  // namespace
}  // namespace ssxls
