// unixODBC wide-character calls behind platform/Odbc.h. SQLWCHAR is UTF-16 here; texts cross
// this file's edges as UTF-8.
#include "platform/Odbc.h"

#include "platform/Odbc_p.h"

#include "platform/DoubleText.h"
#include "platform/RunSignals.h"
#include "platform/Utf16.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 2-byte SQLWCHAR");

// Character columns wider than this are long: read in chunks with SQLGetData, row by row.
constexpr std::size_t kMaxBoundChars = 4000;
// Where the driver lets SQLGetData read a value of a block again, long character columns are
// bound too, with room for this many UTF-16 units: shorter values come in blocks like any other,
// and only a longer one is read again, whole, in chunks.
constexpr std::size_t kLongBoundUnits = 4000;
// Where values can be read again, a character column whose full width would take the block past
// its bytes is bound shorter, to no fewer UTF-16 units than this.
constexpr std::size_t kMinBoundUnits = 64;
// Chunk size of long values, in bytes.
constexpr SQLLEN kChunkBytes = 64 * 1024;

std::u16string Wide(std::string_view text) {
  return Utf8ToUtf16(text);
}

SQLWCHAR* WidePtr(std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Appends UTF-16 units as UTF-8; unpaired surrogates become U+FFFD.
void AppendUtf16(std::string& out, const char16_t* units, std::size_t count) {
  AppendUtf16AsUtf8(out, std::u16string_view(units, count));
}

// "[unixODBC][PostgreSQL][ODBC]ERROR: ..." -> "ERROR: ...".
std::string StripComponents(std::string message) {
  std::size_t start = 0;
  while (start < message.size() && message[start] == '[') {
    const std::size_t close = message.find(']', start);
    if (close == std::string::npos) break;
    start = close + 1;
  }
  message.erase(0, start);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // A driver may name its own ODBC function when the server is gone ("SQLTablesW unable due to
  // the connection lost"): the user reads what happened, not the function.
  constexpr std::string_view kLost = " unable due to the connection lost";
  if (message.rfind("SQL", 0) == 0 && message.size() > kLost.size() &&
      message.compare(message.size() - kLost.size(), kLost.size(), kLost) == 0 &&
      message.find(' ') == message.size() - kLost.size())
    message = "The connection to the database server has been lost";
  return message;
}

// The diagnostic texts, one a line; firstState (when given) gets the first record's SQLSTATE.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle,
                        std::string* firstState = nullptr) {
  std::string result;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLWCHAR state[6];
    SQLINTEGER nativeError = 0;
    SQLWCHAR text[2048];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text,
                                        static_cast<SQLSMALLINT>(std::size(text)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (firstState != nullptr && record == 1)
      AppendUtf16(*firstState, reinterpret_cast<const char16_t*>(state), 5);
    std::string message;
    const std::size_t units = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), std::size(text) - 1);
    AppendUtf16(message, reinterpret_cast<const char16_t*>(text), units);
    message = StripComponents(std::move(message));
    if (message.empty() || result.find(message) != std::string::npos) continue;
    if (!result.empty()) result += "\n";
    result += message;
  }
  return result;
}

}  // namespace

namespace odbc {

[[noreturn]] void Fail(SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
  std::string state;
  std::string message = handle != SQL_NULL_HANDLE ? Diagnostics(handleType, handle, &state) : "";
  if (message.empty()) message = std::string("ODBC call ") + call + " failed";
  throw EOdbc(message, state);
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
  if (!SQL_SUCCEEDED(rc)) Fail(handleType, handle, call);
}

}  // namespace odbc

namespace {

using odbc::Check;

// The process-wide environment handle, created on first use and kept until the end.
SQLHENV Environment() {
  static SQLHENV environment = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
      throw EOdbc("the ODBC driver manager could not allocate an environment");
    Check(
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, handle, "SQLSetEnvAttr");
    return handle;
  }();
  return environment;
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT infoType) {
  SQLWCHAR buffer[512];
  SQLSMALLINT length = 0;
  Check(SQLGetInfoW(connection, infoType, buffer, sizeof buffer, &length), SQL_HANDLE_DBC,
        connection, "SQLGetInfo");
  std::string result;
  const std::size_t units = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR),
      std::size(buffer) - 1);
  AppendUtf16(result, reinterpret_cast<const char16_t*>(buffer), units);
  return result;
}

TOdbcValueKind KindOf(SQLSMALLINT sqlType, SQLULEN size) {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return TOdbcValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return TOdbcValueKind::Float;
    case SQL_BIT:
      return TOdbcValueKind::Boolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return TOdbcValueKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return TOdbcValueKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return TOdbcValueKind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
      return size > 0 && size <= kMaxBoundChars ? TOdbcValueKind::Binary
                                                : TOdbcValueKind::LongBinary;
    case SQL_LONGVARBINARY:
      return TOdbcValueKind::LongBinary;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return TOdbcValueKind::LongText;
    default:
      return size > 0 && size <= kMaxBoundChars ? TOdbcValueKind::Text : TOdbcValueKind::LongText;
  }
}

bool IsLong(TOdbcValueKind kind) {
  return kind == TOdbcValueKind::LongText || kind == TOdbcValueKind::LongBinary;
}

// Dates, times and numbers are put together in a small buffer and appended in one piece:
// they are written for every cell of a result.
char* PutTwoDigits(char* at, unsigned value) {
  *at++ = static_cast<char>('0' + value / 10 % 10);
  *at++ = static_cast<char>('0' + value % 10);
  return at;
}

// At least minDigits digits (at most 4), zeros first, the sign before them: 24 bytes at most.
char* PutNumber(char* at, long long value, int minDigits) {
  char digits[24];
  // The magnitude in unsigned arithmetic: the negation of the smallest value overflows.
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  if (value < 0) *at++ = '-';
  for (int pad = minDigits - static_cast<int>(end - digits); pad > 0; --pad) *at++ = '0';
  return std::copy(digits, end, at);
}

