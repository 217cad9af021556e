// The API's settings objects over the model: frozen panes, page breaks, sheet passwords, the
// active sheet, the calculation options, the format command, and the objects a sheet hands
// out by class.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSCmdFormat5.h"
#include "spreadsheet/core/api/XLSFormattedObj5.h"
#include "spreadsheet/core/api/XLSSheetWrappers5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/UStream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sscore {
namespace {

// Round trip through memory. The stream stands at its end after the write, so it must go back to 0
// or the read would start past the package. The caller owns both workbooks, and `book` can still
// be inspected beside `read`.
void WriteAndRead(TTessaroon5& book, TTessaroon5& read) {
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  bytes.SetPosition(0);
  read.ReadFromStream(bytes);
}

TEST(XLSSheetWrappersTest, FreezingChoosesThePaneAndKeepsOneSelection) {
  struct TCase {
    int Col, Row;
    std::uint8_t ActivePane;
  };
  // The frozen columns and rows choose the active pane: both give bottom right, columns alone (2,
  // 0) top right, rows alone (0, 3) bottom left, and 0, 0 unfreezes and leaves top left.
  for (const TCase& c : {TCase{1, 1, kPaneBottomRight}, TCase{2, 0, kPaneTopRight},
                         TCase{0, 3, kPaneBottomLeft}, TCase{0, 0, kPaneTopLeft}}) {
    SCOPED_TRACE(std::to_string(c.Col) + "," + std::to_string(c.Row));
    TTessaroon5 book;
    TXLSWorksheet& sheet = book.GetItems(0);
    // Starting from a pane frozen at 4, 4 makes each case change an existing state, so 0, 0 has
    // something to undo and stale selections would show up in the count below.
    sheet.Pane().Freeze(4, 4);  // three more panes' worth of selections to tidy up
    TXc12SheetView& view = sheet.Model().SheetViews.GetItems(0);
    view.Selections.Add().Pane = kPaneTopRight;
    view.Selections.Add().Pane = kPaneBottomLeft;
    sheet.Pane().Freeze(c.Col, c.Row);
    EXPECT_EQ(view.Pane.ActivePane, c.ActivePane);
    EXPECT_EQ(sheet.Pane().Frozen(), c.Col != 0 || c.Row != 0);
    EXPECT_EQ(sheet.Pane().FrozenCols(), c.Col);
    EXPECT_EQ(sheet.Pane().FrozenRows(), c.Row);
    // The one selection left must belong to the active pane, whichever panes the old ones named.
    ASSERT_EQ(view.Selections.Count(), 1);
    EXPECT_EQ(view.Selections.GetItems(0).Pane, c.ActivePane);

    TTessaroon5 read;
    WriteAndRead(book, read);
    EXPECT_EQ(read.GetItems(0).Pane().FrozenCols(), c.Col);
    EXPECT_EQ(read.GetItems(0).Pane().FrozenRows(), c.Row);
  }
  TTessaroon5 book;
  // Columns count from 0 to 16383, so 16384 is the first one refused.
  EXPECT_THROW(book.GetItems(0).Pane().Freeze(16384, 0), ESpreadsheetCore);
  EXPECT_THROW(book.GetItems(0).Pane().Freeze(0, -1), ESpreadsheetCore);
}

TEST(XLSSheetWrappersTest, ABreakReadAsAutomaticStaysAutomatic) {
  TTessaroon5 book;
  // The break goes straight into the model with Man untouched, because AddHorizPagebreak would
  // make a manual one. Id is the row, and Max the last column the break spans.
  TXc12Break& automatic = book.GetItems(0).Model().RowBreaks.Add();
  automatic.Id = 40;
  automatic.Max = 16383;
  TTessaroon5 read;
  WriteAndRead(book, read);

  TXLSPrintSettings& print = read.GetItems(0).PrintSettings();
  ASSERT_EQ(print.HorizPagebreakCount(), 1);
  EXPECT_FALSE(print.HorizPagebreak(0).GetManual());
  EXPECT_FALSE(read.GetItems(0).Model().RowBreaks.GetItems(0).Man);

  // Added breaks keep the list in row order; one on the automatic break makes it manual.
  print.AddHorizPagebreak(60);
  // Added out of order on purpose: 60 and then 10 around the existing 40 must give 10, 40, 60,
  // which moves the automatic break from index 0 to index 1.
  print.AddHorizPagebreak(10);
  ASSERT_EQ(print.HorizPagebreakCount(), 3);
  EXPECT_EQ(print.HorizPagebreak(0).GetPosition(), 10);
  EXPECT_EQ(print.HorizPagebreak(1).GetPosition(), 40);
  EXPECT_FALSE(print.HorizPagebreak(1).GetManual());
  // A position already in the list is not added twice: the count stays 3 and only the flag of the
  // existing break changes.
  print.AddHorizPagebreak(40);
  EXPECT_EQ(print.HorizPagebreakCount(), 3);
  EXPECT_TRUE(print.HorizPagebreak(1).GetManual());
  print.AddVertPagebreak(3);
  // A column break spans rows, so its Max is the last row index, 1048576 - 1, where a row break
  // has the last column index.
  EXPECT_EQ(read.GetItems(0).Model().ColBreaks.GetItems(0).Max, 1048575u);
  // Position 0 is refused since no row lies before it to break from; for columns 16384 is past the
  // last index.
  EXPECT_THROW(print.AddHorizPagebreak(0), ESpreadsheetCore);
  EXPECT_THROW(print.AddVertPagebreak(16384), ESpreadsheetCore);
}

TEST(XLSSheetWrappersTest, SheetPasswordsHashAsFilesKeepThem) {
  // Hashes as another program computes them for the same passwords.
  const std::pair<const char*, std::uint16_t> cases[] = {{"", 0},
                                                         {"a", 0xCE88},
                                                         {"abc", 0xCC1A},
                                                         {"s3cret", 0xDBFF},
                                                         {"password", 0x83AF},
                                                         {"xxxxxxxxxxxxxxx", 0xCE44}};
  // The empty password hashes to 0, the same value the model holds after Unprotect below.
  for (const auto& [password, hash] : cases)
    EXPECT_EQ(LegacyPasswordHash(password), hash) << password;

  TTessaroon5 book;
  TXc12SheetProtection& model = book.GetItems(0).Model().SheetProtection;
  // Stands for a hash that came with a file, so that Protect has something to discard.
  model.HashValue = "kept";
  book.GetItems(0).Protection().Protect("abc");
  EXPECT_TRUE(model.Sheet);
  EXPECT_EQ(model.Password, 0xCC1A);
  EXPECT_TRUE(model.HashValue.empty());  // the file's hash was of the old password
  book.GetItems(0).Protection().Unprotect();
  EXPECT_FALSE(model.Sheet);
  EXPECT_EQ(model.Password, 0);
}

TEST(XLSSheetWrappersTest, TheActiveSheetIsTheOnlySelectedTab) {
  TTessaroon5 book;
  book.Add();
  book.Add();
  // The first tab is selected beforehand, so the loop below also proves that SetActiveSheet clears
  // the other sheets' flags. It takes the sheet list because the flag lives in each sheet's view,
  // while the active index belongs to the workbook data.
  book.GetItems(0).Model().SheetViews.GetItems(0).TabSelected = true;
  book.WorkbookData().SetActiveSheet(2, book.GetManager().GetSheets());
  EXPECT_EQ(book.WorkbookData().GetActiveSheet(), 2);
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(book.GetItems(index).Model().SheetViews.GetItems(0).TabSelected, index == 2);
  // With three sheets the valid indexes are 0 to 2.
  EXPECT_THROW(book.WorkbookData().SetActiveSheet(3, book.GetManager().GetSheets()),
               ESpreadsheetCore);

  TTessaroon5 read;
  WriteAndRead(book, read);
  EXPECT_EQ(read.WorkbookData().GetActiveSheet(), 2);
}

TEST(XLSSheetWrappersTest, OptionsAndTheFormatCommandStartOverOnClear) {
  TTessaroon5 book;
  // This reference and `format` below are used again after Clear, so Clear has to reset these
  // objects in place rather than replace them.
  TXLSOptionsDialog& options = book.Options();
  options.SetShowComments(true);
  options.SetCalcMode(kCalcManual);
  // The calculation mode is written through to the workbook model, and a value outside the known
  // modes throws.
  EXPECT_EQ(book.GetManager().GetWorkbook().CalcPr.CalcMode, kCalcManual);
  EXPECT_THROW(options.SetCalcMode(3), ESpreadsheetCore);
  EXPECT_EQ(options.GetView(), 0);

  TXLSCmdFormat& format = book.CmdFormat();
  format.MarkAlignment(cafWrapText);
  format.SetBorderSide(cbsLeft, true);
  format.SetLocked(false);
  format.Font().SetSize(20);
  book.Clear(1);
  EXPECT_FALSE(options.GetShowComments());
  EXPECT_FALSE(format.AlignmentChanged(cafWrapText));
  EXPECT_EQ(format.BorderSide(cbsLeft), kCmdFormatNotSet);
  EXPECT_EQ(format.Locked(), kCmdFormatNotSet);
  EXPECT_EQ(format.ChangeCount(), 0);
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  // The size 20 set above is gone: the command's font is back to the values of the style sheet's
  // default font, except that its colour is unassigned.
  EXPECT_EQ(format.Font().GetSize(), styles.Fonts().GetDefault()->GetSize());
  EXPECT_EQ(format.Font().GetName(), styles.Fonts().GetDefault()->GetName());
  EXPECT_EQ(format.Font().GetColor().ColorType, ssruntime::exctUnassigned);
  EXPECT_EQ(format.NumberFormat().GetValue(), styles.NumFmts().GetDefault()->GetValue());
  // The command's format refers to the command's own font, not to the style sheet's default, and
  // is tied to no XF.
  EXPECT_EQ(format.Format().GetFont(), &format.Font());
  EXPECT_EQ(format.Format().GetXF(), nullptr);
  for (int part = 0; part < kCmdFormatPartCount; ++part)
    EXPECT_FALSE(format.PartChanged(static_cast<TXLSCmdFormatPart>(part)));
}

TEST(XLSSheetWrappersTest, FormatColoursMarkTheirParts) {
  TTessaroon5 book;
  TXLSCmdFormat& format = book.CmdFormat();
  format.FontColor().SetRGB(0x112233);
  EXPECT_TRUE(format.FontChanged(cffColor));
  EXPECT_FALSE(format.FontChanged(cffSize));
  EXPECT_TRUE(format.PartChanged(cfpFont));
  // SetRGB takes a colour without alpha and stores it opaque: 0x112233 becomes 0xFF112233.
  // ColorRef holds the same colour with red in the low byte, hence 0x332211.
  EXPECT_EQ(format.Font().GetColor().RGB, 0xFF112233u);
  EXPECT_EQ(format.Font().GetColor().ColorRef, 0x332211u);

  // A foreground colour makes a fill without pattern solid, but leaves a chosen pattern.
  ASSERT_EQ(format.Fill().GetPatternType(), efpNone);
  format.FillForeground().SetRGB(0xFF0000);
  EXPECT_EQ(format.Fill().GetPatternType(), efpSolid);
  EXPECT_TRUE(format.PartChanged(cfpFill));
  EXPECT_FALSE(format.FillChanged(cflBackground));
  format.SetFillPattern(efpDarkGrid);
  format.FillForeground().SetRGB(0x00FF00);
  EXPECT_EQ(format.Fill().GetPatternType(), efpDarkGrid);
  // A background colour marks all three fill settings.
  format.Reset();
  // Reset has cleared the earlier marks and the dark grid, so all three marks come from this one
  // call. Unlike a foreground colour, a background colour leaves the pattern at none.
  format.FillBackground().SetRGB(0x0000FF);
  EXPECT_TRUE(format.FillChanged(cflPattern));
  EXPECT_TRUE(format.FillChanged(cflForeground));
  EXPECT_TRUE(format.FillChanged(cflBackground));
  EXPECT_EQ(format.Fill().GetPatternType(), efpNone);
}

TEST(XLSSheetWrappersTest, ASheetHandsOutItsObjectsByClass) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  EXPECT_EQ(sheet.GetObjectOfClass<TXc12DataWorksheet>(), &sheet.Model());
  EXPECT_EQ(sheet.GetObjectOfClass<TXLSColumns>(), &sheet.Columns());
  EXPECT_EQ(sheet.GetObjectOfClass<TXLSRows>(), &sheet.Rows());
  // A class the sheet does not hand out this way gives null instead of throwing, so callers have
  // to check the result.
  EXPECT_EQ(sheet.GetObjectOfClass<TXLSPane>(), nullptr);
  // A new sheet's selection is A1 with the active cell A1.
  TCellAreas* selected = sheet.GetObjectOfClass<TCellAreas>();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetAsString(), "A1");
  EXPECT_EQ(sheet.Selection().ActiveCol, 0);
  EXPECT_EQ(sheet.Selection().ActiveRow, 0);
  // Rows and columns count from 0: rows 1 to 3 and columns 1 to 2 are B2:C4.
  sheet.Select({.Row1 = 1, .Row2 = 3, .Col1 = 1, .Col2 = 2});
  EXPECT_EQ(sheet.GetObjectOfClass<TCellAreas>()->GetAsString(), "B2:C4");
}

