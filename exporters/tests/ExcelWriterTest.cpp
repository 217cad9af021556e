// The Excel destination: its session keys, the cell rule of every value, sheets that fill up,
// abandoned records, and the destinations it refuses. The workbook is looked at in memory
// before it is written (full sheets, whose rows have left memory, in the written file); files
// are read back by the Python checks of sstool xlsx.
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelWriter.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include "conversion/EConversion.h"
#include "conversion/USessionObjectFactory.h"

#include "platform/FormatSettings.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <typeinfo>

namespace exporters {
namespace {

using foundation::TFieldType;
using testing::TCmdLineLogCapture;
using testing::TTempFolder;

// A writer on a new workbook with columns N (numeric) and T (text).
class ExcelWriterTest : public ::testing::Test {
 protected:
  void Start(const std::string& fileName = "out.xlsx", int limit = 0) {
    Start(FWriter, fileName, limit, TFieldType::ftFloat);
  }
  void Start(TDirectExcelWriter& writer, const std::string& fileName, int limit,
             TFieldType numberType) {
    writer.SetFileName(FFolder.File(fileName));
    writer.SetFieldNames({"N", "T"});
    writer.SetSourceFieldNames({"N", "T"});
    writer.SetFieldType("N", numberType);
    writer.SetFieldType("T", TFieldType::ftString);
    writer.SetSheetName("Data");
    writer.SetRecordLimit(limit);
    writer.BackupFile(true);
    writer.BeforeWork();
  }
  void Record(std::optional<std::string> n, std::optional<std::string> t, bool write = true) {
    Record(FWriter, std::move(n), std::move(t), write);
  }
  static void Record(TDirectExcelWriter& writer, std::optional<std::string> n,
                     std::optional<std::string> t, bool write = true) {
    writer.BeginRecord();
    n ? writer.SetValue(0, *n) : writer.SetNull(0);
    t ? writer.SetValue(1, *t) : writer.SetNull(1);
    if (write) writer.Write();
  }
  sscore::TXLSWorksheet& Sheet(int index) { return FWriter.Workbook()->GetItems(index); }
  // "none", "number 1.5" or "text 'x'": of the workbook in memory, or of another one.
  std::string Cell(int col, int row, int sheet = 0) {
    return Cell(*FWriter.Workbook(), col, row, sheet);
  }
  static std::string Cell(sscore::TTessaroon5& book, int col, int row, int sheet) {
    sscore::TXLSCellItem item;
    sscore::TXLSWorksheet& cells = book.GetItems(sheet);
    if (!cells.Cells().TryFindCell(col, row, item)) return "none";
    if (sscore::TXLSCellMMU::GetCellType(item) == sscore::xctFloat)
      return "number " + cells.GetAsString(col, row);
    return "text '" + cells.GetAsString(col, row) + "'";
  }

