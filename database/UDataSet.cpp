#include "database/UDataSet.h"

#include "database/EDatabase.h"

#include "platform/TextCase.h"

namespace database {

foundation::TFieldType TField::DataType() const {
  return FieldTypeOfSqlType(FColumn.SqlType);
}

foundation::TFieldType FieldTypeOfSqlType(int sqlType) {
  using foundation::TFieldType;
  // ODBC SQL type codes (sql.h, sqlext.h, sqlucode.h).
  switch (sqlType) {
    case 1:  // SQL_CHAR
    case 12:
      return TFieldType::ftString;  // SQL_VARCHAR
    case -8:                        // SQL_WCHAR
    case -9:
      return TFieldType::ftWideString;  // SQL_WVARCHAR
    case -1:
      return TFieldType::ftMemo;  // SQL_LONGVARCHAR
    case -10:
      return TFieldType::ftWideMemo;  // SQL_WLONGVARCHAR
    case -6:
      return TFieldType::ftShortint;  // SQL_TINYINT
    case 5:
      return TFieldType::ftSmallint;  // SQL_SMALLINT
    case 4:
      return TFieldType::ftInteger;  // SQL_INTEGER
    case -5:
      return TFieldType::ftLargeint;  // SQL_BIGINT
    case 2:                           // SQL_NUMERIC
    case 3:
      return TFieldType::ftBCD;  // SQL_DECIMAL
    case 6:                      // SQL_FLOAT
    case 7:                      // SQL_REAL
    case 8:
      return TFieldType::ftFloat;  // SQL_DOUBLE
    case -7:
      return TFieldType::ftBoolean;  // SQL_BIT
    case 9:                          // SQL_DATE
    case 91:
      return TFieldType::ftDate;  // SQL_TYPE_DATE
    case 10:                      // SQL_TIME
    case 92:
      return TFieldType::ftTime;  // SQL_TYPE_TIME
    case 11:                      // SQL_TIMESTAMP
    case 93:
      return TFieldType::ftTimeStamp;  // SQL_TYPE_TIMESTAMP
    case -2:                           // SQL_BINARY
    case -3:
      return TFieldType::ftVarBytes;  // SQL_VARBINARY
    case -4:
      return TFieldType::ftBlob;  // SQL_LONGVARBINARY
    case -11:
      return TFieldType::ftGuid;  // SQL_GUID
    default:
      return TFieldType::ftUnknown;
  }
}

bool TField::IsNull() const {
  return FOwner->ValueIsNull(FIndex);
}

std::string_view TField::Text() const {
  return FOwner->ValueText(FIndex);
}

bool TField::ReadText(std::string& out) const {
  return FOwner->ReadValueText(FIndex, out);
}

bool TField::ReadNumber(double& value) const {
  return FOwner->ReadValueNumber(FIndex, value);
}

bool TDataSet::ReadValueText(std::size_t index, std::string& out) const {
  if (ValueIsNull(index)) {
    out.clear();
    return false;
  }
  const std::string_view text = ValueText(index);
  out.assign(text.data(), text.size());
  return true;
}

const TField& TDataSet::Fields(std::size_t index) const {
  if (index >= FFields.size())
    throw EDatabase("Field index " + std::to_string(index) + " out of range (" +
                    std::to_string(FFields.size()) + " fields)");
  return *FFields[index];
}

const TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& field : FFields)
    if (platform::SameTextIgnoringCase(field->FieldName(), name)) return field.get();
  return nullptr;
}

const TField& TDataSet::FieldByName(std::string_view name) const {
  if (const TField* field = FindField(name)) return *field;
  throw EDatabase("Field '" + std::string(name) + "' not found");
}

void TDataSet::SetColumns(const std::vector<platform::TOdbcColumn>& columns) {
  FFields.clear();
  for (std::size_t index = 0; index < columns.size(); ++index)
    FFields.push_back(std::make_unique<TField>(*this, index, columns[index]));
}

}  // namespace database