// The selection as a list of areas over the model's: a new sheet has A1; a cell added holds the
// active cell; what is set is what a written workbook selects.
TEST(XLSSheetWrappersTest, SelectedAreasAreTheModelsSelection) {
  TTessaroon5 book;
  TXLSSelectedAreas& selection = book.GetItems(0).SelectedAreas();
  ASSERT_EQ(selection.Count(), 1);
  EXPECT_EQ(selection.GetItems(0).Area().GetAsString(), "A1");
  // Column 2, row 4 is C5, which becomes the active cell. The area added next, columns 5 to 6 and
  // rows 5 to 9 or F6:G10, extends the selection without moving the active cell.
  selection.AddSelection(2, 4);
  selection.Add().Area().SetArea(5, 5, 6, 9);
  EXPECT_EQ(std::make_pair(selection.ActiveCol(), selection.ActiveRow()), std::make_pair(2, 4));
  TTessaroon5 read;
  WriteAndRead(book, read);
  const TXc12Selection& written = read.GetItems(0).Selection();
  EXPECT_EQ(written.Sqref.GetAsString(), "A1 C5 F6:G10");
  EXPECT_EQ(std::make_pair(written.ActiveCol, written.ActiveRow), std::make_pair(2, 4));

  // The range wrapper sits on the sheet's cell wrapper; a workbook without an xls side takes no
  // xls picture.
  TXLSRange& range = book.GetItems(0).Range(1, 2, 3, 4);
  EXPECT_EQ(range.GetAsString(), "B3:D5");
  EXPECT_EQ(&range.GetManager(), &book.GetManager());
  EXPECT_FALSE(book.GetItems(0).AddXlsPicture(TXLSXlsPicture{}));
}

