#include "conversion/USqlCreator.h"

#include "conversion/EConversion.h"

#include "database/EDatabase.h"
#include "database/UDBObjectFactory.h"

#include "foundation/EConvertError.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace conversion {

namespace {

constexpr const char* kCrLf = "\r\n";

// A text column: its empty text is an empty text. In a column of any other type the reader's
// empty text can only stand for NULL.
bool IsTextType(foundation::TFieldType type) {
  using foundation::TFieldType;
  switch (type) {
    case TFieldType::ftUnknown:
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftOraClob:
      return true;
    default:
      return false;
  }
}

// Binary values arrive as hexadecimal text and are written as the dialect's binary literal.
bool IsBinaryType(foundation::TFieldType type) {
  return type == foundation::TFieldType::ftBytes || foundation::IsBinaryLobType(type);
}

// The items joined by "," without blanks, as every list of a statement is written.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ",";
    text += items[i];
  }
  return text;
}

// Texts a number column holds for "no value".
bool IsNullNumberText(const std::string& text) {
  for (const char* word : {"null", "n/a", "na", "-", "--", ""})
    if (text == word) return true;
  return false;
}

// The float values without a number literal, as the reader writes them ("NaN", "Infinity",
// "-Infinity") and as other sources spell them ("nan", "inf"), lower-cased; nullopt for anything
// else.
std::optional<database::TNonFinite> NonFiniteOf(const std::string& lower) {
  using database::TNonFinite;
  if (lower == "nan" || lower == "-nan" || lower == "+nan") return TNonFinite::NaN;
  if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
    return TNonFinite::Infinity;
  if (lower == "-inf" || lower == "-infinity") return TNonFinite::NegativeInfinity;
  return std::nullopt;
}

const char* NonFiniteName(database::TNonFinite value) {
  switch (value) {
    case database::TNonFinite::NaN:
      return "NaN";
    case database::TNonFinite::Infinity:
      return "Infinity";
    case database::TNonFinite::NegativeInfinity:
      return "-Infinity";
  }
  return "";
}

// Upper-case hexadecimal digits in pairs: the form the reader gives binary values in.
bool IsHexText(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A numeric SQL literal: optional sign, digits with at most one decimal point (at least one
// digit), optional exponent. Anything else must not reach a script unquoted.
bool IsSqlNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t exponentStart = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == exponentStart) return false;
  }
  return at == text.size();
}

// The accounting notation of a negative amount: the number between brackets, "(12.50)".
bool IsAccountingNegative(const std::string& trimmed) {
  if (trimmed.size() < 3 || trimmed.front() != '(' || trimmed.back() != ')') return false;
  const char first = trimmed[1];
  return (first >= '0' && first <= '9') || first == '.' || first == '$';
}

}  // namespace

TSqlStatement::TSqlStatement(const TSqlCreator& creator)
    : FCreator(&creator), FFills(creator.FValuePlaceholders.size()) {}

void TSqlStatement::Reset() {
  for (TFill& fill : FFills) {
    fill.Filled = false;
    fill.Literal.clear();
  }
}

std::string TSqlStatement::Text() const {
  std::string text;
  AppendTo(text);
  return text;
}

void TSqlStatement::AppendTo(std::string& out) const {
  FCreator->AppendStatement(*this, out);
}

TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* structure) {
  FTableStruct = structure;
  FDBHelper = database::TDBObjectFactory::CreateDBHelper(structure->DBType());
}

void TSqlCreator::ReadSourceSample(const TSampleRows& rows) {
  FTableStruct->ReadSourceSampleForToFile(rows);
  FDateColumns.clear();
  for (const auto& [name, format] : FTableStruct->DateFormats().Items())
    FDateColumns.push_back(name);
}

void TSqlCreator::SetFieldTypes(const std::map<std::string, foundation::TFieldType>& fieldTypes) {
  FNumericFieldNames.clear();
  FTypedFieldNames.clear();
  FBinaryFieldNames.clear();
  for (const auto& [name, type] : fieldTypes) {
    if (foundation::IsNumberType(type)) FNumericFieldNames.push_back(name);
    if (!IsTextType(type)) FTypedFieldNames.push_back(name);
    if (IsBinaryType(type)) FBinaryFieldNames.push_back(name);
  }
}

