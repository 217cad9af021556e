// The convert item, the record loop and the executor over a reader of rows in memory and a
// writer whose failures the test chooses: error limits, bad rows, unknown totals, row windows,
// failing finishes and the executor's log lines.
#include "conversion/EConversion.h"
#include "conversion/UConvertItem.h"
#include "conversion/UDestOptions.h"
#include "conversion/URunOptions.h"
#include "conversion/USessionExecutor.h"
#include "conversion/USourceOptions.h"

#include "platform/OutputFile.h"

#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace conversion {
namespace {

using testing::TMemoryReader;
using testing::TTempFolder;

// Rows in memory, with a bad-row file in the test's folder and column 1 failing to read on the
// rows listed.
class TRowsReader : public TMemoryReader {
 public:
  std::string BadFile;
  std::vector<std::size_t> UnreadableRows;  // 0-based
  std::int64_t CountedTotal = -2;           // -2: the number of rows
  std::int64_t FailingMoveFrom = 0;         // moving on from this 1-based row fails; 0: never
  std::string GetBadFileName() const override { return BadFile; }
  void Next() override {
    if (FailingMoveFrom > 0 && GetCurrentIndex() >= FailingMoveFrom)
      throw EConversion("server closed the connection unexpectedly");
    TMemoryReader::Next();
  }
  void GotoIndex(std::int64_t index) override {
    while (GetCurrentIndex() < index && HasNext()) Next();
  }
  std::int64_t GetTotalRows() const override {
    return CountedTotal == -2 ? TMemoryReader::GetTotalRows() : CountedTotal;
  }
  std::string FilteredValue(int column) const override {
    const auto row = static_cast<std::size_t>(GetCurrentIndex() - 1);
    if (column == 1 &&
        std::find(UnreadableRows.begin(), UnreadableRows.end(), row) != UnreadableRows.end())
      throw EConversion("unreadable");
    return GetValue(column);
  }
};

class TTestSource : public TSourceOptions {
 public:
  TRowsReader Reader;
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(const TDataConvertModel&) const override { return false; }
  void Refresh() override {}
  TDataReader* DataReader() override { return &Reader; }
  std::unique_ptr<TDataReader> CreateDataReader() override { return nullptr; }
  void SetupDataReader() override {}
  std::string GetSourceDescription() const override { return "DB: test, Table: T"; }
  std::string GetItemName() const override { return "T"; }
  void SetItemName(const std::string&) override {}
  void SetSourceStoreValue(const std::string&, const std::string&) override {}
  std::string GetSourceStoreValue(const std::string&) const override { return ""; }
};

// Collects the rows; SetValue refuses the value "bad", Write refuses rows holding "nowrite",
// the output itself fails at row FailOutputAtRow (a full disk), AfterWork fails when told to.
class TRecordingWriter : public TDataWriter {
 public:
  std::vector<std::string> Names{"A", "B"};
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> Row;
  bool FailAfterWork = false;
  std::size_t FailOutputAtRow = 0;  // 1-based; 0: never
  int Begun = 0, Finished = 0, Aborted = 0;

