#include "foundation/UDateFormatParser.h"

#include "foundation/EConvertError.h"
#include "foundation/UDateText_p.h"

#include "platform/Regex.h"
#include "platform/TextCase.h"

#include <charconv>
#include <string>
#include <unordered_map>

namespace foundation {

const std::string& UpperCaseFormat(const std::string& format) {
  // Bounded: a run that meets many formats (one per record) starts over now and then.
  constexpr std::size_t kRemembered = 64;
  thread_local std::unordered_map<std::string, std::string> uppers;
  if (const auto found = uppers.find(format); found != uppers.end()) return found->second;
  if (uppers.size() >= kRemembered) uppers.clear();
  return uppers.emplace(format, platform::UpperCaseText(format)).first->second;
}

namespace {

constexpr const char* kDefaultCanonicalFormat = "yyyy-mm-dd hh24:mi:ss";
constexpr const char* kIsoDateFormat = "yyyy-mm-ddThh24:mi:ss.fffTZR";
constexpr const char* kUpperCannotDetect = "CANNOT DETECT";

// What a capture group of a detection pattern holds, recognised by the group's literal text.
enum class TPart {
  None,
  Century,
  Year4,
  Year2,
  Month,
  MonthWord,
  Day,
  Hour,
  Minute,
  Second,
  Fraction
};

struct TPiece {
  const char* Text;
  TPart Part;
};

constexpr TPiece kPieces[] = {
    {R"((\d{4}))", TPart::Year4},
    {R"((\d{2}))", TPart::Year2},
    {R"((1[0-2]|0?[0-9]))", TPart::Month},
    {R"((1[0-2]|0[0-9]))", TPart::Month},
    {R"(([^\d\s\-\\]*))", TPart::MonthWord},
    {R"(([1|2][0-9]|3[0-1]|0?[0-9]))", TPart::Day},
    {R"(([1|2][0-9]|3[0-1]|0[0-9]))", TPart::Day},
    {R"((2[0-4]|1[0-9]|0?[0-9]))", TPart::Hour},
    {R"(([0-5]?[0-9]))", TPart::Minute},
    {R"((0?[0-9]|[1-5][0-9]))", TPart::Second},
    {R"((\d{3}))", TPart::Fraction},
    {R"((\d{6}))", TPart::Fraction},
    {R"((\d{7}))", TPart::Fraction},
    {R"((\d{9}))", TPart::Fraction},
    // The century of "yyyymmdd": honoured, so that 19991231 stays in 1999.
    {R"((19|20))", TPart::Century},
};

struct TFormatRow {
  std::string Name;
  std::string Pattern;
  const platform::TRegex* Regex = nullptr;
  std::vector<TPart> Groups;  // one entry per capture group, in order
};

TPart PartOfPiece(std::string_view piece) {
  for (const TPiece& known : kPieces) {
    if (piece == known.Text) return known.Part;
  }
  return TPart::None;
}

std::vector<TPart> CollectGroups(const std::string& pattern) {
  static const platform::TRegex groupPattern(R"(\([^\(]*\))");
  std::vector<TPart> groups;
  platform::TRegexMatch match;
  std::size_t offset = 0;
  while (groupPattern.Search(pattern, match, offset)) {
    const std::string_view piece = match.Group(0);
    TPart part = PartOfPiece(piece);
    // Digits right after the seconds are a fraction ("ss.f", "ss.ff"), never a year.
    if ((piece == R"((\d))" || piece == R"((\d{2}))") && !groups.empty() &&
        groups.back() == TPart::Second) {
      part = TPart::Fraction;
    }
    groups.push_back(part);
    offset = match.GroupEnd(0);
  }
  return groups;
}

// The detection table, compiled and analysed once per process.
struct TFormatTable {
  std::vector<TFormatRow> Rows;
  std::unordered_map<std::string, std::size_t> ByUpperName;

  TFormatTable() {
    for (const TDateFormatPattern& pattern : DateFormatPatterns()) {
      TFormatRow row;
      row.Name = pattern.Name;
      row.Pattern = pattern.Pattern;
      row.Regex = &platform::CachedRegex(row.Pattern);
      row.Groups = CollectGroups(row.Pattern);
      ByUpperName.emplace(platform::UpperCaseText(row.Name), Rows.size());
      Rows.push_back(std::move(row));
    }
  }