void TSqlCreator::Prepare() {
  TTableStruct& structure = *FTableStruct;
  structure.DateParser().ClearFormatCaches();
  FColumnDateFormats.clear();
  FDatesKeptNumeric.clear();
  FDatesKeptNumericUnformatted = -1;
  const std::vector<std::string>& columns = structure.ColumnNames();

  FParamNames.clear();
  for (const std::string& column : columns) {
    std::string name = foundation::MakeParamName(column);
    while (std::find(FParamNames.begin(), FParamNames.end(), name) != FParamNames.end())
      name = foundation::NextNumberedName(name, 30, 4);
    FParamNames.push_back(std::move(name));
  }

  FDateColumns.clear();
  FNumberColumns.clear();
  FLobColumns.clear();
  FHasBinaryLob = false;
  if (structure.FieldTypes().empty()) {
    for (const auto& [name, format] : structure.DateFormats().Items()) FDateColumns.push_back(name);
    FNumberColumns = FNumericFieldNames.empty() ? structure.NumberColumns() : FNumericFieldNames;
  } else {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const foundation::TFieldType type = GetFieldTypeOf(static_cast<int>(i));
      if (foundation::IsDateTimeType(type)) {
        FDateColumns.push_back(columns[i]);
      } else if (foundation::IsNumberType(type)) {
        FNumberColumns.push_back(columns[i]);
      } else if (foundation::IsLobType(type)) {
        FLobColumns.push_back(columns[i]);
        if (foundation::IsBinaryLobType(type)) FHasBinaryLob = true;
      }
    }
  }

  FNumberFormats.assign(columns.size(), foundation::TNumberFormat::nfUndefined);
  FValuePlaceholders.clear();
  FPlaceholderParts.clear();
  FIsDate.assign(columns.size(), false);
  FIsNumber.assign(columns.size(), false);
  FIsTypedNumber.assign(columns.size(), false);
  FIsBoolean.assign(columns.size(), false);
  FHasNullIf.assign(columns.size(), false);
  FEmptyIsNull.assign(columns.size(), false);
  FIsBinary.assign(columns.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::string& param = FParamNames[i];
    const std::string dbType = GetDBTypeOf(index);
    FIsDate[i] = IndexOfText(FDateColumns, columns[i]) >= 0;
    FIsNumber[i] = IndexOfText(FNumberColumns, columns[i]) >= 0;
    FIsBoolean[i] = GetFieldTypeOf(index) == foundation::TFieldType::ftBoolean;
    FHasNullIf[i] = structure.NullIfs().Contains(columns[i]);
    // A numeric column of the database arrives in the reader's own number form.
    FIsTypedNumber[i] = FIsNumber[i] && (structure.FieldTypes().empty()
                                             ? IndexOfText(FNumericFieldNames, columns[i]) >= 0
                                             : foundation::IsNumberType(GetFieldTypeOf(index)));
    FEmptyIsNull[i] = structure.FieldTypes().empty()
                          ? IndexOfText(FTypedFieldNames, columns[i]) >= 0
                          : !IsTextType(GetFieldTypeOf(index));
    FIsBinary[i] = structure.FieldTypes().empty() ? IndexOfText(FBinaryFieldNames, columns[i]) >= 0
                                                  : IsBinaryType(GetFieldTypeOf(index));
    std::string placeholder;
    if (IndexOfText(FLobColumns, columns[i]) >= 0) {
      placeholder = dbType.empty() ? ":" + param : FDBHelper->GetLobParamExpression(param, dbType);
    } else if (FIsDate[i]) {
      placeholder = DatePlaceholder(index, param, dbType);
    } else {
      placeholder = dbType.empty() ? ":" + param : FDBHelper->GetParamExpression(param, dbType);
    }
    // The pieces around the column's parameter: a value goes between them.
    std::vector<std::string> parts;
    const std::string key = ":" + param;
    std::size_t start = 0;
    for (std::size_t found = placeholder.find(key); found != std::string::npos;
         found = placeholder.find(key, start)) {
      parts.push_back(placeholder.substr(start, found - start));
      start = found + key.size();
    }
    parts.push_back(placeholder.substr(start));
    FPlaceholderParts.push_back(std::move(parts));
    FValuePlaceholders.push_back(std::move(placeholder));
  }

  // Markers stand for the placeholders while a template is built; a control character no name
  // holds keeps them apart from anything the dialect writes around them.
  std::string names = structure.Schema() + structure.TableName();
  for (const std::string& column : columns) names += column;
  FMarkerChar = 0;
  for (char c = 1; c < 32; ++c) {
    if (c == '\r' || c == '\n' || c == '\t') continue;
    if (names.find(c) == std::string::npos) {
      FMarkerChar = c;
      break;
    }
  }
  if (FMarkerChar == 0)
    throw EConversion("The names of table " + structure.TableName() +
                      " hold every control character; no statement can be built for it");
  FPieces.clear();
  FValuesAt = 0;
}

