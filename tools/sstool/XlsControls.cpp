// sstool xls controls F prints one JSON array, one object per control shape of the file's sheets
// (groups included, in drawing order):
//   {"sheet": NAME, "kind": "button"|"checkbox"|"radio"|"scrollbar"|"listbox"|"dropdown"|
//    "autofilter", "anchor": [col1, dx1, row1, dy1, col2, dx2, row2, dy2] or null,
//    "link": "$E$1" or null, "source": "$A$1:$A$3" or null, "text": caption or null,
//    "macro": name or null}
// A control whose OBJ was kept as read shows its kind and anchor, and null for the rest.
//
// sstool xls addcontrol IN OUT --sheet NAME --kind listbox|dropdown|button|checkbox|radio
// --from CELL --to CELL [--link CELL] [--source AREA] [--text TEXT] [--macro NAME] adds a control
// made from its kind's template and writes OUT; a bad reference writes nothing.
#include "tools/sstool/XlsControls.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "spreadsheet/xls/drawing/ControlObjects.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/JsonText.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace sstool {

namespace {

// Reads only the first corner of the reference, so a caller may leave Col2 and Row2 unset, as
// Shape does for a list box's link. Both parts come out absolute and quoted for JSON, as in
// "$E$1".
std::string CellText(const ssxls::TControlRef& ref) {
  return JsonString(ssruntime::ColRowToRefStrAbs(ref.Col1, ref.Row1, true, true));
}

std::string AreaText(const ssxls::TControlRef& ref) {
  return JsonString(
      ssruntime::AreaToRefStrAbs(ref.Col1, ref.Row1, ref.Col2, ref.Row2, true, true, true, true));
}

// Writes one JSON object per control straight to std::cout while walking the shape tree. One
// printer has to serve all sheets of a file, because the comma state runs on from sheet to sheet;
// the enclosing brackets belong to XlsControls.
class TControlPrinter {
 public:
  explicit TControlPrinter(ssxls::TBIFF5& document) : FDocument(document) {}