  const TFormatRow* Find(std::string_view name) const {
    const auto found = ByUpperName.find(platform::UpperCaseText(name));
    return found == ByUpperName.end() ? nullptr : &Rows[found->second];
  }
};

const TFormatTable& FormatTable() {
  static const TFormatTable table;
  return table;
}

bool TryToInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int ToIntDef(std::string_view text, int fallback) {
  int value = 0;
  return TryToInt(text, value) ? value : fallback;
}

// The number that starts a text ("2ruary", what a full month name leaves, reads as 2).
int LeadingIntDef(std::string_view text, int fallback) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return ToIntDef(text.substr(0, digits), fallback);
}

// The first three digits, right-padded with zeros: ".5" is 500 ms, ".123456" 123 ms.
int FractionMilliseconds(std::string_view digits) {
  std::string padded(digits.substr(0, 3));
  padded.resize(3, '0');
  return ToIntDef(padded, 0);
}

double ReadSerial(std::string_view text) {
  const std::string trimmed = TrimText(text);
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return 0;
  return value;
}

bool IsExcelFormat(std::string_view format) {
  return format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time";
}

// Asked for every value a column converts: compared in place, no upper-cased copies.
bool ContainsIgnoringCase(const std::vector<std::string>& list, std::string_view item) {
  for (const std::string& entry : list) {
    if (platform::SameTextIgnoringCase(entry, item)) return true;
  }
  return false;
}

// The text inside ISODate("..."), the word in any letter case; empty when not wrapped so.
std::string IsoDateInner(std::string_view value) {
  const std::string upper = platform::UpperCaseText(value);
  const std::size_t open = upper.find("ISODATE(\"");
  if (open == std::string::npos) return {};
  const std::size_t start = open + 9;
  const std::size_t close = value.find("\")", start);
  if (close == std::string_view::npos) return {};
  return std::string(value.substr(start, close - start));
}

// Where the zone offset ending a value starts; npos when the value ends without one. An offset is
// hours with optional minutes ("+02:00", "-0530", "+2"). A signed one follows a blank, the words
// GMT or UTC, or the time itself ("10:20:30-05", "10:20:30.123+02:00"); unsigned digits are an
// offset only after a blank that follows a time ("10:20:30 0200"). So the end of the value's own
// time (the "20:30" of "10:20:30") and a date's day (the "-05" of "2020-01-05") stay.
std::size_t ZoneOffsetStart(std::string_view value) {
  const platform::TRegex& offset =
      platform::CachedRegex(R"([+-]?(?:2[0-4]|1[0-9]|0?[0-9])(?::?[0-5]?[0-9])?$)");
  // A time's minutes or seconds, with a fraction after them or not.
  const platform::TRegex& timeEnd = platform::CachedRegex(R"(\d:\d+(?:\.\d+)?$)");
  platform::TRegexMatch match;
  if (!offset.Search(value, match)) return std::string::npos;
  const std::size_t start = match.GroupStart(0);
  const std::string_view before = value.substr(0, start);
  const bool afterBlank = !before.empty() && (before.back() == ' ' || before.back() == '\t');
  if (value[start] == '+' || value[start] == '-') {
    if (afterBlank || before.ends_with("GMT") || before.ends_with("UTC") || timeEnd.Search(before))
      return start;
    return std::string::npos;
  }
  if (afterBlank && timeEnd.Search(TrimText(before))) return start;
  return std::string::npos;
}

}  // namespace

TDateFormatParser::TDateFormatParser()
    : FDetector(std::make_unique<TDateFormatDetector>()),
      FTranslator(std::make_unique<TDateLocaleTranslator>()) {
  FormatTable();  // compile the table now rather than inside the first row's conversion
}

TDateFormatParser::~TDateFormatParser() = default;

std::string TDateFormatParser::ToEngineFormat(const std::string& format) const {
  return format;
}

std::string TDateFormatParser::ToEngineFormatEx(const std::string& format, TFieldType) const {
  return format;
}

void TDateFormatParser::InitUnsupportedFormats() {}
void TDateFormatParser::ConvertUnsupportedValue() {}
void TDateFormatParser::NormalizeValue() {}