std::string TSqlCreator::DatePlaceholder(int columnIndex, const std::string& paramName,
                                         const std::string& dbType) const {
  const auto plain = [&] {
    return dbType.empty() ? ":" + paramName : FDBHelper->GetParamExpression(paramName, dbType);
  };
  if (!FDBHelper->HasStringToDateFunction()) return plain();
  const foundation::TFieldType fieldType = FTableStruct->FieldTypes().empty()
                                               ? foundation::TFieldType::ftDateTime
                                               : GetFieldTypeOf(columnIndex);
  const std::string& column = ColumnNames()[static_cast<std::size_t>(columnIndex)];
  const std::string format = FTableStruct->DateParser().ToEngineFormatEx(
      FTableStruct->DateFormats().Value(column), fieldType);
  if (foundation::TrimText(format).empty()) return plain();
  if (platform::LowerCaseText(format) == "auto detect") return plain();
  const std::size_t found = format.find("ParamName");
  if (found == std::string::npos)
    return FDBHelper->GetStringToDateFunction(fieldType) + "(:" + paramName + ",'" + format + "')";
  std::string result = format;
  result.replace(found, std::string_view("ParamName").size(), ":" + paramName);
  return result;
}

std::string TSqlCreator::Marker(int columnIndex) const {
  return FMarkerChar + std::to_string(columnIndex) + FMarkerChar;
}

std::vector<std::string> TSqlCreator::Markers() const {
  std::vector<std::string> markers;
  for (std::size_t i = 0; i < FValuePlaceholders.size(); ++i)
    markers.push_back(Marker(static_cast<int>(i)));
  return markers;
}

std::string TSqlCreator::KeepTemplate(const std::string& marked) {
  FPieces.clear();
  std::string text;
  std::size_t start = 0;
  while (start < marked.size()) {
    const std::size_t open = marked.find(FMarkerChar, start);
    if (open == std::string::npos) break;
    const std::size_t close = marked.find(FMarkerChar, open + 1);
    if (close == std::string::npos) break;
    int column = -1;
    const auto [end, error] =
        std::from_chars(marked.data() + open + 1, marked.data() + close, column);
    if (error != std::errc() || end != marked.data() + close || column < 0 ||
        column >= static_cast<int>(FValuePlaceholders.size()))
      throw EConversion("The statement template of " + FTableStruct->TableName() +
                        " holds a value marker that names no column");
    FPieces.push_back({-1, marked.substr(start, open - start)});
    FPieces.push_back({column, {}});
    text += FPieces[FPieces.size() - 2].Text;
    text += FValuePlaceholders[static_cast<std::size_t>(column)];
    start = close + 1;
  }
  FPieces.push_back({-1, marked.substr(start)});
  text += FPieces.back().Text;
  return text;
}

std::string TSqlCreator::GetStatementTemplate() {
  const std::string mode = platform::LowerCaseText(DestMode());
  if (mode == "update") return GetUpdateTemplate();
  if (mode == "upsert") return GetUpsertTemplate();
  return GetInsertTemplate();
}

