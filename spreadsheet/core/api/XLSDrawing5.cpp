/*
 * Sorts the anchors of a sheet's drawing document into lists of images, shapes, text boxes, charts
 * and word art, and builds anchors for new pictures. AfterRead rebuilds the lists and raises
 * FMaxId to the highest object id it meets. InsertPicture and AddXlsImage take their ids from that
 * counter, so a loaded drawing should go through AfterRead before pictures are added. Both link
 * the picture to the workbook's image store through ReadBlip and list it through AddImage.
 */
#include "spreadsheet/core/api/XLSDrawing5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPFragment.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace sscore {

namespace xdr = drawingml::xpgParseDrawing;
namespace dml = drawingml::xpgParseDrawingCommon;

namespace {

// An element object may exist without being available, so both are tested; null is allowed, which
// lets callers chain these checks along a path.
template <typename T>
bool Present(const T* element) {
  return element != nullptr && element->Available();
}

// The id of non-visual properties; -1 without them.
int IdOf(const dml::TCT_NonVisualDrawingProps* props) {
  return props != nullptr ? props->Id() : -1;
}

// The highest id among the non-visual properties of elements kept whole (alternate content:
// controls and embedded objects beside their twins of earlier editions hold ids too); -1 for
// none.
int KeptId(const ssruntime::TXPGAnyElement& kept) {
  // Walks the tree with a stack of its own instead of recursion; the order of visits does not
  // matter for a maximum.
  int highest = -1;
  std::vector<const ssruntime::TXPGAnyElement*> pending{&kept};
  while (!pending.empty()) {
    const ssruntime::TXPGAnyElement& element = *pending.back();
    pending.pop_back();
    const std::string& name = element.Name();
    const std::size_t colon = name.rfind(':');
    // Compares the local name only, so any namespace prefix matches: in "xdr:cNvPr" the comparison
    // starts at 4, and without a colon at 0.
    if (name.compare(colon == std::string::npos ? 0 : colon + 1, std::string::npos, "cNvPr") == 0) {
      for (const auto& [attribute, value] : element.Attributes())
        if (attribute == "id") highest = std::max(highest, ssruntime::XpgReadInt(value));
    }
    for (int index = 0; index < element.Count(); ++index)
      pending.push_back(&element.GetItems(index));
  }
  return highest;
}

// Declared ahead because groups nest: ObjectId calls it for a group's members, and it calls
// ObjectId for each of them.
int MembersId(const drawingml::TXPGElementSequence& members);

// The highest id of a shape, group (its members included), graphic frame, connector or picture;
// -1 without one.
int ObjectId(std::string_view name, ssruntime::TXPGBase& object) {
  if (!object.Available()) return -1;
  // The element name alone decides the cast, so name and object must belong together. Names not
  // listed here give -1.
  if (name == "xdr:sp") {
    auto& shape = static_cast<dml::TCT_Shape&>(object);
    return Present(shape.NvSpPr()) ? IdOf(shape.NvSpPr()->CNvPr()) : -1;
  }
  if (name == "xdr:grpSp") {
    auto& group = static_cast<xdr::TCT_GroupShape&>(object);
    const int own = Present(group.NvGrpSpPr()) ? IdOf(group.NvGrpSpPr()->CNvPr()) : -1;
    // A group with id 4 and members 9 and 12 gives 12; the group's own id need not be the highest.
    return std::max(own, MembersId(group.Members()));
  }
  if (name == "xdr:graphicFrame") {
    auto& frame = static_cast<xdr::TCT_GraphicalObjectFrame&>(object);
    return Present(frame.NvGraphicFramePr()) ? IdOf(frame.NvGraphicFramePr()->CNvPr()) : -1;
  }
  if (name == "xdr:cxnSp") {
    auto& connector = static_cast<xdr::TCT_Connector&>(object);
    return Present(connector.NvCxnSpPr()) ? IdOf(connector.NvCxnSpPr()->CNvPr()) : -1;
  }
  if (name == "xdr:pic") {
    auto& picture = static_cast<xdr::TCT_Picture&>(object);
    return Present(picture.NvPicPr()) ? IdOf(picture.NvPicPr()->CNvPr()) : -1;
  }
  return -1;
}

// Members kept whole count through TCT_Drawing::ForEachKept.
int MembersId(const drawingml::TXPGElementSequence& members) {
  int highest = -1;
  for (int index = 0; index < members.Count(); ++index)
    if (!members.IsKept(index))
      highest = std::max(highest, ObjectId(members.Name(index), members.GetItems(index)));
  return highest;
}

// The highest id of the anchor's object, whichever it is; -1 without one.
int ObjectId(xdr::TEG_ObjectChoices& objects) {
  // Checks every choice instead of stopping at the first one present.
  int highest = -1;
  if (objects.Sp() != nullptr) highest = std::max(highest, ObjectId("xdr:sp", *objects.Sp()));
  if (objects.GrpSp() != nullptr)
    highest = std::max(highest, ObjectId("xdr:grpSp", *objects.GrpSp()));
  if (objects.GraphicFrame() != nullptr)
    highest = std::max(highest, ObjectId("xdr:graphicFrame", *objects.GraphicFrame()));
  if (objects.CxnSp() != nullptr)
    highest = std::max(highest, ObjectId("xdr:cxnSp", *objects.CxnSp()));
  if (objects.Pic() != nullptr) highest = std::max(highest, ObjectId("xdr:pic", *objects.Pic()));
  return highest;
}

// The image store a new picture's reference is read through: it knows that one picture.
class TOneImage : public ssruntime::TXPGImageStore {
 public:
  explicit TOneImage(int image) : FImage(image) {}
  // The reference asked for is ignored: whatever id the blip carries, the answer is the one
  // picture.
  int FindImage(std::string_view, std::string_view) const override { return FImage; }
  std::string SaveImage(int) override { throw ESpreadsheetCore("No package to save a picture in"); }
  ssruntime::TOPC_XLSX* Package() const override { return nullptr; }

