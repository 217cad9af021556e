/*
 * Checks what a sheet returns for its cells as plain text, variant, formatted text and formula
 * text. Outside the first test, cells go straight into the cell store, which fixes their type,
 * format and formula result exactly. Coordinates are column first, then row, both counted from 0.
 * A cell refers to its number format through the index of a cell format, so that format is added
 * before the cell is stored. The date test also depends on the workbook's date system and on the
 * shared format settings, which it changes with a guard in scope.
 */
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataXLinks5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "platform/FormatSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A cell format over the number format at index (a built-in slot or a stored custom one).
int AddFormat(TTessaroon5& book, int index, const std::string& custom = {}) {
  TXc12DataStyleSheet& styles = book.GetManager().GetStyleSheet();
  // Without a custom text the index picks an existing slot, as 9 does; with one, the text is
  // stored under that index, as with 164.
  TXc12NumberFormat& format = custom.empty() ? styles.NumFmts()[static_cast<std::size_t>(index)]
                                             : styles.NumFmts().StoreFormat(custom, index);
  TXc12XF& xf = styles.XFs().Add();
  // The defaults go in first, so that the number format set after them stands.
  styles.SetDefaultParts(xf);
  xf.SetNumFmt(&format);
  // This is the index of the cell format, which is what the store calls take, and not that of the
  // number format.
  return xf.Index();
}

// An xlsx workbook's table keeps texts in their stored form: a literal escape pattern with
// "_x005F" before it, a character XML can not hold as its escape. GetAsString gives the text.
TEST(XLSSheetGetters, TextsComeBackAsTheyWereSetNotInTheirStoredForm) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  // The literal is split because a hex escape takes in every hex digit that follows: "\x01b" would
  // be the single character 0x1B.
  sheet.SetAsString(0, 0,
                    "a\x01"
                    "b");
  sheet.SetAsString(1, 0, "_x0041_ stays");
  TXc12DataSST& sst = book.GetManager().GetSST();
  // This text enters the table already in its stored form, without the escaping that SetAsString
  // needs, so the getter alone has to turn "_x0001_" into the character.
  sheet.Cells().StoreStringIndex(2, 0, sst.AddStoredString("read _x0001_"), 0);
  EXPECT_EQ(sheet.GetAsString(0, 0),
            "a\x01"
            "b");
  EXPECT_EQ(sheet.GetAsString(1, 0), "_x0041_ stays");
  EXPECT_EQ(sheet.GetAsString(2, 0), "read \x01");
  EXPECT_EQ(sheet.GetAsFmtString(1, 0), "_x0041_ stays");
}

