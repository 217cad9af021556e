/*
 * Reads the drawing of an xls sheet from its records into a tree of shapes, edits that tree and
 * writes it back as records. The drawing is one nested byte stream cut across MSODRAWING and
 * CONTINUE records, with OBJ, text and chart records standing between the cuts, so the reader and
 * the writer hide the cuts from the code that walks shapes. Read builds the tree under the root
 * shape, and each NOTE record is matched to its shape by ReadNote afterwards. Write computes every
 * container length before any shape goes out, so the size functions and WriteShape have to agree
 * byte for byte. Drawing ids, shape ids and pictures belong to the workbook's drawing group, which
 * has to outlive each drawing because the destructor still calls it.
 */
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing_p.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace ssxls {

namespace {

// Object types as the ftCmo sub-record of an OBJ gives them. ReadObj picks the shape's companion
// by them once NewControlCompanion has offered none.
constexpr std::int32_t kObjTypeChart = 5;
constexpr std::int32_t kObjTypeNote = 25;
// Data sizes without the 8-byte header. They go into container lengths before the data is written,
// so they must equal what the anchor and rectangle writers put out.
constexpr std::size_t kAnchorSize = 18;
constexpr std::size_t kRectSize = 16;
constexpr std::uint16_t kPropPictureFileName = 261;
constexpr const char* kUnassignedPictureName = "[???]";  // a picture shape made without one

// The pattern must hold exactly one conversion for an int or unsigned value. Text beyond 95
// characters is cut by snprintf, not overrun.
std::string Format(const char* pattern, unsigned value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Asked by ReadText only when ReadObj left the shape without a companion, which includes a control
// whose OBJ was not understood. Such a button still gets a plain text companion, of kind
// sokButton, so that its text is read and written back.
TShapeOutsideKind TextKindOfObject(std::int32_t objType) {
  switch (objType) {
    case 6:
      return sokTextBox;
    case 7:
      return sokButton;
    case 11:
      return sokCheckBox;
    case 12:
      return sokRadioButton;
    case 14:
      return sokLabel;
    case 19:
      return sokGroupBox;
    case 30:
      return sokOfficeArt;
    default:
      return sokOtherText;
  }
}

}  // namespace

// --- Record reader and writer ----------------------------------------------------------------

void TDrawingRecordReader::NextDrawingRecord() {
  // Each turn enters one more record. The loop ends at a record that carries drawing bytes, and
  // throws at any other kind or at the end of the list.
  for (;;) {
    if (FIndex + 1 >= FRecords.size()) throw ESpreadsheetXls("Expected record missing: MSODRAWING");
    ++FIndex;
    FOffset = 0;
    const std::uint16_t id = FRecords[FIndex].Id;
    if (id == kRecIdDrawingIMDATA) {
      // A picture of the old kind and its continuations: passed over.
      while (FIndex + 1 < FRecords.size() && FRecords[FIndex + 1].Id == kRecIdContinued) ++FIndex;
      continue;
    }
    if (id != kRecIdDrawing && id != kRecIdContinued)
      throw ESpreadsheetXls("Expected record missing: MSODRAWING");
    return;
  }
}

// Gathers count bytes of the drawing stream, however the records cut it. With 5 bytes left in the
// current record, an 8-byte header takes those 5 and then 3 from the next drawing record.
std::vector<std::uint8_t> TDrawingRecordReader::MsoBytes(std::size_t count) {
  std::vector<std::uint8_t> out;
  // The length comes from the file, so at most 1 MiB is reserved up front. A damaged length then
  // ends in the missing-record error when the records run out, not in one huge allocation.
  out.reserve(std::min<std::size_t>(count, 1u << 20));
  while (out.size() < count) {
    if (CurrentUsedUp()) NextDrawingRecord();
    const std::vector<std::uint8_t>& data = FRecords[FIndex].Data;
    const std::size_t take = std::min(count - out.size(), data.size() - FOffset);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(FOffset),
               data.begin() + static_cast<std::ptrdiff_t>(FOffset + take));
    FOffset += take;
  }
  // Counts drawing bytes only. Container ends are computed in this measure, so OBJ, text and chart
  // records in between do not shift them.
  FMsoPosition += count;
  return out;
}

TMSOHeader TDrawingRecordReader::MsoHeader() {
  const std::vector<std::uint8_t> bytes = MsoBytes(kMSOHeaderSize);
  TMSOReader reader(bytes);
  return reader.Header();
}

// Null while the current record has unread drawing bytes: an OBJ or text record can only follow at
// a record boundary. Null at the end of the list too.
const TDrawingRecord* TDrawingRecordReader::PeekNext() const {
  if (!CurrentUsedUp() || FIndex + 1 >= FRecords.size()) return nullptr;
  return &FRecords[FIndex + 1];
}

const TDrawingRecord& TDrawingRecordReader::TakeNext(const char* missing) {
  if (PeekNext() == nullptr) throw ESpreadsheetXls(missing);
  ++FIndex;
  // The taken record is marked as used up, so the next MsoBytes moves on to a following drawing
  // record and does not read this one's data as drawing bytes.
  FOffset = FRecords[FIndex].Data.size();
  return FRecords[FIndex];
}

// With nothing pending no record is made, so two foreign records in a row get no empty MSODRAWING
// between them.
void TDrawingRecordWriter::Flush() {
  if (FPending.empty()) return;
  FRecords.push_back({kRecIdDrawing, std::move(FPending)});
  FPending.clear();
}

// Pending drawing bytes go out first. Otherwise an OBJ would stand before the shape bytes that
// announce it.
void TDrawingRecordWriter::Record(std::uint16_t id, std::vector<std::uint8_t> data) {
  Flush();
  FRecords.push_back({id, std::move(data)});
}

// Hands the record list over to the caller, so the writer is done after this call.
std::vector<TDrawingRecord> TDrawingRecordWriter::Finish() {
  Flush();
  return std::move(FRecords);
}

// --- Shapes ----------------------------------------------------------------------------------

void TShape::SetFlipped(bool horizontal, bool vertical) {
  // Both flip bits are cleared before the wanted ones are set, so false removes a flip, and the
  // other flags stay as they were.
  Flags = (Flags & ~(kFlagFlipH | kFlagFlipV)) | (horizontal ? kFlagFlipH : 0) |
          (vertical ? kFlagFlipV : 0);
}

// Keeps the object type in the OBJ in step with the shape type: 1 gives 2, 3 gives 3, and 13 or 20
// give 1. For another shape type, or an OBJ that does not start with a full ftCmo, only ShapeType
// changes.
void TShape::SetShapeType(std::int32_t type) {
  ShapeType = type;
  std::int32_t objType = -1;
  if (type == 1) objType = 2;
  if (type == 3) objType = 3;
  if (type == 13 || type == 20) objType = 1;
  // The first sub-record is the ftCmo: ft, cb, then the object type.
  if (objType < 0 || ObjData.size() < 6 || ObjData[0] != kFtCmo || ObjData[1] != 0) return;
  // The object type is a little-endian word at bytes 4 and 5, after ft and cb. The values set here
  // are at most 3, so the high byte is 0.
  ObjData[4] = static_cast<std::uint8_t>(objType);
  ObjData[5] = 0;
  ObjType = objType;
}

// Overwrites the two properties when the shape has them and adds them otherwise, so repeated calls
// leave no duplicates.
void TShape::AddMacroProperties() {
  for (const auto& [id, value] : {std::pair<std::uint16_t, std::int32_t>{447, 0x00010001},
                                  std::pair<std::uint16_t, std::int32_t>{959, 0x00080008}}) {
    if (Properties.IndexOfId(id) >= 0)
      Properties.SetValueById(id, value);
    else
      Properties.Add(id, value, false);
  }
  Properties.Commit();
}

// Rebuilds the OBJ data with one ftMacro holding the formula. Sub-records are copied one by one
// and an old ftMacro is left out, so setting a second macro replaces the first.
void TShape::SetObjMacro(const std::vector<std::uint8_t>& formula) {
  std::vector<std::uint8_t> kept;
  std::size_t at = 0;
  while (at + 4 <= ObjData.size()) {
    const std::uint16_t ft = static_cast<std::uint16_t>(ObjData[at] | ObjData[at + 1] << 8);
    const std::size_t cb = static_cast<std::size_t>(ObjData[at + 2] | ObjData[at + 3] << 8);
    // ftEnd, or list data that runs to the record's end: the macro goes before it.
    if (ft == kFtEnd || ft == kFtLbsData || at + 4 + cb > ObjData.size()) break;
    if (ft != kFtMacro)
      kept.insert(kept.end(), ObjData.begin() + static_cast<std::ptrdiff_t>(at),
                  ObjData.begin() + static_cast<std::ptrdiff_t>(at + 4 + cb));
    // A sub-record is 4 bytes of ft and cb plus cb bytes of data: with cb = 18 the next one starts
    // 22 bytes further on.
    at += 4 + cb;
  }
  PutMSOWord(kept, kFtMacro);
  PutMSOWord(kept, static_cast<std::uint16_t>(formula.size()));
  kept.insert(kept.end(), formula.begin(), formula.end());
  // The walk stopped at list data or at a sub-record that overruns the OBJ. That tail is copied
  // unchanged behind the macro and no ftEnd is added. In the other case, an ftEnd or no data left,
  // a fresh 4-byte ftEnd closes the record.
  if (at + 4 <= ObjData.size() &&
      static_cast<std::uint16_t>(ObjData[at] | ObjData[at + 1] << 8) != kFtEnd) {
    kept.insert(kept.end(), ObjData.begin() + static_cast<std::ptrdiff_t>(at), ObjData.end());
  } else {
    PutMSOWord(kept, kFtEnd);
    PutMSOWord(kept, 0);
  }
  ObjData = std::move(kept);
}

// Keeps macro references right when the workbook's names move. Children are visited first, for a
// group can hold shapes with macros. A companion that owns its OBJ updates its own formulas, and
// ObjData is then left alone because WriteShape does not write it for such a shape.
void TShape::NamesChanged(std::uint16_t index, int delta) {
  for (const auto& child : Children) child->NamesChanged(index, delta);
  if (Companion && Companion->OwnsObj()) {
    Companion->NamesChanged(index, delta);
    return;
  }
  // No return here: a chart's own formulas are updated, and the chart shape's OBJ can still carry
  // a macro, which the walk below handles.
  if (auto* chart = dynamic_cast<TShapeOutsideMsoChart*>(Companion.get()))
    ChartFollowsNames(chart->Root(), index, delta);
  std::size_t at = 0;
  while (at + 4 <= ObjData.size()) {
    const std::uint16_t ft = static_cast<std::uint16_t>(ObjData[at] | ObjData[at + 1] << 8);
    const std::size_t cb = static_cast<std::size_t>(ObjData[at + 2] | ObjData[at + 3] << 8);
    if (ft == kFtEnd || ft == kFtLbsData || at + 4 + cb > ObjData.size()) return;
    if (ft == kFtMacro) {
      const auto begin = ObjData.begin() + static_cast<std::ptrdiff_t>(at);
      std::vector<std::uint8_t> formula(begin + 4, begin + 4 + static_cast<std::ptrdiff_t>(cb));
      // The formula is copied back over its old place and cb is not rewritten, so
      // MacroFollowsNames must keep its length. When it returns false, the whole sub-record goes,
      // with its 4 bytes of ft and cb, and the shape has no macro any more.
      if (MacroFollowsNames(formula, index, delta))
        std::copy(formula.begin(), formula.end(), begin + 4);
      else
        ObjData.erase(begin, begin + 4 + static_cast<std::ptrdiff_t>(cb));
      return;
    }
    at += 4 + cb;
  }
}

TShapeOutsideMsoNote* TShape::Note() const {
  return dynamic_cast<TShapeOutsideMsoNote*>(Companion.get());
}

TShapeOutsideMsoBaseText* TShape::TextCompanion() const {
  return dynamic_cast<TShapeOutsideMsoBaseText*>(Companion.get());
}

namespace {

// The data of a shape's SP container.
std::size_t SpContainerLength(const TShape& shape) {
  std::size_t length = 8 + 8;  // SP
  if (shape.IsGroup()) length += 8 + kRectSize;
  if (shape.Properties.Count() > 0) length += 8 + shape.Properties.DataSize();
  length += shape.Unrecognised.TotalSize();
  if (shape.AnchorKind == sakClient) length += 8 + kAnchorSize;
  if (shape.AnchorKind == sakChild) length += 8 + kRectSize;
  if (shape.HasClientData) length += 8;
  if (shape.Companion && shape.Companion->HasText()) length += 8;
  return length;
}

}  // namespace

// The shape without its children: the header of its shape container and the data, plus for a group
// the header of the group container around it.
std::size_t TShape::GetOwnSize() const {
  return (IsGroup() ? 8 : 0) + 8 + SpContainerLength(*this);
}

// The total goes up the tree, so a group's size covers all its descendants. WriteShape takes 8 off
// for the group container's own header.
std::size_t TShape::GetSize() const {
  std::size_t size = GetOwnSize();
  for (const auto& child : Children) size += child->GetSize();
  return size;
}

// --- The drawing -----------------------------------------------------------------------------

TEscherDrawing::TEscherDrawing(TEscherGroup& group) : FGroup(group) {
  FRoot.Flags = TShape::kFlagGroup | TShape::kFlagPatriarch;
  FRoot.GroupContainer = true;
}

// Id 0 means that the drawing is not registered with the group, so there is nothing to take back.
TEscherDrawing::~TEscherDrawing() {
  if (FDgid != 0) FGroup.ForgetDrawing(FDgid);
}

// Registers the drawing with the group on first use and otherwise only touches it. The first id of
// the new block goes to the root shape, and further shapes count on from there: with 1024 for the
// root, the next is 1025.
void TEscherDrawing::EnsureDrawing() {
  if (FDgid != 0) {
    FGroup.TouchDrawing(FDgid);
    return;
  }
  std::uint32_t firstShapeId = 0;
  FGroup.NewDrawing(*this, FDgid, firstShapeId);
  FRoot.Flags = TShape::kFlagGroup | TShape::kFlagPatriarch;
  FRoot.Spid = firstShapeId;
  FNextShapeId = firstShapeId + 1;
}

// Looks at top-level shapes only; an id inside a group, or an unknown one, changes nothing.
// Erasing the shape destroys it, so pointers to it end here.
void TEscherDrawing::DeleteShape(std::uint32_t spid) {
  auto& shapes = FRoot.Children;
  const auto found = std::find_if(shapes.begin(), shapes.end(),
                                  [spid](const auto& shape) { return shape->Spid == spid; });
  if (found == shapes.end()) return;
  shapes.erase(found);
  if (FDgid == 0) return;
  if (!shapes.empty()) {
    FGroup.TouchDrawing(FDgid);
    return;
  }
  // With its last shape the drawing gives up its place in the group. Setting the id to 0 makes
  // EnsureDrawing register it anew when a shape is added later, and keeps the destructor from
  // releasing it twice.
  FGroup.DeleteDrawing(FDgid);
  FDgid = 0;
}

void TEscherDrawing::Clear() {
  FRoot.Children.clear();
  FTrailing.Clear();
  if (FDgid != 0) FGroup.DeleteDrawing(FDgid);
  FDgid = 0;
}

namespace {

// pictureIds lists old picture numbers in their new order, and a shape's new number is the
// position found plus 1. With {5, 9, 2} a shape that showed picture 9 now shows picture 2. A
// number not in the list throws, and shapes visited before that keep their new numbers.
void RemapShape(TShape& shape, const std::vector<std::int32_t>& pictureIds) {
  if (shape.IsGroup()) {
    for (const auto& child : shape.Children) RemapShape(*child, pictureIds);
    return;
  }
  const std::int32_t index = shape.Properties.FindPictureIndex();
  // 0 refers to no picture: the shape stays as it is.
  if (index <= 0) return;
  const auto found = std::find(pictureIds.begin(), pictureIds.end(), index);
  if (found == pictureIds.end()) throw ESpreadsheetXls(Format("Can not find Blip Id #%d", index));
  shape.Properties.SetPictureIndex(static_cast<std::int32_t>(found - pictureIds.begin()) + 1);
}

// A shape shows the entry its picture property names: a picture, or the picture that fills
// another shape.
void CountShapeUse(const TShape& shape, std::vector<std::int32_t>& uses) {
  for (const auto& child : shape.Children) CountShapeUse(*child, uses);
  if (shape.IsGroup()) return;
  const std::int32_t index = shape.Properties.FindPictureIndex();
  if (index <= 0) return;
  // Picture numbers are 1-based and uses is 0-based. A number past the store is an error for a
  // picture frame; for another shape it is passed over.
  if (static_cast<std::size_t>(index) <= uses.size()) {
    ++uses[static_cast<std::size_t>(index) - 1];
    return;
  }
  if (shape.ShapeType == TShape::kPictureFrame)
    throw ESpreadsheetXls("Unassigned picture in file.");
}

// Gives a store picture the file name its shape carries. A picture that has a name keeps it, so
// among several shapes showing one picture the first with a usable name decides.
void NameShapePicture(const TShape& shape, TEscherGroup& group) {
  for (const auto& child : shape.Children) NameShapePicture(*child, group);
  if (shape.IsGroup() || shape.ShapeType != TShape::kPictureFrame) return;
  const std::int32_t index = shape.Properties.FindPictureIndex();
  if (index <= 0 || static_cast<std::size_t>(index) > group.PictureCount()) return;
  TMSOPicture& picture = group.GetMSOPicture(static_cast<std::size_t>(index) - 1);
  const std::string name = shape.Properties.GetString(kPropPictureFileName);
  if (picture.FileName().empty() && !name.empty() && name != kUnassignedPictureName)
    picture.SetFileName(name);
}

}  // namespace

void TEscherDrawing::NameStorePictures() {
  for (const auto& shape : FRoot.Children) NameShapePicture(*shape, FGroup);
}

void TEscherDrawing::RemapPictureIds(const std::vector<std::int32_t>& pictureIds) {
  for (const auto& shape : FRoot.Children) RemapShape(*shape, pictureIds);
}

namespace {

// The parent comes before its children, so the list follows the tree and is not sorted by id.
void CollectShapeIds(const TShape& shape, std::vector<std::uint32_t>& ids) {
  ids.push_back(shape.Spid);
  for (const auto& child : shape.Children) CollectShapeIds(*child, ids);
}

// Shape properties whose value is a shape id: the next shape of a text chain, the master shape.
constexpr std::uint16_t kPropTextNextShape = 0x008A;
constexpr std::uint16_t kPropMasterShape = 0x0301;
// Solver container rules and where their shape ids stand: connector (three), arc and callout.
constexpr std::uint16_t kFbtConnectorRule = 0xF012;
constexpr std::uint16_t kFbtArcRule = 0xF014;
constexpr std::uint16_t kFbtCalloutRule = 0xF017;

}  // namespace

std::vector<std::uint32_t> TEscherDrawing::ShapeIds() const {
  std::vector<std::uint32_t> ids;
  CollectShapeIds(FRoot, ids);
  return ids;
}

// Gives the shapes new ids and follows them into the places that refer to shapes. ids must be
// sorted ascending, because the lookup is a binary search, and renumbered must hold the new id at
// the same position. An id not in the list stays as it is.
void TEscherDrawing::RenumberShapes(const std::vector<std::uint32_t>& ids,
                                    const std::vector<std::uint32_t>& renumbered) {
  const auto map = [&](std::uint32_t id) {
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id
               ? renumbered[static_cast<std::size_t>(found - ids.begin())]
               : id;
  };
  const std::function<void(TShape&)> visit = [&](TShape& shape) {
    shape.Spid = map(shape.Spid);
    for (const std::uint16_t property : {kPropTextNextShape, kPropMasterShape}) {
      // A complex property's value is the length of its extra data, not a shape id, so it must not
      // be mapped.
      const int at = shape.Properties.IndexOfId(property);
      if (at >= 0 && !shape.Properties.Entry(static_cast<std::size_t>(at)).IsComplex())
        shape.Properties.SetValue(static_cast<std::size_t>(at),
                                  static_cast<std::int32_t>(map(static_cast<std::uint32_t>(
                                      shape.Properties.GetValue(static_cast<std::size_t>(at))))));
    }
    for (const auto& child : shape.Children) visit(*child);
  };
  visit(FRoot);
  for (std::size_t index = 0; index < FTrailing.Count(); ++index) {
    const std::uint16_t fbt = FTrailing.GetHeader(index).Fbt;
    std::vector<std::size_t> offsets;  // after the record's header
    // The item's bytes include its header, so kMSOHeaderSize is added below: with 8 header bytes
    // the connector's three ids stand at 12, 16 and 20. Other records keep no offsets and pass
    // unchanged.
    if (fbt == kFbtConnectorRule) offsets = {4, 8, 12};
    if (fbt == kFbtArcRule || fbt == kFbtCalloutRule) offsets = {4};
    std::vector<std::uint8_t>& rule = FTrailing.Item(index);
    for (const std::size_t offset : offsets) {
      const std::size_t at = kMSOHeaderSize + offset;
      // A rule too short for this id keeps its bytes.
      if (at + 4 > rule.size()) continue;
      // Ids are little-endian: 01 04 00 00 reads as 1025. The top byte is made unsigned before its
      // shift, since shifting it as an int could reach the sign bit.
      const std::uint32_t id =
          static_cast<std::uint32_t>(rule[at] | rule[at + 1] << 8 | rule[at + 2] << 16) |
          static_cast<std::uint32_t>(rule[at + 3]) << 24;
      const std::uint32_t moved = map(id);
      for (std::size_t byte = 0; byte < 4; ++byte)
        rule[at + byte] = static_cast<std::uint8_t>(moved >> (8 * byte));
    }
  }
  // The highest id counts only the new ones, so the lists have to cover every shape. A shape left
  // out could hold an id that FNextShapeId reaches later.
  std::uint32_t highest = 0;
  for (const std::uint32_t id : renumbered) highest = std::max(highest, id);
  FDgSpidCur = highest;
  FNextShapeId = highest + 1;
}

void TEscherDrawing::CountPictureUse(std::vector<std::int32_t>& uses) const {
  for (const auto& shape : FRoot.Children) CountShapeUse(*shape, uses);
}

namespace {

// A chart can hold a drawing of its own. The pointers put into out stay owned by the charts.
void ShapeChartDrawings(const TShape& shape, std::vector<TEscherDrawing*>& out) {
  for (const auto& child : shape.Children) ShapeChartDrawings(*child, out);
  if (const auto* chart = dynamic_cast<const TShapeOutsideMsoChart*>(shape.Companion.get()))
    chart->Root().Drawings(out);
}

}  // namespace

void TEscherDrawing::ChartDrawings(std::vector<TEscherDrawing*>& out) const {
  ShapeChartDrawings(FRoot, out);
}

// --- Reading ---------------------------------------------------------------------------------

namespace {

// Builds the shape tree by recursion, one call of ReadGroup for each group container. Counter and
// HighestSpid are left for Read, which needs them for its error text and for the next free shape
// id.
class TShapeTreeReader {
 public:
  TShapeTreeReader(TDrawingRecordReader& reader, std::uint32_t& highestObjId)
      : FReader(reader), FHighestObjId(highestObjId) {}

  int Counter = 0;
  std::uint32_t HighestSpid = 0;

  // A group container: the group's own shape container, then its shapes up to end.
  void ReadGroup(TShape& group, std::size_t end) {
    const TMSOHeader own = FReader.MsoHeader();
    if (own.Fbt != kFbtSpContainer) throw ESpreadsheetXls("Expected record missing: SPCONTAINER");
    group.GroupContainer = true;
    ReadSpContainer(group, own, end);
    while (FReader.MsoPosition() < end) {
      // Counted before the header is read, so an error names the shape being read. The root is
      // number 0 and its first child number 1.
      ++Counter;
      const TMSOHeader header = FReader.MsoHeader();
      const std::size_t childEnd = FReader.MsoPosition() + header.Length;
      // A child may not reach past its group. Without this check a wrong length would swallow the
      // shapes that follow.
      if (childEnd > end) throw ESpreadsheetXls("Error while reading Shape. Group Length <> 0");
      auto child = std::make_unique<TShape>();
      if (header.Fbt == kFbtSpgrContainer)
        ReadGroup(*child, childEnd);
      else if (header.Fbt == kFbtSpContainer)
        ReadSpContainer(*child, header, end);
      else
        throw ESpreadsheetXls("Expected record missing: SPCONTAINER");
      group.Children.push_back(std::move(child));
    }
  }

 private:
  std::vector<std::uint8_t> Data(const TMSOHeader& header) {
    return FReader.MsoBytes(header.Length);
  }

  // Reads the records of one shape up to the container's end, in whatever order they come.
  // FTextRead is reset for each shape, and the companion is told last whether a text box turned
  // up, when all the shape's records are in.
  void ReadSpContainer(TShape& shape, const TMSOHeader& container, std::size_t outerEnd) {
    const std::size_t end = FReader.MsoPosition() + container.Length;
    if (end > outerEnd) throw ESpreadsheetXls("Error while reading Shape. Group Length <> 0");
    FTextRead = false;
    while (FReader.MsoPosition() < end) {
      const TMSOHeader header = FReader.MsoHeader();
      if (FReader.MsoPosition() + header.Length > end)
        throw ESpreadsheetXls("Error while reading Shape. Length <> 0");
      ReadShapeRecord(shape, header);
    }
    if (shape.Companion) shape.Companion->ShapeRead(FTextRead);
  }

  void ReadShapeRecord(TShape& shape, const TMSOHeader& header) {
    switch (header.Fbt) {
      case kFbtSp: {
        const auto data = Data(header);
        TMSOReader reader(data);
        shape.Spid = reader.U32();
        shape.Flags = reader.U32();
        shape.ShapeType = static_cast<std::int32_t>(header.Instance);
        HighestSpid = std::max(HighestSpid, shape.Spid);
        return;
      }
      case kFbtOPT:
        shape.Properties.LoadFromBuffer(Data(header), header.Instance);
        return;
      case kFbtTertiaryOPT: {
        // Only looked at: the record itself goes back as read, after the properties.
        const auto data = Data(header);
        shape.TertiaryProperties.LoadFromBuffer(data, header.Instance);
        shape.Unrecognised.Add(header, data, true);
        return;
      }
      case kFbtSpgr: {
        // A rectangle on a shape that is not a group is kept among the unrecognised records and
        // goes back as read.
        if (!shape.IsGroup()) break;
        const auto data = Data(header);
        TMSOReader reader(data);
        for (std::int32_t& value : shape.GroupRect) value = reader.I32();
        return;
      }
      case kFbtChildAnchor: {
        // The flags decide which kind of anchor is allowed, so the shape's SP record has to come
        // before its anchor.
        if ((shape.Flags & TShape::kFlagChild) == 0)
          throw ESpreadsheetXls("CHILDANCHOR when shape not is ChildAnchor");
        const auto data = Data(header);
        TMSOReader reader(data);
        for (std::int32_t& value : shape.ChildRect) value = reader.I32();
        shape.AnchorKind = sakChild;
        return;
      }
      case kFbtClientAnchor: {
        if ((shape.Flags & TShape::kFlagChild) != 0)
          throw ESpreadsheetXls("CLIENTANCHOR when shape not is ClientAnchor");
        const auto data = Data(header);
        TMSOReader reader(data);
        shape.ClientAnchor.Read(reader);
        shape.AnchorKind = sakClient;
        return;
      }
      case kFbtClientData:
        // The object's data is not in the drawing stream but in the OBJ record that follows, so a
        // length other than 0 would put the reader out of step.
        if (header.Length != 0) throw ESpreadsheetXls("Size of CLIENTDATA > 0");
        shape.HasClientData = true;
        ReadObj(shape);
        return;
      case kFbtClientTextbox:
        static_cast<void>(Data(header));
        ReadText(shape);
        return;
      default:
        break;
    }
    shape.Unrecognised.Add(header, Data(header), true);
  }

  // Keeps the raw OBJ data for writing back, and walks its sub-records for the object type and id.
  // Only an ftCmo in first place counts. The companion chosen here has to exist before the text
  // box is read, for the text goes into it.
  void ReadObj(TShape& shape) {
    const TDrawingRecord& obj = FReader.TakeNext("Expected record missing: OBJ");
    if (obj.Id != kRecIdDrawingOBJ) throw ESpreadsheetXls("Expected record missing: OBJ");
    shape.ObjData = obj.Data;
    TMSOReader reader(obj.Data);
    bool first = true;
    while (reader.Left() >= 4) {
      const std::uint16_t ft = reader.U16();
      const std::uint16_t cb = reader.U16();
      if (ft == kFtEnd || ft == kFtLbsData) break;  // list data takes the rest of the record
      if ((ft >= 1 && ft <= 3) || ft > kFtCmo)
        throw ESpreadsheetXls(Format("Unknown OBJ record %.2X", ft));
      if (cb > reader.Left())
        throw ESpreadsheetXls(Format("OBJ sub-record %.2X runs past the end of its record", ft));
      TMSOReader sub(reader.Bytes(cb));
      if (ft == kFtCmo && first) {
        shape.ObjType = sub.U16();
        shape.ObjId = sub.U16();
        FHighestObjId = std::max<std::uint32_t>(FHighestObjId, shape.ObjId);
      }
      first = false;
    }
    if (auto control = NewControlCompanion(shape.ObjType, shape.ObjId)) {
      // A control whose OBJ holds what its class does not know keeps the OBJ as read.
      if (control->ReadObjData(shape.ObjData)) shape.Companion = std::move(control);
    } else if (shape.ObjType == kObjTypeChart) {
      // The chart's records stand directly behind the OBJ, so they are read at once. A note's text
      // comes later, with its client text box.
      shape.Companion = std::make_unique<TShapeOutsideMsoChart>();
      shape.Companion->ReadRecords(FReader);
    } else if (shape.ObjType == kObjTypeNote) {
      shape.Companion = std::make_unique<TShapeOutsideMsoNote>();
    }
  }

  void ReadText(TShape& shape) {
    if (!shape.Companion)
      shape.Companion = std::make_unique<TShapeOutsideMsoBaseText>(TextKindOfObject(shape.ObjType));
    // A companion without text would leave the text records unread, and the next drawing bytes
    // would then be looked for in the wrong record.
    if (!shape.Companion->HasText())
      throw ESpreadsheetXls(Format("A shape of object type %d has a client text box",
                                   static_cast<unsigned>(shape.ObjType)));
    shape.Companion->ReadRecords(FReader);
    FTextRead = true;
  }

  TDrawingRecordReader& FReader;
  bool FTextRead = false;
  std::uint32_t& FHighestObjId;
};

}  // namespace

// Fills an empty drawing: shapes, regroup items and trailing records are appended to what is
// there. Containers are checked against their parents' ends throughout, and any error is rethrown
// with the number of the shape where it arose.
std::size_t TEscherDrawing::Read(const std::vector<TDrawingRecord>& records) {
  TDrawingRecordReader reader(records);
  reader.Fonts = FFonts;
  reader.Group = &FGroup;
  TShapeTreeReader shapes(reader, FHighestObjId);
  try {
    const TMSOHeader container = reader.MsoHeader();
    if (container.Fbt != kFbtDgContainer)
      throw ESpreadsheetXls("Expected record missing: DGCONTAINER");
    const std::size_t end = reader.MsoPosition() + container.Length;
    const TMSOHeader dg = reader.MsoHeader();
    if (dg.Fbt != kFbtDg) throw ESpreadsheetXls("Expected record missing: DG");
    {
      const auto data = reader.MsoBytes(dg.Length);
      TMSOReader dgReader(data);
      static_cast<void>(dgReader.U32());  // csp: counted again when written
      FDgSpidCur = dgReader.U32();
      FDgid = dg.Instance;
    }
    TMSOHeader header = reader.MsoHeader();
    if (header.Fbt == kFbtRegroupItems) {
      const auto data = reader.MsoBytes(header.Length);
      // Each item takes 4 bytes, so 10 bytes hold at most 2 items. Checking first keeps the loop
      // from reading past the data.
      if (header.Instance > data.size() / 4)
        throw ESpreadsheetXls("Regroup items of " + std::to_string(data.size()) +
                              " bytes can not hold " + std::to_string(header.Instance) + " items");
      TMSOReader items(data);
      for (unsigned index = 0; index < header.Instance; ++index)
        FRegroupItems.push_back(items.U32());
      header = reader.MsoHeader();
    }
    if (header.Fbt != kFbtSpgrContainer)
      throw ESpreadsheetXls("Expected record missing: SPGRCONTAINER");
    const std::size_t groupEnd = reader.MsoPosition() + header.Length;
    if (groupEnd > end) throw ESpreadsheetXls("Error while reading Shape. Group Length <> 0");
    shapes.ReadGroup(FRoot, groupEnd);
    if ((FRoot.Flags & TShape::kFlagPatriarch) == 0) throw ESpreadsheetXls("SP is not root");
    // What follows the shapes in the drawing (a solver container) is kept as read.
    while (reader.MsoPosition() < end) {
      const TMSOHeader trailing = reader.MsoHeader();
      if (trailing.IsContainer()) {
        // A container is stored as a bare header and its content follows as items of their own.
        // The list stays flat, which lets RenumberShapes find the rules inside a solver container.
        FTrailing.Add(trailing, {});
        continue;
      }
      if (reader.MsoPosition() + trailing.Length > end)
        throw ESpreadsheetXls("Error while reading Shape. Length <> 0");
      FTrailing.Add(trailing, reader.MsoBytes(trailing.Length));
    }
    if (!reader.CurrentUsedUp())
      throw ESpreadsheetXls("Drawing records go on after the end of the sheet drawing");
  } catch (const std::exception& error) {
    throw ESpreadsheetXls(
        Format("Error on reading shape #%d\r", static_cast<unsigned>(shapes.Counter)) +
        error.what());
  }
  // The file's own highest id may be too low, so the ids met in the shapes count too: with 1027 in
  // the DG and 1030 on a shape, the next new shape gets 1031.
  FNextShapeId = std::max(FDgSpidCur, shapes.HighestSpid) + 1;
  FGroup.AttachDrawing(*this);
  return reader.Entered();
}

// Call it after Read, as it looks for its note among the top-level shapes by object id. The
// author's flag byte is present only for a non-empty name, and bit 0 tells two-byte characters
// from one-byte ones.
void TEscherDrawing::ReadNote(const std::uint8_t* data, std::size_t length) {
  TMSOReader reader(std::span(data, length));
  const std::uint16_t row = reader.U16();
  const std::uint16_t col = reader.U16();
  const std::uint16_t options = reader.U16();
  const std::uint16_t objId = reader.U16();
  const std::uint16_t authorLength = reader.U16();
  std::u16string author;
  if (authorLength > 0) {
    const bool wide = (reader.U8() & 1) != 0;
    for (std::uint16_t index = 0; index < authorLength; ++index)
      author.push_back(wide ? static_cast<char16_t>(reader.U16()) : reader.U8());
  }
  // A second NOTE for a note already matched (a damaged file) takes the next note shape of that
  // id; with none left it is dropped, and the first NOTE's text stays.
  bool matchedBefore = false;
  for (const auto& shape : FRoot.Children) {
    TShapeOutsideMsoNote* note = shape->Note();
    if (note == nullptr || shape->ObjId != objId) continue;
    if (note->Matched) {
      matchedBefore = true;
      continue;
    }
    note->Row = row;
    note->Col = col;
    note->Options = options;
    note->Author = platform::Utf16ToUtf8(author);
    note->Matched = true;
    shape->Visible = (options & TShapeOutsideMsoNote::kShownBit) != 0;
    return;
  }
  if (matchedBefore) return;
  // Reached only when no note shape at all has this object id.
  throw ESpreadsheetXls(Format("Can not find shape for note #%d", objId));
}

// --- Writing ---------------------------------------------------------------------------------

namespace {

// Writes a shape and then its children, depth first. The stream is broken where a foreign record
// must stand: the drawing bytes up to CLIENTDATA, then the OBJ, then the CLIENTTEXTBOX header,
// then the text records. ReadShapeRecord expects just this order.
void WriteShape(const TShape& shape, TDrawingRecordWriter& writer) {
  std::vector<std::uint8_t> out;
  if (shape.IsGroup())
    PutMSOHeader(out, 0xF, 0, kFbtSpgrContainer, static_cast<std::uint32_t>(shape.GetSize() - 8));
  PutMSOHeader(out, 0xF, 0, kFbtSpContainer, static_cast<std::uint32_t>(SpContainerLength(shape)));
  if (shape.IsGroup()) {
    PutMSOHeader(out, 1, 0, kFbtSpgr, kRectSize);
    for (const std::int32_t value : shape.GroupRect)
      PutMSOLong(out, static_cast<std::uint32_t>(value));
  }
  PutMSOHeader(out, 2, static_cast<unsigned>(shape.ShapeType), kFbtSp, 8);
  PutMSOLong(out, shape.Spid);
  PutMSOLong(out, shape.Flags);
  if (shape.Properties.Count() > 0) shape.Properties.WriteTo(out);
  shape.Unrecognised.WriteTo(out);
  if (shape.AnchorKind == sakClient) shape.ClientAnchor.WriteTo(out);
  if (shape.AnchorKind == sakChild) {
    PutMSOHeader(out, 0, 0, kFbtChildAnchor, kRectSize);
    for (const std::int32_t value : shape.ChildRect)
      PutMSOLong(out, static_cast<std::uint32_t>(value));
  }
  const bool text = shape.Companion && shape.Companion->HasText();
  if (shape.HasClientData) {
    PutMSOHeader(out, 0, 0, kFbtClientData, 0);
    writer.Mso(out);
    out.clear();
    const bool ownObj = shape.Companion && shape.Companion->OwnsObj();
    writer.Record(kRecIdDrawingOBJ, ownObj ? shape.Companion->ObjRecord() : shape.ObjData);
    // Records of a companion without text, such as a chart's, follow the OBJ directly. Those of a
    // text companion wait for the text box header below, so they are not written twice.
    if (shape.Companion && !text) shape.Companion->WriteRecords(writer);
  }
  if (text) {
    PutMSOHeader(out, 0, 0, kFbtClientTextbox, 0);
    writer.Mso(out);
    out.clear();
    shape.Companion->WriteRecords(writer);
  }
  writer.Mso(out);
  for (const auto& child : shape.Children) WriteShape(*child, writer);
}

// The author is written as two-byte characters, and its length counts UTF-16 units. An empty
// author is a length of 0 and a flag byte of 0.
std::vector<std::uint8_t> NoteRecord(const TShape& shape, const TShapeOutsideMsoNote& note) {
  std::vector<std::uint8_t> data;
  PutMSOWord(data, static_cast<std::uint16_t>(note.Row));
  PutMSOWord(data, static_cast<std::uint16_t>(note.Col));
  PutMSOWord(data, note.Options);
  PutMSOWord(data, shape.ObjId);
  const std::u16string author = platform::Utf8ToUtf16(note.Author);
  PutMSOWord(data, static_cast<std::uint16_t>(author.size()));
  data.push_back(author.empty() ? 0 : 1);
  for (const char16_t unit : author) PutMSOWord(data, unit);
  return data;
}

}  // namespace

std::vector<TDrawingRecord> TEscherDrawing::Write(const TChartFontMap& fonts) const {
  TDrawingRecordWriter writer;
  writer.Fonts = fonts;
  // An 8-byte header and 4 bytes for each item: three items add 20 bytes to the container's
  // length. Without items the record is left out.
  const std::size_t regroup = FRegroupItems.empty() ? 0 : 8 + 4 * FRegroupItems.size();
  std::vector<std::uint8_t> out;
  // The 16 is the DG record, header and data. The trailing records count too, though they are
  // written into a separate MSODRAWING.
  PutMSOHeader(out, 0xF, 0, kFbtDgContainer,
               static_cast<std::uint32_t>(16 + regroup + FRoot.GetSize() + FTrailing.TotalSize()));
  PutMSOHeader(out, 0, FDgid, kFbtDg, 8);
  PutMSOLong(out, static_cast<std::uint32_t>(FRoot.Children.size() + 1));
  std::uint32_t lastSpid = FDgSpidCur;
  // FNextShapeId is unsigned, and 0 minus 1 would wrap to the largest id, so 0 is left out.
  if (FNextShapeId > 0) lastSpid = std::max(lastSpid, FNextShapeId - 1);
  PutMSOLong(out, lastSpid);
  if (!FRegroupItems.empty()) {
    PutMSOHeader(out, 0, static_cast<unsigned>(FRegroupItems.size()), kFbtRegroupItems,
                 static_cast<std::uint32_t>(4 * FRegroupItems.size()));
    for (const std::uint32_t item : FRegroupItems) PutMSOLong(out, item);
  }
  writer.Mso(out);
  WriteShape(FRoot, writer);
  if (FTrailing.Count() > 0) {
    // The trailing records stand in an MSODRAWING of their own.
    writer.Break();
    out.clear();
    FTrailing.WriteTo(out);
    writer.Mso(out);
  }
  // Finish puts out the last pending drawing bytes, so the NOTE records added next stand behind
  // the whole drawing.
  std::vector<TDrawingRecord> records = writer.Finish();
  // A note shape read without its NOTE record has no cell: it is written as it came, without
  // one, rather than as a comment on A1.
  for (const auto& shape : FRoot.Children)
    if (const TShapeOutsideMsoNote* note = shape->Note(); note != nullptr && note->Matched)
      records.push_back({kRecIdDrawingNOTE, NoteRecord(*shape, *note)});
  return records;
}

}  // namespace ssxls
