// The sheet API over the workbook model: the format a new cell takes from its column and row,
// and formulas that follow the sheets when sheets are inserted, deleted and renamed.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSMergedCells5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "spreadsheet/runtime/XLSFormula5.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace sscore {
namespace {

TEST(XLSWorkbookApiTest, ANewCellTakesItsColumnsFormatElseItsRowsElseTheDefault) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  while (styles.XFs().Count() < 6) styles.XFs().Add();
  // Ranges in column order, as a reader makes them: B:C with XF 5, E with XF 0, G:H with XF 4,
  // K with XF 3.
  const struct { int Col1, Col2, XF; } ranges[] = {{1, 2, 5}, {4, 4, 0}, {6, 7, 4}, {10, 10, 3}};
  for (const auto& range : ranges) {
    TXc12Column& column = sheet.Model().Columns.Add(&styles.XFs()[range.XF]);
    column.Col1 = range.Col1;
    column.Col2 = range.Col2;
  }
  sheet.Cells().InitRowAttrs(3, 2);  // row 4 formatted with XF 2
  sheet.Cells().InitRowAttrs(5, 0);  // row 6 holds attributes without a format

  const struct {
    int Col, Row, XF;
  } cases[] = {
      {0, 0, 0},     // no range, no row
      {1, 0, 5},     // first range
      {2, 3, 5},     // the column's format before the row's
      {4, 3, 2},     // a range with XF 0: the row's
      {4, 0, 0},     //   and without a row format, the default
      {3, 3, 2},     // between ranges
      {7, 5, 4},     // last column of a range, a row with XF 0
      {8, 5, 0},     // after it
      {10, 3, 3},    // the last range
      {11, 300, 0},  // beyond every range and every stored row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.Col) + ", row " + std::to_string(c.Row));
    EXPECT_EQ(sheet.GetDefaultXF(c.Col, c.Row), c.XF);
    sheet.SetAsString(c.Col, c.Row, "x");
    TXLSCellItem item;
    ASSERT_TRUE(sheet.Cells().TryFindCell(c.Col, c.Row, item));
    EXPECT_EQ(TXLSCellMMU::GetXF(item), c.XF);
  }
}

void SetFormula(TXLSWorksheet& sheet, int col, int row, const std::string& text) {
  TXLSFormulaHelper& formula = sheet.Cells().FormulaHelper();
  formula.Clear();
  formula.Col = col;
  formula.Row = row;
  formula.SetNumResult(0);
  formula.Formula = text;
  sheet.Cells().StoreFormula();
}

// The formula as the writer puts it into the file.
std::string FormulaText(TXLSWorkbook& book, TXLSWorksheet& sheet, int col, int row) {
  TXLSCellItem item;
  if (!sheet.Cells().TryFindCell(col, row, item)) return "no cell";
  sheet.Cells().LoadFormula(item);
  const TXLSFormulaHelper& formula = sheet.Cells().FormulaHelper();
  if (!formula.HasPtgs()) return "text " + formula.Formula;
  return book.GetFormulaHandler().DecodeFormula(
      &sheet.Cells(), sheet.Index(),
      std::span(formula.Ptgs(), static_cast<std::size_t>(formula.PtgsSize())), false);
}