// Appends [first, last) by its length: the iterator-pair append goes the slow way round.
void AppendRange(std::string& out, const char* first, const char* last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

void AppendNumber(std::string& out, long long value, int minDigits) {
  char buffer[32];
  AppendRange(out, buffer, PutNumber(buffer, value, minDigits));
}

char* PutDate(char* at, SQLSMALLINT year, unsigned month, unsigned day) {
  at = PutNumber(at, year, 4);
  *at++ = '-';
  at = PutTwoDigits(at, month);
  *at++ = '-';
  return PutTwoDigits(at, day);
}

char* PutTime(char* at, unsigned hour, unsigned minute, unsigned second) {
  at = PutTwoDigits(at, hour);
  *at++ = ':';
  at = PutTwoDigits(at, minute);
  *at++ = ':';
  return PutTwoDigits(at, second);
}

// The fraction (nanoseconds) zero-padded to nine digits, trailing zeros dropped: the value
// never changes, and a whole second shows no fraction.
char* PutFraction(char* at, SQLUINTEGER nanoseconds) {
  if (nanoseconds == 0) return at;
  char digits[9];
  unsigned rest = static_cast<unsigned>(nanoseconds % 1000000000u);
  for (std::size_t i = 9; i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  std::size_t length = 9;
  while (length > 0 && digits[length - 1] == '0') --length;
  *at++ = '.';
  return std::copy(digits, digits + length, at);
}

void AppendHex(std::string& out, const unsigned char* bytes, std::size_t count) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
}

// The C type a value kind is bound or fetched as, and the width of one bound value in bytes.
SQLSMALLINT CType(TOdbcValueKind kind) {
  switch (kind) {
    case TOdbcValueKind::Integer:
      return SQL_C_SBIGINT;
    case TOdbcValueKind::Float:
      return SQL_C_DOUBLE;
    case TOdbcValueKind::Boolean:
      return SQL_C_BIT;
    case TOdbcValueKind::Date:
      return SQL_C_TYPE_DATE;
    case TOdbcValueKind::Time:
      return SQL_C_TYPE_TIME;
    case TOdbcValueKind::Timestamp:
      return SQL_C_TYPE_TIMESTAMP;
    case TOdbcValueKind::Binary:
    case TOdbcValueKind::LongBinary:
      return SQL_C_BINARY;
    case TOdbcValueKind::Text:
    case TOdbcValueKind::LongText:
      return SQL_C_WCHAR;
  }
  return SQL_C_WCHAR;
}

std::size_t BoundWidth(const TOdbcColumn& column) {
  switch (column.Kind) {
    case TOdbcValueKind::Integer:
      return sizeof(SQLBIGINT);
    case TOdbcValueKind::Float:
      return sizeof(SQLDOUBLE);
    case TOdbcValueKind::Boolean:
      return sizeof(SQLCHAR);
    case TOdbcValueKind::Date:
      return sizeof(SQL_DATE_STRUCT);
    case TOdbcValueKind::Time:
      return sizeof(SQL_TIME_STRUCT);
    case TOdbcValueKind::Timestamp:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    case TOdbcValueKind::Binary:
      return column.Size;
    case TOdbcValueKind::Text: {
      // Sizes count characters; one may take two UTF-16 units, decimals add sign and point.
      const std::size_t units = column.Size * 2 + 3;
      return (units + 1) * sizeof(SQLWCHAR);
    }
    case TOdbcValueKind::LongText:
      return (kLongBoundUnits + 1) * sizeof(SQLWCHAR);
    case TOdbcValueKind::LongBinary:
      return 0;
  }
  return 0;
}

bool IsText(TOdbcValueKind kind) {
  return kind == TOdbcValueKind::Text || kind == TOdbcValueKind::LongText;
}

// Escapes the search-pattern characters of a catalog argument so that it matches exactly.
std::string EscapePattern(std::string_view name, const std::string& escape) {
  if (escape.empty()) return std::string(name);
  std::string result;
  for (char c : name) {
    if (c == '_' || c == '%' || std::string_view(&c, 1) == escape) result += escape;
    result.push_back(c);
  }
  return result;
}

}  // namespace

// --- connection ---------------------------------------------------------------------------

TOdbcConnection::TOdbcConnection() : FHandles(std::make_unique<THandles>()) {}

void TOdbcConnection::THandles::HandOverLost() {
  const SQLHDBC connection = Connection;
  Stall->ReleaseWhenIdle([connection] {
    if (connection == SQL_NULL_HDBC) return;
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
  });
  Connection = SQL_NULL_HDBC;
  Open = false;
  Stall = std::make_shared<odbc::TStallGuard>();
}

TOdbcConnection::~TOdbcConnection() {
  if (FHandles->Stall->Lost()) {
    FHandles->HandOverLost();
    return;
  }
  if (FHandles->Open) SQLDisconnect(FHandles->Connection);
  FHandles->Release();
}

