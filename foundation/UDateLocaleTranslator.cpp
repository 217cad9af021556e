#include "foundation/UDateLocaleTranslator.h"

#include "foundation/UDateText_p.h"

#include "platform/LocaleInfo.h"
#include "platform/TextCase.h"

namespace foundation {

namespace {

// Distinct and free of digits, so that replacing "jan" by "1" cannot disturb the replacement
// of "oct" by "10" that follows.
constexpr const char* kEnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};

}  // namespace

TDateLocaleTranslator::TDateLocaleTranslator() {
  Load("");
}

TDateLocaleTranslator::TDateLocaleTranslator(const std::string& localeName) {
  Load(localeName);
}

void TDateLocaleTranslator::Load(const std::string& localeName) {
  platform::TLocaleDateWords words = platform::LocaleDateWords(localeName);
  FAmWord = std::move(words.AmWord);
  FPmWord = std::move(words.PmWord);
  FLocalMonthNames = std::move(words.ShortMonthNames);
  const auto numeric = [](const std::string& word) {
    return !word.empty() && datetext::IsDigitsAndSeparators(word);
  };
  FHasNumericWord = numeric(FAmWord) || numeric(FPmWord);
  for (const std::string& name : FLocalMonthNames)
    FHasNumericWord = FHasNumericWord || numeric(name);
}

bool TDateLocaleTranslator::ContainsAmPm(std::string_view text) const {
  return (!FAmWord.empty() && datetext::Contains(text, FAmWord)) ||
         (!FPmWord.empty() && datetext::Contains(text, FPmWord));
}

std::string TDateLocaleTranslator::TranslateAmPm(std::string_view text) const {
  std::string result = datetext::ReplaceFirst(text, FAmWord, "AM");
  return datetext::ReplaceFirst(result, FPmWord, "PM");
}

bool TDateLocaleTranslator::ContainsLocalMonthName(std::string_view text) const {
  for (const std::string& name : FLocalMonthNames) {
    if (!name.empty() && datetext::Contains(text, name)) return true;
  }
  return false;
}

std::string TDateLocaleTranslator::TranslateMonthNames(std::string_view text) const {
  std::string result(text);
  for (std::size_t month = 0; month < 12; ++month) {
    result = datetext::ReplaceFirst(result, FLocalMonthNames[month], kEnglishMonths[month]);
  }
  return result;
}

std::string TDateLocaleTranslator::MonthNamesToNumbers(std::string_view text) const {
  std::string result = TranslateMonthNames(text);
  for (std::size_t month = 0; month < 12; ++month) {
    result = datetext::ReplaceFirst(platform::LowerCaseText(result), kEnglishMonths[month],
                                    std::to_string(month + 1));
  }
  return result;
}

}  // namespace foundation
