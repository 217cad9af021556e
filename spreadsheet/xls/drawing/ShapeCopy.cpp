// Copying shapes: a shape with its properties, anchor, OBJ and companion into another shape of a
// drawing, groups with their children, and chart companions through their records.
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace ssxls {

namespace {

// A shape's text id (property 128): any number that is unlikely to be another shape's.
std::int32_t NewTextId() {
  // Seeded once, on the first call, then advanced by every call, so copies made within the same
  // millisecond still tend to get different numbers.
  static std::mt19937 random{std::random_device{}()};
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  // The mask clears the sign bit, so an id is never negative and cannot be mistaken for the -1 of
  // TOPT::FindValue. Nothing checks it against ids in use.
  return static_cast<std::int32_t>((random() % 65535 + static_cast<std::uint64_t>(ticks)) &
                                   0x7FFFFFFF);
}

std::unique_ptr<TShapeOutsideMso> CopyCompanion(const TShapeOutsideMso& companion,
                                                TEscherDrawing& drawing) {
  // Notes are tested before the general text case, which would copy their text but lose the cell,
  // options and author.
  if (const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(&companion)) {
    auto copy = std::make_unique<TShapeOutsideMsoNote>();
    copy->AssignText(*note);
    copy->Col = note->Col;
    copy->Row = note->Row;
    copy->Options = note->Options;
    copy->Author = note->Author;
    copy->Matched = note->Matched;
    return copy;
  }
  if (const auto* chart = dynamic_cast<const TShapeOutsideMsoChart*>(&companion)) {
    auto copy = std::make_unique<TShapeOutsideMsoChart>();
    chart->Assign(*copy, drawing.Fonts(), &drawing.Group());
    return copy;
  }
  // Controls write their OBJ from their own settings: a text box copy would lose them.
  const auto* text = dynamic_cast<const TShapeOutsideMsoBaseText*>(&companion);
  if (text == nullptr || companion.OwnsObj())
    throw ESpreadsheetXls("Can not assign this interface");
  // The copy is a text box whatever kind of text companion the source was.
  auto copy = std::make_unique<TShapeOutsideMsoBaseText>(sokTextBox);
  copy->AssignText(*text);
  return copy;
}

}  // namespace

// Takes the TXO bytes, text and runs together, since the runs refer to positions in that text. The
// kind given to the constructor stays.
void TShapeOutsideMsoBaseText::AssignText(const TShapeOutsideMsoBaseText& source) {
  FTxo = source.FTxo;
  FText = source.FText;
  FRuns = source.FRuns;
}

void TShapeOutsideMsoChart::Assign(TShapeOutsideMso& destination, sscore::TXc12Fonts* fonts,
                                   TEscherGroup* group) const {
  auto* chart = dynamic_cast<TShapeOutsideMsoChart*>(&destination);
  if (chart == nullptr) throw ESpreadsheetXls("Wrong type of shape in Assign");
  // The chart is copied by writing it to records and reading those back with the fonts and group
  // of the target drawing. The records are complete before the destination is cleared.
  std::vector<TDrawingRecord> records;
  FRoot.Write(records, {});
  chart->FRoot.Clear();
  chart->FRoot.Read(records, 0, fonts, group);
}

// The destination must be a different shape, because its raw records, companion and children are
// emptied before the source's are read. Its own Spid is left alone for the caller to settle, while
// ObjId is taken over unchanged. An exception leaves it partly filled.
void TShape::Assign(TShape& destination, TEscherDrawing& drawing) const {
  destination.ShapeType = ShapeType;
  destination.Flags = Flags;
  destination.Properties = Properties;
  destination.TertiaryProperties = TertiaryProperties;
  // CopyTo appends, so without this the old raw records would remain in front of the copied ones.
  destination.Unrecognised.Clear();
  Unrecognised.CopyTo(destination.Unrecognised);
  destination.ObjData = ObjData;
  destination.ObjType = ObjType;
  destination.ObjId = ObjId;
  destination.HasClientData = HasClientData;
  destination.Visible = Visible;
  destination.Companion.reset();
  if (Companion) {
    destination.Companion = CopyCompanion(*Companion, drawing);
    // The properties were copied with the source's text id; a fresh one keeps the two shapes from
    // sharing it. A shape without the property gets none.
    if (destination.Properties.IndexOfId(TOPT::kTextId) >= 0)
      destination.Properties.SetValueById(TOPT::kTextId, NewTextId());
  }
  destination.AnchorKind = AnchorKind;
  destination.ClientAnchor = ClientAnchor;
  std::copy(std::begin(ChildRect), std::end(ChildRect), std::begin(destination.ChildRect));
  destination.GroupContainer = GroupContainer;
  destination.Children.clear();
  if (!GroupContainer) return;
  std::copy(std::begin(GroupRect), std::end(GroupRect), std::begin(destination.GroupRect));
  for (const auto& child : Children) {
    // Inside a group only child anchors are accepted; a client anchor or any other kind stops the
    // copy.
    if (child->AnchorKind == sakClient) throw ESpreadsheetXls("ClientAnchor in ShapeGroup");
    if (child->AnchorKind != sakChild) throw ESpreadsheetXls("Dont know how to Copy this shape");
    auto copy = std::make_unique<TShape>();
    // Recursion copies nested groups to any depth. Assign does not set Spid, so each copied child
    // takes a new id from the drawing afterwards.
    child->Assign(*copy, drawing);
    copy->Spid = drawing.TakeShapeId();
    destination.Children.push_back(std::move(copy));
  }
}

// Keeps the id field and the copy inside the raw OBJ data equal. The id is the little-endian word
// at offset 6, so 300 is stored as 2C 01. Data that is too short or starts with another subrecord
// is left as it is.
void TShape::SetObjId(std::uint16_t id) {
  constexpr std::uint8_t kFtCmo = 0x15;
  ObjId = id;
  if (ObjData.size() >= 8 && ObjData[0] == kFtCmo && ObjData[1] == 0) {
    ObjData[6] = static_cast<std::uint8_t>(id);
    ObjData[7] = static_cast<std::uint8_t>(id >> 8);
  }
}

}  // namespace ssxls
