// Database access over unixODBC's wide-character API: connect with a connection string, run
// statements, read result sets row by row through forward-only block fetches, and read the
// driver's catalog (tables, columns, index statistics). Every value is handed out as UTF-8 text
// in one engine-neutral form, so that readers see the same text whatever the driver.
#pragma once

#include "platform/ByteArena.h"
#include "platform/EBrannoch.h"
#include "platform/Utf16.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A failure the driver or the driver manager reported; the message is the driver's diagnostic
// text without the bracketed component prefixes ("[unixODBC][Driver]...").
class EOdbc : public EBrannoch {
 public:
  using EBrannoch::EBrannoch;
  EOdbc(const std::string& message, std::string state)
      : EBrannoch(message), FState(std::move(state)) {}
  // The SQLSTATE of the driver's first diagnostic record ("08S01"); empty when none was given.
  const std::string& State() const { return FState; }

 private:
  std::string FState;
};

// How a column's values are read and turned into text.
enum class TOdbcValueKind : std::uint8_t {
  Text,       // as the driver sends it (character and decimal columns)
  Integer,    // decimal digits
  Float,      // shortest text that reads back to the same double, lower-case "e"
  Boolean,    // "True" / "False"
  Date,       // yyyy-mm-dd
  Time,       // hh:mm:ss
  Timestamp,  // yyyy-mm-dd hh:mm:ss, plus "." and the fraction when it is not zero
  Binary,     // upper-case hexadecimal
  LongText,   // large character values, read in chunks (in blocks where they fit, when the
              // driver can read a longer one again)
  LongBinary  // large binary values, read in chunks, upper-case hexadecimal
};

struct TOdbcColumn {
  std::string Name;
  int SqlType = 0;       // the ODBC SQL data type code
  std::string TypeName;  // the driver's type name
  std::size_t Size = 0;  // column size (characters, digits or bytes)
  int DecimalDigits = 0;
  bool Nullable = true;
  TOdbcValueKind Kind = TOdbcValueKind::Text;
};

// How a parameter's values are held and handed to the driver.
enum class TOdbcParamType : std::uint8_t {
  Text,     // UTF-16 (wide) text, whatever the column's type: the driver converts it
  Integer,  // 64-bit integer
  Double,   // double
  Binary    // bytes
};

// The SQL type a marker declares to the driver.
enum class TOdbcParamTarget : std::uint8_t {
  Default,     // by the value type: wide varchar, bigint, double, varbinary
  LongText,    // wide long varchar (text large objects)
  Bit,         // a boolean
  LongBinary,  // long varbinary (binary large objects)
};

// One "?" marker of a statement: how its values are held and the SQL type they are sent as.
struct TOdbcParamColumn {
  TOdbcParamType Type = TOdbcParamType::Text;
  TOdbcParamTarget Target = TOdbcParamTarget::Default;
};

// The values of a statement's markers, a row per execution. Each value is written once, after
// the column's values before it, and sent from there; storage is kept between batches so that a
// run allocates only while its batches grow.
class TOdbcParamRows {
 public:
  TOdbcParamRows();
  ~TOdbcParamRows();
  TOdbcParamRows(const TOdbcParamRows&) = delete;
  TOdbcParamRows& operator=(const TOdbcParamRows&) = delete;

  // New markers; every row is dropped.
  void Reset(std::vector<TOdbcParamColumn> columns);
  const std::vector<TOdbcParamColumn>& Columns() const { return FColumns; }
  std::size_t RowCount() const { return FRowCount; }
  // Appends a row of NULLs and returns its index.
  std::size_t AddRow();
  // Drops every row (their storage stays for the next ones).
  void Clear();
  // Moves row `from` to row `to` (to < from); the rows between are for the caller to drop.
  void MoveRow(std::size_t from, std::size_t to);
  // Keeps the first `count` rows.
  void Truncate(std::size_t count);

