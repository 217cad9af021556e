/*
 * Tests worksheets and their parts, from the order and naming of sheets to page setup, custom
 * views and scenarios. A manager owns the sheets, the shared strings and the style sheet; cells
 * hold counted uses of strings and formats, which must be returned when a sheet is deleted or the
 * manager cleared. Sheets take their parts from the manager's class factory when they are created,
 * and those parts ask it for their own items. References to a sheet or its cells end with that
 * sheet.
 */
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sscore {
namespace {

// Shared by the checks on a sheet's own margins and on those of a custom view, which start from
// the same defaults.
void ExpectDefaultMargins(const TXc12PageMargins& margins) {
  EXPECT_DOUBLE_EQ(margins.Left, 0.7);
  EXPECT_DOUBLE_EQ(margins.Right, 0.7);
  EXPECT_DOUBLE_EQ(margins.Top, 0.75);
  EXPECT_DOUBLE_EQ(margins.Bottom, 0.75);
  EXPECT_DOUBLE_EQ(margins.Header, 0.3);
  EXPECT_DOUBLE_EQ(margins.Footer, 0.3);
}

// Writes every sheet as name:index:id, so one comparison shows both the order and whether the
// stored index agrees with it.
std::vector<std::string> Positions(const TXc12DataWorksheets& sheets) {
  std::vector<std::string> out;
  for (int i = 0; i < sheets.Count(); ++i) {
    const TXc12DataWorksheet& sheet = sheets.GetItems(i);
    out.push_back(sheet.Name + ":" + std::to_string(sheet.Index()) + ":" +
                  std::to_string(sheet.SheetId));
  }
  return out;
}

TEST(Xc12DataWorksheetTest, SheetsKeepTheirIndexEqualToTheirPosition) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheets& sheets = manager.GetSheets();
  // With -1 the sheet gets the count of sheets after adding as its id, here 1. Another value, such
  // as 7 below, is taken as the id itself.
  sheets.Add(-1).Name = "A";
  sheets.Add(7).Name = "B";
  sheets.Add(-1).Name = "C";  // count + 1
  EXPECT_THAT(Positions(sheets), ::testing::ElementsAre("A:0:1", "B:1:7", "C:2:3"));
  sheets.Insert(0).Name = "N";
  // Insertion renumbers the indexes but leaves existing ids alone. The new sheet gets id 4, from
  // three sheets plus one.
  EXPECT_THAT(Positions(sheets), ::testing::ElementsAre("N:0:4", "A:1:1", "B:2:7", "C:3:3"));
  sheets.Delete(1);
  EXPECT_THAT(Positions(sheets), ::testing::ElementsAre("N:0:4", "B:1:7", "C:2:3"));
  EXPECT_THROW(sheets.Delete(3), std::out_of_range);
  EXPECT_THAT([&] { sheets.Insert(4); },
              ::testing::ThrowsMessage<ESpreadsheetCore>(
                  ::testing::StrEq("Sheet position 4 lies outside the workbook's 3 sheets")));
  // Both rejected calls must leave the list as it was, with no sheet added and no index changed.
  EXPECT_THAT(Positions(sheets), ::testing::ElementsAre("N:0:4", "B:1:7", "C:2:3"));
}

TEST(Xc12DataWorksheetTest, FindByNameIgnoresCaseAndQuotedNamesReadBackAsNames) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheets& sheets = manager.GetSheets();
  sheets.Add(-1).Name = "Sales";
  sheets.Add(-1).Name = "Ärger";
  EXPECT_EQ(sheets.FindByName("SALES"), 0);
  // Sheet names ignore case beyond ASCII as well, unlike the names of comment authors.
  EXPECT_EQ(sheets.FindByName("ärger"), 1);
  EXPECT_EQ(sheets.FindByName("ÄRGER"), 1);
  EXPECT_EQ(sheets.FindByName("Sale"), -1);

  struct TCase {
    const char* Name;
    const char* Quoted;
  };
  // Quotes are needed for a space, an apostrophe (which is also doubled), a letter outside ASCII,
  // a leading digit, and a name that reads as a cell such as B12. Sheet1 stays bare, since no
  // column has five letters.
  const TCase cases[] = {{"Sheet1", "Sheet1"}, {"My Sheet", "'My Sheet'"}, {"O'Neil", "'O''Neil'"},
                         {"Größe", "'Größe'"}, {"2024", "'2024'"},         {"B12", "'B12'"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TXc12DataWorksheet& sheet = sheets.GetItems(0);
    sheet.Name = test.Name;
    EXPECT_EQ(sheet.GetQuotedName(), test.Quoted);
  }
}

TEST(Xc12DataWorksheetTest, ClearFreesSheetsAndTheirStrings) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheet& sheet = manager.GetSheets().Add(-1);
  sheet.Cells().SetString(0, 0, 0, "kept until Clear");
  ASSERT_EQ(manager.GetSST().Count(), 1);
  // Frees the sheet too, so the reference taken above must not be used from here on.
  manager.Clear();
  EXPECT_EQ(manager.GetSheets().Count(), 0);
  EXPECT_EQ(manager.GetSST().Count(), 0);
  // A workbook built afterwards starts from sheet id 1 again.
  EXPECT_EQ(manager.GetSheets().Add(-1).SheetId, 1);
}

