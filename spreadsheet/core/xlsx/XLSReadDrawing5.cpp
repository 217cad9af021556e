// The XLSX reader's drawing step: a sheet's drawing part with its pictures, charts and the parts
// they relate to, read into the sheet's drawing document and the model's image store.
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"

#include <set>
#include <string>
#include <vector>

namespace sscore {

namespace {

std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  return name.substr(dot + 1);
}

// The relationship ids that elements kept whole name (alternate content: a picture of a later
// edition beside its fallback names its image by r:embed, a chart of a later edition its part
// by r:id).
std::set<std::string> KeptRelationshipIds(const drawingml::xpgParseDrawing::TCT_Drawing& root) {
  std::set<std::string> ids;
  root.ForEachKept([&ids](const ssruntime::TXPGAnyElement& kept) {
    std::vector<const ssruntime::TXPGAnyElement*> pending{&kept};
    while (!pending.empty()) {
      const ssruntime::TXPGAnyElement& element = *pending.back();
      pending.pop_back();
      for (const auto& [name, value] : element.Attributes())
        if (name == "r:id" || name == "r:embed" || name == "r:link" || name == "r:pict")
          ids.insert(value);
      for (int index = 0; index < element.Count(); ++index)
        pending.push_back(&element.GetItems(index));
    }
  });
  return ids;
}

}  // namespace

void TXLSReadXLSX::ReadDrawing(TXc12DataWorksheet& sheet, const std::string& relId) {
  auto* drawing = dynamic_cast<TXc12SheetDrawingDoc*>(&sheet.Drawing());
  if (drawing == nullptr) {
    // A factory whose drawings hold no content: the part cannot be written back.
    NoteNotWritable("drawing");
    return;
  }
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  TXc12GraphicManager& graphics = FManager.GetGraphicManager();
  std::unique_ptr<ssruntime::TStream> stream = container.OpenDrawing(relId);
  // The drawing stays the package's current one while its pictures and charts are read.
  struct TClose {
    ssruntime::TOPC_XLSX& Container;
    TXc12GraphicManager& Graphics;
    ~TClose() {
      Graphics.SetPackage(nullptr);
      Container.CloseDrawing();
    }
  } close{container, graphics};
  graphics.SetPackage(&container);
  ssruntime::TOPCItem& part = *container.CurrentDrawing();
  const std::string partName = part.GetFullName();
  ReadDrawingImages(partName);
  auto& doc = drawing->Document();
  doc.SetImages(&graphics);
  doc.SetDrawingPartName(partName);
  doc.Errors().SetOnError([this, partName](ssruntime::TXpgPErrors& errors) {
    OnXmlError(partName, errors.LastMessage(), !errors.LastKept());
  });
  doc.LoadFromStream(*stream);
  // Whatever else the drawing relates to goes with it: hyperlink targets, a diagram's parts, a
  // chart no frame shows. Pictures the store holds and charts the frames loaded are written
  // anew, under new ids: but for those that content kept whole names by their ids.
  const TXc12GraphicImages& images = graphics.GetImages();
  const std::set<std::string> keptIds = KeptRelationshipIds(doc.GetWsDr());
  drawing->Carried().Read(container, part, [&](const ssruntime::TOPCItem& relationship) {
    if (keptIds.count(relationship.GetRId()) != 0) return false;
    if (relationship.RelType() == ssruntime::kRelImage)
      return images.FindByRelId(partName, relationship.GetRId()) != nullptr;
    return relationship.RelType() == ssruntime::kRelChart && relationship.Part().ReadFlag();
  });
}

void TXLSReadXLSX::ReadDrawingImages(const std::string& drawingPartName) {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  TXc12GraphicImages& images = FManager.GetGraphicManager().GetImages();
  std::vector<std::string> ids;
  container.GetImageIds(ids);
  for (const std::string& id : ids) {
    const ssruntime::TOPCItem* relationship = container.CurrentDrawing()->FindById(id);
    if (relationship == nullptr || relationship->IsExternal()) continue;
    // Keyed by the part's name: two drawings showing one media part share the image.
    const std::string name = relationship->Part().GetFullName();
    // The store holds the picture types it can write back; the drawing carries any other.
    if (TXc12GraphicImages::TypeFromExtension(Extension(name)) == xgtUnknown) continue;
    if (!container.HasPart(name)) continue;
    std::string target;
    std::unique_ptr<ssruntime::TStream> stream = container.ReadImage(id, target);
    images.AddFromPackage(*stream, Extension(name), id, drawingPartName, name);
  }
}

}  // namespace sscore
