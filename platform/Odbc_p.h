// Internals of platform/Odbc.cpp shared with platform/OdbcParams.cpp: the handles behind the
// connection and the statement, and the diagnostics of a failed call.
#pragma once

#include "platform/Odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace odbc {

// Rows per block fetch, set before a statement runs and kept for all its blocks. A driver that
// prefetches rows of its own (psqlODBC's "Fetch", 100 unless set) fetches a block that is larger
// than its prefetch in one round trip: never more round trips than rows of 256 a block would
// take. Every block costs a request to the server and a hand-over between the fetching thread
// and the caller; at 2000 rows a result of a million rows takes 500 of each.
constexpr SQLULEN kBlockRows = 2000;
constexpr SQLULEN kMaxBlockRows = kBlockRows;
// Character columns share what this many bytes a block leave beside the other columns, where
// the driver can read a longer value again: about 2 KB a row. A value longer than its room is
// read a second time, row by row: with half this room, texts of 600 to 900 characters would
// take an export of them about 60 % longer.
constexpr std::size_t kBlockBytes = 4 * 1024 * 1024;
// Only a row too wide for this even so takes fewer rows a block (never fewer than one).
constexpr std::size_t kMaxBlockBytes = 16 * 1024 * 1024;
// Blocks of a result fetched ahead: the caller's and two the thread may fill meanwhile, so that
// neither waits for the other at every block when their pace varies.
constexpr std::size_t kAheadBlocks = 3;
// The stall guard waits this long past the query timeout for a statement's first answer, which
// the driver bounds itself where it can.
constexpr long long kStallGraceMilliseconds = 5000;
// Once the guard has asked the driver to cancel a call, the call gets this long to return.
constexpr long long kCancelGraceMilliseconds = 5000;

// Bounds the wait for the answers of a connection's server. A driver call that waits for the
// server (run, fetch, close of a cursor, end of a transaction) runs, when a bound applies, on
// the guard's own thread while its caller waits. When the bound passes, the driver is asked to
// cancel the call (SQLCancel, from a thread of its own: the one call ODBC allows on a statement
// while another thread runs a function on it), and the call gets kCancelGraceMilliseconds more.
// A call that still has not returned is given up: the caller goes on with a failure, the call
// keeps waiting on the guard's thread, and the connection is lost: no driver call may be made for
// it again (the driver may hold its locks), and what a driver call may still write into must
// outlive it (ReleaseWhenIdle). Nothing is done to the driver's sockets.
//
// Contract: the driver calls of one connection run one at a time (Run serializes them); any
// thread may call Run.
class TStallGuard {
 public:
  using TCall = std::function<SQLRETURN()>;
  using TAction = std::function<void()>;

  // cancelGraceMilliseconds: the time a cancelled call gets to return.
  explicit TStallGuard(long long cancelGraceMilliseconds = kCancelGraceMilliseconds);
  // Waits for the guard's thread unless a call was given up (the thread then ends on its own
  // when that call returns).
  ~TStallGuard();
  TStallGuard(const TStallGuard&) = delete;
  TStallGuard& operator=(const TStallGuard&) = delete;

  // Runs call: here and unbounded for milliseconds 0 or less, else on the guard's thread,
  // bounded as above; cancel (may be empty) asks the driver to end the call. stalled: the bound
  // passed (the call was cancelled or given up), and what it returned is no answer. A lost
  // connection runs nothing: stalled, SQL_ERROR. The call must own what it hands the driver.
  SQLRETURN Run(long long milliseconds, const TCall& call, const TAction& cancel, bool& stalled);
  // Asks the driver now, from a thread of its own as when a bound passes, to end what runs on
  // the connection (cancel), and waits up to the cancel grace for that cancel to return: one
  // that does not loses the connection. Nothing for a lost connection. Another thread may be in
  // Run meanwhile.
  void Cancel(const TAction& cancel);
  // A call was given up: the connection may not be used again.
  bool Lost() const;
  // The message of the failure that lost the connection (the first one set), for later calls.
  void SetLostMessage(const std::string& message);
  std::string LostMessage() const;
  // Throws EOdbc with that message when the connection is lost.
  void ThrowIfLost() const;
  // For a lost connection: release runs once no call or cancel of it is in the driver any more,
  // at once when none is, else on the thread of the last one to return (never, when the process
  // ends first). False, with nothing taken, while the connection is not lost.
  bool ReleaseWhenIdle(TAction release);

