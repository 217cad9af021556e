// Which sheet a row lands on across items and runs: items of one run never share a sheet they do
// not mean to share, numbered sheets keep within the name limit and are found again by the next
// run, and a full sheet hands its rows on instead of failing them. Each item is a writer of its
// own on the workbook file the item before it wrote, as the items of a workspace are.
#include "exporters/UExcelWriter.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include "conversion/URunNames.h"

#include "WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace exporters {
namespace {

using foundation::TFieldType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TCmdLineLogCapture;
using testing::TTempFolder;

// The sheets of a workbook file by name, each with the texts of its column A.
using TSheets = std::map<std::string, std::vector<std::string>>;

TSheets ReadSheets(const std::string& path) {
  sscore::TTessaroon5 book;
  book.SetFilename(path);
  book.Read();
  TSheets sheets;
  for (int index = 0; index < book.Count(); ++index) {
    sscore::TXLSWorksheet& sheet = book.GetItems(index);
    std::vector<std::string>& texts = sheets[sheet.GetName()];
    for (int row = 0; row <= sheet.GetLastRow(); ++row) texts.push_back(sheet.GetAsString(0, row));
  }
  return sheets;
}

struct TItem {
  std::string Sheet;
  std::string SaveType;
  std::vector<std::string> Rows;  // the numbers of column N
  int RecordLimit = 0;
};

// One item into the workbook: columns N (numeric) and T (text), T holding the sheet name.
void RunItem(const std::string& path, const TItem& item) {
  TDirectExcelWriter writer;
  writer.SetFileName(path);
  writer.SetFieldNames({"N", "T"});
  writer.SetSourceFieldNames({"N", "T"});
  writer.SetFieldType("N", TFieldType::ftInteger);
  writer.SetFieldType("T", TFieldType::ftString);
  writer.SetSheetName(item.Sheet);
  writer.SetSaveType(item.SaveType);
  writer.SetRecordLimit(item.RecordLimit);
  writer.BackupFile(false);
  writer.BeforeWork();
  for (const std::string& row : item.Rows) {
    writer.BeginRecord();
    writer.SetValue(0, row);
    writer.SetValue(1, item.Sheet);
    writer.Write();
  }
  writer.AfterWork();
}

TEST(ExcelSheets, ItemsOfOneRunGetASheetEachUnlessTheyAppendToTheSameOne) {
  const TTempFolder folder;
  const std::string book = folder.File("book.xlsx");
  const std::string north = "Orders_of_the_last_quarter_2024_north";  // 31 kept: "..._2024"
  const std::vector<TItem> items = {
      {"Ab", "Replace", {"1"}},      {"AB", "Replace", {"2"}},  {"A/B", "Replace", {"3"}},
      {"A:B", "Replace", {"4"}},     {"A_B", "", {"5"}},        {north, "Replace", {"6"}},
      {north + "_south", "", {"7"}}, {"Data", "Append", {"8"}}, {"Data", "append", {"9"}},
  };
  const std::string cut = north.substr(0, 31);
  const std::string cutVariant = north.substr(0, 27) + " (2)";
  const auto runAll = [&] {
    const conversion::TRunScope run;
    for (const TItem& item : items) RunItem(book, item);
  };

  TCmdLineLogCapture log;
  runAll();
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Ab", {"N", "1"}},
                                       {"AB (2)", {"N", "2"}},
                                       {"A_B", {"N", "3"}},
                                       {"A_B (2)", {"N", "4"}},
                                       {"A_B (3)", {"N", "5"}},
                                       {cut, {"N", "6"}},
                                       {cutVariant, {"N", "7"}},
                                       {"Data", {"N", "8", "9"}}}));
  EXPECT_THAT(log.Lines(), ElementsAre("[warn]\tSheet name AB (2) is used for table AB",
                                       "[warn]\tSheet name A_B (2) is used for table A:B",
                                       "[warn]\tSheet name A_B (3) is used for table A_B",
                                       "[warn]\tSheet name " + cutVariant + " is used for table " +
                                           north + "_south"));

  // The next run finds every sheet again: replaced, or appended to, where they were.
  runAll();
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Ab", {"N", "1"}},
                                       {"AB (2)", {"N", "2"}},
                                       {"A_B", {"N", "3"}},
                                       {"A_B (2)", {"N", "4"}},
                                       {"A_B (3)", {"N", "5", "5"}},
                                       {cut, {"N", "6"}},
                                       {cutVariant, {"N", "7", "7"}},
                                       {"Data", {"N", "8", "9", "8", "9"}}}));
}

TEST(ExcelSheets, WithoutARunEveryItemKeepsTheSheetItsNameFinds) {
  const TTempFolder folder;
  const std::string book = folder.File("book.xlsx");
  RunItem(book, {"Ab", "Replace", {"1"}});
  RunItem(book, {"AB", "Append", {"2"}});
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Ab", {"N", "1", "2"}}}));
}

