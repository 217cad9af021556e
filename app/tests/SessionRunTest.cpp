// Session runs through the command-line handler over a source database in memory: the log
// outputer's lines, a partly converted item, and several tables into one shared output.
#include "app/UCmdLineProcessor.h"

#include "conversion/EConversion.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/tests/SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace app {
namespace {

using conversion::testing::TMemoryDatabase;
using conversion::testing::TTableReader;
using conversion::testing::TTempFolder;

// A cell holding "boom" cannot be read.
// The table "BAD" cannot be opened.
class TFaultyReader : public TTableReader {
 public:
  using TTableReader::TTableReader;
  // The name is checked before the base class opens anything, so "BAD" fails at the opening step
  // and not at one of its rows.
  void Open() override {
    if (TableName() == "BAD") throw conversion::EConversion("table BAD is locked");
    TTableReader::Open();
  }
  // Only this filtered read fails. GetValue still returns "boom", so code that wants the raw value
  // of a refused row can have it.
  std::string FilteredValue(int column) const override {
    const std::string value = GetValue(column);
    if (value == "boom") throw conversion::EConversion("cannot read");
    return value;
  }
};

// Gives the sessions readers that can fail, and a catalog built from the tables in memory, so that
// column names can be compared before a run.
class TFaultyDatabase : public TMemoryDatabase {
 public:
  std::unique_ptr<conversion::TDBReader> NewDataReader() override {
    return std::make_unique<TFaultyReader>(*this);
  }
  // The catalog's columns of a table: its names.
  conversion::TNameValueList GetDBFieldTypes(const std::string&,
                                             const std::string& table) const override {
    conversion::TNameValueList types;
    const auto found = Tables.find(table);
    // An unknown table gives an empty list instead of an exception. The schema argument is
    // ignored: tables are found by name alone.
    if (found != Tables.end())
      for (const std::string& name : found->second.Names) types.SetValue(name, "VARCHAR");
    return types;
  }
};

class SessionRunTest : public conversion::testing::TSessionFixture {
 protected:
  // The source database is registered as a pointer to the fixture's own member, so tables a test
  // puts into FDatabase later are seen by the sessions it runs.
  void SetUp() override {
    TSessionFixture::SetUp();
    conversion::SetSourceDatabase(&FDatabase);
  }
  // Returns the entries of run.log without their bracketed prefixes. An entry may hold line breaks
  // of its own, so it is not the same as a physical line.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string text = TTempFolder::Read(FFolder.File("run.log"));
    for (std::size_t start = 0; start < text.size();) {
      // An entry ends only where a line break is followed by "[". "Read Data Error, at:  Row
      // 2\r\ncannot read" therefore stays one entry, since "c" follows its break.
      const std::size_t end = text.find("\r\n[", start);
      const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
      // Cuts the prefix up to and including the first "] ", which leaves the bare message to
      // compare.
      lines.push_back(line.substr(line.find("] ") + 2));
      // Skips the two bytes of the line break but not the "[", which begins the next entry.
      start = end == std::string::npos ? text.size() : end + 2;
    }
    // No "[" follows the last entry, so the search left its closing "\r\n" in place; the two bytes
    // are cut here.
    if (!lines.empty() && lines.back().size() >= 2) lines.back().resize(lines.back().size() - 2);
    return lines;
  }

  // A session of several tables of schema S into one text file.
  std::string SimilarSession(const std::string& name, const std::string& items,
                             const std::string& dest) const {
    // The items are table names joined by commas, and the single DestFile is what makes them share
    // one output. The result is used as the session's path.
    return FFolder.Write(
        name,
        "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Txt\n"
        "SourceSchema=S\nSelectedItems=" +
            items + "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=None\nDestFile=" + dest +
            "\n");
  }
  // The command line's exit status for the session; its error lines go to errors.
  int RunCommandLine(const std::string& session, std::ostringstream& errors) {
    // Logs into the same run.log that LogLines reads. The object factory and the error stream have
    // to be set before Run, which uses both.
    TDBConvertCmdLineProcessor processor(
        {"session=" + session, "logfile=" + FFolder.File("run.log")});
    processor.SetSessionObjectFactory(&Factory());
    processor.SetErrorStream(errors);
    return processor.Run();
  }