  void Shape(const std::string& sheet, const ssxls::TShape& shape) {
    // The children go first, before the kind test, so a group that is no control itself still has
    // its members printed. Nested groups are handled by the same recursion.
    for (const auto& child : shape.Children) Shape(sheet, *child);
    const std::string kind = ssxls::ControlKind(shape);
    if (kind.empty()) return;
    std::cout << (FFirst ? "\n" : ",\n") << "{\"sheet\": " << JsonString(sheet)
              << ", \"kind\": " << JsonString(kind) << ", \"anchor\": ";
    FFirst = false;
    // Only a client anchor is read as cell positions and offsets; a shape with another anchor kind
    // is still listed, with a null anchor.
    if (shape.AnchorKind == ssxls::sakClient) {
      const ssxls::TMSOObjCLIENTANCHOR& a = shape.ClientAnchor;
      std::cout << '[' << a.Col1 << ", " << a.Dx1 << ", " << a.Row1 << ", " << a.Dy1 << ", "
                << a.Col2 << ", " << a.Dx2 << ", " << a.Row2 << ", " << a.Dy2 << ']';
    } else {
      std::cout << "null";
    }
    // These start as the bare JSON literal null and are replaced by already quoted text, so the
    // output line below must not quote them again. A macro index of 0 likewise ends as null.
    std::string link = "null";
    std::string source = "null";
    std::string text = "null";
    std::uint16_t macro = 0;
    ssxls::TControlRef ref;
    const ssxls::TShapeOutsideMso* companion = shape.Companion.get();
    // A shape without a companion gives a null pointer here; dynamic_cast of null is null, so
    // every branch is passed over and the defaults are printed.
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
    // Tested apart from the chain above, so one companion can match in both places. The check box
    // branch sets only the link and leaves caption and macro to this step; on a match, the macro
    // found here replaces an earlier one.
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
  // The index is 1-based, with 0 for no macro. With three names, index 1 gives item 0, index 3
  // gives item 2, and index 4 is out of range and gives null.
  std::string MacroText(std::uint16_t index) const {
    const ssxls::TInternalNames& names = FDocument.FormulaHandler().InternalNames();
    if (index == 0 || index > names.Count()) return "null";
    return JsonString(names.GetItems(index - 1).GetName());
  }

  ssxls::TBIFF5& FDocument;
  // True until the first object is written; it selects the separator in Shape and the closing text
  // in XlsControls.
  bool FFirst = true;
};

}  // namespace

int XlsControls(const std::string& fileName) {
  sscore::TTessaroon5 component;
  // The document is built on the component's manager, so the component is declared first and is
  // destroyed last.
  ssxls::TBIFF5 document(component.GetManager());
  document.SetFileName(fileName);
  document.LoadFromFile();
  TControlPrinter printer(document);
  // Printed only after loading, so a load that throws leaves no half-written array on the output.
  std::cout << '[';
  for (int index = 0; index < document.Sheets().Count(); ++index) {
    const ssxls::TSheet& sheet = document.Sheets().GetSheet(index);
    if (sheet.Drawing) printer.Shape(sheet.Name, sheet.Drawing->Root());
  }
  std::cout << (printer.Empty() ? "]\n" : "\n]\n");
  return 0;
}

namespace {

void Cell(const std::string& text, int& col, int& row) {
  if (!ssruntime::RefStrToColRow(text, col, row))
    throw ssxls::ESpreadsheetXls("Invalid cell reference");
}

// The new item of that kind; options it does not take are usage errors.
ssxls::TDrwAnchor& AddControl(ssxls::TControlObjects& controls, const std::string& kind,
                              const std::map<std::string, std::string>& options) {
  // The option checks run before any control is added. They also come before the kind is known to
  // be valid, so an unknown kind given with --source is reported for the option, not for the kind.
  const bool list = kind == "listbox" || kind == "dropdown";
  if (!list && options.count("--source") != 0)
    throw tools::EUsage{"--source is for list boxes and drop-downs"};
  if (list && options.count("--text") != 0)
    throw tools::EUsage{"--text is for buttons, check boxes and radio buttons"};
  if (list && options.count("--macro") != 0)
    throw tools::EUsage{"--macro is for buttons, check boxes and radio buttons"};
  if (kind == "button" && options.count("--link") != 0)
    throw tools::EUsage{"a button links no cell"};
  // Returns null for an option that was not given, which keeps it apart from one given with an
  // empty value: --text "" still reaches SetText.
  const auto option = [&options](const char* name) {
    const auto found = options.find(name);
    return found == options.end() ? nullptr : &found->second;
  };
  if (list) {
    // The cast gives both arms of the conditional the same reference type, so the result refers to
    // the item inside its collection and not to a copy. The caller sets the anchor on that same
    // item.
    ssxls::TControlListBox& item =
        kind == "listbox" ? controls.ListBoxes().Add()
                          : static_cast<ssxls::TControlListBox&>(controls.ComboBoxes().Add());
    if (const std::string* link = option("--link")) item.SetDestCell(*link);
    if (const std::string* source = option("--source")) item.SetSourceArea(*source);
    return item;
  }
  // Buttons, check boxes and radio buttons meet in this pointer, so caption and macro are set once
  // for all three.
  ssxls::TControlTextMacro* item = nullptr;
  if (kind == "button") {
    item = &controls.Buttons().Add();
  } else if (kind == "checkbox" || kind == "radio") {
    ssxls::TControlCheckBox& box =
        kind == "checkbox" ? controls.CheckBoxes().Add() : controls.RadioButtons().Add();
    if (const std::string* link = option("--link")) box.SetLinkedCell(*link);
    item = &box;
  } else {
    throw tools::EUsage{"unknown control kind '" + kind + "'"};
  }
  if (const std::string* text = option("--text")) item->SetText(*text);
  if (const std::string* macro = option("--macro")) item->SetMacroName(*macro);
  return *item;
}

}  // namespace

int RunXlsAddControl(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 100);
  std::map<std::string, std::string> options;
  // Options come in name and value pairs after the subcommand, IN and OUT. The value is taken as
  // it stands, even if it looks like an option name, and a repeated option keeps its last value.
  for (std::size_t at = 3; at < args.size(); at += 2) {
    static const char* const kNames[] = {"--sheet", "--kind",   "--from", "--to",
                                         "--link",  "--source", "--text", "--macro"};
    if (std::find(std::begin(kNames), std::end(kNames), args[at]) == std::end(kNames))
      throw tools::EUsage{"unknown option '" + args[at] + "'"};
    if (at + 1 >= args.size()) throw tools::EUsage{"missing value of " + args[at]};
    options[args[at]] = args[at + 1];
  }
  // The lookups with operator[] below rely on this check: on a missing key they would insert an
  // empty string.
  for (const char* needed : {"--sheet", "--kind", "--from", "--to"})
    if (options.count(needed) == 0)
      throw tools::EUsage{"--sheet, --kind, --from and --to are needed"};
  return EngineCall([&] {
    int col1 = 0;
    int row1 = 0;
    int col2 = 0;
    int row2 = 0;
    // Both references are parsed before the workbook is opened, so a bad one ends the command
    // before any reading or writing.
    Cell(options["--from"], col1, row1);
    Cell(options["--to"], col2, row2);
    sscore::TTessaroon5 book;
    book.ReadFromFile(args[1]);
    ssxls::TBIFF5* document = ssxls::XlsDocument(book);
    if (document == nullptr) throw ssxls::ESpreadsheetXls("The workbook is not an xls workbook");
    ssxls::TSheet* sheet = document->Sheets().SheetByName(options["--sheet"]);
    if (sheet == nullptr)
      throw ssxls::ESpreadsheetXls("No sheet \"" + options["--sheet"] + "\" in the workbook");
    ssxls::TDrwAnchor& item = AddControl(sheet->ControlObjects, options["--kind"], options);
    item.SetCol1(col1);
    item.SetRow1(row1);
    item.SetCol2(col2);
    item.SetRow2(row2);
    // Writing comes last, so an exception from any step above leaves OUT untouched.
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool
