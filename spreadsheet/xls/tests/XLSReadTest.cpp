/*
 * Tests the XLS engine from two sides. Through the workbook component, they switch a workbook to
 * the old format or read a stream into it, then look at the sheets, styles and state this leaves.
 * Below that, they drive the tables of external books, sheet entries and names directly, with
 * record bytes laid out by hand in little-endian order. The component tests rely on the engine
 * being registered beforehand; the others build their own tables and need no registration.
 */
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gtest/gtest.h>

#include <iterator>
#include <tuple>
#include <vector>

#include <string>

namespace ssxls {
namespace {

// The engine is registered through free functions, outside any workbook, so each test sets it up
// and clears it again; otherwise a registration would outlive its test.
class XlsComponent : public testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }
  void TearDown() override { sscore::RegisterXlsState(nullptr); }
};

TEST_F(XlsComponent, SwitchingToXlsReadsTheBuiltInEmptyWorkbook) {
  // Only a workbook holding data warns that its data goes ("W6003").
  std::vector<std::string> warnings;
  // Every workbook given to this listener appends to the same vector, so the expected warnings add
  // up over the whole test.
  const auto listen = [&](sscore::TTessaroon5& book) {
    book.Errors().SetOnError([&](ssruntime::TXLSErrorManager&, ssruntime::TXLSErrorLevel,
                                 const std::string& text) { warnings.push_back(text); });
  };
  sscore::TTessaroon5 empty;
  listen(empty);
  empty.SetVersion(ssruntime::xvExcel97);
  EXPECT_TRUE(warnings.empty());
  sscore::TTessaroon5 twoSheets;
  listen(twoSheets);
  // A second sheet counts as data even with no cell filled, and switching drops it: the count is
  // back to 1 below.
  twoSheets.Add();
  twoSheets.SetVersion(ssruntime::xvExcel97);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "W6003: Workbook not empty. Data will be discarded when changing "
                          "filetype."});
  EXPECT_EQ(twoSheets.Count(), 1);

  sscore::TTessaroon5 workbook;
  listen(workbook);
  workbook.GetItems(0).SetAsFloat(0, 0, 1);
  workbook.SetVersion(ssruntime::xvExcel97);
  // One warning from twoSheets and one from this workbook; the empty one added none.
  EXPECT_EQ(warnings.size(), 2u);
  ASSERT_NE(workbook.XlsState(), nullptr);
  EXPECT_EQ(workbook.GetVersion(), ssruntime::xvExcel97);
  ASSERT_EQ(workbook.Count(), 1);
  EXPECT_EQ(workbook.GetItems(0).GetName(), "Sheet1");
  // The extent has to be worked out again from the cells before it is asked for; a negative last
  // row means that no cell is left.
  workbook.GetItems(0).CalcDimensions();
  EXPECT_LT(workbook.GetItems(0).GetLastRow(), 0);  // the earlier cell is gone

  sscore::TXc12DataStyleSheet& styles = workbook.GetManager().GetStyleSheet();
  // The model's default font, the file's four fonts, and the empty font in place of file
  // index 4.
  ASSERT_EQ(styles.Fonts().Count(), 6u);
  for (std::size_t index = 1; index <= 4; ++index) {
    EXPECT_EQ(styles.Fonts()[index].GetName(), "Arial") << index;
    EXPECT_EQ(styles.Fonts()[index].GetSize(), 10) << index;
  }
  EXPECT_EQ(styles.Fonts()[5].GetName(), "");
  ASSERT_EQ(styles.XFs().Count(), 22u);
  EXPECT_EQ(styles.XFs()[17].GetNumFmt()->GetValue(),
            "_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* \"-\"??\\ _k_r_-;_-@_-");
  // Compares addresses: the XF must point at the font in the table itself, not at an equal copy.
  // The default font at 0 moves the file's fonts up by one, so model font 2 is file font 1.
  EXPECT_EQ(styles.XFs()[2].GetFont(), &styles.Fonts()[2]);
  EXPECT_EQ(styles.XFs().KeptCount(), 22);
  EXPECT_EQ(styles.NumFmts()[42].GetValue(),
            "_-* #,##0\\ \"kr\"_-;\\-* #,##0\\ \"kr\"_-;_-* \"-\"\\ \"kr\"_-;_-@_-");
}

