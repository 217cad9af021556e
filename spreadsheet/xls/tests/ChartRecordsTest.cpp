// The chart substream as a record tree: what is written back, where fonts and GELFRAME data
// differ from what was read, substreams whose BEGIN and END do not pair up, and the shapes
// drawn inside a chart.
#include "spreadsheet/xls/drawing/ChartRecords.h"

#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "spreadsheet/xls/tests/DrawingBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ssxls {
namespace {

using Records = std::vector<TDrawingRecord>;

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kChart = 0x1002;
constexpr std::uint16_t kSeries = 0x1003;
constexpr std::uint16_t kAi = 0x1051;
constexpr std::uint16_t kText = 0x1025;
constexpr std::uint16_t kFrame = 0x1032;
constexpr std::uint16_t kContinue = 0x003C;

TDrawingRecord R(std::uint16_t id, std::vector<std::uint8_t> data = {}) {
  return {id, std::move(data)};
}

std::vector<std::uint8_t> Filled(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t index = 0; index < size; ++index)
    data[index] = static_cast<std::uint8_t>(index * 7 + 3);
  return data;
}

Records WriteBack(const Records& input) {
  TChartRecord root;
  EXPECT_EQ(root.Read(input, 0, nullptr), input.size());
  Records out;
  root.Write(out, {});
  return out;
}

void ExpectSame(const Records& expected, const Records& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(expected[index].Id, actual[index].Id) << "record " << index;
    EXPECT_EQ(expected[index].Data, actual[index].Data) << "record " << index;
  }
}

TEST(ChartRecordsTest, NestsByBeginAndEndAndWritesTheSameRecords) {
  const Records input = {R(kBof, {0x00, 0x06, 0x20, 0x00}),
                         R(kChart, Filled(16)),
                         R(0x1033),
                         R(kSeries, Filled(12)),
                         R(0x1033),
                         R(kAi, {1, 2, 0, 0, 0, 0, 0, 0}),
                         R(0x1034),
                         R(kFrame, {0, 0, 3, 0}),
                         R(0x1033),
                         R(0x1034),
                         R(0x1034),
                         R(kEof)};
  TChartRecord root;
  ASSERT_EQ(root.Read(input, 0, nullptr), input.size());
  ASSERT_EQ(root.Count(), 3u);  // BOF, CHART, EOF
  const TChartRecord& chart = root.GetItems(1);
  ASSERT_EQ(chart.Count(), 2u);
  EXPECT_EQ(chart.GetItems(0).Id(), kSeries);
  EXPECT_EQ(chart.GetItems(0).GetItems(0).Id(), kAi);
  EXPECT_EQ(&chart.GetItems(0).GetItems(0).GetRoot(), &root);
  EXPECT_EQ(chart.GetItems(1).Count(), 0u);  // a FRAME with an empty block keeps it
  ExpectSame(input, WriteBack(input));
}

// Records whose BEGIN and END do not pair up are written back in the order read.
TEST(ChartRecordsTest, UnpairedBeginAndEndStayInPlace) {
  const std::vector<Records> inputs = {
      {R(0x1033), R(kText, {1}), R(0x1034), R(0x1034), R(kEof)},
      {R(kBof, {0, 6, 0x20, 0}), R(kChart), R(0x1033), R(kSeries), R(0x1033), R(kAi)},
      {R(kChart), R(0x1033), R(kText), R(kEof), R(kFrame)},
  };
  for (const Records& input : inputs) ExpectSame(input, WriteBack(input));
}

// A chart may hold a drawing whose shape is a chart: its substream's EOF, inside a block or not,
// ends only that substream, and what follows it stays in the outer chart.
TEST(ChartRecordsTest, ChartInsideAChartKeepsTheOuterChartWhole) {
  const std::vector<Records> inputs = {
      {R(kBof, {0, 6, 0x20, 0}), R(kChart), R(0x1033), R(0x00EC, Filled(9)), R(0x005D, Filled(26)),
       R(kBof, {0, 6, 0x20, 0}), R(kChart), R(kEof), R(kText, {1}), R(0x1034), R(kEof)},
      {R(kBof, {0, 6, 0x20, 0}), R(0x005D, Filled(26)), R(kBof, {0, 6, 0x20, 0}), R(kChart),
       R(0x1033), R(kAi), R(0x1034), R(kEof), R(0x00EC, Filled(4)), R(kText), R(kEof)},
  };
  for (const Records& input : inputs) ExpectSame(input, WriteBack(input));
  // The outer chart ends at its own EOF: records after it are not taken.
  Records withTail = inputs[0];
  withTail.push_back(R(0x00EC, Filled(3)));
  TChartRecord root;
  EXPECT_EQ(root.Read(withTail, 0, nullptr), inputs[0].size());
}