  // Setters check the marker's type; a value of another type throws EOdbc.
  void SetNull(std::size_t row, std::size_t column);
  void SetText(std::size_t row, std::size_t column, std::string_view utf8);
  // With `text`, the number's own decimal text (what a parse of it gave `value`): a marker that
  // sends numbers as character data sends that text instead of writing the number anew.
  void SetInteger(std::size_t row, std::size_t column, std::int64_t value,
                  std::string_view text = {});
  void SetDouble(std::size_t row, std::size_t column, double value, std::string_view text = {});
  // A double given only by its decimal text: digits with an optional minus and an optional
  // point between digits, shorter than 32 characters (so a finite number). Sent as that text;
  // read as a double only where the marker's values go as doubles.
  void SetDecimalText(std::size_t row, std::size_t column, std::string_view text);
  void SetBinary(std::size_t row, std::size_t column, std::string_view bytes);
  // SetText, or SetInteger / SetDecimalText with the number's own text, for a caller that has
  // checked what they check once for the run and the value itself: the row is one of the rows,
  // the marker's type is the value's, a number's text is no longer than any number's at a
  // marker of the default target. `ascii`: the text is known to be all ASCII. The value is held
  // as the very bytes given.
  void SetCheckedText(std::size_t row, std::size_t column, std::string_view bytes, bool ascii) {
    TColumnValues& values = FValues[column];
    TSpan& span = values.Spans[row];
    span.Offset = values.Bytes.Append(bytes);
    span.Length = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() > values.Longest) values.Longest = bytes.size();
    if (!ascii && !values.Wide && !IsAsciiText(bytes)) values.Wide = true;
  }
  // The bytes a value is held as: a text, a number's text, binary bytes; empty for NULL and for
  // a number held as a number.
  std::string_view HeldBytes(std::size_t row, std::size_t column) const;

 private:
  friend class TOdbcStatement;
  // Where a row's value lies in its column's bytes.
  struct TSpan {
    std::size_t Offset = 0;
    std::int64_t Length = 0;  // bytes; kNullValue; kNumberValue (the 8 bytes of the number)
  };
  static constexpr std::int64_t kNullValue = -1;
  static constexpr std::int64_t kNumberValue = -2;
  struct TColumnValues {
    TByteArena Bytes;          // every value since the rows were cleared, one after another
    std::vector<TSpan> Spans;  // by row
    std::size_t Longest = 0;   // bytes of the longest value since the rows were cleared
    bool Wide = false;         // a text since then has characters beyond ASCII
    bool Numbers = false;      // a value since then is held as a number, not as its text
  };
  TSpan& Slot(std::size_t row, std::size_t column, TOdbcParamType type) {
    if (row >= FRowCount || column >= FColumns.size() || FColumns[column].Type != type) [[unlikely]]
      ThrowBadSlot(row, column, type);
    return FValues[column].Spans[row];
  }
  [[noreturn]] void ThrowBadSlot(std::size_t row, std::size_t column, TOdbcParamType type) const;
  void Put(std::size_t column, TSpan& span, std::string_view bytes);
  void PutNumber(std::size_t column, TSpan& span, const void* number);
  // A finite number as its own text where it has one that fits, else as the text written from
  // it.
  void PutNumberText(std::size_t column, TSpan& span, TOdbcParamType type, std::int64_t integer,
                     double number, std::string_view text);

  std::vector<TOdbcParamColumn> FColumns;
  std::vector<TColumnValues> FValues;  // by column
  std::size_t FRowCount = 0;
  std::size_t FCapacity = 0;  // rows every column's spans have room for
};

class TOdbcConnection {
 public:
  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Connects without prompting, giving up after loginTimeoutSeconds (0: the driver's own
  // choice, which may be to wait for ever). Throws EOdbc with the driver's message.
  void Open(const std::string& connectionString, int loginTimeoutSeconds = kLoginTimeoutSeconds);

  // A stalled server must not hang an unattended run.
  static constexpr int kLoginTimeoutSeconds = 30;
  // Disconnects; a connection that is not open is left alone. Throws EOdbc when the driver
  // refuses (the handle is released all the same).
  void Close();
  bool IsOpen() const;

  // Transactions: with autocommit off, changes wait for Commit; Rollback undoes them. Throw
  // EOdbc with the driver's message.
  void SetAutoCommit(bool on);
  bool AutoCommit() const;
  void Commit();
  void Rollback();

  // Seconds a statement may take to give its first answer (SQL_ATTR_QUERY_TIMEOUT of the
  // statements made after it, where the driver takes it); 0: no bound. A statement that takes
  // longer fails with EOdbc naming it. The same seconds bound every other wait for the server
  // (each further block of rows, the close of a cursor, the end of a transaction), whatever the
  // driver does: the driver is asked to cancel the call, and a call that does not return then
  // is given up with the connection, which from then on refuses every call with the message of
  // what did not answer.
  void SetQueryTimeout(int seconds);
  int QueryTimeout() const;

  // SQL_DBMS_VER and SQL_DBMS_NAME of the open connection.
  std::string DbmsVersion() const;
  std::string DbmsName() const;

  // Exchanges the two connections (handles, state and settings).
  void Swap(TOdbcConnection& other) noexcept { FHandles.swap(other.FHandles); }

 private:
  friend class TOdbcStatement;
  struct THandles;
  std::unique_ptr<THandles> FHandles;
};

// One statement on an open connection. Result sets are read forward only, a block of rows per
// round trip; memory stays bounded whatever the number of rows.
class TOdbcStatement {
 public:
  explicit TOdbcStatement(TOdbcConnection& connection);
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  // Runs the SQL text; true when it produced a result set to read. Throws EOdbc.
  bool Execute(std::string_view sql);
  // Prepares the SQL text without running it; ColumnCount and Column then describe its result
  // (none for a statement without one). Throws EOdbc.
  void Prepare(std::string_view sql);
  // Runs the prepared statement (again); true when it produced a result set. Throws EOdbc.
  bool ExecutePrepared();