void TOdbcConnection::Open(const std::string& connectionString, int loginTimeoutSeconds) {
  if (FHandles->Open) throw EOdbc("the connection is already open");
  if (FHandles->Stall->Lost()) FHandles->HandOverLost();
  FHandles->Release();
  SQLHENV environment = Environment();
  Check(SQLAllocHandle(SQL_HANDLE_DBC, environment, &FHandles->Connection), SQL_HANDLE_ENV,
        environment, "SQLAllocHandle");
  if (loginTimeoutSeconds > 0)
    Check(SQLSetConnectAttrW(
              FHandles->Connection, SQL_ATTR_LOGIN_TIMEOUT,
              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0),
          SQL_HANDLE_DBC, FHandles->Connection, "SQLSetConnectAttr");
  std::u16string wide = Wide(connectionString);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  SQLRETURN rc = SQL_ERROR;
  {
    const TDriverCall inDriver;
    rc = SQLDriverConnectW(FHandles->Connection, nullptr, WidePtr(wide),
                           static_cast<SQLSMALLINT>(wide.size()), completed,
                           static_cast<SQLSMALLINT>(std::size(completed)), &completedLength,
                           SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) {
    std::string message = Diagnostics(SQL_HANDLE_DBC, FHandles->Connection);
    FHandles->Release();
    throw EOdbc(message.empty() ? "the driver refused the connection" : message);
  }
  FHandles->Open = true;
  FHandles->SearchEscape = InfoText(FHandles->Connection, SQL_SEARCH_PATTERN_ESCAPE);
  SQLUINTEGER extensions = 0;
  if (SQL_SUCCEEDED(SQLGetInfoW(FHandles->Connection, SQL_GETDATA_EXTENSIONS, &extensions,
                                sizeof extensions, nullptr))) {
    constexpr SQLUINTEGER kNeeded = SQL_GD_BOUND | SQL_GD_BLOCK;
    FHandles->RereadsBlockValues = (extensions & kNeeded) == kNeeded;
    constexpr SQLUINTEGER kUnbound = SQL_GD_ANY_COLUMN | SQL_GD_BLOCK;
    FHandles->ReadsUnboundInBlocks = (extensions & kUnbound) == kUnbound;
  }
}

void TOdbcConnection::Close() {
  if (!FHandles->Open) return;
  // Nothing may reach the driver of a connection lost to a stalled server: it is closed when
  // its last call returns.
  if (FHandles->Stall->Lost()) {
    FHandles->HandOverLost();
    return;
  }
  SQLRETURN rc = SQL_ERROR;
  {
    const TDriverCall inDriver;
    rc = SQLDisconnect(FHandles->Connection);
  }
  std::string message = SQL_SUCCEEDED(rc) ? "" : Diagnostics(SQL_HANDLE_DBC, FHandles->Connection);
  FHandles->Release();
  if (!SQL_SUCCEEDED(rc))
    throw EOdbc(message.empty() ? "the driver refused to disconnect" : message);
}

bool TOdbcConnection::IsOpen() const {
  return FHandles->Open;
}

void TOdbcConnection::SetQueryTimeout(int seconds) {
  FHandles->QueryTimeout = std::max(seconds, 0);
}

int TOdbcConnection::QueryTimeout() const {
  return FHandles->QueryTimeout;
}

std::string TOdbcConnection::DbmsVersion() const {
  FHandles->CheckUsable();
  return InfoText(FHandles->Connection, SQL_DBMS_VER);
}

std::string TOdbcConnection::DbmsName() const {
  FHandles->CheckUsable();
  return InfoText(FHandles->Connection, SQL_DBMS_NAME);
}

// --- statement ----------------------------------------------------------------------------

TOdbcStatement::TOdbcStatement(TOdbcConnection& connection) : FState(std::make_unique<TState>()) {
  if (!connection.IsOpen()) throw EOdbc("the connection is not open");
  FState->Connection = connection.FHandles.get();
  FState->Stall = connection.FHandles->Stall;
  FState->CheckUsable();
  SQLHDBC handle = FState->Connection->Connection;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, handle, &FState->Statement), SQL_HANDLE_DBC, handle,
        "SQLAllocHandle");
  // A driver without query timeouts runs its statements unbounded, as without the setting.
  if (FState->Connection->QueryTimeout > 0)
    SQLSetStmtAttr(
        FState->Statement, SQL_ATTR_QUERY_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FState->Connection->QueryTimeout)), 0);
}

namespace {

// The statement as a timeout's message shows it.
std::string ShownStatement(std::string_view sql) {
  constexpr std::size_t kShown = 200;
  std::string shown(sql.substr(0, kShown));
  if (sql.size() > kShown) shown += "...";
  return shown;
}

}  // namespace

void TOdbcStatement::TState::CheckRun(SQLRETURN rc, const char* call, std::string_view sql,
                                      bool stalled, const char* what,
                                      std::uint64_t rowsGiven) const {
  if (SQL_SUCCEEDED(rc) && !stalled) return;
  const std::string seconds = std::to_string(Connection->QueryTimeout);
  // The rows handed out before a further block stalled: the statement had answered.
  const std::string lead =
      rowsGiven > 0 ? "Query timeout: no further rows within " + seconds + " s after row " +
                          std::to_string(rowsGiven) + " of " + what + ": "
                    : "Query timeout: no answer within " + seconds + " s to " + what + ": ";
  const bool lost = Stall->Lost();
  std::string message;
  std::string state;
  // A call given up may still run in the driver: its diagnostics are not asked for.
  if (!lost && !(stalled && SQL_SUCCEEDED(rc))) {
    try {
      Fail(call);
    } catch (const EOdbc& error) {
      message = error.what();
      state = error.State();
    }
  }
  // HYT00: the driver's own timeout; 57014 with these words: the server's statement timeout
  // that a driver sets for it.
  const bool timedOut =
      stalled ||
      (Connection->QueryTimeout > 0 &&
       (state == "HYT00" || (state == "57014" && message.find("timeout") != std::string::npos)));
  if (!timedOut) throw EOdbc(message, state);
  if (lost)
    message = "the server answered neither the call nor its cancel; the connection was given up";
  else if (message.empty())
    message = "the call was cancelled";
  const std::string text = lead + ShownStatement(sql) + "\n" + message;
  if (lost) Stall->SetLostMessage(text);
  throw EOdbc(text, state);
}

long long TOdbcStatement::TState::StallBound(bool firstAnswer) const {
  if (Connection->QueryTimeout <= 0) return 0;
  // The driver's own bound on a first answer goes first; the guard is for a server that
  // answers nothing at all, not even to the driver's cancel.
  return Connection->QueryTimeout * 1000LL + (firstAnswer ? odbc::kStallGraceMilliseconds : 0);
}

SQLRETURN TOdbcStatement::TState::RunBounded(bool firstAnswer, const odbc::TStallGuard::TCall& call,
                                             bool& stalled) {
  const SQLHSTMT handle = Statement;
  return Stall->Run(
      StallBound(firstAnswer), call, [handle] { SQLCancel(handle); }, stalled);
}

void TOdbcStatement::TState::CheckUsable() const {
  Stall->ThrowIfLost();
}

std::string TOdbcStatement::TState::Reset() {
  StopFetchAhead();
  std::string failure;
  if (!Stall->Lost()) {
    // A prepared statement's description is a result of its own to some drivers. Closing a
    // cursor may wait for the server (it ends the cursor there).
    if (CursorOpen || Prepared) failure = CloseBounded();
    if (!Stall->Lost()) SQLFreeStmt(Statement, SQL_UNBIND);
  }
  ParamBindingsKnown = false;
  ArrayBindingsKnown = false;
  CursorOpen = false;
  Prepared = false;
  Undescribed = false;
  Sql.clear();
  Columns.clear();
  Values.clear();
  // A fetch given up with the connection may still write into the bound block and the count
  // of its rows: they stay as they are, with the state that outlives the fetch.
  if (!Stall->Lost()) {
    for (TBlock& block : Blocks) block.Allocate(0, 0, 0);
    RowsFetched = 0;
  }
  Current = 0;
  BoundBlock = 0;
  RowInBlock = 0;
  RowSerial = 0;
  return failure;
}