TEST(XLSSheetGetters, EveryCellTypeAsTextVariantAndFormattedText) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXLSCellMMU& cells = sheet.Cells();
  const int money = AddFormat(book, 164, "[Red]#,##0.00;[Blue]-#,##0.00");
  cells.StoreFloat(0, 0, 1234.5, money);
  cells.StoreFloat(1, 0, -2, money);
  // The sum is not exactly 0.3 as a double, so plain text and formatted text must differ for this
  // cell.
  cells.StoreFloat(2, 0, 0.1 + 0.2, 0);
  cells.SetBoolean(0, 1, true, 0);
  cells.SetError(1, 1, ssruntime::errDiv0, money);
  cells.StoreString(2, 1, "text", money);
  // A blank cell exists and has a format but no value. Below it must read the same as cell (9, 9),
  // which was never stored.
  cells.SetBlank(3, 1, money);

  EXPECT_EQ(sheet.GetAsString(0, 0), "1234.5");
  EXPECT_EQ(sheet.GetAsString(2, 0), "0.30000000000000004");  // the value, not a display
  EXPECT_EQ(sheet.GetAsString(0, 1), "TRUE");
  EXPECT_EQ(sheet.GetAsString(1, 1), "#DIV/0!");
  EXPECT_EQ(sheet.GetAsString(2, 1), "text");
  EXPECT_EQ(sheet.GetAsString(3, 1), "");
  EXPECT_EQ(sheet.GetAsString(9, 9), "");

  EXPECT_EQ(sheet.GetAsVariant(0, 0), TXLSCellVariant(1234.5));
  EXPECT_EQ(sheet.GetAsVariant(0, 1), TXLSCellVariant(true));
  EXPECT_EQ(sheet.GetAsVariant(1, 1), TXLSCellVariant(std::string("#DIV/0!")));
  EXPECT_EQ(sheet.GetAsVariant(2, 1), TXLSCellVariant(std::string("text")));
  // Blank and absent cells give a zero byte as their variant, not an empty string.
  EXPECT_EQ(sheet.GetAsVariant(3, 1), TXLSCellVariant(std::uint8_t{0}));
  EXPECT_EQ(sheet.GetAsVariant(9, 9), TXLSCellVariant(std::uint8_t{0}));

  std::uint32_t color = 0;
  EXPECT_EQ(sheet.GetAsFmtString(0, 0, &color), "1,234.50");
  // Red is in the lowest byte and blue in the highest, the reverse of the usual RRGGBB notation.
  EXPECT_EQ(color, 0x0000FFu);
  // The minus sign comes from the format's second section, which is applied to the number without
  // its sign; otherwise there would be two.
  EXPECT_EQ(sheet.GetAsFmtString(1, 0, &color), "-2.00");
  EXPECT_EQ(color, 0xFF0000u);
  EXPECT_EQ(sheet.GetAsFmtString(2, 0, &color), "0.3");  // general: 15 significant digits
  // The variable still held blue from the call before, so the getter must reset it when no color
  // applies.
  EXPECT_EQ(color, kNoFormatColor);
  EXPECT_EQ(sheet.GetAsFmtString(0, 1), "TRUE");
  EXPECT_EQ(sheet.GetAsFmtString(1, 1, &color), "#DIV/0!");
  EXPECT_EQ(color, kNoFormatColor);
  EXPECT_EQ(sheet.GetAsFmtString(2, 1), "text");
  EXPECT_EQ(sheet.GetAsFmtString(3, 1), "");
  EXPECT_EQ(sheet.GetAsFmtString(9, 9), "");
}

TEST(XLSSheetGetters, FormulaResultsReadLikeValues) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXLSCellMMU& cells = sheet.Cells();
  const int percent = AddFormat(book, 9);
  // The helper belongs to the cell store and is reused, so it is cleared before each formula.
  // StoreFormula then takes the cell from what was filled in. The results are set by hand: nothing
  // calculates "A9" here.
  const auto store = [&](int col, const auto& setResult) {
    TXLSFormulaHelper& formula = cells.FormulaHelper();
    formula.Clear();
    formula.Col = col;
    formula.Row = 0;
    formula.XF = percent;
    formula.Formula = "A9";
    setResult(formula);
    cells.StoreFormula();
  };
  store(0, [](TXLSFormulaHelper& f) { f.SetNumResult(0.256); });
  store(1, [](TXLSFormulaHelper& f) { f.SetStrResult("s"); });
  store(2, [](TXLSFormulaHelper& f) { f.SetBoolResult(false); });
  store(3, [](TXLSFormulaHelper& f) { f.SetErrorResult(ssruntime::errNA); });
  // The percent format changes only the formatted text: 0.256 is rounded to 26%, while the plain
  // text and the variant keep the full value.
  EXPECT_EQ(sheet.GetAsFmtString(0, 0), "26%");
  EXPECT_EQ(sheet.GetAsString(0, 0), "0.256");
  EXPECT_EQ(sheet.GetAsVariant(0, 0), TXLSCellVariant(0.256));
  EXPECT_EQ(sheet.GetAsFmtString(1, 0), "s");
  EXPECT_EQ(sheet.GetAsVariant(1, 0), TXLSCellVariant(std::string("s")));
  EXPECT_EQ(sheet.GetAsFmtString(2, 0), "FALSE");
  EXPECT_EQ(sheet.GetAsVariant(2, 0), TXLSCellVariant(false));
  EXPECT_EQ(sheet.GetAsString(3, 0), "#N/A");
  EXPECT_EQ(sheet.GetAsVariant(3, 0), TXLSCellVariant(std::string("#N/A")));

  EXPECT_EQ(sheet.GetAsFormula(0, 0), "A9");
  // The first pair is a cell that holds a number, the second a cell that does not exist; both give
  // the same message.
  for (const auto& [col, row] : {std::pair{5, 0}, std::pair{0, 5}}) {
    cells.StoreFloat(5, 0, 1, 0);
    EXPECT_THAT([&] { sheet.GetAsFormula(col, row); },
                ThrowsMessage<ESpreadsheetCore>(StrEq("Cell is missing/is of wrong type")));
  }
}