void TDateFormatParser::EnsureEngineLists() {
  if (FEngineListsBuilt) return;
  FEngineListsBuilt = true;
  for (const TFormatRow& row : FormatTable().Rows) {
    std::string engineFormat = ToEngineFormat(row.Name);
    const std::string key = platform::UpperCaseText(engineFormat);
    const auto found = FEngineFormatIndex.find(key);
    if (found != FEngineFormatIndex.end()) {
      // Two canonical names with one engine text: the later name takes the first one's place.
      FEngineFormats[found->second].second = row.Name;
      continue;
    }
    FEngineFormatIndex.emplace(key, FEngineFormats.size());
    FEngineFormats.emplace_back(std::move(engineFormat), row.Name);
  }
  InitUnsupportedFormats();
  FFormatChoices.clear();
  FFormatChoices.push_back(kAutoDetect);
  for (const auto& entry : FEngineFormats) FFormatChoices.push_back(entry.first);
}

const std::vector<std::string>& TDateFormatParser::FormatChoices() {
  EnsureEngineLists();
  return FFormatChoices;
}

const std::vector<std::string>& TDateFormatParser::UnsupportedFormats() {
  EnsureEngineLists();
  return FUnsupportedFormats;
}

std::string TDateFormatParser::CanonicalFormat(const std::string& engineFormat) {
  EnsureEngineLists();
  const auto found = FEngineFormatIndex.find(UpperCaseFormat(engineFormat));
  return found == FEngineFormatIndex.end() ? std::string() : FEngineFormats[found->second].second;
}

std::string TDateFormatParser::FormatPattern(const std::string& format) {
  const TFormatRow* row = FormatTable().Find(format);
  return row == nullptr ? std::string() : row->Pattern;
}

std::string TDateFormatParser::DetectFormat(std::string_view value) {
  ClearFormatCaches();
  return FDetector->Detect(value);
}

std::string TDateFormatParser::GetDefaultFormat() const {
  return ToEngineFormat(kDefaultCanonicalFormat);
}

std::string TDateFormatParser::DetectEngineFormat(const std::string& value) {
  const std::string result = ToEngineFormat(DetectFormat(value));
  if (platform::UpperCaseText(result) == kUpperCannotDetect) return GetDefaultFormat();
  return result;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& samples,
                                                  std::size_t columnIndex) {
  const std::string defaultFormat = GetDefaultFormat();
  std::string answer = defaultFormat;
  if (samples.empty() || samples.front().size() <= columnIndex) return answer;
  for (const auto& row : samples) {
    if (row.size() <= columnIndex) continue;  // a short row holds no value of the column
    const std::string& value = row[columnIndex];
    if (value.empty() || platform::UpperCaseText(value) == "N/A") continue;
    answer = DetectFormat(value);
  }
  if (platform::UpperCaseText(answer) == kUpperCannotDetect) answer = defaultFormat;
  if (answer != defaultFormat) answer = ToEngineFormat(answer);
  return answer;
}

std::string TDateFormatParser::DetectColumnFormatName(const TSampleRows& samples,
                                                      std::size_t columnIndex) {
  std::string answer = kUpperCannotDetect;
  if (samples.empty() || samples.front().size() <= columnIndex) return answer;
  for (const auto& row : samples) {
    if (row.size() <= columnIndex || row[columnIndex].empty()) continue;
    answer = DetectFormat(row[columnIndex]);
  }
  return answer;
}

std::string TDateFormatParser::PrepareValue(const std::string& value, const std::string& format) {
  EnsureEngineLists();
  FCurrentValue = value;
  if (value.empty()) return FCurrentValue;
  FFormatArg = format;
  bool unsupported = false;
  bool excel = false;
  if (format.size() == std::string_view(kDetectPerRecord).size() &&
      platform::LowerCaseText(format) == kDetectPerRecord) {
    FCurrentFormat = FDetector->Detect(value);
    FCurrentZone = TZoneKnown::Unknown;
    unsupported = IsUnsupportedFormat(FCurrentFormat);
    excel = IsExcelFormat(FCurrentFormat);
  } else {
    // Most values of a run: no step would change them.
    if (PreparesAsItIs(value, format)) return FCurrentValue;
    const TResolvedFormat& resolved = Resolved(format);
    FCurrentFormat = resolved.Format;
    FCurrentZone = resolved.Zone ? TZoneKnown::With : TZoneKnown::Without;
    unsupported = resolved.Unsupported;
    excel = resolved.Excel;
  }
  if (unsupported) {
    ConvertUnsupportedValue();
  } else if (excel) {
    ConvertExcelSerial();
  }
  NormalizeValue();
  return FCurrentValue;
}