std::string TOdbcStatement::TState::CloseBounded() {
  bool stalled = false;
  const SQLHSTMT handle = Statement;
  const SQLRETURN rc = RunBounded(
      false, [handle] { return SQLFreeStmt(handle, SQL_CLOSE); }, stalled);
  if (!stalled) return {};
  try {
    CheckRun(rc, "SQLFreeStmt", Sql, true, "closing the cursor of the statement");
  } catch (const EOdbc& error) {
    return error.what();
  }
  return {};
}

void TOdbcStatement::TState::ResetForUse() {
  const std::string failure = Reset();
  if (!failure.empty()) throw EOdbc(failure);
  CheckUsable();
}

TOdbcStatement::~TOdbcStatement() {
  if (FState->Statement == SQL_NULL_HSTMT) return;
  static_cast<void>(FState->Reset());
  if (!FState->Stall->Lost()) {
    SQLFreeHandle(SQL_HANDLE_STMT, FState->Statement);
    return;
  }
  // The handle goes with its lost connection's; what a call still in the driver may write into
  // (bound buffers, the fetched-rows count) lives until that call has returned.
  std::shared_ptr<TState> kept(FState.release());
  const std::shared_ptr<odbc::TStallGuard> stall = kept->Stall;
  stall->ReleaseWhenIdle([kept]() mutable { kept.reset(); });
}

void TOdbcStatement::TState::SetRowsBeforeRun() {
  BlockRows = RowByRow ? 1 : std::min<SQLULEN>(odbc::kBlockRows, MaxBlockRows);
  Check(SQLSetStmtAttr(Statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows),
                       0),
        "SQLSetStmtAttr");
  Check(SQLSetStmtAttr(Statement, SQL_ATTR_ROWS_FETCHED_PTR, &RowsFetched, 0), "SQLSetStmtAttr");
}

void TBlock::Allocate(std::size_t stride, std::size_t rows, std::size_t readsPerRow) {
  Stride = stride;
  const std::size_t bytes = stride * rows;
  Data = bytes == 0 ? nullptr : std::make_unique_for_overwrite<unsigned char[]>(bytes);
  Reads.assign(rows * readsPerRow, {});
  Rows = 0;
  Ready = 0;
  Fetched = false;
  End = false;
  Error = nullptr;
}

void TOdbcStatement::TState::DescribeAndBind() {
  Describe();
  Bind();
}

void TOdbcStatement::TState::Describe() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(Statement, &count), "SQLNumResultCols");
  Columns.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
  FirstLong = Columns.size();
  ReadAlone.assign(Columns.size(), 0);
  RowReads.clear();
  for (std::size_t index = 0; index < Columns.size(); ++index) {
    SQLWCHAR name[512];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    const auto number = static_cast<SQLUSMALLINT>(index + 1);
    Check(SQLDescribeColW(Statement, number, name, static_cast<SQLSMALLINT>(std::size(name)),
                          &nameLength, &sqlType, &size, &digits, &nullable),
          "SQLDescribeCol");
    TOdbcColumn& column = Columns[index];
    AppendUtf16(
        column.Name, reinterpret_cast<const char16_t*>(name),
        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                              std::size(name) - 1));
    SQLWCHAR typeName[128];
    SQLSMALLINT typeLength = 0;
    if (SQL_SUCCEEDED(SQLColAttributeW(Statement, number, SQL_DESC_TYPE_NAME, typeName,
                                       sizeof typeName, &typeLength, nullptr))) {
      AppendUtf16(
          column.TypeName, reinterpret_cast<const char16_t*>(typeName),
          std::min<std::size_t>(
              static_cast<std::size_t>(std::max<SQLSMALLINT>(typeLength, 0)) / sizeof(SQLWCHAR),
              std::size(typeName) - 1));
    }
    column.SqlType = sqlType;
    column.Size = size;
    column.DecimalDigits = digits;
    column.Nullable = nullable != SQL_NO_NULLS;
    column.Kind = KindOf(sqlType, size);
    const bool bindable =
        !RowByRow && (!IsLong(column.Kind) ||
                      (column.Kind == TOdbcValueKind::LongText && Connection->RereadsBlockValues));
    // A column that can not be bound is read alone for each row where the driver reads unbound
    // columns anywhere in a block; other drivers read unbound columns only after the last bound
    // one: from the first such column on, every column is read with SQLGetData, row by row.
    if (!bindable && !RowByRow && Connection->ReadsUnboundInBlocks) {
      ReadAlone[index] = 1;
      RowReads.push_back(index);
      continue;
    }
    if (!bindable && FirstLong == Columns.size()) FirstLong = index;
    if (index < FirstLong && IsText(column.Kind) && Connection->RereadsBlockValues)
      RowReads.push_back(index);
  }
  // With columns from FirstLong on read row by row, the reads of a row stay before them.
  std::erase_if(RowReads, [this](std::size_t index) { return index >= FirstLong; });
}

void TOdbcStatement::TState::DescribeWhenDue() {
  if (!Undescribed) return;
  Undescribed = false;
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(Statement, &count), "SQLNumResultCols");
  if (count > 0) Describe();
}