 private:
  int FImage;
};

// The blip refers to the store's picture as a blip read from a drawing part does: its reference
// is read through a store that gives that picture, and written through the document's own.
void ReadBlip(xdr::TXPGDocXLSXDrawing& document, dml::TCT_Blip& blip, int image) {
  // The relationship id is only a placeholder, since TOneImage answers any id with the wanted
  // picture.
  static constexpr std::string_view kBlip =
      "<a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "r:embed=\"rId1\"/>";
  ssruntime::TXPGImageStore* store = document.Images();
  TOneImage one(image);
  document.SetImages(&one);
  // Puts the document's own store back even when reading throws. It is declared after the
  // temporary store and so destroyed before it, and the document never keeps a pointer to a dead
  // object.
  struct TRestore {
    xdr::TXPGDocXLSXDrawing& Document;
    ssruntime::TXPGImageStore* Store;
    ~TRestore() { Document.SetImages(Store); }
  } restore{document, store};
  ssruntime::TMemoryStream in;
  in.WriteBuffer(kBlip.data(), kBlip.size());
  // Writing left the position at the end; reading has to start at the beginning.
  in.SetPosition(0);
  ssruntime::XpgReadFragment(in, blip, document.Errors(), dml::UnitInfo().Namespaces);
}

}  // namespace

TXLSDrawing::TXLSDrawing(TXc12Manager& manager, TXc12SheetDrawingDoc* drawing)
    : FManager(manager), FDrawing(drawing) {}

TXLSDrawing::~TXLSDrawing() = default;

// Only ever raises the counter; an anchor without an object gives -1 and changes nothing.
void TXLSDrawing::UpdateMaxId(xdr::TEG_ObjectChoices& objects) {
  FMaxId = std::max(FMaxId, ObjectId(objects));
}

