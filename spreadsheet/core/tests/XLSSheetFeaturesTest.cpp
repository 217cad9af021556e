// Sheet features through the XLSX writer and reader: a workbook's selected tab, data bars whose
// value objects have no value, hyperlinks inside and outside the workbook, and settings that
// must come back as they were written.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSAutofilter5.h"
#include "spreadsheet/core/api/XLSCondFormat5.h"
#include "spreadsheet/core/api/XLSHyperlinks5.h"
#include "spreadsheet/core/api/XLSValidate5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;

// Serializes the whole book and returns the text of one sheet part. Parts are numbered from 1
// while GetItems counts from 0, so number 2 is the sheet at GetItems(1). Every call writes the
// book anew, so a test can change the model between two calls and compare the results. When the
// part is missing, the placeholder text is what a failed expectation prints.
std::string SheetPart(TTessaroon5& book, int number) {
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  // The archive is read through the same stream that was just written, so the position has to go
  // back to the start first.
  bytes.SetPosition(0);
  ssruntime::TXLSZipArchive zip;
  zip.OpenRead(bytes);
  const int index = zip.IndexOf("xl/worksheets/sheet" + std::to_string(number) + ".xml");
  if (index < 0) return "(no sheet part)";
  ssruntime::TXLSOwnerStream stream(zip.GetItems(index));
  // ReadBuffer fills memory that already exists, so the string gets the full size of the part
  // beforehand.
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  stream.ReadBuffer(text.data(), text.size());
  // Without carriage returns the searched fragments do not depend on the kind of line end in the
  // part.
  std::erase(text, '\r');
  return text;
}

// Written, then read into a fresh workbook.
void WriteAndRead(TTessaroon5& book, TTessaroon5& read) {
  // Only what reaches these bytes can turn up in the second workbook, so its checks cover the
  // writer and the reader together.
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  bytes.SetPosition(0);
  read.ReadFromStream(bytes);
}

// The collections hand out model types. The casts show that the objects a component's sheet
// creates are really the API classes, since a plain model object would give a null pointer here.
TEST(XLSSheetFeaturesTest, TheComponentsSheetsHoldTheApiClasses) {
  TTessaroon5 book;
  TXc12DataWorksheet& model = book.GetItems(0).Model();
  EXPECT_NE(dynamic_cast<TXLSHyperlink*>(&model.Hyperlinks().AddHyperlink()), nullptr);
  EXPECT_NE(dynamic_cast<TXLSAutofilter*>(&model.AutoFilter()), nullptr);
  EXPECT_NE(dynamic_cast<TXLSAutofilterColumn*>(&model.AutoFilter().FilterColumns().Add()),
            nullptr);
  auto* format = dynamic_cast<TXLSConditionalFormat*>(&model.ConditionalFormats().Add());
  // An ASSERT, not an EXPECT, because the pointer is dereferenced from the next line on.
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->Sheet, &model);
  auto* validation = dynamic_cast<TXLSDataValidation*>(&model.DataValidations().Add());
  ASSERT_NE(validation, nullptr);

  // Including an area cuts a format's areas down to it and leaves a validation's alone.
  ASSERT_TRUE(format->Sqref.AddRef("A1:D4"));
  ASSERT_TRUE(validation->Sqref.AddRef("A1:D4"));
  format->IncludeArea({0, 1, 0, 1});  // rows 0-1, columns 0-1
  validation->IncludeArea({0, 1, 0, 1});
  EXPECT_EQ(format->Sqref.GetAsString(), "A1:B2");
  EXPECT_EQ(validation->Sqref.GetAsString(), "A1:D4");
}

