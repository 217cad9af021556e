// sstool xls copyshapes IN OUT FROM TO: every shape of sheet FROM's drawing (groups with their
// children, text boxes, notes, pictures, charts) copied into sheet TO's drawing with new shape
// and object ids, and OUT written. A shape that can not be copied (a form control, a group
// holding a client-anchored shape) prints its reason and writes nothing.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/XlsxRead.h"

#include <memory>
#include <string>
#include <vector>

namespace sstool {

namespace {

// Every shape that has an OBJ takes the next object id of the drawing it went to.
void Renumber(ssxls::TShape& shape, ssxls::TEscherDrawing& drawing) {
  if (shape.HasClientData) shape.SetObjId(static_cast<std::uint16_t>(drawing.NextObjId()));
  for (const auto& child : shape.Children) Renumber(*child, drawing);
}

ssxls::TSheet& SheetNamed(ssxls::TBIFF5& document, const std::string& name) {
  ssxls::TSheet* sheet = document.Sheets().SheetByName(name);
  if (sheet == nullptr) throw ssxls::ESpreadsheetXls("No sheet \"" + name + "\" in the workbook");
  return *sheet;
}

}  // namespace

int RunXlsCopyShapes(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 5, 5);
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    book.ReadFromFile(args[1]);
    ssxls::TBIFF5* document = ssxls::XlsDocument(book);
    if (document == nullptr)
      throw ssxls::ESpreadsheetXls("\"" + args[1] + "\" is not an xls workbook");
    ssxls::TSheet& from = SheetNamed(*document, args[3]);
    ssxls::TSheet& to = SheetNamed(*document, args[4]);
    if (!from.Drawing || from.Drawing->ShapeCount() == 0)
      throw ssxls::ESpreadsheetXls("Sheet \"" + args[3] + "\" has no shapes");
    if (!to.Drawing) to.Drawing = std::make_unique<ssxls::TEscherDrawing>(document->DrawingGroup());
    ssxls::TEscherDrawing& target = *to.Drawing;
    target.SetFonts(from.Drawing->Fonts());
    // Copied first, then added: a shape that can not be copied leaves the target as it was.
    std::vector<std::unique_ptr<ssxls::TShape>> copies;
    target.EnsureDrawing();
    for (const auto& shape : from.Drawing->Root().Children) {
      auto copy = std::make_unique<ssxls::TShape>();
      shape->Assign(*copy, target);
      copy->Spid = target.TakeShapeId();
      Renumber(*copy, target);
      copies.push_back(std::move(copy));
    }
    for (auto& copy : copies) target.Root().Children.push_back(std::move(copy));
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool
