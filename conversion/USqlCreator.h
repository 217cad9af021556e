// Turns rows into SQL for a destination dialect. From the destination's table structure it
// builds one statement template per run (INSERT, UPDATE, upsert, or an INSERT with named
// parameters) in which each column's value is a placeholder, and fills the placeholders of a
// row with the SQL literals of its values. Quoting, escaping, date functions and the upsert
// form come from the dialect of the structure's engine.
#pragma once

#include "conversion/UTableStruct.h"

#include "database/UDBHelper.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/UDateTime.h"
#include "foundation/UNumberFormatParser.h"
#include "foundation/URttiUtil.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {

class TSqlCreator;

// One row's statement: the run's template with the literals of the filled columns. Values are
// put in place in one pass over the template's own pieces, so a value never lands inside
// another column's placeholder, whatever the value holds or however the names overlap.
class TSqlStatement {
 public:
  explicit TSqlStatement(const TSqlCreator& creator);

  // Forgets every filled value (the next row starts from the template).
  void Reset();
  // The statement text; placeholders of columns not filled stay as they are in the template.
  std::string Text() const;
  void AppendTo(std::string& out) const;

 private:
  friend class TSqlCreator;
  struct TFill {
    bool Filled = false;
    bool WholePlaceholder = false;  // the literal stands for the whole placeholder
    std::string Literal;
  };
  const TSqlCreator* FCreator;
  std::vector<TFill> FFills;  // by column
};

class TSqlCreator : public foundation::TObject {
 public:
  TSqlCreator();
  ~TSqlCreator() override;
  TSqlCreator(const TSqlCreator&) = delete;
  TSqlCreator& operator=(const TSqlCreator&) = delete;

  // Keeps the structure (not owned) and creates the dialect of its engine.
  void SetTableStruct(TTableStruct* structure);
  TTableStruct* TableStruct() const { return FTableStruct; }
  // Date formats and number columns from sample rows; the date columns are those with a format.
  void ReadSourceSample(const TSampleRows& rows);
  // The numeric columns among the field types of the source, and the columns of a type whose
  // empty text can only be NULL (every type but the texts).
  void SetFieldTypes(const std::map<std::string, foundation::TFieldType>& fieldTypes);

  // Parameter names, column classes, per-column number formats and value placeholders of a
  // run. Every template builder calls it.
  void Prepare();
  // By DestMode: "update", "upsert", anything else an INSERT. The template is also kept for
  // the statements of the run's rows.
  std::string GetStatementTemplate();
  std::string GetInsertTemplate();
  // Throws EConversion when UpdateKey names no column or no other column is left to set: such
  // a statement would change every row of the table, or is no statement at all.
  std::string GetUpdateTemplate();
  // The dialect's insert-or-update of one row. Throws when the key names no column.
  std::string GetUpsertTemplate();
  // An INSERT with the run's ":" parameters (GetParamName), for the database writers.
  std::string GetInsertParamTemplate();
  // Where the VALUES keyword starts in the text of the last template when it was an INSERT;
  // 0 for any other template.
  std::size_t ValuesKeywordAt() const { return FValuesAt; }
  std::string GetDeleteSql() const;
  std::string GetTruncateSql() const;

  // A statement of the last template; its rows are filled with FillValue.
  TSqlStatement NewStatement() const { return TSqlStatement(*this); }
  // Puts the SQL literal of the column's value into the statement: null for the NullIf text
  // and for the empty value of a column that is no text, a quoted and escaped text (whatever
  // it says), the dialect's binary literal, a checked number (NaN and the infinities as the
  // dialect writes them), a boolean, or a date inside the dialect's date function. Throws
  // EConversion for a number the column cannot take (the row is a row error), and the errors
  // of the number and date parsers.
  virtual void FillValue(TSqlStatement& statement, int columnIndex, const std::string& value);
  // Puts null into the statement (a NULL value of the source).
  void FillNull(TSqlStatement& statement, int columnIndex) const;

  // The number text of the value, in the column's number format (fixed by its first value).
  std::string ParseNumber(int columnIndex, const std::string& text, const std::string& mode);
  // True when ParseNumber(columnIndex, text, "DB") gives every plain number text (digits, signs,
  // points, exponents) back as it is: the column's format is fixed as the plain one and the
  // decimal separator is the point.
  bool KeepsPlainNumbers(int columnIndex) const;
  // The date of the text under the column's format; a column without a format gets the
  // format detected from this text.
  foundation::TDateTime ParseDate(int columnIndex, const std::string& text);
  bool IsNullIfValue(const std::string& columnName, const std::string& text) const;
  // The texts that stand for no date (the value lower-cased and trimmed).
  static bool IsNullDateText(const std::string& text);
  // False when text (trimmed, any case) can not be one of IsNullDateText's: a row loop asks
  // this before it lowers the case of every date value.
  static bool MayBeNullDateText(std::string_view text) {
    constexpr std::size_t kLongestNullDate = 21;  // "0000-00-00 00:00:00.0"
    return text.size() <= kLongestNullDate;
  }
  // IsNullDateText of the text lower-cased, without making the lower-cased copy.
  static bool IsNullDateTextAnyCase(std::string_view text);
  std::string FormatDateValue(const std::string& columnName, const std::string& text) const;
  // The same for the column at columnIndex, whose format is looked up once it has one (a
  // column's format, once given or fixed by its first date, stays for the run).
  std::string FormatDateValue(int columnIndex, const std::string& text);
  // True when FormatDateValue(columnIndex, text) is the text itself.
  bool DateValueStaysAsItIs(int columnIndex, std::string_view text);
  // What DateValueStaysAsItIs says of a non-empty text of digits and separators alone, where
  // that is known without a look-up: 1 it stays, 0 it does not, -1 not known yet.
  signed char KnownDatesKeptNumeric(int columnIndex) const;

