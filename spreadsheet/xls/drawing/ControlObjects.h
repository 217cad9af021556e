// The form controls of an xls sheet as typed collections: list boxes, drop-downs, buttons, check
// boxes and radio buttons. Each item is a view onto one client-anchored shape with a control
// companion; an item added to a collection builds its shape from its kind's template, an item
// for a shape read from a file is bound to it. Radio buttons and scroll bars read from a file
// stay in the drawing, unlisted, and are written back.
#pragma once

#include "spreadsheet/xls/drawing/DrawingObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {

class TShapeControlListBox;
class TShapeOutsideMsoBaseTextMacro;
class TControlObjects;

// A list box or drop-down: its linked cell and source range as absolute A1 texts.
class TControlListBox : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  // "$B$2"; the companion's "Unknown SBS formula." without a linked cell.
  std::string DestCell() const;
  // "Invalid cell reference" when the text is no cell.
  void SetDestCell(const std::string& value);
  // "$A$1:$A$3" (a 3-D range's sheet is not shown); "No source area assigned" without one.
  std::string SourceArea() const;
  // "Invalid area reference" when the text is no area.
  void SetSourceArea(const std::string& value);
  TShapeControlListBox& Control() const;
};

class TControlComboBox : public TControlListBox {
 public:
  using TControlListBox::TControlListBox;
};

class TControlText : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  std::string Text() const;
  void SetText(const std::string& value);
  TShapeOutsideMsoBaseTextMacro& Control() const;

 protected:
  template <class>
  friend class TControlObjList;
  const TControlObjects* FControls = nullptr;
};

class TControlTextMacro : public TControlText {
 public:
  using TControlText::TControlText;
  // The workbook name the macro points to; empty without a macro.
  std::string MacroName() const;
  // The workbook gets a macro name of that text when it has none.
  void SetMacroName(const std::string& value);
};

class TControlButton : public TControlTextMacro {
 public:
  using TControlTextMacro::TControlTextMacro;
};

// Check boxes and radio buttons may also link a cell.
class TControlCheckBox : public TControlTextMacro {
 public:
  using TControlTextMacro::TControlTextMacro;
  // "Invalid cell reference" when the text is no cell.
  void SetLinkedCell(const std::string& value);
};

class TControlRadioButton : public TControlCheckBox {
 public:
  using TControlCheckBox::TControlCheckBox;
};

template <class TItem>
class TControlObjList {
 public:
  explicit TControlObjList(TControlObjects& owner) : FOwner(owner) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TItem& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // A new item with its shape built from its kind's template, named "<Kind> <id>".
  TItem& Add();
  // A new item bound to a shape read from a file.
  TItem& AddRead(TShape& shape);
  // Removes every item's shape from the drawing and empties the collection.
  void Clear();
  // Removes the item's shape from the drawing and the item.
  void DeleteItem(int index);
  // The first item with that id, deleted; nothing when there is none.
  void DeleteById(int id);
  // Drops the items and leaves their shapes where they are.
  void Forget() { FItems.clear(); }

 private:
  TItem& NewItem(std::unique_ptr<TItem> item, const std::string& prefix);

  TControlObjects& FOwner;
  std::vector<std::unique_ptr<TItem>> FItems;
  int FNextId = 0;
};

class TControlComboBoxes : public TControlObjList<TControlComboBox> {
 public:
  using TControlObjList::TControlObjList;
  // While set, new items are autofilter drop-downs.
  bool AutofilterMode = false;
};

using TControlListBoxes = TControlObjList<TControlListBox>;
using TControlButtons = TControlObjList<TControlButton>;
using TControlCheckBoxes = TControlObjList<TControlCheckBox>;
using TControlRadioButtons = TControlObjList<TControlRadioButton>;

class TControlObjects {
 public:
  // The workbook name of a 1-based name index (empty when there is none).
  using TNameTextFn = std::function<std::string(std::uint16_t index)>;

  TControlObjects(TDrawingObjects& drawingObjects, TNameTextFn nameText = {});
  TControlObjects(const TControlObjects&) = delete;
  TControlObjects& operator=(const TControlObjects&) = delete;

  TControlListBoxes& ListBoxes() { return FListBoxes; }
  TControlComboBoxes& ComboBoxes() { return FComboBoxes; }
  TControlButtons& Buttons() { return FButtons; }
  TControlCheckBoxes& CheckBoxes() { return FCheckBoxes; }
  TControlRadioButtons& RadioButtons() { return FRadioButtons; }
  TDrawingObjects& DrawingObjects() { return FDrawingObjects; }
  void SetNameText(TNameTextFn value) { FNameText = std::move(value); }
  std::string NameText(std::uint16_t index) const;
  // Clears the list boxes and the buttons; drop-downs, check boxes and radio buttons stay.
  void Clear();
  // Items for the read control shapes: drop-downs, list boxes, buttons and check boxes.
  void ShapesRead(TEscherDrawing& drawing);
  void Forget();

  // The templates, each appending a new shape with its control companion to the drawing.
  void ApplyListBoxTemplate(TControlListBox& item);
  void ApplyComboBoxTemplate(TControlComboBox& item);
  void ApplyButtonTemplate(TControlButton& item);
  void ApplyCheckBoxTemplate(TControlCheckBox& item);
  void ApplyRadioButtonTemplate(TControlRadioButton& item);

 private:
  TDrawingObjects& FDrawingObjects;
  TNameTextFn FNameText;
  TControlListBoxes FListBoxes;
  TControlComboBoxes FComboBoxes;
  TControlButtons FButtons;
  TControlCheckBoxes FCheckBoxes;
  TControlRadioButtons FRadioButtons;
};

}  // namespace ssxls