// Clears the lists first, so a repeated call does not list an anchor twice. Without a drawing they
// stay empty. Objects that fit no list, such as groups and connectors, still have their ids
// counted.
void TXLSDrawing::AfterRead() {
  FImages.Clear();
  FShapes.Clear();
  FTextBoxes.Clear();
  FCharts.Clear();
  FWordArts.Clear();
  FMaxId = kFirstObjectId;
  if (FDrawing == nullptr) return;
  xdr::TCT_Drawing& root = FDrawing->Document().GetWsDr();
  for (int index = 0; index < root.TwoCellAnchorCount(); ++index) {
    xdr::TCT_TwoCellAnchor& anchor = root.TwoCellAnchor(index);
    xdr::TEG_ObjectChoices& objects = anchor.ObjectChoices();
    UpdateMaxId(objects);
    xdr::TCT_Picture* picture = objects.Pic();
    dml::TCT_Shape* shape = objects.Sp();
    xdr::TCT_GraphicalObjectFrame* frame = objects.GraphicFrame();
    // The first match wins, so each anchor enters at most one list. Text boxes are tested before
    // shapes because a text box is also an xdr:sp and can have a preset geometry.
    if (Present(picture) && Present(picture->BlipFill()) && Present(picture->BlipFill()->Blip()))
      AddImage(anchor);
    else if (Present(shape) && Present(shape->NvSpPr()) && Present(shape->NvSpPr()->CNvSpPr()) &&
             shape->NvSpPr()->CNvSpPr()->TxBox())
      AddTextBox(anchor);
    else if (Present(frame) && frame->HasChart())
      AddChart(anchor);
    else if (Present(shape) && Present(shape->SpPr()) &&
             Present(shape->SpPr()->Geometry().PrstGeom()))
      AddShape(anchor);
  }
  for (int index = 0; index < root.OneCellAnchorCount(); ++index) {
    xdr::TCT_OneCellAnchor& anchor = root.OneCellAnchor(index);
    xdr::TEG_ObjectChoices& objects = anchor.ObjectChoices();
    UpdateMaxId(objects);
    dml::TCT_Shape* shape = objects.Sp();
    // Of the one-cell anchors only shapes whose text body has a 3-D scene are listed, as word art.
    if (Present(shape) && Present(shape->TxBody()) && Present(shape->TxBody()->BodyPr()) &&
        Present(shape->TxBody()->BodyPr()->Scene3d()))
      AddWordArt(anchor);
  }
  // Absolute anchors enter no list, but their ids must not be given out again.
  for (int index = 0; index < root.AbsoluteAnchorCount(); ++index)
    UpdateMaxId(root.AbsoluteAnchor(index).ObjectChoices());
  // Alternate content kept among the anchors and group members holds objects with ids too.
  root.ForEachKept(
      [this](const ssruntime::TXPGAnyElement& kept) { FMaxId = std::max(FMaxId, KeptId(kept)); });
}

TXLSDrawingImage& TXLSDrawing::AddImage(xdr::TCT_TwoCellAnchor& anchor) {
  return FImages.Add(std::make_unique<TXLSDrawingImage>(*this, anchor));
}

TXLSDrawingShape& TXLSDrawing::AddShape(xdr::TCT_TwoCellAnchor& anchor) {
  // A new anchor gets an empty shape to work on; a shape already there is kept as it is.
  if (anchor.ObjectChoices().Sp() == nullptr) anchor.ObjectChoices().Create_Sp().Clear();
  return FShapes.Add(std::make_unique<TXLSDrawingShape>(*this, anchor));
}

TXLSDrawingTextBox& TXLSDrawing::AddTextBox(xdr::TCT_TwoCellAnchor& anchor) {
  return FTextBoxes.Add(std::make_unique<TXLSDrawingTextBox>(*this, anchor));
}

// Returns null, and lists nothing, when the anchor's frame holds no chart.
TXLSDrawingChart* TXLSDrawing::AddChart(xdr::TCT_TwoCellAnchor& anchor) {
  xdr::TCT_GraphicalObjectFrame* frame = anchor.ObjectChoices().GraphicFrame();
  if (frame == nullptr || !frame->HasChart()) return nullptr;
  return &FCharts.Add(std::make_unique<TXLSDrawingChart>(*this, anchor));
}

TXLSDrawingWordArt& TXLSDrawing::AddWordArt(xdr::TCT_OneCellAnchor& anchor) {
  return FWordArts.Add(std::make_unique<TXLSDrawingWordArt>(*this, anchor));
}

