// The program's knowledge of date and time texts: recognises the canonical format of a value,
// parses a value of a known format into a date-time, prepares a value for a database engine's
// string-to-date function, lists the formats a user may pick for a column and recognises the
// format of a whole column from sample rows. The base class speaks canonical format names; one
// subclass per engine (created by name, "U<Engine>DateFormatParser.T<Engine>DateFormatParser")
// translates them into the engine's format strings and cleans values for it.
#pragma once

#include "foundation/UDataTypeUtil.h"
#include "foundation/UDateFormatDetector.h"
#include "foundation/UDateLocaleTranslator.h"
#include "foundation/UDateTime.h"
#include "foundation/URttiUtil.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

inline constexpr const char* kAutoDetect = "Auto Detect";
inline constexpr const char* kDetectPerRecord = "detect per record";

// platform::UpperCaseText of a date format, remembered: row loops ask for it with every value of
// a column, and a run has few formats.
const std::string& UpperCaseFormat(const std::string& format);

// Rows of texts (one list of column values per row), as sample rows of a source arrive.
using TSampleRows = std::vector<std::vector<std::string>>;

class TDateFormatParser : public TObject {
 public:
  TDateFormatParser();
  ~TDateFormatParser() override;
  TDateFormatParser(const TDateFormatParser&) = delete;
  TDateFormatParser& operator=(const TDateFormatParser&) = delete;

  // The engine's format text of a canonical name (base: unchanged).
  virtual std::string ToEngineFormat(const std::string& format) const;
  // The engine format of the value's detected format; the default format when undetectable.
  virtual std::string DetectEngineFormat(const std::string& value);
  // The format text used inside the engine's conversion function for a column of that field
  // type (base: unchanged).
  virtual std::string ToEngineFormatEx(const std::string& format, TFieldType fieldType) const;

  // Clears the locale-word caches, then detects (never throws).
  std::string DetectFormat(std::string_view value);
  // ToEngineFormat of "yyyy-mm-dd hh24:mi:ss".
  std::string GetDefaultFormat() const;
  // The engine format of the column's last detectable sample value (empty and "N/A" values
  // skipped); the default format when none is detectable.
  std::string DetectColumnFormat(const TSampleRows& samples, std::size_t columnIndex);
  // The canonical name of the column's last non-empty sample value; "CANNOT DETECT" when no
  // value was examined.
  std::string DetectColumnFormatName(const TSampleRows& samples, std::size_t columnIndex);

  // The value as the engine's string-to-date function reads it under the given format (an
  // engine format of FormatChoices, a canonical name, or "detect per record"). Throws
  // EConvertError for an Excel serial outside the date range.
  std::string PrepareValue(const std::string& value, const std::string& format);
  // True when PrepareValue(value, format) is the value itself and needs no step to know it
  // (digits and separators under a format without zone that the engine takes as they are).
  bool PreparesAsItIs(std::string_view value, const std::string& format);
  // The format's half of PreparesAsItIs: whether its values of digits and separators alone are
  // prepared as they are. The answer for a format never changes, so a caller may keep it.
  bool KeepsNumericValues(const std::string& format);
  // PreparesAsItIs for a format whose half is known.
  static bool StaysAsItIs(std::string_view value, bool keepsNumericValues);

  // The date-time that a value of a known canonical format denotes. A value that does not
  // match the format gives 1 January 1900 00:00; a matching value that names no real date or
  // time throws EConvertError. The three Excel names read the value as a serial number.
  TDateTime ParseDateTime(const std::string& value, const std::string& format);
  // The same, but std::nullopt where ParseDateTime would fall back or throw: a value that does
  // not match the format (or is no number under an Excel name), a format without a pattern,
  // or a matching value that names no real date or time. Writers that must not turn an odd
  // value into 1900-01-01 keep the original text then.
  std::optional<TDateTime> TryParseDateTime(const std::string& value, const std::string& format);

  void ClearFormatCaches();
  // "yyyy-mm-ddThh24:mi:ss.fffTZR" for a format containing "ISODATE" (any case); then
  // ToEngineFormat.
  std::string ResolveISODateFormat(const std::string& format) const;

  // "Auto Detect", then every engine format in table order.
  const std::vector<std::string>& FormatChoices();
  // The canonical formats the engine cannot read directly.
  const std::vector<std::string>& UnsupportedFormats();
  // The canonical name of an engine format (case ignored); empty when unknown.
  std::string CanonicalFormat(const std::string& engineFormat);
  // The pattern of a canonical name (case ignored); empty when not in the table.
  static std::string FormatPattern(const std::string& format);

