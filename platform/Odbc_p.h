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
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace odbc {

// Rows per block fetch, set before a statement runs and kept for all its blocks. A driver that
// prefetches rows of its own (psqlODBC's "Fetch", 100 unless set) fetches a block that is larger
// than its prefetch in one round trip, and one that divides it (its 1000, 500 or 250) in no round
// trip of its own: never more round trips than rows of 256 a block would take.
constexpr SQLULEN kBlockRows = 500;
constexpr SQLULEN kMaxBlockRows = kBlockRows;
// Character columns share what this many bytes a block leave beside the other columns, where
// the driver can read a longer value again: a block that the caller reads soon after the driver
// filled it stays small enough for the processor's caches.
constexpr std::size_t kBlockBytes = 1024 * 1024;
// Only a row too wide for this even so takes fewer rows a block (never fewer than one).
constexpr std::size_t kMaxBlockBytes = 16 * 1024 * 1024;
// Blocks of a result fetched ahead: the caller's and two the thread may fill meanwhile, so that
// neither waits for the other at every block when their pace varies.
constexpr std::size_t kAheadBlocks = 3;
// The stall guard waits this long past the query timeout for a statement's first answer, which
// the driver bounds itself where it can.
constexpr long long kStallGraceMilliseconds = 5000;

// Bounds the wait for the answers of a connection's server: armed around a driver call that
// waits for the server, it shuts the connection's sockets down once the call has waited past its
// deadline, so that the call returns with an error instead of waiting for ever on a server that
// stopped answering (a stalled host, a network that drops everything). The connection can then
// not be used any more. The sockets are those the driver opened while the connection was made.
class TStallGuard {
 public:
  TStallGuard();
  ~TStallGuard();
  TStallGuard(const TStallGuard&) = delete;
  TStallGuard& operator=(const TStallGuard&) = delete;

  // Around the driver's connect: the sockets that are new after it are the connection's.
  void NoteSocketsBefore();
  void NoteSocketsAfter();
  // Arms the guard for a call; milliseconds 0 or less: no bound.
  void Arm(long long milliseconds);
  // Ends the call's bound; true when the deadline passed and the sockets were shut down.
  bool Disarm();
  // The deadline of some call passed: the connection is cut off.
  bool CutOff() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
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
  odbc::TStallGuard Stall;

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
  std::vector<unsigned char> Data;  // Stride bytes per row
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
    return reinterpret_cast<SQLLEN*>(Data.data() + row * Stride + column.Indicator);
  }
  unsigned char* ValueAt(const TBoundColumn& column, std::size_t row) {
    return Data.data() + row * Stride + column.Offset;
  }
  SQLLEN Indicator(const TBoundColumn& column, std::size_t row) const {
    SQLLEN indicator = 0;
    std::memcpy(&indicator, Data.data() + row * Stride + column.Indicator, sizeof indicator);
    return indicator;
  }
  const unsigned char* Value(const TBoundColumn& column, std::size_t row) const {
    return Data.data() + row * Stride + column.Offset;
  }
  // Asks the processor for a row's indicators and the start of its values ahead of use: fetched
  // ahead, the block was written on another processor.
  void Prefetch(const std::vector<TBoundColumn>& columns, std::size_t row) const {
    if (row >= Rows) return;
    constexpr std::size_t kLine = 64;
    const unsigned char* start = Data.data() + row * Stride;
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
  std::vector<std::string> ParamTexts;        // a row alone: its numbers as text
  std::vector<std::u16string> ParamWides;     // a row alone: its texts that are not ASCII
  std::vector<std::u16string> ParamWideRows;  // an array: a column's texts as UTF-16
  std::vector<TParamBuffer> ParamBuffers;
  std::vector<SQLUSMALLINT> ParamStatus;

  [[noreturn]] void Fail(const char* call) const { odbc::Fail(SQL_HANDLE_STMT, Statement, call); }
  // Check of a statement's run or fetch: a failure because the query timeout passed, or a call
  // the stall guard cut off (stalled), names the statement and the rows it had given.
  void CheckRun(SQLRETURN rc, const char* call, std::string_view sql, bool stalled = false,
                std::uint64_t rowsGiven = 0) const;
  // Milliseconds the stall guard gives a call (0: no bound): the query timeout, and for a first
  // answer a grace after it.
  long long StallBound(bool firstAnswer) const;
  void Check(SQLRETURN rc, const char* call) const {
    if (!SQL_SUCCEEDED(rc)) Fail(call);
  }
  void Reset();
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