TEST(ChartRecordsTest, DeepNestingIsReadWithoutRecursionPastTheLimit) {
  Records input;
  for (int level = 0; level < 5000; ++level) {
    input.push_back(R(kText, {static_cast<std::uint8_t>(level)}));
    input.push_back(R(0x1033));
  }
  for (int level = 0; level < 5000; ++level) input.push_back(R(0x1034));
  input.push_back(R(kEof));
  ExpectSame(input, WriteBack(input));
}

// GELFRAME data goes on in GELFRAME and CONTINUE records; it is joined, and split again at
// 8,224 bytes whatever the pieces were.
TEST(ChartRecordsTest, GelFrameIsJoinedAndSplitAgain) {
  const std::vector<std::uint8_t> data = Filled(20000);
  const auto piece = [&](std::size_t from, std::size_t to) {
    return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                     data.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const Records input = {R(kFrame),
                         R(0x1033),
                         R(0x1066, piece(0, 100)),
                         R(0x1066, piece(100, 9000)),
                         R(kContinue, piece(9000, 20000)),
                         R(0x1034),
                         R(kEof)};
  TChartRecord root;
  ASSERT_EQ(root.Read(input, 0, nullptr), input.size());
  ASSERT_EQ(root.GetItems(0).Count(), 1u);
  EXPECT_EQ(root.GetItems(0).GetItems(0).Data(), data);
  Records out;
  root.Write(out, {});
  ExpectSame({R(kFrame), R(0x1033), R(0x1066, piece(0, 8224)), R(kContinue, piece(8224, 16448)),
              R(kContinue, piece(16448, 20000)), R(0x1034), R(kEof)},
             out);
}

// FONTX and FBI name file fonts; file font f is item f + 1 of the list. They follow their font
// when the list is renumbered, keep the font from purges, and stay as read when the index
// names no font.
TEST(ChartRecordsTest, FontReferencesFollowTheirFonts) {
  sscore::TXc12Fonts fonts;
  while (fonts.Count() < 9) fonts.AddFont(std::make_unique<sscore::TXc12Font>(&fonts));
  sscore::TXc12Font* named = fonts.GetItems(7);  // file font 6
  const Records input = {R(0x1026, {6, 0}), R(0x1060, {1, 2, 3, 4, 5, 6, 7, 8, 6, 0}),
                         R(0x1026, {200, 0}), R(kEof)};
  TChartRecord root;
  ASSERT_EQ(root.Read(input, 0, &fonts), input.size());
  EXPECT_EQ(root.GetItems(0).Font(), named);
  EXPECT_EQ(root.GetItems(1).Font(), named);
  EXPECT_EQ(root.GetItems(2).Font(), nullptr);
  EXPECT_TRUE(named->Keep());

  fonts.Delete(2);  // the font is now item 6
  TChartFontMap map{&fonts,
                    [](std::size_t position) { return static_cast<std::uint16_t>(position * 10); }};
  Records out;
  root.Write(out, map);
  ExpectSame({R(0x1026, {60, 0}), R(0x1060, {1, 2, 3, 4, 5, 6, 7, 8, 60, 0}), R(0x1026, {200, 0}),
              R(kEof)},
             out);

  // A font that has left the list: the record keeps the index it was read with.
  fonts.Delete(6);
  out.clear();
  root.Write(out, map);
  ExpectSame(input, out);
}

}  // namespace
}  // namespace ssxls