TEST(XLSSheetWrappersTest, FormatCommandPartsAndKeptFormats) {
  TTessaroon5 book;
  TXLSCmdFormat& command = book.CmdFormat();
  // The part objects are views of the same command: a mark made through one shows in the command's
  // own FontChanged and PartChanged.
  command.FontPart().Mark(cffSize);
  command.FillPart().SetPattern(1);
  command.BorderPart().SetSide(cbsTop, true);
  command.ProtectionPart().SetLocked(false);
  EXPECT_TRUE(command.FontChanged(cffSize));
  EXPECT_TRUE(command.PartChanged(cfpFont));
  EXPECT_TRUE(command.FillPart().Changed(cflPattern));
  // Sides and the locked setting have three states: 1 for on, 0 for off and kCmdFormatNotSet for
  // untouched. An explicit false must therefore read as 0, not as unset.
  EXPECT_EQ(command.BorderPart().Side(cbsTop), 1);
  EXPECT_EQ(command.BorderPart().Side(cbsLeft), kCmdFormatNotSet);
  EXPECT_EQ(command.ProtectionPart().Locked(), 0);
  EXPECT_FALSE(command.NumberPart().Changed());
  // The number part has a single mark for the whole part, with no separate settings to name.
  command.NumberPart().Mark();
  EXPECT_TRUE(command.PartChanged(cfpNumber));

  TXLSDefaultFormats& kept = command.DefaultFormats();
  kept.Add("Heading", command.Format());
  EXPECT_NE(kept.Find("HEADING"), nullptr) << "letter case is ignored";
  EXPECT_EQ(kept.Find("Other"), nullptr);
  // Adding a name that differs only in letter case does not create a second entry.
  kept.Add("heading", command.Format());
  EXPECT_EQ(kept.Count(), 1);
}

}  // namespace
}  // namespace sscore
