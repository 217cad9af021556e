// The shapes of an xls sheet as items: anchors and their offsets, the templates of new items,
// the items a read gives, pictures by id and name, and pictures added through the component.
#include "spreadsheet/xls/drawing/DrawingObjects.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StrEq;
using testing::ThrowsMessage;

// An xls workbook held by a component, as the API has it.
class TBook {
 public:
  // The engine is registered before the version is set, and the version is what makes this an xls
  // book. Document() dereferences the result of XlsDocument without a check, so the component has
  // to hold an xls document by the time the constructor ends.
  TBook() {
    RegisterXlsEngine();
    FComponent.SetVersion(ssruntime::xvExcel97);
  }
  sscore::TTessaroon5& Component() { return FComponent; }
  TBIFF5& Document() { return *XlsDocument(FComponent); }
  // Sheet indexes start at 0. The reference points into the book's own sheet, so it must not be
  // used after the book is gone.
  TDrawingObjects& Objects(int sheet = 0) {
    return Document().Sheets().GetSheet(sheet).DrawingObjects;
  }
  // The sheet's drawing is held by pointer and dereferenced unchecked. The tests call this only
  // after an item was added to the sheet or a sheet with shapes was read.
  TEscherDrawing& Drawing(int sheet = 0) { return *Document().Sheets().GetSheet(sheet).Drawing; }
  // Written and read back into another book.
  std::unique_ptr<TBook> RoundTrip() {
    ssruntime::TMemoryStream stream;
    FComponent.WriteToStream(stream);
    // Writing leaves the position behind the last byte, so without this step the reader would
    // start at the end of the data.
    stream.SetPosition(0);
    // The second book has a component of its own, so whatever a test finds in it must have
    // travelled through the stream.
    auto other = std::make_unique<TBook>();
    other->FComponent.ReadFromStream(stream);
    return other;
  }

 private:
  sscore::TTessaroon5 FComponent;
};

// Gives the id and value of the simple properties in stored order, so a comparison with
// ElementsAre checks the order too. Complex entries are left out because their value describes
// extra data that follows, not a setting.
std::vector<std::pair<int, int>> Properties(const TShape& shape) {
  std::vector<std::pair<int, int>> out;
  for (std::size_t index = 0; index < shape.Properties.Count(); ++index)
    if (!shape.Properties.Entry(index).IsComplex())
      out.emplace_back(shape.Properties.GetId(index), shape.Properties.GetValue(index));
  return out;
}

// The sub-record ids of an OBJ, in order.
std::vector<int> SubRecords(const std::vector<std::uint8_t>& obj) {
  std::vector<int> ids;
  // Each sub-record starts with a 4-byte header, two bytes of id and two of data length, low byte
  // first. With 15 00 12 00 at offset 0 the id is 0x15 and the length 18, so the next header is at
  // 22; the closing 00 00 00 00 there adds id 0 and moves to 26, where the loop ends. The
  // condition keeps a header from being read past the end.
  for (std::size_t at = 0; at + 4 <= obj.size();) {
    ids.push_back(obj[at] | obj[at + 1] << 8);
    at += 4 + static_cast<std::size_t>(obj[at + 2] | obj[at + 3] << 8);
  }
  return ids;
}