  TFaultyDatabase FDatabase;
};

// One unreadable row out of three is left out while the rows around it are still exported, and the
// item counts as partly converted, not as failed.
TEST_F(SessionRunTest, RowErrorsMakeTheItemPartlyAndTheLogSaysHowMany) {
  // Row 2 fails through TFaultyReader. Row 3 is expected in the output although ErrorsToAllow is
  // 0, so zero sets no limit on errors.
  FDatabase.Tables["T"] = {{"ID", "NAME"}, {{"1", "a"}, {"2", "boom"}, {"3", "c"}}};
  const std::string session = FFolder.Write(
      "t.uld",
      "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
      "SourceSchema=S\nSourceTable=T\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=None\n"
      "ErrorsToAllow=0\nDestFile=" +
          FFolder.File("t.csv") + "\n");
  const conversion::TRunOutcome outcome =
      TConvertSessionCmdHandler(Factory()).Execute(session, FFolder.File("run.log"));
  EXPECT_EQ(outcome.Partly, 1);
  EXPECT_EQ(outcome.Failed, 0);
  EXPECT_EQ(TTempFolder::Read(FFolder.File("t.csv")), "1,a\r\n3,c\r\n");
  // The whole log is compared, so the order of entries matters too: the read error comes before
  // the item's descriptions and totals. "2 records" counts the rows written, 3 read less 1
  // refused.
  const std::vector<std::string> expected = {
      "Start Convert",
      "Read Data Error, at:  Row 2\r\ncannot read",
      "memory",  // the source description of the reader in memory
      "To File: " + FFolder.File("t.csv"),
      "2 records    Elapsed: 00:00:00.  1 rows can not convert.",
      "Total Convert Records: 2",
      "End Convert"};
  EXPECT_EQ(LogLines(), expected);

  // The command line tells a scheduler that the run was partial, and why, in one line.
  TDBConvertCmdLineProcessor processor({"session=" + session, "logfile=" + FFolder.File("r2.log")});
  // This second run logs to r2.log, which keeps it apart from the log checked above.
  processor.SetSessionObjectFactory(&Factory());
  std::ostringstream errors;
  processor.SetErrorStream(errors);
  EXPECT_EQ(processor.Run(), kExitPartly);
  // The line is made of the program name, the session path, the item's description and its
  // problem, and ends in a single line feed.
  EXPECT_EQ(errors.str(),
            "brannoch: " + session + ": DB: TESTDB, Table: S.T: 1 rows can not convert\n");
}

// Two tables go into one file one after the other, and the closing summary follows the last of
// them once.
TEST_F(SessionRunTest, SeveralTablesIntoOneOutputAreFinishedOnceWithASummary) {
  FDatabase.Tables["T1"] = {{"ID"}, {{"1"}, {"2"}}};
  FDatabase.Tables["T2"] = {{"ID"}, {{"3"}}};
  const std::string session = SimilarSession("s.uls", "T1,T2", FFolder.File("all.txt"));
  const conversion::TRunOutcome outcome =
      TConvertSessionCmdHandler(Factory()).Execute(session, FFolder.File("run.log"));
  EXPECT_EQ(outcome.Succeeded, 2);
  EXPECT_EQ(TTempFolder::Read(FFolder.File("all.txt")), "1\r\n2\r\n3\r\n");
  const std::vector<std::string> lines = LogLines();
  // Takes the six closing entries only; the descriptions of the single items before them are not
  // of interest here. The record total is 2 rows of T1 plus 1 of T2.
  const std::vector<std::string> summary(lines.end() - 6, lines.end());
  EXPECT_EQ(summary, (std::vector<std::string>{"Total Convert Records: 3", "End Convert",
                                               "Total 2 tables", "Converted 2 tables",
                                               "Succeeded 2 tables", "Failed (partly) 0 tables"}));
}