  // Runs the prepared statement with the values of one row of the parameter rows (one value
  // per "?" marker, in marker order). Returns the rows changed (-1 when the driver does not
  // know, or countRows is false: a caller that has no use for the count spares the driver
  // the question). Throws EOdbc.
  std::int64_t ExecuteWithParams(const TOdbcParamRows& rows, std::size_t row,
                                 bool countRows = true);
  // Runs the prepared statement once for every row as a parameter array. Returns false, having
  // run nothing, when the driver takes no arrays. Throws EOdbc when the statement failed for
  // some row: the rows before it may have been applied (the caller rolls the batch back).
  bool ExecuteParamArray(const TOdbcParamRows& rows);

  // Catalog result sets with the ODBC column layout (SQLTables, SQLColumns, SQLStatistics).
  // Names are matched exactly: "_" and "%" in them are not wildcards. An empty schema means
  // any schema; the catalog is never restricted.
  void ReadTables(std::string_view schema, std::string_view table, std::string_view tableType);
  void ReadColumns(std::string_view schema, std::string_view table);
  void ReadStatistics(std::string_view schema, std::string_view table);

  // At most this many rows per block fetch (at least 1) for the results read after it; blocks
  // are otherwise 2000 rows (fewer only where a row is too wide for the block's memory).
  void SetMaxBlockRows(std::size_t rows);
  // Results read after it are fetched ahead from their second row on: a thread of the statement
  // fetches the next block (and reads the values that do not come in blocks) while the caller
  // works through the current one. Every call to the driver for the statement is then that
  // thread's, one at a time; Fetch hands out the same rows, values and failures, at the same
  // rows, as without it; memory stays two blocks (and the long values a few megabytes hold)
  // whatever the number of rows. Meant for a result read through with no other statement on the
  // connection meanwhile. CloseCursor (and a new run) ends the thread: a fetch it waits for is
  // cancelled where the driver can cancel one, else waited for.
  void SetFetchAhead(bool on);
  // Results read after it take every column with SQLGetData, one row per fetch, as for a
  // driver that binds no column: the values are the same text either way (tests compare them).
  void SetRowByRow(bool rowByRow);
  // The rows per block fetch of the current result.
  std::size_t BlockRows() const;

  // Rows changed by the last Execute; -1 when the driver does not know.
  std::int64_t AffectedRows() const;

  std::size_t ColumnCount() const;
  const TOdbcColumn& Column(std::size_t index) const;

  // Moves to the next row; false after the last one.
  bool Fetch();
  bool IsNull(std::size_t column) const;
  // The value of the current row as UTF-8 text (empty for NULL); the view stays valid until
  // the next Fetch. Throws EOdbc when a value could not be read whole.
  std::string_view Text(std::size_t column);
  // The same text put into out (whatever it held goes); false, with out empty, for NULL. A
  // row's values go this way into a caller's buffer without a copy of their own.
  bool ReadText(std::size_t column, std::string& out);
  // The value of the current row as the double its text stands for, where that text is an
  // integer a double holds exactly (at most 2^53 in size) or the shortest form of a double: a
  // bound integer or floating-point value, NaN and the infinities left out. False for every
  // other value (NULL among them), whose text is to be read instead.
  bool ReadNumber(std::size_t column, double& value) const;

  // Ends the current result set (the statement may run again).
  void CloseCursor();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace platform
