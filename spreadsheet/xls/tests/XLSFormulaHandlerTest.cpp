// The xls formula handler: formulas compiled against a document's sheets, defined names and
// other workbooks, the EXTERNSHEET entries and books that this adds, the texts decoded back, and
// the entries following sheets that are inserted and deleted.
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/xls/BIFF_CondFmt5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_Validate5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "spreadsheet/xls/tests/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using testfiles::Hex;

// A document with the sheets "Data", "My Sheet", "Third" and the names Rate and Total.
struct TDocument {
  TExternalNames Externals;
  sscore::TXc12DefinedNames Names;
  std::vector<std::string> Sheets = {"Data", "My Sheet", "Third"};
  TFormulaHandler Handler{Externals, Names};

  TDocument() {
    Names.Add("Rate", -1).SetContent("Data!$A$2");
    Names.Add("Total", -1).SetContent("Data!$A$3");
    Handler.OnSheetIndex = [this](const std::string& name, int& index, int& count) {
      index = -1;
      count = static_cast<int>(Sheets.size());
      for (std::size_t at = 0; at < Sheets.size(); ++at) {
        std::string upper = Sheets[at];
        for (char& ch : upper)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        std::string wanted = name;
        for (char& ch : wanted)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (upper == wanted) index = static_cast<int>(at);
      }
    };
    Handler.OnSheetName = [this](int index) {
      return index >= 0 && static_cast<std::size_t>(index) < Sheets.size()
                 ? Sheets[static_cast<std::size_t>(index)]
                 : std::string();
    };
  }

  // Decoded from the stored form: 0xFE and the size of the array values after the tokens.
  std::string RoundTrip(const std::string& text, std::uint8_t operandClass = 0) {
    std::vector<std::uint8_t> bytes = Handler.EncodeFormula(text, operandClass, 1024);
    const std::size_t values = Handler.ArrayDataSize();
    bytes.insert(bytes.begin(),
                 {0xFE, static_cast<std::uint8_t>(values), static_cast<std::uint8_t>(values >> 8)});
    return Handler.DecodeFormula(bytes);
  }
};

TEST(XlsFormulaHandler, SheetsAndNamesResolveBothWays) {
  TDocument document;
  // Entries are added in the order sheets are first named, one per sheet.
  EXPECT_EQ(Hex(document.Handler.EncodeFormula("'My Sheet'!B2+Data!$A$1", 0, 1024)),
            "5A 00 00 01 00 01 C0 5A 01 00 00 00 00 00 03");
  EXPECT_EQ(document.Externals.XtiCount(), 2);
  EXPECT_EQ(document.Externals.Book(0).Kind, TSupBookKind::Internal);
  EXPECT_EQ(document.Externals.Book(0).SheetCount, 3);
  EXPECT_EQ(document.Externals.GetSheetIndex(0), 1);
  EXPECT_EQ(Hex(document.Handler.EncodeFormula("rate*2", 0, 1024)), "43 01 00 00 00 1E 02 00 05");
  struct TCase {
    const char* Text;
    const char* Decoded;
  };
  const TCase cases[] = {
      {"Data!A1+'My Sheet'!B2*Total", "Data!A1+'My Sheet'!B2*Total"},
      {"SUM(Third!$A:$A)", "SUM(Third!$A$1:$A$65536)"},
      {"Data!$1:$2", "Data!$A$1:$IV$2"},
      {"SUM({1,2;3,4},Rate)", "SUM({1,2;3,4},Rate)"},
  };
  for (const TCase& test : cases)
    EXPECT_EQ(document.RoundTrip(test.Text), test.Decoded) << test.Text;
  EXPECT_EQ(document.Externals.XtiCount(), 3);  // Third joined; Data and My Sheet kept theirs
  try {
    document.Handler.EncodeFormula("Other!A1", 0, 1024);
    ADD_FAILURE() << "unknown sheet encoded";
  } catch (const ESpreadsheetXls& error) {
    EXPECT_STREQ(error.what(), "Error in formula Other!A1\rUnknown name OTHER");
  }
}

