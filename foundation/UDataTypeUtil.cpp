#include "foundation/UDataTypeUtil.h"

#include "foundation/UTextUtil.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace foundation {

namespace {

using enum TFieldType;

std::string TwoDigits(long long value) {
  return PadLeftWith(std::to_string(value), 2, '0');
}

std::string DatePart(const TSqlTimeStamp& value) {
  return PadLeftWith(std::to_string(value.Year), 4, '0') + "-" + TwoDigits(value.Month) + "-" +
         TwoDigits(value.Day);
}

std::string TimePart(const TSqlTimeStamp& value) {
  return TwoDigits(value.Hour) + ":" + TwoDigits(value.Minute) + ":" + TwoDigits(value.Second);
}

// ".ddd" of the fraction, at least the column's digits and as many more as the value needs.
std::string FractionPart(const TSqlTimeStamp& value) {
  if (value.Fraction == 0) return {};
  std::string digits = PadLeftWith(std::to_string(value.Fraction % 1'000'000'000), 9, '0');
  const std::size_t minimum = static_cast<std::size_t>(std::clamp(value.FractionDigits, 1, 9));
  while (digits.size() > minimum && digits.back() == '0') digits.pop_back();
  return "." + digits;
}

std::string ZonePart(const TSqlTimeStamp& value) {
  const bool west = value.ZoneHour < 0 || value.ZoneMinute < 0;
  return std::string(west ? "-" : "") + TwoDigits(std::abs(value.ZoneHour)) + ":" +
         TwoDigits(std::abs(value.ZoneMinute));
}

}  // namespace

bool IsBinaryLobType(TFieldType type) {
  return type == ftVarBytes || type == ftBlob || type == ftGraphic || type == ftOraBlob;
}

bool IsTextLobType(TFieldType type) {
  return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

bool IsLobType(TFieldType type) {
  return IsBinaryLobType(type) || IsTextLobType(type);
}

bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
         type == ftTimeStampOffset;
}

bool IsNumberType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
      return true;
    default:
      return false;
  }
}

std::string FieldTypeName(TFieldType type) {
  // In the order of the enumeration, which starts at 0 and has no gaps.
  static constexpr std::array<const char*, 52> kNames = {
      "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
      "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
      "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
      "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
      "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
      "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
      "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
      "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
      "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
      "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
      "ftObject",       "ftSingle"};
  const auto index = static_cast<std::size_t>(type);
  return index < kNames.size() ? kNames[index] : "ftUnknown";
}

bool IsNullText(std::string_view text) {
  return text == "null" || text == "(null)";
}

bool IsBlankValue(std::string_view text) {
  // Only a text of three bytes can upper-case to "N/A": looked at before any case is changed.
  return text.empty() || text == "-" || text == "--" ||
         (text.size() == 3 && platform::UpperCaseText(text) == "N/A");
}

bool IsBlankValueText(std::string_view text) {
  return IsBlankValue(text);
}

std::string FieldValueToText(TFieldType type, const std::optional<TSqlTimeStamp>& value,
                             std::string_view ownText) {
  if (!IsDateTimeType(type) || !value) return std::string(ownText);
  switch (type) {
    case ftDate:
      return DatePart(*value);
    case ftTime:
      return TimePart(*value);
    case ftDateTime:
      return DatePart(*value) + " " + TimePart(*value);
    case ftTimeStamp:
      return DatePart(*value) + " " + TimePart(*value) + FractionPart(*value);
    default:
      return DatePart(*value) + " " + TimePart(*value) + FractionPart(*value) + " " +
             ZonePart(*value);
  }
}

