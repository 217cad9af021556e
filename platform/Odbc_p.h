// Internals of platform/Odbc.cpp shared with platform/OdbcParams.cpp: the handles behind the
// connection and the statement, and the diagnostics of a failed call.
#pragma once

#include "platform/Odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace odbc {

// Rows per block fetch are the block's own, sized to the row's width: a round trip carries a
// few hundred rows whatever the driver's own prefetch is set to, and the bound buffers of a
// block stay near kBlockBytes (a wide row takes fewer rows, never fewer than one).
constexpr std::size_t kBlockBytes = 512 * 1024;
constexpr SQLULEN kMaxBlockRows = 500;
// A first answer may take this long past the query timeout before the guard steps in: the
// driver's own query timeout acts first where it has one.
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

struct TBoundColumn {
  bool Bound = true;                  // false: read for each row with SQLGetData
  std::vector<unsigned char> Buffer;  // one value per row of the block
  std::vector<SQLLEN> Indicators;
  std::size_t Width = 0;
  std::string Long;    // the current row's value when read with SQLGetData
  bool Whole = false;  // the current row's value is Long (an unbound column, or a bound
                       // character value longer than its buffer)
  bool LongIsNull = true;
  std::string Text;           // the current row's text, built on request
  std::uint64_t TextRow = 0;  // the row serial Text belongs to
};

struct TOdbcStatement::TState {
  TOdbcConnection::THandles* Connection = nullptr;
  std::shared_ptr<odbc::TStallGuard> Stall;  // the connection's when the statement was made
  SQLHSTMT Statement = SQL_NULL_HSTMT;
  std::vector<TOdbcColumn> Columns;
  std::vector<TBoundColumn> Values;
  bool CursorOpen = false;
  SQLULEN BlockRows = 1;
  SQLULEN MaxBlockRows = odbc::kMaxBlockRows;
  bool RowByRow = false;  // SetRowByRow
  SQLULEN RowsFetched = 0;
  SQLULEN RowInBlock = 0;
  std::uint64_t RowSerial = 0;  // 1 for the first row; 0 before any row
  std::size_t FirstLong = 0;    // columns from here on are read with SQLGetData
  std::vector<char> ReadAlone;  // by column: unbound, read alone for each row
  // Read with SQLGetData for each row, in column order: the columns left unbound before
  // FirstLong, and the bound character columns whose value may be longer than their buffer.
  std::vector<std::size_t> RowReads;
  std::size_t RowWidth = 0;          // bytes of one row's bound values and indicators
  bool Prepared = false;             // Prepare ran; Columns describe its result
  bool Undescribed = false;          // prepared with parameters, not yet described
  std::string Sql;                   // the prepared text, for a timeout's message
  std::vector<unsigned char> Chunk;  // reused by every long value
  std::u16string Wide;               // a long text value while its chunks arrive

  // Parameters: the indicators of a row bound alone, and the column-wise buffers of an array.
  struct TParamBuffer {
    std::vector<unsigned char> Bytes;
    std::vector<SQLLEN> Indicators;
  };
  std::vector<SQLLEN> ParamIndicators;
  std::vector<TParamBuffer> ParamBuffers;
  std::vector<SQLUSMALLINT> ParamStatus;

  [[noreturn]] void Fail(const char* call) const { odbc::Fail(SQL_HANDLE_STMT, Statement, call); }
  // Check of a statement's run, fetch or close: a failure because the query timeout passed, or
  // a call the stall guard cancelled or gave up (stalled), names the statement (what it was
  // doing: "the statement", "closing the cursor of the statement") and the rows it had given.
  void CheckRun(SQLRETURN rc, const char* call, std::string_view sql, bool stalled = false,
                const char* what = "the statement") const;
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
  // Describes the result's columns (the statement need not have run) and binds them.
  void DescribeAndBind();
  void Describe();
  // Describes a prepared statement whose description was put off: asked before it ran, or
  // answered by its result once it has.
  void DescribeWhenDue();
  void Bind();
  // Reads a value with SQLGetData into its column's Long; the bytes the driver sent.
  std::size_t ReadLongValue(std::size_t column);
  // The current row's values that do not come in the block: the columns left unbound, and the
  // character values longer than their bound buffers, read again whole.
  void ReadRowValues();
  void FormatBound(std::size_t column, std::string& out);
};

}  // namespace platform