  const std::vector<std::string>& GetFieldNames() const override { return Names; }
  void BeforeWork() override { ++Begun; }
  void AfterWork() override {
    ++Finished;
    if (FailAfterWork) throw EConversion("Cannot close file \"out.csv\". No space left on device");
  }
  void BeginRecord() override { Row.clear(); }
  void SetValue(int, const std::string& value) override {
    if (value == "bad") throw EConversion("refused " + value);
    Row.push_back(value);
  }
  void AbortWork() noexcept override { ++Aborted; }
  void Write() override {
    if (std::find(Row.begin(), Row.end(), "nowrite") != Row.end())
      throw EConversion("write refused");
    if (Rows.size() + 1 == FailOutputAtRow)
      throw platform::EOutputFile("Cannot write file \"out.csv\". No space left on device", 28);
    Rows.push_back(Row);
  }
  std::string GetDestDescription() const override { return "To File: out.csv"; }
};

class TTestDest : public TDestOptions {
 public:
  TRecordingWriter Writer;
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  void InitParts() override {}
  void CreateDataWriter() override { SetDataWriter(&Writer); }
  std::string GetDestDescription() const override { return "File: out.csv"; }
  std::string GetItemName() const override { return "out.csv"; }
  void SetItemName(const std::string&) override {}
};

class RecordLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSource.Reader.Names = {"A", "B"};
    FSource.Reader.BadFile = FFolder.File("t_bad.csv");
    FItem.SetSourceOptions(&FSource);
    FItem.SetDestOptions(&FDest);
    FItem.SetRowsSelectOptions(&FRows);
    FItem.SetMiscOptions(&FMisc);
    FConverter.SetItem(&FItem);
  }
  void SetRows(int count, const std::string& bValue = "v") {
    FSource.Reader.Rows.clear();
    for (int i = 1; i <= count; ++i) FSource.Reader.Rows.push_back({std::to_string(i), bValue});
  }
  std::vector<std::string> WrittenIds() const {
    std::vector<std::string> ids;
    for (const auto& row : FDest.Writer.Rows) ids.push_back(row.at(0));
    return ids;
  }

  TTempFolder FFolder;
  TTestSource FSource;
  TTestDest FDest;
  TConvertRowsSelectOptions FRows;
  TConvertMiscOptions FMisc;
  TConvertItem FItem;
  TGridDataConverter FConverter;
};

TEST_F(RecordLoopTest, ErrorLimitStopsAfterTheRowThatExceedsIt) {
  SetRows(6, "bad");
  FMisc.SetErrorsToAllow(2);
  std::vector<std::string> messages;
  FConverter.Status().SetOnMessage(
      [&](TConvertStatus& status) { messages.push_back(status.Message()); });
  FConverter.Execute();
  EXPECT_EQ(FConverter.Status().ErrorCount(), 3);  // rows 1-3 fail, the test before row 4 stops
  EXPECT_EQ(messages, std::vector<std::string>{"Maxinum error count (2) exceeded. "});
  EXPECT_EQ(FConverter.Status().ConvertedRows(), 0);
}

