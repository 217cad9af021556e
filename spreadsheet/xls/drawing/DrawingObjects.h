// The shapes of an xls sheet's drawing as objects: text boxes, notes, basic shapes, auto shapes
// and pictures, each a view onto one client-anchored shape of the drawing. An item added to a
// collection builds its shape from a fixed template; an item for a shape read from a file is
// bound to that shape instead. Items read and write the shape's anchor, properties and companion.
#pragma once

#include "spreadsheet/core/api/XLSDrawing5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {

class TEscherDrawing;
class TEscherGroup;
class TShape;
class TDrawingObjects;
template <class TItem>
class TDrwCollection;
template <class TItem>
class TControlObjList;

// What the items need of their sheet and workbook: the sheet's drawing (made when a first shape
// is added) and, for macros, the workbook's names.
struct TDrawingObjectsHost {
  // The sheet's drawing, created when the sheet has none yet.
  std::function<TEscherDrawing&()> Drawing;
  // The workbook's drawing group (its picture store); null when none.
  std::function<TEscherGroup*()> Group;
  // The 1-based index of the workbook's macro name of that text (added when missing) and the
  // EXTERNSHEET entry through which a formula refers to the workbook's own names. Without it,
  // macros are refused.
  std::function<void(const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti)>
      MacroName;
  // The 1-based index of the workbook name of that text, 0 when none; nothing added.
  std::function<std::uint16_t(const std::string& name)> FindName;
};

// One item: a client-anchored shape with a name.
class TDrwAnchor {
 public:
  static constexpr double kColumnOffsetUnits = 1024;  // anchor dx: 1/1,024 of the column
  static constexpr double kRowOffsetUnits = 256;      // anchor dy: 1/256 of the row

  TDrwAnchor(TDrawingObjects& owner, int id) : FOwner(owner), FId(id) {}
  virtual ~TDrwAnchor() = default;
  TDrwAnchor(const TDrwAnchor&) = delete;
  TDrwAnchor& operator=(const TDrwAnchor&) = delete;

  // Never reused within its collection: 0 for the first item ever added, then increasing.
  int Id() const { return FId; }
  virtual std::string DisplayName() const { return FName; }
  virtual void SetShape(TShape& shape) { FShape = &shape; }
  TShape& Shape() const { return *FShape; }
  bool HasShape() const { return FShape != nullptr; }

  int Col1() const;
  int Row1() const;
  int Col2() const;
  int Row2() const;
  void SetCol1(int value);
  void SetRow1(int value);
  void SetCol2(int value);
  void SetRow2(int value);
  // Fractions of the column (÷ 1,024) and of the row (÷ 256). Setting clamps to 0..1 (a value
  // that is not a number gives 0) and stores the nearest whole unit, halves to even.
  double Col1Offset() const;
  double Col2Offset() const;
  double Row1Offset() const;
  double Row2Offset() const;
  void SetCol1Offset(double value);
  void SetCol2Offset(double value);
  void SetRow1Offset(double value);
  void SetRow2Offset(double value);
  bool FlipHorizontal() const;
  bool FlipVertical() const;
  void SetFlipHorizontal(bool value);
  void SetFlipVertical(bool value);
  std::uint32_t SpId() const;

 protected:
  template <class>
  friend class TDrwCollection;
  template <class>
  friend class TControlObjList;
  TDrawingObjects& FOwner;
  int FId;
  std::string FName;
  TShape* FShape = nullptr;
};

class TDrwCustom : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  // Gives the shape a macro: the workbook gets a macro name of that text and the shape's OBJ an
  // ftMacro naming it. Raises when the workbook's names are not at hand.
  virtual void SetMacro(const std::string& name);
  // True: the shape changes size with the cells under it (anchor flag bit 1 off).
  virtual void SetSizeWithCells(bool value);
};

// Text boxes and notes: the shape's text companion.
class TCustomDrwText : public TDrwCustom {
 public:
  static constexpr std::size_t kMaxTextLength = 32767;  // UTF-16 units

  using TDrwCustom::TDrwCustom;
  // The shape's own name (property 896) when it has one, else the item's name.
  std::string Name() const;
  void SetName(const std::string& value);
  std::string Text() const;
  // Cut to its first 32,767 characters.
  void SetText(const std::string& value);
  // Text margins in centimetres; an absent one reads as the conversion of -1, and setting
  // changes only a margin the shape has.
  double MarginLeft() const { return Margin(kMarginLeft); }
  double MarginTop() const { return Margin(kMarginTop); }
  double MarginRight() const { return Margin(kMarginRight); }
  double MarginBottom() const { return Margin(kMarginBottom); }
  void SetMarginLeft(double value) { SetMargin(kMarginLeft, value); }
  void SetMarginTop(double value) { SetMargin(kMarginTop, value); }
  void SetMarginRight(double value) { SetMargin(kMarginRight, value); }
  void SetMarginBottom(double value) { SetMargin(kMarginBottom, value); }

 private:
  static constexpr std::uint16_t kMarginLeft = 129;
  static constexpr std::uint16_t kMarginTop = 130;
  static constexpr std::uint16_t kMarginRight = 131;
  static constexpr std::uint16_t kMarginBottom = 132;
  double Margin(std::uint16_t id) const;
  void SetMargin(std::uint16_t id, double value);
};

class TDrwText : public TCustomDrwText {
 public:
  using TCustomDrwText::TCustomDrwText;
};

