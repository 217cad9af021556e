/*
 * Keeps a sheet's text boxes, notes, basic shapes, auto shapes and pictures as items, each a view
 * on one TShape of the drawing: the getters and setters work straight on the shape's anchor,
 * property table, OBJ data and text companion, so an item needs SetShape before its accessors are
 * used. A new item runs from Add through ApplyTemplate to the owner's template method, which
 * builds the shape in the drawing's root and binds it to the item. Shapes that came from a
 * workbook enter through ShapesRead instead and are bound as they are. Names, pictures and the
 * drawing itself come from the host handed to TDrawingObjects.
 */
#include "spreadsheet/xls/drawing/DrawingObjects.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace ssxls {

namespace {

constexpr std::uint16_t kFtEnd = 0x00;
constexpr std::uint16_t kFtMacro = 0x04;
constexpr std::uint16_t kFtCf = 0x07;
constexpr std::uint16_t kFtPioGrbit = 0x08;
constexpr std::uint16_t kFtNts = 0x0D;
constexpr std::uint16_t kFtCmo = 0x15;
// Three words (type, id, options) and 12 reserved bytes; the 4 header bytes are not counted.
constexpr std::size_t kCmoSize = 18;
constexpr std::size_t kNtsSize = 22;

constexpr std::uint16_t kPropShapeName = 896;
constexpr std::uint16_t kPropPictureName = 261;
constexpr std::uint16_t kPropFillColor = 385;
constexpr std::uint16_t kPropLineColor = 448;
constexpr std::uint16_t kPropLineEnd = 465;   // arrow head at the line's end
constexpr std::uint32_t kAnchorNoSize = 0x2;  // anchor flags: not sized with the cells
// New shapes have an anchor and a shape type (fHaveAnchor, fHaveSpt).
constexpr std::uint32_t kNewShapeFlags = 0x0A00;
constexpr std::int32_t kTextBoxShape = 202;
// Lines and arrows share this type and differ only in kPropLineEnd.
constexpr std::int32_t kBasicShape = 20;
// Also the first entry of kAutoShapeTypes, so a new auto shape reads back as the enumeration's
// value 0.
constexpr std::int32_t kAutoShape = 183;

struct TProperty {
  std::uint16_t Id;
  std::int32_t Value;
};

// The shape type each TAutoShapeType value stands for, in the enumeration's order.
constexpr std::int32_t kAutoShapeTypes[] = {183, 184, 66, 67, 68, 69, 70, 76,
                                            77,  78,  79, 80, 81, 82, 83};

// Keeps the bits, so a coordinate of -1 that was stored as 0xFFFFFFFF reads back as -1.
std::int32_t Signed(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

std::uint32_t StoredOffset(double value, double units) {
  if (std::isnan(value) || value < 0) value = 0;
  if (value > 1) value = 1;
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<std::uint32_t>(std::nearbyint(value * units));
}

// The length word counts the data alone, not the 4 header bytes, and holds 16 bits, so data must
// stay below 65536 bytes. Empty data still gives a header, which is how ftEnd is written.
void PutSubRecord(std::vector<std::uint8_t>& out, std::uint16_t ft,
                  const std::vector<std::uint8_t>& data) {
  PutMSOWord(out, ft);
  PutMSOWord(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// The OBJ of a new shape: ftCmo with the object type, the id and the options, the sub-records
// given, and ftEnd.
std::vector<std::uint8_t> NewObj(
    std::uint16_t objType, std::uint16_t objId, std::uint16_t options,
    std::initializer_list<std::pair<std::uint16_t, std::vector<std::uint8_t>>> more) {
  // With nothing in more, the result is 22 bytes of ftCmo (4 + 18) and 4 of ftEnd, 26 in all; a
  // note's 22-byte ftNts adds 26 more, giving 52.
  std::vector<std::uint8_t> cmo;
  PutMSOWord(cmo, objType);
  PutMSOWord(cmo, objId);
  PutMSOWord(cmo, options);
  // Zero-fills the 12 reserved bytes after the three words.
  cmo.resize(kCmoSize, 0);
  std::vector<std::uint8_t> obj;
  PutSubRecord(obj, kFtCmo, cmo);
  for (const auto& [ft, data] : more) PutSubRecord(obj, ft, data);
  PutSubRecord(obj, kFtEnd, {});
  return obj;
}

// A text id for property 128, fixed by the shape id so that a workbook written twice is the
// same file.
std::int32_t NewTextId(std::uint32_t spid) {
  // The low 16 bits of the shape id move to the high half: 0x0401 gives 0x04010000. Ids that
  // differ only above bit 15 would get the same text id.
  return Signed((spid & 0xFFFF) << 16);
}

// Replaces the whole table: whatever the shape held before is gone, so properties of its own have
// to be set after this call.
void SetProperties(TOPT& properties, std::initializer_list<TProperty> list) {
  properties.Clear();
  for (const TProperty& property : list) properties.Add(property.Id, property.Value, false);
  properties.Commit();
}

// The client-anchored shape every template starts from, appended to the drawing's root.
TShape& NewShape(TEscherDrawing& drawing, std::int32_t shapeType, std::uint32_t col2,
                 std::uint32_t row2) {
  // Comes first because the shape id, the object id and the root used below are all taken from the
  // drawing.
  drawing.EnsureDrawing();
  auto shape = std::make_unique<TShape>();
  shape->Spid = drawing.TakeShapeId();
  shape->Flags = kNewShapeFlags;
  shape->ShapeType = shapeType;
  shape->AnchorKind = sakClient;
  shape->ClientAnchor.Col1 = 1;
  shape->ClientAnchor.Row1 = 1;
  shape->ClientAnchor.Col2 = col2;
  shape->ClientAnchor.Row2 = row2;
  shape->HasClientData = true;
  // The OBJ stores its id as a word, hence the cast; the templates copy this value into the ftCmo
  // so that both agree.
  shape->ObjId = static_cast<std::uint16_t>(drawing.NextObjId());
  // Taken before the move empties the pointer. The shape itself stays where it is on the heap, so
  // the reference holds when Children grows.
  TShape& added = *shape;
  drawing.Root().Children.push_back(std::move(shape));
  return added;
}

// The object type is held twice, in the shape and in the first word of the ftCmo, so callers pass
// the same number here and to NewObj.
void SetObj(TShape& shape, std::uint16_t objType, std::vector<std::uint8_t> data) {
  shape.ObjType = objType;
  shape.ObjData = std::move(data);
}

// The ftMacro of a macro formula: a name token through the EXTERNSHEET entry of the
// workbook's own names.
std::vector<std::uint8_t> MacroFormula(std::uint16_t nameIndex, std::uint16_t xti) {
  // Laid out as 2 length bytes, 4 reserved, 7 token bytes (1 + 2 + 2 + 2) and 1 of padding, 14 in
  // all. The name index starts at byte 9, the offset TControlMacro::kNameIndexAt gives.
  std::vector<std::uint8_t> formula;
  PutMSOWord(formula, 7);   // token bytes
  PutMSOLong(formula, 0);   // reserved
  formula.push_back(0x39);  // tNameX
  PutMSOWord(formula, xti);
  PutMSOWord(formula, nameIndex);
  PutMSOWord(formula, 0);
  formula.push_back(0);  // padding to an even length
  return formula;
}

}  // namespace

// --- Anchors ---------------------------------------------------------------------------------

int TDrwAnchor::Col1() const {
  return Signed(FShape->ClientAnchor.Col1);
}
int TDrwAnchor::Row1() const {
  return Signed(FShape->ClientAnchor.Row1);
}
int TDrwAnchor::Col2() const {
  return Signed(FShape->ClientAnchor.Col2);
}
int TDrwAnchor::Row2() const {
  return Signed(FShape->ClientAnchor.Row2);
}
// Stored as given, without a look at Col2 or the sheet's size; keeping the corners in order is up
// to the caller, here and in the three setters below.
void TDrwAnchor::SetCol1(int value) {
  FShape->ClientAnchor.Col1 = static_cast<std::uint32_t>(value);
}
void TDrwAnchor::SetRow1(int value) {
  FShape->ClientAnchor.Row1 = static_cast<std::uint32_t>(value);
}
void TDrwAnchor::SetCol2(int value) {
  FShape->ClientAnchor.Col2 = static_cast<std::uint32_t>(value);
}
void TDrwAnchor::SetRow2(int value) {
  FShape->ClientAnchor.Row2 = static_cast<std::uint32_t>(value);
}

double TDrwAnchor::Col1Offset() const {
  return FShape->ClientAnchor.Dx1 / kColumnOffsetUnits;
}
double TDrwAnchor::Col2Offset() const {
  return FShape->ClientAnchor.Dx2 / kColumnOffsetUnits;
}
double TDrwAnchor::Row1Offset() const {
  return FShape->ClientAnchor.Dy1 / kRowOffsetUnits;
}
double TDrwAnchor::Row2Offset() const {
  return FShape->ClientAnchor.Dy2 / kRowOffsetUnits;
}
// Kept as a whole number of units, so a value set is rounded to the nearest one and anything
// outside 0..1 ends at the nearer limit.
void TDrwAnchor::SetCol1Offset(double value) {
  FShape->ClientAnchor.Dx1 = StoredOffset(value, kColumnOffsetUnits);
}
void TDrwAnchor::SetCol2Offset(double value) {
  FShape->ClientAnchor.Dx2 = StoredOffset(value, kColumnOffsetUnits);
}
void TDrwAnchor::SetRow1Offset(double value) {
  FShape->ClientAnchor.Dy1 = StoredOffset(value, kRowOffsetUnits);
}
void TDrwAnchor::SetRow2Offset(double value) {
  FShape->ClientAnchor.Dy2 = StoredOffset(value, kRowOffsetUnits);
}

bool TDrwAnchor::FlipHorizontal() const {
  return FShape->FlippedH();
}
bool TDrwAnchor::FlipVertical() const {
  return FShape->FlippedV();
}
// SetFlipped takes both axes at once, so the current state of the other axis is passed along to
// leave it unchanged.
void TDrwAnchor::SetFlipHorizontal(bool value) {
  FShape->SetFlipped(value, FShape->FlippedV());
}
void TDrwAnchor::SetFlipVertical(bool value) {
  FShape->SetFlipped(FShape->FlippedH(), value);
}
std::uint32_t TDrwAnchor::SpId() const {
  return FShape->Spid;
}

// --- Custom shapes ---------------------------------------------------------------------------

void TDrwCustom::SetMacro(const std::string& name) {
  const TDrawingObjectsHost& host = FOwner.Host();
  // The host's callback is optional; without it a name can't be turned into an index, and the
  // shape is left as it was.
  if (!host.MacroName)
    throw ESpreadsheetXls("Macro \"" + name + "\" can not be given to shape " +
                          std::to_string(FShape->Spid) + ": the workbook's names are not at hand");
  std::uint16_t nameIndex = 0;
  std::uint16_t xti = 0;
  // The lookup comes before any change to the shape, so if the callback throws, the old macro
  // stays.
  host.MacroName(name, nameIndex, xti);
  FShape->SetObjMacro(MacroFormula(nameIndex, xti));
  FShape->AddMacroProperties();
}

// The stored flag has the opposite sense: true clears the bit and false sets it. Other anchor
// flags keep their values.
void TDrwCustom::SetSizeWithCells(bool value) {
  if (value)
    FShape->ClientAnchor.Flags &= ~kAnchorNoSize;
  else
    FShape->ClientAnchor.Flags |= kAnchorNoSize;
}

// --- Text shapes -----------------------------------------------------------------------------

std::string TCustomDrwText::Name() const {
  // A name in the property table wins. FName steps in for shapes without one, such as a new shape
  // that still has its generated name.
  if (FShape->Properties.IndexOfId(kPropShapeName) >= 0)
    return FShape->Properties.GetString(kPropShapeName);
  return FName;
}

void TCustomDrwText::SetName(const std::string& value) {
  FShape->Properties.SetString(kPropShapeName, value);
  FName = value;
}

std::string TCustomDrwText::Text() const {
  // A shape without a text companion reads as empty text, whereas SetText raises for it.
  const TShapeOutsideMsoBaseText* text = FShape->TextCompanion();
  return text != nullptr ? text->TextUtf8() : std::string();
}

void TCustomDrwText::SetText(const std::string& value) {
  TShapeOutsideMsoBaseText* text = FShape->TextCompanion();
  if (text == nullptr)
    throw ESpreadsheetXls("Shape " + std::to_string(FShape->Spid) + " holds no text");
  // The limit counts UTF-16 units, not UTF-8 bytes or characters, so the text is cut in that form.
  // A character outside the basic plane takes two of them.
  std::u16string units = platform::Utf8ToUtf16(value);
  if (units.size() > kMaxTextLength) {
    units.resize(kMaxTextLength);
    // A surrogate pair is not cut in half.
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  }
  text->SetText(platform::Utf16ToUtf8(units));
}

// A margin the shape doesn't have goes into the conversion as -1 EMU rather than 0, which keeps it
// apart from a margin set to zero.
double TCustomDrwText::Margin(std::uint16_t id) const {
  const int index = FShape->Properties.IndexOfId(id);
  const std::int32_t emu =
      index < 0 ? -1 : FShape->Properties.GetValue(static_cast<std::size_t>(index));
  return ssruntime::EmuToCm(emu);
}

void TCustomDrwText::SetMargin(std::uint16_t id, double value) {
  // Only a margin already in the property table is changed; for one that is absent the call does
  // nothing.
  const int index = FShape->Properties.IndexOfId(id);
  if (index >= 0)
    FShape->Properties.SetValue(static_cast<std::size_t>(index), ssruntime::CmToEmu(value));
}

// --- Notes -----------------------------------------------------------------------------------

int TDrwNote::CellCol() const {
  // Note() is used without a null test in these accessors. That rests on what enters the notes
  // collection: ShapesRead adds only shapes that have a note, and ApplyNoteTemplate gives the
  // shape its note companion before binding it.
  return Signed(FShape->Note()->Col);
}
int TDrwNote::CellRow() const {
  return Signed(FShape->Note()->Row);
}
// A note given a cell is written with its NOTE record, also one read without it.
void TDrwNote::SetCellCol(int value) {
  FShape->Note()->Col = static_cast<std::uint32_t>(value);
  FShape->Note()->Matched = true;
}
void TDrwNote::SetCellRow(int value) {
  FShape->Note()->Row = static_cast<std::uint32_t>(value);
  FShape->Note()->Matched = true;
}
std::string TDrwNote::Author() const {
  return FShape->Note()->Author;
}
void TDrwNote::SetAuthor(const std::string& value) {
  FShape->Note()->Author = value;
}
bool TDrwNote::AlwaysVisible() const {
  return (FShape->Note()->Options & TShapeOutsideMsoNote::kShownBit) != 0;
}
void TDrwNote::SetAlwaysVisible(bool value) {
  // Visibility is held twice, as a bit of the note's options and as the shape's own Visible; both
  // change here so that they agree.
  TShapeOutsideMsoNote& note = *FShape->Note();
  if (value)
    note.Options |= TShapeOutsideMsoNote::kShownBit;
  else
    note.Options &= static_cast<std::uint16_t>(~TShapeOutsideMsoNote::kShownBit);
  FShape->Visible = value;
}
void TDrwNote::SetMacro(const std::string&) {
  throw ESpreadsheetXls("Notes can not have macros assigned");
}

// --- Basic and auto shapes -------------------------------------------------------------------

TBasicShapeType TDrwBasic::ShapeType() const {
  switch (FShape->ShapeType) {
    case 1:
      return bstRectangle;
    case 3:
      return bstEllipse;
    case kBasicShape:
      // Type 20 covers lines and arrows, and a line end value of 1 makes it an arrow. Types not
      // listed in this switch read as a line.
      return FShape->Properties.FindValue(kPropLineEnd) == 1 ? bstArrow : bstLine;
    default:
      return bstLine;
  }
}

// Besides the type, the whole property table is replaced by the defaults for the new form, so fill
// and line settings made earlier are lost. Change the type first and the colors after it.
void TDrwBasic::SetShapeType(TBasicShapeType value) {
  const std::int32_t type = value == bstEllipse ? 3 : value == bstRectangle ? 1 : kBasicShape;
  FShape->SetShapeType(type);
  if (value == bstRectangle || value == bstEllipse) {
    SetProperties(FShape->Properties,
                  {{191, 0x00080008}, {385, 0x0800000D}, {447, 0x00100010}, {448, 0x08000040}});
    return;
  }
  SetProperties(FShape->Properties, {{191, 0x00080008},
                                     {324, 4},
                                     {383, 0x00010000},
                                     {447, 0x00100000},
                                     {448, 0x08000040},
                                     {kPropLineEnd, value == bstArrow ? 1 : 0},
                                     {511, 0x00100010}});
}

// The position in the table is the enumeration value: type 66 stands at index 2 and gives value 2.
// A type that isn't in the table reads as astSun.
TAutoShapeType TDrwAutoShape::ShapeType() const {
  const auto* found =
      std::find(std::begin(kAutoShapeTypes), std::end(kAutoShapeTypes), FShape->ShapeType);
  if (found == std::end(kAutoShapeTypes)) return astSun;
  return static_cast<TAutoShapeType>(found - std::begin(kAutoShapeTypes));
}

void TDrwAutoShape::SetShapeType(TAutoShapeType value) {
  // The value indexes the table without a range check, so a new enumerator needs its entry in
  // kAutoShapeTypes at the same position.
  FShape->SetShapeType(kAutoShapeTypes[value]);
}

// -1 says that the shape has no such property, which tells it apart from a stored 0. Otherwise the
// raw property value is returned, just as SetLineColor stores it.
std::int32_t TDrwAutoShape::LineColor() const {
  return FShape->Properties.IndexOfId(kPropLineColor) < 0
             ? -1
             : FShape->Properties.FindValue(kPropLineColor);
}
std::int32_t TDrwAutoShape::FillColor() const {
  return FShape->Properties.IndexOfId(kPropFillColor) < 0
             ? -1
             : FShape->Properties.FindValue(kPropFillColor);
}
void TDrwAutoShape::SetLineColor(std::int32_t value) {
  FShape->Properties.SetValueById(kPropLineColor, value);
}
void TDrwAutoShape::SetFillColor(std::int32_t value) {
  FShape->Properties.SetValueById(kPropFillColor, value);
}

// --- Pictures --------------------------------------------------------------------------------

std::int32_t TDrwPicture::PictureId() const {
  return FShape->Properties.FindPictureIndex();
}

void TDrwPicture::SetPictureId(std::int32_t value) {
  // The host may have no Group callback, or the callback may give null; either counts as a store
  // without pictures.
  const TEscherGroup* group = FOwner.Host().Group ? FOwner.Host().Group() : nullptr;
  const std::size_t count = group != nullptr ? group->PictureCount() : 0;
  // The range check and the name need a store with pictures; with an empty one the index below is
  // stored unchecked and the name stays. With 3 pictures, 0 to 3 are accepted and 4 raises. 0
  // means no picture and empties the name.
  if (count > 0) {
    if (value < 0 || static_cast<std::size_t>(value) > count)
      throw ESpreadsheetXls("Picture Id out of range.");
    std::string name;
    if (value > 0) {
      name = group->GetMSOPicture(static_cast<std::size_t>(value) - 1).FileName();
      // Only the part after the last slash of either kind is kept as the name: "a/b\c.png" becomes
      // "c.png".
      const std::size_t slash = name.find_last_of("/\\");
      if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    FShape->Properties.SetString(kPropPictureName, name);
  }
  FShape->Properties.SetPictureIndex(value);
}

std::string TDrwPicture::PictureName() const {
  return FShape->Properties.GetString(kPropPictureName);
}

void TDrwPicture::SetPictureName(const std::string& value) {
  const TEscherGroup* group = FOwner.Host().Group ? FOwner.Host().Group() : nullptr;
  // Letter case is ignored, and the store's file name is compared whole, with any path it has.
  // When several pictures match, the first one is taken.
  const std::string wanted = ssruntime::XLSUpperCase(value);
  const std::size_t count = group != nullptr ? group->PictureCount() : 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (ssruntime::XLSUpperCase(group->GetMSOPicture(index).FileName()) != wanted) continue;
    // Shapes refer to a picture by its 1-based place in the store, read pictures included.
    SetPictureId(static_cast<std::int32_t>(index) + 1);
    return;
  }
  throw ESpreadsheetXls("Can not find picture: " + value);
}

// --- Collections -----------------------------------------------------------------------------

namespace {

// The argument's type alone picks the overload; its value isn't used. These and the ApplyTemplate
// overloads must stand above the collection's templates: they sit in an unnamed namespace, where
// lookup at the point of instantiation would not find later ones.
const char* NamePrefix(const TDrwText*) {
  return "Text ";
}
const char* NamePrefix(const TDrwNote*) {
  return "Note ";
}
const char* NamePrefix(const TDrwBasic*) {
  return "Basic ";
}
const char* NamePrefix(const TDrwAutoShape*) {
  return "AutoShape ";
}
const char* NamePrefix(const TDrwPicture*) {
  return "Picture ";
}

// Lets the one Add template reach a different owner method for each item type, chosen at compile
// time.
void ApplyTemplate(TDrawingObjects& owner, TDrwText& item) {
  owner.ApplyTextTemplate(item);
}
void ApplyTemplate(TDrawingObjects& owner, TDrwNote& item) {
  owner.ApplyNoteTemplate(item);
}
void ApplyTemplate(TDrawingObjects& owner, TDrwBasic& item) {
  owner.ApplyBasicTemplate(item);
}
void ApplyTemplate(TDrawingObjects& owner, TDrwAutoShape& item) {
  owner.ApplyAutoShapeTemplate(item);
}
void ApplyTemplate(TDrawingObjects& owner, TDrwPicture& item) {
  owner.ApplyPictureTemplate(item);
}

}  // namespace

// Id and name come from the same counter, so with FNextId at 4 a text item is called "Text 4". The
// counter isn't set back when Add fails, which leaves a gap but no repeated id. Items live on the
// heap, so the reference returned holds when FItems grows.
template <class TItem>
TItem& TDrwCollection<TItem>::NewItem() {
  auto item = std::make_unique<TItem>(FOwner, FNextId);
  item->FName = NamePrefix(item.get()) + std::to_string(FNextId);
  ++FNextId;
  FItems.push_back(std::move(item));
  return *FItems.back();
}

template <class TItem>
TItem& TDrwCollection<TItem>::Add() {
  TItem& item = NewItem();
  try {
    ApplyTemplate(FOwner, item);
  } catch (...) {
    // The item is still the last one, so this takes out exactly the one whose template failed, and
    // the caller gets the original exception.
    FItems.pop_back();
    throw;
  }
  return item;
}

// Binds a shape that is already in the drawing; no template runs, so its properties and OBJ stay
// as read.
template <class TItem>
TItem& TDrwCollection<TItem>::AddRead(TShape& shape) {
  TItem& item = NewItem();
  item.SetShape(shape);
  return item;
}

template <class TItem>
void TDrwCollection<TItem>::Clear() {
  // Shapes go before the items because DeleteShape finds the shape by the id read through the
  // item. Once its shape is deleted an item must not be used, and clearing the list follows at
  // once.
  for (const auto& item : FItems)
    if (item->HasShape()) FOwner.DeleteShape(*item);
  FItems.clear();
}

// The member templates are defined only in this source file, so other units link against these
// instantiations. A new item type needs a line here as well as its NamePrefix and ApplyTemplate
// overloads.
template class TDrwCollection<TDrwText>;
template class TDrwCollection<TDrwNote>;
template class TDrwCollection<TDrwBasic>;
template class TDrwCollection<TDrwAutoShape>;
template class TDrwCollection<TDrwPicture>;

// The collections keep a link back to this object, so it has to stay at the same address while
// they are in use.
TDrawingObjects::TDrawingObjects(TDrawingObjectsHost host)
    : FHost(std::move(host)),
      FTexts(*this),
      FNotes(*this),
      FBasics(*this),
      FAutoShapes(*this),
      FPictures(*this) {}

TDrawingObjects::~TDrawingObjects() = default;

void TDrawingObjects::DeleteShape(const TDrwAnchor& item) {
  Drawing().DeleteShape(item.SpId());
}

// Removes only shapes that a collection lists. Groups and others that ShapesRead passed over stay
// in the drawing.
void TDrawingObjects::Clear() {
  FTexts.Clear();
  FNotes.Clear();
  FBasics.Clear();
  FAutoShapes.Clear();
  FPictures.Clear();
}

void TDrawingObjects::Forget() {
  FTexts.Forget();
  FNotes.Forget();
  FBasics.Forget();
  FAutoShapes.Forget();
  FPictures.Forget();
}

// Looks at the root's direct children only, so shapes inside groups get no item. Lines and auto
// shapes that were read are not listed either. Items are added to what is already there: a second
// call on the same drawing would list its shapes twice.
void TDrawingObjects::ShapesRead(TEscherDrawing& drawing) {
  for (const auto& shape : drawing.Root().Children) {
    if (shape->IsGroup() || shape->AnchorKind != sakClient) continue;
    if (shape->ShapeType == TShape::kPictureFrame) {
      FPictures.AddRead(*shape);
    } else if (shape->ShapeType == kTextBoxShape && shape->TextCompanion() != nullptr) {
      // Notes and text boxes have the same shape type 202; only the note companion tells them
      // apart.
      if (shape->Note() != nullptr)
        FNotes.AddRead(*shape);
      else
        FTexts.AddRead(*shape);
    }
  }
}

// --- Templates -------------------------------------------------------------------------------

void TDrawingObjects::ApplyTextTemplate(TDrwText& item) {
  TShape& shape = NewShape(Drawing(), kTextBoxShape, 3, 5);
  SetObj(shape, 6, NewObj(6, shape.ObjId, 0x6011, {}));
  auto text = std::make_unique<TShapeOutsideMsoBaseText>(sokTextBox);
  // The text is prepared before the move, which leaves the local pointer empty.
  text->InitText();
  shape.Companion = std::move(text);
  SetProperties(shape.Properties, {{TOPT::kTextId, NewTextId(shape.Spid)},
                                   {139, 2},
                                   {191, 0x00080008},
                                   {385, 0x08000041},
                                   {448, 0x08000040}});
  // Bound last, when the shape is complete: if a step above throws, the item has no shape yet and
  // Add drops it.
  item.SetShape(shape);
}

void TDrawingObjects::ApplyNoteTemplate(TDrwNote& item) {
  TShape& shape = NewShape(Drawing(), kTextBoxShape, 3, 5);
  SetObj(shape, 25,
         NewObj(25, shape.ObjId, 0x4011, {{kFtNts, std::vector<std::uint8_t>(kNtsSize, 0)}}));
  auto note = std::make_unique<TShapeOutsideMsoNote>();
  // The runs' font is the workbook's default font, the first of its font table.
  note->InitText();
  // Has the NOTE record written for the new note, which would otherwise depend on a cell being set
  // first.
  note->Matched = true;
  shape.Companion = std::move(note);
  // A new note starts hidden; SetAlwaysVisible(true) shows it.
  shape.Visible = false;
  SetProperties(shape.Properties, {{TOPT::kTextId, NewTextId(shape.Spid)},
                                   {139, 2},
                                   {191, 0x00080008},
                                   {344, 0},
                                   {385, 0x08000050},
                                   {387, 0x08000050},
                                   {389, 0x100000F4},
                                   {447, 0x00100010},
                                   {451, 0x100000F4},
                                   {513, 0},
                                   {515, 0x100000F4},
                                   {575, 0x00030003},
                                   {959, 0x00020002}});
  item.SetShape(shape);
}

void TDrawingObjects::ApplyBasicTemplate(TDrwBasic& item) {
  TShape& shape = NewShape(Drawing(), kBasicShape, 3, 5);
  SetObj(shape, 1, NewObj(1, shape.ObjId, 0x6011, {}));
  // The same list that SetShapeType gives a line, but without kPropLineEnd, which is added once a
  // line or arrow is chosen there.
  SetProperties(shape.Properties, {{191, 0x00080008},
                                   {324, 4},
                                   {383, 0x00010000},
                                   {447, 0x00100000},
                                   {448, 0x08000040},
                                   {511, 0x00100010}});
  item.SetShape(shape);
}

void TDrawingObjects::ApplyAutoShapeTemplate(TDrwAutoShape& item) {
  // Ends at column 2, one column narrower than the text, note and basic templates.
  TShape& shape = NewShape(Drawing(), kAutoShape, 2, 5);
  SetObj(shape, 30, NewObj(30, shape.ObjId, 0x6011, {}));
  SetProperties(shape.Properties, {{191, 0x00080008}, {385, 0x08000041}, {448, 0x08000040}});
  item.SetShape(shape);
}

void TDrawingObjects::ApplyPictureTemplate(TDrwPicture& item) {
  TShape& shape = NewShape(Drawing(), TShape::kPictureFrame, 3, 7);
  SetObj(shape, 8,
         NewObj(8, shape.ObjId, 0x6011,
                {{kFtCf, {0xFF, 0xFF}}, {kFtPioGrbit, std::vector<std::uint8_t>(2, 0)}}));
  shape.Properties.Clear();
  // Index 0 stands for no picture. It and the name below are placeholders until SetPictureId or
  // SetPictureName chooses one from the store.
  shape.Properties.Add(TOPT::kPictureIndex, 0, true);
  shape.Properties.AddString(kPropPictureName, "[???]");
  shape.Properties.Commit();
  item.SetShape(shape);
  // Has to follow SetShape, since it changes the anchor flags through the item's shape. Of the
  // five templates only this one turns sizing with the cells off.
  item.SetSizeWithCells(false);
}

}  // namespace ssxls
