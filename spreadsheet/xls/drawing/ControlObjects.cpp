/*
 * Keeps the form controls of a sheet as typed items, each bound to one shape of the drawing. Add
 * makes an item and lets its template append a shape with a control companion; ShapesRead goes the
 * other way and makes items for shapes already in the drawing. Both paths end in NewItem, which
 * names the item from the list's running counter. Linked cells, texts and macros are not stored in
 * the item: access goes through Control() to the shape's companion, so an item needs a bound shape
 * first.
 */
#include "spreadsheet/xls/drawing/ControlObjects.h"

#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace ssxls {

namespace {

constexpr std::int32_t kControlShape = 201;
constexpr std::uint32_t kNewShapeFlags = 0x0A00;  // fHaveAnchor, fHaveSpt

struct TProperty {
  std::uint16_t Id;
  std::int32_t Value;
};

std::int32_t Signed(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

// A text id for property 128, fixed by the shape id so that a workbook written twice is the
// same file.
std::int32_t NewTextId(std::uint32_t spid) {
  return Signed((spid & 0xFFFF) << 16);
}

// The client-anchored control shape a template starts from, appended to the drawing's root.
TShape& NewControlShape(TEscherDrawing& drawing, std::uint32_t col2, std::uint32_t row2,
                        std::initializer_list<TProperty> properties) {
  drawing.EnsureDrawing();
  auto shape = std::make_unique<TShape>();
  shape->Spid = drawing.TakeShapeId();
  shape->Flags = kNewShapeFlags;
  shape->ShapeType = kControlShape;
  shape->AnchorKind = sakClient;
  shape->ClientAnchor.Col1 = 3;
  shape->ClientAnchor.Row1 = 1;
  shape->ClientAnchor.Col2 = col2;
  shape->ClientAnchor.Row2 = row2;
  shape->HasClientData = true;
  shape->ObjId = static_cast<std::uint16_t>(drawing.NextObjId());
  shape->Properties.Clear();
  for (const TProperty& property : properties) {
    // The 0 that the tables list under kTextId is not written: an id derived from this shape's own
    // id goes in its place.
    const std::int32_t value =
        property.Id == TOPT::kTextId ? NewTextId(shape->Spid) : property.Value;
    shape->Properties.Add(property.Id, value, false);
  }
  shape->Properties.Commit();
  // Taken before the move: push_back hands over only the pointer, so the shape keeps its address
  // and the reference stays valid as Children grows.
  TShape& added = *shape;
  drawing.Root().Children.push_back(std::move(shape));
  return added;
}

const std::initializer_list<TProperty> kListProperties = {
    {127, 0x01040104}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00100010}};
const std::initializer_list<TProperty> kButtonProperties = {
    {127, 0x01040104}, {TOPT::kTextId, 0}, {133, 1},          {139, 2},          {191, 0x001A0008},
    {385, 0x08000043}, {387, 0x08000043},  {447, 0x00110011}, {448, 0x08000040}, {959, 0x00080008}};
const std::initializer_list<TProperty> kCheckBoxProperties = {
    {127, 0x01000100}, {TOPT::kTextId, 0}, {133, 1},          {139, 2},          {191, 0x001A0008},
    {383, 0x00290029}, {385, 0x08000041},  {447, 0x00100000}, {448, 0x08000040}, {511, 0x00080000}};

// Has no general body, so an item type without its own prefix fails at link time instead of
// getting a wrong name.
template <class TItem>
std::string NamePrefix();
template <>
std::string NamePrefix<TControlListBox>() {
  return "ListBox ";
}
template <>
std::string NamePrefix<TControlComboBox>() {
  return "ComboBox ";
}
template <>
std::string NamePrefix<TControlButton>() {
  return "Button ";
}
template <>
std::string NamePrefix<TControlCheckBox>() {
  return "CheckBox ";
}
template <>
std::string NamePrefix<TControlRadioButton>() {
  return "RadioButton ";
}

// One overload for each item type, so Add can pick the template at compile time. The derived types
// need their own: without the TControlComboBox overload a drop-down would convert to its base
// TControlListBox and silently get a list box shape.
void ApplyTemplate(TControlObjects& owner, TControlListBox& item) {
  owner.ApplyListBoxTemplate(item);
}
void ApplyTemplate(TControlObjects& owner, TControlComboBox& item) {
  owner.ApplyComboBoxTemplate(item);
}
void ApplyTemplate(TControlObjects& owner, TControlButton& item) {
  owner.ApplyButtonTemplate(item);
}
void ApplyTemplate(TControlObjects& owner, TControlCheckBox& item) {
  owner.ApplyCheckBoxTemplate(item);
}
void ApplyTemplate(TControlObjects& owner, TControlRadioButton& item) {
  owner.ApplyRadioButtonTemplate(item);
}

}  // namespace