// The failing table stands between two good ones, so the test covers both the rows written before
// the failure and the item that comes after it.
TEST_F(SessionRunTest, SharedOutputIsThrownAwayWhenAnItemFails) {
  FDatabase.Tables["T1"] = {{"ID"}, {{"1"}, {"2"}}};
  FDatabase.Tables["BAD"] = {{"ID"}, {{"3"}}};
  FDatabase.Tables["T2"] = {{"ID"}, {{"4"}}};
  // A file from before the run is needed to show that the shared output replaces it only on
  // success.
  const std::string earlier = FFolder.Write("all.txt", "the earlier export\r\n");
  const std::string session = SimilarSession("s.uls", "T1,BAD,T2", earlier);
  const conversion::TRunOutcome outcome =
      TConvertSessionCmdHandler(Factory()).Execute(session, FFolder.File("run.log"));
  // T1 still counts as succeeded although its rows are discarded with the output. T2 counts as
  // neither succeeded nor failed.
  EXPECT_EQ(outcome.Succeeded, 1);
  EXPECT_EQ(outcome.Failed, 1);
  EXPECT_EQ(outcome.Problems,
            std::vector<std::string>{"DB: TESTDB, Table: S.BAD: table BAD is locked"});
  // The output lacks a table: the earlier file stays, no cut file and no ".bak" appear, and the
  // item after the failed one has nothing left to write into.
  EXPECT_EQ(TTempFolder::Read(earlier), "the earlier export\r\n");
  EXPECT_FALSE(std::filesystem::exists(earlier + ".bak"));
  // A leftover work file would show as a name that starts with a dot in the destination's folder.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(earlier).parent_path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "table BAD is locked"), lines.end());
  // Eight entries this time, because a failure adds a heading and the name of the failed table.
  // Records total 0 since T1's two rows were thrown away, and 2 of 3 tables were converted because
  // T2 was not tried.
  const std::vector<std::string> summary(lines.end() - 8, lines.end());
  EXPECT_EQ(summary, (std::vector<std::string>{
                         "Total Convert Records: 0", "End Convert", "Total 3 tables",
                         "Converted 2 tables", "Succeeded 1 tables", "Failed (partly) 1 tables",
                         "Failed (partly) tables:", "DB: TESTDB, Table: S.BAD"}));
}