class TDrwNote : public TCustomDrwText {
 public:
  using TCustomDrwText::TCustomDrwText;
  int CellCol() const;
  int CellRow() const;
  void SetCellCol(int value);
  void SetCellRow(int value);
  std::string Author() const;
  void SetAuthor(const std::string& value);
  bool AlwaysVisible() const;
  void SetAlwaysVisible(bool value);
  // "Notes can not have macros assigned"
  void SetMacro(const std::string& name) override;
};

enum TBasicShapeType : std::uint8_t { bstLine, bstArrow, bstRectangle, bstEllipse };

class TDrwBasic : public TDrwCustom {
 public:
  using TDrwCustom::TDrwCustom;
  TBasicShapeType ShapeType() const;
  // Sets the shape type and rebuilds the shape's properties for it.
  void SetShapeType(TBasicShapeType value);
};

enum TAutoShapeType : std::uint8_t {
  astSun,
  astMoon,
  astLeftArrow,
  astDownArrow,
  astUpArrow,
  astLeftRightArrow,
  astUpDownArrow,
  astQuadArrow,
  astLeftArrowCallout,
  astRightArrowCallout,
  astUpArrowCallout,
  astDownArrowCallout,
  astLeftRightArrowCallout,
  astUpDownArrowCallout,
  astQuadArrowCallout,
};

class TDrwAutoShape : public TDrwCustom {
 public:
  using TDrwCustom::TDrwCustom;
  // A shape type without a value of its own reads as astSun.
  TAutoShapeType ShapeType() const;
  void SetShapeType(TAutoShapeType value);
  // Properties 448 and 385: -1 when absent; setting changes only one the shape has.
  std::int32_t LineColor() const;
  std::int32_t FillColor() const;
  void SetLineColor(std::int32_t value);
  void SetFillColor(std::int32_t value);
};

class TDrwPicture : public TDrwCustom {
 public:
  using TDrwCustom::TDrwCustom;
  // The 1-based position of the shape's picture in the workbook's picture store (property
  // 260), 0 for none, -1 when the shape has no picture reference.
  std::int32_t PictureId() const;
  // Outside 0..store size: "Picture Id out of range." Property 261 follows with the picture's
  // file name without its path (empty for 0).
  void SetPictureId(std::int32_t value);
  std::string PictureName() const;
  // Picks the store's picture of that file name (case ignored); "Can not find picture: NAME".
  void SetPictureName(const std::string& value);
};

// One kind of item. New items get the next id; Clear removes their shapes from the drawing.
template <class TItem>
class TDrwCollection {
 public:
  explicit TDrwCollection(TDrawingObjects& owner) : FOwner(owner) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TItem& GetItem(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // A new item with its shape built from the kind's template.
  TItem& Add();
  // A new item bound to a shape read from a file.
  TItem& AddRead(TShape& shape);
  void Clear();
  // Drops the items and leaves their shapes where they are.
  void Forget() { FItems.clear(); }

 private:
  TItem& NewItem();

  TDrawingObjects& FOwner;
  std::vector<std::unique_ptr<TItem>> FItems;
  int FNextId = 0;
};

using TDrwTexts = TDrwCollection<TDrwText>;
using TDrwNotes = TDrwCollection<TDrwNote>;
using TDrwBasics = TDrwCollection<TDrwBasic>;
using TDrwAutoShapes = TDrwCollection<TDrwAutoShape>;
using TDrwPictures = TDrwCollection<TDrwPicture>;

// The API drawing of the sheet holds these after an xls read (TXLSDrawing::XlsObjects).
class TDrawingObjects : public sscore::TXLSXlsDrawingObjects {
 public:
  explicit TDrawingObjects(TDrawingObjectsHost host);
  ~TDrawingObjects() override;
  TDrawingObjects(const TDrawingObjects&) = delete;
  TDrawingObjects& operator=(const TDrawingObjects&) = delete;

  TDrwTexts& Texts() { return FTexts; }
  TDrwNotes& Notes() { return FNotes; }
  TDrwBasics& Basics() { return FBasics; }
  TDrwAutoShapes& AutoShapes() { return FAutoShapes; }
  TDrwPictures& Pictures() { return FPictures; }
  int PictureCount() const override { return FPictures.Count(); }
  int NoteCount() const override { return FNotes.Count(); }
  int TextBoxCount() const override { return FTexts.Count(); }
  int ShapeCount() const override { return FBasics.Count() + FAutoShapes.Count(); }
  const TDrawingObjectsHost& Host() const { return FHost; }
  void SetHost(TDrawingObjectsHost host) { FHost = std::move(host); }
  // Removes every item's shape from the drawing and empties the collections.
  void Clear();
  // Items for the read shapes of a drawing: picture frames become pictures, text boxes with a
  // note become notes, other text boxes text boxes. Basic and auto shapes read stay unlisted.
  void ShapesRead(TEscherDrawing& drawing);
  // Forgets the items without touching the drawing (the drawing itself goes away).
  void Forget();

  // The templates, each appending a new client-anchored shape to the sheet's drawing.
  void ApplyTextTemplate(TDrwText& item);
  void ApplyNoteTemplate(TDrwNote& item);
  void ApplyBasicTemplate(TDrwBasic& item);
  void ApplyAutoShapeTemplate(TDrwAutoShape& item);
  void ApplyPictureTemplate(TDrwPicture& item);
  TEscherDrawing& Drawing() { return FHost.Drawing(); }
  void DeleteShape(const TDrwAnchor& item);

 private:
  TDrawingObjectsHost FHost;
  TDrwTexts FTexts;
  TDrwNotes FNotes;
  TDrwBasics FBasics;
  TDrwAutoShapes FAutoShapes;
  TDrwPictures FPictures;
};

}  // namespace ssxls