TEST_F(XlsComponent, AFailedReadLeavesAnEmptyXlsxWorkbook) {
  sscore::TTessaroon5 workbook;
  ssruntime::TMemoryStream stream;
  const std::string bytes = "no workbook at all";
  stream.WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so without this the read would find no bytes at all
  // instead of the bad text.
  stream.SetPosition(0);
  EXPECT_THROW(workbook.ReadFromStream(stream), EBrannoch);
  // Not even the one sheet of a new workbook remains, so GetItems(0) must not be used after a
  // failed read.
  EXPECT_EQ(workbook.Count(), 0);
  EXPECT_EQ(workbook.XlsState(), nullptr);
  EXPECT_EQ(workbook.GetVersion(), ssruntime::xvExcel2007);
}

// The id is padded to four hex digits and the offset to eight; a carriage return alone parts them
// from the detail text.
TEST(XlsRead, RecordErrorsNameRecordIdAndOffset) {
  EXPECT_EQ(ReadRecordErrorMessage(7, 0x00FD, 0x1A2B, "Shared string 4 does not exist (0 read)"),
            "Error on reading record # 7, 00FD Offs: 00001A2B\rShared string 4 does not exist "
            "(0 read)");
}

TEST(XlsExternNames, ExternalSheetsAreFoundByBookAndSheet) {
  TExternalNames names;
  // The literal is split because a hex escape takes every hex digit that follows: "\x01C" in one
  // piece would be the single character 0x1C.
  const int first = names.FindOrAddExtSheet(
      "\x01"
      "C\x03"
      "Book1.xls",
      "Jan");
  const int second = names.FindOrAddExtSheet(
      "\x01"
      "C\x03"
      "Book1.xls",
      "Feb");
  EXPECT_NE(first, second);
  EXPECT_EQ(names.BookCount(), 1);
  // ASCII letters compare without case; the sheet's own entry is found again.
  EXPECT_EQ(names.FindOrAddExtSheet("\x01"
                                    "c\x03"
                                    "BOOK1.XLS",
                                    "feb"),
            second);
  // Sheets are numbered within their book in the order they were added: Jan is 0, Feb is 1.
  EXPECT_EQ(names.Xti(second).FirstSheet, 1);
  const int other = names.FindOrAddExtSheet(
      "\x01"
      "C\x03"
      "Other.xls",
      "Jan");
  EXPECT_EQ(names.BookCount(), 2);
  EXPECT_EQ(names.Xti(other).Book, 1);
  int from = -1, to = -1;
  EXPECT_FALSE(names.ExternSheetRange(first, from, to));  // another workbook's sheets
  const int own = names.FindOrAddInternalXti(1, 2, 3);
  ASSERT_TRUE(names.ExternSheetRange(own, from, to));
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(names.FindOrAddInternalXti(1, 2, 3), own);
}