TEST(XlsFormulaHandler, OtherWorkbooksGetTheirBooksOnce) {
  TDocument document;
  const std::string text = "'C:\\Data\\[Book1.xls]Sheet1'!A1";
  EXPECT_EQ(Hex(document.Handler.EncodeFormula(text, 0, 1024)), "5A 00 00 00 00 00 C0");
  ASSERT_EQ(document.Externals.BookCount(), 1);
  const TSupBook& book = document.Externals.Book(0);
  EXPECT_EQ(book.GetFileName(), "C:\\Data\\Book1.xls");
  EXPECT_EQ(book.GetDisplayName(), "C:\\Data\\[Book1.xls]");
  // SUPBOOK: one sheet; the file name encoded (the mark 1, drive code 1 and "C", "Data",
  // separator code 3, "Book1.xls"), so that other programs find the directory; "Sheet1".
  std::vector<std::uint8_t> expected = {0x01, 0x00, 17, 0x00, 0x01};
  for (char ch : std::string("\x01\x01"
                             "CData\x03"
                             "Book1.xls")) {
    expected.push_back(static_cast<std::uint8_t>(ch));
    expected.push_back(0);
  }
  expected.insert(expected.end(), {6, 0, 1});
  for (char ch : std::string("Sheet1")) expected.insert(expected.end(), {std::uint8_t(ch), 0});
  EXPECT_EQ(Hex(book.Data), Hex(expected));
  EXPECT_EQ(document.RoundTrip(text), text);
  // The same book and sheet again (case ignored) use the same entry; another sheet joins it.
  EXPECT_EQ(Hex(document.Handler.EncodeFormula("'c:\\data\\[BOOK1.xls]sheet1'!B1:C2", 0x20, 1024)),
            "3B 00 00 00 00 01 00 01 C0 02 C0");
  EXPECT_EQ(document.RoundTrip("'C:\\Data\\[Book1.xls]Other'!A1"),
            "'C:\\Data\\[Book1.xls]Other'!A1");
  EXPECT_EQ(document.Externals.BookCount(), 1);
  EXPECT_EQ(document.Externals.XtiCount(), 2);
  EXPECT_EQ(document.Externals.Book(0).SheetCount, 2);
}

TEST(XlsFormulaHandler, EntriesFollowInsertedAndDeletedSheets) {
  TDocument document;
  TExternalNames& externals = document.Externals;
  const int second = externals.FindOrAddInternalXti(2, 3, 4);
  const int self = externals.FindOrAddInternalXti(0xFFFE, 0xFFFE, 4);
  const int first = externals.FindOrAddInternalXti(0, 0, 4);
  const int external = externals.FindOrAddExtSheet("C:\\", "x.xls", "S");
  document.Handler.SheetInserted(1);
  EXPECT_EQ(externals.Xti(second).FirstSheet, 3);
  EXPECT_EQ(externals.Xti(second).LastSheet, 4);
  EXPECT_EQ(externals.Xti(self).FirstSheet, 0xFFFE);
  EXPECT_EQ(externals.Xti(first).FirstSheet, 0);
  EXPECT_EQ(externals.Xti(external).FirstSheet, 0);  // another workbook's sheets stay
  document.Handler.SheetDeleted(3);
  EXPECT_EQ(externals.Xti(second).FirstSheet, 0xFFFF);
  EXPECT_EQ(externals.Xti(second).LastSheet, 3);
  EXPECT_EQ(externals.Xti(self).FirstSheet, 0xFFFE);
  // A reference to a deleted sheet reads as the reference error.
  EXPECT_EQ(document.Handler.NameToText(2, second, -1), "#REF!");
  EXPECT_EQ(document.Handler.NameToText(2, first, -1), "Data!");
  EXPECT_EQ(document.Handler.NameToText(0, 2, 0), "Total");
  EXPECT_EQ(document.Handler.NameToText(0, 9, 0), "#NAME?");
  document.Handler.Clear();
  EXPECT_EQ(externals.XtiCount(), 0);
  EXPECT_EQ(document.Handler.InternalNames().Count(), 2);
}