  const std::vector<std::string>& ColumnNames() const { return FTableStruct->ColumnNames(); }
  std::string GetDBTypeOf(int columnIndex) const;
  // ftUnknown when the structure has no field type for the column.
  foundation::TFieldType GetFieldTypeOf(int columnIndex) const;
  const std::string& GetParamName(int columnIndex) const {
    return FParamNames.at(static_cast<std::size_t>(columnIndex));
  }
  const std::string& GetValuePlaceholder(int columnIndex) const {
    return FValuePlaceholders.at(static_cast<std::size_t>(columnIndex));
  }
  const std::string& DestMode() const { return FTableStruct->DestMode(); }
  const std::string& UpdateKey() const { return FTableStruct->UpdateKey(); }
  TNameValueList& DateFormats() { return FTableStruct->DateFormats(); }
  void ClearDateFormats() { FTableStruct->DateFormats().Clear(); }
  bool HasLobColumns() const { return !FLobColumns.empty(); }
  bool HasBinaryLob() const { return FHasBinaryLob; }
  const std::vector<std::string>& DateColumns() const { return FDateColumns; }
  const std::vector<std::string>& NumberColumns() const { return FNumberColumns; }
  const std::vector<std::string>& LobColumns() const { return FLobColumns; }
  database::TDBHelper& DBHelper() const { return *FDBHelper; }

 private:
  friend class TSqlStatement;

  // A template split at its value placeholders: text pieces, and for every column slot the
  // column; each column's placeholder split at its parameter.
  struct TTemplatePiece {
    int Column = -1;  // -1: Text is template text
    std::string Text;
  };

  std::string DatePlaceholder(int columnIndex, const std::string& paramName,
                              const std::string& dbType) const;
  // The template of a text in which every column's value stands as a marker.
  std::string KeepTemplate(const std::string& marked);
  std::string Marker(int columnIndex) const;
  std::vector<std::string> Markers() const;
  int KeyColumn() const;
  std::string NumberLiteral(int columnIndex, const std::string& value);
  std::string BooleanLiteral(int columnIndex, const std::string& value);
  void SetFill(TSqlStatement& statement, int columnIndex, std::string literal,
               bool wholePlaceholder) const;
  // The column's literal, emptied and marked filled, to be written in place: a row's values
  // reuse the room of the row before.
  std::string& FillLiteral(TSqlStatement& statement, int columnIndex, bool wholePlaceholder) const;
  void FillDate(TSqlStatement& statement, int columnIndex, const std::string& value);
  void AppendStatement(const TSqlStatement& statement, std::string& out) const;

  std::vector<std::string> FParamNames;
  std::vector<std::string> FDateColumns;
  std::vector<std::string> FColumnDateFormats;  // by column, once known
  // By column, once its format is known: whether its values of digits and separators alone go
  // as they are (1) or not (0); -1 until then.
  std::vector<signed char> FDatesKeptNumeric;
  signed char FDatesKeptNumericUnformatted = -1;  // the same for a column without a format yet
  const std::string& ColumnDateFormat(std::size_t index);
  std::vector<std::string> FNumberColumns;
  std::vector<std::string> FLobColumns;
  std::vector<std::string> FValuePlaceholders;
  foundation::TNumberFormatParser FNumberParser;
  std::vector<foundation::TNumberFormat> FNumberFormats;  // by column; fixed by its first value
  std::vector<std::string> FNumericFieldNames;
  std::vector<std::string> FTypedFieldNames;   // source columns whose empty text is NULL
  std::vector<std::string> FBinaryFieldNames;  // source columns of binary data
  TTableStruct* FTableStruct = nullptr;        // not owned
  std::unique_ptr<database::TDBHelper> FDBHelper;
  bool FHasBinaryLob = false;

  // Per column: is it a date / number column (decided once in Prepare).
  std::vector<bool> FIsDate;
  std::vector<bool> FIsNumber;
  std::vector<bool> FIsTypedNumber;  // a number column of a numeric source field type
  std::vector<bool> FIsBoolean;
  std::vector<bool> FHasNullIf;  // the column has a NullIf text
  std::vector<bool> FEmptyIsNull;
  std::vector<bool> FIsBinary;
  std::vector<std::vector<std::string>> FPlaceholderParts;  // placeholder split at its key
  std::vector<TTemplatePiece> FPieces;                      // of the last template
  char FMarkerChar = '\x01';
  std::size_t FValuesAt = 0;
};

}  // namespace conversion