std::string TSqlCreator::GetInsertTemplate() {
  Prepare();
  const std::vector<std::string> markers = Markers();
  const std::string head =
      "insert into " + FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName()) +
      " (" + FDBHelper->QuoteNameList(ColumnNames()) + ") " + kCrLf + "  ";
  std::string text = KeepTemplate(head + "values (" + Join(markers) + ") ");
  FValuesAt = head.size();
  return text;
}

int TSqlCreator::KeyColumn() const {
  const std::string target =
      FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName());
  const std::string& key = UpdateKey();
  if (foundation::TrimText(key).empty())
    throw EConversion("No update key is set for " + target +
                      ": an update without one would change every row");
  const int index = IndexOfText(ColumnNames(), key);
  if (index < 0)
    throw EConversion("The update key " + key + " is not a destination column of " + target +
                      ": an update without it would change every row");
  return index;
}

std::string TSqlCreator::GetUpdateTemplate() {
  Prepare();
  const int key = KeyColumn();
  const std::string target =
      FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName());
  const std::vector<std::string>& columns = ColumnNames();
  std::string sets;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (SameText(columns[i], UpdateKey())) continue;
    if (!sets.empty()) sets += ",";
    sets += FDBHelper->QuoteName(columns[i]) + "=" + Marker(static_cast<int>(i));
  }
  if (sets.empty())
    throw EConversion("The update of " + target + " has no column to set besides its key " +
                      UpdateKey());
  const std::string marked = "update " + target + " set " + sets + kCrLf + "where " +
                             FDBHelper->QuoteName(columns[static_cast<std::size_t>(key)]) + "=" +
                             Marker(key) + " ";
  return KeepTemplate(marked);
}

std::string TSqlCreator::GetUpsertTemplate() {
  Prepare();
  const int key = KeyColumn();
  return KeepTemplate(FDBHelper->GetUpsertSql(FTableStruct->Schema(), FTableStruct->TableName(),
                                              ColumnNames()[static_cast<std::size_t>(key)],
                                              ColumnNames(), Markers()));
}

std::string TSqlCreator::GetInsertParamTemplate() {
  Prepare();
  std::vector<std::string> params;
  // The run's parameter names: a column name may hold blanks or punctuation.
  for (const std::string& param : FParamNames) params.push_back(":" + param);
  return "insert into " +
         FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName()) + " (" +
         FDBHelper->QuoteNameList(ColumnNames()) + ") " + kCrLf + "  values (" + Join(params) +
         ") ";
}

std::string TSqlCreator::GetDeleteSql() const {
  return "delete from " +
         FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName());
}

std::string TSqlCreator::GetTruncateSql() const {
  return "truncate table " +
         FDBHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->TableName());
}

void TSqlCreator::SetFill(TSqlStatement& statement, int columnIndex, std::string literal,
                          bool wholePlaceholder) const {
  FillLiteral(statement, columnIndex, wholePlaceholder) = std::move(literal);
}

std::string& TSqlCreator::FillLiteral(TSqlStatement& statement, int columnIndex,
                                      bool wholePlaceholder) const {
  if (statement.FFills.size() != FValuePlaceholders.size())
    statement.FFills.resize(FValuePlaceholders.size());
  TSqlStatement::TFill& fill = statement.FFills.at(static_cast<std::size_t>(columnIndex));
  fill.Filled = true;
  fill.WholePlaceholder = wholePlaceholder;
  fill.Literal.clear();
  return fill.Literal;
}

void TSqlCreator::AppendStatement(const TSqlStatement& statement, std::string& out) const {
  for (const TTemplatePiece& piece : FPieces) {
    if (piece.Column < 0) {
      out += piece.Text;
      continue;
    }
    const auto column = static_cast<std::size_t>(piece.Column);
    const bool filled = column < statement.FFills.size() && statement.FFills[column].Filled;
    if (!filled) {
      out += FValuePlaceholders[column];
      continue;
    }
    const TSqlStatement::TFill& fill = statement.FFills[column];
    if (fill.WholePlaceholder) {
      out += fill.Literal;
      continue;
    }
    const std::vector<std::string>& parts = FPlaceholderParts[column];
    for (std::size_t part = 0; part < parts.size(); ++part) {
      if (part > 0) out += fill.Literal;
      out += parts[part];
    }
  }
}

