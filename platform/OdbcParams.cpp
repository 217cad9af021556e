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
  FValues.clear();
  FValues.resize(FColumns.size());
  FRowCount = 0;
  FCapacity = 0;
}

std::size_t TOdbcParamRows::AddRow() {
  if (FRowCount == FCapacity) {
    FCapacity = std::max<std::size_t>(16, FCapacity * 2);
    for (TColumnValues& values : FValues) values.Spans.resize(FCapacity);
  }
  for (TColumnValues& values : FValues) values.Spans[FRowCount].Length = kNullValue;
  return FRowCount++;
}

void TOdbcParamRows::Clear() {
  FRowCount = 0;
  for (TColumnValues& values : FValues) {
    values.Bytes.Clear();
    values.Longest = 0;
    values.Wide = false;
    values.Numbers = false;
  }
}

void TOdbcParamRows::MoveRow(std::size_t from, std::size_t to) {
  if (from >= FRowCount || to >= from) throw EOdbc("parameter row move out of range");
  for (TColumnValues& values : FValues) std::swap(values.Spans[from], values.Spans[to]);
}

void TOdbcParamRows::Truncate(std::size_t count) {
  FRowCount = std::min(FRowCount, count);
}

void TOdbcParamRows::ThrowBadSlot(std::size_t row, std::size_t column, TOdbcParamType type) const {
  if (row >= FRowCount || column >= FColumns.size())
    throw EOdbc("parameter " + std::to_string(column + 1) + " of row " + std::to_string(row + 1) +
                " is out of range");
  throw EOdbc("parameter " + std::to_string(column + 1) + " holds " +
              TypeName(FColumns[column].Type) + " values, not " + TypeName(type));
}

inline void TOdbcParamRows::Put(std::size_t column, TSpan& span, std::string_view bytes) {
  TColumnValues& values = FValues[column];
  span.Offset = values.Bytes.Append(bytes);
  span.Length = static_cast<std::int64_t>(bytes.size());
  values.Longest = std::max(values.Longest, bytes.size());
}

void TOdbcParamRows::PutNumber(std::size_t column, TSpan& span, const void* number) {
  TColumnValues& values = FValues[column];
  span.Offset = values.Bytes.Append(static_cast<const char*>(number), 8);
  span.Length = kNumberValue;
  values.Numbers = true;
}

void TOdbcParamRows::PutNumberText(std::size_t column, TSpan& span, TOdbcParamType type,
                                   std::int64_t integer, double number, std::string_view text) {
  if (!text.empty() && text.size() < kNumberRoom) {
    Put(column, span, text);
    return;
  }
  char digits[kNumberRoom];
  Put(column, span, {digits, WriteNumberText(type, integer, number, digits)});
}

void TOdbcParamRows::SetNull(std::size_t row, std::size_t column) {
  const TOdbcParamType type =
      column < FColumns.size() ? FColumns[column].Type : TOdbcParamType::Text;
  Slot(row, column, type).Length = kNullValue;
}

void TOdbcParamRows::SetText(std::size_t row, std::size_t column, std::string_view utf8) {
  Slot(row, column, TOdbcParamType::Text);
  SetCheckedText(row, column, utf8, false);
}

void TOdbcParamRows::SetInteger(std::size_t row, std::size_t column, std::int64_t number,
                                std::string_view text) {
  TSpan& span = Slot(row, column, TOdbcParamType::Integer);
  if (FColumns[column].Target != TOdbcParamTarget::Default)
    PutNumber(column, span, &number);
  else
    PutNumberText(column, span, TOdbcParamType::Integer, number, 0, text);
}

void TOdbcParamRows::SetDouble(std::size_t row, std::size_t column, double number,
                               std::string_view text) {
  TSpan& span = Slot(row, column, TOdbcParamType::Double);
  if (FColumns[column].Target != TOdbcParamTarget::Default || !std::isfinite(number))
    PutNumber(column, span, &number);
  else
    PutNumberText(column, span, TOdbcParamType::Double, 0, number, text);
}

