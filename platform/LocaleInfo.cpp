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
  const nl_item longMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                  MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  for (std::size_t index = 0; index < 12; ++index) {
    words.LongMonthNames[index] = nl_langinfo_l(longMonths[index], locale);
  }
  const nl_item days[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  const nl_item longDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  for (std::size_t index = 0; index < 7; ++index) {
    words.ShortDayNames[index] = nl_langinfo_l(days[index], locale);
    words.LongDayNames[index] = nl_langinfo_l(longDays[index], locale);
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
