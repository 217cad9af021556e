// sstool xls shapes F prints the drawing layer of an .xls file as one JSON object:
//   {"group": {"spidMax": N, "clusters": [[dgid, used ids], ...],
//              "pictures": [{"type": T, "size": BYTES, "md4": "hex", "refs": N, "name": S}, ...]},
//    "sheets": [{"name": S, "dgid": N or null, "shapes": [SHAPE, ...]}, ...]}
// SHAPE: {"spid": N, "type": shape type, "anchor": [col1, dx1, row1, dy1, col2, dx2, row2, dy2]
// or null, "obj": ftCmo object type or null, "text": T or null, "note": {"ref": "A1", "author":
// A, "shown": B} or null, "picture": store index or null}, with "children": [SHAPE, ...] for
// a group, and "flags": the shape's flags, "anchorFlags": the client anchor's flags (or null),
// "properties": [[id, value], ...] of its simple properties, "name" and "pictureName": the shape
// name and the picture name (properties 896 and 261) or null.
#include "tools/sstool/XlsShapes.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "tools/sstool/JsonText.h"

#include <iostream>
#include <string>

namespace sstool {

namespace {

void PrintGroup(const ssxls::TEscherGroup& group) {
  const ssxls::TDGG& clusters = group.Clusters();
  std::cout << "{\"group\": {\"spidMax\": " << clusters.SpidMax << ", \"clusters\": [";
  for (std::size_t index = 0; index < clusters.Entries.size(); ++index)
    std::cout << (index == 0 ? "" : ", ") << '[' << clusters.Entries[index].Dgid << ", "
              << clusters.Entries[index].CspidCur << ']';
  std::cout << "], \"pictures\": [";
  for (std::size_t index = 0; index < group.PictureCount(); ++index) {
    const ssxls::TMSOPicture& picture = group.GetMSOPicture(index);
    std::cout << (index == 0 ? "" : ", ") << "{\"type\": " << int{picture.PictureType()}
              << ", \"size\": " << picture.Data().size() << ", \"md4\": \""
              << platform::Md4Hex(picture.Uid()) << "\", \"refs\": " << picture.RefCount()
              << ", \"name\": " << JsonString(picture.FileName()) << '}';
  }
  std::cout << "]}";
}

void PrintShape(const ssxls::TShape& shape) {
  std::cout << "{\"spid\": " << shape.Spid << ", \"type\": " << shape.ShapeType << ", \"anchor\": ";
  if (shape.AnchorKind == ssxls::sakClient) {
    const ssxls::TMSOObjCLIENTANCHOR& a = shape.ClientAnchor;
    std::cout << '[' << a.Col1 << ", " << a.Dx1 << ", " << a.Row1 << ", " << a.Dy1 << ", " << a.Col2
              << ", " << a.Dx2 << ", " << a.Row2 << ", " << a.Dy2 << ']';
  } else {
    std::cout << "null";
  }
  std::cout << ", \"obj\": ";
  if (shape.ObjType >= 0)
    std::cout << shape.ObjType;
  else
    std::cout << "null";
  std::cout << ", \"text\": ";
  if (const ssxls::TShapeOutsideMsoBaseText* text = shape.TextCompanion())
    std::cout << JsonString(text->TextUtf8());
  else
    std::cout << "null";
  std::cout << ", \"note\": ";
  if (const ssxls::TShapeOutsideMsoNote* note = shape.Note())
    std::cout << "{\"ref\": "
              << JsonString(ssruntime::ColRowToRefStr(static_cast<int>(note->Col),
                                                      static_cast<int>(note->Row)))
              << ", \"author\": " << JsonString(note->Author)
              << ", \"shown\": " << (shape.Visible ? "true" : "false") << '}';
  else
    std::cout << "null";
  std::cout << ", \"picture\": ";
  const std::int32_t picture = shape.IsGroup() ? -1 : shape.Properties.FindPictureIndex();
  if (picture >= 0)
    std::cout << picture;
  else
    std::cout << "null";
  std::cout << ", \"flags\": " << shape.Flags << ", \"anchorFlags\": ";
  if (shape.AnchorKind == ssxls::sakClient)
    std::cout << shape.ClientAnchor.Flags;
  else
    std::cout << "null";
  std::cout << ", \"properties\": [";
  bool firstProperty = true;
  for (std::size_t index = 0; index < shape.Properties.Count(); ++index) {
    const ssxls::TOPT::TEntry& entry = shape.Properties.Entry(index);
    if (entry.IsComplex()) continue;
    std::cout << (firstProperty ? "" : ", ") << '[' << entry.Id() << ", " << entry.Value << ']';
    firstProperty = false;
  }
  std::cout << "], \"name\": ";
  constexpr std::uint16_t kShapeName = 896;
  constexpr std::uint16_t kPictureName = 261;
  for (const std::uint16_t id : {kShapeName, kPictureName}) {
    if (id == kPictureName) std::cout << ", \"pictureName\": ";
    if (shape.Properties.IndexOfId(id) >= 0)
      std::cout << JsonString(shape.Properties.GetString(id));
    else
      std::cout << "null";
  }
  if (shape.IsGroup()) {
    std::cout << ", \"children\": [";
    for (std::size_t index = 0; index < shape.Children.size(); ++index) {
      if (index > 0) std::cout << ", ";
      PrintShape(*shape.Children[index]);
    }
    std::cout << ']';
  }
  std::cout << '}';
}

void PrintSheets(ssxls::TBIFF5& document) {
  std::cout << ", \"sheets\": [";
  for (int index = 0; index < document.Sheets().Count(); ++index) {
    const ssxls::TSheet& sheet = document.Sheets().GetSheet(index);
    std::cout << (index == 0 ? "" : ", ") << "{\"name\": " << JsonString(sheet.Name)
              << ", \"dgid\": ";
    if (!sheet.Drawing) {
      std::cout << "null, \"shapes\": []}";
      continue;
    }
    std::cout << sheet.Drawing->DrawingId() << ", \"shapes\": [";
    const auto& shapes = sheet.Drawing->Root().Children;
    for (std::size_t at = 0; at < shapes.size(); ++at) {
      if (at > 0) std::cout << ", ";
      PrintShape(*shapes[at]);
    }
    std::cout << "]}";
  }
  std::cout << "]}\n";
}

}  // namespace

int XlsShapes(const std::string& fileName) {
  sscore::TTessaroon5 component;
  ssxls::TBIFF5 document(component.GetManager());
  document.SetFileName(fileName);
  document.LoadFromFile();
  PrintGroup(document.DrawingGroup());
  PrintSheets(document);
  return 0;
}

}  // namespace sstool