// A sheet's validations and conditional formats copied onto another sheet's items: the copies
// keep their own sheet, take every field, area and rule, and are written with that sheet.
TEST(XLSSheetFeaturesTest, ValidationsAndFormatsCopyToAnotherSheet) {
  TTessaroon5 book;
  // This reference is taken before the second sheet is added and used afterwards, so adding a
  // sheet must leave the existing models where they are.
  TXc12DataWorksheet& source = book.GetItems(0).Model();
  TXc12DataWorksheet& target = book.Add().Model();
  TXc12DataValidation& validation = source.DataValidations().Add();
  validation.Type = 1;  // whole numbers
  validation.Operator = 0;
  validation.Formula1 = "1";
  validation.Formula2 = "10";
  validation.Prompt = "one to ten";
  ASSERT_TRUE(validation.Sqref.AddRef("B2:B9"));
  TXc12ConditionalFormatting& format = source.ConditionalFormats().Add();
  ASSERT_TRUE(format.Sqref.AddRef("C1:C5"));
  TXc12CfRule& rule = format.Rules.Add();
  rule.Type = 1;  // cell is
  rule.Operator = 3;
  rule.Priority = 1;
  rule.SerFormulas(0, "5");

  // The item is created in the target's own collection first and then filled, so Assign has to
  // copy the contents without changing which sheet the item belongs to.
  target.DataValidations().Add().Assign(validation);
  // Cast to a reference, so an item of another class ends the test with std::bad_cast instead of
  // going on with a null pointer.
  auto& copied = dynamic_cast<TXLSConditionalFormat&>(target.ConditionalFormats().Add());
  copied.Assign(format);
  EXPECT_EQ(copied.Sheet, &target);
  // An Assign that emptied its own rules before copying would lose them when source and
  // destination are the same object; the count of 1 below rules that out.
  copied.Assign(copied);  // onto itself: unchanged
  ASSERT_EQ(copied.Rules.Count(), 1);

  TTessaroon5 read;
  WriteAndRead(book, read);
  // Both sheets must show the same values: sheet 1 that the copy arrived and was written with its
  // new owner, sheet 0 that copying took nothing from the source.
  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    TXc12DataWorksheet& model = read.GetItems(sheet).Model();
    ASSERT_EQ(model.DataValidations().Count(), 1);
    const auto& back = static_cast<const TXc12DataValidation&>(model.DataValidations().GetItems(0));
    EXPECT_EQ(back.Sqref.GetAsString(), "B2:B9");
    // The three texts are joined with commas so that one comparison covers them all and a failure
    // prints them together.
    EXPECT_EQ(back.Formula1 + "," + back.Formula2 + "," + back.Prompt, "1,10,one to ten");
    ASSERT_EQ(model.ConditionalFormats().Count(), 1);
    const auto& cf =
        static_cast<const TXc12ConditionalFormatting&>(model.ConditionalFormats().GetItems(0));
    EXPECT_EQ(cf.Sqref.GetAsString(), "C1:C5");
    ASSERT_EQ(cf.Rules.Count(), 1);
    EXPECT_EQ(cf.Rules.GetItems(0).GetFormulas(0), "5");
  }
}

TEST(XLSSheetFeaturesTest, TheActiveSheetIsSelectedWhenNoSheetIs) {
  TTessaroon5 book;
  book.Add();
  // Nothing selected: the first sheet's view is written with its tab selected, the others not.
  EXPECT_NE(SheetPart(book, 1).find("<sheetView tabSelected=\"1\""), std::string::npos)
      << SheetPart(book, 1);
  // The search is for the bare attribute name, so even a tabSelected="0" on the second sheet would
  // fail.
  EXPECT_EQ(SheetPart(book, 2).find("tabSelected"), std::string::npos) << SheetPart(book, 2);
  // A sheet that holds the selection keeps it alone.
  book.GetItems(1).Model().SheetViews.GetItems(0).TabSelected = true;
  // The first sheet was written as selected a moment ago. That it no longer is shows that the
  // writer's fallback choice is made for each write and is not stored in the model.
  EXPECT_EQ(SheetPart(book, 1).find("tabSelected"), std::string::npos);
  EXPECT_NE(SheetPart(book, 2).find("tabSelected=\"1\""), std::string::npos);
}

