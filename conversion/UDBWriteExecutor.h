// The write strategies of the database writers: how the rows of a run reach the destination
// table (one prepared statement per row, parameter arrays, multi-row INSERTs, update-then-insert,
// loader-sized arrays). A strategy keeps what it has not yet made durable, so that a failed
// statement costs only the rows that fail themselves: the others are written again, and each
// row that still fails is handed back to the record loop through the row-error hook.
#pragma once

#include "conversion/UDataWriter.h"
#include "conversion/USqlCreator.h"

#include "platform/Odbc.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace database {
class TConnection;
class TDBHelper;
}  // namespace database

namespace conversion {

// How the values of one column are bound to their markers, decided once per run.
enum class TParamKind : std::uint8_t {
  Text,      // wide text
  LongText,  // a text large object: wide text as it is
  Integer,   // integer field types: 64-bit integers (a value out of the column's range fails)
  Exact,     // big integers and decimals: exact number text
  Float,     // double
  Boolean,   // 1 / 0
  Date,      // the date text as it arrives (fractions kept)
  Binary     // the bytes of the hexadecimal text
};

// Turns the texts of a row into bound parameter values by the destination columns' field
// types. Shared by the strategies that bind parameters.
class TParamBinder {
 public:
  // Markers of the statement (their parameter names, repeats kept) mapped to columns. Throws
  // EConversion for a marker that names no column.
  void Setup(TSqlCreator& creator, const std::vector<std::string>& markerNames,
             platform::TOdbcParamRows& rows);
  // The column's value into every marker of the column in the row. Throws EConversion for a
  // value the column cannot take (the row is a row error). True when the column's first marker
  // holds the value as the very text given (see HeldText).
  bool SetValue(std::size_t row, int column, const std::string& text);
  // What SetValue does for a value in its column's everyday form (a text, an integer or decimal
  // as it is written, a date of digits and separators the column keeps, none of them a NULL),
  // with the dates not logged: put to the column's one marker as the very text given, found
  // with one look at the text. False, with nothing set, for any other value (SetValue's to bind).
  bool SetPlainValue(std::size_t row, std::size_t column, std::string_view text);
  // The text the column's first marker holds in the row.
  std::string HeldText(std::size_t row, int column) const;
  void SetNull(std::size_t row, int column);
  TParamKind Kind(int column) const { return FKinds.at(static_cast<std::size_t>(column)); }
  // The date values of the current row, for the failure log ("name=>"value"    "), gathered
  // while SetLogDates is on.
  std::string& DataLog() { return FDataLog; }
  void SetLogDates(bool on) { FLogDates = on; }

 private:
  // SetValue's work: true when the value goes as the very text given.
  bool BindValue(std::size_t row, int column, const std::string& text);
  bool SetNumber(std::size_t row, int column, const std::string& text, bool exact);
  // A number with nothing to read in it (digits, signs, points, exponents only) in a column
  // that keeps such numbers as they are.
  bool IsPlainNumber(int column, const std::string& text);
  // Whether the column keeps plain numbers as they are. A column's number format is fixed by
  // its first number that is read: once it keeps them, it always does.
  bool KeepsPlainNumbers(int column);
  TSqlCreator* FCreator = nullptr;                 // not owned
  platform::TOdbcParamRows* FRows = nullptr;       // not owned
  std::vector<TParamKind> FKinds;                  // by column
  std::vector<std::vector<std::size_t>> FMarkers;  // by column: its markers
  std::vector<char> FHasNullIf;                    // by column: it has a NullIf text
  std::vector<char> FKeepsPlainNumbers;            // by column: found to keep them
  // By column: the one marker of a column without a NullIf whose kind has an everyday form
  // that goes as it is (SetPlainValue); kNoPlainMarker for any other.
  static constexpr std::size_t kNoPlainMarker = static_cast<std::size_t>(-1);
  std::vector<std::size_t> FPlainMarkers;
  std::string FDataLog;
  bool FLogDates = true;
  std::string FBytes;  // reused for decoded binary values
};

class TDBWriteExecutor {
 public:
  TDBWriteExecutor();
  virtual ~TDBWriteExecutor();
  TDBWriteExecutor(const TDBWriteExecutor&) = delete;
  TDBWriteExecutor& operator=(const TDBWriteExecutor&) = delete;

