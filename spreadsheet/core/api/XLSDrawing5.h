// The pictures, shapes, text boxes, word art and charts of a sheet's drawing part as API
// objects: each holds the anchor of the drawing document it stands for. After a read the drawing
// gives every anchor object its API object and knows the highest object id the part uses, so
// that a picture added later gets a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssruntime {
class TStream;
}

namespace drawingml::xpgParseDrawing {
class TCT_Drawing;
class TCT_OneCellAnchor;
class TCT_TwoCellAnchor;
class TEG_ObjectChoices;
}  // namespace drawingml::xpgParseDrawing

namespace sscore {

class TXLSDrawing;
class TXc12Manager;
class TXc12SheetDrawingDoc;

class TXLSDrawingObject {
 public:
  explicit TXLSDrawingObject(TXLSDrawing& drawing) : FDrawing(drawing) {}
  virtual ~TXLSDrawingObject() = default;
  TXLSDrawingObject(const TXLSDrawingObject&) = delete;
  TXLSDrawingObject& operator=(const TXLSDrawingObject&) = delete;
  TXLSDrawing& Drawing() const { return FDrawing; }

 private:
  TXLSDrawing& FDrawing;
};

// An object placed by a two-cell anchor.
class TXLSDrwTwoPosShape : public TXLSDrawingObject {
 public:
  TXLSDrwTwoPosShape(TXLSDrawing& drawing, drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor)
      : TXLSDrawingObject(drawing), FAnchor(&anchor) {}
  virtual void SetAnchor(drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor) {
    FAnchor = &anchor;
  }
  drawingml::xpgParseDrawing::TCT_TwoCellAnchor& Anchor() const { return *FAnchor; }

 private:
  drawingml::xpgParseDrawing::TCT_TwoCellAnchor* FAnchor;  // the drawing document's
};

class TXLSDrawingImage : public TXLSDrwTwoPosShape {
  using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};
class TXLSDrawingShape : public TXLSDrwTwoPosShape {
  using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};
class TXLSDrawingTextBox : public TXLSDrwTwoPosShape {
  using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};
class TXLSDrawingChart : public TXLSDrwTwoPosShape {
  using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};

// Word art: a shape with a 3-D text body, placed by a one-cell anchor.
class TXLSDrawingWordArt : public TXLSDrawingObject {
 public:
  TXLSDrawingWordArt(TXLSDrawing& drawing, drawingml::xpgParseDrawing::TCT_OneCellAnchor& anchor)
      : TXLSDrawingObject(drawing), FAnchor(&anchor) {}
  drawingml::xpgParseDrawing::TCT_OneCellAnchor& Anchor() const { return *FAnchor; }

 private:
  drawingml::xpgParseDrawing::TCT_OneCellAnchor* FAnchor;
};

template <typename T>
class TXLSDrawingList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  T& Add(std::unique_ptr<T> item) { return *FItems.emplace_back(std::move(item)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

// Where a picture of an xls sheet lies: the cells of its two corners and the offsets into them,
// in EMU (the xls side converts its fractions of a column or row).
struct TXLSXlsPictureAnchor {
  int Col1 = 0;
  std::int64_t Col1Offset = 0;
  int Row1 = 0;
  std::int64_t Row1Offset = 0;
  int Col2 = 0;
  std::int64_t Col2Offset = 0;
  int Row2 = 0;
  std::int64_t Row2Offset = 0;
};

// The drawing objects of an xls sheet as the xls engine keeps them beside the sheet's drawing
// part (pictures, notes, text boxes and the basic and auto shapes made through them), counted.
class TXLSXlsDrawingObjects {
 public:
  virtual ~TXLSXlsDrawingObjects() = default;
  virtual int PictureCount() const = 0;
  virtual int NoteCount() const = 0;
  virtual int TextBoxCount() const = 0;
  virtual int ShapeCount() const = 0;
};

class TXLSDrawing {
 public:
  static constexpr int kFirstObjectId = 1000;

  // drawing: the sheet's drawing document; null when the model's factory gives drawings
  // without one (nothing can be added then).
  TXLSDrawing(TXc12Manager& manager, TXc12SheetDrawingDoc* drawing);
  ~TXLSDrawing();
  TXLSDrawing(const TXLSDrawing&) = delete;
  TXLSDrawing& operator=(const TXLSDrawing&) = delete;

  // Every anchor of the drawing part gets its API object (two-cell anchors: a picture, a text
  // box, a chart frame or a preset shape; one-cell anchors: word art) and raises the highest
  // object id with its id; absolute anchors and groups only raise it.
  void AfterRead();

  TXLSDrawingImage& AddImage(drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor);
  // The anchor gets a rectangle shape when it holds no shape.
  TXLSDrawingShape& AddShape(drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor);
  TXLSDrawingTextBox& AddTextBox(drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor);
  // Null unless the anchor's graphic frame holds a chart.
  TXLSDrawingChart* AddChart(drawingml::xpgParseDrawing::TCT_TwoCellAnchor& anchor);
  TXLSDrawingWordArt& AddWordArt(drawingml::xpgParseDrawing::TCT_OneCellAnchor& anchor);
  // The image store's picture (by index) shown over the cells from (col1, row1) to the top-left
  // corner of (col2, row2), in a new anchor with the next object id. Raises "No picture N"
  // for an index the store has not, "The sheet has no drawing" without a drawing document.
  TXLSDrawingImage& InsertPicture(int image, int col1, int row1, int col2, int row2);

  // A picture of an xls sheet: the image store keeps the stream's bytes under name (its type
  // from the name's extension) and a two-cell anchor shows it, named "Picture <image index + 1>"
  // with the name as description. Null, with nothing added, when the store takes no image of
  // that kind or the sheet has no drawing document.
  TXLSDrawingImage* AddXlsImage(const std::string& name, ssruntime::TStream& stream,
                                const TXLSXlsPictureAnchor& anchor);

  // The drawing objects of the sheet's xls side while the workbook is in the xls state (set
  // after every xls read); null otherwise. Not owned.
  TXLSXlsDrawingObjects* XlsObjects() const { return FXlsObjects; }
  void SetXlsObjects(TXLSXlsDrawingObjects* objects) { FXlsObjects = objects; }

  // The highest object id of the part's anchors: 1000 at least.
  int MaxId() const { return FMaxId; }
  const TXLSDrawingList<TXLSDrawingImage>& Images() const { return FImages; }
  const TXLSDrawingList<TXLSDrawingShape>& Shapes() const { return FShapes; }
  const TXLSDrawingList<TXLSDrawingTextBox>& TextBoxes() const { return FTextBoxes; }
  const TXLSDrawingList<TXLSDrawingChart>& Charts() const { return FCharts; }
  const TXLSDrawingList<TXLSDrawingWordArt>& WordArts() const { return FWordArts; }

 private:
  void UpdateMaxId(drawingml::xpgParseDrawing::TEG_ObjectChoices& objects);

  TXc12Manager& FManager;
  TXc12SheetDrawingDoc* FDrawing;  // not owned
  TXLSXlsDrawingObjects* FXlsObjects = nullptr;
  int FMaxId = kFirstObjectId;
  TXLSDrawingList<TXLSDrawingImage> FImages;
  TXLSDrawingList<TXLSDrawingShape> FShapes;
  TXLSDrawingList<TXLSDrawingTextBox> FTextBoxes;
  TXLSDrawingList<TXLSDrawingChart> FCharts;
  TXLSDrawingList<TXLSDrawingWordArt> FWordArts;
};

}  // namespace sscore