std::string FormatDuration(double milliseconds) {
  constexpr double kMaxMilliseconds = 3.6e18;  // a million million hours: beyond any run
  if (!std::isfinite(milliseconds) || milliseconds < 0) milliseconds = 0;
  milliseconds = std::min(milliseconds, kMaxMilliseconds);
  auto hours = static_cast<long long>(std::floor(milliseconds / 3'600'000));
  double rest = milliseconds - static_cast<double>(hours) * 3'600'000;
  auto minutes = static_cast<long long>(std::floor(rest / 60'000));
  rest -= static_cast<double>(minutes) * 60'000;
  auto seconds = static_cast<long long>(std::nearbyint(rest / 1000));  // half to even
  // 59,500 ms and more round to a full minute: carry it rather than show 60 seconds.
  if (seconds >= 60) seconds -= 60, ++minutes;
  if (minutes >= 60) minutes -= 60, ++hours;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

double EstimateRemainingTime(std::int64_t done, std::int64_t total, double elapsed) {
  if (done == 0 || total == 0) return 0;
  return elapsed / (static_cast<double>(done) / static_cast<double>(total)) - elapsed;
}

std::string ReplaceDatePlaceholders(std::string_view text) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  return ReplaceDatePlaceholders(text, platform::NowLocal());
}

std::string ReplaceDatePlaceholders(std::string_view text, const platform::TLocalTime& at) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  const unsigned flags = kReplaceAll | kIgnoreCase;
  std::string result =
      FastStringReplace(text, "#yyyy#", PadLeftWith(std::to_string(at.Year), 4, '0'), flags);
  result = FastStringReplace(result, "#mm#", TwoDigits(at.Month), flags);
  result = FastStringReplace(result, "#dd#", TwoDigits(at.Day), flags);
  result = FastStringReplace(result, "#hh#", TwoDigits(at.Hour), flags);
  result = FastStringReplace(result, "#mi#", TwoDigits(at.Minute), flags);
  return FastStringReplace(result, "#ss#", TwoDigits(at.Second), flags);
}

std::string ProviderToEngine(std::string_view providerName) {
  const std::string lower = platform::LowerCaseText(providerName);
  if (lower.find("postgres") != std::string::npos) return "Postgres";
  if (lower.find("sql server") != std::string::npos) return "MsSql";
  if (lower.find("mysql") != std::string::npos) return "Mysql";
  if (lower.find("sqlite") != std::string::npos) return "Sqlite";
  if (lower.find("dbf") != std::string::npos) return "DBF";
  return std::string(providerName);
}

std::string EngineToProviderName(std::string_view engine) {
  if (engine == "MsSql") return "SQL Server";
  if (engine == "Mysql") return "MySQL";
  if (engine == "Postgres") return "PostgreSQL";
  if (engine == "Sqlite") return "SQLite";
  return std::string(engine);
}

std::string ShortNameToEngine(std::string_view shortName) {
  if (shortName == "My") return "Mysql";
  if (shortName == "Ora") return "Oracle";
  if (shortName == "PG") return "Postgres";
  if (shortName == "Sql") return "MsSql";
  if (shortName == "Mdb") return "Access";
  return std::string(shortName);
}

std::string EngineClassName(std::string_view providerName, std::string_view kind) {
  const std::string engine = ProviderToEngine(providerName);
  return "U" + engine + std::string(kind) + ".T" + engine + std::string(kind);
}

std::string ConnectionKey(std::string_view userName, std::string_view server, int port,
                          std::string_view database) {
  std::string key;
  if (!userName.empty()) key += std::string(userName) + "@";
  if (!server.empty()) key += std::string(server) + ":";
  if (port > 0) key += std::to_string(port) + ":";
  key += database;
  return RemoveTrailingChar(key, ':');
}

void ReopenIfDBF(std::string_view providerName, const std::function<void()>& reopen) {
  if (providerName == "DBF" && reopen) reopen();
}

std::string MakeParamName(std::string_view columnName) {
  constexpr std::string_view kSpecial = " .-:\"\\?|`~!@#$%^&*()[]<>'";
  std::string name;
  name.reserve(columnName.size() + 4);
  for (const char c : columnName) {
    if (c == '\n' || c == '\r') continue;
    name += kSpecial.find(c) == std::string_view::npos ? c : '_';
  }
  name = "p_" + name.substr(0, name.find('/'));
  return std::string(platform::Utf16Left(name, 28)) + "_0";
}

}  // namespace foundation