bool TDateFormatParser::PreparesAsItIs(std::string_view value, const std::string& format) {
  return value.empty() || StaysAsItIs(value, KeepsNumericValues(format));
}

bool TDateFormatParser::KeepsNumericValues(const std::string& format) {
  if (format.size() == std::string_view(kDetectPerRecord).size() &&
      platform::LowerCaseText(format) == kDetectPerRecord)
    return false;
  EnsureEngineLists();
  return Resolved(format).KeepsPlain && !FTranslator->HasNumericWord();
}

bool TDateFormatParser::StaysAsItIs(std::string_view value, bool keepsNumericValues) {
  return value.empty() || (keepsNumericValues && datetext::IsDigitsAndSeparators(value));
}

const TDateFormatParser::TResolvedFormat& TDateFormatParser::Resolved(const std::string& format) {
  for (const TResolvedFormat& entry : FResolved)
    if (entry.Arg == format) return entry;
  // A run has a few formats; a caller with ever new ones starts the list again.
  constexpr std::size_t kMostFormats = 64;
  if (FResolved.size() == kMostFormats) FResolved.clear();
  TResolvedFormat entry;
  entry.Arg = format;
  const auto found = FEngineFormatIndex.find(UpperCaseFormat(format));
  entry.Format = found == FEngineFormatIndex.end() ? format : FEngineFormats[found->second].second;
  entry.Unsupported = IsUnsupportedFormat(entry.Format);
  entry.Excel = IsExcelFormat(entry.Format);
  entry.Zone =
      datetext::Contains(entry.Format, "TZR") || datetext::Contains(entry.Format, "ISODate");
  entry.KeepsPlain =
      !entry.Unsupported && !entry.Excel && !entry.Zone && LeavesPlainNumericValues();
  FResolved.push_back(std::move(entry));
  return FResolved.back();
}

bool TDateFormatParser::ReadDateParts(const std::string& value, const std::string& format,
                                      TDateTextParts& parts) {
  parts = {};
  const TFormatRow* row = FormatTable().Find(format);
  if (row == nullptr) return true;  // no pattern: matches every text and yields no groups
  platform::TRegexMatch match;
  if (!row->Regex->Search(value, match)) return false;
  std::string century;
  bool hourTaken = false;
  bool minuteTaken = false;
  for (int index = 1; index < match.Count(); ++index) {
    const auto groupIndex = static_cast<std::size_t>(index - 1);
    if (groupIndex >= row->Groups.size()) break;
    const std::string text = TrimText(match.Group(index));
    switch (row->Groups[groupIndex]) {
      case TPart::Century:
        century = text;
        break;
      case TPart::Year4:
        parts.Year = text;
        break;
      case TPart::Year2:
        parts.Year = century.empty() ? std::string("20") : century;
        parts.Year += text;
        break;
      case TPart::Month:
        parts.Month = text;
        break;
      case TPart::MonthWord:
        parts.Month = FTranslator->MonthNamesToNumbers(text);
        break;
      case TPart::Day:
        parts.Day = text;
        break;
      case TPart::Hour:
        // A later hour belongs to a time-zone offset.
        if (!hourTaken) parts.Hour = text;
        hourTaken = true;
        break;
      case TPart::Minute:
        if (!minuteTaken) parts.Minute = text;
        minuteTaken = true;
        break;
      case TPart::Second:
        parts.Second = text;
        break;
      case TPart::Fraction:
        parts.Fraction = text;
        break;
      case TPart::None:
        break;
    }
  }
  // 12-hour clock: 1-11 PM add 12 hours, 12 PM is noon, 12 AM is midnight.
  int hour = 0;
  if (TryToInt(parts.Hour, hour)) {
    const std::string upperValue = platform::UpperCaseText(value);
    if (datetext::Contains(upperValue, "PM")) {
      if (hour >= 1 && hour <= 11) parts.Hour = std::to_string(hour + 12);
    } else if (hour == 12 && datetext::Contains(upperValue, "AM") &&
               datetext::Contains(format, "AM")) {
      parts.Hour.assign(1, '0');  // assign: g++ 12 -O3 warns falsely on = "0" (-Wrestrict)
    }
  }
  return true;
}

