// The XLSX writer's drawing step: a sheet's drawing document as a new drawing part, its
// pictures as media parts through the image store, its charts as new chart parts, and the parts
// the drawing carried.
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"

#include <array>
#include <string_view>
#include <utility>

namespace sscore {

namespace {

// What every drawing part declares, whatever it was read with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kDrawingNamespaces{{
    {"xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
}};

void DeclareDrawingNamespaces(ssruntime::TStringXpgList& namespaces) {
  for (const auto& [name, uri] : kDrawingNamespaces) {
    const std::string prefix = std::string(name) + "=";
    bool declared = false;
    for (int index = 0; index < namespaces.GetCount() && !declared; ++index)
      declared = namespaces.GetItems(index).starts_with(prefix);
    if (!declared) namespaces.AddNameValue(name, uri);
  }
}

}  // namespace

std::string TXLSWriteXLSX::WriteDrawing(TXLSWorksheet& sheet, ssruntime::TOPCItem& sheetItem) {
  auto* drawing = dynamic_cast<TXc12SheetDrawingDoc*>(&sheet.Model().Drawing());
  if (drawing == nullptr || !drawing->HasContent()) return {};
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  TXc12GraphicManager& graphics = FManager.GetGraphicManager();
  ssruntime::TOPCItem& item = container.CreateDrawing(sheetItem, sheet.Index() + 1);
  // Pictures and charts written while the drawing is serialised go under it.
  struct TClose {
    ssruntime::TOPC_XLSX& Container;
    TXc12GraphicManager& Graphics;
    ~TClose() {
      Graphics.SetPackage(nullptr);
      Container.CloseDrawing();
    }
  } close{container, graphics};
  graphics.SetPackage(&container);
  // The carried parts first: the drawing refers to them by the ids they had.
  drawing->Carried().Write(container, item, "drawing" + std::to_string(sheet.Index() + 1) + "_");
  auto& doc = drawing->Document();
  doc.SetImages(&graphics);
  DeclareDrawingNamespaces(doc.Root().Namespaces());
  ssruntime::TMemoryStream stream;
  doc.SaveToStream(stream);
  stream.SetPosition(0);
  container.WriteItem(item, stream);
  return item.GetRId();
}

}  // namespace sscore