  virtual void Start() = 0;
  // Writes what is pending and makes it durable. Throws when that fails.
  virtual void Finish() = 0;
  virtual void WriteRow(std::int64_t rowIndex) = 0;
  virtual void SetValue(std::int64_t rowIndex, int columnIndex, const std::string& text) = 0;
  virtual void SetNull(std::int64_t rowIndex, int columnIndex) = 0;
  // Keeps the destination connection (not owned).
  virtual void SetQuery(database::TConnection& connection);
  // The run failed: what is not yet durable is rolled back. Never throws.
  virtual void Abort() noexcept;
  // Rows handed to WriteRow that are not committed yet (lost when the run fails).
  virtual std::int64_t PendingRows() const { return 0; }

  // Set by the writer while a Replace empties and refills the table as one transaction: the
  // strategy's commits become savepoints within it and the writer commits at the end.
  void SetEnclosed(bool value) { FEnclosed = value; }
  bool Enclosed() const { return FEnclosed; }

  void SetSqlCreator(TSqlCreator* creator) { FSqlCreator = creator; }
  void SetFieldNames(std::vector<std::string> names) { FFieldNames = std::move(names); }
  void SetRowErrorHandler(TRowErrorFn handler) { FRowError = std::move(handler); }
  int BatchSize() const { return FBatchSize; }
  std::int64_t LastRowIndex() const { return FLastRowIndex; }

 protected:
  // The texts of the rows being gathered, kept for rows handed back later, by slot. A slot's
  // row is started with ClearKept; starting slot 0 starts the gathering anew.
  void ClearKept(std::size_t slot);
  void KeepText(std::size_t slot, int column, const std::string& text);
  // A text that the strategy holds as it is (its parameter value): not copied, asked for with
  // HeldText when the row is handed back.
  void KeepHeldText(std::size_t slot, int column);
  virtual std::string HeldText(std::size_t /*slot*/, int /*column*/) const { return {}; }
  std::vector<std::string> KeptRow(std::size_t slot) const;
  void SwapKept(std::size_t first, std::size_t second);
  void ReportRow(std::size_t slot, const std::string& message);
  // Statement text + CR LF + message, as every statement failure is raised.
  static std::string StatementFailure(const std::string& sql, const std::string& message);
  // Raises EDestinationFailure with the engine's text when error is a failure of the
  // destination as a whole rather than of one row's values.
  static void CheckDestination(const std::exception& error);

  // The transaction of the strategy's rows. On its own: autocommit off, a transaction left open
  // on the connection rolled back first. Enclosed: a savepoint.
  void BeginRows();
  // On its own: commit. Enclosed: the savepoint released and set again.
  void CommitRows();
  // On its own: rollback. Enclosed: back to the savepoint, which also asks the engine whether
  // the enclosing transaction is still open (the savepoint is gone when the engine ended it by
  // itself); then the emptied table came back with it and the rows written so far are gone:
  // EDestinationFailure.
  void RollbackRows();
  // After the last rows: on its own autocommit on; enclosed: the savepoint released.
  void EndRows();
  // Statements that each stand alone follow. On its own: autocommit on (off again with false);
  // enclosed: ExecuteAlone gives each a savepoint, and false moves the unit's savepoint past
  // what they wrote.
  void SetStatementsAlone(bool on);
  // Runs one standing-alone statement; enclosed, its failure takes back only what it did.
  // Rethrows the statement's own failure.
  void ExecuteAlone(const std::function<void()>& run);
  // The INSERT to run for sql, an INSERT of the run's columns: without its column list when the
  // destination columns are all the table's columns in the table's order as the catalog
  // describes the table now (the driver then reads a shorter text for every row). Any doubt
  // (another text, a catalog that cannot be read or names the columns otherwise, names the
  // dialect does not quote, a table name found in more than one schema) keeps the list.
  std::string ExecutedInsert(const std::string& sql);

  database::TConnection* FConnection = nullptr;  // not owned
  TSqlCreator* FSqlCreator = nullptr;            // not owned
  std::vector<std::string> FFieldNames;
  int FBatchSize = 1;
  std::int64_t FLastRowIndex = -1;
  bool FEnclosed = false;

 private:
  void ExecuteControl(const char* sql);
  [[noreturn]] static void ThrowTransactionEnded(const std::exception& error);