// Each case sets the two ends of a data bar, checks the exact XML and then reads the values back.
// The types min and max are written without a val attribute, while a num of "0" must keep its
// val="0" and not be taken for a missing value.
TEST(XLSSheetFeaturesTest, DataBarsKeepValueObjectsWithoutValues) {
  struct TCase {
    std::uint8_t MinType;
    std::string MinVal;
    std::uint8_t MaxType;
    std::string MaxVal;
    std::string Written;
  };
  const TCase cases[] = {
      {xlsx::kST_CfvoType_min, "", xlsx::kST_CfvoType_max, "",
       "<cfvo type=\"min\" /><cfvo type=\"max\" />"},
      {xlsx::kST_CfvoType_num, "0", xlsx::kST_CfvoType_max, "",
       "<cfvo type=\"num\" val=\"0\" /><cfvo type=\"max\" />"},
      {xlsx::kST_CfvoType_percentile, "10", xlsx::kST_CfvoType_formula, "$A$1",
       "<cfvo type=\"percentile\" val=\"10\" /><cfvo type=\"formula\" val=\"$A$1\" />"},
  };
  for (const TCase& c : cases) {
    TTessaroon5 book;
    TXc12ConditionalFormatting& format = book.GetItems(0).Model().ConditionalFormats().Add();
    ASSERT_TRUE(format.Sqref.AddRef("A1:A5"));
    TXc12CfRule& rule = format.Rules.Add();
    rule.Type = xlsx::kST_CfType_dataBar;
    rule.Priority = 1;
    rule.DataBar.Min.Type = c.MinType;
    rule.DataBar.Min.Val = c.MinVal;
    rule.DataBar.Max.Type = c.MaxType;
    rule.DataBar.Max.Val = c.MaxVal;
    const std::string xml = SheetPart(book, 1);
    // Putting the opening tag directly before the expected text also fixes the order: the minimum
    // comes first and the maximum follows with nothing in between.
    EXPECT_NE(xml.find("<dataBar>" + c.Written), std::string::npos) << xml;

    TTessaroon5 read;
    WriteAndRead(book, read);
    ASSERT_EQ(read.NotWritable(), "");
    const TXc12CfRule& back =
        read.GetItems(0).Model().ConditionalFormats().GetItems(0).Rules.GetItems(0);
    EXPECT_EQ(back.DataBar.Min.Type, c.MinType);
    EXPECT_EQ(back.DataBar.Min.Val, c.MinVal);
    EXPECT_EQ(back.DataBar.Max.Type, c.MaxType);
    EXPECT_EQ(back.DataBar.Max.Val, c.MaxVal);
  }
}

TEST(XLSSheetFeaturesTest, HyperlinksKeepTheirTargetsAndWhereTheyLead) {
  struct TCase {
    bool Inside;
    std::string Address;  // the target, or the place in the workbook
    std::string Location;
  };
  // A target is kept as the file has it: no second escaping of "#", "+" or "%". A place in the
  // workbook stays one even when its text is no reference the workbook knows, and a target
  // whose text looks like a reference still leaves the workbook.
  const TCase cases[] = {
      {false, "https://example.com/a%20b?x=1+2#frag", ""},
      {false, "https://example.com/page", "part"},
      {false, "Sheet1!A1", ""},
      {false, "mailto:someone@example.com?subject=a b", ""},
      {true, "Sheet1!B2", ""},
      {true, "NoSuchName", ""},
  };
  TTessaroon5 book;
  TXc12Hyperlinks& links = book.GetItems(0).Model().Hyperlinks();
  int row = 0;
  for (const TCase& c : cases) {
    TXc12Hyperlink& link = links.AddHyperlink();
    // The row goes up within this call, so the display text below counts from 1: the link in row 0
    // is "shown 1".
    link.SetCell(0, row++);
    link.SetStoredAddress(c.Address);
    // The kind is given explicitly because the text can not decide it: "Sheet1!A1" is used here as
    // an outside target and "Sheet1!B2" as a place in the workbook.
    link.SetKind(c.Inside ? kHyperlinkWorkbook : kHyperlinkUrl);
    link.SetLocation(c.Location);
    link.SetDisplay("shown " + std::to_string(row));
  }
  TTessaroon5 read;
  WriteAndRead(book, read);
  ASSERT_EQ(read.NotWritable(), "");
  const TXc12Hyperlinks& back = read.GetItems(0).Model().Hyperlinks();
  // The loop below indexes the cases by link number, so a differing count must end the test first.
  ASSERT_EQ(back.Count(), static_cast<int>(std::size(cases)));
  // Links are expected in the order they were added, which makes the index the case number and the
  // row at once.
  for (int index = 0; index < back.Count(); ++index) {
    const TCase& c = cases[index];
    const TXc12Hyperlink& link = back.Items(index);
    EXPECT_EQ(link.Address(), c.Address);
    EXPECT_EQ(link.Kind() == kHyperlinkWorkbook, c.Inside) << c.Address;
    // For a link inside the workbook the address and the location are the same thing after
    // reading: the case "Sheet1!B2" sets an empty location and gets "Sheet1!B2" back.
    EXPECT_EQ(link.Location(), c.Inside ? c.Address : c.Location);
    EXPECT_EQ(link.Display(), "shown " + std::to_string(index + 1));
    EXPECT_EQ(link.GetRow1(), index);
  }
}