TEST(XlsFormulaHandler, ValidationExpressionsAsText) {
  TDocument document;
  TDataValidation validation;
  validation.Areas.AddArea(2, 4, 3, 9);  // C5:D10
  validation.SetExpression1(document.Handler, "=Data!$A$1:$A$3");
  validation.SetExpression2(document.Handler, "Rate*{1,2}");
  EXPECT_TRUE(validation.GetChanged());
  EXPECT_EQ(validation.GetExpression1(document.Handler), "Data!$A$1:$A$3");
  EXPECT_EQ(Hex(validation.Formula1()), "3B 00 00 00 00 02 00 00 00 00 00");
  // A text that does not compile leaves the formula; an empty one drops it.
  EXPECT_THROW(validation.SetExpression1(document.Handler, "Nowhere"), ESpreadsheetXls);
  EXPECT_EQ(validation.GetExpression1(document.Handler), "Data!$A$1:$A$3");
  validation.SetExpression2(document.Handler, "");
  EXPECT_TRUE(validation.Formula2().empty());
  EXPECT_EQ(validation.GetExpression2(document.Handler), "");
}

// Relative references of a validation or a conditional format are offsets from the top-left
// cell of its first area, the offsets other programs write for the same rules (they give
// comparisons value class, the encoder reference class); absolute parts and references to other
// sheets keep their coordinates. Each formula reads back as it was set. (A condition's formula
// once kept the cell's own coordinates, which readers take as offsets: AND(B2>1,B2<5) over B2:B9
// read as AND(C3>1,C3<5).)
TEST(XlsFormulaHandler, ValidationExpressionsReferToTheFirstAreaRelatively) {
  const struct {
    int col1, row1, col2, row2;
    const char* text;
    const char* tokens;
    const char* conditionTokens;
  } cases[] = {
      {2, 2, 2, 4, "ISNUMBER(A1)", "4C FE FF FE C0 41 80 00", "4C FE FF FE C0 41 80 00"},
      {4, 4, 4, 4, "$A$1>B2", "24 00 00 00 00 2C FD FF FD C0 0D",
       "44 00 00 00 00 4C FD FF FD C0 0D"},
      {2, 2, 3, 3, "SUM(A1:B$2)>D4", "2D FE FF 01 00 FE C0 FF 40 42 01 04 00 4C 01 00 01 C0 0D",
       "2D FE FF 01 00 FE C0 FF 40 42 01 04 00 4C 01 00 01 C0 0D"},
      {0, 0, 0, 0, "A1", "2C 00 00 00 C0", "4C 00 00 00 C0"},
      {1, 1, 1, 1, "Data!A1", "3A 00 00 00 00 00 C0", "5A 00 00 00 00 00 C0"},
      {1, 1, 1, 8, "AND(B2>1,B2<5)",
       "2C 00 00 00 C0 1E 01 00 0D 2C 00 00 00 C0 1E 05 00 09 42 02 24 00",
       "2C 00 00 00 C0 1E 01 00 0D 2C 00 00 00 C0 1E 05 00 09 42 02 24 00"},
  };
  for (const auto& c : cases) {
    TDocument document;
    TDataValidation validation;
    validation.Areas.AddArea(c.col1, c.row1, c.col2, c.row2);
    validation.SetExpression1(document.Handler, c.text);
    EXPECT_EQ(Hex(validation.Formula1()), c.tokens) << c.text;
    EXPECT_EQ(validation.GetExpression1(document.Handler), c.text);
    // A condition compiles its operands in the class the cell gives them.
    TConditionalFormat format;
    format.Areas.AddArea(c.col1, c.row1, c.col2, c.row2);
    format.Condition1().SetFormula1(c.text, document.Handler, format.Areas.OriginCol(),
                                    format.Areas.OriginRow());
    EXPECT_EQ(format.Condition1().Formula1Text(document.Handler, format.Areas.OriginCol(),
                                               format.Areas.OriginRow()),
              c.text);
    EXPECT_EQ(Hex(format.Condition1().Formula1()), c.conditionTokens) << c.text;
  }
}

}  // namespace
}  // namespace ssxls