namespace ssxls {
namespace {

using drawingbytes::Cat;
using drawingbytes::Longs;
using drawingbytes::Rec;
using drawingbytes::Words;

// A chart whose drawing holds one text box saying "hi" (drawing 2, shape 2050): its
// MSODRAWING, OBJ, the MSODRAWING of the text box header, TXO and its two CONTINUE records,
// between the chart's own records.
Records ChartWithTextBox() {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes root =
      Rec(0xF, 0, kFbtSpContainer,
          Cat({Rec(1, 0, kFbtSpgr, Bytes(16, 0)), Rec(2, 0, kFbtSp, Longs({2048, 5}))}));
  const Bytes body = Cat({Rec(2, 202, kFbtSp, Longs({2050, 0xA00})),
                          Rec(3, 1, kFbtOPT, Cat({Words({128}), Longs({0})})),
                          Rec(0, 0, kFbtClientAnchor, Words({0, 100, 0, 200, 0, 900, 0, 700, 0})),
                          Rec(0, 0, kFbtClientData, {})});
  Bytes shape;
  PutMSOHeader(shape, 0xF, 0, kFbtSpContainer, static_cast<std::uint32_t>(body.size() + 8));
  shape = Cat({shape, body});
  const std::size_t groupLength = root.size() + shape.size() + 8;
  Bytes drawing;
  PutMSOHeader(drawing, 0xF, 0, kFbtDgContainer, static_cast<std::uint32_t>(16 + 8 + groupLength));
  PutMSOBytes(drawing, Rec(0, 2, kFbtDg, Longs({2, 2050})));
  PutMSOHeader(drawing, 0xF, 0, kFbtSpgrContainer, static_cast<std::uint32_t>(groupLength));
  drawing = Cat({drawing, root, shape});
  const Bytes obj = Cat({Words({0x15, 18, 6, 1, 0x6011}), Bytes(12, 0), Words({0, 0})});
  const Bytes txo = Words({0x0212, 0, 0, 0, 0, 2, 16, 0, 0});
  const Bytes runs = Cat({Words({0, 0}), Bytes(4, 0), Words({2, 0}), Bytes(4, 0)});
  return {R(kBof, {0, 6, 0x20, 0}),
          R(kChart, Filled(16)),
          R(0x1033),
          R(kText, {1}),
          R(0x1034),
          R(0x00EC, drawing),
          R(0x005D, obj),
          R(0x00EC, Rec(0, 0, kFbtClientTextbox, {})),
          R(0x01B6, txo),
          R(kContinue, {0, 'h', 'i'}),
          R(kContinue, runs),
          R(kFrame),
          R(kEof)};
}

TEST(ChartRecordsTest, ShapesInsideAChartAreADrawingOfTheirOwn) {
  const Records input = ChartWithTextBox();
  TEscherGroup group;
  {
    TChartRecord root(TChartOwner::Companion);
    ASSERT_EQ(root.Read(input, 0, nullptr, &group), input.size());
    std::vector<TEscherDrawing*> drawings;
    root.Drawings(drawings);
    ASSERT_EQ(drawings.size(), 1u);
    EXPECT_EQ(drawings[0]->DrawingId(), 2u);
    ASSERT_EQ(drawings[0]->ShapeCount(), 1u);
    const TShape& box = *drawings[0]->Root().Children[0];
    EXPECT_EQ(box.Spid, 2050u);
    ASSERT_NE(box.TextCompanion(), nullptr);
    EXPECT_EQ(box.TextCompanion()->TextUtf8(), "hi");
    EXPECT_EQ(root.GetItems(2).Drawing(), drawings[0]);
    EXPECT_EQ(root.GetItems(3).Id(), kFrame);  // the chart goes on after the drawing
    Records out;
    root.Write(out, {});
    // The text's 8-bit characters are written as UTF-16; everything else as read.
    Records expected = input;
    expected[9].Data = {1, 'h', 0, 'i', 0};
    ExpectSame(expected, out);
  }
  // Shapes the drawing cannot read, and a chart read without a group: records as read.
  Records broken = input;
  broken[5].Data.resize(90);
  for (const Records* records : {static_cast<const Records*>(&broken), &input}) {
    TChartRecord root(TChartOwner::Companion);
    ASSERT_EQ(root.Read(*records, 0, nullptr, records == &input ? nullptr : &group),
              records->size());
    std::vector<TEscherDrawing*> drawings;
    root.Drawings(drawings);
    EXPECT_TRUE(drawings.empty());
    Records out;
    root.Write(out, {});
    ExpectSame(*records, out);
  }
}

// A chart's shapes belong to the chart that holds them: a tree of no chart takes none, and a
// chart copied into another chart companion carries its records and its drawing along.
TEST(ChartRecordsTest, ChartsCopyIntoChartsOnly) {
  const Records input = ChartWithTextBox();
  TEscherGroup group;
  TChartRecord loose;
  EXPECT_THAT([&] { static_cast<void>(loose.Read(input, 0, nullptr, &group)); },
              testing::ThrowsMessage<ESpreadsheetXls>(
                  testing::StrEq("Chart record parent is not of excpected type")));

  TShapeOutsideMsoChart chart;
  ASSERT_EQ(chart.Root().Read(input, 0, nullptr, &group), input.size());
  TShapeOutsideMsoChart copy;
  chart.Assign(copy, nullptr, &group);
  Records original;
  chart.Root().Write(original, {});
  Records copied;
  copy.Root().Write(copied, {});
  ExpectSame(original, copied);
  std::vector<TEscherDrawing*> drawings;
  copy.Root().Drawings(drawings);
  ASSERT_EQ(drawings.size(), 1u);
  EXPECT_EQ(drawings[0]->Root().Children[0]->TextCompanion()->TextUtf8(), "hi");

  TShapeOutsideMsoNote note;
  EXPECT_THAT(
      [&] { chart.Assign(note, nullptr, &group); },
      testing::ThrowsMessage<ESpreadsheetXls>(testing::StrEq("Wrong type of shape in Assign")));
}

}  // namespace
}  // namespace ssxls