TEST(XlsExternNames, BookNamesDecodeForFormulas) {
  struct TCase {
    const char* Encoded;
    const char* FileName;
    const char* Display;
  };
  // After the leading \x01, a further \x01 brings a drive letter, or with @ a network server; \x03
  // ends a folder and \x04 goes up one. So \x01 \x01C Data \x03 Book1.xls gives C:\, then Data\,
  // then Book1.xls.
  const TCase cases[] = {
      {"\x01\x01"
       "Cx.xls",
       "C:\\x.xls", "C:\\[x.xls]"},
      {"\x01\x01"
       "CData\x03"
       "Book1.xls",
       "C:\\Data\\Book1.xls", "C:\\Data\\[Book1.xls]"},
      {"\x01\x01@server\x03share\x03"
       "a.xls",
       "\\\\server\\share\\a.xls", "\\\\server\\share\\[a.xls]"},
      {"\x01\x04\x04"
       "up.xls",
       "..\\..\\up.xls", "..\\..\\[up.xls]"},
      {"\x01"
       "Book2.xls",
       "Book2.xls", "[Book2.xls]"},
  };
  for (const TCase& c : cases) {
    TExternalNames names;
    const int entry = names.FindOrAddExtSheet(c.Encoded, "Sheet1");
    EXPECT_EQ(names.Book(0).GetFileName(), c.FileName);
    EXPECT_EQ(names.Book(0).GetDisplayName(), c.Display);
    // The quotes enclose book and sheet together, as in '[Book2.xls]Sheet1'.
    EXPECT_EQ(names.ExternBookPrefix(entry), std::string("'") + c.Display + "Sheet1'");
  }
}

TEST(XlsExternNames, CountsBeyondTheRecordAreRefused) {
  TExternalNames names;
  const std::uint8_t supbook[] = {0x60, 0xEA, 0x01, 0x00, 0x00, 'x'};  // 60000 sheets, 6 bytes
  EXPECT_THROW(names.ReadSupBook(supbook, sizeof supbook), ESpreadsheetXls);
  // At six bytes an entry, 1000 entries need 6002 bytes with the count; these 8 hold just one.
  const std::uint8_t externSheet[] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0};  // 1000 entries
  EXPECT_THROW(names.ReadExternSheet(externSheet, sizeof externSheet), ESpreadsheetXls);
  const std::uint8_t crn[] = {0, 0, 0, 0};
  // The refused SUPBOOK left no book behind, so even sheet 0 has nowhere to put a row.
  EXPECT_THROW(names.AddCRN(0, crn, sizeof crn), ESpreadsheetXls);
  EXPECT_EQ(names.BookCount(), 0);
}

