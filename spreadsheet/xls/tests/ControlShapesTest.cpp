#include "spreadsheet/xls/drawing/ControlShapes.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "spreadsheet/xls/tests/DrawingBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using drawingbytes::Bytes;
using drawingbytes::Cat;
using drawingbytes::Longs;
using drawingbytes::Rec;
using drawingbytes::Words;
using Records = std::vector<TDrawingRecord>;

constexpr std::uint16_t kMsoDrawing = 0x00EC;

Bytes Sub(std::uint16_t ft, const Bytes& data) {
  return Cat({Words({ft, static_cast<std::uint16_t>(data.size())}), data});
}

Bytes Cmo(std::uint16_t type, std::uint16_t id, std::uint16_t options) {
  return Sub(kFtCmo, Cat({Words({type, id, options}), Bytes(12, 0)}));
}

const Bytes kEnd = Words({0, 0});

// A formula of an OBJ sub-record: token length, 4 zero bytes, the tokens, a padding byte when
// the size is odd.
Bytes Formula(const Bytes& tokens) {
  Bytes out = Cat({Words({static_cast<std::uint16_t>(tokens.size())}), Bytes(4, 0), tokens});
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

const Bytes kRefE1 = {0x24, 0, 0, 4, 0xC0};                      // E1, relative flags set
const Bytes kRef3dE6 = {0x3A, 0, 0, 5, 0, 4, 0};                 // E6 on the sheet of entry 0
const Bytes kArea3dA1A3 = {0x3B, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};  // A1:A3
const Bytes kMacroName3 = {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 3, 0, 0, 0, 0};

// ftLbsData data of a list whose source range is A1:A3: formula size, token length, kept u32,
// tokens, padding, then lines, selected, flags, edit id.
Bytes LbsData(const Bytes& tails) {
  return Cat(
      {Words({18, 11}), Longs({0x01020304}), kArea3dA1A3, Bytes{0x7F}, Words({3, 1, 0, 0}), tails});
}

// One client-anchored shape of type 201 with that OBJ, and a caption when given.
Records Drawing(const Bytes& obj, const std::u16string& caption = {}, bool text = false) {
  const Bytes sp = Rec(2, 201, kFbtSp, Longs({1025, 0xA00}));
  const Bytes anchor = Rec(0, 0, kFbtClientAnchor, Words({2, 1, 0, 1, 0, 3, 0, 4, 0}));
  const Bytes data = Rec(0, 0, kFbtClientData, {});
  const std::size_t shapeLength = sp.size() + anchor.size() + data.size() + (text ? 8 : 0);
  Bytes shape;
  PutMSOHeader(shape, 0xF, 0, kFbtSpContainer, static_cast<std::uint32_t>(shapeLength));
  const Bytes root =
      Rec(0xF, 0, kFbtSpContainer,
          Cat({Rec(1, 0, kFbtSpgr, Bytes(16, 0)), Rec(2, 0, kFbtSp, Longs({1024, 5}))}));
  const std::size_t groupLength = root.size() + 8 + shapeLength;
  Bytes head;
  PutMSOHeader(head, 0xF, 0, kFbtDgContainer, static_cast<std::uint32_t>(16 + 8 + groupLength));
  PutMSOBytes(head, Rec(0, 1, kFbtDg, Longs({2, 1025})));
  PutMSOHeader(head, 0xF, 0, kFbtSpgrContainer, static_cast<std::uint32_t>(groupLength));
  Records records = {{kMsoDrawing, Cat({head, root, shape, sp, anchor, data})},
                     {kRecIdDrawingOBJ, obj}};
  if (!text) return records;
  records.push_back({kMsoDrawing, Rec(0, 0, kFbtClientTextbox, {})});
  records.push_back(
      {kRecIdDrawingTXO,
       Words({0x0212, 0, 0, 0, 0, static_cast<std::uint16_t>(caption.size()), 16, 0, 0})});
  Bytes chars = {1};
  for (const char16_t unit : caption) PutMSOWord(chars, unit);
  records.push_back({0x003C, chars});
  records.push_back(
      {0x003C, Cat({Words({0, 0}), Bytes(4, 0),
                    Words({static_cast<std::uint16_t>(caption.size()), 0}), Bytes(4, 0)})});
  return records;
}

// The OBJ record written for the drawing's one shape.
Bytes WrittenObj(const TEscherDrawing& drawing) {
  for (const TDrawingRecord& record : drawing.Write())
    if (record.Id == kRecIdDrawingOBJ) return record.Data;
  return {};
}

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESpreadsheetXls& error) {
    return error.what();
  }
  return "(no failure)";
}