TDateTime TDateFormatParser::ParseDateTime(const std::string& value, const std::string& format) {
  if (IsExcelFormat(format)) {
    const double serial = ReadSerial(value);
    DecodeDateTime(serial);  // throws for a serial outside the date range
    return serial;
  }
  if (datetext::Contains(UpperCaseFormat(format), "ISODATE")) {
    const std::string inner = IsoDateInner(value);
    const std::string innerFormat = FDetector->Detect(inner);
    if (!datetext::Contains(UpperCaseFormat(innerFormat), "ISODATE")) {
      return ParseDateTime(inner, innerFormat);
    }
  }
  TDateTextParts parts;
  if (!ReadDateParts(value, format, parts))
    return EncodeDateTime(TDateTimeParts{1900, 1, 1, 0, 0, 0, 0});
  return EncodeDateTime(PartsOfText(parts));
}

TDateTimeParts TDateFormatParser::PartsOfText(const TDateTextParts& parts) {
  TDateTimeParts result{1900, 1, 1, 0, 0, 0, 0};
  result.Year = ToIntDef(parts.Year, 1900);
  result.Month = LeadingIntDef(parts.Month, 1);
  result.Day = ToIntDef(parts.Day, 1);
  result.Hour = ToIntDef(parts.Hour, 0);
  result.Minute = ToIntDef(parts.Minute, 0);
  result.Second = ToIntDef(parts.Second, 0);
  result.Millisecond = FractionMilliseconds(parts.Fraction);
  return result;
}

std::optional<TDateTime> TDateFormatParser::TryParseDateTime(const std::string& value,
                                                             const std::string& format) {
  if (IsExcelFormat(format)) {
    const std::string trimmed = TrimText(value);
    double serial = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), serial);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
        serial < kMinDateTime || serial >= kMaxDateTime)
      return std::nullopt;
    return serial;
  }
  if (datetext::Contains(UpperCaseFormat(format), "ISODATE")) {
    const std::string inner = IsoDateInner(value);
    const std::string innerFormat = FDetector->Detect(inner);
    if (datetext::Contains(UpperCaseFormat(innerFormat), "ISODATE")) return std::nullopt;
    return TryParseDateTime(inner, innerFormat);
  }
  if (FormatTable().Find(format) == nullptr) return std::nullopt;
  TDateTextParts parts;
  if (!ReadDateParts(value, format, parts)) return std::nullopt;
  const TDateTimeParts result = PartsOfText(parts);
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(result.Year, result.Month, result.Day, date) ||
      !TryEncodeTime(result.Hour, result.Minute, result.Second, result.Millisecond, time))
    return std::nullopt;
  return EncodeDateTime(result);
}

void TDateFormatParser::ClearFormatCaches() {
  FMonthNameFormats.clear();
  FAmPmFormats.clear();
}

std::string TDateFormatParser::ResolveISODateFormat(const std::string& format) const {
  if (datetext::Contains(UpperCaseFormat(format), "ISODATE")) return ToEngineFormat(kIsoDateFormat);
  return ToEngineFormat(format);
}

bool TDateFormatParser::FormatHasFraction() const {
  return datetext::Contains(FCurrentFormat, "f") || FormatIsISODate();
}

void TDateFormatParser::RemoveFraction() {
  if (!FormatHasFraction()) return;
  const platform::TRegex& fraction =
      platform::CachedRegex(R"(([\:|\.]\d{1,9})\s?[A|a|P|p]?[M|m]?$)");
  platform::TRegexMatch match;
  if (!fraction.Search(FCurrentValue, match) || !match.HasGroup(1)) return;
  // Removed where it was found: the same digits may also occur earlier in the value.
  FCurrentValue.erase(match.GroupStart(1), match.GroupEnd(1) - match.GroupStart(1));
}

bool TDateFormatParser::FormatHasTimeZone() const {
  if (FCurrentZone != TZoneKnown::Unknown) return FCurrentZone == TZoneKnown::With;
  return datetext::Contains(FCurrentFormat, "TZR") || FormatIsISODate();
}