TEST(XLSSheetGetters, FormulaTextNamesItsExternalWorkbook) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXLSCellMMU& cells = sheet.Cells();
  // References count external workbooks from 1, so this first one is "[1]" in a formula.
  book.GetManager().GetXLinks().Add().ExternalBook.Target = "other.xlsx";
  const auto store = [&](int row, const std::string& text) {
    TXLSFormulaHelper& formula = cells.FormulaHelper();
    formula.Clear();
    formula.Col = 0;
    formula.Row = row;
    formula.Formula = text;
    formula.SetNumResult(1);
    cells.StoreFormula();
  };
  store(0, "[1]Data!A1+1");
  store(1, "[2]Data!A1");  // no second workbook: the number stays
  // What is between the brackets is no number, so the text is returned unchanged.
  store(2, "[x]Data!A1");
  EXPECT_EQ(sheet.GetAsFormula(0, 0), "[other.xlsx]Data!A1+1");
  EXPECT_EQ(sheet.GetAsFormula(0, 1), "[2]Data!A1");
  EXPECT_EQ(sheet.GetAsFormula(0, 2), "[x]Data!A1");
}

TEST(XLSSheetGetters, DatesFollowTheWorkbookDateSystemAndTheSettings) {
  TTessaroon5 book;
  TXLSWorksheet& sheet = book.GetItems(0);
  TXLSCellMMU& cells = sheet.Cells();
  cells.StoreFloat(0, 0, 44000, AddFormat(book, 14));    // built-in short date
  cells.StoreFloat(1, 0, 44000.5, AddFormat(book, 22));  // built-in date and time
  // Three quarters of a day are 18 hours, hence 6 PM.
  cells.StoreFloat(2, 0, 0.75, AddFormat(book, 20));     // built-in time
  cells.StoreFloat(3, 0, 0.5, AddFormat(book, 18));      // "h:mm AM/PM"
  const int iso = AddFormat(book, 165, "yyyy-mm-dd");
  // Serial 0 is the day before January 1 in the 1900 system and shows as day 00; in the 1904
  // system it is January 1 itself.
  cells.StoreFloat(4, 0, 0, iso);
  cells.StoreFloat(5, 0, -1, iso);
  // The bracketed hour does not wrap at 24: one and a half days are 36 hours.
  cells.StoreFloat(6, 0, 1.5, AddFormat(book, 46));  // "[h]:mm:ss"
  EXPECT_EQ(sheet.GetAsFmtString(0, 0), "6/18/2020");
  EXPECT_EQ(sheet.GetAsFmtString(1, 0), "6/18/2020 12:00:00 PM");
  EXPECT_EQ(sheet.GetAsFmtString(2, 0), "6:00:00 PM");
  EXPECT_EQ(sheet.GetAsFmtString(3, 0), "12:00 PM");
  EXPECT_EQ(sheet.GetAsFmtString(4, 0), "1900-01-00");
  EXPECT_EQ(sheet.GetAsFmtString(6, 0), "36:00:00");
  EXPECT_THAT([&] { sheet.GetAsFmtString(5, 0); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("'-1' is not a valid date and time")));

  // The stored numbers stay as they are and only their meaning moves, by 1462 days: 44000 goes
  // from June 18, 2020 to June 19, 2024.
  book.GetManager().GetWorkbook().WorkbookPr.Date1904 = true;
  EXPECT_EQ(sheet.GetAsFmtString(0, 0), "6/19/2024");
  EXPECT_EQ(sheet.GetAsFmtString(4, 0), "1904-01-01");

  // Declared before the first change, as the settings are shared beyond this test.
  platform::TFormatSettingsGuard guard;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  // The slash in the date pattern stands for the separator set here, so the result has dots.
  platform::FormatSettings().DateSeparator = '.';
  EXPECT_EQ(sheet.GetAsFmtString(0, 0), "19.06.2024");
  cells.StoreFloat(0, 1, 1.5, 0);
  // The decimal separator reaches the plain text too, not just the formatted one.
  EXPECT_EQ(sheet.GetAsString(0, 1), "1,5");
  EXPECT_EQ(sheet.GetAsFmtString(0, 1), "1,5");
}

}  // namespace
}  // namespace sscore
