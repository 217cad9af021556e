// The AM/PM words and short month names of the user's locale, and their translation into the
// English forms ("AM", "PM", "jan" ... "dec") that the canonical date formats read.
#pragma once

#include "foundation/URttiUtil.h"

#include <array>
#include <string>
#include <string_view>

namespace foundation {

class TDateLocaleTranslator : public TObject {
 public:
  // Takes the words of the user's locale (LC_ALL, LC_TIME, LANG) once; a later change of the
  // environment is not seen.
  TDateLocaleTranslator();
  // The words of a named locale ("de_DE.UTF-8"); an unknown name gives the "C" words.
  explicit TDateLocaleTranslator(const std::string& localeName);

  const std::string& AmWord() const { return FAmWord; }
  const std::string& PmWord() const { return FPmWord; }
  const std::array<std::string, 12>& LocalMonthNames() const { return FLocalMonthNames; }

  // Case-sensitive substring tests; an empty locale word never occurs.
  bool ContainsAmPm(std::string_view text) const;
  // The first AM word becomes "AM", then the first PM word "PM".
  std::string TranslateAmPm(std::string_view text) const;
  bool ContainsLocalMonthName(std::string_view text) const;
  // True when a locale word (AM, PM or a month name) is made of digits and separators alone
  // (datetext::IsDigitsAndSeparators), so that a numeric date text could hold it.
  bool HasNumericWord() const { return FHasNumericWord; }
  // Month by month, January first: the first local short name becomes "jan" ... "dec".
  std::string TranslateMonthNames(std::string_view text) const;
  // TranslateMonthNames, then month by month: the whole text lower-cased and the first English
  // abbreviation replaced by the month's number ("1" ... "12"). «february» becomes «2ruary».
  std::string MonthNamesToNumbers(std::string_view text) const;

 private:
  void Load(const std::string& localeName);
  std::string FAmWord;
  std::string FPmWord;
  std::array<std::string, 12> FLocalMonthNames;
  bool FHasNumericWord = false;
};

}  // namespace foundation