TEST_F(SessionRunTest, TablesWithOtherColumnsAreRefusedBeforeAnythingIsWritten) {
  // Once PC's OTHER landed under NAME, and EXTRA of a reordered table went without a word.
  FDatabase.Tables["PA"] = {{"ID", "NAME", "AMT", "D"}, {{"1", "a", "2", "d"}}};
  // The names differ from PA's in case only. PB is missing from the expected message, so the
  // comparison ignores case.
  FDatabase.Tables["PB"] = {{"id", "name", "amt", "d"}, {{"2", "b", "3", "e"}}};
  FDatabase.Tables["PC"] = {{"ID", "OTHER"}, {{"3", "o"}}};
  // PD differs in both order and number of columns; the message gives only the number, 5 against
  // 4.
  FDatabase.Tables["PD"] = {{"NAME", "ID", "AMT", "D", "EXTRA"}, {{"c", "4", "5", "f", "x"}}};
  const std::string earlier = FFolder.Write("all.txt", "the earlier export\r\n");
  const std::string session = SimilarSession("s.uls", "PA,PB,PC,PD", earlier);
  std::ostringstream errors;
  EXPECT_EQ(RunCommandLine(session, errors), kExitFailure);
  const std::string why =
      "These tables do not have the columns of PA (4 columns: ID, NAME, AMT, D):\nPC: 2 "
      "columns\nPD: 5 columns\n\nSimilar tables share one header. Untick them, or export them "
      "with \"Export Tables To Files\".";
  // The log keeps the message with its line breaks, while the error stream must stay on one line.
  // Each break becomes one space, so the blank line turns into two spaces.
  std::string line = why;
  std::replace(line.begin(), line.end(), '\n', ' ');
  EXPECT_EQ(errors.str(), "brannoch: " + session + ": " + line + "\n");
  EXPECT_THAT(LogLines(), ::testing::Contains(why));
  // Without a "Start Convert" entry the refusal came before the conversion began, which is why the
  // earlier file is untouched.
  EXPECT_THAT(LogLines(), ::testing::Not(::testing::Contains("Start Convert")));
  EXPECT_EQ(TTempFolder::Read(earlier), "the earlier export\r\n");
  EXPECT_FALSE(std::filesystem::exists(earlier + ".bak"));

  // The same names in another order: the first column that differs is named.
  FDatabase.Tables["PD"] = {{"NAME", "ID", "AMT", "D"}, {{"c", "4", "5", "f"}}};
  const std::string reordered = SimilarSession("r.uls", "PA,PD", earlier);
  const conversion::TRunOutcome outcome =
      TConvertSessionCmdHandler(Factory()).Execute(reordered, FFolder.File("r.log"));
  // The run as a whole is refused here, which is reported apart from the counts of failed items.
  EXPECT_TRUE(outcome.RunFailed);
  // Cuts the message at its blank line, leaving out the advice that was checked in full above.
  EXPECT_EQ(outcome.FirstFailure.substr(0, outcome.FirstFailure.find("\n\n")),
            "These tables do not have the columns of PA (4 columns: ID, NAME, AMT, D):\nPD: "
            "column 1 is NAME, not ID");
  EXPECT_EQ(TTempFolder::Read(earlier), "the earlier export\r\n");
}

// With ErrorsToAllow=2 the third error ends the item, and the message depends on whether rows were
// left behind it.
TEST_F(SessionRunTest, AnItemStoppedByItsErrorLimitSaysWhereAndHowManyRowsWereNotConverted) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<std::string>> Rows;
    std::string Problem;
  };
  // In the first case the errors fall on rows 2, 4 and 5. The third one stops the item at row 5,
  // and 7 - 5 = 2 rows remain. The second case leaves 4 - 3 = 1 row and checks the singular
  // wording.
  const TCase cases[] = {
      {"stopped",
       {{"1"}, {"boom"}, {"3"}, {"boom"}, {"boom"}, {"6"}, {"7"}},
       "stopped after 3 errors at row 5 (ErrorsToAllow=2): 2 rows after row 5 were not converted"},
      {"one row left",
       {{"boom"}, {"boom"}, {"boom"}, {"4"}},
       "stopped after 3 errors at row 3 (ErrorsToAllow=2): 1 row after row 3 was not converted"},
      // The third error on the last row ends nothing early: every row was read.
      {"limit passed on the last row",
       {{"boom"}, {"2"}, {"boom"}, {"boom"}},
       "3 rows can not convert"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FDatabase.Tables["T"] = {{"ID"}, c.Rows};
    const std::string session =
        FFolder.Write("t.uld",
                      "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
                      "SourceSchema=S\nSourceTable=T\nEncoding=UTF-8\nErrorsToAllow=2\nDestFile=" +
                          FFolder.File("t.csv") + "\n");
    // Removes the previous case's log, so that its entries cannot be found in place of this one's.
    std::filesystem::remove(FFolder.File("run.log"));
    std::ostringstream errors;
    EXPECT_EQ(RunCommandLine(session, errors), kExitPartly);
    EXPECT_EQ(errors.str(),
              "brannoch: " + session + ": DB: TESTDB, Table: S.T: " + c.Problem + "\n");
    const std::vector<std::string> lines = LogLines();
    // A stop is logged as an entry of its own. The plain count is not: it appears only inside the
    // longer line with the records and elapsed time, so a search for the exact entry finds
    // nothing.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), c.Problem) != lines.end(),
              c.Problem.starts_with("stopped"));
  }
}

}  // namespace
}  // namespace app
