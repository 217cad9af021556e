#include "foundation/UDB2DateFormatParser.h"

#include "foundation/UDateRewrite_p.h"
#include "foundation/UDateText_p.h"

#include "platform/TextCase.h"

namespace foundation {

BRANNOCH_REGISTER_CLASS(TDB2DateFormatParser);

namespace {

// The upper-case forms of the Excel names, as ToEngineFormat leaves them, and the formats their
// values are prepared in.
std::string ReplaceExcelNames(const std::string& format) {
  std::string result = datetext::ReplaceAll(format, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
  result = datetext::ReplaceAll(result, "EXCEL DATE", "YYYY-MM-DD");
  return datetext::ReplaceAll(result, "EXCEL TIME", "HH24:MI:SS");
}

}  // namespace

std::string TDB2DateFormatParser::ToEngineFormat(const std::string& format) const {
  const std::string fractions = daterewrite::ReplaceFractionRuns(
      format, [](std::size_t run) { return "FF" + std::to_string(run); });
  return platform::UpperCaseText(fractions);
}

std::string TDB2DateFormatParser::ToEngineFormatEx(const std::string& format, TFieldType) const {
  std::string result = ReplaceExcelNames(ResolveISODateFormat(format));
  result = datetext::ReplaceAll(datetext::ReplaceAll(result, " TZR", ""), "TZR", "");
  // The zone words go before the T step, or the T of "UTC" would be taken for the separator.
  result = datetext::ReplaceAll(datetext::ReplaceAll(result, " UTC", ""), " GMT", "");
  result = datetext::ReplaceFirst(result, "T", " ");
  if (result.ends_with('Z')) result.pop_back();
  return result;
}

void TDB2DateFormatParser::NormalizeValue() {
  // Most values of a run: nothing below would change them.
  if (IsPlainNumericValue()) return;
  TranslateAmPm();
  TranslateMonthNames();
  UnwrapISODate();
  RemoveTimeZone();
  // The format lost its " UTC" (ToEngineFormatEx), so the value loses it too, before the T step
  // could take the T of "UTC" for the date-time separator.
  const std::string& format = UpperCaseFormat(CurrentFormat());
  std::string& value = CurrentValue();
  for (const char* zone : {"UTC", "GMT"}) {
    if (format.ends_with(std::string(" ") + zone) && value.ends_with(zone)) {
      value = TrimText(value.substr(0, value.size() - 3));
    }
  }
  ReplaceTSeparator();
  RemoveTrailingZ();
}

}  // namespace foundation