void TSqlCreator::FillNull(TSqlStatement& statement, int columnIndex) const {
  // A date placeholder may wrap its parameter in a function with a format: NULL replaces it.
  FillLiteral(statement, columnIndex, FIsDate.at(static_cast<std::size_t>(columnIndex)))
      .assign("null");
}

void TSqlCreator::FillDate(TSqlStatement& statement, int columnIndex, const std::string& value) {
  const std::string& column = ColumnNames().at(static_cast<std::size_t>(columnIndex));
  const std::string oneLine = foundation::LineBreaksToBlanks(value);
  const std::string lower = platform::LowerCaseText(foundation::TrimText(oneLine));
  if (IsNullDateText(lower)) {
    FillLiteral(statement, columnIndex, true).assign("null");
  } else if (lower != FDBHelper->GetCurrentTimeKeyword()) {
    // Escaped after the date parser has prepared the value: whatever it cuts or changes, the
    // literal stays closed.
    const std::string prepared = FormatDateValue(column, oneLine);
    std::string& literal = FillLiteral(statement, columnIndex, false);
    literal += '\'';
    FDBHelper->AppendQuotedValue(literal, prepared);
    literal += '\'';
  } else {
    FillLiteral(statement, columnIndex, true).assign(lower);
  }
}

void TSqlCreator::FillValue(TSqlStatement& statement, int columnIndex, const std::string& value) {
  const auto index = static_cast<std::size_t>(columnIndex);
  const std::string& column = ColumnNames().at(index);
  if (FHasNullIf.at(index) && IsNullIfValue(column, value)) {
    FillNull(statement, columnIndex);
    return;
  }
  const std::string& text = value;

  if (FIsDate.at(index)) {
    FillDate(statement, columnIndex, value);
    return;
  }
  if (FIsBoolean[index]) {
    SetFill(statement, columnIndex, value.empty() ? "null" : BooleanLiteral(columnIndex, value),
            false);
    return;
  }
  if (FIsNumber.at(index)) {
    // The reader's digits need no parsing: most numbers of a run take this way.
    if (FIsTypedNumber[index] && IsSqlNumber(text))
      FillLiteral(statement, columnIndex, false).assign(text);
    else
      SetFill(statement, columnIndex, NumberLiteral(columnIndex, text), false);
    return;
  }
  // A large object written to its own file arrives as the file's path, which stays a text.
  if (FIsBinary.at(index) && IsHexText(text)) {
    try {
      SetFill(statement, columnIndex, FDBHelper->BinaryLiteral(text), false);
    } catch (const database::EDatabase& error) {
      throw EConversion("Column " + column + ": " + error.what());
    }
    return;
  }
  // An empty date or time value can only stand for NULL; empty binary data are empty bytes; a text
  // is always a text.
  if (text.empty() && FEmptyIsNull.at(index)) {
    FillLiteral(statement, columnIndex, false).assign("null");
    return;
  }
  std::string& literal = FillLiteral(statement, columnIndex, false);
  literal += '\'';
  FDBHelper->AppendQuotedValue(literal, text);
  literal += '\'';
}

