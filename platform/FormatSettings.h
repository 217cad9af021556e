// The process-wide separators and date/time layouts that stand for the user's locale where the
// program reads or writes locale-formatted text (formula text, numbers in formulas, cell texts
// shown under a number format). Defaults are those of the "C" locale; nothing ever calls
// setlocale. Tests may change the settings and must restore them.
#pragma once

#include <string>

namespace platform {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ListSeparator = ',';
  char ThousandSeparator = ',';
  char DateSeparator = '/';  // stands for every "/" of a date layout
  char TimeSeparator = ':';  // stands for every ":" of a time layout
  // Layouts in the number-format language of a workbook (m month, d day, yyyy year, h hour,
  // mm minute after an hour, ss second).
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongTimeFormat = "h:mm:ss AM/PM";
};

// The one shared instance; callers read it at each use so that a change takes effect at once.
TFormatSettings& FormatSettings();

// Restores the settings it found when it goes out of scope (tests, and writers that switch to
// the file-form separators for the time of a write).
class TFormatSettingsGuard {
 public:
  TFormatSettingsGuard() : FSaved(FormatSettings()) {}
  ~TFormatSettingsGuard() { FormatSettings() = FSaved; }
  TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
  TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

 private:
  TFormatSettings FSaved;
};

}  // namespace platform
