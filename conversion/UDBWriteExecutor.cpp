#include "conversion/UDBWriteExecutor.h"

#include "conversion/EConversion.h"
#include "conversion/UDigitBytes_p.h"

#include "database/UConnection.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UParamSql.h"

#include "foundation/EConvertError.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace conversion {

namespace {

// Only the first rows of a run log their date values when they fail.
constexpr std::int64_t kLoggedDateRows = 20;

TParamKind KindOf(foundation::TFieldType type) {
  using foundation::TFieldType;
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLongWord:
      return TParamKind::Integer;
    case TFieldType::ftLargeint:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftCurrency:
      return TParamKind::Exact;
    case TFieldType::ftFloat:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return TParamKind::Float;
    case TFieldType::ftBoolean:
      return TParamKind::Boolean;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftOraBlob:
    case TFieldType::ftTypedBinary:
      return TParamKind::Binary;
    default:
      if (foundation::IsDateTimeType(type)) return TParamKind::Date;
      if (foundation::IsTextLobType(type)) return TParamKind::LongText;
      return TParamKind::Text;
  }
}

platform::TOdbcParamColumn MarkerOf(TParamKind kind, foundation::TFieldType type) {
  using platform::TOdbcParamTarget;
  using platform::TOdbcParamType;
  switch (kind) {
    case TParamKind::Integer:
      return {TOdbcParamType::Integer, TOdbcParamTarget::Default};
    case TParamKind::Float:
      return {TOdbcParamType::Double, TOdbcParamTarget::Default};
    case TParamKind::Boolean:
      return {TOdbcParamType::Integer, TOdbcParamTarget::Bit};
    case TParamKind::Binary:
      return {TOdbcParamType::Binary, foundation::IsBinaryLobType(type)
                                          ? TOdbcParamTarget::LongBinary
                                          : TOdbcParamTarget::Default};
    case TParamKind::LongText:
      return {TOdbcParamType::Text, TOdbcParamTarget::LongText};
    case TParamKind::Exact:  // exact number text: the server converts it without rounding
    case TParamKind::Date:   // the date text as it arrives, fractions and all
    case TParamKind::Text:
      return {TOdbcParamType::Text, TOdbcParamTarget::Default};
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// How many bytes from `at` on are ASCII digits: eight a step where there are eight.
std::size_t DigitRun(std::string_view text, std::size_t at) {
  const std::size_t start = at;
  if constexpr (std::endian::native == std::endian::little) {
    for (; text.size() - at >= 8; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      const std::uint64_t others = NonDigitBytes(word);
      // The first byte in the text is the lowest of the word.
      if (others != 0) return at - start + static_cast<std::size_t>(std::countr_zero(others) / 8);
    }
  }
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at - start;
}

// Digits with an optional minus and an optional point between digits ("-12.5"): a text every
// server reads as the number a parse of it gives, so it goes to the driver as it is.
bool IsSimpleDecimal(std::string_view text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t whole = DigitRun(text, at);
  if (whole == 0) return false;
  at += whole;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = DigitRun(text, ++at);
    if (fraction == 0) return false;
    at += fraction;
  }
  return at == text.size();
}

// An integer's text as its digits would be written: no plus, no leading zero, no "-0".
bool IsCanonicalInteger(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty()) return false;
  if (digits[0] == '0') return text == "0";
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decimal texts shorter than this go as they are (with fewer than 32 digits, none overflows).
constexpr std::size_t kShortDecimal = 32;

// An integer of at most 18 digits written as its digits would be (see IsCanonicalInteger), read
// in the same pass: every such text fits 64 bits.
bool ReadShortInteger(std::string_view text, std::int64_t& value) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && text != "0")) return false;
  std::int64_t number = 0;
  for (const char c : digits) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    if (digit > 9) return false;
    number = number * 10 + static_cast<std::int64_t>(digit);
  }
  value = negative ? -number : number;
  return true;
}

// Digits, signs, points and exponents only, with a digit among them: a number with nothing to
// read in it.
bool IsPlainNumberText(std::string_view text) {
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
      return false;
  }
  return digits;
}