std::string TSqlCreator::NumberLiteral(int columnIndex, const std::string& value) {
  std::string number = foundation::LineBreaksToBlanks(value);
  const std::string lower = platform::LowerCaseText(foundation::TrimText(number));
  bool negative = false;
  if (lower.find('(') != std::string::npos) {
    const std::string trimmed = foundation::TrimText(number);
    // "(12.50)" is the accounting form of -12.50; other brackets wrap the number.
    negative = IsAccountingNegative(trimmed);
    number = negative ? trimmed.substr(1, trimmed.size() - 2)
                      : foundation::TextBetween(number, "(", ")");
  }
  if (IsNullNumberText(lower)) return "null";
  if (const std::optional<database::TNonFinite> special = NonFiniteOf(lower)) {
    std::string literal = FDBHelper->NonFiniteLiteral(*special);
    if (literal.empty())
      throw EConversion("Column " + ColumnNames().at(static_cast<std::size_t>(columnIndex)) + ": " +
                        NonFiniteName(*special) + " cannot be written for " +
                        FTableStruct->DBType());
    return literal;
  }
  std::string literal = ParseNumber(columnIndex, number, "SQL");
  if (negative) literal = literal.starts_with('-') ? literal.substr(1) : "-" + literal;
  if (!IsSqlNumber(literal))
    throw EConversion("Column " + ColumnNames().at(static_cast<std::size_t>(columnIndex)) + ": '" +
                      value + "' is not a number");
  return literal;
}

std::string TSqlCreator::BooleanLiteral(int columnIndex, const std::string& value) {
  const std::string number = ParseNumber(columnIndex, value, "SQL");
  std::int64_t integer = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), integer);
  const bool isInteger = error == std::errc() && end == number.data() + number.size();
  if (platform::LowerCaseText(FTableStruct->DBType()).find("postgres") != std::string::npos) {
    const std::string lower = platform::LowerCaseText(number);
    if (isInteger) return integer != 0 ? "True" : "False";
    if (lower == "true" || lower == "false") return lower == "true" ? "True" : "False";
    throw foundation::EConvertError("'" + number + "' is not a valid boolean value");
  }
  if (!isInteger) throw foundation::EConvertError("'" + number + "' is not a valid integer value");
  return std::to_string(integer);
}

std::string TSqlCreator::ParseNumber(int columnIndex, const std::string& text,
                                     const std::string& mode) {
  const auto index = static_cast<std::size_t>(columnIndex);
  if (FNumberFormats.size() < ColumnNames().size())
    FNumberFormats.resize(ColumnNames().size(), foundation::TNumberFormat::nfUndefined);
  foundation::TNumberFormat& format = FNumberFormats.at(index);
  if (format == foundation::TNumberFormat::nfUndefined) {
    format = FNumberParser.GetNumberFormat(text);
    foundation::TLog::Global().Debug("In TSqlCreator.ParseNumber, " + ColumnNames().at(index) +
                                     " => " + foundation::NumberFormatName(format));
  }
  return FNumberParser.ToNumberText(text, format, mode);
}

bool TSqlCreator::KeepsPlainNumbers(int columnIndex) const {
  const auto index = static_cast<std::size_t>(columnIndex);
  return index < FNumberFormats.size() &&
         FNumberFormats[index] == foundation::TNumberFormat::nfNormal &&
         FNumberParser.DecimalSeparator() == ".";
}

foundation::TDateTime TSqlCreator::ParseDate(int columnIndex, const std::string& text) {
  const std::string& column = ColumnNames().at(static_cast<std::size_t>(columnIndex));
  foundation::TDateFormatParser& parser = FTableStruct->DateParser();
  std::string format = FTableStruct->DateFormats().Value(column);
  if (format.empty()) {
    format = parser.DetectFormat(text);
    FTableStruct->DateFormats().SetValue(column, format);
  }
  const std::string canonical = parser.CanonicalFormat(format);
  return parser.ParseDateTime(text, canonical.empty() ? format : canonical);
}

bool TSqlCreator::IsNullIfValue(const std::string& columnName, const std::string& text) const {
  const TNameValueList& nullIfs = FTableStruct->NullIfs();
  return nullIfs.Contains(columnName) && SameText(nullIfs.Value(columnName), text);
}

namespace {

// The texts that stand for no date, lower-case.
constexpr std::string_view kNullDateTexts[] = {"",
                                               "-",
                                               "--",
                                               "null",
                                               "n/a",
                                               "1899-12-31",
                                               "1899-12-31 00:00:00",
                                               "1900-01-01",
                                               "1900-01-01 00:00:00",
                                               "0000-00-00 00:00:00.0",
                                               "00-00-0000",
                                               "0/0/0 0:0:0.0"};

}  // namespace