void TOdbcParamRows::SetDecimalText(std::size_t row, std::size_t column, std::string_view text) {
  TSpan& span = Slot(row, column, TOdbcParamType::Double);
  if (text.empty() || text.size() >= kNumberRoom)
    throw EOdbc("parameter " + std::to_string(column + 1) + " of row " + std::to_string(row + 1) +
                ": '" + std::string(text) + "' is no short decimal");
  if (FColumns[column].Target != TOdbcParamTarget::Default) {
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    PutNumber(column, span, &number);
    return;
  }
  Put(column, span, text);
}

std::string_view TOdbcParamRows::HeldBytes(std::size_t row, std::size_t column) const {
  if (row >= FRowCount || column >= FColumns.size()) return {};
  const TColumnValues& values = FValues[column];
  const TSpan& span = values.Spans[row];
  if (span.Length <= 0) return {};
  return values.Bytes.View(span.Offset, static_cast<std::size_t>(span.Length));
}

void TOdbcParamRows::SetBinary(std::size_t row, std::size_t column, std::string_view bytes) {
  Put(column, Slot(row, column, TOdbcParamType::Binary), bytes);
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
  const std::size_t columns = rows.FColumns.size();
  // The last row's bindings stand when it bound as many markers; they are unknown until this
  // row has run, so that a failure on the way leaves the next row to bind everything anew.
  const bool bindAll = !state.ParamBindingsKnown || state.ParamBindings.size() != columns;
  state.ParamBindingsKnown = false;
  state.ArrayBindingsKnown = false;
  if (bindAll) {
    SQLFreeStmt(state.Statement, SQL_RESET_PARAMS);
    state.ParamBindings.assign(columns, {});
  }
  state.ParamIndicators.resize(columns);
  state.ParamTexts.resize(columns);
  state.ParamWides.resize(columns);
  state.ParamNumbers.resize(columns);
  for (std::size_t column = 0; column < columns; ++column) {
    const TOdbcParamColumn& info = rows.FColumns[column];
    const TOdbcParamRows::TColumnValues& values = rows.FValues[column];
    const TOdbcParamRows::TSpan& span = values.Spans[row];
    const bool null = span.Length == TOdbcParamRows::kNullValue;
    const std::string_view bytes =
        span.Length > 0 ? values.Bytes.View(span.Offset, static_cast<std::size_t>(span.Length))
                        : std::string_view();
    SQLLEN& indicator = state.ParamIndicators[column];
    std::string& text = state.ParamTexts[column];
    SQLSMALLINT cType = CTypeOf(info.Type);
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    std::size_t longest = 0;
    switch (info.Type) {
      case TOdbcParamType::Text:
        if (!values.Wide || IsAsciiText(bytes)) {
          // Copied into the statement's buffer of the marker, which stays where it is from row
          // to row (the rows' own buffers do not).
          cType = SQL_C_CHAR;
          text.assign(bytes);
          data = text.data();
          bufferLength = static_cast<SQLLEN>(text.capacity() + 1);
          indicator = static_cast<SQLLEN>(bytes.size());
          longest = bytes.size();
          break;
        }
        {
          std::u16string& wide = state.ParamWides[column];
          wide.clear();
          AppendAsUtf16(wide, bytes);
          data = wide.data();
          bufferLength = static_cast<SQLLEN>((wide.capacity() + 1) * sizeof(char16_t));
          indicator = static_cast<SQLLEN>(wide.size() * sizeof(char16_t));
          longest = wide.size();
        }
        break;
      case TOdbcParamType::Integer:
      case TOdbcParamType::Double:
        // A number held as its text (every finite one of a marker of the default type) goes as
        // that text; one held as a number (no finite double, or another target) as itself.
        if (span.Length != TOdbcParamRows::kNumberValue &&
            info.Target == TOdbcParamTarget::Default) {
          cType = SQL_C_CHAR;
          text.assign(bytes);
          data = text.data();
          bufferLength = static_cast<SQLLEN>(text.capacity() + 1);
          indicator = static_cast<SQLLEN>(text.size());
        } else {
          // The statement's slot of the marker, which stays where it is from row to row.
          TState::TParamNumber& number = state.ParamNumbers[column];
          number.Integer = 0;
          if (span.Length == TOdbcParamRows::kNumberValue)
            std::memcpy(&number, values.Bytes.Data() + span.Offset, sizeof number);
          data = &number;
          indicator = sizeof number;
        }
        break;
      case TOdbcParamType::Binary:
        text.assign(bytes);
        data = text.data();
        bufferLength = static_cast<SQLLEN>(text.size());
        indicator = static_cast<SQLLEN>(text.size());
        longest = text.size();
        break;
    }
    if (null) indicator = SQL_NULL_DATA;
    TState::TParamBinding binding{cType, SqlTypeOf(info, cType), DeclaredSize(info, longest),
                                  data,  bufferLength,           &indicator};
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
  const std::size_t columns = rows.FColumns.size();
  // The last array's bindings stand when it bound as many markers; they are unknown until this
  // array has run, so that a failure on the way leaves the next one to bind everything anew.
  const bool bindAll = !state.ArrayBindingsKnown || state.ArrayBindings.size() != columns;
  state.ArrayBindingsKnown = false;
  state.ParamBindingsKnown = false;
  if (bindAll) {
    SQLFreeStmt(state.Statement, SQL_RESET_PARAMS);
    state.ArrayBindings.assign(columns, {});
  }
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
  state.ParamBuffers.resize(columns);
  for (std::size_t column = 0; column < columns; ++column) {
    const TOdbcParamColumn& info = rows.FColumns[column];
    const TOdbcParamRows::TColumnValues& values = rows.FValues[column];
    const TOdbcParamRows::TSpan* spans = values.Spans.data();
    TOdbcStatement::TState::TParamBuffer& buffer = state.ParamBuffers[column];
    // Every value of a column takes the room of the widest one: texts and bytes as they are
    // held, numbers as their texts or as themselves, texts beyond ASCII as UTF-16.
    enum class TFill : std::uint8_t { Bytes, Wide, Numbers };
    TFill fill = TFill::Bytes;
    TParamShape shape;
    shape.CType = CTypeOf(info.Type);
    switch (info.Type) {
      case TOdbcParamType::Text:
        if (!values.Wide) {
          shape.CType = SQL_C_CHAR;
          shape.Longest = values.Longest;
          shape.Width = shape.Longest + 1;
          break;
        }
        fill = TFill::Wide;
        state.ParamWideRows.resize(std::max(state.ParamWideRows.size(), count));
        for (std::size_t row = 0; row < count; ++row) {
          std::u16string& wide = state.ParamWideRows[row];
          wide.clear();
          if (spans[row].Length > 0)
            AppendAsUtf16(wide, values.Bytes.View(spans[row].Offset,
                                                  static_cast<std::size_t>(spans[row].Length)));
          shape.Longest = std::max(shape.Longest, wide.size());
        }
        shape.Width = (shape.Longest + 1) * sizeof(char16_t);
        break;
      case TOdbcParamType::Integer:
      case TOdbcParamType::Double:
        // As their texts unless a value is held as a number (a double that is no finite
        // number, or a marker of another type).
        if (info.Target == TOdbcParamTarget::Default && !values.Numbers) {
          shape.CType = SQL_C_CHAR;
          shape.Width = kNumberRoom;
        } else {
          fill = TFill::Numbers;
          shape.Width = sizeof(std::int64_t);
        }
        break;
      case TOdbcParamType::Binary:
        shape.Longest = values.Longest;
        shape.Width = std::max<std::size_t>(shape.Longest, 1);
        break;
    }
    // A marker bound as for the array before keeps its binding: its room stays as wide, and
    // its declaration as large, as the widest and largest so far.
    const SQLSMALLINT sqlType = SqlTypeOf(info, shape.CType);
    SQLULEN declared = DeclaredSize(info, shape.Longest);
    const TState::TParamBinding& before = state.ArrayBindings[column];
    if (!bindAll && before.CType == shape.CType && before.SqlType == sqlType) {
      shape.Width = std::max(shape.Width, static_cast<std::size_t>(before.BufferLength));
      declared = std::max(declared, before.Size);
    }
    // Every value's bytes are written below and sent by their length; the room they leave is
    // not cleared, only a character value's terminator written.
    if (buffer.Bytes.size() < shape.Width * count) buffer.Bytes.resize(shape.Width * count);
    buffer.Indicators.resize(count);
    unsigned char* const room = buffer.Bytes.data();
    SQLLEN* const indicators = buffer.Indicators.data();
    const char* const held = values.Bytes.Data();
    static_assert(TOdbcParamRows::kNullValue == SQL_NULL_DATA && sizeof(SQLLEN) == 8);
    if (fill == TFill::Bytes) {
      // The common case, a value's bytes copied as they are held: a loop of its own.
      const bool terminated = shape.CType == SQL_C_CHAR;
      for (std::size_t row = 0; row < count; ++row) {
        const TOdbcParamRows::TSpan& span = spans[row];
        indicators[row] = span.Length;
        if (span.Length == TOdbcParamRows::kNullValue) continue;
        char* at = reinterpret_cast<char*>(room + shape.Width * row);
        const auto bytes = static_cast<std::size_t>(span.Length);
        CopyBytes(at, held + span.Offset, bytes);
        if (terminated) at[bytes] = 0;
      }
    }
    for (std::size_t row = 0; row < count && fill != TFill::Bytes; ++row) {
      const TOdbcParamRows::TSpan& span = spans[row];
      if (span.Length == TOdbcParamRows::kNullValue) {
        indicators[row] = SQL_NULL_DATA;
        continue;
      }
      unsigned char* at = room + shape.Width * row;
      const char* value = held + span.Offset;
      std::size_t bytes = sizeof(std::int64_t);
      if (fill == TFill::Wide) {
        const std::u16string& wide = state.ParamWideRows[row];
        bytes = wide.size() * sizeof(char16_t);
        std::memcpy(at, wide.data(), bytes);
        std::memset(at + bytes, 0, sizeof(char16_t));
      } else if (span.Length == TOdbcParamRows::kNumberValue) {
        std::memcpy(at, value, bytes);
      } else if (info.Type == TOdbcParamType::Integer) {
        // A number held as its text: read back to the number it was written from.
        std::int64_t number = 0;
        std::from_chars(value, value + span.Length, number);
        std::memcpy(at, &number, bytes);
      } else {
        double number = 0;
        std::from_chars(value, value + span.Length, number);
        std::memcpy(at, &number, bytes);
      }
      indicators[row] = static_cast<SQLLEN>(bytes);
    }
    const TState::TParamBinding binding{shape.CType,
                                        sqlType,
                                        declared,
                                        buffer.Bytes.data(),
                                        static_cast<SQLLEN>(shape.Width),
                                        buffer.Indicators.data()};
    if (!bindAll && binding == before) continue;
    state.Check(SQLBindParameter(state.Statement, static_cast<SQLUSMALLINT>(column + 1),
                                 SQL_PARAM_INPUT, binding.CType, binding.SqlType, binding.Size, 0,
                                 binding.Data, binding.BufferLength, binding.Indicators),
                "SQLBindParameter");
    state.ArrayBindings[column] = binding;
  }
  const SQLRETURN rc = SQLExecute(state.Statement);
  state.ArrayBindingsKnown = true;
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