// "(15)" holds the number 15: the text between the brackets.
std::string WithoutBrackets(const std::string& text) {
  if (text.find('(') == std::string::npos) return text;
  return foundation::TextBetween(text, "(", ")");
}

}  // namespace

// --- parameter binder -----------------------------------------------------------------------

void TParamBinder::Setup(TSqlCreator& creator, const std::vector<std::string>& markerNames,
                         platform::TOdbcParamRows& rows) {
  FCreator = &creator;
  FRows = &rows;
  const std::size_t columns = creator.ColumnNames().size();
  FKinds.assign(columns, TParamKind::Text);
  FMarkers.assign(columns, {});
  FHasNullIf.assign(columns, 0);
  FKeepsPlainNumbers.assign(columns, 0);
  for (std::size_t column = 0; column < columns; ++column)
    FHasNullIf[column] = creator.TableStruct()->NullIfs().Contains(creator.ColumnNames()[column]);
  std::vector<platform::TOdbcParamColumn> markers;
  for (std::size_t column = 0; column < columns; ++column)
    FKinds[column] = KindOf(creator.GetFieldTypeOf(static_cast<int>(column)));
  for (std::size_t marker = 0; marker < markerNames.size(); ++marker) {
    std::size_t column = 0;
    while (column < columns &&
           creator.GetParamName(static_cast<int>(column)) != markerNames[marker])
      ++column;
    if (column == columns)
      throw EConversion("The statement's parameter :" + markerNames[marker] +
                        " names no destination column");
    FMarkers[column].push_back(marker);
    markers.push_back(MarkerOf(FKinds[column], creator.GetFieldTypeOf(static_cast<int>(column))));
  }
  FPlainMarkers.assign(columns, kNoPlainMarker);
  for (std::size_t column = 0; column < columns; ++column) {
    if (FMarkers[column].size() != 1 || FHasNullIf[column] != 0) continue;
    const std::size_t marker = FMarkers[column].front();
    const bool asText = markers[marker].Target == platform::TOdbcParamTarget::Default;
    switch (FKinds[column]) {
      case TParamKind::Text:
      case TParamKind::LongText:
      case TParamKind::Exact:
      case TParamKind::Date:
        FPlainMarkers[column] = marker;
        break;
      case TParamKind::Integer:  // an integer or double marker sends its number's own text
      case TParamKind::Float:
        if (asText) FPlainMarkers[column] = marker;
        break;
      case TParamKind::Boolean:
      case TParamKind::Binary:
        break;
    }
  }
  rows.Reset(std::move(markers));
}

void TParamBinder::SetNull(std::size_t row, int column) {
  for (const std::size_t marker : FMarkers.at(static_cast<std::size_t>(column)))
    FRows->SetNull(row, marker);
}

bool TParamBinder::KeepsPlainNumbers(int column) {
  char& keeps = FKeepsPlainNumbers[static_cast<std::size_t>(column)];
  if (keeps == 0 && FCreator->KeepsPlainNumbers(column)) keeps = 1;
  return keeps != 0;
}

bool TParamBinder::IsPlainNumber(int column, const std::string& text) {
  return IsPlainNumberText(text) && KeepsPlainNumbers(column);
}

bool TParamBinder::SetNumber(std::size_t row, int column, const std::string& text, bool exact) {
  const auto& markers = FMarkers[static_cast<std::size_t>(column)];
  std::int64_t value = 0;
  if (!exact && ReadShortInteger(text, value) && KeepsPlainNumbers(column)) {
    for (const std::size_t marker : markers) FRows->SetInteger(row, marker, value, text);
    return true;
  }
  if (IsPlainNumber(column, text)) {
    // The text as it is: nothing to trim, unwrap or convert.
    if (exact) {
      for (const std::size_t marker : markers) FRows->SetText(row, marker, text);
      return true;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
      const std::string_view own = IsCanonicalInteger(text) ? std::string_view(text) : "";
      for (const std::size_t marker : markers) FRows->SetInteger(row, marker, value, own);
      return false;
    }
  }
  const std::string trimmed = foundation::TrimText(text);
  if (foundation::IsBlankValue(trimmed)) {
    SetNull(row, column);
    return false;
  }
  const std::string number = FCreator->ParseNumber(column, WithoutBrackets(trimmed), "DB");
  if (exact) {
    // Big integers and decimals keep every digit: a double would round them.
    for (const std::size_t marker : markers) FRows->SetText(row, marker, number);
    return false;
  }
  value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size())
    throw EConversion("Column " + FCreator->ColumnNames().at(static_cast<std::size_t>(column)) +
                      ": '" + text + "' is not an integer");
  for (const std::size_t marker : markers) FRows->SetInteger(row, marker, value);
  return false;
}