// Both checks come before the anchor is added, so a bad call throws with the drawing unchanged.
// The image index counts from 0 in the workbook's store.
TXLSDrawingImage& TXLSDrawing::InsertPicture(int image, int col1, int row1, int col2, int row2) {
  if (FDrawing == nullptr) throw ESpreadsheetCore("The sheet has no drawing");
  if (image < 0 || image >= FManager.GetGraphicManager().GetImages().Count())
    throw ESpreadsheetCore("No picture " + std::to_string(image));
  xdr::TCT_TwoCellAnchor& anchor = FDrawing->Document().GetWsDr().AddTwoCellAnchor();
  // The picture moves with its first cell but is not resized with the cells.
  anchor.SetEditAs(dml::kST_EditAs_oneCell);
  anchor.From().SetCol(col1);
  anchor.From().SetRow(row1);
  anchor.To().SetCol(col2);
  anchor.To().SetRow(row2);
  xdr::TCT_Picture& picture = anchor.ObjectChoices().Create_Pic();
  // With 7 as the highest id so far, the picture gets 8 and the counter stays at 8 for the next
  // one.
  const int id = ++FMaxId;
  dml::TCT_NonVisualDrawingProps& props = picture.Create_NvPicPr().Create_CNvPr();
  props.SetId(id);
  // Numbered by the images listed so far: with two in the list, the new one is "Picture 3".
  props.SetName("Picture " + std::to_string(FImages.Count() + 1));
  picture.NvPicPr()->Create_CNvPicPr();
  dml::TCT_BlipFillProperties& fill = picture.Create_BlipFill();
  ReadBlip(FDrawing->Document(), fill.Create_Blip(), image);
  // Stretches the image over the whole rectangle of the anchor.
  fill.FillModeProperties().Create_Stretch().Create_FillRect();
  picture.Create_SpPr().Geometry().Create_PrstGeom().SetPrst(dml::kST_ShapeType_rect);
  return AddImage(anchor);
}

// Unlike InsertPicture, it takes the image from a stream, reports failure with null instead of an
// exception, and places the corners with offsets inside their cells.
TXLSDrawingImage* TXLSDrawing::AddXlsImage(const std::string& name, ssruntime::TStream& stream,
                                           const TXLSXlsPictureAnchor& place) {
  if (FDrawing == nullptr) return nullptr;
  // The image goes into the store before an anchor is made, so a stream that yields no image
  // leaves no empty anchor behind.
  TXc12GraphicImage* image = FManager.GetGraphicManager().GetImages().AddImageFile(stream, name);
  if (image == nullptr) return nullptr;
  xdr::TCT_TwoCellAnchor& anchor = FDrawing->Document().GetWsDr().AddTwoCellAnchor();
  anchor.From().SetCol(place.Col1);
  anchor.From().SetColOff(place.Col1Offset);
  anchor.From().SetRow(place.Row1);
  anchor.From().SetRowOff(place.Row1Offset);
  anchor.To().SetCol(place.Col2);
  anchor.To().SetColOff(place.Col2Offset);
  anchor.To().SetRow(place.Row2);
  anchor.To().SetRowOff(place.Row2Offset);
  xdr::TCT_Picture& picture = anchor.ObjectChoices().Create_Pic();
  dml::TCT_NonVisualDrawingProps& props = picture.Create_NvPicPr().Create_CNvPr();
  props.SetId(++FMaxId);  // unique in the part, also when a picture is shown twice
  // Numbered by the image's place in the store, not by the list: store index 0 gives "Picture 1",
  // and a second anchor for the same index gets the same name but another id.
  props.SetName("Picture " + std::to_string(image->GetIndex() + 1));
  props.SetDescr(name);
  // Locks the aspect ratio against resizing by the user.
  picture.NvPicPr()->Create_CNvPicPr().Create_PicLocks().SetNoChangeAspect(true);
  dml::TCT_BlipFillProperties& fill = picture.Create_BlipFill();
  ReadBlip(FDrawing->Document(), fill.Create_Blip(), image->GetIndex());
  fill.FillModeProperties().Create_Stretch().Create_FillRect();
  picture.Create_SpPr().Geometry().Create_PrstGeom().SetPrst(dml::kST_ShapeType_rect);
  return &AddImage(anchor);
}

}  // namespace sscore