bool TSqlCreator::IsNullDateText(const std::string& text) {
  if (text.size() == 3 && platform::UpperCaseText(text) == "N/A") return true;
  for (const std::string_view nullDate : kNullDateTexts)
    if (text == nullDate) return true;
  return false;
}

bool TSqlCreator::IsNullDateTextAnyCase(std::string_view text) {
  if (!MayBeNullDateText(text)) return false;
  // Most dates of a run begin with a digit that none of the texts begins with.
  if (!text.empty() && text[0] >= '2' && text[0] <= '9') return false;
  for (const std::string_view nullDate : kNullDateTexts)
    if (text.size() == nullDate.size() && platform::SameTextIgnoringCase(text, nullDate))
      return true;
  return false;
}

std::string TSqlCreator::FormatDateValue(const std::string& columnName,
                                         const std::string& text) const {
  return FTableStruct->DateParser().PrepareValue(text,
                                                 FTableStruct->DateFormats().Value(columnName));
}

const std::string& TSqlCreator::ColumnDateFormat(std::size_t index) {
  if (FColumnDateFormats.size() <= index) FColumnDateFormats.resize(ColumnNames().size());
  std::string& format = FColumnDateFormats.at(index);
  // Until the column has a format, its first date may fix one: asked again for every value.
  if (format.empty() && !FTableStruct->DateFormats().Empty())
    format = FTableStruct->DateFormats().Value(ColumnNames().at(index));
  return format;
}

std::string TSqlCreator::FormatDateValue(int columnIndex, const std::string& text) {
  return FTableStruct->DateParser().PrepareValue(
      text, ColumnDateFormat(static_cast<std::size_t>(columnIndex)));
}

bool TSqlCreator::DateValueStaysAsItIs(int columnIndex, std::string_view text) {
  // Asked for every date of a run: the format's half of the answer is worked out once.
  const auto index = static_cast<std::size_t>(columnIndex);
  if (index < FDatesKeptNumeric.size() && FDatesKeptNumeric[index] >= 0)
    return foundation::TDateFormatParser::StaysAsItIs(text, FDatesKeptNumeric[index] != 0);
  const std::string& format = ColumnDateFormat(index);
  // A column without a format may have one from any date on (its first date can fix it): it is
  // looked for again every time, the answer without one is kept apart.
  if (!format.empty() && FDatesKeptNumeric.size() <= index)
    FDatesKeptNumeric.resize(ColumnNames().size(), -1);
  signed char& keeps = format.empty() ? FDatesKeptNumericUnformatted : FDatesKeptNumeric.at(index);
  if (keeps < 0) keeps = FTableStruct->DateParser().KeepsNumericValues(format) ? 1 : 0;
  return foundation::TDateFormatParser::StaysAsItIs(text, keeps != 0);
}

signed char TSqlCreator::KnownDatesKeptNumeric(int columnIndex) const {
  const auto index = static_cast<std::size_t>(columnIndex);
  if (index < FDatesKeptNumeric.size() && FDatesKeptNumeric[index] >= 0)
    return FDatesKeptNumeric[index];
  // No format for the column nor any other: the answer for a column without one.
  if ((index >= FColumnDateFormats.size() || FColumnDateFormats[index].empty()) &&
      FTableStruct->DateFormats().Empty())
    return FDatesKeptNumericUnformatted;
  return -1;
}

std::string TSqlCreator::GetDBTypeOf(int columnIndex) const {
  return FTableStruct->DBTypes().Value(ColumnNames().at(static_cast<std::size_t>(columnIndex)));
}

foundation::TFieldType TSqlCreator::GetFieldTypeOf(int columnIndex) const {
  const auto& types = FTableStruct->FieldTypes();
  const auto found = types.find(ColumnNames().at(static_cast<std::size_t>(columnIndex)));
  return found == types.end() ? foundation::TFieldType::ftUnknown : found->second;
}

}  // namespace conversion