TEST(DrawingObjects, OffsetsAreClampedAndRoundedHalfToEven) {
  struct TCase {
    double value;
    std::uint32_t column;  // stored in 1/1,024 of the column
    std::uint32_t row;     // stored in 1/256 of the row
  };
  const TCase cases[] = {
      {1.5, 1024, 256},   {-0.2, 0, 0},       {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {0.5, 512, 128},    {0.5 / 1024, 0, 0},  // half a unit goes to the even neighbour, 0
      {1.5 / 1024, 2, 0},                      // one and a half goes to 2
      {2.5 / 256, 10, 2},                      // 2.5 row units to 2
      {1, 1024, 256},
  };
  TBook book;
  TDrwText& item = book.Objects().Texts().Add();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    item.SetCol1Offset(c.value);
    item.SetCol2Offset(c.value);
    item.SetRow1Offset(c.value);
    item.SetRow2Offset(c.value);
    const TMSOObjCLIENTANCHOR& anchor = item.Shape().ClientAnchor;
    EXPECT_EQ(anchor.Dx1, c.column);
    EXPECT_EQ(anchor.Dx2, c.column);
    EXPECT_EQ(anchor.Dy1, c.row);
    EXPECT_EQ(anchor.Dy2, c.row);
    // The getters give the stored fraction, not the value that was set: after 2.5 / 256 the row
    // offset reads back as 2 / 256.
    EXPECT_DOUBLE_EQ(item.Col1Offset(), c.column / 1024.0);
    EXPECT_DOUBLE_EQ(item.Row2Offset(), c.row / 256.0);
  }

  // Bit 0x40 is the horizontal flip and 0x80 the vertical one. Both are set before one is cleared,
  // because a setter that wrote the whole field would lose the other bit only then.
  item.SetFlipHorizontal(true);
  item.SetFlipVertical(true);
  item.SetFlipHorizontal(false);
  EXPECT_EQ(item.Shape().Flags & 0xC0, 0x80u) << "clearing one flip keeps the other";
  EXPECT_FALSE(item.FlipHorizontal());
  EXPECT_TRUE(item.FlipVertical());
}

// The order of the Add calls fixes the expected ids. Two counters are told apart here: shape and
// object ids run on across all kinds of item, while the number in the display name runs per kind.
TEST(DrawingObjects, TemplatesBuildTheirShapes) {
  TBook book;
  TDrawingObjects& objects = book.Objects();
  TDrwText& text = objects.Texts().Add();
  TDrwNote& note = objects.Notes().Add();
  TDrwBasic& basic = objects.Basics().Add();
  TDrwAutoShape& autoShape = objects.AutoShapes().Add();
  TDrwPicture& picture = objects.Pictures().Add();
  // Added last so that the second text is the sixth shape: its name ends in 1, but its shape id is
  // 1030 and its object id 6.
  TDrwText& secondText = objects.Texts().Add();

  struct TCase {
    const TDrwAnchor* item;
    const char* name;
    int shapeType;
    int objType;
    std::vector<int> subRecords;
    std::vector<std::uint32_t> anchor;  // col1, row1, col2, row2, flags
  };
  const TCase cases[] = {
      {&text, "Text 0", 202, 6, {0x15, 0}, {1, 1, 3, 5, 0}},
      {&note, "Note 0", 202, 25, {0x15, 0x0D, 0}, {1, 1, 3, 5, 0}},
      {&basic, "Basic 0", 20, 1, {0x15, 0}, {1, 1, 3, 5, 0}},
      {&autoShape, "AutoShape 0", 183, 30, {0x15, 0}, {1, 1, 2, 5, 0}},
      {&picture, "Picture 0", 75, 8, {0x15, 0x07, 0x08, 0}, {1, 1, 3, 7, 2}},
      {&secondText, "Text 1", 202, 6, {0x15, 0}, {1, 1, 3, 5, 0}},
  };
  std::vector<std::uint32_t> spids;
  std::vector<int> objIds;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TShape& shape = c.item->Shape();
    EXPECT_EQ(c.item->DisplayName(), c.name);
    EXPECT_EQ(shape.ShapeType, c.shapeType);
    EXPECT_EQ(shape.ObjType, c.objType);
    // 0xA00 contains neither flip bit (0x40, 0x80), so new items start unflipped.
    EXPECT_EQ(shape.Flags, 0xA00u);
    // The list ends with 0, the end marker, and starts with 0x15, the common object data; what
    // stands between them depends on the kind of item.
    EXPECT_EQ(SubRecords(shape.ObjData), c.subRecords);
    const TMSOObjCLIENTANCHOR& a = shape.ClientAnchor;
    EXPECT_EQ((std::vector<std::uint32_t>{a.Col1, a.Row1, a.Col2, a.Row2, a.Flags}), c.anchor);
    spids.push_back(shape.Spid);
    objIds.push_back(shape.ObjId);
  }
  EXPECT_THAT(spids, ElementsAre(1025, 1026, 1027, 1028, 1029, 1030));
  EXPECT_THAT(objIds, ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(Properties(basic.Shape()),
              ElementsAre(Pair(191, 0x00080008), Pair(324, 4), Pair(383, 0x00010000),
                          Pair(447, 0x00100000), Pair(448, 0x08000040), Pair(511, 0x00100010)));
  // Id 0 stands for no picture. In this book, whose store is empty, the name then reads as a
  // placeholder; PicturesByIdAndName gets an empty string for id 0 once the store has entries.
  EXPECT_EQ(picture.PictureId(), 0);
  EXPECT_EQ(picture.PictureName(), "[???]");
  EXPECT_EQ(book.Drawing().ShapeCount(), 6u);

  // Six shapes less the two texts leaves four, so clearing a list also removes its shapes from the
  // drawing they share.
  objects.Texts().Clear();
  EXPECT_EQ(book.Drawing().ShapeCount(), 4u) << "the texts' shapes leave the drawing";
  // Numbers 0 and 1 were given out before the clear, and the counter goes on from there although
  // the list is empty.
  EXPECT_EQ(objects.Texts().Add().DisplayName(), "Text 2") << "ids are never reused";
}