// Controls read from a file take their OBJ over and write it back in a fixed order and form;
// written again after a second read, the bytes stay the same.
TEST(ControlShapes, ReadControlsWriteTheirObjInTheirOwnOrder) {
  const Bytes cbls = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  const Bytes cblsData = {1, 0, 0, 0, 0, 0, 2, 0};
  const Bytes sbs = Cat({Bytes(4, 0), Words({5, 0, 100, 1, 10, 1, 15, 1})});
  const struct {
    const char* what;
    Bytes obj;
    Bytes written;
    std::string kind;
  } cases[] = {
      {"a check box whose sub-records come out of order",
       Cat({Cmo(11, 1, 0x11), Sub(kFtCblsData, cblsData), Sub(kFtCbls, cbls),
            Sub(kFtMacro, kMacroName3), Sub(kFtCblsFmla, Formula(kRef3dE6)), kEnd}),
       Cat({Cmo(11, 1, 0x11), Sub(kFtCbls, cbls), Sub(kFtMacro, kMacroName3),
            Sub(kFtCblsFmla, Formula(kRef3dE6)), Sub(kFtCblsData, cblsData), kEnd}),
       "checkbox"},
      {"a radio button, as gnumeric writes it",
       Cat({Cmo(12, 2, 0x11), Sub(kFtCbls, cbls), Sub(kFtRbo, Bytes(6, 0)),
            Sub(kFtCblsFmla, Formula(kRef3dE6)), Sub(kFtCblsData, cblsData),
            Sub(kFtRboData, Words({0, 1})), kEnd}),
       {},
       "radio"},
      {"a scroll bar with a 3-D link",
       Cat({Cmo(17, 3, 0x6011), Sub(kFtSbs, sbs), Sub(kFtSbsFmla, Formula(kRef3dE6)), kEnd}),
       {},
       "scrollbar"},
      {"a button with a macro and padding after its ftEnd",
       Cat({Cmo(7, 4, 0x4011), Sub(kFtMacro, kMacroName3), kEnd, Bytes(2, 0)}),
       Cat({Cmo(7, 4, 0x4011), Sub(kFtMacro, kMacroName3), kEnd}), "button"},
      {"a drop-down whose list data has a cb that counts nothing",
       Cat({Cmo(20, 5, 0x2011), Sub(kFtSbs, sbs), Sub(kFtSbsFmla, Formula(kRef3dE6)),
            Words({kFtLbsData, 0x1FEE}), LbsData(Words({0, 8, 0})), kEnd}),
       {},
       "dropdown"},
      {"an autofilter drop-down",
       Cat({Cmo(20, 6, 0x2101), Sub(kFtSbs, sbs), Words({kFtLbsData, 0x1FEE}),
            Words({0, 8, 0, 0x301, 0, 0, 8, 10}), kEnd}),
       {},
       "autofilter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEscherGroup group;
    TEscherDrawing drawing(group);
    const bool text = c.kind == "checkbox" || c.kind == "radio" || c.kind == "button";
    drawing.Read(Drawing(c.obj, u"Caption", text));
    const TShape& shape = *drawing.Root().Children.at(0);
    ASSERT_TRUE(shape.Companion && shape.Companion->OwnsObj());
    EXPECT_EQ(ControlKind(shape), c.kind);
    const Bytes written = WrittenObj(drawing);
    EXPECT_EQ(written, c.written.empty() ? c.obj : c.written);
    if (text) {
      EXPECT_EQ(shape.TextCompanion()->TextUtf8(), "Caption");
    }

    TEscherGroup againGroup;
    TEscherDrawing again(againGroup);
    again.Read(Drawing(written, u"Caption", text));
    EXPECT_EQ(WrittenObj(again), written);
  }
}

// Linked cells and source ranges in their plain and 3-D forms; a changed list is rebuilt from
// its fields, an unchanged one keeps its list data as read.
TEST(ControlShapes, ListLinksAndSourcesReadAndChange) {
  const Bytes sbs = Cat({Bytes(4, 0), Words({0, 0, 4, 1, 5, 0, 16, 1})});
  const Bytes read = Cat({Cmo(18, 9, 0x2011), Sub(kFtSbs, sbs), Sub(kFtSbsFmla, Formula(kRefE1)),
                          Words({kFtLbsData, 0x1FEE}), LbsData({})});
  TShapeControlListBox list(0);
  ASSERT_TRUE(list.ReadObjData(read));
  EXPECT_FALSE(list.Changed());
  EXPECT_EQ(list.ObjRecord(), read);
  int row = -1;
  int col = -1;
  list.GetLinkedCell(row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(0, 4));
  const TControlRef source = list.GetSourceArea();
  EXPECT_TRUE(source.ThreeD);
  EXPECT_EQ(std::vector<int>({source.Col1, source.Row1, source.Col2, source.Row2}),
            std::vector<int>({0, 0, 0, 2}));

  list.SetLinkedCell(0, 4);
  EXPECT_FALSE(list.Changed()) << "the same cell changes nothing";
  list.SetLinkedCell(0, 6);
  list.SetSourceArea(1, 2, 1, 9);
  EXPECT_TRUE(list.Changed());
  const Bytes rebuilt =
      Cat({Cmo(18, 9, 0x2011), Sub(kFtSbs, sbs), Sub(kFtSbsFmla, Formula({0x24, 0, 0, 6, 0xC0})),
           Words({kFtLbsData, 8158}), Words({16, 9}), Longs({0x01020304}),
           Bytes{0x25, 2, 0, 9, 0, 1, 0, 1, 0, 0x7F}, Words({3, 1, 0, 0})});
  EXPECT_EQ(list.ObjRecord(), rebuilt) << "a list box ends after its list data";

  TShapeControlListBox dropDown(7, true);
  dropDown.GetLinkedCell(row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 1)) << "a new drop-down links to B2";
  const Bytes made = dropDown.ObjRecord();
  EXPECT_EQ(Bytes(made.end() - 10, made.end()), Cat({Words({0, 10, 0}), kEnd}));
  EXPECT_EQ(Message([&] { static_cast<void>(dropDown.GetSourceArea()); }),
            "No source area assigned");

  dropDown.MakeAutofilter(true);
  EXPECT_EQ(Message([&] { dropDown.GetLinkedCell(row, col); }), "Unknown SBS formula.");
  EXPECT_EQ(Message([&] { dropDown.SetLinkedCell(1, 1); }), "Unknown SBS formula.");
  EXPECT_EQ(Message([&] { dropDown.MakeAutofilter(false); }),
            "An autofilter combo box can not be changed to a normal.");
}

