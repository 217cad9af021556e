// Date words of the user's locale (LC_ALL, LC_TIME, LANG), read through a private locale object:
// the process locale is never changed.
#pragma once

#include <array>
#include <string>

namespace platform {

struct TLocaleDateWords {
  std::string AmWord;                           // morning designator; empty in many locales
  std::string PmWord;                           // afternoon designator
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
};

// The words of the named locale; "" names the user's locale from the environment. A locale
// that cannot be loaded gives the words of the "C" locale ("AM", "PM", "Jan" ... "Dec").
TLocaleDateWords LocaleDateWords(const std::string& localeName = "");

// The paper of the named locale's LC_PAPER ("" names the user's locale from the environment)
// as height and width in millimetres; false when the locale cannot be loaded.
[[nodiscard]] bool LocalePaperSize(const std::string& localeName, int& heightMm, int& widthMm);

}  // namespace platform