TEST(ExcelSheets, NumberedNamesFitTheSheetNameLimit) {
  const std::string base(28, 'b');
  struct TCase {
    int Number;
    std::string Numbered;
    std::string Variant;
  };
  const TCase cases[] = {
      {2, base + "_2", base.substr(0, 27) + " (2)"},
      {99, base + "_99", base.substr(0, 26) + " (99)"},
      {100, base.substr(0, 27) + "_100", base.substr(0, 25) + " (100)"},
      {10000, base.substr(0, 25) + "_10000", base.substr(0, 23) + " (10000)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Number);
    EXPECT_EQ(NumberedSheetName(base, c.Number), c.Numbered);
    EXPECT_EQ(VariantSheetName(base, c.Number), c.Variant);
  }
  EXPECT_EQ(NumberedSheetName("Data", 3), "Data_3");
  // Counted in UTF-16 units, a character is never split: U+1F600 takes two.
  const std::string smiles = std::string(27, 's') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(NumberedSheetName(smiles, 100), std::string(27, 's') + "_100");
  EXPECT_EQ(NumberedSheetName(smiles, 10), smiles + "_10");
}

// A sheet name of 29 to 31 characters is the user's sheet, found by its whole name; only the
// numbered sheets that follow it take the first 28 characters.
TEST(ExcelSheets, ASheetNameOf29To31CharactersFindsTheUsersSheet) {
  const std::string name31 = "Employees_of_the_northern_regio";
  struct TCase {
    std::string Sheet;       // in the workbook
    std::string Configured;  // the session's sheet name
  };
  const TCase cases[] = {{name31.substr(0, 29), name31.substr(0, 29)},
                         {name31, name31},
                         {name31, name31 + "n_and_its_towns"}};  // cut to 31
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Configured);
    const TTempFolder folder;
    const std::string path = folder.File("book.xlsx");
    {
      sscore::TTessaroon5 made;
      made.GetItems(0).SetName(c.Sheet);
      made.GetItems(0).SetAsString(0, 0, "N");
      made.GetItems(0).SetAsString(0, 1, "kept");
      made.WriteToFile(path);
    }
    RunItem(path, {c.Configured, "Append", {"1", "2", "3"}, 4});
    EXPECT_EQ(ReadSheets(path), (TSheets{{c.Sheet, {"N", "kept", "1", "2"}},
                                         {c.Sheet.substr(0, 28) + "_2", {"N", "3"}}}));
  }
}

TEST(ExcelSheets, SheetsPastTheNinetyNinthAreFoundAgainByTheNextRun) {
  const TTempFolder folder;
  const std::string book = folder.File("book.xlsx");
  const std::string base = "Orders_of_the_last_quarter_2";  // 28 characters
  std::vector<std::string> rows;
  for (int i = 1; i <= 101; ++i) rows.push_back(std::to_string(i));
  const TItem item{base, "Replace", rows, 2};  // a header and one row per sheet
  RunItem(book, item);
  RunItem(book, item);
  const TSheets sheets = ReadSheets(book);
  EXPECT_EQ(sheets.size(), 101u);
  EXPECT_THAT(sheets.at(base), ElementsAre("N", "1"));
  EXPECT_THAT(sheets.at(base + "_99"), ElementsAre("N", "99"));
  EXPECT_THAT(sheets.at(base.substr(0, 27) + "_100"), ElementsAre("N", "100"));
  EXPECT_THAT(sheets.at(base.substr(0, 27) + "_101"), ElementsAre("N", "101"));
}

// A Replace with fewer rows once left the earlier run's rows in the numbered sheets it did not
// fill. It empties them now, up to a sheet another item of the run took; they keep the header
// row, and the next run with more rows fills them again.
TEST(ExcelSheets, AReplaceEmptiesTheNumberedSheetsAnEarlierRunLeft) {
  const TTempFolder folder;
  const std::string book = folder.File("book.xlsx");
  const TItem seven{"Data", "Replace", {"1", "2", "3", "4", "5", "6", "7"}, 3};
  RunItem(book, seven);
  ASSERT_EQ(ReadSheets(book).size(), 4u);  // Data .. Data_4, two rows each under the header

  TCmdLineLogCapture log;
  RunItem(book, {"Data", "Replace", {"1", "2", "3"}, 3});
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Data", {"N", "1", "2"}},
                                       {"Data_2", {"N", "3"}},
                                       {"Data_3", {"N"}},
                                       {"Data_4", {"N"}}}));
  const std::string emptied =
      " of an earlier run was emptied: the rows of table Data end in "
      "sheet Data_2; the sheet stays for what the workbook refers to it by";
  EXPECT_THAT(log.Lines(),
              ElementsAre("[warn]\tSheet Data_3" + emptied, "[warn]\tSheet Data_4" + emptied));

  RunItem(book, seven);
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Data", {"N", "1", "2"}},
                                       {"Data_2", {"N", "3", "4"}},
                                       {"Data_3", {"N", "5", "6"}},
                                       {"Data_4", {"N", "7"}}}));
  {
    const conversion::TRunScope run;
    RunItem(book, {"Data_3", "Replace", {"x"}});
    RunItem(book, {"Data", "Replace", {"1"}, 3});
  }
  EXPECT_EQ(ReadSheets(book), (TSheets{{"Data", {"N", "1"}},
                                       {"Data_2", {"N"}},
                                       {"Data_3", {"N", "x"}},
                                       {"Data_4", {"N", "7"}}}));
}

