// Statement parameters and transactions behind platform/Odbc.h: rows of marker values bound one
// row at a time or as a column-wise parameter array.
#include "platform/Odbc.h"

#include "platform/Odbc_p.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {

struct TOdbcParamRows::TValue {
  bool Null = true;
  bool Ascii = true;        // Text: every byte below 0x80
  bool NumberText = false;  // Integer, Double: Bytes holds the number's own text
  std::int64_t Integer = 0;
  double Double = 0;
  std::string Bytes;  // Text (UTF-8) or Binary; a number's text
};

namespace {

const char* TypeName(TOdbcParamType type) {
  switch (type) {
    case TOdbcParamType::Text:
      return "text";
    case TOdbcParamType::Integer:
      return "integer";
    case TOdbcParamType::Double:
      return "double";
    case TOdbcParamType::Binary:
      return "binary";
  }
  return "?";
}

SQLSMALLINT CTypeOf(TOdbcParamType type) {
  switch (type) {
    case TOdbcParamType::Text:
      return SQL_C_WCHAR;
    case TOdbcParamType::Integer:
      return SQL_C_SBIGINT;
    case TOdbcParamType::Double:
      return SQL_C_DOUBLE;
    case TOdbcParamType::Binary:
      return SQL_C_BINARY;
  }
  return SQL_C_WCHAR;
}

SQLSMALLINT SqlTypeOf(const TOdbcParamColumn& column) {
  switch (column.Target) {
    case TOdbcParamTarget::LongText:
      return SQL_WLONGVARCHAR;
    case TOdbcParamTarget::Bit:
      return SQL_BIT;
    case TOdbcParamTarget::LongBinary:
      return SQL_LONGVARBINARY;
    case TOdbcParamTarget::Default:
      break;
  }
  switch (column.Type) {
    case TOdbcParamType::Text:
      return SQL_WVARCHAR;
    case TOdbcParamType::Integer:
      return SQL_BIGINT;
    case TOdbcParamType::Double:
      return SQL_DOUBLE;
    case TOdbcParamType::Binary:
      return SQL_VARBINARY;
  }
  return SQL_WVARCHAR;
}

// The SQL type of a marker whose value goes as the C type: a text sent as ASCII is declared as
// the narrow type of its kind, so that the driver takes it as it is.
SQLSMALLINT SqlTypeOf(const TOdbcParamColumn& column, SQLSMALLINT cType) {
  const SQLSMALLINT type = SqlTypeOf(column);
  if (cType != SQL_C_CHAR) return type;
  if (type == SQL_WVARCHAR) return SQL_VARCHAR;
  if (type == SQL_WLONGVARCHAR) return SQL_LONGVARCHAR;
  return type;
}

// The column size a marker declares: at least the longest value, so that no driver cuts one.
SQLULEN DeclaredSize(const TOdbcParamColumn& column, std::size_t longest) {
  switch (column.Type) {
    case TOdbcParamType::Integer:
      return 19;
    case TOdbcParamType::Double:
      return 15;
    default:
      return std::max<SQLULEN>(longest, 1);
  }
}

// Values go to the driver as the text of a character parameter wherever that text means the same
// to every driver: text that is all ASCII (the characters every client character set shares),
// integers in decimal digits and finite doubles in the shortest form that reads back the same
// (or the number's own decimal text, when the caller has it). The driver then copies them as
// they are, where a wide or binary value costs it a conversion of each one (UTF-16 to its
// character set, printf of a number). Other text goes as UTF-16.

// Room for the digits of any 64-bit integer or double, sign and exponent included.
constexpr std::size_t kNumberRoom = 32;

// A value's text as a character parameter takes, written at `at` (kNumberRoom bytes): an
// integer's digits, a finite double's shortest form. Returns its length; 0 for a double that is
// no finite number.
std::size_t WriteNumberText(TOdbcParamType type, std::int64_t integer, double number, char* at) {
  if (type == TOdbcParamType::Double && !std::isfinite(number)) return 0;
  auto [end, error] = type == TOdbcParamType::Integer ? std::to_chars(at, at + kNumberRoom, integer)
                                                      : std::to_chars(at, at + kNumberRoom, number);
  return error == std::errc() ? static_cast<std::size_t>(end - at) : 0;
}

bool NumberText(TOdbcParamType type, std::int64_t integer, double number, std::string& out) {
  char digits[kNumberRoom];
  const std::size_t length = WriteNumberText(type, integer, number, digits);
  out.assign(digits, length);
  return length > 0;
}

// Whether every byte is below 0x80, eight at a time.
bool IsAsciiText(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; at < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  return true;
}

// UTF-8 appended as UTF-16 into storage that is reused row after row.
void AppendAsUtf16(std::u16string& out, std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      out.push_back(byte);
      ++pos;
      continue;
    }
    const char32_t code = DecodeUtf8(utf8, pos);
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
}

}  // namespace

TOdbcParamRows::TOdbcParamRows() = default;
TOdbcParamRows::~TOdbcParamRows() = default;

void TOdbcParamRows::Reset(std::vector<TOdbcParamColumn> columns) {
  FColumns = std::move(columns);
  FRows.clear();
  FRowCount = 0;
}

std::size_t TOdbcParamRows::AddRow() {
  if (FRowCount == FRows.size()) FRows.emplace_back(FColumns.size());
  for (TValue& value : FRows[FRowCount]) value.Null = true;
  return FRowCount++;
}

void TOdbcParamRows::MoveRow(std::size_t from, std::size_t to) {
  if (from >= FRowCount || to >= from) throw EOdbc("parameter row move out of range");
  std::swap(FRows[from], FRows[to]);
}

void TOdbcParamRows::Truncate(std::size_t count) {
  FRowCount = std::min(FRowCount, count);
}

TOdbcParamRows::TValue& TOdbcParamRows::At(std::size_t row, std::size_t column,
                                           TOdbcParamType type) {
  if (row >= FRowCount || column >= FColumns.size())
    throw EOdbc("parameter " + std::to_string(column + 1) + " of row " + std::to_string(row + 1) +
                " is out of range");
  if (FColumns[column].Type != type)
    throw EOdbc("parameter " + std::to_string(column + 1) + " holds " +
                TypeName(FColumns[column].Type) + " values, not " + TypeName(type));
  TValue& value = FRows[row][column];
  value.Null = false;
  return value;
}

void TOdbcParamRows::SetNull(std::size_t row, std::size_t column) {
  At(row, column, FColumns.at(column).Type).Null = true;
}

void TOdbcParamRows::SetText(std::size_t row, std::size_t column, std::string_view utf8) {
  TValue& value = At(row, column, TOdbcParamType::Text);
  value.Bytes.assign(utf8);
  value.Ascii = IsAsciiText(utf8);
}

void TOdbcParamRows::SetInteger(std::size_t row, std::size_t column, std::int64_t number,
                                std::string_view text) {
  TValue& value = At(row, column, TOdbcParamType::Integer);
  value.Integer = number;
  value.NumberText = !text.empty() && text.size() < kNumberRoom;
  if (value.NumberText) value.Bytes.assign(text);
}

void TOdbcParamRows::SetDouble(std::size_t row, std::size_t column, double number,
                               std::string_view text) {
  TValue& value = At(row, column, TOdbcParamType::Double);
  value.Double = number;
  value.NumberText = !text.empty() && text.size() < kNumberRoom && std::isfinite(number);
  if (value.NumberText) value.Bytes.assign(text);
}

void TOdbcParamRows::SetBinary(std::size_t row, std::size_t column, std::string_view bytes) {
  At(row, column, TOdbcParamType::Binary).Bytes.assign(bytes);
}

// --- connection transactions ----------------------------------------------------------------

void TOdbcConnection::THandles::CheckUsable() const {
  if (!Open) throw EOdbc("the connection is not open");
  Stall->ThrowIfLost();
}