TEST(XlsExternNames, CachedRowsGoToTheSheetTheirXctNames) {
  TExternalNames names;
  names.FindOrAddExtSheet("\x01x.xls", "A");
  names.FindOrAddExtSheet("\x01x.xls", "B");
  // Two column bytes, the row as a 16-bit word (3, the fourth row), type 1, then the eight bytes
  // of the double 1.0.
  const std::uint8_t row[] = {0, 0, 3, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // A4: the number 1
  names.AddCRN(1, row, sizeof row);
  // The four header bytes alone are a valid row without values and are kept as a second entry;
  // three bytes are refused below.
  names.AddCRN(1, row, 4);
  ASSERT_EQ(names.Book(0).CachedRows.size(), 2U);
  EXPECT_TRUE(names.Book(0).CachedRows[0].Empty());
  ASSERT_EQ(names.Book(0).CachedRows[1].Count(), 2);
  const TCRN& crn = names.Book(0).CachedRows[1].GetItems(0);
  EXPECT_EQ(std::make_tuple(crn.FirstCol, crn.LastCol, crn.Row), std::make_tuple(0, 0, 3));
  EXPECT_EQ(crn.Record(), std::vector<std::uint8_t>(std::begin(row), std::end(row)));
  // Sheets 0 and 1 exist, so these are one below, one past the end, and one far beyond.
  for (const int sheet : {-1, 2, 0xFFFE})
    EXPECT_THROW(names.AddCRN(sheet, row, sizeof row), ESpreadsheetXls) << sheet;
  EXPECT_THROW(names.AddCRN(0, row, 3), ESpreadsheetXls);
}

// The books a formula names: an internal book written back as read, an external one made from
// a path, its names by kind, and the EXTERNSHEET record of the entries.
TEST(XlsExternNames, TypedListsOfBooksNamesAndEntries) {
  TExternalNames names;
  const std::uint8_t internal[] = {0x02, 0x00, 0x01, 0x04};
  names.ReadSupBook(internal, sizeof internal);
  EXPECT_EQ(names.Book(0).Kind, TSupBookKind::Internal);
  EXPECT_EQ(names.Book(0).SheetCount, 2);
  EXPECT_EQ(names.Book(0).Data,
            std::vector<std::uint8_t>(std::begin(internal), std::end(internal)));

  TSupBookList books;
  const int book = books.AddExternal("C:\\Data\\", "Book1.xls", "Sheet1");
  EXPECT_EQ(books.GetItems(book).EncodedName,
            "\x01\x01"
            "CData\x03"
            "Book1.xls");
  // The ".." stays in the path as given; it is not resolved against the share.
  EXPECT_EQ(books.GetItems(books.AddExternal("\\\\srv\\share\\..\\", "a.xls", "S")).GetFileName(),
            "\\\\srv\\share\\..\\a.xls");
  EXPECT_EQ(books.GetItems(book).GetFileName(), "C:\\Data\\Book1.xls");
  EXPECT_EQ(books.GetItems(book).GetDisplayName(), "C:\\Data\\[Book1.xls]");
  // The second word decides the kind: 0x3A01 makes an add-in book, while the 0x0401 read above
  // made an internal one.
  const int addIn = books.AddInternal(1, 0x3A01);
  EXPECT_EQ(books.GetItems(addIn).Kind, TSupBookKind::AddIn);
  EXPECT_EQ(books.GetItems(addIn).Data, (std::vector<std::uint8_t>{1, 0, 0x01, 0x3A}));

  // EXTERNNAME: a name with a definition (options 0), a DDE link (options 2) and an OLE link.
  const std::uint8_t name[] = {0, 0, 0, 0, 0, 0, 3, 0, 'A', 'b', 'c', 3, 0, 0x1E, 5, 0};
  const std::uint8_t dde[] = {0x02, 0, 0, 0, 0, 0, 1, 0, 'x'};
  // Options 0x12 share bit 0x02 with the DDE link; the added 0x10 makes it OLE, and the next four
  // bytes, low byte first, are the storage id 0x12345678.
  const std::uint8_t ole[] = {0x12, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 'y'};
  // Claims nine characters but holds one. It still takes its place in the list, since formulas
  // refer to external names by position.
  const std::uint8_t damaged[] = {0, 0, 0, 0, 0, 0, 9, 0, 'z'};
  TExtNameList list;
  EXPECT_EQ(list.Add(name, sizeof name).Kind(), 0);
  EXPECT_EQ(list.Add(dde, sizeof dde).Kind(), 1);
  EXPECT_EQ(list.Add(ole, sizeof ole).Kind(), 2);
  EXPECT_EQ(list.Add(damaged, sizeof damaged).Name(), "") << "kept, with no name";
  EXPECT_EQ(list.GetItems(0).Name(), "Abc");
  // The cast to a reference throws if the entry has another class, so it checks the type too. The
  // definition comes without its two length bytes.
  EXPECT_EQ(dynamic_cast<const TExtNameName&>(list.GetItems(0)).Definition(),
            (std::vector<std::uint8_t>{0x1E, 5, 0}));
  EXPECT_EQ(list.GetItems(1).Name(), "x");
  EXPECT_EQ(dynamic_cast<const TExtNameOLE&>(list.GetItems(2)).StorageId(), 0x12345678u);
  EXPECT_EQ(list.GetItems(3).Record().size(), sizeof damaged);

  TExtSheetList entries;
  entries.Add(0, 2, 3);
  entries.Add(1, 0xFFFE, 0xFFFE);
  // The entry count comes first, then book, first sheet and last sheet as 16-bit words: 2 + 2 * 6
  // = 14 bytes.
  EXPECT_EQ(entries.Record(),
            (std::vector<std::uint8_t>{2, 0, 0, 0, 2, 0, 3, 0, 1, 0, 0xFE, 0xFF, 0xFE, 0xFF}));
}

}  // namespace
}  // namespace ssxls