 private:
  struct TShared;
  std::shared_ptr<TShared> FShared;  // shared with the guard's thread and the cancels
  long long FCancelGraceMilliseconds;
  std::mutex FRunMutex;
  std::thread FThread;  // started by the first bounded Run
};

// Throws EOdbc with the handle's diagnostics (or a text naming the call when there are none).
[[noreturn]] void Fail(SQLSMALLINT handleType, SQLHANDLE handle, const char* call);
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

}  // namespace odbc

struct TOdbcConnection::THandles {
  SQLHDBC Connection = SQL_NULL_HDBC;
  bool Open = false;
  std::string SearchEscape;
  // SQLGetData may read a bound column of any row of a block (after SQLSetPos): a character
  // value longer than its bound buffer can then be read again whole.
  bool RereadsBlockValues = false;
  // SQLGetData may read an unbound column before bound ones, in any row of a block: a column
  // that can not be bound (large objects) is read alone, row by row, and the others still come
  // in blocks.
  bool ReadsUnboundInBlocks = false;
  // Seconds a statement may take to give its first answer, and the wait for each further
  // block of its rows; 0: no bound.
  int QueryTimeout = 0;
  // The guard of the connection made last; statements keep the one they were made under (a
  // lost connection is opened again with a new guard).
  std::shared_ptr<odbc::TStallGuard> Stall = std::make_shared<odbc::TStallGuard>();

  // Throws EOdbc when the connection is not open or a stalled server lost it.
  void CheckUsable() const;
  // SQLEndTran, bounded by the query timeout; throws EOdbc.
  void EndTransaction(SQLSMALLINT completion);
  // A connection lost to a stalled server is released by the thread of its last driver call
  // once that call returns; the handles get a new guard for the next connection.
  void HandOverLost();
  void Release() {
    if (Connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, Connection);
    Connection = SQL_NULL_HDBC;
    Open = false;
  }
};

// How a column of a result is read: bound to a buffer per row of a block, or with SQLGetData
// row by row beside the block.
struct TBoundColumn {
  bool Bound = true;          // bound with SQLBindCol; else read for each row with SQLGetData
  std::size_t Width = 0;      // bytes of one value in a block's row; 0: the column has none
  std::size_t Indicator = 0;  // where the column's indicator lies in a block's row
  std::size_t Offset = 0;     // where its value lies
  int Read = -1;              // the column's place among a row's reads (-1: none)
  // An exact number bound as SQL_C_CHAR: its text is ASCII (digits, sign, point, exponent)
  // from every driver, so it needs no UTF-16 on either side.
  bool Narrow = false;
  std::string Text;           // the current row's text, built on request
  std::uint64_t TextRow = 0;  // the row serial Text belongs to
};

// A value read with SQLGetData beside a block: an unbound column's, or a bound character value
// longer than its buffer, read again whole.
struct TReadValue {
  std::string Long;    // the value as text (binary values in upper-case hexadecimal)
  bool Whole = false;  // the value is Long, not the bound buffer's
  bool IsNull = true;
};

// One block of rows: the bound values of its rows and the values read beside them. Rows are
// bound row-wise, as the caller reads them: a row's indicators together, then its values.
struct TBlock {
  // Stride bytes per row, left as they come: only what the driver writes is read, and a short
  // result touches no more of a block's memory than its rows.
  std::unique_ptr<unsigned char[]> Data;
  std::size_t Stride = 0;
  SQLULEN Rows = 0;               // rows the fetch gave
  std::vector<TReadValue> Reads;  // by row, then by read
  // Rows whose reads are done; fetching ahead, the fetching thread raises it as it goes.
  std::atomic<std::size_t> Ready = 0;
  // Fetching ahead: the block's fetch ended (Rows, End or Error are set).
  bool Fetched = false;
  bool End = false;           // the result had no more rows
  std::exception_ptr Error;   // reading row Ready (or fetching the block: row 0) failed
  std::size_t HeldBytes = 0;  // bytes of the reads the consumer has not yet passed