// --- Items -----------------------------------------------------------------------------------

TShapeControlListBox& TControlListBox::Control() const {
  // Raises std::bad_cast when the companion is of another kind. Drop-downs pass too, since they
  // use the same companion class as list boxes.
  return dynamic_cast<TShapeControlListBox&>(*Shape().Companion);
}

std::string TControlListBox::DestCell() const {
  int row = 0;
  int col = 0;
  // Row comes before column here and after it in ColRowToRefStrAbs. Both count from 0: the link a
  // new list box starts with, row 1 and column 1, reads "$B$2".
  Control().GetLinkedCell(row, col);
  return ssruntime::ColRowToRefStrAbs(col, row, true, true);
}

void TControlListBox::SetDestCell(const std::string& value) {
  int col = 0;
  int row = 0;
  bool colAbs = false;
  bool rowAbs = false;
  if (!ssruntime::RefStrToColRowAbs(value, col, row, colAbs, rowAbs))
    throw ESpreadsheetXls("Invalid cell reference");
  Control().SetLinkedCell(row, col);
}

std::string TControlListBox::SourceArea() const {
  const TControlRef area = Control().GetSourceArea();
  return ssruntime::AreaToRefStrAbs(area.Col1, area.Row1, area.Col2, area.Row2, true, true, true,
                                    true);
}

void TControlListBox::SetSourceArea(const std::string& value) {
  int col1 = 0;
  int row1 = 0;
  int col2 = 0;
  int row2 = 0;
  bool abs[4] = {};
  if (!ssruntime::AreaStrToColRowAbs(value, col1, row1, col2, row2, abs[0], abs[1], abs[2], abs[3]))
    throw ESpreadsheetXls("Invalid area reference");
  Control().SetSourceArea(col1, row1, col2, row2);
}

TShapeOutsideMsoBaseTextMacro& TControlText::Control() const {
  return dynamic_cast<TShapeOutsideMsoBaseTextMacro&>(*Shape().Companion);
}

std::string TControlText::Text() const {
  return Control().TextUtf8();
}

void TControlText::SetText(const std::string& value) {
  Control().SetText(value);
}

std::string TControlTextMacro::MacroName() const {
  const std::uint16_t index = Control().Macro().NameIndex();
  return index == 0 || FControls == nullptr ? std::string() : FControls->NameText(index);
}

void TControlTextMacro::SetMacroName(const std::string& value) {
  const TDrawingObjectsHost& host = FOwner.Host();
  if (!host.MacroName)
    throw ESpreadsheetXls("Macro \"" + value + "\" can not be given to control " +
                          std::to_string(SpId()) + ": the workbook's names are not at hand");
  std::uint16_t nameIndex = 0;
  std::uint16_t xti = 0;
  // Has to run first: it fills in nameIndex and xti, and the lookup below relies on the name being
  // known. Without a FindName in the host, the lookup just returns the index obtained here; an
  // index of 0 makes the companion raise.
  host.MacroName(value, nameIndex, xti);
  // The name is there now; the control points its macro at it.
  Control().SetMacroName(
      value, host.FindName ? host.FindName : TMacroNameIndexFn([nameIndex](const std::string&) {
        return nameIndex;
      }),
      xti);
}