void TOdbcStatement::TState::Bind() {
  Values.assign(Columns.size(), {});
  // Every column with a buffer gets its full width, except where the driver reads a value of a
  // block again: there character columns share what the block's bytes leave, the narrowest
  // first, and a longer value is read again whole.
  std::vector<std::size_t> shared;
  std::size_t rowWidth = 0;
  for (std::size_t index = 0; index < Columns.size(); ++index) {
    TBoundColumn& value = Values[index];
    const TOdbcColumn& column = Columns[index];
    value.Bound = index < FirstLong && ReadAlone[index] == 0;
    if (IsLong(column.Kind) && !value.Bound) continue;
    value.Width = BoundWidth(column);
    if (value.Bound && column.Kind == TOdbcValueKind::Text &&
        (column.SqlType == SQL_NUMERIC || column.SqlType == SQL_DECIMAL)) {
      // Digits, then sign, point, a leading zero and the terminator.
      value.Narrow = true;
      value.Width = std::max<std::size_t>(column.Size, 1) + 4 + 1;
    }
    if (value.Bound && IsText(column.Kind) && Connection->RereadsBlockValues)
      shared.push_back(index);
    else
      rowWidth += value.Width + sizeof(SQLLEN);
  }
  std::sort(shared.begin(), shared.end(),
            [this](std::size_t a, std::size_t b) { return Values[a].Width < Values[b].Width; });
  const std::size_t rowBytes = odbc::kBlockBytes / BlockRows;
  constexpr std::size_t kMinWidth = (kMinBoundUnits + 1) * sizeof(SQLWCHAR);
  for (std::size_t at = 0; at < shared.size(); ++at) {
    TBoundColumn& value = Values[shared[at]];
    const std::size_t left = rowBytes > rowWidth ? rowBytes - rowWidth : 0;
    const std::size_t each = left / (shared.size() - at);
    const std::size_t share = each > sizeof(SQLLEN) ? each - sizeof(SQLLEN) : 0;
    // Whole UTF-16 units, room for the terminator included.
    value.Width =
        std::min(value.Width, std::max(share / sizeof(SQLWCHAR) * sizeof(SQLWCHAR), kMinWidth));
    rowWidth += value.Width + sizeof(SQLLEN);
  }
  // Rows stay as they were set before the statement ran, so that no block takes a round trip
  // more than its rows need; only a driver that reads unbound columns row by row, or a row too
  // wide for the block even so, takes fewer.
  SQLULEN rows = BlockRows;
  if (FirstLong < Columns.size())
    rows = 1;
  else if (rows * rowWidth > odbc::kMaxBlockBytes)
    rows = std::max<SQLULEN>(odbc::kMaxBlockBytes / std::max<std::size_t>(rowWidth, 1), 1);
  if (rows != BlockRows) {
    BlockRows = rows;
    Check(SQLSetStmtAttr(Statement, SQL_ATTR_ROW_ARRAY_SIZE,
                         reinterpret_cast<SQLPOINTER>(BlockRows), 0),
          "SQLSetStmtAttr");
  }
  ReadsPerRow = 0;
  for (const std::size_t index : RowReads) Values[index].Read = static_cast<int>(ReadsPerRow++);
  for (std::size_t index = FirstLong; index < Columns.size(); ++index)
    if (IsLong(Columns[index].Kind)) Values[index].Read = static_cast<int>(ReadsPerRow++);
  // Row-wise: the indicators, then the values in column order, each on an 8-byte boundary.
  constexpr std::size_t kAlign = 8;
  RowStride = 0;
  for (TBoundColumn& value : Values) {
    if (value.Width == 0) continue;
    value.Indicator = RowStride;
    RowStride += sizeof(SQLLEN);
  }
  for (TBoundColumn& value : Values) {
    if (value.Width == 0) continue;
    value.Offset = RowStride;
    RowStride += (value.Width + kAlign - 1) / kAlign * kAlign;
  }
  Check(SQLSetStmtAttr(Statement, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(std::max<std::size_t>(RowStride, 1)), 0),
        "SQLSetStmtAttr");
  Blocks[0].Allocate(RowStride, BlockRows, ReadsPerRow);
  BindTo(0);
  CursorOpen = true;
}

void TOdbcStatement::TState::BindTo(std::size_t block) {
  TBlock& target = Blocks[block];
  for (std::size_t index = 0; index < FirstLong; ++index) {
    const TBoundColumn& value = Values[index];
    if (!value.Bound) continue;
    const SQLSMALLINT cType = value.Narrow ? SQL_C_CHAR : CType(Columns[index].Kind);
    Check(
        SQLBindCol(Statement, static_cast<SQLUSMALLINT>(index + 1), cType, target.ValueAt(value, 0),
                   static_cast<SQLLEN>(value.Width), target.IndicatorAt(value, 0)),
        "SQLBindCol");
  }
  BoundBlock = block;
}

bool TOdbcStatement::Execute(std::string_view sql) {
  FState->ResetForUse();
  FState->Sql = sql;
  FState->SetRowsBeforeRun();
  bool stalled = false;
  const SQLRETURN rc = FState->RunBounded(
      true,
      [handle = FState->Statement, wide = Wide(sql)]() mutable {
        return SQLExecDirectW(handle, WidePtr(wide), static_cast<SQLINTEGER>(wide.size()));
      },
      stalled);
  // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row.
  if (rc == SQL_NO_DATA && !stalled) return false;
  FState->CheckRun(rc, "SQLExecDirect", sql, stalled);
  SQLSMALLINT count = 0;
  FState->Check(SQLNumResultCols(FState->Statement, &count), "SQLNumResultCols");
  if (count == 0) return false;
  FState->DescribeAndBind();
  return true;
}

void TOdbcStatement::Prepare(std::string_view sql) {
  FState->ResetForUse();
  std::u16string wide = Wide(sql);
  // Some drivers ask the server to check the text at once.
  bool stalled = false;
  const SQLRETURN prepared = FState->RunBounded(
      true,
      [handle = FState->Statement, wide]() mutable {
        return SQLPrepareW(handle, WidePtr(wide), static_cast<SQLINTEGER>(wide.size()));
      },
      stalled);
  FState->CheckRun(prepared, "SQLPrepare", sql, stalled);
  // Prepared before the description: a description that fails (a table that does not exist)
  // still leaves the driver a statement to close.
  FState->Prepared = true;
  FState->Sql = sql;
  // A statement with parameter markers is described when asked or once it has run: a driver
  // asked for the result right after the prepare may go on to send every row of a parameter
  // array in a round trip of its own. The server still checks the text now (a table that does
  // not exist fails here, not at every row), through a statement of its own.
  SQLSMALLINT markers = 0;
  if (SQL_SUCCEEDED(SQLNumParams(FState->Statement, &markers)) && markers > 0) {
    FState->Undescribed = true;
    SQLHDBC connection = FState->Connection->Connection;
    SQLHSTMT check = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &check), SQL_HANDLE_DBC, connection,
          "SQLAllocHandle");
    SQLRETURN rc = SQLPrepareW(check, WidePtr(wide), static_cast<SQLINTEGER>(wide.size()));
    SQLSMALLINT count = 0;
    if (SQL_SUCCEEDED(rc)) rc = SQLNumResultCols(check, &count);
    std::string failure;
    if (!SQL_SUCCEEDED(rc)) {
      try {
        odbc::Fail(SQL_HANDLE_STMT, check, "SQLPrepare");
      } catch (const EOdbc& error) {
        failure = error.what();
      }
    }
    SQLFreeStmt(check, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, check);
    if (!failure.empty()) throw EOdbc(failure);
    return;
  }
  // Others describe the result by asking the server only now. The count outlives a call given
  // up, which may still write it.
  const auto count = std::make_shared<SQLSMALLINT>(0);
  const SQLRETURN described = FState->RunBounded(
      true, [handle = FState->Statement, count] { return SQLNumResultCols(handle, count.get()); },
      stalled);
  FState->CheckRun(described, "SQLNumResultCols", sql, stalled);
  if (*count > 0) FState->Describe();
}