  void Allocate(std::size_t stride, std::size_t rows, std::size_t readsPerRow);
  SQLLEN* IndicatorAt(const TBoundColumn& column, std::size_t row) {
    return reinterpret_cast<SQLLEN*>(Data.get() + row * Stride + column.Indicator);
  }
  unsigned char* ValueAt(const TBoundColumn& column, std::size_t row) {
    return Data.get() + row * Stride + column.Offset;
  }
  SQLLEN Indicator(const TBoundColumn& column, std::size_t row) const {
    SQLLEN indicator = 0;
    std::memcpy(&indicator, Data.get() + row * Stride + column.Indicator, sizeof indicator);
    return indicator;
  }
  const unsigned char* Value(const TBoundColumn& column, std::size_t row) const {
    return Data.get() + row * Stride + column.Offset;
  }
  // Asks the processor for a row's indicators and the start of its values ahead of use: fetched
  // ahead, the block was written on another processor.
  void Prefetch(const std::vector<TBoundColumn>& columns, std::size_t row) const {
    if (row >= Rows) return;
    constexpr std::size_t kLine = 64;
    const unsigned char* start = Data.get() + row * Stride;
    __builtin_prefetch(start);
    for (const TBoundColumn& column : columns) {
      if (column.Width == 0) continue;
      __builtin_prefetch(start + column.Offset);
      if (column.Width > kLine) __builtin_prefetch(start + column.Offset + kLine);
    }
  }
};

struct TFetchAhead;

struct TOdbcStatement::TState {
  TState();
  ~TState();
  TOdbcConnection::THandles* Connection = nullptr;
  std::shared_ptr<odbc::TStallGuard> Stall;  // the connection's when the statement was made
  SQLHSTMT Statement = SQL_NULL_HSTMT;
  std::vector<TOdbcColumn> Columns;
  std::vector<TBoundColumn> Values;
  bool CursorOpen = false;
  SQLULEN BlockRows = 1;
  SQLULEN MaxBlockRows = odbc::kMaxBlockRows;
  bool RowByRow = false;      // SetRowByRow
  bool FetchAheadOn = false;  // SetFetchAhead
  SQLULEN RowsFetched = 0;    // the driver's count of the last fetch
  // The blocks: the first only, unless fetched ahead, when they are a ring the thread fills
  // while the caller reads the one before.
  std::array<TBlock, odbc::kAheadBlocks> Blocks;
  std::size_t Current = 0;     // the block the current row lies in
  std::size_t BoundBlock = 0;  // the block the columns are bound to
  SQLULEN RowInBlock = 0;
  std::uint64_t RowSerial = 0;  // 1 for the first row; 0 before any row
  std::size_t FirstLong = 0;    // columns from here on are read with SQLGetData
  std::vector<char> ReadAlone;  // by column: unbound, read alone for each row
  // Read with SQLGetData for each row, in column order: the columns left unbound before
  // FirstLong, and the bound character columns whose value may be longer than their buffer.
  std::vector<std::size_t> RowReads;
  std::size_t ReadsPerRow = 0;         // values a row reads with SQLGetData (TBlock::Reads)
  std::size_t RowStride = 0;           // bytes of a block's row
  bool Prepared = false;               // Prepare ran; Columns describe its result
  bool Undescribed = false;            // prepared with parameters, not yet described
  std::string Sql;                     // the prepared text, for a timeout's message
  std::vector<unsigned char> Chunk;    // reused by every long value
  std::u16string Wide;                 // a long text value while its chunks arrive
  std::unique_ptr<TFetchAhead> Ahead;  // the fetching thread, while it runs

  // Parameters: the indicators of a row bound alone, and the column-wise buffers of an array.
  struct TParamBuffer {
    std::vector<unsigned char> Bytes;
    std::vector<SQLLEN> Indicators;
  };
  std::vector<SQLLEN> ParamIndicators;
  // What a row alone last bound each marker to. While known (no other binding, reset or
  // failure since), a marker whose binding would be the same is not bound again: the driver
  // reads the buffer and the indicator at the execution.
  struct TParamBinding {
    SQLSMALLINT CType = 0;
    SQLSMALLINT SqlType = 0;
    SQLULEN Size = 0;
    SQLPOINTER Data = nullptr;
    SQLLEN BufferLength = 0;
    SQLLEN* Indicators = nullptr;
    bool operator==(const TParamBinding&) const = default;
  };
  std::vector<TParamBinding> ParamBindings;
  bool ParamBindingsKnown = false;
  // The same for the last parameter array: an array bound as the one before is not bound again.
  std::vector<TParamBinding> ArrayBindings;
  bool ArrayBindingsKnown = false;
  std::vector<std::string> ParamTexts;  // a row alone: its numbers, ASCII texts and bytes
  // A row alone: a number that goes as itself.
  union TParamNumber {
    std::int64_t Integer;
    double Double;
  };
  std::vector<TParamNumber> ParamNumbers;
  std::vector<std::u16string> ParamWides;     // a row alone: its texts that are not ASCII
  std::vector<std::u16string> ParamWideRows;  // an array: a column's texts as UTF-16
  std::vector<TParamBuffer> ParamBuffers;
  std::vector<SQLUSMALLINT> ParamStatus;