std::vector<std::string> Numbers(int first, int last) {
  std::vector<std::string> numbers;
  for (int number = first; number <= last; ++number) numbers.push_back(std::to_string(number));
  return numbers;
}

std::vector<std::string> WithHeader(std::vector<std::string> rows) {
  rows.insert(rows.begin(), "N");
  return rows;
}

// Registers the xls engine for the test's lifetime.
struct TXlsEngine {
  TXlsEngine() { ssxls::RegisterXlsEngine(); }
  ~TXlsEngine() { sscore::RegisterXlsState(nullptr); }
};

// A sheet named like a numbered sheet of the item, of the item's columns, that follows a sheet
// which is not full is the user's (a copy of last month's rows, say): a Replace leaves it as it
// is and says so, where it was once removed as an earlier run's, and an Append goes on in the
// item's sheet, where the rows once went under the copy.
TEST(ExcelSheets, ACopyOfTheItemsSheetAfterOneThatIsNotFullIsTheUsers) {
  const TXlsEngine xls;
  const std::string left =
      "[warn]\tSheet Data_2 is not one of the sheets of table Data and was "
      "left as it was: the sheet before it is not full";
  for (const char* extension : {".xlsx", ".xls"}) {
    SCOPED_TRACE(extension);
    const TTempFolder folder;
    const std::string book = folder.File(std::string("copy") + extension);
    RunItem(book, {"Data", "Replace", Numbers(1, 10)});
    RunItem(book, {"Data_2", "Replace", Numbers(21, 30)});  // the same columns
    const std::vector<std::string> copy = WithHeader(Numbers(21, 30));
    {
      TCmdLineLogCapture log;
      RunItem(book, {"Data", "Replace", Numbers(1, 5)});
      EXPECT_EQ(ReadSheets(book), (TSheets{{"Data", WithHeader(Numbers(1, 5))}, {"Data_2", copy}}));
      EXPECT_THAT(log.Lines(), ElementsAre(left));
    }
    {
      TCmdLineLogCapture log;
      RunItem(book, {"Data", "Append", Numbers(6, 10)});
      EXPECT_EQ(ReadSheets(book),
                (TSheets{{"Data", WithHeader(Numbers(1, 10))}, {"Data_2", copy}}));
      EXPECT_THAT(log.Lines(), ElementsAre(left));
    }
  }
}

// Nights of 12, 4 and 12 rows, six rows to a sheet: a Report sheet's formula over the numbered
// sheets names them all along (it once became SUM(#REF!) for good), and the sheets the short
// night did not fill hold the header row alone.
TEST(ExcelSheets, FormulasOverTheNumberedSheetsOutliveANightWithFewerRows) {
  const TTempFolder folder;
  const std::string book = folder.File("nights.xlsx");
  const std::string total = "SUM(Data!A:A)+SUM(Data_2!A:A)+SUM(Data_3!A:A)";
  RunItem(book, {"Data", "Replace", Numbers(1, 12), 6});
  {
    sscore::TTessaroon5 made;
    made.SetFilename(book);
    made.Read();
    sscore::TXLSWorksheet& report = made.Add();
    report.SetName("Report");
    sscore::TXLSFormulaHelper& formula = report.Cells().FormulaHelper();
    formula.Clear();
    formula.Col = 0;
    formula.Row = 0;
    formula.SetNumResult(0);
    formula.Formula = total;
    report.Cells().StoreFormula();
    made.Write();
  }
  const auto reportFormula = [&] {
    sscore::TTessaroon5 read;
    read.SetFilename(book);
    read.Read();
    return read.SheetByName("Report")->GetAsFormula(0, 0);
  };
  // Report's cell holds a formula: the sheets compared are the item's.
  const auto dataSheets = [&] {
    TSheets sheets = ReadSheets(book);
    sheets.erase("Report");
    return sheets;
  };
  const std::string before = reportFormula();
  ASSERT_NE(before.find("Data_3!"), std::string::npos) << before;
  RunItem(book, {"Data", "Replace", Numbers(1, 4), 6});
  EXPECT_EQ(reportFormula(), before);
  EXPECT_EQ(dataSheets(),
            (TSheets{{"Data", WithHeader(Numbers(1, 4))}, {"Data_2", {"N"}}, {"Data_3", {"N"}}}));
  // The emptied sheets wait: an append goes on in Data, then in them.
  RunItem(book, {"Data", "Append", {"5", "6"}, 6});
  EXPECT_EQ(
      dataSheets(),
      (TSheets{{"Data", WithHeader(Numbers(1, 5))}, {"Data_2", {"N", "6"}}, {"Data_3", {"N"}}}));
  RunItem(book, {"Data", "Replace", Numbers(1, 12), 6});
  EXPECT_EQ(reportFormula(), before);
  EXPECT_EQ(dataSheets(), (TSheets{{"Data", WithHeader(Numbers(1, 5))},
                                   {"Data_2", WithHeader(Numbers(6, 10))},
                                   {"Data_3", WithHeader(Numbers(11, 12))}}));
}