bool TOdbcStatement::ExecutePrepared() {
  TState& state = *FState;
  if (!state.Prepared) throw EOdbc("the statement was not prepared");
  state.StopFetchAhead();
  state.CheckUsable();
  if (state.CursorOpen) {
    const std::string failure = state.CloseBounded();
    if (!failure.empty()) throw EOdbc(failure);
  }
  state.CursorOpen = false;
  state.RowInBlock = 0;
  state.RowSerial = 0;
  // The columns go back to the first block, as a run's first fetch wants them.
  state.Current = 0;
  if (!state.Values.empty()) {
    const SQLULEN rows = state.BlockRows;
    state.Blocks[0].Allocate(state.RowStride, rows, state.ReadsPerRow);
    state.BindTo(0);
    Check(SQLSetStmtAttr(state.Statement, SQL_ATTR_ROW_ARRAY_SIZE,
                         reinterpret_cast<SQLPOINTER>(rows), 0),
          SQL_HANDLE_STMT, state.Statement, "SQLSetStmtAttr");
    Check(SQLSetStmtAttr(state.Statement, SQL_ATTR_ROWS_FETCHED_PTR, &state.RowsFetched, 0),
          SQL_HANDLE_STMT, state.Statement, "SQLSetStmtAttr");
  } else {
    state.SetRowsBeforeRun();
  }
  bool stalled = false;
  const SQLRETURN rc = state.RunBounded(
      true, [handle = state.Statement] { return SQLExecute(handle); }, stalled);
  if (rc == SQL_NO_DATA && !stalled) return false;
  state.CheckRun(rc, "SQLExecute", state.Sql, stalled);
  state.DescribeWhenDue();
  if (state.Columns.empty()) return false;
  if (state.Values.empty()) state.Bind();
  state.CursorOpen = true;
  return true;
}

void TOdbcStatement::ReadTables(std::string_view schema, std::string_view table,
                                std::string_view tableType) {
  FState->ResetForUse();
  FState->SetRowsBeforeRun();
  const std::string& escape = FState->Connection->SearchEscape;
  bool stalled = false;
  const SQLRETURN rc = FState->RunBounded(
      true,
      [handle = FState->Statement, noSchema = schema.empty(), noType = tableType.empty(),
       wideSchema = Wide(EscapePattern(schema, escape)),
       wideTable = table.empty() ? std::u16string(u"%") : Wide(EscapePattern(table, escape)),
       wideType = Wide(tableType)]() mutable {
        return SQLTablesW(handle, nullptr, 0, noSchema ? nullptr : WidePtr(wideSchema),
                          noSchema ? 0 : SQL_NTS, WidePtr(wideTable), SQL_NTS,
                          noType ? nullptr : WidePtr(wideType), noType ? 0 : SQL_NTS);
      },
      stalled);
  FState->CheckRun(rc, "SQLTables", "the list of tables", stalled, "the catalog");
  FState->DescribeAndBind();
}

void TOdbcStatement::ReadColumns(std::string_view schema, std::string_view table) {
  FState->ResetForUse();
  FState->SetRowsBeforeRun();
  const std::string& escape = FState->Connection->SearchEscape;
  bool stalled = false;
  const SQLRETURN rc = FState->RunBounded(
      true,
      [handle = FState->Statement, noSchema = schema.empty(),
       wideSchema = Wide(EscapePattern(schema, escape)),
       wideTable = Wide(EscapePattern(table, escape)), all = std::u16string(u"%")]() mutable {
        return SQLColumnsW(handle, nullptr, 0, noSchema ? nullptr : WidePtr(wideSchema),
                           noSchema ? 0 : SQL_NTS, WidePtr(wideTable), SQL_NTS, WidePtr(all),
                           SQL_NTS);
      },
      stalled);
  FState->CheckRun(rc, "SQLColumns", "the columns of a table", stalled, "the catalog");
  FState->DescribeAndBind();
}

void TOdbcStatement::ReadStatistics(std::string_view schema, std::string_view table) {
  FState->ResetForUse();
  FState->SetRowsBeforeRun();
  // SQLStatistics takes ordinary arguments, not patterns: nothing to escape.
  bool stalled = false;
  const SQLRETURN rc = FState->RunBounded(
      true,
      [handle = FState->Statement, noSchema = schema.empty(), wideSchema = Wide(schema),
       wideTable = Wide(table)]() mutable {
        return SQLStatisticsW(handle, nullptr, 0, noSchema ? nullptr : WidePtr(wideSchema),
                              noSchema ? 0 : SQL_NTS, WidePtr(wideTable), SQL_NTS, SQL_INDEX_ALL,
                              SQL_QUICK);
      },
      stalled);
  FState->CheckRun(rc, "SQLStatistics", "the indexes of a table", stalled, "the catalog");
  FState->DescribeAndBind();
}

void TOdbcStatement::SetMaxBlockRows(std::size_t rows) {
  FState->MaxBlockRows = std::max<SQLULEN>(rows, 1);
}

void TOdbcStatement::SetRowByRow(bool rowByRow) {
  FState->RowByRow = rowByRow;
}

std::size_t TOdbcStatement::BlockRows() const {
  return FState->BlockRows;
}

std::int64_t TOdbcStatement::AffectedRows() const {
  SQLLEN count = -1;
  if (FState->Stall->Lost() || !SQL_SUCCEEDED(SQLRowCount(FState->Statement, &count))) return -1;
  return count;
}

std::size_t TOdbcStatement::ColumnCount() const {
  FState->DescribeWhenDue();
  return FState->Columns.size();
}