// The four shapes are added in the order text, note, ellipse, moon, and the checks on the
// drawing's children rely on that order surviving the round trip.
TEST(DrawingObjects, ShapesWrittenAreReadBackAsItems) {
  TBook book;
  TDrawingObjects& objects = book.Objects();
  TDrwText& text = objects.Texts().Add();
  text.SetText("Quarterly figures");
  text.SetCol1(2);
  text.SetRow2(9);
  text.SetFlipVertical(true);
  TDrwNote& note = objects.Notes().Add();
  note.SetText("Checked by the DBA");
  note.SetCellCol(3);
  note.SetCellRow(4);
  note.SetAuthor("Ines");
  note.SetAlwaysVisible(true);
  objects.Basics().Add().SetShapeType(bstEllipse);
  objects.AutoShapes().Add().SetShapeType(astMoon);

  const auto again = book.RoundTrip();
  TDrawingObjects& read = again->Objects();
  // The counts are asserted, not just expected, because the GetItem(0) calls below need an item to
  // be there.
  ASSERT_EQ(read.Texts().Count(), 1);
  ASSERT_EQ(read.Notes().Count(), 1);
  EXPECT_EQ(read.Pictures().Count(), 0);
  EXPECT_EQ(read.Basics().Count(), 0) << "basic and auto shapes read stay unlisted";
  EXPECT_EQ(again->Drawing().ShapeCount(), 4u) << "but they stay in the drawing";
  const TDrwText& readText = read.Texts().GetItem(0);
  EXPECT_EQ(readText.Text(), "Quarterly figures");
  EXPECT_EQ(readText.Col1(), 2);
  EXPECT_EQ(readText.Row2(), 9);
  EXPECT_TRUE(readText.FlipVertical());
  EXPECT_FALSE(readText.FlipHorizontal());
  const TDrwNote& readNote = read.Notes().GetItem(0);
  EXPECT_EQ(readNote.Text(), "Checked by the DBA");
  EXPECT_EQ(readNote.CellCol(), 3);
  EXPECT_EQ(readNote.CellRow(), 4);
  EXPECT_EQ(readNote.Author(), "Ines");
  EXPECT_TRUE(readNote.AlwaysVisible());
  // The number is 0 although the note is the second shape in the drawing: items that are read are
  // numbered per kind as well.
  EXPECT_EQ(readNote.DisplayName(), "Note 0");
  const auto& shapes = again->Drawing().Root().Children;
  // The ellipse and the moon are not in any list after reading, so they are checked through the
  // drawing's children, at the positions they were added in.
  EXPECT_EQ(shapes[2]->ShapeType, 3);
  EXPECT_EQ(shapes[2]->ObjType, 3);
  EXPECT_EQ(shapes[3]->ShapeType, 184);

  // The comment reaches the API sheet.
  EXPECT_EQ(again->Component().GetItems(0).Comments().Count(), 1);
}