  TRowErrorFn FRowError;
  std::unique_ptr<platform::TOdbcStatement> FControl;  // savepoints
  // The kept texts one after another, and where each lies (slot by slot, a span a column).
  struct TKeptSpan {
    static constexpr std::size_t kHeld = static_cast<std::size_t>(-1);
    std::size_t Offset = 0;  // kHeld: the strategy holds the text
    std::size_t Length = 0;
  };
  platform::TByteArena FKeptBytes;
  std::vector<TKeptSpan> FKeptSpans;
};

// The strategies that bind each row's values as parameters of one prepared statement: the
// statement, the rows of parameters and the row being filled.
class TPreparedRowsExecutor : public TDBWriteExecutor {
 public:
  TPreparedRowsExecutor();
  ~TPreparedRowsExecutor() override;
  void SetValue(std::int64_t rowIndex, int columnIndex, const std::string& text) override;
  void SetNull(std::int64_t rowIndex, int columnIndex) override;

 protected:
  // settings (the connection's transaction mode) run first; then FSql is prepared with its
  // ":name" parameters as markers and the rows are bound to it. A failure of either is raised
  // as a failure of the statement.
  void PrepareRows(const std::function<void(platform::TOdbcConnection&)>& settings);
  // Opens the row the next values go to, unless one is open.
  void EnsureRow();
  // Checks a value before it is bound (the loader's value rules); nothing here. Asked for every
  // value of a column that CheckOnly leaves to it.
  virtual void CheckValue(int /*columnIndex*/, const std::string& /*text*/) {}
  // The columns whose values CheckValue is asked about, by column (nonzero: asked); a column
  // beyond them is asked too. Every column until it is set.
  void CheckOnly(std::vector<char> columns) { FCheckedColumns = std::move(columns); }
  // SetValue's work for a value that is not in its column's everyday form, or of a first row.
  void BindValue(std::int64_t rowIndex, std::size_t slot, int columnIndex, const std::string& text);
  [[noreturn]] void ThrowValueFailure(int columnIndex, const std::exception& error) const;
  std::string HeldText(std::size_t slot, int column) const override {
    return FBinder.HeldText(slot, column);
  }

  const char* FName = "TPreparedRowsExecutor";  // names the strategy in value errors
  std::unique_ptr<platform::TOdbcStatement> FStatement;
  platform::TOdbcParamRows FRows;
  TParamBinder FBinder;
  std::string FSql;
  bool FRowOpen = false;

 private:
  std::vector<char> FCheckedColumns;  // see CheckOnly
};

// One prepared statement per row; with the dialect's transactions a commit every commit
// interval. A failing row is rolled back alone: the rows since the last commit are written
// again (some engines abort the whole transaction at a failed statement).
class TOneByOneExecutor : public TPreparedRowsExecutor {
 public:
  TOneByOneExecutor();
  ~TOneByOneExecutor() override;
  void SetQuery(database::TConnection& connection) override;
  void Start() override;
  void Finish() override;
  void WriteRow(std::int64_t rowIndex) override;
  void Abort() noexcept override;
  std::int64_t PendingRows() const override {
    return FUseTransaction ? static_cast<std::int64_t>(FRows.RowCount()) : 0;
  }

 private:
  // Rolls back and writes the kept rows again; rows that fail now are handed back.
  void Replay();
  void Commit();

  std::unique_ptr<database::TDBHelper> FDBHelper;
  // FRows: the rows since the last commit, and the current one.
  bool FUseTransaction = false;
};

// Rows gathered into arrays of BatchSize and executed at once in a transaction of their own. A
// failing array is rolled back and its rows are written one at a time; a driver that takes no
// arrays gets every row alone.
class TBatchOperateExecutor : public TPreparedRowsExecutor {
 public:
  TBatchOperateExecutor();
  ~TBatchOperateExecutor() override;
  void Start() override;
  void Finish() override;
  void WriteRow(std::int64_t rowIndex) override;
  void Abort() noexcept override;
  std::int64_t PendingRows() const override {
    return static_cast<std::int64_t>(FRows.RowCount()) - (FRowOpen ? 1 : 0) + FLostRows;
  }

 protected:
  void SetBatchSize(int size) { FBatchSize = size; }

 private:
  void Flush();
  // done: the rows of the array dealt with (written alone or handed back) before a failure.
  void FlushArray(std::size_t& done);
  void WriteRowsAlone(std::size_t& done);

