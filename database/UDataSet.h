// What queries and metadata objects share: an open result read forward row by row, and its
// fields, found by position or by name without regard to case. Values are text in one
// engine-neutral form (see platform/Odbc.h); NULL reads as empty text.
#pragma once

#include "foundation/UDataTypeUtil.h"

#include "platform/Odbc.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace database {

class TDataSet;

// The field type of an ODBC SQL type code (decimals ftBCD, long character data ftMemo or
// ftWideMemo, long binary data ftBlob, other binary data ftVarBytes); ftUnknown for others.
foundation::TFieldType FieldTypeOfSqlType(int sqlType);

class TField {
 public:
  TField(const TDataSet& owner, std::size_t index, platform::TOdbcColumn column)
      : FOwner(&owner), FIndex(index), FColumn(std::move(column)) {}

  const std::string& FieldName() const { return FColumn.Name; }
  std::size_t Index() const { return FIndex; }
  int SqlType() const { return FColumn.SqlType; }
  const std::string& TypeName() const { return FColumn.TypeName; }
  std::size_t Size() const { return FColumn.Size; }
  int DecimalDigits() const { return FColumn.DecimalDigits; }
  platform::TOdbcValueKind Kind() const { return FColumn.Kind; }
  // The field type of the column's SQL type: decimals are ftBCD, long character data ftMemo or
  // ftWideMemo, long binary data ftBlob, other binary data ftVarBytes.
  foundation::TFieldType DataType() const;

  bool IsNull() const;
  // The current row's value; the view is valid until the data set moves on.
  std::string_view Text() const;
  // The same text put into out (whatever it held goes); false, with out empty, for NULL.
  bool ReadText(std::string& out) const;
  // The current row's value as the double its text stands for, when the source gives it as
  // a binary number a double holds exactly (platform::TOdbcStatement::ReadNumber); false for
  // any other value, whose text is read instead.
  bool ReadNumber(double& value) const;
  std::string AsString() const { return std::string(Text()); }

 private:
  const TDataSet* FOwner;
  std::size_t FIndex;
  platform::TOdbcColumn FColumn;
};

class TDataSet {
 public:
  virtual ~TDataSet() = default;
  TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  virtual void Open() = 0;
  virtual void Close() = 0;
  // Moves to the next row; Eof becomes true after the last one.
  virtual void Next() = 0;

  bool Active() const { return FActive; }
  // True when there is no current row (an empty result, or past the last row).
  bool Eof() const { return FEof; }

  std::size_t FieldCount() const { return FFields.size(); }
  // Throws EDatabase for an index out of range.
  const TField& Fields(std::size_t index) const;
  // The field of that name (case ignored); throws EDatabase "Field '<name>' not found".
  const TField& FieldByName(std::string_view name) const;
  const TField* FindField(std::string_view name) const;

 protected:
  friend class TField;
  virtual bool ValueIsNull(std::size_t index) const = 0;
  virtual std::string_view ValueText(std::size_t index) const = 0;
  // ValueText put into out; data sets that build their texts override it to build them there.
  virtual bool ReadValueText(std::size_t index, std::string& out) const;
  // TField::ReadNumber; a data set without binary numbers has none.
  virtual bool ReadValueNumber(std::size_t /*index*/, double& /*value*/) const { return false; }

  void SetColumns(const std::vector<platform::TOdbcColumn>& columns);
  void ClearFields() { FFields.clear(); }
  void SetActive(bool active) { FActive = active; }
  void SetEof(bool eof) { FEof = eof; }

 private:
  std::vector<std::unique_ptr<TField>> FFields;
  bool FActive = false;
  bool FEof = true;
};

}  // namespace database