bool TParamBinder::BindValue(std::size_t row, int column, const std::string& text) {
  const auto index = static_cast<std::size_t>(column);
  const std::string& name = FCreator->ColumnNames().at(index);
  if (foundation::IsNullText(text) || (FHasNullIf[index] && FCreator->IsNullIfValue(name, text))) {
    SetNull(row, column);
    return false;
  }
  const std::vector<std::size_t>& markers = FMarkers[index];
  switch (FKinds[index]) {
    case TParamKind::Text:
    case TParamKind::LongText:
      for (const std::size_t marker : markers) FRows->SetText(row, marker, text);
      return true;
    case TParamKind::Integer:
      return SetNumber(row, column, text, false);
    case TParamKind::Exact:
      return SetNumber(row, column, text, true);
    case TParamKind::Float: {
      if (text.size() < kShortDecimal && IsSimpleDecimal(text) && KeepsPlainNumbers(column)) {
        // Goes as it is: the server reads the number a parse of it gives.
        for (const std::size_t marker : markers) FRows->SetDecimalText(row, marker, text);
        return true;
      }
      if (IsPlainNumber(column, text)) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
          const std::string_view own = IsSimpleDecimal(text) ? std::string_view(text) : "";
          for (const std::size_t marker : markers) FRows->SetDouble(row, marker, value, own);
          return false;
        }
      }
      const std::string trimmed = foundation::TrimText(text);
      if (foundation::IsBlankValue(trimmed)) {
        SetNull(row, column);
        return false;
      }
      const std::string number = FCreator->ParseNumber(column, WithoutBrackets(trimmed), "DB");
      double value = 0;
      const auto [end, error] =
          std::from_chars(number.data(), number.data() + number.size(), value);
      if (error != std::errc() || end != number.data() + number.size())
        throw EConversion("Column " + name + ": '" + text + "' is not a number");
      for (const std::size_t marker : markers) FRows->SetDouble(row, marker, value);
      return false;
    }
    case TParamKind::Boolean: {
      const std::string lower = platform::LowerCaseText(foundation::TrimText(text));
      if (lower.empty() || lower == "n/a") {
        SetNull(row, column);
        return false;
      }
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(lower.data(), lower.data() + lower.size(), number);
      bool value = false;
      if (lower == "true" || lower == "false") {
        value = lower == "true";
      } else if (error == std::errc() && end == lower.data() + lower.size()) {
        value = number != 0;
      } else {
        // Taking it for False would write a value nobody gave.
        throw EConversion("Column " + name + ": '" + text + "' is not a valid boolean value");
      }
      for (const std::size_t marker : markers) FRows->SetInteger(row, marker, value ? 1 : 0);
      return false;
    }
    case TParamKind::Date: {
      const std::string_view trimmed = foundation::TrimmedView(text);
      if (FLogDates) FDataLog += name + "=>\"" + text + "\"    ";
      if (TSqlCreator::IsNullDateTextAnyCase(trimmed)) {
        SetNull(row, column);
        return false;
      }
      if (FCreator->DateValueStaysAsItIs(column, trimmed)) {
        for (const std::size_t marker : markers) FRows->SetText(row, marker, trimmed);
        return trimmed.size() == text.size();
      }
      const std::string value = trimmed.size() == text.size()
                                    ? FCreator->FormatDateValue(column, text)
                                    : FCreator->FormatDateValue(column, std::string(trimmed));
      for (const std::size_t marker : markers) FRows->SetText(row, marker, value);
      return false;
    }
    case TParamKind::Binary: {
      if (text.size() % 2 != 0)
        throw EConversion("Column " + name + ": the binary value is not hexadecimal text (" +
                          std::to_string(text.size()) + " digits)");
      FBytes.clear();
      for (std::size_t at = 0; at < text.size(); at += 2) {
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
          throw EConversion("Column " + name + ": the binary value is not hexadecimal text ('" +
                            text.substr(at, 2) + "' at offset " + std::to_string(at) + ")");
        FBytes.push_back(static_cast<char>(high * 16 + low));
      }
      for (const std::size_t marker : markers) FRows->SetBinary(row, marker, FBytes);
      return false;
    }
  }
  return false;
}

