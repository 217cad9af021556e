// The form controls of an xls sheet as items: templates, names, linked cells, source ranges,
// macros, deleting and clearing, and what a written workbook gives back when read.
#include "spreadsheet/xls/drawing/ControlObjects.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "spreadsheet/xls/drawing/ControlShapes.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ssxls {
namespace {

class TBook {
 public:
  TBook() {
    RegisterXlsEngine();
    FComponent.SetVersion(ssruntime::xvExcel97);
  }
  TBIFF5& Document() { return *XlsDocument(FComponent); }
  TControlObjects& Controls(int sheet = 0) {
    return Document().Sheets().GetSheet(sheet).ControlObjects;
  }
  TEscherDrawing& Drawing(int sheet = 0) { return *Document().Sheets().GetSheet(sheet).Drawing; }
  sscore::TTessaroon5& Component() { return FComponent; }
  std::unique_ptr<TBook> RoundTrip() {
    ssruntime::TMemoryStream stream;
    FComponent.WriteToStream(stream);
    stream.SetPosition(0);
    auto other = std::make_unique<TBook>();
    other->FComponent.ReadFromStream(stream);
    return other;
  }

 private:
  sscore::TTessaroon5 FComponent;
};

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESpreadsheetXls& error) {
    return error.what();
  }
  return "(no failure)";
}

// New controls from their templates, changed through their items, written and read back.
TEST(ControlObjects, NewControlsReadBackWithTheirSettings) {
  TBook book;
  TControlObjects& controls = book.Controls();
  TControlListBox& list = controls.ListBoxes().Add();
  TControlComboBox& drop = controls.ComboBoxes().Add();
  TControlButton& button = controls.Buttons().Add();
  TControlCheckBox& box = controls.CheckBoxes().Add();
  TControlRadioButton& radio = controls.RadioButtons().Add();
  controls.ComboBoxes().AutofilterMode = true;
  TControlComboBox& filter = controls.ComboBoxes().Add();
  controls.ComboBoxes().AutofilterMode = false;

  EXPECT_EQ(list.DisplayName(), "ListBox 0");
  EXPECT_EQ(drop.DisplayName(), "ComboBox 0");
  EXPECT_EQ(filter.DisplayName(), "ComboBox Autofilter 1");
  EXPECT_EQ(button.DisplayName(), "Button 0");
  EXPECT_EQ(button.Text(), "Button");
  EXPECT_EQ(box.Text(), "CheckBox");
  EXPECT_EQ(radio.Text(), "RadioButton");
  EXPECT_EQ(drop.DestCell(), "$B$2") << "a new drop-down links to B2";
  EXPECT_EQ(Message([&] { static_cast<void>(filter.DestCell()); }), "Unknown SBS formula.");
  EXPECT_EQ(Message([&] { static_cast<void>(list.SourceArea()); }), "No source area assigned");
  EXPECT_EQ(Message([&] { list.SetDestCell("not a cell"); }), "Invalid cell reference");
  EXPECT_EQ(Message([&] { list.SetSourceArea("A1:"); }), "Invalid area reference");
  EXPECT_EQ(Message([&] { box.SetLinkedCell("B"); }), "Invalid cell reference");

  list.SetDestCell("E5");
  list.SetSourceArea("$A$1:A3");
  drop.SetSourceArea("C2:C9");
  button.SetText("Run the export");
  button.SetMacroName("Module1.Export");
  box.SetLinkedCell("F1");
  EXPECT_EQ(button.MacroName(), "Module1.Export");
  // The control's own macro points only at names the workbook has: a missing one is refused,
  // and no name is added for it.
  TShapeOutsideMsoBaseTextMacro& shape = button.Control();
  const TMacroNameIndexFn& findName = book.Document().Sheets().FindName();
  const auto names = book.Component().GetManager().GetWorkbook().DefinedNames().Count();
  EXPECT_EQ(Message([&] { shape.SetMacroName("Module1.Missing", findName, 0); }),
            "Can not find Name Module1.Missing");
  EXPECT_EQ(book.Component().GetManager().GetWorkbook().DefinedNames().Count(), names);
  EXPECT_EQ(button.MacroName(), "Module1.Export");
  const std::vector<std::uint8_t> macro = shape.Macro().Bytes();
  const auto xti = static_cast<std::uint16_t>(macro.at(7) | (macro.at(8) << 8));
  shape.SetMacroName("MODULE1.EXPORT", findName, xti);
  EXPECT_EQ(shape.Macro().Bytes(), macro) << "letter case is ignored";

  const auto again = book.RoundTrip();
  TControlObjects& read = again->Controls();
  ASSERT_EQ(read.ListBoxes().Count(), 1);
  ASSERT_EQ(read.ComboBoxes().Count(), 2);
  ASSERT_EQ(read.Buttons().Count(), 1);
  ASSERT_EQ(read.CheckBoxes().Count(), 1);
  EXPECT_EQ(read.RadioButtons().Count(), 0) << "read radio buttons stay unlisted";
  EXPECT_EQ(again->Drawing().ShapeCount(), 6u) << "and stay in the drawing";
  EXPECT_EQ(read.ListBoxes().GetItems(0).DestCell(), "$E$5");
  EXPECT_EQ(read.ListBoxes().GetItems(0).SourceArea(), "$A$1:$A$3");
  EXPECT_EQ(read.ComboBoxes().GetItems(0).SourceArea(), "$C$2:$C$9");
  EXPECT_TRUE(read.ComboBoxes().GetItems(1).Control().Autofilter());
  EXPECT_EQ(read.Buttons().GetItems(0).Text(), "Run the export");
  EXPECT_EQ(read.Buttons().GetItems(0).MacroName(), "Module1.Export");
  TControlRef link;
  ASSERT_TRUE(dynamic_cast<TShapeControlCheckBox&>(read.CheckBoxes().GetItems(0).Control())
                  .LinkedCell(link));
  EXPECT_EQ(std::make_pair(link.Col1, link.Row1), std::make_pair(5, 0));
}