void TControlCheckBox::SetLinkedCell(const std::string& value) {
  int col = 0;
  int row = 0;
  bool colAbs = false;
  bool rowAbs = false;
  if (!ssruntime::RefStrToColRowAbs(value, col, row, colAbs, rowAbs))
    throw ESpreadsheetXls("Invalid cell reference");
  dynamic_cast<TShapeControlCheckBox&>(Control()).SetLinkedCell(row, col);
}

// --- Collections -----------------------------------------------------------------------------

template <class TItem>
TItem& TControlObjList<TItem>::NewItem(std::unique_ptr<TItem> item, const std::string& prefix) {
  if constexpr (std::is_base_of_v<TControlText, TItem>) item->FControls = &FOwner;
  // FNextId is the id the item was constructed with, so name and id agree. Clear and Forget do not
  // reset the counter, so no id returns: after items 0, 1 and 2, deleting 1 makes the next one 3.
  item->FName = prefix + std::to_string(FNextId);
  ++FNextId;
  FItems.push_back(std::move(item));
  return *FItems.back();
}

template <class TItem>
TItem& TControlObjList<TItem>::Add() {
  auto item = std::make_unique<TItem>(FOwner.DrawingObjects(), FNextId);
  // The shape is built before the item is listed, so a template that raises leaves no half-made
  // item in the collection.
  ApplyTemplate(FOwner, *item);
  std::string prefix = NamePrefix<TItem>();
  if constexpr (std::is_same_v<TItem, TControlComboBox>)
    if (FOwner.ComboBoxes().AutofilterMode) prefix = "ComboBox Autofilter ";
  return NewItem(std::move(item), prefix);
}

template <class TItem>
TItem& TControlObjList<TItem>::AddRead(TShape& shape) {
  auto item = std::make_unique<TItem>(FOwner.DrawingObjects(), FNextId);
  item->SetShape(shape);
  return NewItem(std::move(item), NamePrefix<TItem>());
}

template <class TItem>
void TControlObjList<TItem>::Clear() {
  for (const auto& item : FItems)
    if (item->HasShape()) FOwner.DrawingObjects().DeleteShape(*item);
  FItems.clear();
}

template <class TItem>
void TControlObjList<TItem>::DeleteItem(int index) {
  // GetItems checks the range: a negative index turns into a huge size_t and raises
  // std::out_of_range before anything is deleted.
  TItem& item = GetItems(index);
  if (item.HasShape()) FOwner.DrawingObjects().DeleteShape(item);
  FItems.erase(FItems.begin() + index);
}

template <class TItem>
void TControlObjList<TItem>::DeleteById(int id) {
  for (int index = 0; index < Count(); ++index) {
    if (GetItems(index).Id() != id) continue;
    DeleteItem(index);
    return;
  }
}

// The member templates are defined in this file, so other sources link to these instances; a new
// item type needs a line here as well.
template class TControlObjList<TControlListBox>;
template class TControlObjList<TControlComboBox>;
template class TControlObjList<TControlButton>;
template class TControlObjList<TControlCheckBox>;
template class TControlObjList<TControlRadioButton>;

// The lists receive *this while it is still being built, which holds because their constructor
// only stores the reference.
TControlObjects::TControlObjects(TDrawingObjects& drawingObjects, TNameTextFn nameText)
    : FDrawingObjects(drawingObjects),
      FNameText(std::move(nameText)),
      FListBoxes(*this),
      FComboBoxes(*this),
      FButtons(*this),
      FCheckBoxes(*this),
      FRadioButtons(*this) {}

std::string TControlObjects::NameText(std::uint16_t index) const {
  return FNameText ? FNameText(index) : std::string();
}

void TControlObjects::Clear() {
  FListBoxes.Clear();
  FButtons.Clear();
}

void TControlObjects::Forget() {
  FListBoxes.Forget();
  FComboBoxes.Forget();
  FButtons.Forget();
  FCheckBoxes.Forget();
  FRadioButtons.Forget();
}

// Looks only at the direct children of the root and appends to the lists, so Forget has to run
// before a second pass over the same drawing or its shapes are listed twice.
void TControlObjects::ShapesRead(TEscherDrawing& drawing) {
  for (const auto& shape : drawing.Root().Children) {
    if (shape->IsGroup() || shape->AnchorKind != sakClient || !shape->Companion) continue;
    TShapeOutsideMso* companion = shape->Companion.get();
    if (auto* list = dynamic_cast<TShapeControlListBox*>(companion)) {
      if (list->DropDown())
        FComboBoxes.AddRead(*shape);
      else
        FListBoxes.AddRead(*shape);
    } else if (auto* box = dynamic_cast<TShapeControlCheckBox*>(companion)) {
      // Radio buttons share the check box companion, so without this test they would be listed as
      // check boxes.
      if (!box->Radio()) FCheckBoxes.AddRead(*shape);
    } else if (dynamic_cast<TShapeControlButton*>(companion) != nullptr) {
      FButtons.AddRead(*shape);
    }
  }
}

void TControlObjects::ApplyListBoxTemplate(TControlListBox& item) {
  // The shape spans columns 3 to 5 and rows 1 to 5, its start being fixed in NewControlShape. The
  // companion gets the shape's ObjId, so that both carry the same number.
  TShape& shape = NewControlShape(FDrawingObjects.Drawing(), 5, 5, kListProperties);
  shape.ObjType = kObjTypeListBox;
  shape.Companion = std::make_unique<TShapeControlListBox>(shape.ObjId);
  item.SetShape(shape);
}

void TControlObjects::ApplyComboBoxTemplate(TControlComboBox& item) {
  TShape& shape = NewControlShape(FDrawingObjects.Drawing(), 5, 2, kListProperties);
  shape.ObjType = kObjTypeDropDown;
  auto control = std::make_unique<TShapeControlListBox>(shape.ObjId, true);
  // Done while control still has its concrete type. It also drops the linked cell, so DestCell
  // raises for such an item.
  if (FComboBoxes.AutofilterMode) control->MakeAutofilter(true);
  shape.Companion = std::move(control);
  item.SetShape(shape);
}

namespace {

void TextControl(TShape& shape, std::unique_ptr<TShapeOutsideMsoBaseTextMacro> control,
                 const char* caption) {
  control->InitText();
  control->SetText(caption);
  // Read from the companion, so one helper serves all three types, and before the move, after
  // which control is empty.
  shape.ObjType = control->Cmo().ObjType;
  shape.Companion = std::move(control);
}

}  // namespace

void TControlObjects::ApplyButtonTemplate(TControlButton& item) {
  TShape& shape = NewControlShape(FDrawingObjects.Drawing(), 4, 2, kButtonProperties);
  TextControl(shape, std::make_unique<TShapeControlButton>(shape.ObjId), "Button");
  item.SetShape(shape);
}

void TControlObjects::ApplyCheckBoxTemplate(TControlCheckBox& item) {
  TShape& shape = NewControlShape(FDrawingObjects.Drawing(), 4, 2, kCheckBoxProperties);
  TextControl(shape, std::make_unique<TShapeControlCheckBox>(shape.ObjId), "CheckBox");
  item.SetShape(shape);
}

void TControlObjects::ApplyRadioButtonTemplate(TControlRadioButton& item) {
  TShape& shape = NewControlShape(FDrawingObjects.Drawing(), 4, 2, kCheckBoxProperties);
  TextControl(shape, std::make_unique<TShapeControlCheckBox>(shape.ObjId, true), "RadioButton");
  item.SetShape(shape);
}

}  // namespace ssxls