  [[noreturn]] void Fail(const char* call) const { odbc::Fail(SQL_HANDLE_STMT, Statement, call); }
  // Check of a statement's run, fetch or close: a failure because the query timeout passed, or
  // a call the stall guard cancelled or gave up (stalled), names the statement (what it was
  // doing: "the statement", "closing the cursor of the statement") and, for a fetch, the rows the
  // result had given before it (rowsGiven).
  void CheckRun(SQLRETURN rc, const char* call, std::string_view sql, bool stalled = false,
                const char* what = "the statement", std::uint64_t rowsGiven = 0) const;
  // Milliseconds the stall guard gives a call (0: no bound): the query timeout, and for a first
  // answer a grace after it.
  long long StallBound(bool firstAnswer) const;
  // Runs a driver call on this statement that waits for the server, bounded by the guard.
  SQLRETURN RunBounded(bool firstAnswer, const odbc::TStallGuard::TCall& call, bool& stalled);
  // Throws EOdbc when a stalled server lost the connection: nothing may reach the driver.
  void CheckUsable() const;
  void Check(SQLRETURN rc, const char* call) const {
    if (!SQL_SUCCEEDED(rc)) Fail(call);
  }
  // Closes the cursor (bounded: closing may wait for the server) and forgets the result. The
  // failure when closing stalled, else empty.
  std::string Reset();
  // Reset for a new use of the statement: throws EOdbc when closing stalled or the connection
  // is lost.
  void ResetForUse();
  // Closes the open cursor, bounded; the failure when closing stalled, else empty.
  std::string CloseBounded();
  // Ends the fetching thread (cancelling a fetch it waits for); the statement is this
  // thread's again.
  void StopFetchAhead() noexcept;
  // Starts the fetching thread: it reads the rest of the current block's values, then each
  // further block into the block the consumer is not reading.
  void StartFetchAhead();
  // The fetching thread's work.
  void RunFetchAhead();
  // The thread reads a block's values beside it and hands its rows to the caller; false when
  // it is to end (stopped, or a read failed and the caller gets the failure at its row).
  bool ReadBlockAhead(TBlock& block);
  // Sets the rows per block fetch before a statement runs, so that the driver's first answer
  // is sized to them too.
  void SetRowsBeforeRun();
  // Describes the result's columns (the statement need not have run) and binds them.
  void DescribeAndBind();
  void Describe();
  // Describes a prepared statement whose description was put off: asked before it ran, or
  // answered by its result once it has.
  void DescribeWhenDue();
  void Bind();
  // Binds the columns to the buffers of the block.
  void BindTo(std::size_t block);
  // One block fetch into the bound block; false after the last row. rowsGiven: rows of the
  // result before it, for a timeout's message.
  bool FetchBlock(std::uint64_t rowsGiven);
  // The values of a row of the bound block that do not come in the block: the columns left
  // unbound, and the character values longer than their bound buffers, read again whole.
  void ReadRowValues(TBlock& block, std::size_t row);
  // Reads a value with SQLGetData into out; the bytes the driver sent.
  std::size_t ReadLongValue(std::size_t column, TReadValue& out);
  // Forgets the reads of a row the consumer has passed; the bytes they held.
  std::size_t DropReads(TBlock& block, std::size_t row);
  // Fetch while the fetching thread runs: the next row it has read; false after the last.
  bool FetchAheadNext();
  const TBlock& Block() const { return Blocks[Current]; }
  const TReadValue* ReadOf(std::size_t column) const;
  void FormatBound(std::size_t column, std::string& out);
};

}  // namespace platform
