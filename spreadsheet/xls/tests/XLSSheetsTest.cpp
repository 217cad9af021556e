#include "spreadsheet/xls/BIFF_SheetData5.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ssxls {
namespace {

constexpr TSheetOptions Bit(TSheetOption option) {
  return static_cast<TSheetOptions>(1u << option);
}

TEST(XlsSheets, DefaultNamesCountEverySheetEverMade) {
  TSheets sheets;
  sheets.Reset();
  EXPECT_EQ(sheets.GetSheet(0).Name, "Sheet1");
  sheets.Delete(0, true);  // never left empty
  ASSERT_EQ(sheets.Count(), 1);
  EXPECT_EQ(sheets.GetSheet(0).Name, "Sheet2");
  sheets.Add(0);
  EXPECT_EQ(sheets.GetSheet(1).Name, "Sheet3");
  EXPECT_EQ(sheets.SheetByName("sHEET3"), &sheets.GetSheet(1));
  EXPECT_EQ(sheets.SheetByName("Sheet1"), nullptr);
}

TEST(XlsSheets, RenamingComparesWithoutLetterCase) {
  TSheets sheets;
  TSheet& first = sheets.Add(0);
  sheets.Add(0);
  first.SetName("sheet1");  // its own name in other letter case: left as it was
  EXPECT_EQ(first.Name, "Sheet1");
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
  EXPECT_EQ(sheet.Records().WINDOW2()->Word(0), 0x04A0);
  // Options WINDOW2 has no flag for are dropped.
  sheet.SetOptions(Bit(soShowFormulas) | Bit(soFrozenPanes) | Bit(soProtected) | Bit(soR1C1Mode));
  EXPECT_EQ(sheet.Records().WINDOW2()->Word(0), 0x04A9);
  EXPECT_EQ(sheet.GetOptions(), Bit(soShowFormulas) | Bit(soFrozenPanes));

  sheet.SetWorkspaceOptions(static_cast<TWorkspaceOptions>(1u << woOutlineSymbols));
  EXPECT_EQ(sheet.Records().WSBOOL(), 0x0400);
  sheet.Records().SetWSBOOL(0x04C1);
  EXPECT_EQ(sheet.GetWorkspaceOptions(), (1u << woShowAutoBreaks) | (1u << woRowSumsBelow) |
                                             (1u << woColSumsRight) | (1u << woOutlineSymbols));

  sheet.SetZoom(150);
  sheet.SetZoomPreview(60);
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

}  // namespace
}  // namespace ssxls
