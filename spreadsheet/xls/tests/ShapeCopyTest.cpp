// Copying shapes into another drawing: text boxes and notes with their text, groups with new
// shape ids for their children, and the shapes that can not be copied.
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ssxls {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A client-anchored text shape over B2:D5 with an OBJ of that object type and id.
std::unique_ptr<TShape> TextShape(std::unique_ptr<TShapeOutsideMsoBaseText> text,
                                  std::uint16_t objType, std::uint16_t objId) {
  // The shape is built by hand to the state the copy tests need: a client anchor, client data, a
  // text id and an OBJ, with the text object attached last.
  auto shape = std::make_unique<TShape>();
  shape->ShapeType = 202;
  shape->Flags = 0x0A00;
  shape->AnchorKind = sakClient;
  // Columns and rows count from zero, so 1/1 is B2 and 3/4 is D5.
  shape->ClientAnchor.Col1 = 1;
  shape->ClientAnchor.Row1 = 1;
  shape->ClientAnchor.Col2 = 3;
  shape->ClientAnchor.Row2 = 4;
  shape->HasClientData = true;
  shape->Properties.Add(TOPT::kTextId, 1234, false);
  shape->ObjType = objType;
  shape->ObjId = objId;
  // The OBJ bytes must agree with ObjType and ObjId set above. Sub-record 0x15 with length 18
  // starts the data, the type stands at byte 4 and the id at byte 6. Only the low byte of each is
  // written, so both arguments must stay below 256.
  shape->ObjData = {
      0x15, 0, 18, 0, static_cast<std::uint8_t>(objType), 0, static_cast<std::uint8_t>(objId), 0};
  // Four header bytes and 18 data bytes make the first sub-record 22 bytes long; the four zero
  // bytes added next are the closing sub-record, 26 in all.
  shape->ObjData.resize(4 + 18, 0);
  shape->ObjData.insert(shape->ObjData.end(), {0, 0, 0, 0});
  // The shape takes over the text object, so the caller's pointer is empty afterwards.
  shape->Companion = std::move(text);
  return shape;
}

// Both shapes go through the same steps: Assign fills the copy, then the caller gives it a shape
// id and an object id from the target drawing and hands it to the root.
TEST(ShapeCopy, TextBoxesAndNotesCopyWithTheirTextAndAnchor) {
  TEscherGroup group;
  TEscherDrawing target(group);
  target.EnsureDrawing();

  // The box starts as sokOtherText, but its shape has object type 6; the copy is expected to
  // report sokTextBox.
  auto box = std::make_unique<TShapeOutsideMsoBaseText>(sokOtherText);
  box->InitText();
  box->SetText("hello");
  auto noteText = std::make_unique<TShapeOutsideMsoNote>();
  noteText->InitText();
  noteText->SetText("a note");
  noteText->Col = 2;
  noteText->Row = 3;
  noteText->Author = "Ann";
  noteText->Matched = true;  // a note with its cell, as one read with its NOTE record
  const auto boxShape = TextShape(std::move(box), 6, 1);
  const auto noteShape = TextShape(std::move(noteText), 25, 2);

  // Plain pointers are enough here, because boxShape and noteShape keep owning the sources while
  // they are copied.
  for (TShape* source : {boxShape.get(), noteShape.get()}) {
    auto copy = std::make_unique<TShape>();
    source->Assign(*copy, target);
    // Assign comes first, so that the new ids are not overwritten by whatever it copies from the
    // source.
    copy->Spid = target.TakeShapeId();
    copy->SetObjId(static_cast<std::uint16_t>(target.NextObjId()));
    EXPECT_EQ(copy->ShapeType, 202);
    EXPECT_EQ(copy->ClientAnchor.Col2, 3u);
    EXPECT_EQ(copy->ObjData.size(), source->ObjData.size());
    // Byte 6 is the low byte of the id inside the OBJ: four header bytes and two type bytes come
    // before it. The comparison holds only for ids below 256.
    EXPECT_EQ(copy->ObjData[6], copy->ObjId) << "the OBJ carries the new id";
    EXPECT_GE(copy->Properties.IndexOfId(TOPT::kTextId), 0);
    target.Root().Children.push_back(std::move(copy));
  }
  const TShape& boxCopy = *target.Root().Children[0];
  ASSERT_NE(boxCopy.TextCompanion(), nullptr);
  EXPECT_EQ(boxCopy.TextCompanion()->Kind(), sokTextBox);
  EXPECT_EQ(boxCopy.TextCompanion()->TextUtf8(), "hello");
  const TShapeOutsideMsoNote* noteCopy = target.Root().Children[1]->Note();
  ASSERT_NE(noteCopy, nullptr);
  EXPECT_EQ(noteCopy->TextUtf8(), "a note");
  EXPECT_EQ(std::make_tuple(noteCopy->Col, noteCopy->Row, noteCopy->Author),
            std::make_tuple(2u, 3u, std::string("Ann")));

  // The copies are written and read again as the drawing's own shapes.
  TEscherGroup other;
  TEscherDrawing read(other);
  const std::vector<TDrawingRecord> records = target.Write();
  // Read returns the index of the first record it did not take. The NOTE records stand from there
  // on and need the shapes already read, because each is matched to one of them.
  for (std::size_t at = read.Read(records); at < records.size(); ++at)
    if (records[at].Id == kRecIdDrawingNOTE)
      read.ReadNote(records[at].Data.data(), records[at].Data.size());
  ASSERT_EQ(read.ShapeCount(), 2u);
  EXPECT_EQ(read.Root().Children[0]->TextCompanion()->TextUtf8(), "hello");
  ASSERT_NE(read.Root().Children[1]->Note(), nullptr);
  EXPECT_EQ(read.Root().Children[1]->Note()->Author, "Ann");
}

TEST(ShapeCopy, GroupsTakeNewShapeIdsAndRefuseWhatTheyCanNotHold) {
  TEscherGroup group;
  TEscherDrawing target(group);
  target.EnsureDrawing();
  const auto child = [](TShapeAnchorKind anchor) {
    auto shape = std::make_unique<TShape>();
    shape->ShapeType = 1;
    // Both children start with the same id, so two different ids in the copy can only come from
    // the target drawing.
    shape->Spid = 7;
    shape->AnchorKind = anchor;
    shape->ChildRect[2] = 100;
    return shape;
  };
  TShape shapes;
  shapes.GroupContainer = true;
  shapes.Flags = TShape::kFlagGroup;
  shapes.AnchorKind = sakClient;
  shapes.GroupRect[2] = 500;
  shapes.Children.push_back(child(sakChild));
  shapes.Children.push_back(child(sakChild));
  TShape copy;
  // NextShapeId only looks at the next id and does not use it up. The first child must get exactly
  // this value, which also shows that Assign takes no id for the group itself.
  const std::uint32_t next = target.NextShapeId();
  shapes.Assign(copy, target);
  ASSERT_EQ(copy.Children.size(), 2u);
  EXPECT_EQ(copy.GroupRect[2], 500);
  EXPECT_EQ(copy.Children[0]->Spid, next);
  EXPECT_EQ(copy.Children[1]->Spid, next + 1);
  EXPECT_EQ(copy.Children[1]->ChildRect[2], 100);

  struct TCase {
    TShapeAnchorKind Anchor;
    const char* Message;
  };
  // The two groups differ only in the anchor kind of their single child, so the message depends on
  // the child and not on the group.
  for (const TCase& c : {TCase{sakClient, "ClientAnchor in ShapeGroup"},
                         TCase{sakNone, "Dont know how to Copy this shape"}}) {
    TShape bad;
    bad.GroupContainer = true;
    bad.Children.push_back(child(c.Anchor));
    TShape into;
    EXPECT_THAT([&] { bad.Assign(into, target); },
                ThrowsMessage<ESpreadsheetXls>(StrEq(c.Message)));
  }

  // A form control writes its OBJ from its own settings: it has no copy.
  TShape button;
  button.Companion = std::make_unique<TShapeControlButton>(3);
  TShape into;
  EXPECT_THAT([&] { button.Assign(into, target); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("Can not assign this interface")));
}

}  // namespace
}  // namespace ssxls