// The uses of every cell format and number format, and the live strings of the table.
struct TUses {
  std::vector<int> XFs, NumFmts;
  std::vector<std::string> Strings;
  // Compares the lists element by element, so a single use too many or too few makes two snapshots
  // differ.
  bool operator==(const TUses&) const = default;
};

TUses UsesOf(TXc12Manager& manager) {
  TUses uses;
  TXc12DataStyleSheet& styles = manager.GetStyleSheet();
  for (std::size_t i = 0; i < styles.XFs().Count(); ++i)
    uses.XFs.push_back(styles.XFs()[i].RefCount());
  for (std::size_t i = 0; i < styles.NumFmts().Count(); ++i)
    uses.NumFmts.push_back(styles.NumFmts()[i].RefCount());
  // Count includes freed slots, which hold null and are skipped so that just the live texts are
  // compared.
  for (int i = 0; i < manager.GetSST().Count(); ++i)
    if (manager.GetSST().GetItems(i) != nullptr)
      uses.Strings.emplace_back(manager.GetSST().GetItemText(i));
  return uses;
}

TEST(Xc12DataWorksheetTest, ADeletedSheetGivesBackItsStringsAndFormats) {
  TXc12Manager manager(nullptr);
  TXc12DataStyleSheet& styles = manager.GetStyleSheet();
  TXc12XF& dated = styles.XFs().Add();
  dated.SetNumFmt(&styles.NumFmts()[14]);
  TXc12DataWorksheets& sheets = manager.GetSheets();
  TXLSCellMMU& kept = sheets.Add(-1).Cells();
  kept.SetString(0, 0, 0, "shared");
  kept.SetFloat(1, 0, 1, 44000);
  // Taken while the first sheet alone uses the formats and the string. Everything the second sheet
  // adds must be undone by its deletion.
  const TUses before = UsesOf(manager);

  TXLSCellMMU& gone = sheets.Add(-1).Cells();
  // Both sheets use this text, so deleting the second may take away one use but not the string
  // itself.
  gone.SetString(0, 0, 0, "shared");
  gone.SetString(1, 0, 1, "only here");
  gone.SetFloat(0, 300, 1, 44001);  // a second block
  gone.SetBlankCell(2, 1, 1);
  gone.InitRowAttrs(5, 1);  // a row holding only its format
  TXLSFormulaHelper& formula = gone.FormulaHelper();
  // The helper is filled field by field before StoreFormula, so it is emptied first to keep values
  // of an earlier formula out of this cell, D1.
  formula.Clear();
  formula.Col = 3;
  formula.Row = 0;
  formula.XF = 1;
  formula.SetNumResult(1);
  formula.Formula = "A1";
  gone.StoreFormula();
  // Guards the comparison after the deletion: if the cells had counted no uses at all, that one
  // would pass without proving anything.
  ASSERT_NE(UsesOf(manager), before);

  sheets.Delete(1);
  EXPECT_EQ(UsesOf(manager), before);
  EXPECT_THAT(before.Strings, ::testing::ElementsAre("shared"));
  // The freed slot takes the next new text.
  EXPECT_EQ(manager.GetSST().AddString("new"), 1);
}

// Takes the length from the string, so zero bytes inside the data are written too.
std::unique_ptr<ssruntime::TStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<ssruntime::TMemoryStream>();
  stream->WriteBuffer(bytes.data(), bytes.size());
  return stream;
}

TEST(Xc12DataWorksheetTest, PrinterSettingsKeepOnlyTheLastCopyWhole) {
  TXc12PageSetup setup;
  setup.SetPrinterSettings(StreamOf("first settings"));
  // The length 7 is needed: without it the text would end at the zero byte and hold just "sec".
  auto second = StreamOf(std::string("sec\0ond", 7));
  second->SetPosition(3);  // the whole stream is kept, not what follows the position
  // Ownership of the stream passes to the page setup, and the settings stored before are replaced,
  // not added to.
  setup.SetPrinterSettings(std::move(second));
  ASSERT_NE(setup.PrinterSettings(), nullptr);
  EXPECT_EQ(setup.PrinterSettings()->ToString(), std::string("sec\0ond", 7));
  setup.Scale = 50;
  setup.Reset();
  EXPECT_EQ(setup.PrinterSettings(), nullptr);
  EXPECT_EQ(setup.Scale, 100u);
}