const TOdbcColumn& TOdbcStatement::Column(std::size_t index) const {
  FState->DescribeWhenDue();
  return FState->Columns.at(index);
}

bool TOdbcStatement::Fetch() {
  TState& state = *FState;
  if (!state.CursorOpen) return false;
  // Fetching ahead starts with the second row, once the run reads on past its first: what ran
  // on the connection meanwhile (a count of the rows) has ended. A block that came short holds
  // the last rows.
  if (state.FetchAheadOn && !state.Ahead && state.RowSerial > 0 && state.BlockRows > 1 &&
      state.Blocks[0].Rows == state.BlockRows)
    state.StartFetchAhead();
  if (state.Ahead) return state.FetchAheadNext();
  TBlock& block = state.Blocks[0];
  if (state.RowSerial > 0) {
    state.DropReads(block, state.RowInBlock);
    if (state.RowInBlock + 1 < block.Rows) {
      ++state.RowInBlock;
      ++state.RowSerial;
      state.ReadRowValues(block, state.RowInBlock);
      return true;
    }
  }
  if (!state.FetchBlock(state.RowSerial)) return false;
  state.RowInBlock = 0;
  ++state.RowSerial;
  state.ReadRowValues(block, 0);
  return true;
}

bool TOdbcStatement::TState::FetchBlock(std::uint64_t rowsGiven) {
  TBlock& block = Blocks[BoundBlock];
  block.Rows = 0;
  block.Ready = 0;
  CheckUsable();
  // Each further block is bounded by the query timeout as the first answer is.
  bool stalled = false;
  const SQLRETURN rc = RunBounded(
      rowsGiven == 0, [handle = Statement] { return SQLFetch(handle); }, stalled);
  if (rc == SQL_NO_DATA && !stalled) return false;
  CheckRun(rc, "SQLFetch", Sql, stalled, "the statement", rowsGiven);
  block.Rows = RowsFetched;
  return block.Rows > 0;
}

void TOdbcStatement::TState::ReadRowValues(TBlock& block, std::size_t row) {
  bool positioned = BlockRows == 1;
  const auto position = [&] {
    if (positioned) return;
    SQLRETURN rc = SQL_ERROR;
    {
      const TDriverCall inDriver;
      rc = SQLSetPos(Statement, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                     SQL_LOCK_NO_CHANGE);
    }
    Check(rc, "SQLSetPos");
    positioned = true;
  };
  TReadValue* reads = block.Reads.data() + row * ReadsPerRow;
  // The indicators of a row some rows on, asked for now: a block is larger than the processor's
  // nearest caches, and its rows lie too far apart for the processor to guess the next.
  constexpr std::size_t kRowsAhead = 24;
  if (!RowReads.empty() && row + kRowsAhead < block.Rows)
    __builtin_prefetch(block.Data.get() + (row + kRowsAhead) * block.Stride);
  for (const std::size_t column : RowReads) {
    const TBoundColumn& value = Values[column];
    TReadValue& read = reads[value.Read];
    if (!value.Bound) {
      position();
      ReadLongValue(column, read);
      continue;
    }
    read.Whole = false;
    const SQLLEN indicator = block.Indicator(value, row);
    const std::size_t unit = value.Narrow ? 1 : sizeof(SQLWCHAR);
    if (indicator == SQL_NULL_DATA ||
        (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= value.Width - unit))
      continue;
    // The bound buffer holds only the start of this value: read it again, whole (as UTF-16,
    // whose units are the bytes of a narrow value).
    position();
    const std::size_t bytes = ReadLongValue(column, read) / sizeof(SQLWCHAR) * unit;
    if (read.IsNull || (indicator != SQL_NO_TOTAL && bytes != static_cast<std::size_t>(indicator)))
      throw EOdbc("column '" + Columns[column].Name + "': the value could not be read whole");
  }
  // A driver that reads unbound columns only after the bound ones, a row at a time.
  for (std::size_t column = FirstLong; column < Columns.size(); ++column) {
    const TBoundColumn& value = Values[column];
    if (IsLong(Columns[column].Kind)) {
      ReadLongValue(column, reads[value.Read]);
      continue;
    }
    SQLRETURN rc = SQL_ERROR;
    {
      const TDriverCall inDriver;
      rc = SQLGetData(Statement, static_cast<SQLUSMALLINT>(column + 1), CType(Columns[column].Kind),
                      block.ValueAt(value, row), static_cast<SQLLEN>(value.Width),
                      block.IndicatorAt(value, row));
    }
    Check(rc, "SQLGetData");
  }
}

std::size_t TOdbcStatement::TState::DropReads(TBlock& block, std::size_t row) {
  if (ReadsPerRow == 0 || row >= block.Rows) return 0;
  // Storage of a long value goes; the usual short ones keep theirs for the next rows.
  constexpr std::size_t kKeptCapacity = 64 * 1024;
  std::size_t bytes = 0;
  TReadValue* reads = block.Reads.data() + row * ReadsPerRow;
  for (std::size_t at = 0; at < ReadsPerRow; ++at) {
    TReadValue& read = reads[at];
    bytes += read.Long.size();
    if (read.Long.capacity() > kKeptCapacity)
      std::string().swap(read.Long);
    else
      read.Long.clear();
    read.Whole = false;
    read.IsNull = true;
  }
  return bytes;
}

std::size_t TOdbcStatement::TState::ReadLongValue(std::size_t column, TReadValue& out) {
  out.Long.clear();
  out.Whole = true;
  out.IsNull = false;
  std::size_t total = 0;
  const bool binary = Columns[column].Kind == TOdbcValueKind::LongBinary;
  const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_WCHAR;
  Chunk.resize(static_cast<std::size_t>(kChunkBytes));
  Wide.clear();
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQL_ERROR;
    {
      const TDriverCall inDriver;
      rc = SQLGetData(Statement, static_cast<SQLUSMALLINT>(column + 1), cType, Chunk.data(),
                      kChunkBytes, &indicator);
    }
    if (rc == SQL_NO_DATA) break;
    Check(rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA) {
      out.IsNull = true;
      return 0;
    }
    // Bytes in this chunk: all of the rest when it fit, else the chunk less its terminator.
    const std::size_t room = binary ? static_cast<std::size_t>(kChunkBytes)
                                    : static_cast<std::size_t>(kChunkBytes) - sizeof(SQLWCHAR);
    const bool truncated = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room;
    const std::size_t bytes = truncated ? room : static_cast<std::size_t>(indicator);
    total += bytes;
    if (binary)
      AppendHex(out.Long, Chunk.data(), bytes);
    else
      Wide.append(reinterpret_cast<const char16_t*>(Chunk.data()), bytes / sizeof(char16_t));
    if (rc == SQL_SUCCESS) break;
  }
  if (!binary) AppendUtf16(out.Long, Wide.data(), Wide.size());
  return total;
}

