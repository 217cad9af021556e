// Internals of platform/Odbc.cpp shared with platform/OdbcParams.cpp: the handles behind the
// connection and the statement, and the diagnostics of a failed call.
#pragma once

#include "platform/Odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace odbc {

// Rows per block fetch are the block's own, sized to the row's width: a round trip carries a
// few hundred rows whatever the driver's own prefetch is set to, and the bound buffers of a
// block stay near kBlockBytes (a wide row takes fewer rows, never fewer than one).
constexpr std::size_t kBlockBytes = 512 * 1024;
constexpr SQLULEN kMaxBlockRows = 500;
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
  // Check of a statement's run or fetch: a failure because the query timeout passed, or a call
  // the stall guard cut off (stalled), names the statement and the rows it had given.
  void CheckRun(SQLRETURN rc, const char* call, std::string_view sql, bool stalled = false) const;
  // Milliseconds the stall guard gives a call (0: no bound): the query timeout, and for a first
  // answer a grace after it.
  long long StallBound(bool firstAnswer) const;
  void Check(SQLRETURN rc, const char* call) const {
    if (!SQL_SUCCEEDED(rc)) Fail(call);
  }
  void Reset() {
    // A prepared statement's description is a result of its own to some drivers.
    if (CursorOpen || Prepared) SQLFreeStmt(Statement, SQL_CLOSE);
    SQLFreeStmt(Statement, SQL_UNBIND);
    CursorOpen = false;
    Prepared = false;
    Undescribed = false;
    Sql.clear();
    Columns.clear();
    Values.clear();
    RowsFetched = 0;
    RowInBlock = 0;
    RowSerial = 0;
  }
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
