#include "platform/LocaleInfo.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>

namespace platform {

TLocaleDateWords LocaleDateWords(const std::string& localeName) {
  locale_t locale = newlocale(LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  TLocaleDateWords words;
  if (locale == static_cast<locale_t>(0)) return words;  // out of memory: no words at all
  words.AmWord = nl_langinfo_l(AM_STR, locale);
  words.PmWord = nl_langinfo_l(PM_STR, locale);
  const nl_item months[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  for (std::size_t index = 0; index < 12; ++index) {
    words.ShortMonthNames[index] = nl_langinfo_l(months[index], locale);
  }
  freelocale(locale);
  return words;
}

bool LocalePaperSize(const std::string& localeName, int& heightMm, int& widthMm) {
  locale_t locale = newlocale(LC_PAPER_MASK, localeName.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  // glibc answers these two items with the number itself in place of a text pointer.
  heightMm =
      static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
  widthMm =
      static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
  freelocale(locale);
  return true;
}

}  // namespace platform