TEST(XLSWorkbookApiTest, FormulasFollowInsertedDeletedAndRenamedSheets) {
  // Sheets A, B, C as a reader leaves them; every formula on C.
  const auto build = [](TTessaroon5& book) {
    book.GetItems(0).SetName("A");
    book.Add().SetName("B");
    TXLSWorksheet& c = book.Add();
    c.SetName("C");
    SetFormula(c, 0, 0, "A!A1+B!B2+C1");
    SetFormula(c, 0, 1, "SUM(A:B!A1)");
    SetFormula(c, 0, 2, "C!A1*2");
    SetFormula(c, 0, 3, "NotDefined*2");  // stays text: the name is not the workbook's
    SetFormula(c, 0, 4, "SUM(");          // does not compile: stays text
    book.AttachModelSheets();             // as after a read: the formulas are text
    return &book.GetItems(2);
  };
  struct TCase {
    const char* Name;
    void (*Change)(TTessaroon5&);
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"nothing changed: formulas stay text until sheets move",
       [](TTessaroon5&) {},
       {"text A!A1+B!B2+C1", "text SUM(A:B!A1)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
      {"a sheet inserted before A: the texts name their sheets",
       [](TTessaroon5& book) { book.Insert(0, 1); },
       {"text A!A1+B!B2+C1", "text SUM(A:B!A1)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
      {"B deleted: only the formulas naming it change",
       [](TTessaroon5& book) { book.Delete(1, 1); },
       {"A!A1+#REF!+C1", "SUM(A:A!A1)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
      {"A and B deleted at once",
       [](TTessaroon5& book) { book.Delete(0, 2); },
       {"#REF!+#REF!+C1", "SUM(#REF!)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
      {"B deleted and a new B inserted in its place",
       [](TTessaroon5& book) {
         book.Delete(1, 1);
         book.Insert(1, 1);
         book.GetItems(1).SetName("B");
       },
       {"A!A1+#REF!+C1", "SUM(A:A!A1)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
      {"A renamed after an insertion: the formulas naming it show its new name",
       [](TTessaroon5& book) {
         book.Insert(1, 1);
         book.GetItems(0).SetName("First");
       },
       {"First!A1+B!B2+C1", "SUM(First:B!A1)", "text C!A1*2", "text NotDefined*2", "text SUM("}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTessaroon5 book;
    TXLSWorksheet* sheet = build(book);
    c.Change(book);
    std::vector<std::string> texts;
    for (int row = 0; row < 5; ++row) texts.push_back(FormulaText(book, *sheet, 0, row));
    EXPECT_EQ(texts, c.Expected);
  }
}

// A replaced sheet gives way to a new empty one of its name where Insert puts a sheet once the
// old one is gone; the formulas and names that named it name the new one, compiled or not.
TEST(XLSWorkbookApiTest, AReplacedSheetKeepsWhatReferredToIt) {
  struct TCase {
    const char* Name;
    bool Compiled;
    int Place;
    std::vector<std::string> Order;
  };
  const TCase cases[] = {
      {"formulas kept as text, B back in its place", false, 1, {"A", "B", "C"}},
      {"compiled formulas, B back in its place", true, 1, {"A", "B", "C"}},
      {"compiled formulas, B after the last sheet", true, 2, {"A", "C", "B"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTessaroon5 book;
    book.GetItems(0).SetName("A");
    TXLSWorksheet& b = book.Add();
    b.SetName("B");
    b.SetAsString(0, 0, "old");
    TXLSWorksheet& sheetC = book.Add();
    sheetC.SetName("C");
    SetFormula(sheetC, 0, 0, "A!A1+B!B2+C1");
    SetFormula(sheetC, 0, 1, "B!A1*2");
    book.AddName("OnB", "B!$A$1", -1);
    book.AddName("Local", "B!$B$1", 1);
    TXc12DefinedName& printArea = book.GetNames()->AddBuiltIn(kBuiltInPrintArea, 1);
    printArea.SetContent("B!$A$1:$C$3");
    if (c.Compiled) book.CompileAllFormulas();

    book.Replace(1, c.Place);
    std::vector<std::string> order;
    for (int index = 0; index < book.Count(); ++index)
      order.push_back(book.GetItems(index).GetName());
    EXPECT_EQ(order, c.Order);
    TXLSWorksheet* renewed = book.SheetByName("B");
    ASSERT_NE(renewed, nullptr);
    EXPECT_TRUE(renewed->IsEmpty());
    TXLSWorksheet* formulas = book.SheetByName("C");
    const std::string prefix = c.Compiled ? "" : "text ";
    EXPECT_EQ(FormulaText(book, *formulas, 0, 0), prefix + "A!A1+B!B2+C1");
    EXPECT_EQ(FormulaText(book, *formulas, 0, 1), prefix + "B!A1*2");
    // The names of B but its print area are the new B's.
    std::vector<std::string> names;
    for (int index = 0; index < book.GetNames()->Count(); ++index) {
      const TXc12DefinedName& name = book.GetNames()->GetItems(index);
      if (name.GetDeleted()) continue;
      const int scope = name.GetLocalSheet();
      names.push_back(name.GetFileName() + "@" +
                      (scope < 0 ? "book" : book.GetItems(scope).GetName()) + "=" +
                      name.GetContent());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OnB@book=B!$A$1", "Local@B=B!$B$1"}));
  }
}

TEST(XLSWorkbookApiTest, TheComponentsEventsAndTheDrawingsItsFactoryMakes) {
  TTessaroon5 book;
  // The function event is not connected; the user-function event is the formula handler's.
  book.SetOnFunction([](const std::string&, const std::vector<TXLSCellVariant>&,
                        TXLSCellVariant& result) { result = 1.0; });
  EXPECT_FALSE(book.GetOnFunction());
  std::string asked;
  book.SetOnUserFunction(
      [&](const std::string& name, ssruntime::TXLSUserFuncData&) { asked = name; });
  ssruntime::TXLSUserFuncData data;
  ASSERT_TRUE(book.GetFormulaHandler().OnUserFunction());
  book.GetFormulaHandler().OnUserFunction()("MYFUNC", data);
  EXPECT_EQ(asked, "MYFUNC");
  book.SetOnPassword([](TTessaroon5&, std::string& password) { password = "open"; });
  std::string password;
  book.GetOnPassword()(book, password);
  EXPECT_EQ(password, "open");

  // Every sheet's drawing, also of sheets added later, keeps its pictures in the workbook's one
  // image store; its merged areas are the API's.
  book.Add();
  TXc12MergedCells& merged = book.GetItems(1).Model().MergedCells();
  EXPECT_NE(dynamic_cast<TXLSMergedCells*>(&merged), nullptr);
  EXPECT_NE(
      dynamic_cast<TXLSMergedCell*>(&merged.AddArea({.Row1 = 0, .Row2 = 1, .Col1 = 0, .Col2 = 1})),
      nullptr);
  for (int index = 0; index < book.Count(); ++index) {
    auto* drawing = dynamic_cast<TXc12SheetDrawingDoc*>(&book.GetItems(index).Model().Drawing());
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->Document().Images(), &book.GetManager().GetGraphicManager());
  }
}

}  // namespace
}  // namespace sscore
