// The number-format renderer reads format strings from workbooks: any text must prepare a
// format or be refused with the renderer's message, and any value under it must render or be
// refused, never crash, hang or read out of bounds.
#include "FuzzSupport.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSMask5.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;  // formats longer than 255 characters are refused anyway
  static const platform::TLocaleDateWords words = platform::LocaleDateWords("C");
  const std::string_view format = fuzzing::AsText(data, size);
  constexpr double kValues[] = {0,
                                1.5,
                                -1.5,
                                0.5,
                                44000.75,
                                1.0625,
                                1e-300,
                                -1e300,
                                1e300,
                                60,
                                2958465,
                                0.999999,
                                123456789.987,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
  for (const bool date1904 : {false, true}) {
    sscore::TExcelMask mask(words);
    mask.SetDate1904(date1904);
    try {
      mask.SetMask(format);
    } catch (const sscore::ESpreadsheetCore&) {
      return 0;  // longer than 255 characters
    }
    for (const double value : kValues) {
      try {
        (void)mask.Format(value);
      } catch (const sscore::ESpreadsheetCore&) {
        // a date or time format and a value outside the date range
      }
    }
  }
  return 0;
}