bool TParamBinder::SetPlainValue(std::size_t row, std::size_t column, std::string_view text) {
  if (column >= FPlainMarkers.size()) return false;
  const std::size_t marker = FPlainMarkers[column];
  if (marker == kNoPlainMarker) return false;
  switch (FKinds[column]) {
    case TParamKind::Text:
    case TParamKind::LongText:
      if ((text.size() == 4 || text.size() == 6) && foundation::IsNullText(text)) return false;
      FRows->SetCheckedText(row, marker, text, false);
      return true;
    case TParamKind::Integer: {
      std::int64_t value = 0;
      if (FKeepsPlainNumbers[column] == 0 || !ReadShortInteger(text, value)) return false;
      break;
    }
    case TParamKind::Exact:
      if (FKeepsPlainNumbers[column] == 0 || !IsPlainNumberText(text)) return false;
      break;
    case TParamKind::Float:
      if (FKeepsPlainNumbers[column] == 0 || text.size() >= kShortDecimal || !IsSimpleDecimal(text))
        return false;
      break;
    case TParamKind::Date:
      // Beginning with a digit that no text of no date begins with and ending in no space: a
      // date with nothing to trim.
      if (FLogDates || text.empty() || text.front() < '2' || text.front() > '9' ||
          static_cast<unsigned char>(text.back()) <= ' ')
        return false;
      if (FCreator->KnownDatesKeptNumeric(static_cast<int>(column)) != 1 ||
          !foundation::TDateFormatParser::StaysAsItIs(text, true))
        return false;
      break;
    case TParamKind::Boolean:
    case TParamKind::Binary:
      return false;
  }
  // A number's or a date's text: digits, signs, points and separators, all ASCII.
  FRows->SetCheckedText(row, marker, text, true);
  return true;
}

bool TParamBinder::SetValue(std::size_t row, int column, const std::string& text) {
  return BindValue(row, column, text) && !FMarkers[static_cast<std::size_t>(column)].empty();
}

std::string TParamBinder::HeldText(std::size_t row, int column) const {
  const std::vector<std::size_t>& markers = FMarkers.at(static_cast<std::size_t>(column));
  return markers.empty() ? std::string() : std::string(FRows->HeldBytes(row, markers.front()));
}

// --- base -------------------------------------------------------------------------------------

TDBWriteExecutor::TDBWriteExecutor() = default;
TDBWriteExecutor::~TDBWriteExecutor() = default;

void TDBWriteExecutor::SetQuery(database::TConnection& connection) {
  FConnection = &connection;
}

void TDBWriteExecutor::Abort() noexcept {}

void TDBWriteExecutor::ClearKept(std::size_t slot) {
  const std::size_t width = FFieldNames.size();
  if (slot == 0) FKeptBytes.Clear();
  if (FKeptSpans.size() < (slot + 1) * width) FKeptSpans.resize((slot + 1) * width);
  std::fill_n(FKeptSpans.begin() + static_cast<std::ptrdiff_t>(slot * width), width, TKeptSpan{});
}

void TDBWriteExecutor::KeepText(std::size_t slot, int column, const std::string& text) {
  const std::size_t width = FFieldNames.size();
  const auto index = static_cast<std::size_t>(column);
  // A row handed back holds the run's columns only.
  if (index >= width) return;
  if (FKeptSpans.size() < (slot + 1) * width) ClearKept(slot);
  FKeptSpans[slot * width + index] = {FKeptBytes.Append(text), text.size()};
}

void TDBWriteExecutor::KeepHeldText(std::size_t slot, int column) {
  const std::size_t width = FFieldNames.size();
  const auto index = static_cast<std::size_t>(column);
  if (index >= width) return;
  if (FKeptSpans.size() < (slot + 1) * width) ClearKept(slot);
  FKeptSpans[slot * width + index] = {TKeptSpan::kHeld, 0};
}