TEST(Xc12DataWorksheetTest, CustomViewsHaveTheirOwnPrintSettingsAndAutofilter) {
  TXc12Manager manager(nullptr);
  TXc12DataWorksheet& sheet = manager.GetSheets().Add(-1);
  TXc12CustomSheetView& view = sheet.CustomSheetViews.Add();
  EXPECT_EQ(view.Scale, 100u);
  EXPECT_EQ(view.ColorId, 64u);
  ExpectDefaultMargins(view.PageMargins);
  view.PageMargins.Left = 2;
  view.RowBreaks.Add().Id = 10;
  view.AutoFilter.FilterColumns().Add().ColId = 3;
  view.PageSetup.SetPrinterSettings(StreamOf("x"));
  // Emptied on purpose: Reset has to bring the selection back to A1 and not merely leave it
  // without areas.
  view.Selection.Sqref.Clear();
  view.Reset();
  ExpectDefaultMargins(view.PageMargins);
  EXPECT_EQ(view.RowBreaks.Count(), 0);
  EXPECT_EQ(view.AutoFilter.FilterColumns().Count(), 0);
  EXPECT_EQ(view.PageSetup.PrinterSettings(), nullptr);
  EXPECT_EQ(view.Selection.Sqref.GetAsString(), "A1");
  ExpectDefaultMargins(sheet.PageMargins);  // the sheet's own stayed apart
}

// Records the kinds asked for and answers with the model's classes.
class TCountingFactory : public TXc12ClassFactory {
 public:
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind,
                                                TXLSModelObject* owner) override {
    Kinds.push_back(kind);
    // Stored in step with Kinds, so the same index in both lists describes one request as long as
    // they are cleared together.
    Owners.push_back(owner);
    return TXc12ClassFactory::CreateObject(kind, owner);
  }
  std::vector<int> Kinds;
  std::vector<TXLSModelObject*> Owners;
};

TEST(Xc12DataWorksheetTest, SheetPartsComeFromTheClassFactory) {
  TCountingFactory factory;
  TXc12Manager manager(nullptr, &factory);
  // Constructing the manager has already made requests; dropping them leaves those of the new
  // sheet.
  factory.Kinds.clear();
  factory.Owners.clear();
  TXc12DataWorksheet& sheet = manager.GetSheets().Add(-1);
  // The order matters as well as the set: the autofilter is the fourth request, which the index 3
  // below relies on.
  EXPECT_THAT(factory.Kinds,
              ::testing::ElementsAre(xokDrawing, xokHyperlinks, xokMergedCells, xokAutoFilter,
                                     xokConditionalFormats, xokDataValidations));
  EXPECT_EQ(factory.Owners[3], &sheet);  // the autofilter knows its sheet
  EXPECT_EQ(sheet.ConditionalFormats().Sheet, &sheet);

  // Owners is not cleared here, so the two lists no longer line up and the last owner is read with
  // back().
  factory.Kinds.clear();
  sheet.MergedCells().AddArea({0, 1, 0, 1});
  sheet.MergedCells().AddArea({4, 4, 2, 3});
  sheet.Hyperlinks().AddHyperlink();
  sheet.AutoFilter().FilterColumns().Add();
  sheet.ConditionalFormats().Add();
  sheet.DataValidations().Add();
  EXPECT_THAT(factory.Kinds,
              ::testing::ElementsAre(xokMergedCell, xokMergedCell, xokHyperlink,
                                     xokAutoFilterColumn, xokConditionalFormat, xokDataValidation));
  ASSERT_EQ(sheet.MergedCells().Count(), 2);
  // The areas give rows first: rows 4 to 4 with columns 2 to 3, counted from zero, read as C5:D5.
  EXPECT_EQ(sheet.MergedCells().GetAsString(), "A1:B2 C5:D5");
  // A validation is owned by its list and not directly by the sheet.
  EXPECT_EQ(factory.Owners.back(), &sheet.DataValidations());
}

TEST(Xc12DataWorksheetTest, ScenariosAndInputCells) {
  TXc12Scenarios scenarios;
  ASSERT_TRUE(scenarios.Sqref.AddRef("B2:C3"));
  scenarios.Current = 2;
  scenarios.Show = 1;
  // The reference is split into zero-based numbers: C becomes column 2 and 5 becomes row 4. The
  // cell belongs to its scenario and is gone after Clear.
  TXc12InputCell& cell = scenarios.Add().InputCells.AddCell("C5");
  EXPECT_EQ(cell.Col, 2);
  EXPECT_EQ(cell.Row, 4);
  scenarios.Clear();
  EXPECT_EQ(scenarios.Count(), 0);
  EXPECT_EQ(scenarios.Current, 0u);
  EXPECT_EQ(scenarios.Show, 0u);
  // Clear removes the scenarios and zeroes both selections but keeps the areas, so code reusing
  // the list must empty these separately.
  EXPECT_EQ(scenarios.Sqref.GetAsString(), "B2:C3");
}

}  // namespace
}  // namespace sscore