 protected:
  virtual void InitUnsupportedFormats();
  virtual void ConvertUnsupportedValue();
  virtual void NormalizeValue();
  // True when NormalizeValue leaves every plain numeric value (IsPlainNumericValue) as it is:
  // PrepareValue then gives such a value back without the steps.
  virtual bool LeavesPlainNumericValues() const { return false; }

  // Texts of the date parts a value holds, as the pattern of its format captured them.
  struct TDateTextParts {
    std::string Year, Month, Day, Hour, Minute, Second, Fraction;
  };
  // Matches the value against the format's pattern and reads the captured parts: two-digit
  // years get their century, month words become numbers, only the first hour and minute
  // count, a fraction group after the seconds is the fraction. False when it does not match.
  bool ReadDateParts(const std::string& value, const std::string& format, TDateTextParts& parts);
  // The date and time the texts denote; missing parts default to 1900-01-01 00:00.
  static TDateTimeParts PartsOfText(const TDateTextParts& parts);

  void AddUnsupportedFormat(std::string format) {
    FUnsupportedFormats.push_back(std::move(format));
  }
  void RemoveUnsupportedFormat(const std::string& format);

  // The value operations: each works on CurrentValue under CurrentFormat.
  bool FormatHasFraction() const;
  void RemoveFraction();
  bool FormatHasTimeZone() const;
  void RemoveTimeZone();
  bool FormatIsISODate() const;
  void UnwrapISODate();
  void ReplaceTSeparator();
  // True when the value is digits and separators alone and the format neither wraps it in
  // ISODate(...) nor ends it with a zone: no locale word can be in it (the translator has none
  // of digits), so the locale, zone and separator steps would leave it as it is.
  bool IsPlainNumericValue() const;
  void RemoveTrailingZ();
  bool FormatHasDayName() const;
  void RemoveDayName();
  bool NeedsAmPmTranslation();
  void TranslateAmPm();
  bool NeedsMonthNameTranslation();
  void TranslateMonthNames();
  void MonthNamesToNumbers();
  bool IsUnsupportedFormat(const std::string& format);
  void ConvertExcelSerial();

  const std::string& FormatArg() const { return FFormatArg; }
  const std::string& CurrentFormat() const { return FCurrentFormat; }
  void SetCurrentFormat(std::string format) {
    FCurrentFormat = std::move(format);
    FCurrentZone = TZoneKnown::Unknown;
  }
  std::string& CurrentValue() { return FCurrentValue; }
  const TDateLocaleTranslator& Translator() const { return *FTranslator; }

 private:
  // The lists built from the subclass's overrides; built on first use because a constructor
  // cannot reach the overrides.
  void EnsureEngineLists();

  std::vector<std::pair<std::string, std::string>> FEngineFormats;  // engine text -> canonical
  std::unordered_map<std::string, std::size_t> FEngineFormatIndex;  // upper-cased engine text
  std::vector<std::string> FUnsupportedFormats;
  std::vector<std::string> FMonthNameFormats;
  std::vector<std::string> FAmPmFormats;
  std::string FFormatArg;
  // Format arguments other than "detect per record", the canonical names they resolved to and
  // what every value of that format needs: a run asks with its columns' few formats, value by
  // value, so each is resolved once.
  struct TResolvedFormat {
    std::string Arg;
    std::string Format;
    bool Unsupported = false;
    bool Excel = false;
    bool Zone = false;        // FormatHasTimeZone
    bool KeepsPlain = false;  // a plain numeric value comes out as it is
  };
  const TResolvedFormat& Resolved(const std::string& format);
  std::vector<TResolvedFormat> FResolved;
  std::string FCurrentFormat;
  // Whether FCurrentFormat holds a zone, when known without reading it again.
  enum class TZoneKnown : std::uint8_t { Unknown, Without, With };
  TZoneKnown FCurrentZone = TZoneKnown::Unknown;
  std::string FCurrentValue;
  std::unique_ptr<TDateFormatDetector> FDetector;
  std::unique_ptr<TDateLocaleTranslator> FTranslator;
  std::vector<std::string> FFormatChoices;
  bool FEngineListsBuilt = false;
};

}  // namespace foundation