std::vector<std::string> TDBWriteExecutor::KeptRow(std::size_t slot) const {
  const std::size_t width = FFieldNames.size();
  std::vector<std::string> row(width);
  if (FKeptSpans.size() < (slot + 1) * width) return row;
  for (std::size_t column = 0; column < width; ++column) {
    const TKeptSpan& span = FKeptSpans[slot * width + column];
    if (span.Offset == TKeptSpan::kHeld)
      row[column] = HeldText(slot, static_cast<int>(column));
    else
      row[column].assign(FKeptBytes.View(span.Offset, span.Length));
  }
  return row;
}

void TDBWriteExecutor::SwapKept(std::size_t first, std::size_t second) {
  const std::size_t width = FFieldNames.size();
  const std::size_t last = std::max(first, second);
  if (FKeptSpans.size() < (last + 1) * width) FKeptSpans.resize((last + 1) * width);
  std::swap_ranges(FKeptSpans.begin() + static_cast<std::ptrdiff_t>(first * width),
                   FKeptSpans.begin() + static_cast<std::ptrdiff_t>((first + 1) * width),
                   FKeptSpans.begin() + static_cast<std::ptrdiff_t>(second * width));
}

void TDBWriteExecutor::ReportRow(std::size_t slot, const std::string& message) {
  if (FRowError) {
    FRowError(KeptRow(slot), message);
    return;
  }
  // Without a loop to hand the row to, the failure is not lost: the run stops with it.
  throw EConversion(message);
}

std::string TDBWriteExecutor::StatementFailure(const std::string& sql, const std::string& message) {
  return sql + "\r\n" + message;
}

void TDBWriteExecutor::CheckDestination(const std::exception& error) {
  // Already found to be one (a statement standing alone, a transaction the engine ended).
  if (const auto* whole = dynamic_cast<const EDestinationFailure*>(&error); whole != nullptr)
    throw EDestinationFailure(whole->what());
  const auto* odbc = dynamic_cast<const platform::EOdbc*>(&error);
  const std::string state = odbc != nullptr ? odbc->State() : std::string();
  const std::string kind = state.substr(0, 2);
  // SQLSTATE classes of the connection (08), authorization (28), resources such as a full disk
  // (53) and operator intervention (57), no privilege (42501) and a read-only transaction
  // (25006). Not class 25 as a whole: "current transaction is aborted" (25P02) follows a row's
  // own failure.
  bool whole = kind == "08" || kind == "28" || kind == "53" || kind == "57" || state == "42501" ||
               state == "25006";
  if (!whole) {
    // Drivers that give every failure one general state say it in their text (SQLite).
    const std::string text = platform::LowerCaseText(error.what());
    for (const char* words : {"readonly database", "read-only database", "read-only transaction",
                              "database or disk is full", "no space left on device"})
      if (text.find(words) != std::string::npos) whole = true;
  }
  if (!whole) return;
  // One line: the run's failure is reported (and mailed by cron) as one line of text.
  std::string text = error.what();
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::erase(text, '\r');
  throw EDestinationFailure(text);
}

namespace {

// Where the enclosed strategies' rows go back to; and one statement standing alone.
constexpr const char* kRowsSavepoint = "brannoch_rows";
constexpr const char* kStatementSavepoint = "brannoch_statement";

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::erase(text, '\r');
  return text;
}

}  // namespace

void TDBWriteExecutor::ExecuteControl(const char* sql) {
  if (!FControl) FControl = std::make_unique<platform::TOdbcStatement>(FConnection->Odbc());
  FControl->Execute(sql);
}

void TDBWriteExecutor::ThrowTransactionEnded(const std::exception& error) {
  throw EDestinationFailure(
      "The database ended the transaction that replaces the table by itself; the table holds "
      "its rows as before the run: " +
      OneLine(error.what()));
}