  bool FArrays = true;         // the driver took the last array
  std::int64_t FLostRows = 0;  // counted rows of an array that failed with the destination
};

// The loader's strategy without a bulk loader: arrays of 2000 with the loader's value rules
// (dates must parse under the column's format).
class TLoaderExecutor : public TBatchOperateExecutor {
 public:
  TLoaderExecutor();
  void Start() override;

 protected:
  void CheckValue(int columnIndex, const std::string& text) override;

 private:
  // A date format whose values put each digit at a fixed place: the layout's characters, the
  // places of those that stand for themselves, and the runs of places whose digits make a part
  // (year, month, day, hour, minute, second, fraction).
  struct TDateLayoutCode {
    struct TRun {
      std::uint8_t Part = 0;
      std::uint8_t At = 0;
      std::uint8_t Length = 0;
    };
    std::string Places;  // empty: no layout
    std::vector<std::uint8_t> Literals;
    std::vector<TRun> Runs;
    std::array<int, 7> Defaults{};  // of the parts the layout does not have
    // A layout of up to 32 places as four words of eight, so that every place of a value is
    // checked at once: the high bit of each digit's place, and the characters that stand for
    // themselves with a mask of their places.
    bool InWords = false;
    std::array<std::uint64_t, 4> DigitPlaces{};
    std::array<std::uint64_t, 4> LiteralPlaces{};
    std::array<std::uint64_t, 4> LiteralBytes{};
  };
  static TDateLayoutCode CompileLayout(const char* layout);
  // True when text fits the layout and names a real date and time.
  static bool IsRealDate(std::string_view text, const TDateLayoutCode& code);
  // What the loader knows of a column, worked out once.
  struct TDateColumn {
    signed char HoldsDates = -1;  // yes (1), no (0), not yet known (-1)
    bool LayoutKnown = false;     // the column's date format was looked up
    TDateLayoutCode Layout;       // its digits at fixed places; none: the format's pattern
  };
  std::vector<TDateColumn> FDateColumns;  // by column
  // CheckValue for a column that holds dates or is not known yet.
  void CheckDate(std::size_t index, const std::string& text);
};

// Multi-row INSERTs of BatchSize rows of SQL literals; a failing INSERT is written again row by
// row.
class TValuesArrayExecutor : public TDBWriteExecutor {
 public:
  TValuesArrayExecutor();
  ~TValuesArrayExecutor() override;
  void Start() override;
  void Finish() override;
  void WriteRow(std::int64_t rowIndex) override;
  void SetValue(std::int64_t rowIndex, int columnIndex, const std::string& text) override;
  void SetNull(std::int64_t rowIndex, int columnIndex) override;
  std::int64_t PendingRows() const override {
    return static_cast<std::int64_t>(FPending) + FLostRows;
  }

 private:
  void Flush();
  // The row being filled has its slot's kept texts emptied once, at its first value.
  void StartRow();

  std::unique_ptr<platform::TOdbcStatement> FStatement;
  std::unique_ptr<TSqlStatement> FRow;
  std::string FHead;                   // up to and with the VALUES keyword
  std::vector<std::string> FRowParts;  // each row's "(...)" after VALUES
  std::size_t FValuesAt = 0;           // where the row part starts in a row's statement
  std::size_t FPending = 0;
  bool FRowStarted = false;
  std::int64_t FLostRows = 0;  // counted rows of a statement that failed with the destination
  std::string FBuffer;
};

// An UPDATE of the row's key; when it changed no row, an INSERT.
class TSimpleUpsertExecutor : public TDBWriteExecutor {
 public:
  TSimpleUpsertExecutor();
  ~TSimpleUpsertExecutor() override;
  void Start() override;
  void Finish() override {}
  void WriteRow(std::int64_t rowIndex) override;
  void SetValue(std::int64_t rowIndex, int columnIndex, const std::string& text) override;
  void SetNull(std::int64_t rowIndex, int columnIndex) override;

 private:
  std::unique_ptr<platform::TOdbcStatement> FStatement;
  std::string FUpdateTemplate;
  std::string FInsertTemplate;
  std::unique_ptr<TSqlStatement> FUpdate;
  std::unique_ptr<TSqlStatement> FInsert;
  std::unique_ptr<TSqlCreator> FInsertCreator;
};

}  // namespace conversion
