/*
 * Checks the sheet collection of an xls workbook: automatic names, lookup and renaming, the option
 * bits kept in records, what Assign copies, and a write and read of a whole book. Four of the
 * tests work on a bare TSheets. The last one registers the engine first, because there the sheets
 * are reached through a model workbook and share its state. Values set on a sheet are checked in
 * the record or model that stores them, then on a sheet of a second book filled from the written
 * bytes.
 */
#include "spreadsheet/xls/BIFF_SheetData5.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace ssxls {
namespace {

// TSheetOption values are bit numbers, so an option numbered 3 becomes the mask 8.
constexpr TSheetOptions Bit(TSheetOption option) {
  return static_cast<TSheetOptions>(1u << option);
}

TEST(XlsSheets, DefaultNamesCountEverySheetEverMade) {
  TSheets sheets;
  sheets.Reset();
  EXPECT_EQ(sheets.GetSheet(0).Name, "Sheet1");
  sheets.Delete(0, true);  // never left empty
  ASSERT_EQ(sheets.Count(), 1);
  // The replacement takes the next number of a running counter, so the name Sheet1 is not used
  // again although its sheet is gone.
  EXPECT_EQ(sheets.GetSheet(0).Name, "Sheet2");
  sheets.Add(0);
  EXPECT_EQ(sheets.GetSheet(1).Name, "Sheet3");
  EXPECT_EQ(sheets.SheetByName("sHEET3"), &sheets.GetSheet(1));
  EXPECT_EQ(sheets.SheetByName("Sheet1"), nullptr);
}

TEST(XlsSheets, RenamingComparesWithoutLetterCase) {
  TSheets sheets;
  // This reference is used after the second Add, so the collection must not move its sheets when
  // it grows.
  TSheet& first = sheets.Add(0);
  sheets.Add(0);
  first.SetName("sheet1");  // its own name in other letter case: left as it was
  EXPECT_EQ(first.Name, "Sheet1");
  // The duplicate check skips the sheet itself but finds Sheet2. The message quotes the name as it
  // was asked for, not as it is stored.
  EXPECT_THAT([&] { first.SetName("SHEET2"); },
              testing::ThrowsMessage<ESpreadsheetXls>(
                  testing::StrEq("Sheet name \"SHEET2\" allready exists")));
  first.SetName("Data");
  EXPECT_EQ(first.Name, "Data");
}

TEST(XlsSheets, OptionsLiveInTheRecordList) {
  TSheets sheets;
  TSheet& sheet = sheets.Add(0);
  EXPECT_EQ(sheet.GetOptions(), Bit(soGridlines) | Bit(soRowColHeadings) | Bit(soShowZeros));
  sheet.SetOptions(0);
  // With each option off, 0x0400, 0x0080 and 0x0020 remain: SetOptions keeps WINDOW2 bits that
  // belong to no option.
  EXPECT_EQ(sheet.Records().WINDOW2()->Word(0), 0x04A0);
  // Options WINDOW2 has no flag for are dropped.
  sheet.SetOptions(Bit(soShowFormulas) | Bit(soFrozenPanes) | Bit(soProtected) | Bit(soR1C1Mode));
  // 0x04A0 plus 0x0001 for formulas and 0x0008 for frozen panes.
  EXPECT_EQ(sheet.Records().WINDOW2()->Word(0), 0x04A9);
  EXPECT_EQ(sheet.GetOptions(), Bit(soShowFormulas) | Bit(soFrozenPanes));

  sheet.SetWorkspaceOptions(static_cast<TWorkspaceOptions>(1u << woOutlineSymbols));
  EXPECT_EQ(sheet.Records().WSBOOL(), 0x0400);
  // 0x04C1 is 0x0400 + 0x0080 + 0x0040 + 0x0001, one bit for each of the four options expected.
  sheet.Records().SetWSBOOL(0x04C1);
  EXPECT_EQ(sheet.GetWorkspaceOptions(), (1u << woShowAutoBreaks) | (1u << woRowSumsBelow) |
                                             (1u << woColSumsRight) | (1u << woOutlineSymbols));

  sheet.SetZoom(150);
  sheet.SetZoomPreview(60);
  // The two zooms have separate places, so the preview's 60 must leave the 150 alone.
  EXPECT_EQ(sheet.Records().WINDOW2()->Word(12), 150);
  EXPECT_EQ(sheet.GetZoomPreview(), 60);
  sheet.SetDefaultColWidth(12);
  EXPECT_EQ(sheet.GetDefaultColWidth(), 12);
}

TEST(XlsSheets, AssignTakesTheSettingsButNotTheName) {
  TSheets sheets;
  TSheet& source = sheets.Add(0);
  TSheet& target = sheets.Add(0);
  source.SetOptions(Bit(soShowFormulas) | Bit(soShowZeros));
  source.SetWorkspaceOptions(static_cast<TWorkspaceOptions>(1u << woFitToPage));
  source.SetZoom(75);
  source.SetZoomPreview(40);
  source.SetDefaultColWidth(14);
  source.Hidden = hsVeryHidden;
  target.Assign(source);
  EXPECT_EQ(target.GetOptions(), Bit(soShowFormulas) | Bit(soShowZeros));
  EXPECT_EQ(target.GetWorkspaceOptions(), 1u << woFitToPage);
  EXPECT_EQ(target.GetZoom(), 75);
  EXPECT_EQ(target.GetZoomPreview(), 40);
  EXPECT_EQ(target.GetDefaultColWidth(), 14);
  EXPECT_EQ(target.Hidden, hsVeryHidden);
  EXPECT_EQ(target.Name, "Sheet2");
}

// The pane, the selection, the merged cells and the protection of an xls sheet are views of its
// model sheet: what is set through them is what a written workbook holds, and a read fills them.
TEST(XlsSheets, PaneSelectionMergedCellsAndProtectionAreTheModelSheets) {
  RegisterXlsEngine();
  // A failing ASSERT returns from the test at once; the destructor still unregisters the engine
  // for the tests that follow.
  struct TUnregister {
    ~TUnregister() { sscore::RegisterXlsState(nullptr); }
  } unregister;
  sscore::TTessaroon5 book;
  book.SetVersion(ssruntime::xvExcel97);
  book.Add();
  TSheets& sheets = XlsDocument(book)->Sheets();
  TSheet& first = sheets.GetSheet(0);
  EXPECT_EQ(first.Pane().PaneType(), ptNone);
  EXPECT_EQ(first.SelectedAreas().Count(), 1) << "A1";
  first.Pane().SetPaneType(ptFrozen);
  first.Pane().SetSplitColX(1);
  first.Pane().SetSplitRowY(2);
  first.Pane().SetLeftCol(1);
  first.Pane().SetTopRow(2);
  first.Pane().SetActivePane(sscore::kPaneBottomRight);
  // Arguments are column, then row. SelectCell replaces the initial A1, and AddCell appends an
  // area and makes its cell the active one.
  first.SelectedAreas().SelectCell(3, 4);
  first.SelectedAreas().AddCell(5, 6);
  // Zero-based rows come first, then columns: this is A11:C12 and the next area is B12:D13. They
  // share B12:C12, and A11:D13 spans both.
  first.ModelMergedCells().AddArea(ssruntime::TXLSCellArea{10, 11, 0, 2});
  // Areas that share cells (as the model takes them, one added after the other) go to the file
  // as the one area that spans them: a file whose merged areas overlap is a damaged one.
  first.ModelMergedCells().AddArea(ssruntime::TXLSCellArea{11, 12, 1, 3});
  first.SetSheetProtection(
      static_cast<TSheetProtections>(1u << spSelectLockedCells | 1u << spSelectUnlockedCells));
  EXPECT_TRUE(book.GetItems(0).Model().SheetProtection.SelectLockedCells);
  EXPECT_FALSE(book.GetItems(0).Model().SheetProtection.FormatCells);
  first.RecalcFormulas = false;

  TSheet& second = sheets.GetSheet(1);
  // Assign already joins the overlapping areas, in the sheet's own list and in the model's.
  second.Assign(first);
  EXPECT_EQ(second.MergedCells.Count(), 1);
  ASSERT_EQ(second.ModelMergedCells().Count(), 1);
  EXPECT_EQ(second.ModelMergedCells()[0].GetAsString(), "A11:D13");
  EXPECT_EQ(second.GetSheetProtection(), first.GetSheetProtection());
  EXPECT_FALSE(second.RecalcFormulas);

  ssruntime::TMemoryStream stream;
  book.WriteToStream(stream);
  stream.SetPosition(0);
  sscore::TTessaroon5 read;
  read.ReadFromStream(stream);
  TSheet& back = XlsDocument(read)->Sheets().GetSheet(0);
  EXPECT_EQ(back.Pane().PaneType(), ptFrozen);
  EXPECT_EQ(std::make_tuple(back.Pane().SplitColX(), back.Pane().SplitRowY(), back.Pane().LeftCol(),
                            back.Pane().TopRow()),
            std::make_tuple(1, 2, 1, 2));
  ASSERT_EQ(back.SelectedAreas().Count(), 2);
  EXPECT_EQ(back.SelectedAreas().GetItems(0).Col1, 3);
  EXPECT_EQ(std::make_pair(back.SelectedAreas().ActiveCol(), back.SelectedAreas().ActiveRow()),
            std::make_pair(5, 6));
  ASSERT_EQ(back.ModelMergedCells().Count(), 1);
  EXPECT_EQ(back.ModelMergedCells()[0].GetAsString(), "A11:D13");
  ASSERT_EQ(back.MergedCells.Count(), 1) << "the sheet's own list, read from MERGEDCELLS";
  EXPECT_EQ(back.MergedCells.Items(0).Col2, 3);
  EXPECT_EQ(XlsDocument(read)->Sheets().GetSheet(1).ModelMergedCells().Count(), 1);

  back.Clear();
  EXPECT_EQ(back.Pane().PaneType(), ptNone);
  EXPECT_EQ(back.SelectedAreas().Count(), 0) << "no area at all, unlike a new sheet";
  EXPECT_EQ(back.MergedCells.Count(), 0);
  EXPECT_EQ(back.ModelMergedCells().Count(), 0);
  // A cleared sheet has the full set of protection flags, not an empty one.
  EXPECT_EQ(back.GetSheetProtection(), kAllSheetProtections);
  EXPECT_EQ(back.Name, "Sheet1");
}

}  // namespace
}  // namespace ssxls