void TDBWriteExecutor::BeginRows() {
  if (FEnclosed) {
    ExecuteControl((std::string("savepoint ") + kRowsSavepoint).c_str());
    return;
  }
  platform::TOdbcConnection& odbc = FConnection->Odbc();
  // A transaction left open on the connection is not this run's to commit.
  if (!odbc.AutoCommit()) odbc.Rollback();
  odbc.SetAutoCommit(false);
}

void TDBWriteExecutor::CommitRows() {
  if (!FEnclosed) {
    FConnection->Odbc().Commit();
    return;
  }
  ExecuteControl((std::string("release savepoint ") + kRowsSavepoint).c_str());
  ExecuteControl((std::string("savepoint ") + kRowsSavepoint).c_str());
}

void TDBWriteExecutor::RollbackRows() {
  if (!FEnclosed) {
    FConnection->Odbc().Rollback();
    return;
  }
  try {
    ExecuteControl((std::string("rollback to savepoint ") + kRowsSavepoint).c_str());
  } catch (const std::exception& error) {
    CheckDestination(error);
    ThrowTransactionEnded(error);
  }
}

void TDBWriteExecutor::EndRows() {
  if (FEnclosed) {
    ExecuteControl((std::string("release savepoint ") + kRowsSavepoint).c_str());
    return;
  }
  FConnection->Odbc().SetAutoCommit(true);
}

void TDBWriteExecutor::SetStatementsAlone(bool on) {
  if (!FEnclosed)
    FConnection->Odbc().SetAutoCommit(on);
  else if (!on)
    CommitRows();  // what they wrote stays when a later unit goes back to its savepoint
}

void TDBWriteExecutor::ExecuteAlone(const std::function<void()>& run) {
  if (!FEnclosed) {
    run();
    return;
  }
  ExecuteControl((std::string("savepoint ") + kStatementSavepoint).c_str());
  try {
    run();
  } catch (const std::exception& error) {
    CheckDestination(error);
    try {
      ExecuteControl((std::string("rollback to savepoint ") + kStatementSavepoint).c_str());
      ExecuteControl((std::string("release savepoint ") + kStatementSavepoint).c_str());
    } catch (const std::exception& ended) {
      CheckDestination(ended);
      ThrowTransactionEnded(ended);
    }
    throw;
  }
  ExecuteControl((std::string("release savepoint ") + kStatementSavepoint).c_str());
}

std::string TDBWriteExecutor::ExecutedInsert(const std::string& sql) {
  const database::TDBHelper& dialect = FSqlCreator->DBHelper();
  const TTableStruct& structure = *FSqlCreator->TableStruct();
  const std::vector<std::string>& columns = FSqlCreator->ColumnNames();
  const std::string target = dialect.QualifiedName(structure.Schema(), structure.TableName());
  const std::string head = "insert into " + target + " (" + dialect.QuoteNameList(columns) + ") ";
  if (columns.empty() || !sql.starts_with(head)) return sql;
  struct TCatalogColumn {
    std::string Name;
    int Position = 0;
  };
  std::vector<TCatalogColumn> catalog;
  bool oneTable = true;
  try {
    // Enclosed, a failed catalog read must not end the transaction that replaces the table.
    ExecuteAlone([&] {
      // SQLColumns: 2 TABLE_SCHEM, 3 TABLE_NAME, 4 COLUMN_NAME, 17 ORDINAL_POSITION.
      platform::TOdbcStatement statement(FConnection->Odbc());
      statement.ReadColumns(foundation::TrimText(structure.Schema()),
                            foundation::TrimText(structure.TableName()));
      std::string firstTable;
      while (statement.Fetch()) {
        std::string table =
            std::string(statement.Text(1)) + '\x01' + std::string(statement.Text(2));
        if (catalog.empty()) firstTable = table;
        oneTable = oneTable && table == firstTable;
        TCatalogColumn column;
        column.Name = std::string(statement.Text(3));
        const std::string_view position = statement.Text(16);
        std::from_chars(position.data(), position.data() + position.size(), column.Position);
        catalog.push_back(std::move(column));
      }
    });
  } catch (const std::exception& error) {
    CheckDestination(error);
    foundation::TLog::Global().Debug(
        std::string("The columns of ") + target +
        " could not be read from the catalog; the INSERT names them: " + error.what());
    return sql;
  }
  if (!oneTable || catalog.size() != columns.size()) return sql;
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.Position < b.Position; });
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Quoted, a name means the catalog's column exactly; unquoted, the engine may fold it.
    const std::string quoted = dialect.QuoteName(catalog[i].Name);
    if (quoted == catalog[i].Name || quoted != dialect.QuoteName(columns[i])) return sql;
  }
  // Without the line break and indent of the template, nor the space before the values' bracket:
  // drivers that read the statement's text for every row of an array read less.
  std::string_view values = foundation::TrimmedView(std::string_view(sql).substr(head.size()));
  std::string executed = "insert into " + target + " ";
  if (values.starts_with("values (")) {
    executed += "values";
    values.remove_prefix(std::string_view("values ").size());
  }
  return executed.append(values);
}