// Clear takes list boxes and buttons away only; deleting the last control by its id leaves the
// drawing empty and out of the drawing group.
TEST(ControlObjects, ClearAndDeleteRemoveTheShapes) {
  TBook book;
  TControlObjects& controls = book.Controls();
  controls.ListBoxes().Add();
  controls.Buttons().Add();
  controls.ComboBoxes().Add();
  controls.CheckBoxes().Add();
  controls.RadioButtons().Add();
  controls.Clear();
  EXPECT_EQ(controls.ListBoxes().Count() + controls.Buttons().Count(), 0);
  EXPECT_EQ(book.Drawing().ShapeCount(), 3u);

  controls.ComboBoxes().DeleteById(7);  // no such item: nothing happens
  EXPECT_EQ(book.Drawing().ShapeCount(), 3u);
  controls.ComboBoxes().DeleteById(0);
  controls.CheckBoxes().DeleteItem(0);
  EXPECT_EQ(book.Drawing().ShapeCount(), 1u);
  const std::size_t clusters = book.Document().DrawingGroup().Clusters().Entries.size();
  controls.RadioButtons().DeleteById(0);
  EXPECT_EQ(book.Drawing().ShapeCount(), 0u);
  EXPECT_EQ(book.Drawing().DrawingId(), 0u);
  EXPECT_LT(book.Document().DrawingGroup().Clusters().Entries.size(), clusters);
}

// Macros point at names by their place among the live names: names deleted before a macro's
// name, or added into the places of deleted ones, move it; a macro whose name goes goes too.
TEST(ControlObjects, MacrosFollowTheirNames) {
  TBook book;
  sscore::TTessaroon5& component = book.Component();
  component.AddName("Alpha", "Sheet1!$A$1", -1);
  component.AddName("Beta", "Sheet1!$A$2", -1);
  TControlButton& run = book.Controls().Buttons().Add();
  run.SetMacroName("Run");
  TControlButton& other = book.Controls().Buttons().Add();
  other.SetMacroName("Other");
  sscore::TXc12DefinedNames& names = component.GetManager().GetWorkbook().DefinedNames();
  ASSERT_EQ(run.Control().Macro().NameIndex(), 3);

  names.GetItems(names.FindLocal("Alpha", -1)).SetDeleted(true);
  EXPECT_EQ(run.Control().Macro().NameIndex(), 2);
  EXPECT_EQ(run.MacroName(), "Run");
  EXPECT_EQ(other.MacroName(), "Other");
  component.AddName("Zeta", "Sheet1!$A$3", -1);  // into Alpha's place, before the macros' names
  EXPECT_EQ(run.Control().Macro().NameIndex(), 3);
  EXPECT_EQ(run.MacroName(), "Run");
  names.GetItems(names.FindLocal("Run", -1)).SetDeleted(true);
  EXPECT_TRUE(run.Control().Macro().Empty());
  component.AddName("Eta", "Sheet1!$A$4", -1);  // into Run's place: no macro of anything
  EXPECT_TRUE(run.Control().Macro().Empty());
  EXPECT_EQ(other.MacroName(), "Other");

  const auto again = book.RoundTrip();
  TControlButtons& read = again->Controls().Buttons();
  ASSERT_EQ(read.Count(), 2);
  EXPECT_TRUE(read.GetItems(0).Control().Macro().Empty());
  EXPECT_EQ(read.GetItems(1).MacroName(), "Other");
}

}  // namespace
}  // namespace ssxls