// All cases change the same item, so their order matters: the line has to turn the arrow's
// property 465 from 1 to 0, and the ellipse has to remove it again.
TEST(DrawingObjects, BasicShapeTypesSetTypeObjectTypeAndProperties) {
  struct TCase {
    TBasicShapeType type;
    int shapeType;
    int objType;
    int arrowHead;  // property 465, -1 when absent
  };
  const TCase cases[] = {
      {bstArrow, 20, 1, 1},
      {bstLine, 20, 1, 0},
      {bstEllipse, 3, 3, -1},
      {bstRectangle, 1, 2, -1},
  };
  TBook book;
  TDrwBasic& basic = book.Objects().Basics().Add();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.shapeType);
    basic.SetShapeType(c.type);
    EXPECT_EQ(basic.Shape().ShapeType, c.shapeType);
    EXPECT_EQ(basic.Shape().ObjType, c.objType);
    // Byte 4 is the first one after the 4-byte header of the leading ftCmo, the low byte of its
    // object type. The type is kept both there and in ObjType, and the two have to agree.
    EXPECT_EQ(basic.Shape().ObjData[4], c.objType) << "the OBJ's ftCmo follows";
    // Absence is tested first, so that a missing property (-1) is not confused with the value 0
    // that a line has.
    EXPECT_EQ(
        basic.Shape().Properties.IndexOfId(465) < 0 ? -1 : basic.Shape().Properties.FindValue(465),
        c.arrowHead);
    // Arrow and line share shape type 20 and object type 1, so of the values checked here only
    // property 465 can tell them apart when the type is read back.
    EXPECT_EQ(basic.ShapeType(), c.type);
  }

  TDrwAutoShape& shape = book.Objects().AutoShapes().Add();
  shape.SetShapeType(astQuadArrowCallout);
  EXPECT_EQ(shape.Shape().ShapeType, 83);
  EXPECT_EQ(shape.ShapeType(), astQuadArrowCallout);
  // Written straight to the shape, since the setter only accepts values of the enumeration and
  // could not produce this number.
  shape.Shape().ShapeType = 5;
  EXPECT_EQ(shape.ShapeType(), astSun) << "a type without a value reads as the sun";
  shape.SetFillColor(0x0000FF);
  EXPECT_EQ(shape.FillColor(), 0x0000FF);
  // With the properties gone the setter finds no entry to change and leaves the shape as it is;
  // the getter reports the missing colour as -1.
  shape.Shape().Properties.Clear();
  shape.SetLineColor(7);
  EXPECT_EQ(shape.LineColor(), -1) << "an absent colour is not added";
}

