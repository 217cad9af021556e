// sstool xls controls F prints one JSON array, one object per control shape of the file's sheets
// (groups included, in drawing order):
//   {"sheet": NAME, "kind": "button"|"checkbox"|"radio"|"scrollbar"|"listbox"|"dropdown"|
//    "autofilter", "anchor": [col1, dx1, row1, dy1, col2, dx2, row2, dy2] or null,
//    "link": "$E$1" or null, "source": "$A$1:$A$3" or null, "text": caption or null,
//    "macro": name or null}
// A control whose OBJ was kept as read shows its kind and anchor, and null for the rest.
#include "tools/sstool/XlsControls.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "tools/sstool/JsonText.h"

#include <iostream>
#include <string>

namespace sstool {

namespace {

std::string CellText(const ssxls::TControlRef& ref) {
  return JsonString(ssruntime::ColRowToRefStrAbs(ref.Col1, ref.Row1, true, true));
}

std::string AreaText(const ssxls::TControlRef& ref) {
  return JsonString(
      ssruntime::AreaToRefStrAbs(ref.Col1, ref.Row1, ref.Col2, ref.Row2, true, true, true, true));
}

class TControlPrinter {
 public:
  explicit TControlPrinter(ssxls::TBIFF5& document) : FDocument(document) {}

  void Shape(const std::string& sheet, const ssxls::TShape& shape) {
    for (const auto& child : shape.Children) Shape(sheet, *child);
    const std::string kind = ssxls::ControlKind(shape);
    if (kind.empty()) return;
    std::cout << (FFirst ? "\n" : ",\n") << "{\"sheet\": " << JsonString(sheet)
              << ", \"kind\": " << JsonString(kind) << ", \"anchor\": ";
    FFirst = false;
    if (shape.AnchorKind == ssxls::sakClient) {
      const ssxls::TMSOObjCLIENTANCHOR& a = shape.ClientAnchor;
      std::cout << '[' << a.Col1 << ", " << a.Dx1 << ", " << a.Row1 << ", " << a.Dy1 << ", "
                << a.Col2 << ", " << a.Dx2 << ", " << a.Row2 << ", " << a.Dy2 << ']';
    } else {
      std::cout << "null";
    }
    std::string link = "null";
    std::string source = "null";
    std::string text = "null";
    std::uint16_t macro = 0;
    ssxls::TControlRef ref;
    const ssxls::TShapeOutsideMso* companion = shape.Companion.get();
    if (const auto* list = dynamic_cast<const ssxls::TShapeControlListBox*>(companion)) {
      int row = 0;
      int col = 0;
      if (list->HasLinkedCell()) {
        list->GetLinkedCell(row, col);
        ref.Col1 = col;
        ref.Row1 = row;
        link = CellText(ref);
      }
      if (list->HasSourceArea()) source = AreaText(list->GetSourceArea());
      macro = list->Macro().NameIndex();
    } else if (const auto* bar = dynamic_cast<const ssxls::TShapeControlScrollBar*>(companion)) {
      if (bar->LinkedCell(ref)) link = CellText(ref);
      macro = bar->Macro().NameIndex();
    } else if (const auto* box = dynamic_cast<const ssxls::TShapeControlCheckBox*>(companion)) {
      if (box->LinkedCell(ref)) link = CellText(ref);
    }
    if (const auto* textMacro =
            dynamic_cast<const ssxls::TShapeOutsideMsoBaseTextMacro*>(companion)) {
      if (textMacro->HasText()) text = JsonString(textMacro->TextUtf8());
      macro = textMacro->Macro().NameIndex();
    }
    std::cout << ", \"link\": " << link << ", \"source\": " << source << ", \"text\": " << text
              << ", \"macro\": " << MacroText(macro) << '}';
  }

  bool Empty() const { return FFirst; }

 private:
  std::string MacroText(std::uint16_t index) const {
    const ssxls::TInternalNames& names = FDocument.FormulaHandler().InternalNames();
    if (index == 0 || index > names.Count()) return "null";
    return JsonString(names.GetItems(index - 1).GetName());
  }

  ssxls::TBIFF5& FDocument;
  bool FFirst = true;
};

}  // namespace

int XlsControls(const std::string& fileName) {
  sscore::TTessaroon5 component;
  ssxls::TBIFF5 document(component.GetManager());
  document.SetFileName(fileName);
  document.LoadFromFile();
  TControlPrinter printer(document);
  std::cout << '[';
  for (int index = 0; index < document.Sheets().Count(); ++index) {
    const ssxls::TSheet& sheet = document.Sheets().GetSheet(index);
    if (sheet.Drawing) printer.Shape(sheet.Name, sheet.Drawing->Root());
  }
  std::cout << (printer.Empty() ? "]\n" : "\n]\n");
  return 0;
}

}  // namespace sstool