void TOdbcConnection::SetAutoCommit(bool on) {
  FHandles->CheckUsable();
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  odbc::Check(SQLSetConnectAttrW(FHandles->Connection, SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, FHandles->Connection, "SQLSetConnectAttr");
}

bool TOdbcConnection::AutoCommit() const {
  FHandles->CheckUsable();
  SQLULEN value = SQL_AUTOCOMMIT_ON;
  odbc::Check(SQLGetConnectAttrW(FHandles->Connection, SQL_ATTR_AUTOCOMMIT, &value, SQL_IS_UINTEGER,
                                 nullptr),
              SQL_HANDLE_DBC, FHandles->Connection, "SQLGetConnectAttr");
  return value == SQL_AUTOCOMMIT_ON;
}

void TOdbcConnection::THandles::EndTransaction(SQLSMALLINT completion) {
  CheckUsable();
  const SQLHDBC connection = Connection;
  const int seconds = QueryTimeout;
  // The end of a transaction waits for the server like a statement does; only the giving up
  // ends it (a connection has nothing to cancel).
  bool stalled = false;
  const SQLRETURN rc = Stall->Run(
      seconds > 0 ? seconds * 1000LL : 0,
      [connection, completion] { return SQLEndTran(SQL_HANDLE_DBC, connection, completion); }, {},
      stalled);
  if (!stalled) {
    odbc::Check(rc, SQL_HANDLE_DBC, connection, "SQLEndTran");
    return;
  }
  const bool lost = Stall->Lost();
  const std::string message = "Query timeout: no answer within " + std::to_string(seconds) +
                              " s to the " + (completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK") +
                              " that ends the transaction\n" +
                              (lost ? "the server did not answer; the connection was given up"
                                    : "the server answered late");
  if (lost) Stall->SetLostMessage(message);
  throw EOdbc(message);
}

void TOdbcConnection::Commit() {
  FHandles->EndTransaction(SQL_COMMIT);
}

void TOdbcConnection::Rollback() {
  FHandles->EndTransaction(SQL_ROLLBACK);
}

// --- statement parameters -------------------------------------------------------------------

namespace {

// How a marker's values go to the driver in one execution: the C type, and where one value's
// bytes lie in its buffer.
struct TParamShape {
  SQLSMALLINT CType = SQL_C_CHAR;
  std::size_t Width = 0;    // bytes of a value's room in a parameter array
  std::size_t Longest = 0;  // characters (or bytes) of the longest value
};

}  // namespace

std::int64_t TOdbcStatement::ExecuteWithParams(const TOdbcParamRows& rows, std::size_t row,
                                               bool countRows) {
  TState& state = *FState;
  if (!state.Prepared) throw EOdbc("the statement was not prepared");
  if (row >= rows.RowCount())
    throw EOdbc("parameter row " + std::to_string(row + 1) + " is missing");
  state.StopFetchAhead();
  state.CheckUsable();
  if (state.CursorOpen) SQLFreeStmt(state.Statement, SQL_CLOSE);
  state.CursorOpen = false;
  const auto& values = rows.FRows[row];
  const std::size_t columns = rows.FColumns.size();
  // The last row's bindings stand when it bound as many markers; they are unknown until this
  // row has run, so that a failure on the way leaves the next row to bind everything anew.
  const bool bindAll = !state.ParamBindingsKnown || state.ParamBindings.size() != columns;
  state.ParamBindingsKnown = false;
  if (bindAll) {
    SQLFreeStmt(state.Statement, SQL_RESET_PARAMS);
    state.ParamBindings.assign(columns, {});
  }
  state.ParamIndicators.resize(columns);
  state.ParamTexts.resize(columns);
  state.ParamWides.resize(columns);
  for (std::size_t column = 0; column < columns; ++column) {
    const TOdbcParamColumn& info = rows.FColumns[column];
    const TOdbcParamRows::TValue& value = values[column];
    SQLLEN& indicator = state.ParamIndicators[column];
    std::string& text = state.ParamTexts[column];
    SQLSMALLINT cType = CTypeOf(info.Type);
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    std::size_t longest = 0;
    switch (info.Type) {
      case TOdbcParamType::Text:
        if (value.Ascii) {
          // Copied into the statement's buffer of the marker, which stays where it is from row
          // to row (the rows' own buffers do not).
          cType = SQL_C_CHAR;
          text.assign(value.Bytes);
          data = text.data();
          bufferLength = static_cast<SQLLEN>(text.capacity() + 1);
          indicator = static_cast<SQLLEN>(value.Bytes.size());
          longest = value.Bytes.size();
          break;
        }
        {
          std::u16string& wide = state.ParamWides[column];
          wide.clear();
          AppendAsUtf16(wide, value.Bytes);
          data = wide.data();
          bufferLength = static_cast<SQLLEN>((wide.capacity() + 1) * sizeof(char16_t));
          indicator = static_cast<SQLLEN>(wide.size() * sizeof(char16_t));
          longest = wide.size();
        }
        break;
      case TOdbcParamType::Integer:
      case TOdbcParamType::Double:
        if (info.Target == TOdbcParamTarget::Default && value.NumberText) {
          cType = SQL_C_CHAR;
          text.assign(value.Bytes);
          data = text.data();
          bufferLength = static_cast<SQLLEN>(text.capacity() + 1);
          indicator = static_cast<SQLLEN>(text.size());
        } else if (info.Target == TOdbcParamTarget::Default &&
                   NumberText(info.Type, value.Integer, value.Double, text)) {
          cType = SQL_C_CHAR;
          data = text.data();
          bufferLength = static_cast<SQLLEN>(text.capacity() + 1);
          indicator = static_cast<SQLLEN>(text.size());
        } else if (info.Type == TOdbcParamType::Integer) {
          data = const_cast<std::int64_t*>(&value.Integer);
          indicator = sizeof value.Integer;
        } else {
          data = const_cast<double*>(&value.Double);
          indicator = sizeof value.Double;
        }
        break;
      case TOdbcParamType::Binary:
        data = const_cast<char*>(value.Bytes.data());
        bufferLength = static_cast<SQLLEN>(value.Bytes.size());
        indicator = static_cast<SQLLEN>(value.Bytes.size());
        longest = value.Bytes.size();
        break;
    }
    if (value.Null) indicator = SQL_NULL_DATA;
    TState::TParamBinding binding{cType, SqlTypeOf(info, cType), DeclaredSize(info, longest), data,
                                  bufferLength};
    // A value no longer than one the marker was declared for keeps the declaration: the
    // marker is not bound again for every change of length.
    if (!bindAll) {
      const TState::TParamBinding& before = state.ParamBindings[column];
      if (before.CType == binding.CType && before.SqlType == binding.SqlType &&
          before.Size > binding.Size)
        binding.Size = before.Size;
    }
    if (!bindAll && state.ParamBindings[column] == binding) continue;
    state.Check(SQLBindParameter(state.Statement, static_cast<SQLUSMALLINT>(column + 1),
                                 SQL_PARAM_INPUT, binding.CType, binding.SqlType, binding.Size, 0,
                                 binding.Data, binding.BufferLength, &indicator),
                "SQLBindParameter");
    state.ParamBindings[column] = binding;
  }
  const SQLRETURN rc = SQLExecute(state.Statement);
  if (rc == SQL_NO_DATA) {
    state.ParamBindingsKnown = true;
    return 0;  // a searched UPDATE or DELETE that touched no row
  }
  state.Check(rc, "SQLExecute");
  state.ParamBindingsKnown = true;
  SQLLEN count = -1;
  if (countRows && !SQL_SUCCEEDED(SQLRowCount(state.Statement, &count))) count = -1;
  // A statement with a result (a driver's answer to an upsert) is not read. Closed after
  // every row all the same: some drivers hold the connection for a statement's further
  // results (a trigger's counts) until it is closed.
  SQLFreeStmt(state.Statement, SQL_CLOSE);
  return count;
}

bool TOdbcStatement::ExecuteParamArray(const TOdbcParamRows& rows) {
  TState& state = *FState;
  if (!state.Prepared) throw EOdbc("the statement was not prepared");
  const std::size_t count = rows.RowCount();
  if (count == 0) return true;
  state.StopFetchAhead();
  state.CheckUsable();
  if (state.CursorOpen) SQLFreeStmt(state.Statement, SQL_CLOSE);
  state.CursorOpen = false;
  state.ParamBindingsKnown = false;
  SQLFreeStmt(state.Statement, SQL_RESET_PARAMS);
  const SQLULEN size = count;
  if (SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(size),
                     0) != SQL_SUCCESS) {
    SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    return false;
  }
  SQLULEN actual = 1;
  if (!SQL_SUCCEEDED(
          SQLGetStmtAttr(state.Statement, SQL_ATTR_PARAMSET_SIZE, &actual, 0, nullptr)) ||
      actual != size) {
    SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    return false;
  }
  SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAM_BIND_TYPE,
                 reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
  state.ParamStatus.assign(count, SQL_PARAM_UNUSED);
  SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAM_STATUS_PTR, state.ParamStatus.data(), 0);
  state.ParamBuffers.resize(rows.FColumns.size());
  for (std::size_t column = 0; column < rows.FColumns.size(); ++column) {
    const TOdbcParamColumn& info = rows.FColumns[column];
    TOdbcStatement::TState::TParamBuffer& buffer = state.ParamBuffers[column];
    const auto value = [&](std::size_t row) -> const TOdbcParamRows::TValue& {
      return rows.FRows[row][column];
    };
    // Every value of a column takes the room of the widest one.
    TParamShape shape;
    shape.CType = CTypeOf(info.Type);
    switch (info.Type) {
      case TOdbcParamType::Text: {
        bool ascii = true;
        for (std::size_t row = 0; row < count && ascii; ++row)
          ascii = value(row).Null || value(row).Ascii;
        if (ascii) {
          shape.CType = SQL_C_CHAR;
          for (std::size_t row = 0; row < count; ++row)
            shape.Longest = std::max(shape.Longest, value(row).Bytes.size());
          shape.Width = shape.Longest + 1;
          break;
        }
        state.ParamWideRows.resize(std::max(state.ParamWideRows.size(), count));
        for (std::size_t row = 0; row < count; ++row) {
          std::u16string& wide = state.ParamWideRows[row];
          wide.clear();
          if (!value(row).Null) AppendAsUtf16(wide, value(row).Bytes);
          shape.Longest = std::max(shape.Longest, wide.size());
        }
        shape.Width = (shape.Longest + 1) * sizeof(char16_t);
        break;
      }
      case TOdbcParamType::Integer:
      case TOdbcParamType::Double:
        // As text unless a value has none (a double that is no finite number); the texts are
        // written below, once each.
        if (info.Target == TOdbcParamTarget::Default) {
          bool asText = true;
          if (info.Type == TOdbcParamType::Double)
            for (std::size_t row = 0; row < count && asText; ++row)
              asText = value(row).Null || std::isfinite(value(row).Double);
          shape.CType = asText ? SQL_C_CHAR : shape.CType;
        }
        shape.Width = shape.CType == SQL_C_CHAR ? kNumberRoom : sizeof(std::int64_t);
        break;
      case TOdbcParamType::Binary:
        for (std::size_t row = 0; row < count; ++row)
          shape.Longest = std::max(shape.Longest, value(row).Bytes.size());
        shape.Width = std::max<std::size_t>(shape.Longest, 1);
        break;
    }
    // Every value's bytes are written below and sent by their length; the room they leave is
    // not cleared, only a character value's terminator written.
    if (buffer.Bytes.size() < shape.Width * count) buffer.Bytes.resize(shape.Width * count);
    buffer.Indicators.assign(count, SQL_NULL_DATA);
    for (std::size_t row = 0; row < count; ++row) {
      const TOdbcParamRows::TValue& item = value(row);
      if (item.Null) continue;
      unsigned char* at = buffer.Bytes.data() + shape.Width * row;
      std::size_t bytes = 0;
      if (shape.CType == SQL_C_CHAR && info.Type != TOdbcParamType::Text && item.NumberText) {
        bytes = item.Bytes.size();
        std::memcpy(at, item.Bytes.data(), bytes);
      } else if (shape.CType == SQL_C_CHAR && info.Type != TOdbcParamType::Text) {
        bytes = WriteNumberText(info.Type, item.Integer, item.Double, reinterpret_cast<char*>(at));
      } else if (info.Type == TOdbcParamType::Text && shape.CType == SQL_C_WCHAR) {
        const std::u16string& wide = state.ParamWideRows[row];
        bytes = wide.size() * sizeof(char16_t);
        std::memcpy(at, wide.data(), bytes);
      } else if (info.Type == TOdbcParamType::Integer) {
        bytes = sizeof item.Integer;
        std::memcpy(at, &item.Integer, bytes);
      } else if (info.Type == TOdbcParamType::Double) {
        bytes = sizeof item.Double;
        std::memcpy(at, &item.Double, bytes);
      } else {
        bytes = item.Bytes.size();
        std::memcpy(at, item.Bytes.data(), bytes);
      }
      buffer.Indicators[row] = static_cast<SQLLEN>(bytes);
      if (shape.CType == SQL_C_CHAR && bytes < shape.Width) {
        at[bytes] = 0;
      } else if (shape.CType == SQL_C_WCHAR && bytes + sizeof(char16_t) <= shape.Width) {
        std::memset(at + bytes, 0, sizeof(char16_t));
      }
    }
    state.Check(SQLBindParameter(state.Statement, static_cast<SQLUSMALLINT>(column + 1),
                                 SQL_PARAM_INPUT, shape.CType, SqlTypeOf(info, shape.CType),
                                 DeclaredSize(info, shape.Longest), 0, buffer.Bytes.data(),
                                 static_cast<SQLLEN>(shape.Width), buffer.Indicators.data()),
                "SQLBindParameter");
  }
  const SQLRETURN rc = SQLExecute(state.Statement);
  std::string failure;
  std::string failureState;
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
    try {
      state.Fail("SQLExecute");
    } catch (const EOdbc& error) {
      failure = error.what();
      failureState = error.State();
    }
  }
  // Some drivers report a failed row only in its status.
  if (failure.empty() && SQL_SUCCEEDED(rc)) {
    for (std::size_t row = 0; row < count; ++row)
      if (state.ParamStatus[row] == SQL_PARAM_ERROR) {
        failure = "row " + std::to_string(row + 1) + " of the parameter array failed";
        break;
      }
  }
  SQLFreeStmt(state.Statement, SQL_CLOSE);
  SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(state.Statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  if (!failure.empty()) throw EOdbc(failure, failureState);
  return true;
}

}  // namespace platform