// Fills one sheet with settings of many kinds, then reads them back in a single round trip. Each
// value set here is independent of the others, so a new setting needs one line above the write and
// one check below it.
TEST(XLSSheetFeaturesTest, SettingsComeBackAsWritten) {
  TTessaroon5 book;
  TXc12DataWorksheet& model = book.GetItems(0).Model();
  model.SheetProtection.Sheet = true;
  model.SheetProtection.FormatCells = false;
  model.SheetProtection.AlgorithmName = "SHA-512";
  model.SheetProtection.HashValue = "aGFzaA==";
  model.SheetProtection.SaltValue = "c2FsdA==";
  model.SheetProtection.SpinCount = "100000";
  // The text contains something that looks like an escape. If the reader decoded it without the
  // writer having escaped it, "_x005F_x0041_" would come back as "_x0041_".
  model.HeaderFooter.OddHeader = "&LLeft _x005F_x0041_ &P";
  model.HeaderFooter.DifferentFirst = true;
  model.HeaderFooter.FirstFooter = "first";
  TXc12Break& manual = model.RowBreaks.Add();
  manual.Id = 10;
  manual.Max = 16383;
  manual.Man = true;
  // The second break leaves Man unset, so the counts in the XML differ: two breaks, one of them
  // manual.
  model.RowBreaks.Add().Id = 20;
  TXc12SheetView& view = model.SheetViews.GetItems(0);
  view.Pane.Present = true;
  view.Pane.YSplit = 1;
  // The order is first row, last row, first column, last column, counted from 0. With one row
  // split off at the top, A2 is the first cell of the lower pane.
  view.Pane.TopLeftCell = {1, 1, 0, 0};  // A2
  view.Pane.ActivePane = kPaneBottomLeft;
  view.Pane.State = kPaneFrozen;
  // The view of a new sheet already has a selection, which is moved to the pane made active above.
  view.Selections.GetItems(0).Pane = kPaneBottomLeft;
  TXc12DataValidation& validation = model.DataValidations().Add();
  validation.Type = 3;  // list
  // The inner quotes belong to the formula: they mark a list typed in place, as opposed to a
  // reference to cells.
  validation.Formula1 = "\"a,b\"";
  ASSERT_TRUE(validation.Sqref.AddRef("B2:B9"));
  ASSERT_TRUE(validation.Sqref.AddRef("D4"));
  // These two settings belong to the collection of validations, not to a single one.
  model.DataValidations().DisablePrompts = true;
  model.DataValidations().XWindow = 7;

  const std::string xml = SheetPart(book, 1);
  // The match is exact, including the space the writer puts before the closing bracket.
  EXPECT_NE(xml.find("<rowBreaks count=\"2\" manualBreakCount=\"1\" >"), std::string::npos) << xml;
  TTessaroon5 read;
  WriteAndRead(book, read);
  ASSERT_EQ(read.NotWritable(), "");
  const TXc12DataWorksheet& back = read.GetItems(0).Model();
  EXPECT_TRUE(back.SheetProtection.Sheet);
  EXPECT_FALSE(back.SheetProtection.FormatCells);
  EXPECT_EQ(back.SheetProtection.HashValue, "aGFzaA==");
  EXPECT_EQ(back.SheetProtection.SaltValue, "c2FsdA==");
  EXPECT_EQ(back.SheetProtection.SpinCount, "100000");
  EXPECT_EQ(back.HeaderFooter.OddHeader, "&LLeft _x005F_x0041_ &P");
  EXPECT_TRUE(back.HeaderFooter.DifferentFirst);
  EXPECT_EQ(back.HeaderFooter.FirstFooter, "first");
  ASSERT_EQ(back.RowBreaks.Count(), 2);
  EXPECT_EQ(back.RowBreaks.GetItems(0).Id, 10u);
  EXPECT_TRUE(back.RowBreaks.GetItems(0).Man);
  // Checks that the flag of the first break does not carry over to the next one while reading.
  EXPECT_FALSE(back.RowBreaks.GetItems(1).Man);
  const TXc12Pane& pane = back.SheetViews.GetItems(0).Pane;
  EXPECT_TRUE(pane.Present);
  EXPECT_EQ(pane.YSplit, 1);
  EXPECT_EQ(pane.TopLeftCell.Row1, 1);
  EXPECT_EQ(pane.State, kPaneFrozen);
  EXPECT_EQ(back.SheetViews.GetItems(0).Selections.GetItems(0).Pane, kPaneBottomLeft);
  ASSERT_EQ(back.DataValidations().Count(), 1);
  // The areas added by two calls come back as one list, separated by a space and in the order they
  // were added.
  EXPECT_EQ(back.DataValidations().GetItems(0).Sqref.GetAsString(), "B2:B9 D4");
  EXPECT_EQ(back.DataValidations().GetItems(0).Formula1, "\"a,b\"");
  EXPECT_TRUE(back.DataValidations().DisablePrompts);
  EXPECT_EQ(back.DataValidations().XWindow, 7u);
}

}  // namespace
}  // namespace sscore