  TTempFolder FFolder;
  TDirectExcelWriter FWriter;
};

// The cell each value gets in a column of doubles, of exact decimals and of texts.
struct TCellCase {
  std::optional<std::string> Value;
  const char* Double;
  const char* Decimal;
  const char* Text;
};
const TCellCase kCellCases[] = {
    {"1.5", "number 1.5", "number 1.5", "text '1.5'"},
    {"-1e-05", "number -1E-5", "number -1E-5", "text '-1e-05'"},
    {"0.30000000000000004", "number 0.30000000000000004", "number 0.30000000000000004",
     "text '0.30000000000000004'"},
    {"", "none", "none", "text ''"},
    {std::nullopt, "none", "none", "none"},
    {"12abc", "text '12abc'", "text '12abc'", "text '12abc'"},
    {"=1+1", "text '=1+1'", "text '=1+1'", "text '=1+1'"},
    // A double has no number for these: the database's words stay.
    {"NaN", "text 'NaN'", "text 'NaN'", "text 'NaN'"},
    {"-Infinity", "text '-Infinity'", "text '-Infinity'", "text '-Infinity'"},
    // A value fetched as a double is one, whatever its digits (these were texts once); an exact
    // decimal's digits that a double can not hold stay exact as a text.
    {"1.4411518807585587e+17", "number 1.4411518807585587E17", "number 1.4411518807585587E17",
     "text '1.4411518807585587e+17'"},
    {"9223372036854775807", "number 9.223372036854776E18", "text '9223372036854775807'",
     "text '9223372036854775807'"},
    {"9007199254740993", "number 9.007199254740992E15", "text '9007199254740993'",
     "text '9007199254740993'"},
    {"123456789012345678.0123456789", "number 1.2345678901234568E17",
     "text '123456789012345678.0123456789'", "text '123456789012345678.0123456789'"},
    {"9007199254740992", "number 9.007199254740992E15", "number 9.007199254740992E15",
     "text '9007199254740992'"},
};

TEST_F(ExcelWriterTest, EveryValueGetsTheCellItsFieldTypeAsks) {
  struct TColumnCase {
    TFieldType Type;
    const char* TCellCase::*Expected;
    std::vector<std::string> Log;  // once per column, however many of its values became texts
  };
  const TColumnCase columns[] = {
      {TFieldType::ftFloat,
       &TCellCase::Double,
       {"[warn]\tColumn N holds NaN or infinite values: written as text"}},
      {TFieldType::ftBCD,
       &TCellCase::Decimal,
       {"[warn]\tColumn N holds NaN or infinite values: written as text",
        "[warn]\tColumn N holds numbers beyond 15 digits: written as text"}},
  };
  for (const TColumnCase& column : columns) {
    SCOPED_TRACE(foundation::FieldTypeName(column.Type));
    TDirectExcelWriter writer;
    const TCmdLineLogCapture log;
    Start(writer, "out.xlsx", 0, column.Type);
    for (const TCellCase& c : kCellCases) Record(writer, c.Value, c.Value);
    EXPECT_EQ(Cell(*writer.Workbook(), 0, 0, 0), "text 'N'");
    EXPECT_EQ(Cell(*writer.Workbook(), 1, 0, 0), "text 'T'");
    int row = 1;
    for (const TCellCase& c : kCellCases) {
      EXPECT_EQ(Cell(*writer.Workbook(), 0, row, 0), c.*column.Expected) << row;
      EXPECT_EQ(Cell(*writer.Workbook(), 1, row, 0), c.Text) << row;
      ++row;
    }
    EXPECT_EQ(log.Lines(), column.Log);
    writer.AfterWork();
    EXPECT_TRUE(std::filesystem::exists(FFolder.File("out.xlsx")));
  }
}

TEST(ExcelCellNumbers, ANumberIsExactWhenItsShortestDoubleTextSpellsTheSameDecimal) {
  struct TCase {
    const char* Text;
    bool Exact;
  };
  const TCase cases[] = {
      {"0", true},
      {"-0.000", true},
      {"1.500000", true},  // a DECIMAL's scale adds zeros, not digits
      {"0.1", true},
      {"0.30000000000000004", true},
      {"-1e-05", true},
      {"1E+20", true},
      {"100000000000000000000", true},
      {"00012.50", true},
      {"-12345678901234", true},  // 15 characters: at most 15 digits
      {"1234567890123456.0000000000", true},
      {"9007199254740992", true},
      {"9007199254740993", false},
      {"9223372036854775807", false},
      // 2^57: the double holds it, but its shortest text has fewer digits; spreadsheets show
      // those, so a BIGINT of this value keeps its digits as a text.
      {"144115188075855872", false},
      {"1.4411518807585587e+17", true},
      {"99999999999999999", false},                     // 17 digits that round to 1e17
      {"0.1000000000000000055511151231257827", false},  // 0.1's double, written out in full
      {"123456789012.123456", false},
      {"12345678901234567890123.4567890123", false},
      {"5e-324", true},     // the smallest double: one digit, and that is all it holds
      {"4.9e-324", false},  // two digits where the double holds one
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::optional<double> value = ParseCellNumber(c.Text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(IsExactNumber(c.Text, *value), c.Exact);
  }
}

TEST_F(ExcelWriterTest, AbandonedRecordLeavesNothingInItsRow) {
  Start();
  Record("1", "a");
  Record("2", "b", false);  // failed after its values: never written
  Record("3", std::nullopt);
  EXPECT_EQ(Cell(0, 2), "number 3");
  EXPECT_EQ(Cell(1, 2), "none");
  EXPECT_EQ(Cell(0, 3), "none");
  EXPECT_EQ(FWriter.CurrentRow(), 3);
  FWriter.AbortWork();
}

TEST_F(ExcelWriterTest, FullSheetsGoBeforeTheLastOneAndTheHeaderCountsAsARow) {
  Start("out.xlsx", 3);
  for (int i = 1; i <= 5; ++i) Record(std::to_string(i), "r");
  const sscore::TTessaroon5& book = *FWriter.Workbook();
  ASSERT_EQ(book.Count(), 3);
  EXPECT_EQ(book.GetItems(0).GetName(), "Data_2");
  EXPECT_EQ(book.GetItems(1).GetName(), "Data_3");
  EXPECT_EQ(book.GetItems(2).GetName(), "Data");
  // The full sheets have left memory; the last one takes rows still.
  EXPECT_NE(book.GetItems(0).Model().WrittenRows, nullptr);
  EXPECT_NE(book.GetItems(2).Model().WrittenRows, nullptr);
  EXPECT_EQ(book.GetItems(1).Model().WrittenRows, nullptr);
  EXPECT_EQ(Cell(0, 1, 1), "number 5");
  FWriter.AfterWork();

  sscore::TTessaroon5 written;
  written.SetFilename(FFolder.File("out.xlsx"));
  written.Read();
  ASSERT_EQ(written.Count(), 3);
  EXPECT_EQ(Cell(written, 0, 0, 2), "text 'N'");
  EXPECT_EQ(Cell(written, 0, 1, 2), "number 1");
  EXPECT_EQ(Cell(written, 0, 2, 2), "number 2");
  EXPECT_EQ(Cell(written, 0, 3, 2), "none");
  EXPECT_EQ(Cell(written, 0, 0, 0), "text 'N'");
  EXPECT_EQ(Cell(written, 1, 1, 0), "text 'r'");
  EXPECT_EQ(Cell(written, 0, 2, 0), "number 4");
  EXPECT_EQ(Cell(written, 0, 1, 1), "number 5");
}

TEST_F(ExcelWriterTest, SheetNamesAreCutAndStoredAsTheWorkbookKeepsThem) {
  FWriter.SetSheetName("a/b:c" + std::string(40, 'x'));
  EXPECT_EQ(FWriter.CurrentSheetName(), "a_b_c" + std::string(26, 'x'));
  EXPECT_EQ(FWriter.BaseSheetName(), FWriter.CurrentSheetName());
}

// The widest sheet an .xls holds: 255 columns are written and read back.
TEST(ExcelWriterXls, TheWidestXlsSheetIsWritten) {
  ssxls::RegisterXlsEngine();
  struct TUnregister {
    ~TUnregister() { sscore::RegisterXlsState(nullptr); }
  } unregister;
  const TTempFolder folder;
  TDirectExcelWriter writer;
  writer.SetFileName(folder.File("o.xls"));
  std::vector<std::string> names;
  for (int column = 0; column < 255; ++column) names.push_back("C" + std::to_string(column));
  writer.SetFieldNames(names);
  writer.SetSourceFieldNames(names);
  writer.SetSheetName("Wide");
  writer.BeforeWork();
  writer.BeginRecord();
  for (int column = 0; column < 255; ++column)
    writer.SetValue(column, "v" + std::to_string(column));
  writer.Write();
  writer.AfterWork();

  sscore::TTessaroon5 written;
  written.SetFilename(folder.File("o.xls"));
  written.Read();
  ASSERT_EQ(written.Count(), 1);
  sscore::TXLSWorksheet& sheet = written.GetItems(0);
  EXPECT_EQ(sheet.GetName(), "Wide");
  EXPECT_EQ(sheet.GetAsString(254, 0), "C254");
  EXPECT_EQ(sheet.GetAsString(254, 1), "v254");
  EXPECT_EQ(sheet.GetAsString(255, 1), "");
}

// An .xls cell holds 32767 characters (UTF-16 units), whatever their UTF-8 bytes: a longer
// text makes its record a row error before any of its cells goes in.
TEST(ExcelWriterXls, TextLengthIsCountedInCharactersNotBytes) {
  ssxls::RegisterXlsEngine();
  struct TUnregister {
    ~TUnregister() { sscore::RegisterXlsState(nullptr); }
  } unregister;
  auto repeat = [](std::string_view unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const struct {
    std::string Text;
    bool Fits;
  } cases[] = {
      {std::string(32767, 'x'), true},
      {std::string(32768, 'x'), false},
      {repeat("\xC3\xA9", 32767), true},  // 65534 bytes
      {repeat("\xC3\xA9", 32768), false},
      {repeat(smile, 16383) + "x", true},  // 65533 bytes, 32767 units
      {repeat(smile, 16384), false},
      {std::string(40000, '\xFF'), false},  // each stray byte a replacement character
  };
  const TTempFolder folder;
  TDirectExcelWriter writer;
  writer.SetFileName(folder.File("o.xls"));
  writer.SetFieldNames({"T", "U"});
  writer.SetSourceFieldNames({"T", "U"});
  writer.SetSheetName("Data");
  writer.BeforeWork();
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.Text.size());
    const int row = writer.CurrentRow();
    writer.BeginRecord();
    writer.SetValue(0, "before");
    writer.SetValue(1, entry.Text);
    if (entry.Fits) {
      EXPECT_NO_THROW(writer.Write());
      EXPECT_EQ(writer.CurrentRow(), row + 1);
    } else {
      EXPECT_THROW(writer.Write(), conversion::EConversion);
      EXPECT_EQ(writer.CurrentRow(), row);
      EXPECT_EQ(writer.Workbook()->GetItems(0).GetAsString(0, row), "");
    }
  }
  writer.AbortWork();
}

TEST(ExcelWriterRefusals, NoFileForXlsbOrTooManyXlsColumns) {
  struct TCase {
    const char* File;
    int Columns;
    const char* Message;
  };
  const TCase cases[] = {
      {"o.xls", 256,
       "Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) "
       "format."},
      {"o.XLSB", 2, "Xlsb files can not be written, please try Xlsx (Excel 2007) format."},
  };
  for (const TCase& c : cases) {
    const TTempFolder folder;
    folder.Write(std::string(c.File) + ".bak", "old backup");
    folder.Write(c.File, "old");
    TDirectExcelWriter writer;
    writer.SetFileName(folder.File(c.File));
    writer.SetFieldNames(std::vector<std::string>(static_cast<std::size_t>(c.Columns), "C"));
    writer.BackupFile(true);
    try {
      writer.BeforeWork();
      ADD_FAILURE() << c.File;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
    writer.AbortWork();
    EXPECT_EQ(TTempFolder::Read(folder.File(c.File)), "old");
    EXPECT_EQ(TTempFolder::Read(folder.File(std::string(c.File) + ".bak")), "old backup");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.File("")))
      ++files;
    EXPECT_EQ(files, 2) << c.File;
  }
}

TEST(ExcelExportOptions, KeysDefaultsAndTheWriterTheyConfigure) {
  const TTempFolder folder;
  TExcelExportOptions empty;
  empty.LoadFromFile(folder.Write("e.uld", "[Unload]\n"), "Unload");
  EXPECT_EQ(empty.SheetName(), "");
  EXPECT_EQ(empty.SaveType(), "");
  EXPECT_EQ(empty.RecordLimit(), 65536);
  EXPECT_FALSE(empty.ReplaceExistFile());
  const std::pair<const char*, bool> flags[] = {{"-1", true}, {"1", true},      {"True", true},
                                                {"0", false}, {"False", false}, {"x", false}};
  for (const auto& [text, expected] : flags) {
    TExcelExportOptions options;
    options.LoadFromFile(folder.Write("f.uld", std::string("[U]\nReplaceExistFile=") + text), "U");
    EXPECT_EQ(options.ReplaceExistFile(), expected) << text;
  }

  const std::string file = folder.Write("s.uld", "[Unload]\nDestType=Excel\n");
  TExcelExportOptions saved;
  saved.SetSheetName("Orders");
  saved.SetSaveType("Replace");
  saved.SetRecordLimit(-1);
  saved.SetReplaceExistFile(true);
  saved.SaveToFile(file, "Unload");
  EXPECT_NE(TTempFolder::Read(file).find("ReplaceExistFile=-1"), std::string::npos);
  TExcelExportOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(saved));
  EXPECT_EQ(loaded.RecordLimit(), -1);
  EXPECT_EQ(loaded.GetExportDescription(), "Sheet: Orders");
  TExcelExportOptions other;
  EXPECT_FALSE(other.SameAs(saved));
  other.Assign(saved);
  EXPECT_TRUE(other.SameAs(saved));

  loaded.TableStruct().SetFieldNames({"A"});
  loaded.CreateWriter();
  loaded.ConfigureWriter();
  const auto& writer = dynamic_cast<const TDirectExcelWriter&>(*loaded.Writer());
  EXPECT_EQ(writer.CurrentSheetName(), "Orders");
  EXPECT_EQ(writer.RecordLimit(), -1);
  EXPECT_EQ(writer.GetFieldNames(), std::vector<std::string>{"A"});

  const auto factory = conversion::TLombericSessionObjectFactory::Create();
  EXPECT_EQ(typeid(*factory->NewFileExportOptions("Excel")), typeid(TExcelExportOptions));
}

}  // namespace
}  // namespace exporters