// A control whose OBJ holds what its class does not know keeps its OBJ as read; OBJ data that
// runs past its record ends the read of the shape.
TEST(ControlShapes, UnknownSubRecordsAreKeptAndBadLengthsRefused) {
  const Bytes sbs = Cat({Bytes(4, 0), Words({0, 0, 4, 1, 5, 0, 16, 1})});
  const struct {
    const char* what;
    Bytes obj;
    bool text;
  } kept[] = {
      {"a check box with a group sub-record",
       Cat({Cmo(11, 1, 0x11), Sub(kFtCbls, Bytes(12, 0)), Sub(0x06, Bytes(6, 1)), kEnd}), true},
      {"a check box with radio data", Cat({Cmo(11, 1, 0x11), Sub(kFtRboData, Bytes(4, 0)), kEnd}),
       true},
      {"a button with scroll settings", Cat({Cmo(7, 1, 0x11), Sub(kFtSbs, sbs), kEnd}), true},
      {"a scroll bar with check box data",
       Cat({Cmo(17, 1, 0x11), Sub(kFtCbls, Bytes(12, 0)), kEnd}), false},
      {"a list box without list data", Cat({Cmo(18, 1, 0x11), Sub(kFtSbs, sbs), kEnd}), false},
      {"a button with bytes after its ftEnd", Cat({Cmo(7, 1, 0x11), kEnd, Bytes{1, 2}}), true},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(c.what);
    TEscherGroup group;
    TEscherDrawing drawing(group);
    drawing.Read(Drawing(c.obj, u"Kept", c.text));
    const TShape& shape = *drawing.Root().Children.at(0);
    EXPECT_FALSE(shape.Companion && shape.Companion->OwnsObj());
    EXPECT_EQ(WrittenObj(drawing), c.obj);
    if (c.text) {
      EXPECT_EQ(shape.TextCompanion()->TextUtf8(), "Kept");
    }
  }

  const struct {
    const char* what;
    Bytes obj;
    const char* message;
  } refused[] = {
      {"a list formula longer than its record",
       Cat({Cmo(18, 1, 0x11), Words({kFtLbsData, 0}), Words({40, 11}), Bytes(10, 0)}),
       "Error on reading shape #1\rDrawing record data ends early: 40 bytes wanted at offset 2, "
       "12 left"},
      {"selection bytes past the record",
       Cat({Cmo(18, 1, 0x11), Words({kFtLbsData, 0}), Words({0, 200, 0, 0x10, 0}), Bytes(3, 1)}),
       "Error on reading shape #1\rDrawing record data ends early: 200 bytes wanted at offset 10, "
       "3 left"},
      {"a token length past its formula",
       Cat({Cmo(18, 1, 0x11), Words({kFtLbsData, 0}), Words({8, 11}), Bytes(6, 0), Bytes(8, 0)}),
       "Error on reading shape #1\rDrawing record data ends early: 11 bytes wanted at offset 6, "
       "2 left"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    TEscherGroup group;
    TEscherDrawing drawing(group);
    EXPECT_EQ(Message([&] { drawing.Read(Drawing(c.obj)); }), c.message);
  }
}

// A macro is a name token that points into the workbook's names: it follows its name when
// names come or go before it, and goes with its name.
TEST(ControlShapes, MacroNameIndexesFollowNames) {
  struct Case {
    const char* what;
    std::uint16_t index;
    int delta;
    std::uint16_t expected;  // 0: the macro went
  };
  const Case cases[] = {
      {"a name added before it", 2, 1, 4},
      {"a name added at its place", 3, 1, 4},
      {"a name added after it", 4, 1, 3},
      {"a name deleted before it", 1, -1, 2},
      {"two names deleted before it", 1, -2, 1},
      {"its own name deleted", 3, -1, 0},
      {"a run of names with its own deleted", 2, -2, 0},
      {"a name deleted after it", 4, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TShapeControlButton button(1);
    button.Macro().SetNameIndex(3);
    EXPECT_EQ(button.Macro().Bytes(), kMacroName3);
    button.NamesChanged(c.index, c.delta);
    EXPECT_EQ(button.Macro().NameIndex(), c.expected);
    const Bytes macro = c.expected == 0 ? Bytes{} : Sub(kFtMacro, button.Macro().Bytes());
    EXPECT_EQ(button.ObjRecord(), Cat({Cmo(7, 1, 0x4001), macro, kEnd}));
  }
  TShapeControlScrollBar bar(2);
  bar.NamesChanged(1, 2);  // no macro: nothing to follow
  EXPECT_TRUE(bar.Macro().Empty());
  // A macro that is no name token stays as it is.
  Bytes other = {3, 0, 0, 0, 0, 0, 0x1E, 1, 0};
  EXPECT_TRUE(MacroFollowsNames(other, 1, -1));
  EXPECT_EQ(other, (Bytes{3, 0, 0, 0, 0, 0, 0x1E, 1, 0}));
}

// Name tokens in a chart's links follow their names the same way; one whose name went becomes
// #REF! and the formula shrinks to fit.
TEST(ControlShapes, ChartLinksFollowNames) {
  // An AI record (series values, linked): two name tokens joined by a union.
  const Bytes head = {1, 2, 0, 0, 0, 0};
  const Bytes tokens = {0x23, 3, 0, 0, 0, 0x43, 1, 0, 0, 0, 0x10};
  struct Case {
    const char* what;
    std::uint16_t index;
    int delta;
    Bytes expected;
  };
  const Case cases[] = {
      {"a name added before both", 1, 1, {0x23, 4, 0, 0, 0, 0x43, 2, 0, 0, 0, 0x10}},
      {"a name deleted between them", 2, -1, {0x23, 2, 0, 0, 0, 0x43, 1, 0, 0, 0, 0x10}},
      {"the first one's name deleted", 3, -1, {0x1C, 0x17, 0x43, 1, 0, 0, 0, 0x10}},
      {"a name deleted after both", 4, -1, tokens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChartRecord root;
    TChartRecord& series = root.Add(0x1003, {});
    TChartRecord& ai = series.Add(0x1051, Cat({head, Words({11}), tokens}));
    ChartFollowsNames(root, c.index, c.delta);
    EXPECT_EQ(ai.Data(),
              Cat({head, Words({static_cast<std::uint16_t>(c.expected.size())}), c.expected}));
  }
}

}  // namespace
}  // namespace ssxls