TEST_F(RecordLoopTest, ErrorLimitCountsTheRowsItLeftOutWithoutConvertingThem) {
  struct TCase {
    const char* Name;
    int Rows;
    const char* LoadRowsType;
    int Load, Skip;
    std::int64_t FailingMoveFrom;
    std::int64_t LimitRow, NotRead;
    const char* Failure;
  };
  const TCase cases[] = {
      {"every row", 20, "all", 0, 0, 0, 3, 17, ""},
      {"one row left", 4, "all", 0, 0, 0, 3, 1, ""},
      // A window's rows only: the rows past it are none of the item's.
      {"window", 20, "part", 8, 2, 0, 3, 5, ""},
      // The source fails on a row after the stop: the count is unknown, the item's rows stay.
      {"source fails", 20, "all", 0, 0, 9, 3, -1, "server closed the connection unexpectedly"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRows(c.Rows);
    // The window's first three rows fail.
    for (int row = c.Skip; row < c.Skip + 3; ++row)
      FSource.Reader.Rows[static_cast<std::size_t>(row)][1] = "bad";
    // Rows after the stop would fail too, were they converted.
    FSource.Reader.Rows.back()[1] = "nowrite";
    FSource.Reader.FailingMoveFrom = c.FailingMoveFrom;
    FDest.Writer.Rows.clear();
    std::filesystem::remove(FFolder.File("t_bad.csv"));
    FRows.SetLoadRowsType(c.LoadRowsType);
    FRows.SetLoadRows(c.Load);
    FRows.SetSkipRows(c.Skip);
    FMisc.SetErrorsToAllow(2);
    std::string lastError;
    FConverter.Status().SetOnError([&](TConvertStatus& status) { lastError = status.ErrorText(); });
    EXPECT_TRUE(FConverter.Execute());
    EXPECT_EQ(FConverter.ErrorLimitRow(), c.LimitRow);
    // The rows left out were read through to count them: the line names the row that stopped
    // the item, not the end of the source.
    EXPECT_EQ(lastError, "On record index " + std::to_string(c.LimitRow) +
                             ", Please see the Bad File: " + FFolder.File("t_bad.csv") + ".");
    EXPECT_EQ(FConverter.RowsLeftOut(), c.NotRead);
    EXPECT_EQ(FConverter.RowsLeftOutFailure(), c.Failure);
    EXPECT_TRUE(WrittenIds().empty());
    EXPECT_EQ(FConverter.Status().ErrorCount(), 3);
    EXPECT_EQ(FConverter.Status().ConvertedRows(), 0);
    const std::string first = std::to_string(c.Skip + 1);
    EXPECT_EQ(TTempFolder::Read(FFolder.File("t_bad.csv")),
              "\xEF\xBB\xBF\"" + first + "\",\"bad\"\r\n\"" + std::to_string(c.Skip + 2) +
                  "\",\"bad\"\r\n\"" + std::to_string(c.Skip + 3) + "\",\"bad\"\r\n");
  }
}

TEST_F(RecordLoopTest, NoLimitAttemptsEveryRowAndBadRowsGoToTheBadFile) {
  SetRows(4);
  FSource.Reader.Rows[1][1] = "bad";      // set-value error: the row goes to the bad file
  FSource.Reader.Rows[2][1] = "nowrite";  // write error: the row goes there too
  FSource.Reader.UnreadableRows = {3};    // read error: not in the bad file
  std::string lastError;
  FConverter.Status().SetOnError([&](TConvertStatus& status) { lastError = status.ErrorText(); });
  FConverter.Execute();
  EXPECT_EQ(WrittenIds(), std::vector<std::string>{"1"});
  EXPECT_EQ(FConverter.Status().ErrorCount(), 3);
  EXPECT_EQ(TTempFolder::Read(FFolder.File("t_bad.csv")),
            "\xEF\xBB\xBF\"2\",\"bad\"\r\n\"3\",\"nowrite\"\r\n");
  EXPECT_EQ(lastError,
            "On record index 5, Please see the Bad File: " + FFolder.File("t_bad.csv") + ".");
}

TEST_F(RecordLoopTest, CleanRunRemovesABadFileOfAnEarlierRun) {
  SetRows(2);
  FFolder.Write("t_bad.csv", "old");
  FConverter.Execute();
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("t_bad.csv")));
  EXPECT_EQ(FConverter.Status().ConvertedRows(), 2);
}