// --- prepared rows ----------------------------------------------------------------------------

TPreparedRowsExecutor::TPreparedRowsExecutor() = default;
TPreparedRowsExecutor::~TPreparedRowsExecutor() = default;

void TPreparedRowsExecutor::PrepareRows(
    const std::function<void(platform::TOdbcConnection&)>& settings) {
  platform::TOdbcConnection& odbc = FConnection->Odbc();
  try {
    settings(odbc);
    const database::TParamSql statement = database::ToPositionalParams(FSql);
    FStatement = std::make_unique<platform::TOdbcStatement>(odbc);
    FStatement->Prepare(statement.Sql);
    FBinder.Setup(*FSqlCreator, statement.Names, FRows);
  } catch (const std::exception& error) {
    throw EConversion(StatementFailure(FSql, error.what()));
  }
  FRowOpen = false;
}

void TPreparedRowsExecutor::EnsureRow() {
  if (FRowOpen) return;
  const std::size_t slot = FRows.AddRow();
  ClearKept(slot);
  // The dates of one row only: a batch run must not gather the texts of all its rows.
  FBinder.DataLog().clear();
  FRowOpen = true;
}

void TPreparedRowsExecutor::SetValue(std::int64_t rowIndex, int columnIndex,
                                     const std::string& text) {
  EnsureRow();
  const std::size_t slot = FRows.RowCount() - 1;
  try {
    if (const auto column = static_cast<std::size_t>(columnIndex);
        column >= FCheckedColumns.size() || FCheckedColumns[column] != 0)
      CheckValue(columnIndex, text);
    // Asked for every value: past the first rows (whose dates are logged when they fail) most
    // values take one look at their text.
    if (rowIndex >= kLoggedDateRows &&
        FBinder.SetPlainValue(slot, static_cast<std::size_t>(columnIndex), text)) {
      KeepHeldText(slot, columnIndex);
      return;
    }
    BindValue(rowIndex, slot, columnIndex, text);
  } catch (const std::exception& error) {
    ThrowValueFailure(columnIndex, error);
  }
}

void TPreparedRowsExecutor::BindValue(std::int64_t rowIndex, std::size_t slot, int columnIndex,
                                      const std::string& text) {
  // The date values of a failing row are logged for the first rows only.
  FBinder.SetLogDates(rowIndex < kLoggedDateRows);
  // A text its marker holds as it is is not kept twice.
  if (FBinder.SetValue(slot, columnIndex, text))
    KeepHeldText(slot, columnIndex);
  else
    KeepText(slot, columnIndex, text);
}

void TPreparedRowsExecutor::ThrowValueFailure(int columnIndex, const std::exception& error) const {
  throw EConversion(std::string(FName) + ".SetValue " +
                    FFieldNames.at(static_cast<std::size_t>(columnIndex)) + "\r\n" + error.what());
}

void TPreparedRowsExecutor::SetNull(std::int64_t, int columnIndex) {
  EnsureRow();
  const std::size_t slot = FRows.RowCount() - 1;
  KeepText(slot, columnIndex, "");
  FBinder.SetNull(slot, columnIndex);
}

// --- one by one -------------------------------------------------------------------------------

TOneByOneExecutor::TOneByOneExecutor() {
  FName = "TOneByOneExecutor";
}

TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(database::TConnection& connection) {
  TDBWriteExecutor::SetQuery(connection);
  FDBHelper = database::TDBObjectFactory::CreateDBHelper(connection.ProviderName());
}