// The data sheet the user hid stays hidden through a Replace (it was shown), very hidden too,
// in both formats; so does an emptied numbered sheet.
TEST(ExcelSheets, AReplacedSheetKeepsTheVisibilityTheUserGaveIt) {
  const TXlsEngine xls;
  for (const char* extension : {".xlsx", ".xls"}) {
    for (const std::uint8_t state : {sscore::kHidden, sscore::kVeryHidden, sscore::kVisible}) {
      SCOPED_TRACE(std::string(extension) + " " + std::to_string(state));
      const TTempFolder folder;
      const std::string book = folder.File(std::string("hidden") + extension);
      RunItem(book, {"Data", "Replace", Numbers(1, 7), 3});
      RunItem(book, {"Report", "Replace", {"1"}});
      const auto states = [&] {
        sscore::TTessaroon5 read;
        read.SetFilename(book);
        read.Read();
        std::map<std::string, int> result;
        for (int index = 0; index < read.Count(); ++index)
          result[read.GetItems(index).GetName()] = read.GetItems(index).Model().State;
        return result;
      };
      {
        sscore::TTessaroon5 made;
        made.SetFilename(book);
        made.Read();
        for (const char* name : {"Data", "Data_2", "Data_3"})
          made.SheetByName(name)->Model().State = state;
        made.Write();
      }
      const std::map<std::string, int> expected = {{"Data", state},
                                                   {"Data_2", state},
                                                   {"Data_3", state},
                                                   {"Data_4", sscore::kVisible},
                                                   {"Report", sscore::kVisible}};
      ASSERT_EQ(states(), expected);
      RunItem(book, {"Data", "Replace", Numbers(1, 3), 3});
      EXPECT_EQ(states(), expected);
      EXPECT_EQ(ReadSheets(book)["Data_3"], std::vector<std::string>{"N"});
    }
  }
}

TEST(ExcelSheets, RowsBeyondASheetsRowsGoOnInTheNextNumberedSheet) {
  EXPECT_EQ(SheetRowLimit("a.xlsx"), 1048576);
  EXPECT_EQ(SheetRowLimit("a.XLSM"), 1048576);
  EXPECT_EQ(SheetRowLimit("a.xls"), 65536);
  {
    const TTempFolder folder;
    TDirectExcelWriter writer;
    writer.SetFileName(folder.File("limit.xlsx"));
    writer.SetFieldNames({"N"});
    writer.SetRecordLimit(5'000'000);
    writer.BeforeWork();
    EXPECT_EQ(writer.RecordLimit(), 1048576);
    writer.AbortWork();
  }

  // A workbook whose sheet Data has room for one more row.
  const TTempFolder folder;
  const std::string path = folder.File("full.xlsx");
  {
    sscore::TTessaroon5 made;
    made.GetItems(0).SetName("Data");
    made.GetItems(0).SetAsString(0, 0, "N");
    made.GetItems(0).SetAsString(0, 1048574, "last but one");
    made.WriteToFile(path);
  }
  RunItem(path, {"Data", "Append", {"1", "2", "3"}, 5'000'000});
  {
    sscore::TTessaroon5 book;
    book.SetFilename(path);
    book.Read();
    sscore::TXLSWorksheet* data = book.SheetByName("Data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetLastRow(), 1048575);
    EXPECT_EQ(data->GetAsString(0, 1048575), "1");
  }
  EXPECT_THAT(ReadSheets(path).at("Data_2"), ElementsAre("N", "2", "3"));

  // A full sheet takes nothing: the next append goes on after the rows of Data_2.
  RunItem(path, {"Data", "Append", {"4"}});
  EXPECT_THAT(ReadSheets(path).at("Data_2"), ElementsAre("N", "2", "3", "4"));
}

}  // namespace
}  // namespace exporters