TEST_F(RecordLoopTest, UnknownTotalReadsToTheEndOfTheData) {
  SetRows(3);
  FSource.Reader.UnknownTotal = true;
  FConverter.Execute();
  EXPECT_EQ(WrittenIds(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(FConverter.Status().TotalRows(), 3);
}

// A count taken before the rows only drives progress: rows added after it are read all the
// same, and the total follows what was read.
TEST_F(RecordLoopTest, AStaleCountNeverCutsTheRows) {
  SetRows(12);
  FSource.Reader.CountedTotal = 10;
  FConverter.Execute();
  EXPECT_EQ(WrittenIds().size(), 12u);
  EXPECT_EQ(FConverter.Status().TotalRows(), 12);
  SetRows(10);
  FDest.Writer.Rows.clear();
  FSource.Reader.CountedTotal = 12;
  FConverter.Execute();
  EXPECT_EQ(WrittenIds().size(), 10u);
  EXPECT_EQ(FConverter.Status().TotalRows(), 10);
}

TEST_F(RecordLoopTest, RowWindows) {
  struct TCase {
    const char* Type;
    int Load, Skip;
    std::vector<std::string> Ids;
  };
  const TCase cases[] = {
      {"PART", 2, 1, {"2", "3"}},
      {"part", 0, 3, {"4", "5"}},  // no row count: every row after the skipped ones
      {"parts", 2, 1, {"1", "2", "3", "4", "5"}},
      {"part", 10, 4, {"5"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + std::to_string(c.Load) + "/" + std::to_string(c.Skip));
    SetRows(5);
    FDest.Writer.Rows.clear();
    FRows.SetLoadRowsType(c.Type);
    FRows.SetLoadRows(c.Load);
    FRows.SetSkipRows(c.Skip);
    FConverter.Execute();
    EXPECT_EQ(WrittenIds(), c.Ids);
  }
}

TEST_F(RecordLoopTest, SkippingAllCountedRowsFailsTheItem) {
  SetRows(10);
  FRows.SetLoadRowsType("part");
  FRows.SetSkipRows(10);
  EXPECT_THAT([&] { FConverter.Execute(); }, ::testing::ThrowsMessage<EConversion>(::testing::StrEq(
                                                 "Error: Skip rows (10) >= Total rows (10)")));
  EXPECT_TRUE(WrittenIds().empty());
}

TEST_F(RecordLoopTest, ReaderWithMoreColumnsThanTheWriterFails) {
  SetRows(1);
  FSource.Reader.Names = {"A", "B", "C"};
  for (auto& row : FSource.Reader.Rows) row.push_back("c");
  EXPECT_THAT([&] { FConverter.Execute(); },
              ::testing::ThrowsMessage<EConversion>(::testing::StrEq(
                  "ReadColumnCount: 3 > WriteColumnCount: 2, SourceOptions.SelectedColumnCount: "
                  "0, SourceOptions.OriginColumnCount: 0. ")));
}

TEST_F(RecordLoopTest, FailingFinishFailsTheItemAndThrowsTheOutputAway) {
  SetRows(1);
  FDest.Writer.FailAfterWork = true;
  EXPECT_THROW(FConverter.Execute(), EConversion);
  EXPECT_EQ(FDest.Writer.Aborted, 1);
}

TEST_F(RecordLoopTest, FailingOutputFailsTheItemInsteadOfCountingABadRow) {
  // A write error of the output is no row error: the rows buffered with it are lost as well,
  // so the item fails at once, nothing goes to the bad-row file and the output is dropped.
  SetRows(5);
  FDest.Writer.FailOutputAtRow = 3;
  EXPECT_THAT([&] { FConverter.Execute(); },
              ::testing::ThrowsMessage<platform::EOutputFile>(
                  ::testing::StrEq("Cannot write file \"out.csv\". No space left on device")));
  EXPECT_EQ(WrittenIds(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(FConverter.Status().ErrorCount(), 0);
  EXPECT_EQ(FConverter.Status().ConvertedRows(), 2);
  EXPECT_TRUE(FConverter.Started());
  EXPECT_EQ(FDest.Writer.Aborted, 1);
  EXPECT_EQ(FDest.Writer.Finished, 0);
  EXPECT_FALSE(std::filesystem::exists(FSource.Reader.BadFile));
}

TEST_F(RecordLoopTest, SourceWithoutRowsStillBeginsAndFinishesTheWriter) {
  SetRows(0);
  FConverter.Execute();
  EXPECT_EQ(FDest.Writer.Begun, 1);
  EXPECT_EQ(FDest.Writer.Finished, 1);
}

TEST_F(RecordLoopTest, UnwritableBadFileFailsTheItem) {
  SetRows(1, "bad");
  FSource.Reader.BadFile = "/proc/no/such/t_bad.csv";
  const std::string home = std::getenv("HOME") == nullptr ? "" : std::getenv("HOME");
  ::setenv("HOME", "/proc/none", 1);  // the fallback folder cannot be made either
  EXPECT_THROW(FConverter.Execute(), EConversion);
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace conversion