TEST(DrawingObjects, TextsAndNotes) {
  TBook book;
  TDrwText& text = book.Objects().Texts().Add();
  // Text over 32,767 characters is cut without an exception, so a caller learns of the loss only
  // by reading the text back.
  text.SetText(std::string(40'000, 'x'));
  EXPECT_EQ(text.Text().size(), 32'767u);
  EXPECT_EQ(text.Name(), "Text 0");
  EXPECT_EQ(text.MarginLeft(), ssruntime::EmuToCm(-1)) << "the template has no margins";
  // Like the line colour, a margin is changed only where its property exists. Property 129 is
  // absent from the template and stays absent after the call.
  text.SetMarginLeft(1);
  EXPECT_EQ(text.Shape().Properties.IndexOfId(129), -1);

  TDrwNote& note = book.Objects().Notes().Add();
  // A note offers SetMacro like the other items, but refuses any call to it with an exception.
  EXPECT_THAT([&] { note.SetMacro("Module1.Run"); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("Notes can not have macros assigned")));
}

// The ftMacro's formula: token length, reserved, tNameX with its EXTERNSHEET entry and name
// index, padding.
std::vector<std::uint8_t> MacroOf(const TShape& shape) {
  // Walks the headers as SubRecords does, but stops at the first sub-record with id 4 and copies
  // its data without the header. The result is empty if there is none.
  const std::vector<std::uint8_t>& obj = shape.ObjData;
  for (std::size_t at = 0; at + 4 <= obj.size();) {
    const std::size_t cb = static_cast<std::size_t>(obj[at + 2] | obj[at + 3] << 8);
    if ((obj[at] | obj[at + 1] << 8) == 4)
      return {obj.begin() + static_cast<std::ptrdiff_t>(at + 4),
              obj.begin() + static_cast<std::ptrdiff_t>(at + 4 + cb)};
    at += 4 + cb;
  }
  return {};
}

TEST(DrawingObjects, MacrosNameAWorkbookName) {
  TBook book;
  // An ordinary name comes first so that the macro's name index cannot be right by chance: Total
  // takes place 1, Module1.Other 2 and Module1.Run 3.
  book.Component()
      .GetManager()
      .GetWorkbook()
      .DefinedNames()
      .Add("Total", -1)
      .SetContent("Sheet1!$A$1");
  TDrwBasic& basic = book.Objects().Basics().Add();
  basic.SetMacro("Module1.Other");
  basic.SetMacro("Module1.Run");  // replaces the first one
  EXPECT_THAT(SubRecords(basic.Shape().ObjData), ElementsAre(0x15, 0x04, 0));
  // Read in order: 7 0 is the token length, four zeros are reserved, then come the seven token
  // bytes: 0x39, entry 0 in two bytes, name 3 in two bytes, two zeros. That makes 13 bytes, and a
  // last zero pads them to 14. Entries count from 0 here, names from 1.
  EXPECT_THAT(MacroOf(basic.Shape()), ElementsAre(7, 0, 0, 0, 0, 0, 0x39, 0, 0, 3, 0, 0, 0, 0))
      << "the third name, through the first EXTERNSHEET entry";
  const TExternalNames& externals = book.Document().ExternNames();
  // Two macros were set, yet there is one entry, so the second call reuses what the first one
  // made.
  ASSERT_EQ(externals.XtiCount(), 1);
  // 0xFFFE is -2 as a signed 16-bit number, which marks a reference to the workbook as a whole and
  // not to a sheet.
  EXPECT_EQ(externals.Xti(0).FirstSheet, 0xFFFE);
  const auto properties = Properties(basic.Shape());
  // The basic template already carries property 447 with another value, so setting a macro has to
  // overwrite that entry; 959 is not in the template and has to be added.
  EXPECT_THAT(properties, testing::Contains(Pair(447, 0x00010001)));
  EXPECT_THAT(properties, testing::Contains(Pair(959, 0x00080008)));
  EXPECT_EQ(std::count_if(properties.begin(), properties.end(),
                          [](const auto& p) { return p.first == 447; }),
            1)
      << "set once, not appended again";

  const auto again = book.RoundTrip();
  const sscore::TXc12DefinedNames& names =
      again->Component().GetManager().GetWorkbook().DefinedNames();
  // Replacing the macro on the shape does not take Module1.Other out of the workbook, hence three
  // names. GetItems counts from 0, so index 2 is the name the formula calls 3.
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names.GetItems(2).GetName(), "Module1.Run");
  EXPECT_TRUE(names.GetItems(2).Xlm);
  const TShape& read = *again->Drawing().Root().Children[0];
  // Two shapes without a macro would also compare equal; the byte check before the round trip
  // rules that out.
  EXPECT_EQ(MacroOf(read), MacroOf(basic.Shape()));
}

TEST(DrawingObjects, PicturesByIdAndName) {
  TBook book;
  TEscherGroup& group = book.Document().DrawingGroup();
  TDrwPicture& picture = book.Objects().Pictures().Add();
  picture.SetPictureId(3);  // an empty store checks nothing
  EXPECT_EQ(picture.PictureId(), 3);

  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  // Both entries hold the same bytes and still get ids of their own, 1 and 2, so the lookups below
  // depend on the names alone.
  group.AddPicture().LoadFromData(png, "/data/logos/first.png", mptPNG);
  group.AddPicture().LoadFromData(png, "Second.PNG", mptPNG);
  // With two pictures stored the accepted ids are 0 to 2, and these are the values just outside.
  // The 3 that was taken while the store was empty is now refused.
  for (const int bad : {-1, 3}) {
    EXPECT_THAT([&] { picture.SetPictureId(bad); },
                ThrowsMessage<ESpreadsheetXls>(StrEq("Picture Id out of range.")));
  }
  picture.SetPictureId(1);
  EXPECT_EQ(picture.PictureName(), "first.png") << "without its path";
  // The search ignores case, but the name read back keeps the letters it was stored with.
  picture.SetPictureName("second.png");
  EXPECT_EQ(picture.PictureId(), 2);
  EXPECT_EQ(picture.PictureName(), "Second.PNG");
  picture.SetPictureId(0);
  EXPECT_EQ(picture.PictureName(), "");
  EXPECT_THAT([&] { picture.SetPictureName("third.png"); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("Can not find picture: third.png")));
}

TEST(DrawingObjects, PicturesAddedThroughTheComponent) {
  TBook book;
  // Adds a second sheet, so indexes 0 and 1 are valid and 2 is the first bad one.
  book.Component().Add();
  sscore::TXLSXlsPicture picture;
  picture.Name = "chart.png";
  picture.Data = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 9, 9};
  picture.Col1 = 1;
  picture.Row1 = 2;
  picture.Row1Offset = 0.5;
  picture.Col2 = 4;
  picture.Row2 = 8;
  ASSERT_TRUE(book.Component().AddXlsPicture(1, picture));

  const auto fails = [&](int sheet, const std::string& name, const std::string& message) {
    sscore::TXLSXlsPicture bad = picture;
    bad.Name = name;
    // The extra byte makes the data differ from the stored picture. Without it the CHART.PNG case
    // would be the same picture again, which is accepted, as shown further down.
    bad.Data.push_back(1);
    EXPECT_THAT([&] { book.Component().AddXlsPicture(sheet, bad); },
                ThrowsMessage<ESpreadsheetXls>(HasSubstr(message)));
  };
  fails(2, "other.png", "sheet index 2 is out of range (the workbook has 2 sheets)");
  fails(0, "CHART.PNG", "A picture with this name already exists.");
  fails(0, "notes.txt", "Unknown picture type txt");
  // The extension picks the type, and the content is then held against it: these bytes begin as a
  // PNG, so a bmp name is refused.
  fails(0, "tiny.bmp", "is not a bitmap (BMP) file");
  EXPECT_EQ(book.Document().DrawingGroup().PictureCount(), 1u) << "failures add nothing";
  EXPECT_EQ(book.Objects(0).Pictures().Count(), 0);

  // The same picture again, under its name in other letters: shown twice, stored once.
  sscore::TXLSXlsPicture same = picture;
  same.Name = "CHART.PNG";
  same.Col1 = 6;
  same.Col2 = 7;
  ASSERT_TRUE(book.Component().AddXlsPicture(0, same));
  EXPECT_EQ(book.Document().DrawingGroup().PictureCount(), 1u);
  // The picture id counts from 1 while GetMSOPicture counts from 0, so id 1 and index 0 are the
  // same entry.
  EXPECT_EQ(book.Objects(0).Pictures().GetItem(0).PictureId(), 1);
  // One reference per shape that shows the picture, here one on each sheet.
  EXPECT_EQ(book.Document().DrawingGroup().GetMSOPicture(0).RefCount(), 2);

  const auto again = book.RoundTrip();
  ASSERT_EQ(again->Objects(1).Pictures().Count(), 1);
  const TDrwPicture& read = again->Objects(1).Pictures().GetItem(0);
  EXPECT_EQ(read.PictureId(), 1);
  EXPECT_EQ(read.Col1(), 1);
  EXPECT_EQ(read.Row1(), 2);
  // 0.5 is stored as 128 / 256, an exact fraction, so a plain comparison is enough.
  EXPECT_EQ(read.Row1Offset(), 0.5);
  EXPECT_EQ(read.Col2(), 4);
  EXPECT_EQ(read.Row2(), 8);
  EXPECT_EQ(again->Document().DrawingGroup().GetMSOPicture(0).Data(), picture.Data);
  EXPECT_EQ(again->Document().DrawingGroup().PictureCount(), 1u);
  EXPECT_EQ(again->Document().DrawingGroup().GetMSOPicture(0).RefCount(), 2);
  ASSERT_EQ(again->Objects(0).Pictures().Count(), 1);
  EXPECT_EQ(again->Objects(0).Pictures().GetItem(0).PictureId(), 1);
  // The store keeps the name, so the name still finds the picture and a different picture
  // under it is still refused after the round trip.
  EXPECT_EQ(again->Document().DrawingGroup().GetMSOPicture(0).FileName(), "chart.png");
  sscore::TXLSXlsPicture other = picture;
  // The name matches and the data does not, which is the combination that is refused; equal data
  // would just add another reference.
  other.Data.push_back(2);
  EXPECT_THAT([&] { again->Component().AddXlsPicture(0, other); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("A picture with this name already exists.")));
}

}  // namespace
}  // namespace ssxls