const TReadValue* TOdbcStatement::TState::ReadOf(std::size_t column) const {
  const int read = Values[column].Read;
  if (read < 0) return nullptr;
  const TReadValue& value =
      Block().Reads[RowInBlock * ReadsPerRow + static_cast<std::size_t>(read)];
  return value.Whole ? &value : nullptr;
}

void TOdbcStatement::TState::FormatBound(std::size_t column, std::string& out) {
  const TBoundColumn& value = Values[column];
  const TBlock& block = Block();
  const SQLLEN indicator = block.Indicator(value, RowInBlock);
  const unsigned char* data = block.Value(value, RowInBlock);
  const TOdbcColumn& info = Columns[column];
  switch (info.Kind) {
    case TOdbcValueKind::Integer: {
      SQLBIGINT number = 0;
      std::memcpy(&number, data, sizeof number);
      AppendNumber(out, number, 1);
      return;
    }
    case TOdbcValueKind::Float: {
      SQLDOUBLE number = 0;
      std::memcpy(&number, data, sizeof number);
      AppendDoubleText(out, number);
      return;
    }
    case TOdbcValueKind::Boolean:
      out += *data != 0 ? "True" : "False";
      return;
    case TOdbcValueKind::Date: {
      SQL_DATE_STRUCT date;
      std::memcpy(&date, data, sizeof date);
      char buffer[32];
      AppendRange(out, buffer, PutDate(buffer, date.year, date.month, date.day));
      return;
    }
    case TOdbcValueKind::Time: {
      SQL_TIME_STRUCT time;
      std::memcpy(&time, data, sizeof time);
      char buffer[16];
      AppendRange(out, buffer, PutTime(buffer, time.hour, time.minute, time.second));
      return;
    }
    case TOdbcValueKind::Timestamp: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, data, sizeof stamp);
      char buffer[64];
      char* end = PutDate(buffer, stamp.year, stamp.month, stamp.day);
      *end++ = ' ';
      end = PutTime(end, stamp.hour, stamp.minute, stamp.second);
      AppendRange(out, buffer, PutFraction(end, stamp.fraction));
      return;
    }
    case TOdbcValueKind::Binary:
      if (static_cast<std::size_t>(indicator) > value.Width)
        throw EOdbc("column '" + info.Name + "': the value is longer than its declared size");
      AppendHex(out, data, static_cast<std::size_t>(indicator));
      return;
    case TOdbcValueKind::Text:
    case TOdbcValueKind::LongText: {
      const std::size_t room = value.Width - (value.Narrow ? 1 : sizeof(SQLWCHAR));
      if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room)
        throw EOdbc("column '" + info.Name + "': the value is longer than its declared size");
      if (value.Narrow) {
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(indicator));
        return;
      }
      AppendUtf16(out, reinterpret_cast<const char16_t*>(data),
                  static_cast<std::size_t>(indicator) / sizeof(char16_t));
      return;
    }
    case TOdbcValueKind::LongBinary:
      return;
  }
}

bool TOdbcStatement::IsNull(std::size_t column) const {
  const TState& state = *FState;
  if (state.RowSerial == 0 || column >= state.Columns.size()) return true;
  if (const TReadValue* read = state.ReadOf(column)) return read->IsNull;
  return state.Block().Indicator(state.Values[column], state.RowInBlock) == SQL_NULL_DATA;
}

std::string_view TOdbcStatement::Text(std::size_t column) {
  TState& state = *FState;
  if (column >= state.Columns.size())
    throw EOdbc("column index " + std::to_string(column) + " is out of range");
  if (IsNull(column)) return {};
  if (const TReadValue* read = state.ReadOf(column)) return read->Long;
  TBoundColumn& value = state.Values[column];
  if (value.TextRow != state.RowSerial) {
    value.Text.clear();
    state.FormatBound(column, value.Text);
    value.TextRow = state.RowSerial;
  }
  return value.Text;
}

bool TOdbcStatement::ReadText(std::size_t column, std::string& out) {
  TState& state = *FState;
  if (column >= state.Columns.size())
    throw EOdbc("column index " + std::to_string(column) + " is out of range");
  out.clear();
  // IsNull's tests, each made once: every value of an export passes here.
  if (state.RowSerial == 0) return false;
  if (const TReadValue* read = state.ReadOf(column)) {
    if (read->IsNull) return false;
    out = read->Long;
    return true;
  }
  if (state.Block().Indicator(state.Values[column], state.RowInBlock) == SQL_NULL_DATA)
    return false;
  state.FormatBound(column, out);
  return true;
}

bool TOdbcStatement::ReadNumber(std::size_t column, double& value) const {
  const TState& state = *FState;
  if (column >= state.Columns.size() || IsNull(column)) return false;
  if (state.ReadOf(column) != nullptr) return false;
  const unsigned char* data = state.Block().Value(state.Values[column], state.RowInBlock);
  switch (state.Columns[column].Kind) {
    case TOdbcValueKind::Integer: {
      constexpr SQLBIGINT kExactLimit = SQLBIGINT{1} << 53;
      SQLBIGINT number = 0;
      std::memcpy(&number, data, sizeof number);
      if (number < -kExactLimit || number > kExactLimit) return false;
      value = static_cast<double>(number);
      return true;
    }
    case TOdbcValueKind::Float: {
      SQLDOUBLE number = 0;
      std::memcpy(&number, data, sizeof number);
      if (!std::isfinite(number)) return false;
      value = number;
      return true;
    }
    default:
      return false;
  }
}

void TOdbcStatement::SetFetchAhead(bool on) {
  FState->FetchAheadOn = on;
}

void TOdbcStatement::CloseCursor() {
  const std::string failure = FState->Reset();
  if (!failure.empty()) throw EOdbc(failure);
}

}  // namespace platform