void TOneByOneExecutor::Start() {
  FBatchSize = FDBHelper->GetCommitInterval();
  FUseTransaction = FDBHelper->UseTransaction() || FEnclosed;
  FSql = ExecutedInsert(FSqlCreator->GetStatementTemplate());
  PrepareRows([&](platform::TOdbcConnection& odbc) {
    if (FUseTransaction)
      BeginRows();
    else
      odbc.SetAutoCommit(true);
  });
}

void TOneByOneExecutor::WriteRow(std::int64_t rowIndex) {
  FLastRowIndex = rowIndex;
  EnsureRow();
  FRowOpen = false;
  const std::size_t slot = FRows.RowCount() - 1;
  try {
    FStatement->ExecuteWithParams(FRows, slot, false);
  } catch (const std::exception& error) {
    if (rowIndex < kLoggedDateRows && !FBinder.DataLog().empty())
      foundation::TLog::Global().Error("In TUniDBWriter.Write, All Date: " + FBinder.DataLog());
    // The failed row leaves the kept rows. With a transaction, the others are written again
    // unless the engine says it kept them (it undid the failed statement alone).
    FRows.Truncate(slot);
    CheckDestination(error);
    if (FUseTransaction && !FDBHelper->TransactionKept(*FConnection).value_or(false)) Replay();
    throw EConversion(StatementFailure(FSql, error.what()));
  }
  if (!FUseTransaction) {
    FRows.Clear();
    return;
  }
  if ((rowIndex + 1) % FBatchSize != 0) return;
  try {
    Commit();
  } catch (const EDestinationFailure&) {
    // This row is lost with the others, and not yet counted by the caller.
    if (FRows.RowCount() > 0) FRows.Truncate(FRows.RowCount() - 1);
    throw;
  }
}

void TOneByOneExecutor::Commit() {
  try {
    CommitRows();
  } catch (const std::exception& error) {
    // The engine may have ended the transaction by itself: its rows are not in the table. They
    // are written once more; when even that cannot be committed, the item fails rather than
    // count them as written.
    CheckDestination(error);
    foundation::TLog::Global().Debug(std::string("TOneByOneExecutor: the commit failed, its ") +
                                     std::to_string(FRows.RowCount()) +
                                     " rows are written again: " + error.what());
    Replay();
    try {
      CommitRows();
    } catch (const std::exception& again) {
      throw EDestinationFailure(again.what());
    }
  }
  FRows.Clear();
}

void TOneByOneExecutor::Replay() {
  foundation::TLog::Global().Debug("TOneByOneExecutor: the transaction was not kept, its " +
                                   std::to_string(FRows.RowCount()) + " rows are written again");
  RollbackRows();
  std::size_t kept = 0;
  for (std::size_t slot = 0; slot < FRows.RowCount(); ++slot) {
    try {
      FStatement->ExecuteWithParams(FRows, slot, false);
    } catch (const std::exception& error) {
      // A row that went in before fails now (it depended on the failed one): the rows written
      // so far stay, this one is handed back to the loop.
      CheckDestination(error);
      const std::string message = StatementFailure(FSql, error.what());
      RollbackRows();
      for (std::size_t again = 0; again < kept; ++again)
        FStatement->ExecuteWithParams(FRows, again, false);
      ReportRow(slot, message);
      continue;
    }
    if (kept != slot) {
      FRows.MoveRow(slot, kept);
      SwapKept(slot, kept);
    }
    ++kept;
  }
  FRows.Truncate(kept);
}

void TOneByOneExecutor::Finish() {
  if (FUseTransaction) {
    Commit();
    EndRows();
  }
  FRows.Clear();
  FStatement.reset();
}

void TOneByOneExecutor::Abort() noexcept {
  try {
    // Enclosed, the writer rolls back the transaction it began.
    if (FUseTransaction && !FEnclosed && FConnection != nullptr && FConnection->Connected()) {
      FConnection->Odbc().Rollback();
      FConnection->Odbc().SetAutoCommit(true);
    }
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error(std::string("Rollback failed: ") + error.what());
  }
  FStatement.reset();
}

}  // namespace conversion