void TDateFormatParser::RemoveTimeZone() {
  if (!FormatHasTimeZone()) return;
  if (const std::size_t start = ZoneOffsetStart(FCurrentValue); start != std::string::npos)
    FCurrentValue.erase(start);
  if (FCurrentValue.ends_with("GMT")) FCurrentValue = TextBefore(FCurrentValue, "GMT");
  if (FCurrentValue.ends_with("UTC")) FCurrentValue = TextBefore(FCurrentValue, "UTC");
}

bool TDateFormatParser::FormatIsISODate() const {
  return datetext::Contains(FCurrentFormat, "ISODate");
}

void TDateFormatParser::UnwrapISODate() {
  if (FormatIsISODate()) FCurrentValue = IsoDateInner(FCurrentValue);
}

void TDateFormatParser::ReplaceTSeparator() {
  // In place: the blank takes the first T's byte.
  if (const std::size_t at = FCurrentValue.find('T'); at != std::string::npos)
    FCurrentValue[at] = ' ';
}

bool TDateFormatParser::IsPlainNumericValue() const {
  return !FormatHasTimeZone() && !FTranslator->HasNumericWord() &&
         datetext::IsDigitsAndSeparators(FCurrentValue);
}

void TDateFormatParser::RemoveTrailingZ() {
  if (FCurrentValue.ends_with('Z')) FCurrentValue.pop_back();
}

bool TDateFormatParser::FormatHasDayName() const {
  return datetext::Contains(FCurrentFormat, "dy");
}

void TDateFormatParser::RemoveDayName() {
  if (!FormatHasDayName()) return;
  const std::string_view separator = datetext::Contains(FCurrentFormat, "dy,") ? "," : " ";
  // A value without the separator holds no day name to drop; it is kept whole.
  if (!datetext::Contains(FCurrentValue, separator)) return;
  FCurrentValue = TrimText(TextAfter(FCurrentValue, separator));
}

bool TDateFormatParser::NeedsAmPmTranslation() {
  if (ContainsIgnoringCase(FAmPmFormats, FCurrentFormat)) return true;
  if (datetext::Contains(FCurrentFormat, "AM") && FTranslator->ContainsAmPm(FCurrentValue)) {
    FAmPmFormats.push_back(FCurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateAmPm() {
  if (NeedsAmPmTranslation()) FCurrentValue = FTranslator->TranslateAmPm(FCurrentValue);
}

bool TDateFormatParser::NeedsMonthNameTranslation() {
  if (ContainsIgnoringCase(FMonthNameFormats, FCurrentFormat)) return true;
  if (datetext::Contains(UpperCaseFormat(FCurrentFormat), "MON") &&
      FTranslator->ContainsLocalMonthName(FCurrentValue)) {
    FMonthNameFormats.push_back(FCurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateMonthNames() {
  if (NeedsMonthNameTranslation()) FCurrentValue = FTranslator->TranslateMonthNames(FCurrentValue);
}

void TDateFormatParser::MonthNamesToNumbers() {
  if (datetext::Contains(UpperCaseFormat(FCurrentFormat), "MON")) {
    FCurrentValue = FTranslator->MonthNamesToNumbers(FCurrentValue);
  }
}

void TDateFormatParser::RemoveUnsupportedFormat(const std::string& format) {
  std::erase(FUnsupportedFormats, format);
}

bool TDateFormatParser::IsUnsupportedFormat(const std::string& format) {
  EnsureEngineLists();
  return ContainsIgnoringCase(FUnsupportedFormats, format);
}

void TDateFormatParser::ConvertExcelSerial() {
  const double serial = ReadSerial(FCurrentValue);
  DecodeDateTime(serial);  // throws "'<n>' is not a valid date and time" outside the range
  if (serial < 1) {
    FCurrentValue = FormatDateTime("hh:nn:ss", serial);
  } else if (datetext::Contains(FCurrentValue, ".")) {
    FCurrentValue = FormatDateTime("yyyy-mm-dd hh:nn:ss", serial);
  } else {
    FCurrentValue = FormatDateTime("yyyy-mm-dd", serial);
  }
}

}  // namespace foundation
